/*
 * An LRU cache keeps each key's value in m_entries with an iterator to the key's node in m_order,
 * which lists keys least recently used first. Reads and overwrites splice that node to the back in
 * constant time, and eviction removes keys from the front. Every public member takes m_mutex, and
 * evictOverLimit relies on the caller already holding it. The constructor registers a
 * memory-warning observer that captures `this`, and the destructor removes that observer.
 */
#pragma once

#include "platform/core/NotificationCenter.hpp"

#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace plat {

// The platform's memory cache: key to value, thread-safe, at most
// countLimit entries (0: no limit), evicting the least recently used. It
// empties itself when the application receives a memory warning.
template<typename Key, typename Value>
class Cache {
public:
    Cache()
        : m_memoryWarning(NotificationCenter::defaultCenter().addObserver(
            "UIApplicationDidReceiveMemoryWarningNotification", [this](const Notification&) { removeAllObjects(); }))
    {
    }
    virtual ~Cache() { NotificationCenter::defaultCenter().removeObserver(m_memoryWarning); }
    // Copies are refused because the registered observer is bound to this object's address.
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    std::optional<Value> objectForKey(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return std::nullopt;
        // A splice within the same list moves the node without invalidating the iterator stored in
        // m_entries.
        m_order.splice(m_order.end(), m_order, found->second.second);
        return found->second.first;
    }

    void setObject(Value value, const Key& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            // Overwriting leaves the count unchanged, so no eviction is needed.
            found->second.first = std::move(value);
            m_order.splice(m_order.end(), m_order, found->second.second);
            return;
        }
        // With limit 2: insert a, insert b, read a, then insert c. The order becomes b, a, c, and
        // b is evicted.
        auto place = m_order.insert(m_order.end(), key);
        m_entries.emplace(key, std::make_pair(std::move(value), place));
        evictOverLimit();
    }

    void removeObjectForKey(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return;
        m_order.erase(found->second.second);
        m_entries.erase(found);
    }

    void removeAllObjects()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_order.clear();
    }

    std::size_t countLimit() const
    {
        std::lock_guard lock(m_mutex);
        return m_countLimit;
    }
    void setCountLimit(std::size_t limit)
    {
        std::lock_guard lock(m_mutex);
        m_countLimit = limit;
        evictOverLimit();
    }
    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    void evictOverLimit()
    {
        // A limit of 0 means no limit, so nothing is evicted.
        while (m_countLimit > 0 && m_entries.size() > m_countLimit) {
            // The map entry is erased using the front key before pop_front destroys that key.
            m_entries.erase(m_order.front());
            m_order.pop_front();
        }
    }

    mutable std::mutex m_mutex;
    std::size_t m_countLimit { 0 };
    std::list<Key> m_order; // least recently used first
    std::map<Key, std::pair<Value, typename std::list<Key>::iterator>> m_entries;
    NotificationCenter::Token m_memoryWarning;
};

}
