#pragma once

#include "src/google/fetcher/FtCookieStorage.hpp"
#include "src/google/fetcher/FtHTTPFetchHistoryProtocol.hpp"
#include "src/google/fetcher/FtURLCache.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// Lets the fetchers of one service revalidate what they fetched before: the
// ETag of each successful reply (and, when asked, its body) is remembered,
// later GETs of the URL carry "If-None-Match", and a 304 is answered from
// the remembered body. It also holds the cookies of fetchers that use it.
// A default history remembers nothing.
class FtHTTPFetchHistory : public FtHTTPFetchHistoryProtocol {
public:
    explicit FtHTTPFetchHistory(std::size_t memoryCapacity = FtURLCache::kDefaultMemoryCapacity,
        bool shouldCacheETaggedData = false);

    void updateRequest(plat::URLRequest& request, bool isHTTPGet) override;
    void updateFetchHistoryWithRequest(const plat::URLRequest& request,
        const std::shared_ptr<plat::URLResponse>& response, const std::optional<plat::Data>& downloadedData) override;
    // Reserves the remembered response, shielding it from pruning.
    std::optional<std::string> cachedETagForRequest(const plat::URLRequest& request);
    // Lifts the reservation.
    std::optional<plat::Data> cachedDataForRequest(const plat::URLRequest& request) override;
    void removeCachedDataForRequest(const plat::URLRequest& request) override;

    void clearETaggedDataCache() { m_etaggedDataCache.removeAllCachedResponses(); }
    // The cache and every cookie.
    void clearHistory();
    void removeAllCookies();

    bool shouldRememberETags() const { return m_shouldRememberETags; }
    // Off (from on) empties the cache.
    void setShouldRememberETags(bool flag);
    bool shouldCacheETaggedData() const override { return m_shouldCacheETaggedData; }
    // On also turns remembering on; off (from on) empties the cache.
    void setShouldCacheETaggedData(bool flag);

    std::size_t memoryCapacity() const { return m_etaggedDataCache.memoryCapacity(); }
    void setMemoryCapacity(std::size_t capacity) { m_etaggedDataCache.setMemoryCapacity(capacity); }
    std::shared_ptr<FtCookieStorageProtocol> cookieStorage() override { return m_cookieStorage; }
    void setCookieStorage(std::shared_ptr<FtCookieStorage> storage) { m_cookieStorage = std::move(storage); }
    FtURLCache& etaggedDataCache() { return m_etaggedDataCache; }

private:
    FtURLCache m_etaggedDataCache;
    std::atomic<bool> m_shouldRememberETags;
    std::atomic<bool> m_shouldCacheETaggedData;
    std::shared_ptr<FtCookieStorage> m_cookieStorage { std::make_shared<FtCookieStorage>() };
};
