/*
 * Sends a prepared OAuth request synchronously and reports through one of two handlers, keeping
 * the response, error and body for later reading.
 */
#include "src/social/oauthconsumer/OcDataFetcher.hpp"

#include "platform/net/URLConnection.hpp"

void OcDataFetcher::fetchData(const std::shared_ptr<OcMutableURLRequest>& request, OcDidFinishHandler didFinish,
    OcDidFailHandler didFail)
{
    m_request = request;
    m_didFinish = std::move(didFinish);
    m_didFail = std::move(didFail);
    request->prepare();

    plat::Error error;
    std::shared_ptr<plat::URLResponse> response;
    auto data = plat::URLConnection::sendSynchronousRequest(*request, &response, &error);
    m_response = response;
    // Any body that comes with a response goes to the finish handler; the ticket's success flag
    // comes from the status check.
    if (data && response) {
        m_error.reset();
        m_responseData = std::move(*data);
        auto ticket = std::make_shared<OcServiceTicket>(request, response, OcServiceTicket::isSuccessfulResponse(*response));
        if (m_didFinish)
            m_didFinish(ticket, m_responseData);
        return;
    }
    // The error is kept only when no data came back, so data without a response fails with no
    // error.
    m_error = data ? std::nullopt : std::optional<plat::Error>(error);
    m_responseData.clear();
    auto ticket = std::make_shared<OcServiceTicket>(request, response, false);
    if (m_didFail)
        m_didFail(ticket, m_error);
}
