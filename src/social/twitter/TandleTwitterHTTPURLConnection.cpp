/*
 * Wraps one platform URL connection per API call and passes each of its callbacks on to a
 * TandleTwitterConnectionDelegate, naming itself as the connection. create builds the wrapper
 * first and then the platform connection with the wrapper as its delegate, so the wrapper is
 * already owned by a shared_ptr when the platform can call back. The delegate is held weakly, so
 * callbacks are dropped quietly once it is gone. Each forwarding callback first takes a strong
 * reference to itself, because the delegate may drop its own reference to the connection during
 * the call.
 */
#include "src/social/twitter/TandleTwitterHTTPURLConnection.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UUID.hpp"

// Every connection gets a new UUID string as its identifier, and it never changes afterwards. The
// URL is taken from the request so description() and URL() can report it later.
TandleTwitterHTTPURLConnection::TandleTwitterHTTPURLConnection(std::weak_ptr<TandleTwitterConnectionDelegate> delegate,
    TandleTwitterRequestType requestType, TandleTwitterResponseType responseType, std::optional<plat::URL> url)
    : m_delegate(std::move(delegate))
    , m_identifier(plat::newUUIDString())
    , m_requestType(requestType)
    , m_responseType(responseType)
    , m_url(std::move(url))
{
}

std::shared_ptr<TandleTwitterHTTPURLConnection> TandleTwitterHTTPURLConnection::create(const plat::URLRequest& request,
    std::weak_ptr<TandleTwitterConnectionDelegate> delegate, TandleTwitterRequestType requestType,
    TandleTwitterResponseType responseType)
{
    // The constructor is private, so std::make_shared cannot reach it and the pointer is built
    // from new. It must exist before the next line, which hands the wrapper to the platform as its
    // delegate.
    auto connection = std::shared_ptr<TandleTwitterHTTPURLConnection>(
        new TandleTwitterHTTPURLConnection(std::move(delegate), requestType, responseType, request.url()));
    connection->m_connection = plat::URLConnection::create(request, connection, true);
    // When the platform makes no connection, the new wrapper is dropped and the caller gets null,
    // so the request gets no identifier.
    if (!connection->m_connection)
        return nullptr;
    return connection;
}

void TandleTwitterHTTPURLConnection::cancel()
{
    // m_connection is set for any object that create returns, but a missing connection is still
    // treated as nothing to cancel.
    if (m_connection)
        m_connection->cancel();
}

std::string TandleTwitterHTTPURLConnection::description() const
{
    // With no URL the address shows as empty. The request type prints as its integer value.
    return plat::format("<TandleTwitterHTTPURLConnection %s> (requestType = %d, identifier = %s)",
        m_url ? m_url->absoluteString().c_str() : "", static_cast<int>(m_requestType), m_identifier.c_str());
}

bool TandleTwitterHTTPURLConnection::didReceiveAuthenticationChallenge(plat::URLConnection&,
    const std::shared_ptr<plat::AuthenticationChallenge>& challenge)
{
    // With no delegate left, the challenge is reported as not handled.
    auto delegate = m_delegate.lock();
    return delegate && delegate->connectionDidReceiveAuthenticationChallenge(*this, challenge);
}

void TandleTwitterHTTPURLConnection::didReceiveResponse(plat::URLConnection&,
    const std::shared_ptr<plat::URLResponse>& response)
{
    // The engine's connection table may hold the only other owner, and the delegate can remove the
    // entry during this call. This local reference keeps the object alive until the method
    // returns. The three callbacks below use the same guard.
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->connectionDidReceiveResponse(*this, response);
}

void TandleTwitterHTTPURLConnection::didReceiveData(plat::URLConnection&, const plat::Data& data)
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->connectionDidReceiveData(*this, data);
}

void TandleTwitterHTTPURLConnection::didFailWithError(plat::URLConnection&, const plat::Error& error)
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->connectionDidFailWithError(*this, error);
}

void TandleTwitterHTTPURLConnection::didFinishLoading(plat::URLConnection&)
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->connectionDidFinishLoading(*this);
}
