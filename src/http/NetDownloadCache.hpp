#pragma once

#include "src/http/NetHTTPRequest.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Bits of a request's cachePolicy.
enum NetCachePolicy : int {
    NetCachePolicyDefault = 0,
    NetCachePolicyNoRead = 1,
    NetCachePolicyNoWrite = 2,
    NetCachePolicyRevalidateWhenStale = 4,
    NetCachePolicyRevalidateAlways = 8,
    NetCachePolicyLoadOnlyIfNotCached = 16,
    NetCachePolicyNeverLoad = 32,
    NetCachePolicyFallbackToCache = 64,
};

// A request's cacheStoragePolicy; any non-zero value is permanent.
enum NetCacheStoragePolicy : int {
    NetCacheStorageSession = 0,
    NetCacheStoragePermanent = 1,
};

// The request engine's on-disk response cache: per URL a body file KEY.EXT
// and a headers file KEY.cachedheaders (an XML property list), in
// "SessionStore" (emptied whenever the folder is set) or "PermanentStore".
// Every folder operation runs under one recursive lock, because requests
// on the network thread and callers elsewhere share one cache.
class NetDownloadCache : public NetCacheDelegate {
public:
    static constexpr const char* kSessionStoreFolder = "SessionStore";
    static constexpr const char* kPermanentStoreFolder = "PermanentStore";
    static constexpr const char* kExpiresHeader = "X-NetHTTPRequest-Expires";
    static constexpr const char* kStatusCodeHeader = "X-NetHTTPRequest-Response-Status-Code";

    NetDownloadCache();
    // The process's cache, in Library/Caches/NetHTTPRequestCache.
    static NetDownloadCache& sharedCache();

    std::optional<std::filesystem::path> storagePath() const;
    // Empties the session store under the old and the new folder. Throws
    // plat::Exception "FileExistsAtCachePath" or "FailedToCreateCacheDirectory"
    // when a folder cannot be had, and the clearing exceptions below.
    void setStoragePath(std::optional<std::filesystem::path> path);

    std::optional<int> defaultCachePolicy() override;
    // 0 stores the default, 4.
    void setDefaultCachePolicy(int policy);
    bool shouldRespectCacheControlHeaders() const;
    void setShouldRespectCacheControlHeaders(bool respect);

    std::optional<plat::Date> expiryDateForRequest(NetHTTPRequest& request, double maxAge) override;
    bool updateExpiryForRequest(NetHTTPRequest& request, double maxAge) override;
    bool canUseCachedDataForRequest(NetHTTPRequest& request) override;
    bool isCachedDataCurrentForRequest(NetHTTPRequest& request) override;
    bool storeResponseForRequest(NetHTTPRequest& request, double maxAge) override;
    void removeCachedDataForURL(const plat::URL& url) override;
    void removeCachedDataForRequest(NetHTTPRequest& request) override;

    std::optional<plat::Dictionary> cachedResponseHeadersForURL(const plat::URL& url) override;
    std::optional<plat::Data> cachedResponseDataForURL(const plat::URL& url) override;
    std::optional<std::filesystem::path> pathToCachedResponseDataForURL(const plat::URL& url) override;
    std::optional<std::filesystem::path> pathToCachedResponseHeadersForURL(const plat::URL& url) override;
    std::optional<std::filesystem::path> pathToStoreCachedResponseDataForRequest(NetHTTPRequest& request) override;
    std::optional<std::filesystem::path> pathToStoreCachedResponseHeadersForRequest(NetHTTPRequest& request) override;

    // Deletes everything in the storage policy's folder. Throws
    // "FailedToTraverseCacheDirectory" or "FailedToRemoveCacheFile".
    bool clearCachedResponsesForStoragePolicy(int storagePolicy) override;

    // "asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi": pages whatever
    // their extension says, stored as "html".
    static const std::vector<std::string>& fileExtensionsToHandleAsHTML();
    // MD5 of the absolute URL without one trailing slash, as 32 upper-case
    // hex digits; nullopt for an empty URL.
    static std::optional<std::string> keyForURL(const plat::URL& url);
    // The body file's extension for a URL.
    static std::string fileExtensionForURL(const plat::URL& url);
    // No only for a "Cache-Control" of exactly no-cache or no-store, or a
    // "Pragma" of exactly no-cache (case ignored).
    static bool serverAllowsResponseCachingForRequest(const NetHTTPRequest& request);

private:
    std::optional<std::filesystem::path> pathToFile(const std::string& fileName) const;
    std::optional<std::filesystem::path> pathToStore(NetHTTPRequest& request, const std::string& extension) const;
    void clearFolder(const std::filesystem::path& folder);
    static bool holdsFile(const std::filesystem::path& path);

    mutable std::recursive_mutex m_accessLock;
    std::optional<std::filesystem::path> m_storagePath;
    int m_defaultCachePolicy { NetCachePolicyRevalidateWhenStale };
    bool m_shouldRespectCacheControlHeaders { true };
};
