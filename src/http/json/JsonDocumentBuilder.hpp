#pragma once

#include "src/http/json/JsonDocument.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

// Fills a JsonDocument in the order a reader meets the text: each node is
// appended where it ends up, and a container, when it closes, learns its
// count and span. Keys leave a fingerprint on a stack so that a closing
// dictionary finds repeated keys without comparing texts; the rare one
// that has some is rewritten. Between documents the stacks keep their
// capacity.
class JsonDocumentBuilder {
public:
    // Starts `document` afresh for the text at `input`, its blocks sized for
    // it. Texts handed in later may lie in the input or elsewhere.
    void start(JsonDocument& document, std::string_view input);

    void beginArray() { open(JsonNode::Array); }
    void beginDictionary() { open(JsonNode::Dictionary); }
    // Closes the innermost open container.
    void endContainer();

    void key(std::string_view text)
    {
        m_prints.push_back(fingerprint(text));
        addText(JsonNode::Key, text);
    }
    void string(std::string_view text) { addText(JsonNode::String, text); }
    void integer(std::int64_t value) { push(JsonNode::Int).integer = value; }
    void unsignedInteger(std::uint64_t value) { push(JsonNode::UInt).unsignedInteger = value; }
    void real(double value) { push(JsonNode::Real).real = value; }
    void boolean(bool value) { push(value ? JsonNode::True : JsonNode::False); }
    void null() { push(JsonNode::Null); }

private:
    // Room kept after the last text, for whole-block copies.
    static constexpr std::size_t kTextSlack = 32;

    struct Open {
        std::size_t node;
        std::size_t firstPrint;
        std::uint32_t count;
        bool hasContainer;
    };

    JsonNode& push(JsonNode::Kind kind)
    {
        ++m_count;
        JsonNode& node = m_nodes->emplace_back();
        node.tag = kind;
        node.size = 0;
        node.unsignedInteger = 0;
        return node;
    }
    void addText(JsonNode::Kind kind, std::string_view text);
    void open(JsonNode::Kind kind);
    bool hasRepeatedPrint(std::size_t first, std::size_t count);
    [[noreturn]] static void failTooLong();
    void removeRepeatedKeys(std::size_t containerNode);

    static std::uint64_t fingerprint(std::string_view text)
    {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::size_t size = text.size();
        if (size >= 8) {
            std::memcpy(&head, text.data(), 8);
            std::memcpy(&tail, text.data() + size - 8, 8);
        } else {
            for (std::size_t i = 0; i < size; ++i)
                head |= std::uint64_t(std::uint8_t(text[i])) << (8 * i);
        }
        std::uint64_t mixed = (head ^ (tail << 29 | tail >> 35) ^ size) * 0x9E3779B97F4A7C15ull;
        // Never zero: zero marks a free slot in the look-up table.
        return mixed | 1;
    }

    void growText(std::size_t needed);

    JsonDocument* m_document { nullptr };
    std::vector<JsonNode>* m_nodes { nullptr };
    const char* m_inputBegin { nullptr };
    const char* m_inputEnd { nullptr };
    // The innermost open container's children so far, and whether any of
    // them is a container; kept on m_open for the containers around it.
    std::uint32_t m_count { 0 };
    bool m_hasContainer { false };
    std::vector<Open> m_open;
    std::vector<std::uint64_t> m_prints;
    std::vector<std::uint64_t> m_table;
};

// Inline, since the decoder's flattened main loop calls them for every value.

// Most texts are short and lie in the input with bytes after them: one or
// two whole sixteen-byte copies, where the buffer has room for them.
inline void JsonDocumentBuilder::addText(JsonNode::Kind kind, std::string_view text)
{
    std::size_t size = text.size();
    if (size > std::numeric_limits<std::uint32_t>::max())
        failTooLong();
    JsonDocument& document = *m_document;
    if (document.m_textSize + size + kTextSlack > document.m_textCapacity)
        growText(document.m_textSize + size + kTextSlack);
    JsonNode& node = push(kind);
    node.size = std::uint32_t(size);
    node.offset = document.m_textSize;
    char* out = document.m_text.get() + document.m_textSize;
    const char* in = text.data();
    if (size <= 32 && in >= m_inputBegin && m_inputEnd - in >= 32) {
        std::memcpy(out, in, 16);
        if (size > 16)
            std::memcpy(out + 16, in + 16, 16);
    } else if (size) {
        std::memcpy(out, in, size);
    }
    document.m_textSize += size;
}

inline void JsonDocumentBuilder::open(JsonNode::Kind kind)
{
    m_hasContainer = true;
    std::size_t index = m_nodes->size();
    push(kind);
    m_open.push_back({ index, m_prints.size(), m_count, m_hasContainer });
    m_count = 0;
    m_hasContainer = false;
}

inline void JsonDocumentBuilder::endContainer()
{
    Open open = m_open.back();
    m_open.pop_back();
    JsonNode& node = (*m_nodes)[open.node];
    bool dictionary = node.kind() == JsonNode::Dictionary;
    std::uint32_t size = dictionary ? m_count / 2 : m_count;
    if (dictionary && size > 1 && hasRepeatedPrint(open.firstPrint, size)) {
        removeRepeatedKeys(open.node);
    } else {
        node.size = size;
        node.span = m_nodes->size() - open.node;
        if (!m_hasContainer)
            node.tag |= JsonNode::kFlat;
    }
    m_prints.resize(open.firstPrint);
    m_count = open.count;
    m_hasContainer = open.hasContainer;
}
