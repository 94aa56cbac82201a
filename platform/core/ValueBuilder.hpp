#pragma once

#include "platform/core/Value.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Builds a Value tree in the order a reader meets it. The children of open
// containers wait on one stack, each with its key when its container is a
// dictionary; when a container closes they move into storage reserved for
// exactly their count. Keys and string values wait as text (in the input
// when it outlives the build, else copied aside) and become strings only in
// their final place, so each is copied once. Between builds the stacks keep
// their capacity.
class ValueBuilder {
public:
    // Drops whatever was built or left open.
    void reset()
    {
        m_pending.clear();
        m_text.clear();
        m_open.clear();
        m_inDictionary = false;
    }

    void beginArray() { open(false); }
    void beginDictionary() { open(true); }
    // Closes the innermost open container, which becomes a value of its own.
    void endContainer();

    // In a dictionary, the key of the value that comes next: copied, or
    // (keyInPlace) only pointed at, for text that outlives the build.
    void key(std::string_view key) { m_pending.emplace_back(copyAside(key)); }
    void keyInPlace(std::string_view key) { m_pending.emplace_back(pointAt(key)); }
    // A value for the innermost open container, or the root. In a
    // dictionary it goes with the last key.
    template<typename T>
    void add(T&& value)
    {
        if (m_inDictionary)
            m_pending.back().value = Value(std::forward<T>(value));
        else
            m_pending.emplace_back(Value(std::forward<T>(value)));
    }
    // A string value: copied, or (addStringInPlace) only pointed at.
    void addString(std::string_view text) { setString(slotForValue(), copyAside(text)); }
    void addStringInPlace(std::string_view text) { setString(slotForValue(), pointAt(text)); }

    std::size_t depth() const { return m_open.size(); }
    bool inDictionary() const { return m_inDictionary; }
    // Keys waiting for their dictionaries to close, oldest first.
    std::size_t keyCount() const { return m_pending.size(); }
    std::string_view keyAt(std::size_t index) const { return textOf(m_pending[index].key); }
    // The one finished value once everything opened is closed.
    Value take();

private:
    // Text in the input (`text` set) or at `offset` in m_text.
    struct TextRef {
        const char* text { nullptr };
        std::uint32_t offset { 0 };
        std::uint32_t size { 0 };
    };
    struct Pending {
        Pending() = default;
        explicit Pending(Value&& value)
            : value(std::move(value))
        {
        }
        explicit Pending(TextRef key)
            : key(key)
        {
        }
        Value value;
        TextRef key;
        TextRef string;
        bool isString { false };
    };
    struct Open {
        std::size_t first;
        std::size_t textSize;
        bool dictionary;
    };

    void open(bool dictionary)
    {
        m_open.push_back({ m_pending.size(), m_text.size(), dictionary });
        m_inDictionary = dictionary;
    }
    Pending& slotForValue() { return m_inDictionary ? m_pending.back() : m_pending.emplace_back(); }
    static void setString(Pending& slot, TextRef text)
    {
        slot.string = text;
        slot.isString = true;
    }
    static TextRef pointAt(std::string_view text) { return { text.data(), 0, std::uint32_t(text.size()) }; }
    TextRef copyAside(std::string_view text);
    std::string_view textOf(const TextRef& ref) const
    {
        return { ref.text ? ref.text : m_text.data() + ref.offset, ref.size };
    }
    Value finish(Pending& pending) const
    {
        return pending.isString ? Value(textOf(pending.string)) : std::move(pending.value);
    }

    std::vector<Pending> m_pending;
    std::string m_text;
    std::vector<Open> m_open;
    bool m_inDictionary { false };
};

}
