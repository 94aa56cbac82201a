#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A read-only JSON document: what JSONDecoder reads (same grammar, errors,
// limits and options, from the same scanner), kept as 16-byte nodes in one
// array in document order, each container knowing where its subtree ends,
// with every string's bytes in one buffer. Readers walk it through JsonViews
// and turn into plat::Values (toValue) only the parts they keep or change.
// A repeated key keeps its first place and its last value, as in a Value.
// Decoding costs a DOM's: two blocks per document, freed at once, and a
// thread keeps the largest blocks it freed for its next document, so a
// reader decoding one reply after another writes to memory already mapped.
// It is read in one pass by JSONDecoder's own scanner, which hands each
// token to a builder (JsonDocumentBuilder.hpp) instead of making Values, so
// a fault is reported where it is met, with the decoder's message.
class JsonDocument;

// One node: a kind and a size (a string's bytes, a container's entries
// or elements), and a payload: the number, the string's offset in the
// string buffer, or for a container the nodes its subtree takes (itself
// included), so a reader skips it in one step. A dictionary's children are
// key and value, one after the other.
struct JsonNode {
    enum Kind : std::uint32_t {
        Null,
        False,
        True,
        Int,
        UInt,
        Real,
        String,
        Key,
        Array,
        Dictionary
    };
    // Set on a container none of whose children is a container: its
    // children then sit at fixed strides.
    static constexpr std::uint32_t kFlat = 0x100;
    std::uint32_t tag;
    std::uint32_t size;
    union {
        std::int64_t integer;
        std::uint64_t unsignedInteger;
        double real;
        std::uint64_t offset;
        std::uint64_t span;
    };
    Kind kind() const { return Kind(tag & 0xFF); }
    bool isContainer() const { return kind() >= Array; }
    bool isFlat() const { return tag & kFlat; }
    // The node after this one's subtree.
    const JsonNode* next() const { return this + (isContainer() ? span : 1); }
};
static_assert(sizeof(JsonNode) == 16);

class JsonView {
public:
    class ElementIterator;
    class EntryIterator;
    template<typename Iterator>
    struct Range {
        Iterator first;
        Iterator last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };
    using Entry = std::pair<std::string_view, JsonView>;

    // A missing view (what a failed look-up gives) reads as null.
    JsonView() = default;

    bool exists() const { return m_node != nullptr; }
    // The kinds a Value read from the same text has.
    plat::Value::Type type() const;
    bool isNull() const { return type() == plat::Value::Type::Null; }
    bool isBool() const { return type() == plat::Value::Type::Bool; }
    bool isInteger() const { return type() == plat::Value::Type::Int || type() == plat::Value::Type::UInt; }
    bool isReal() const { return type() == plat::Value::Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == plat::Value::Type::String; }
    bool isArray() const { return type() == plat::Value::Type::Array; }
    bool isDictionary() const { return type() == plat::Value::Type::Dictionary; }

    // Exact reads: nullopt when the view is of another kind.
    std::optional<bool> boolIf() const;
    std::optional<std::int64_t> intIf() const;
    std::optional<std::uint64_t> uintIf() const;
    std::optional<double> realIf() const;
    // The string's bytes, which live as long as the document.
    std::optional<std::string_view> stringIf() const;

    // Readings with plat::Value's number rules (strings scanned as numbers,
    // booleans as 0 or 1, anything else 0 / false).
    bool boolValue() const;
    std::int64_t integerValue() const;
    std::uint64_t unsignedValue() const;
    double doubleValue() const;
    std::optional<std::string> stringValue() const;

    // Entries of a dictionary, elements of an array, bytes of a string; 0
    // for anything else, as plat::Value counts.
    std::size_t count() const;
    // The value for `key` (a missing view when there is none or this is no
    // dictionary). Searches the entries in order.
    JsonView operator[](std::string_view key) const;
    // The element at `index` (a missing view when out of range or no array).
    JsonView operator[](std::size_t index) const;
    // The view at a dotted key path ("ticket.id"), through dictionaries
    // only; this view itself for an empty path.
    JsonView atKeyPath(std::string_view path) const;

    // Empty ranges for anything but an array, or a dictionary.
    Range<ElementIterator> elements() const;
    Range<EntryIterator> entries() const;

    // This part as a Value: what JSONDecoder gives for the same text.
    plat::Value toValue() const;

    class ElementIterator {
    public:
        JsonView operator*() const { return { m_node, m_strings }; }
        ElementIterator& operator++();
        bool operator==(const ElementIterator& other) const { return m_node == other.m_node; }

    private:
        friend class JsonView;
        ElementIterator(const JsonNode* node, const char* strings)
            : m_node(node)
            , m_strings(strings)
        {
        }
        const JsonNode* m_node { nullptr };
        const char* m_strings { nullptr };
    };
    class EntryIterator {
    public:
        Entry operator*() const;
        EntryIterator& operator++();
        bool operator==(const EntryIterator& other) const { return m_node == other.m_node; }

    private:
        friend class JsonView;
        EntryIterator(const JsonNode* node, const char* strings)
            : m_node(node)
            , m_strings(strings)
        {
        }
        const JsonNode* m_node { nullptr };
        const char* m_strings { nullptr };
    };

private:
    friend class JsonDocument;
    JsonView(const JsonNode* node, const char* strings)
        : m_node(node)
        , m_strings(strings)
    {
    }
    // A scalar as a Value, for readings that follow Value's rules.
    plat::Value scalarValue() const;

    const JsonNode* m_node { nullptr };
    const char* m_strings { nullptr };
};

class JsonDocument {
public:
    using Node = JsonNode;

    JsonDocument() = default;
    JsonDocument(JsonDocument&&) noexcept = default;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    // JSONDecoder(parseOptions) reading `text` into a document; nullopt and
    // `*error` (when given) on failure, with the decoder's error.
    static std::optional<JsonDocument> parse(std::string_view text, std::uint32_t parseOptions = 0,
        plat::Error* error = nullptr);

    JsonView root() const;
    plat::Value toValue() const { return root().toValue(); }

    // The document's two blocks, for a reader to size things by.
    std::size_t nodeCount() const { return m_nodes.size(); }
    std::size_t stringBytes() const { return m_textSize; }

private:
    friend class JsonDocumentBuilder;
    void recycleBlocks();

    std::vector<Node> m_nodes;
    // Every string's and key's bytes, end to end, with room to spare for
    // whole sixteen-byte stores.
    std::unique_ptr<char[]> m_text;
    std::size_t m_textSize { 0 };
    std::size_t m_textCapacity { 0 };
};
