#pragma once

#include "platform/net/URLResponse.hpp"
#include "src/social/oauthconsumer/OcMutableURLRequest.hpp"

#include <memory>
#include <utility>

// The outcome of one signed fetch: the request, the response (if any) and
// whether it succeeded (a reply below status 400).
class OcServiceTicket {
public:
    OcServiceTicket(std::shared_ptr<OcMutableURLRequest> request, std::shared_ptr<plat::URLResponse> response,
        bool didSucceed)
        : m_request(std::move(request))
        , m_response(std::move(response))
        , m_didSucceed(didSucceed)
    {
    }

    const std::shared_ptr<OcMutableURLRequest>& request() const { return m_request; }
    void setRequest(std::shared_ptr<OcMutableURLRequest> request) { m_request = std::move(request); }
    const std::shared_ptr<plat::URLResponse>& response() const { return m_response; }
    void setResponse(std::shared_ptr<plat::URLResponse> response) { m_response = std::move(response); }
    bool didSucceed() const { return m_didSucceed; }
    void setDidSucceed(bool didSucceed) { m_didSucceed = didSucceed; }

    // A reply below 400 succeeded; a response that is not HTTP counts as one.
    static bool isSuccessfulResponse(const plat::URLResponse& response);

private:
    std::shared_ptr<OcMutableURLRequest> m_request;
    std::shared_ptr<plat::URLResponse> m_response;
    bool m_didSucceed { false };
};
