#pragma once

#include "src/social/oauthconsumer/OcDataFetcherCallbacks.hpp"

#include <memory>
#include <optional>

// Signs and sends one request synchronously, blocking the calling thread
// until the reply, a failure or the request's time-out; the handler has run
// when fetchData returns.
class OcDataFetcher {
public:
    void fetchData(const std::shared_ptr<OcMutableURLRequest>& request, OcDidFinishHandler didFinish,
        OcDidFailHandler didFail);

    const std::shared_ptr<plat::URLResponse>& response() const { return m_response; }
    const std::optional<plat::Error>& error() const { return m_error; }
    const plat::Data& responseData() const { return m_responseData; }

private:
    std::weak_ptr<OcMutableURLRequest> m_request;
    std::shared_ptr<plat::URLResponse> m_response;
    std::optional<plat::Error> m_error;
    plat::Data m_responseData;
    OcDidFinishHandler m_didFinish;
    OcDidFailHandler m_didFail;
};
