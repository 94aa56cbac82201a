/*
 * Keeps responses in a map keyed by request URL, with a running byte total of their bodies held
 * against a capacity. Every public method takes one recursive mutex. Storing, and shrinking the
 * capacity, run the prune step. Pruning removes entries in compareUseDate order until the total
 * fits, passing over entries reserved within the reservation interval. Lookups mark entries used,
 * which feeds that order.
 */
#include "src/google/fetcher/FtURLCache.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"

#include <algorithm>
#include <vector>

FtURLCache::FtURLCache(std::size_t memoryCapacity)
    : m_memoryCapacity(memoryCapacity)
{
}

std::string FtURLCache::keyForRequest(const plat::URLRequest& request)
{
    // A request with no URL gets the empty key, so all such requests share one entry.
    return request.url() ? request.url()->absoluteString() : std::string();
}

void FtURLCache::storeCachedResponse(std::shared_ptr<FtCachedURLResponse> response, const plat::URLRequest& request)
{
    std::lock_guard lock(m_mutex);
    std::string key = keyForRequest(request);
    // Removes the old entry first so its size leaves the total, even if the new response is then
    // rejected.
    removeLocked(key);
    // With capacity 1024, a 1024-byte body is never stored.
    if (!response || response->dataLength() >= m_memoryCapacity)
        return;
    m_totalDataSize += response->dataLength();
    m_responses[key] = std::move(response);
    pruneCacheResponsesLocked();
}

std::shared_ptr<FtCachedURLResponse> FtURLCache::cachedResponseForRequest(const plat::URLRequest& request)
{
    std::lock_guard lock(m_mutex);
    auto found = m_responses.find(keyForRequest(request));
    if (found == m_responses.end())
        return nullptr;
    found->second->markUsed();
    return found->second;
}

void FtURLCache::removeCachedResponseForRequest(const plat::URLRequest& request)
{
    std::lock_guard lock(m_mutex);
    removeLocked(keyForRequest(request));
}

void FtURLCache::removeLocked(const std::string& key)
{
    auto found = m_responses.find(key);
    if (found == m_responses.end())
        return;
    m_totalDataSize -= found->second->dataLength();
    m_responses.erase(found);
}

void FtURLCache::removeAllCachedResponses()
{
    std::lock_guard lock(m_mutex);
    m_responses.clear();
    m_totalDataSize = 0;
}

std::size_t FtURLCache::memoryCapacity() const
{
    std::lock_guard lock(m_mutex);
    return m_memoryCapacity;
}

void FtURLCache::setMemoryCapacity(std::size_t capacity)
{
    std::lock_guard lock(m_mutex);
    // Only a smaller capacity can push the total over, so only then is pruning run.
    bool shouldPrune = capacity < m_memoryCapacity;
    m_memoryCapacity = capacity;
    if (shouldPrune)
        pruneCacheResponsesLocked();
}

void FtURLCache::setReservationInterval(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_reservationInterval = seconds;
}

std::map<std::string, std::shared_ptr<FtCachedURLResponse>> FtURLCache::responses() const
{
    std::lock_guard lock(m_mutex);
    return m_responses;
}

std::size_t FtURLCache::totalDataSize() const
{
    std::lock_guard lock(m_mutex);
    return m_totalDataSize;
}

void FtURLCache::pruneCacheResponsesLocked()
{
    if (m_totalDataSize <= m_memoryCapacity)
        return;
    // Copies the entries so removeLocked can erase from the map while the loop runs.
    std::vector<std::pair<std::string, std::shared_ptr<FtCachedURLResponse>>> byUse(m_responses.begin(),
        m_responses.end());
    std::sort(byUse.begin(), byUse.end(),
        [](const auto& a, const auto& b) { return a.second->compareUseDate(*b.second); });
    double now = plat::Clock::now();
    for (const auto& [key, entry] : byUse) {
        auto reserved = entry->reservationDate();
        // Skips reserved entries, so if every remaining entry is reserved the total can stay above
        // capacity.
        if (reserved && now - *reserved < m_reservationInterval)
            continue;
        removeLocked(key);
        // Stops at the first removal that brings the total within capacity.
        if (m_totalDataSize <= m_memoryCapacity)
            break;
    }
}

std::string FtURLCache::description() const
{
    std::lock_guard lock(m_mutex);
    std::string entries;
    for (const auto& [key, entry] : m_responses)
        entries += plat::format("%s\"%s\" = %s", entries.empty() ? "" : ", ", key.c_str(), entry->description().c_str());
    return plat::format("FtURLCache %p: {responses:{%s}}", static_cast<const void*>(this), entries.c_str());
}
