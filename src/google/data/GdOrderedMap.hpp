#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// A small map that keeps its keys in the order they were first set; the
// object model's attribute, namespace and extension maps hold a handful of
// entries each, so a linear search beats hashing and output stays stable.
template<typename Key, typename Value>
class GdOrderedMap {
public:
    using Entry = std::pair<Key, Value>;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    template<typename K>
    const Value* find(const K& key) const
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        return it == m_entries.end() ? nullptr : &it->second;
    }
    template<typename K>
    Value* find(const K& key)
    {
        return const_cast<Value*>(static_cast<const GdOrderedMap*>(this)->find(key));
    }
    template<typename K>
    bool contains(const K& key) const { return find(key) != nullptr; }

    // Replacing a value keeps its key's place.
    void set(Key key, Value value)
    {
        if (auto* existing = find(key))
            *existing = std::move(value);
        else
            m_entries.emplace_back(std::move(key), std::move(value));
    }
    template<typename K>
    bool remove(const K& key)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        if (it == m_entries.end())
            return false;
        m_entries.erase(it);
        return true;
    }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }

    // Same keys with equal values, in any order.
    template<typename Equal>
    bool isEqual(const GdOrderedMap& other, Equal equal) const
    {
        if (size() != other.size())
            return false;
        for (const auto& [key, value] : m_entries) {
            const Value* otherValue = other.find(key);
            if (!otherValue || !equal(value, *otherValue))
                return false;
        }
        return true;
    }
    bool operator==(const GdOrderedMap& other) const
    {
        return isEqual(other, [](const Value& a, const Value& b) { return a == b; });
    }

private:
    std::vector<Entry> m_entries;
};
