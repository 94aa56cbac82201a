#pragma once

#include "platform/net/URLRequest.hpp"

#include <memory>

class FtHTTPFetcher;

// A maker of fetchers that may hold some back (per-host limits) and start
// them later. Fetchers tell it when they begin and when they stop.
class FtHTTPFetcherServiceProtocol {
public:
    virtual ~FtHTTPFetcherServiceProtocol() = default;

    // false: the service keeps the fetcher and starts it later.
    virtual bool fetcherShouldBeginFetching(const std::shared_ptr<FtHTTPFetcher>& fetcher) = 0;
    // Called by every stop, failure and completion.
    virtual void fetcherDidStop(const std::shared_ptr<FtHTTPFetcher>& fetcher) = 0;
    virtual std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(const plat::URLRequest& request) = 0;
    virtual bool isDelayingFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher) = 0;
};
