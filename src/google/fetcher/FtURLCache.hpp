#pragma once

#include "platform/net/URLRequest.hpp"
#include "src/google/fetcher/FtCachedURLResponse.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// Responses and their bodies kept in memory by request URL, within a byte
// budget over the bodies. An entry reserved in the last reservation
// interval is passed over when pruning, so a body a 304 is about to need
// stays. Thread-safe.
class FtURLCache {
public:
    static constexpr std::size_t kDefaultMemoryCapacity = 1024 * 1024;
    static constexpr double kDefaultReservationInterval = 60;

    explicit FtURLCache(std::size_t memoryCapacity = kDefaultMemoryCapacity);

    // A body as large as the capacity or larger is not kept; the URL's old
    // entry goes either way.
    void storeCachedResponse(std::shared_ptr<FtCachedURLResponse> response, const plat::URLRequest& request);
    // Marks the entry used now.
    std::shared_ptr<FtCachedURLResponse> cachedResponseForRequest(const plat::URLRequest& request);
    void removeCachedResponseForRequest(const plat::URLRequest& request);
    void removeAllCachedResponses();

    std::size_t memoryCapacity() const;
    // A smaller capacity prunes at once.
    void setMemoryCapacity(std::size_t capacity);
    void setReservationInterval(double seconds);
    std::map<std::string, std::shared_ptr<FtCachedURLResponse>> responses() const;
    std::size_t totalDataSize() const;

    std::string description() const;

private:
    static std::string keyForRequest(const plat::URLRequest& request);
    void removeLocked(const std::string& key);
    void pruneCacheResponsesLocked();

    mutable std::recursive_mutex m_mutex;
    std::map<std::string, std::shared_ptr<FtCachedURLResponse>> m_responses;
    std::size_t m_memoryCapacity;
    std::size_t m_totalDataSize { 0 };
    double m_reservationInterval { kDefaultReservationInterval };
};
