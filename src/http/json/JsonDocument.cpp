/*
 * Holds parsed JSON as one vector of JsonNode in the order a reader meets them, plus one text
 * block that string and key nodes point into by offset and size. JsonDocumentBuilder prepares a
 * document in start, grows its text block and rewrites a finished dictionary that repeats keys.
 * JsonView reads the nodes without copying, skipping subtrees through each container's span. A
 * destroyed or reassigned document may leave its blocks in a per-thread spare that the next start
 * on that thread takes over.
 */
#include "src/http/json/JsonDocument.hpp"

#include "platform/core/ValueBuilder.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JsonDocumentBuilder.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

// ---- Building ----

namespace {

// Blocks a thread keeps for its next document, up to this size each.
constexpr std::size_t kLargestSpareBlock = std::size_t(64) << 20;

// The largest blocks this thread's documents let go of.
struct SpareBlocks {
    // Each is the largest block let go of so far that fits kLargestSpareBlock.
    std::vector<JsonNode> nodes;
    std::unique_ptr<char[]> text;
    // The size of `text`, which as a plain array cannot report it.
    std::size_t textCapacity { 0 };
    ~SpareBlocks();
};
// Set when this thread's spare is destroyed; documents destroyed later in thread exit then neither
// give nor take blocks.
thread_local bool t_spareBlocksGone = false;
thread_local SpareBlocks t_spareBlocks;

SpareBlocks::~SpareBlocks() { t_spareBlocksGone = true; }

}

void JsonDocumentBuilder::start(JsonDocument& document, std::string_view input)
{
    m_document = &document;
    m_nodes = &document.m_nodes;
    m_inputBegin = input.data();
    m_inputEnd = input.data() + input.size();
    // Status feeds take a node for every twelve bytes of text or so and
    // keep half their bytes as strings. A block taken over from an earlier
    // document is already mapped; a new one is only reserved, which touches
    // nothing, and the nodes may grow past it.
    std::size_t nodesWanted = input.size() / 10 + 4;
    std::size_t textWanted = input.size() + kTextSlack;
    if (!t_spareBlocksGone) {
        // Taken only when the document's own block is too small and the spare is larger; the
        // document's smaller block becomes the spare instead of being freed.
        if (document.m_nodes.capacity() < nodesWanted && t_spareBlocks.nodes.capacity() > document.m_nodes.capacity())
            document.m_nodes.swap(t_spareBlocks.nodes);
        if (document.m_textCapacity < textWanted && t_spareBlocks.textCapacity > document.m_textCapacity) {
            document.m_text.swap(t_spareBlocks.text);
            std::swap(document.m_textCapacity, t_spareBlocks.textCapacity);
        }
    }
    // Clearing keeps capacity, so reserve grows only a block still smaller than wanted.
    m_nodes->clear();
    m_nodes->reserve(nodesWanted);
    document.m_textSize = 0;
    if (document.m_textCapacity < textWanted)
        growText(textWanted);
    // The builder's own state is reset, so one builder can serve document after document.
    m_count = 0;
    m_hasContainer = false;
    m_open.clear();
    m_prints.clear();
}

void JsonDocumentBuilder::failTooLong()
{
    // Reported as std::length_error, not through plat::Error.
    throw std::length_error("JsonDocument: a string beyond 4 GB");
}

void JsonDocumentBuilder::growText(std::size_t needed)
{
    JsonDocument& document = *m_document;
    // At least doubles: capacity 100 needing 150 grows to 200, needing 250 grows to 250.
    std::size_t capacity = std::max(needed, document.m_textCapacity * 2);
    std::unique_ptr<char[]> grown(new char[capacity]);
    // Only the used bytes are copied; the old block is freed when replaced.
    if (document.m_textSize)
        std::memcpy(grown.get(), document.m_text.get(), document.m_textSize);
    document.m_text = std::move(grown);
    document.m_textCapacity = capacity;
}

// Whether two of the dictionary's keys may be the same: their fingerprints
// are. A few keys are compared pairwise, more through an open-addressed table.
bool JsonDocumentBuilder::hasRepeatedPrint(std::size_t first, std::size_t count)
{
    const std::uint64_t* prints = m_prints.data() + first;
    // Up to eight keys take at most 28 comparisons, cheaper than filling a table.
    if (count <= 8) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (prints[i] == prints[j])
                    return true;
            }
        }
        return false;
    }
    // A power of two, at least 32 and at least twice the keys, so at most half full: 20 keys use
    // 64 slots.
    std::size_t capacity = 32;
    while (capacity < count * 2)
        capacity *= 2;
    m_table.assign(capacity, 0);
    std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t print = prints[i];
        // Linear probing from bits 24 and up of the print; a zero slot is empty, an equal one is a
        // repeat.
        for (std::size_t slot = (print >> 24) & mask;; slot = (slot + 1) & mask) {
            if (m_table[slot] == 0) {
                m_table[slot] = print;
                break;
            }
            if (m_table[slot] == print)
                return true;
        }
    }
    return false;
}

// The innermost dictionary, whose children are the last nodes, may repeat a
// key: each key keeps its first place and takes its last value, as
// plat::Dictionary does. Spans are relative, so subtrees move as they are.
void JsonDocumentBuilder::removeRepeatedKeys(std::size_t containerNode)
{
    std::vector<JsonNode>& nodes = *m_nodes;
    struct Entry {
        std::size_t key;
        std::size_t valueEnd;
    };
    std::vector<Entry> entries;
    // Each entry is a key node followed by its value, which covers span nodes if a container and
    // one otherwise.
    for (std::size_t at = containerNode + 1; at < nodes.size();) {
        std::size_t valueEnd = at + 1 + (nodes[at + 1].isContainer() ? nodes[at + 1].span : 1);
        entries.push_back({ at, valueEnd });
        at = valueEnd;
    }
    auto keyText = [&](std::size_t index) {
        return std::string_view(m_document->m_text.get() + nodes[index].offset, nodes[index].size);
    };
    // For each distinct key in order of first appearance: the entry whose
    // key is kept and the entry whose value is.
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    std::unordered_map<std::string_view, std::size_t> placeOfKey;
    placeOfKey.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Keys a, b, a with values 1, 2, 3 give kept (0, 2) and (1, 1), so the dictionary becomes
        // a: 3, b: 2.
        auto [place, added] = placeOfKey.try_emplace(keyText(entries[i].key), kept.size());
        if (added)
            kept.emplace_back(i, i);
        else
            kept[place->second].second = i;
    }
    // Built aside because the kept values are copied out of the nodes about to be dropped.
    std::vector<JsonNode> rewritten;
    rewritten.reserve(nodes.size() - containerNode - 1);
    bool hasContainer = false;
    for (auto [keyEntry, valueEntry] : kept) {
        rewritten.push_back(nodes[entries[keyEntry].key]);
        std::size_t valueBegin = entries[valueEntry].key + 1;
        hasContainer = hasContainer || nodes[valueBegin].isContainer();
        rewritten.insert(rewritten.end(), nodes.begin() + std::ptrdiff_t(valueBegin),
            nodes.begin() + std::ptrdiff_t(entries[valueEntry].valueEnd));
    }
    nodes.resize(containerNode + 1);
    nodes.insert(nodes.end(), rewritten.begin(), rewritten.end());
    JsonNode& node = nodes[containerNode];
    // Its count becomes the distinct keys and its span the node total, itself included.
    node.size = std::uint32_t(kept.size());
    node.span = nodes.size() - containerNode;
    // The flat mark is only added, when no remaining value is a container.
    if (!hasContainer)
        node.tag |= JsonNode::kFlat;
}

// ---- The document ----

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept
{
    if (this != &other) {
        // This document's blocks are offered to the spare before the other's replace them; the
        // other is left with zero sizes.
        recycleBlocks();
        m_nodes = std::move(other.m_nodes);
        m_text = std::move(other.m_text);
        m_textSize = std::exchange(other.m_textSize, 0);
        m_textCapacity = std::exchange(other.m_textCapacity, 0);
    }
    return *this;
}

JsonDocument::~JsonDocument() { recycleBlocks(); }

// A thread's next document takes these blocks when they are the largest it
// has let go of; the smaller of each pair is freed.
void JsonDocument::recycleBlocks()
{
    if (t_spareBlocksGone)
        return;
    SpareBlocks& spare = t_spareBlocks;
    // The limit is in bytes, capacity times node size. A spare of 1 MiB and a document of 4 MiB
    // swap, and the 1 MiB block is freed with the document.
    if (m_nodes.capacity() > spare.nodes.capacity() && m_nodes.capacity() * sizeof(JsonNode) <= kLargestSpareBlock)
        spare.nodes.swap(m_nodes);
    if (m_textCapacity > spare.textCapacity && m_textCapacity <= kLargestSpareBlock) {
        spare.text.swap(m_text);
        std::swap(spare.textCapacity, m_textCapacity);
    }
}

std::optional<JsonDocument> JsonDocument::parse(std::string_view text, std::uint32_t parseOptions, plat::Error* error)
{
    return JSONDecoder(parseOptions).documentWithString(text, error);
}

JsonView JsonDocument::root() const
{
    // A document with no nodes gives the empty view, which reads as null.
    if (m_nodes.empty())
        return {};
    return { m_nodes.data(), m_text.get() };
}

// ---- Views ----

plat::Value::Type JsonView::type() const
{
    using Type = plat::Value::Type;
    // The empty view, as from a missing key or index, reads as null; key nodes read as strings.
    if (!m_node)
        return Type::Null;
    switch (m_node->kind()) {
    case JsonNode::False:
    case JsonNode::True:
        return Type::Bool;
    case JsonNode::Int:
        return Type::Int;
    case JsonNode::UInt:
        return Type::UInt;
    case JsonNode::Real:
        return Type::Real;
    case JsonNode::String:
    case JsonNode::Key:
        return Type::String;
    case JsonNode::Array:
        return Type::Array;
    case JsonNode::Dictionary:
        return Type::Dictionary;
    default:
        return Type::Null;
    }
}

std::optional<bool> JsonView::boolIf() const
{
    if (!isBool())
        return std::nullopt;
    return m_node->kind() == JsonNode::True;
}

std::optional<std::int64_t> JsonView::intIf() const
{
    if (type() != plat::Value::Type::Int)
        return std::nullopt;
    return m_node->integer;
}

std::optional<std::uint64_t> JsonView::uintIf() const
{
    if (type() != plat::Value::Type::UInt)
        return std::nullopt;
    return m_node->unsignedInteger;
}

std::optional<double> JsonView::realIf() const
{
    if (!isReal())
        return std::nullopt;
    return m_node->real;
}

std::optional<std::string_view> JsonView::stringIf() const
{
    if (!isString())
        return std::nullopt;
    // A slice of the document's text block, valid only while that block lives unchanged.
    return std::string_view(m_strings + m_node->offset, m_node->size);
}

plat::Value JsonView::scalarValue() const
{
    switch (type()) {
    case plat::Value::Type::Bool:
        return m_node->kind() == JsonNode::True;
    case plat::Value::Type::Int:
        return m_node->integer;
    case plat::Value::Type::UInt:
        return m_node->unsignedInteger;
    case plat::Value::Type::Real:
        return m_node->real;
    case plat::Value::Type::String:
        return *stringIf();
    default:
        // Containers read as null does: 0, false, no text.
        return {};
    }
}

// Each goes through a scalar Value, so conversions follow plat::Value's rules for each type.
bool JsonView::boolValue() const { return scalarValue().boolValue(); }
std::int64_t JsonView::integerValue() const { return scalarValue().integerValue(); }
std::uint64_t JsonView::unsignedValue() const { return scalarValue().unsignedValue(); }
double JsonView::doubleValue() const { return scalarValue().doubleValue(); }
std::optional<std::string> JsonView::stringValue() const { return scalarValue().stringValue(); }

std::size_t JsonView::count() const
{
    // Containers give their element or entry count, strings their byte length, all else 0.
    return m_node && (m_node->isContainer() || isString()) ? m_node->size : 0;
}

JsonView JsonView::operator[](std::string_view key) const
{
    if (!isDictionary())
        return {};
    // A linear scan in document order that returns the first key equal byte for byte; each step
    // skips the value's subtree to reach the next key.
    const JsonNode* child = m_node + 1;
    for (std::uint32_t i = 0; i < m_node->size; ++i) {
        const JsonNode* value = child + 1;
        if (child->size == key.size() && std::memcmp(m_strings + child->offset, key.data(), key.size()) == 0)
            return { value, m_strings };
        child = value->next();
    }
    return {};
}

JsonView JsonView::operator[](std::size_t index) const
{
    if (!isArray() || index >= m_node->size)
        return {};
    // In a flat array each element is one node, so the index is an offset; otherwise elements are
    // walked one subtree at a time.
    if (m_node->isFlat())
        return { m_node + 1 + index, m_strings };
    const JsonNode* child = m_node + 1;
    for (std::size_t i = 0; i < index; ++i)
        child = child->next();
    return { child, m_strings };
}

JsonView JsonView::atKeyPath(std::string_view path) const
{
    JsonView view = *this;
    // Each dot-separated part is looked up as a dictionary key: "a.b" reads key b of key a, and an
    // array on the path yields the empty view. An empty path returns this view.
    while (!path.empty()) {
        auto dot = path.find('.');
        view = view[path.substr(0, dot)];
        if (!view.exists())
            return {};
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return view;
}

JsonView::Range<JsonView::ElementIterator> JsonView::elements() const
{
    // Non-containers give an empty range of null iterators.
    if (!isArray())
        return { { nullptr, nullptr }, { nullptr, nullptr } };
    // The end is the node after the container's last child.
    return { { m_node + 1, m_strings }, { m_node->next(), m_strings } };
}

JsonView::Range<JsonView::EntryIterator> JsonView::entries() const
{
    if (!isDictionary())
        return { { nullptr, nullptr }, { nullptr, nullptr } };
    return { { m_node + 1, m_strings }, { m_node->next(), m_strings } };
}

JsonView::ElementIterator& JsonView::ElementIterator::operator++()
{
    m_node = m_node->next();
    return *this;
}

JsonView::Entry JsonView::EntryIterator::operator*() const
{
    return { std::string_view(m_strings + m_node->offset, m_node->size), JsonView(m_node + 1, m_strings) };
}

JsonView::EntryIterator& JsonView::EntryIterator::operator++()
{
    // Steps past the key, then over the whole value.
    m_node = (m_node + 1)->next();
    return *this;
}

// The nodes are in the order a reader meets them, so a Value is built as the
// decoder builds one, with no recursion, its texts pointed at in place.
plat::Value JsonView::toValue() const
{
    if (!m_node || !m_node->isContainer())
        return scalarValue();
    plat::ValueBuilder builder;
    // For each open container, the node at which it ends.
    std::vector<const JsonNode*> ends;
    const JsonNode* node = m_node;
    const JsonNode* stop = m_node->next();
    while (node != stop) {
        switch (node->kind()) {
        case JsonNode::Null:
            builder.add(nullptr);
            break;
        case JsonNode::False:
            builder.add(false);
            break;
        case JsonNode::True:
            builder.add(true);
            break;
        case JsonNode::Int:
            builder.add(node->integer);
            break;
        case JsonNode::UInt:
            builder.add(node->unsignedInteger);
            break;
        case JsonNode::Real:
            builder.add(node->real);
            break;
        case JsonNode::String:
            builder.addStringInPlace({ m_strings + node->offset, node->size });
            break;
        case JsonNode::Key:
            builder.keyInPlace({ m_strings + node->offset, node->size });
            break;
        case JsonNode::Array:
            builder.beginArray();
            ends.push_back(node->next());
            break;
        case JsonNode::Dictionary:
            builder.beginDictionary();
            ends.push_back(node->next());
            break;
        }
        ++node;
        // Several containers can end at one node: for [[1]] the node after 1 ends both arrays, so
        // both close here.
        while (!ends.empty() && ends.back() == node) {
            builder.endContainer();
            ends.pop_back();
        }
    }
    return builder.take();
}
