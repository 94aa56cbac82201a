#pragma once

#include "platform/core/Value.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/net/URLResponse.hpp"

#include <memory>
#include <optional>

class FtCookieStorageProtocol;

// What a fetcher asks of a fetch history: ETag validators before a fetch,
// remembered bodies for a 304, and the cookie jar of fetchers that use it.
class FtHTTPFetchHistoryProtocol {
public:
    virtual ~FtHTTPFetchHistoryProtocol() = default;

    virtual void updateRequest(plat::URLRequest& request, bool isHTTPGet) = 0;
    virtual bool shouldCacheETaggedData() const = 0;
    virtual std::optional<plat::Data> cachedDataForRequest(const plat::URLRequest& request) = 0;
    virtual std::shared_ptr<FtCookieStorageProtocol> cookieStorage() = 0;
    virtual void updateFetchHistoryWithRequest(const plat::URLRequest& request,
        const std::shared_ptr<plat::URLResponse>& response, const std::optional<plat::Data>& downloadedData)
        = 0;
    virtual void removeCachedDataForRequest(const plat::URLRequest& request) = 0;
};
