#pragma once

#include "platform/net/URLConnection.hpp"
#include "platform/net/URLConnectionDelegate.hpp"
#include "src/social/oauthconsumer/OcDataFetcherCallbacks.hpp"

#include <memory>

// Signs and sends one request on the current run loop. From start() until
// its handler has run, or until cancel(), the fetcher keeps itself alive.
class OcAsynchronousDataFetcher : public plat::URLConnectionDelegate,
                                  public std::enable_shared_from_this<OcAsynchronousDataFetcher> {
public:
    // Not started.
    static std::shared_ptr<OcAsynchronousDataFetcher> create(std::shared_ptr<OcMutableURLRequest> request,
        OcDidFinishHandler didFinish, OcDidFailHandler didFail);

    // Prepares the request and opens a new connection (dropping an earlier
    // one). When no connection can be made, the fail handler runs at once
    // with no error.
    void start();
    // Cancels and drops the connection; no handler runs.
    void cancel();

    const std::shared_ptr<OcMutableURLRequest>& request() const { return m_request; }

    void didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response) override;
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override;
    void didFailWithError(plat::URLConnection&, const plat::Error& error) override;
    void didFinishLoading(plat::URLConnection&) override;

private:
    OcAsynchronousDataFetcher(std::shared_ptr<OcMutableURLRequest> request, OcDidFinishHandler didFinish,
        OcDidFailHandler didFail);
    // Ends the run: lets go of the connection and of the fetcher's own hold.
    std::shared_ptr<OcAsynchronousDataFetcher> finishRun();

    std::shared_ptr<OcMutableURLRequest> m_request;
    OcDidFinishHandler m_didFinish;
    OcDidFailHandler m_didFail;
    std::shared_ptr<plat::URLConnection> m_connection;
    plat::Data m_responseData;
    std::shared_ptr<plat::URLResponse> m_response;
    std::shared_ptr<OcAsynchronousDataFetcher> m_keepAlive;
};
