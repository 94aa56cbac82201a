#pragma once

#include "platform/core/Value.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Builds a Value tree in the order a reader meets it. The children of open
// containers wait on one stack and move, when their container closes, into
// storage reserved for exactly their count; dictionary keys wait beside them.
// Between builds the stacks keep their capacity.
class ValueBuilder {
public:
    // Drops whatever was built or left open.
    void reset()
    {
        m_values.clear();
        m_keys.clear();
        m_keyText.clear();
        m_open.clear();
    }

    void beginArray() { m_open.push_back({ m_values.size(), m_keys.size(), false }); }
    void beginDictionary() { m_open.push_back({ m_values.size(), m_keys.size(), true }); }
    // Closes the innermost open container, which becomes a value of its own.
    void endContainer();

    // In a dictionary, the key of the value that comes next: copied, or
    // (keyInPlace) only pointed at, for text that outlives the build.
    void key(std::string_view key)
    {
        m_keys.push_back({ nullptr, m_keyText.size(), key.size() });
        m_keyText.append(key);
    }
    void keyInPlace(std::string_view key) { m_keys.push_back({ key.data(), 0, key.size() }); }
    // A value for the innermost open container, or the root.
    template<typename T>
    void add(T&& value)
    {
        m_values.emplace_back(std::forward<T>(value));
    }

    std::size_t depth() const { return m_open.size(); }
    bool inDictionary() const { return !m_open.empty() && m_open.back().dictionary; }
    // Keys waiting for their dictionaries to close, oldest first.
    std::size_t keyCount() const { return m_keys.size(); }
    std::string_view keyAt(std::size_t index) const
    {
        const PendingKey& key = m_keys[index];
        return { key.text ? key.text : m_keyText.data() + key.offset, key.size };
    }
    // The one finished value once everything opened is closed.
    Value take();

private:
    struct Open {
        std::size_t firstValue;
        std::size_t firstKey;
        bool dictionary;
    };
    // A key pointed at in place, or kept in m_keyText.
    struct PendingKey {
        const char* text;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Value> m_values;
    std::vector<PendingKey> m_keys;
    std::string m_keyText;
    std::vector<Open> m_open;
};

}
