/*
 * Runs one OAuth request asynchronously. start() signs the request through prepare() and opens a
 * connection, and the delegate callbacks collect the response and its bytes. Each path that ends a
 * run calls finishRun() first, which drops the connection and hands back the fetcher's hold on
 * itself. The fail or finish path then builds a service ticket and calls its handler.
 */
#include "src/social/oauthconsumer/OcAsynchronousDataFetcher.hpp"

std::shared_ptr<OcAsynchronousDataFetcher> OcAsynchronousDataFetcher::create(std::shared_ptr<OcMutableURLRequest> request,
    OcDidFinishHandler didFinish, OcDidFailHandler didFail)
{
    return std::shared_ptr<OcAsynchronousDataFetcher>(
        new OcAsynchronousDataFetcher(std::move(request), std::move(didFinish), std::move(didFail)));
}

OcAsynchronousDataFetcher::OcAsynchronousDataFetcher(std::shared_ptr<OcMutableURLRequest> request,
    OcDidFinishHandler didFinish, OcDidFailHandler didFail)
    : m_request(std::move(request))
    , m_didFinish(std::move(didFinish))
    , m_didFail(std::move(didFail))
{
}

void OcAsynchronousDataFetcher::start()
{
    m_request->prepare();
    // A second start() cancels the earlier run's connection before a new one replaces it.
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    // Clearing the old response keeps a failure in this run from reporting the previous run's
    // status.
    m_response.reset();
    m_connection = plat::URLConnection::create(*m_request, weak_from_this());
    if (!m_connection) {
        // Holding the returned pointer keeps the fetcher alive while the fail handler runs, even
        // if the handler drops the last outside reference.
        auto self = finishRun();
        auto ticket = std::make_shared<OcServiceTicket>(m_request, nullptr, false);
        if (m_didFail)
            m_didFail(ticket, std::nullopt);
        return;
    }
    m_responseData.clear();
    // The hold on itself lasts until finishRun(), so a caller may drop its pointer right after
    // start().
    m_keepAlive = shared_from_this();
}

void OcAsynchronousDataFetcher::cancel()
{
    if (m_connection)
        m_connection->cancel();
    finishRun();
}

std::shared_ptr<OcAsynchronousDataFetcher> OcAsynchronousDataFetcher::finishRun()
{
    m_connection.reset();
    // exchange moves the hold out to the caller's local, so the object lives to the end of that
    // scope instead of being destroyed inside this member.
    return std::exchange(m_keepAlive, nullptr);
}

void OcAsynchronousDataFetcher::didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response)
{
    m_response = response;
    // Each new response restarts the byte buffer, so only the body that follows the last response
    // is kept.
    m_responseData.clear();
}

void OcAsynchronousDataFetcher::didReceiveData(plat::URLConnection&, const plat::Data& data)
{
    m_responseData.insert(m_responseData.end(), data.begin(), data.end());
}

void OcAsynchronousDataFetcher::didFailWithError(plat::URLConnection&, const plat::Error& error)
{
    auto self = finishRun();
    auto ticket = std::make_shared<OcServiceTicket>(m_request, m_response, false);
    if (m_didFail)
        m_didFail(ticket, error);
}

void OcAsynchronousDataFetcher::didFinishLoading(plat::URLConnection&)
{
    auto self = finishRun();
    // A run that finishes without any response counts as unsuccessful but still goes to the finish
    // handler, not the fail handler.
    bool succeeded = m_response && OcServiceTicket::isSuccessfulResponse(*m_response);
    auto ticket = std::make_shared<OcServiceTicket>(m_request, m_response, succeeded);
    if (m_didFinish)
        m_didFinish(ticket, m_responseData);
}
