/*
 * Keeps downloaded images in a map keyed by address, and keeps the same keys in a deque ordered
 * from most to least recently used. Each hit, and each overwrite of an existing key, moves that
 * key to the front. Adding a new key while the map already holds kMaxItems removes the key at the
 * back of the deque from both containers first.
 */
#include "src/feedback/FdImageCache.hpp"

#include <algorithm>

FdImageCache& FdImageCache::sharedInstance()
{
    // Function-local statics are made once under the runtime's own lock.
    static FdImageCache* const instance = new FdImageCache;
    return *instance;
}

std::optional<plat::Image> FdImageCache::imageForURL(const std::string& url)
{
    auto found = m_cache.find(url);
    if (found == m_cache.end())
        return std::nullopt;
    moveToFront(url);
    return found->second;
}

void FdImageCache::setImage(plat::Image image, const std::string& url)
{
    if (auto found = m_cache.find(url); found != m_cache.end()) {
        found->second = std::move(image);
        moveToFront(url);
        return;
    }
    if (m_cache.size() >= kMaxItems && !m_mostRecentlyUsed.empty()) {
        m_cache.erase(m_mostRecentlyUsed.back());
        m_mostRecentlyUsed.pop_back();
    }
    m_cache.emplace(url, std::move(image));
    m_mostRecentlyUsed.push_front(url);
}

void FdImageCache::flush()
{
    m_cache.clear();
    m_mostRecentlyUsed.clear();
}

void FdImageCache::moveToFront(const std::string& url)
{
    // The map and the deque always hold the same keys, and both callers find the key in the map
    // first, so the search here lands on an element.
    m_mostRecentlyUsed.erase(std::find(m_mostRecentlyUsed.begin(), m_mostRecentlyUsed.end(), url));
    m_mostRecentlyUsed.push_front(url);
}
