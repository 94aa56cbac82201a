/*
 * Signs in to Twitter with OAuth 1.0 by PIN, and signs every later API call. requestRequestToken
 * fetches a request token, authorizeURLRequest builds the page the user reads the PIN from, setPin
 * stores it, and requestAccessToken posts the request token with that PIN; setAccessToken parses
 * the reply and gives it to the delegate's cache, which isAuthorized reloads later. Both token
 * fetches go through requestURL and replyText, and replyText reports refusals to the delegate.
 * sendRequest then signs each API request with the lazily built consumer and the access token.
 */
#include "src/social/twitter/TwOAuthTwitterEngine.hpp"

#include "platform/core/TextEscaping.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/social/oauthconsumer/OcDataFetcher.hpp"

namespace {

// A null token, an absent part and an empty part all count as missing; isAuthorized and
// requestAccessToken both use this test.
bool hasKeyAndSecret(const std::shared_ptr<OcToken>& token)
{
    return token && !token->key().value_or("").empty() && !token->secret().value_or("").empty();
}

// The host comes from the shared service-host table. Without an entry for Twitter's web host the
// URL is nullopt, and requestURL then sends nothing.
std::optional<plat::URL> signInURL(std::string_view path)
{
    auto host = plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kTwitterWeb);
    if (!host)
        return std::nullopt;
    return plat::URL::create("https://" + *host + std::string(path));
}

}

std::shared_ptr<TwOAuthTwitterEngine> TwOAuthTwitterEngine::OAuthTwitterEngineWithDelegate(
    std::weak_ptr<TandleTwitterEngineDelegate> delegate)
{
    return std::shared_ptr<TwOAuthTwitterEngine>(new TwOAuthTwitterEngine(std::move(delegate)));
}

TwOAuthTwitterEngine::TwOAuthTwitterEngine(std::weak_ptr<TandleTwitterEngineDelegate> delegate)
    : TandleTwitterEngine(std::move(delegate))
    , m_requestTokenURL(signInURL("/oauth/request_token"))
    , m_accessTokenURL(signInURL("/oauth/access_token"))
    , m_authorizeURL(signInURL("/oauth/authorize"))
{
}

// Null when the engine has no delegate or its delegate does not also implement
// TwOAuthTwitterEngineDelegate; every cache and failure call is then skipped.
std::shared_ptr<TwOAuthTwitterEngineDelegate> TwOAuthTwitterEngine::OAuthDelegate() const
{
    return std::dynamic_pointer_cast<TwOAuthTwitterEngineDelegate>(delegate());
}

// Built from the key and secret as they are at the first call. Later setConsumerKey or
// setConsumerSecret calls take effect only after clearAccessToken drops the consumer.
const std::shared_ptr<OcConsumer>& TwOAuthTwitterEngine::consumer()
{
    if (!m_consumer)
        m_consumer = std::make_shared<OcConsumer>(m_consumerKey, m_consumerSecret);
    return m_consumer;
}

bool TwOAuthTwitterEngine::isAuthorized()
{
    if (hasKeyAndSecret(m_accessToken))
        return true;
    // The cache is asked under the current username, which may be absent.
    std::optional<std::string> cached;
    if (auto delegate = OAuthDelegate())
        cached = delegate->cachedTwitterOAuthDataForUsername(username());
    if (cached && !cached->empty()) {
        // A cached reply may carry screen_name, so the username is restored from it as well.
        m_accessToken = OcToken::createWithHTTPResponseBody(*cached);
        setUsernameOnly(extractUsernameFromHTTPBody(cached));
        if (hasKeyAndSecret(m_accessToken))
            return true;
    }
    // A failed check leaves a token with neither key nor secret, in place of null or of a partial
    // cached token.
    m_accessToken = std::make_shared<OcToken>(std::nullopt, std::nullopt);
    return false;
}

std::shared_ptr<OcMutableURLRequest> TwOAuthTwitterEngine::authorizeURLRequest() const
{
    if (!m_requestToken || m_requestToken->key().value_or("").empty() || !m_authorizeURL)
        return nullptr;
    // The request is unsigned (no consumer); the request token's key goes along as the oauth_token
    // parameter.
    auto request = std::make_shared<OcMutableURLRequest>(*m_authorizeURL, nullptr, m_requestToken, std::nullopt,
        nullptr);
    request->setParameters({ OcRequestParameter("oauth_token", *m_requestToken->key()) });
    return request;
}

void TwOAuthTwitterEngine::requestURL(const std::optional<plat::URL>& url, const std::shared_ptr<OcToken>& token,
    OcDidFinishHandler onSuccess, OcDidFailHandler onFail)
{
    // Without a URL nothing is fetched and neither handler runs, so the caller hears nothing.
    if (!url)
        return;
    auto request = std::make_shared<OcMutableURLRequest>(*url, consumer(), token, std::nullopt, nullptr);
    // The PIN rides on the token as its verifier only when one is set and non-empty. The
    // request-token fetch passes no token, so it never carries the PIN.
    if (token && !m_pin.value_or("").empty())
        token->setPin(m_pin);
    request->setHTTPMethod("POST");
    // The fetcher is a local and these fetches block, so the handlers run before fetchData
    // returns; requestAccessToken relies on this when it reads obtained.
    OcDataFetcher fetcher;
    fetcher.fetchData(request, std::move(onSuccess), std::move(onFail));
}

void TwOAuthTwitterEngine::requestRequestToken()
{
    // self holds a reference so the engine outlives the fetch, although the handlers capture only
    // this.
    auto self = shared_from_this();
    requestURL(
        m_requestTokenURL, nullptr,
        [this](const std::shared_ptr<OcServiceTicket>& ticket, const plat::Data& data) { setRequestToken(*ticket, data); },
        [this](const std::shared_ptr<OcServiceTicket>&, const std::optional<plat::Error>& error) {
            outhTicketFailed(error);
        });
}

bool TwOAuthTwitterEngine::requestAccessToken()
{
    auto self = shared_from_this();
    bool obtained = false;
    requestURL(
        m_accessTokenURL, m_requestToken,
        [this, &obtained](const std::shared_ptr<OcServiceTicket>& ticket, const plat::Data& data) {
            // Comparing pointers tells a new token from the old one. When replyText yields
            // nothing, setAccessToken leaves m_accessToken untouched, and the answer is false even
            // if the old token had a key and a secret.
            auto before = m_accessToken;
            setAccessToken(*ticket, data);
            obtained = m_accessToken != before && hasKeyAndSecret(m_accessToken);
        },
        [this](const std::shared_ptr<OcServiceTicket>&, const std::optional<plat::Error>& error) {
            outhTicketFailed(error);
        });
    return obtained;
}

std::optional<std::string> TwOAuthTwitterEngine::replyText(const OcServiceTicket& ticket, const plat::Data& data)
{
    if (!ticket.didSucceed()) {
        // A refused token request is a failure the delegate hears of, not a
        // silence that looks like a sign-in.
        auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(ticket.response());
        // A response that is not HTTP is reported with status 0.
        outhTicketFailed(plat::Error(kHTTPErrorDomain, http ? http->statusCode() : 0));
        return std::nullopt;
    }
    std::string text(data.begin(), data.end());
    // An empty or non-UTF-8 body yields nothing, and the delegate is not told.
    if (data.empty() || !plat::isValidUtf8(text))
        return std::nullopt;
    return text;
}

void TwOAuthTwitterEngine::setRequestToken(const OcServiceTicket& ticket, const plat::Data& data)
{
    auto text = replyText(ticket, data);
    if (!text)
        return;
    m_requestToken = OcToken::createWithHTTPResponseBody(*text);
    if (!m_pin.value_or("").empty())
        m_requestToken->setPin(m_pin);
}

void TwOAuthTwitterEngine::setAccessToken(const OcServiceTicket& ticket, const plat::Data& data)
{
    auto text = replyText(ticket, data);
    if (!text)
        return;
    // The verifier is added when the reply lacks one, so both the cached text and the token built
    // from it carry the PIN. Example: PIN 1234567 with reply
    // oauth_token=a&oauth_token_secret=b&screen_name=c becomes
    // ...&screen_name=c&oauth_verifier=1234567, cached under c.
    if (!m_pin.value_or("").empty() && text->find("oauth_verifier") == std::string::npos)
        *text += "&oauth_verifier=" + *m_pin;
    auto name = extractUsernameFromHTTPBody(text);
    // Only a reply with a non-empty screen_name updates the username and the cache. A reply that
    // names nobody still becomes the access token.
    if (name && !name->empty()) {
        setUsernameOnly(name);
        if (auto delegate = OAuthDelegate())
            delegate->storeCachedTwitterOAuthData(*text, name);
    }
    m_accessToken = OcToken::createWithHTTPResponseBody(*text);
}

void TwOAuthTwitterEngine::outhTicketFailed(const std::optional<plat::Error>& error)
{
    if (auto delegate = OAuthDelegate())
        delegate->twitterOAuthConnectionFailedWithData(error);
}

void TwOAuthTwitterEngine::clearAccessToken()
{
    // isAuthorized treats an empty string as no cache, so storing one under the current username
    // forgets the saved sign-in.
    if (auto delegate = OAuthDelegate())
        delegate->storeCachedTwitterOAuthData("", username());
    m_accessToken.reset();
    // Dropping the consumer makes the next consumer() call pick up the current key and secret.
    m_consumer.reset();
    m_pin.reset();
    m_requestToken.reset();
}

void TwOAuthTwitterEngine::setPin(std::optional<std::string> pin)
{
    m_pin = std::move(pin);
    if (m_accessToken)
        m_accessToken->setPin(m_pin);
    if (m_requestToken)
        m_requestToken->setPin(m_pin);
}

std::optional<std::string> TwOAuthTwitterEngine::extractUsernameFromHTTPBody(const std::optional<std::string>& body)
{
    if (!body)
        return std::nullopt;
    // The body is split at '&', and a piece counts only when it has exactly one '='. Example:
    // oauth_token=x&screen_name=bob gives bob; screen_name=a=b is skipped; screen_name= gives an
    // empty name rather than nullopt; an empty body gives nullopt.
    std::size_t start = 0;
    while (start <= body->size()) {
        // For the last piece find returns npos, which is clamped to the size; start then moves
        // past the size and the loop ends.
        std::size_t end = std::min(body->find('&', start), body->size());
        std::string_view component(body->data() + start, end - start);
        std::size_t equals = component.find('=');
        bool twoPieces = equals != std::string_view::npos && component.find('=', equals + 1) == std::string_view::npos;
        if (twoPieces && component.substr(0, equals) == "screen_name")
            return std::string(component.substr(equals + 1));
        start = end + 1;
    }
    return std::nullopt;
}

TwOAuthTwitterEngine::Identifier TwOAuthTwitterEngine::sendRequest(const std::string& method, const std::string& path,
    const std::optional<plat::Dictionary>& queryParameters, const std::optional<std::string>& body,
    TandleTwitterRequestType requestType, TandleTwitterResponseType responseType)
{
    bool post = method == "POST";
    bool hasQuery = queryParameters && !queryParameters->empty();
    // Every method but POST is treated here like GET for the query. A POST given both a body and
    // query parameters sends only the body.
    std::string fullPath = path;
    std::optional<std::string> postBody = body;
    // A GET keeps its parameters in the URL, where the signature covers
    // them; a POST whose parameters came only as a query sends them as its
    // body, which is what a POST signs.
    if (hasQuery && !post)
        fullPath = queryStringWithBase(path, *queryParameters, true);
    else if (hasQuery && !postBody)
        postBody = queryStringWithBase(std::nullopt, *queryParameters, false);
    auto url = plat::URL::create(scheme() + "://" + APIDomain() + "/" + fullPath);
    // A path that makes no valid URL gives a nullopt identifier, and nothing is sent.
    if (!url)
        return std::nullopt;

    OcMutableURLRequest request(*url, consumer(), m_accessToken, std::nullopt, nullptr);
    // With an empty method the request keeps its default method.
    if (!method.empty())
        request.setHTTPMethod(method);
    request.setHTTPShouldHandleCookies(false);
    setClientHeaders(request);
    if (post) {
        std::string text = bodyWithSource(postBody);
        request.setHTTPBody(plat::Data(text.begin(), text.end()));
    }
    request.prepare();
    return openConnection(request, requestType, responseType);
}
