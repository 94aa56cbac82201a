/*
 * Builds requests for the Twitter API and turns each connection's outcome into delegate calls.
 * Each public API method picks a path plus a request and response type and goes through
 * sendRequest, which builds the URL and headers and registers a TandleTwitterHTTPURLConnection in
 * m_connections under the identifier it returns. Connection callbacks then end the request: a
 * status of 400 or more fails it, a Generic or 304 reply succeeds at once, an image is decoded,
 * and anything else goes to an XML parser whose results reach the delegate through
 * parsingSucceededForRequest. m_awaitingParse holds identifiers whose success waits on parsing,
 * and finishConnection drops a connection and tells the delegate.
 */
#include "src/social/twitter/TandleTwitterEngine.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/social/twitter/TandleTwitterXMLParser.hpp"

namespace {

using RequestType = TandleTwitterRequestType;
using ResponseType = TandleTwitterResponseType;

// Every API path but end_session ends in ".xml", matching the XML parsers that
// parseDataForConnection picks.
constexpr const char* kFormat = "xml";
// Limits applied with plat::utf16Prefix before text is sent: 140 for updates and direct messages,
// 30 for a location.
constexpr std::size_t kMaximumUpdateLength = 140;
constexpr std::size_t kMaximumLocationLength = 30;

// Decimal text over the whole 64-bit range, e.g. 18446744073709551615, with no sign or grouping.
std::string idText(std::uint64_t id)
{
    return std::to_string(id);
}

// "since_id" and "max_id" when not 0, "page" and "count" when above 0.
plat::Dictionary pagingParameters(std::uint64_t sinceID, std::uint64_t maxID, int page, int count)
{
    // Example: (0, 500, 2, 20) gives max_id=500, page=2 and count=20; a zero or negative page or
    // count is left out.
    plat::Dictionary parameters;
    if (sinceID)
        parameters.set("since_id", idText(sinceID));
    if (maxID)
        parameters.set("max_id", idText(maxID));
    if (page > 0)
        parameters.set("page", std::to_string(page));
    if (count > 0)
        parameters.set("count", std::to_string(count));
    return parameters;
}

bool isMissing(const std::optional<std::string>& text)
{
    return !text;
}

}

// Every engine must be owned by a shared_ptr, as openConnection, closeConnection and the
// connection callbacks call shared_from_this.
std::shared_ptr<TandleTwitterEngine> TandleTwitterEngine::twitterEngineWithDelegate(
    std::weak_ptr<TandleTwitterEngineDelegate> delegate)
{
    return std::shared_ptr<TandleTwitterEngine>(new TandleTwitterEngine(std::move(delegate)));
}

TandleTwitterEngine::TandleTwitterEngine(std::weak_ptr<TandleTwitterEngineDelegate> delegate)
    : m_delegate(std::move(delegate))
    , m_APIDomain(defaultAPIDomain())
{
}

TandleTwitterEngine::~TandleTwitterEngine()
{
    // The delegate is released before the connections are cancelled, so it hears nothing of this
    // teardown.
    m_delegate.reset();
    closeAllConnections();
}

std::string TandleTwitterEngine::defaultAPIDomain()
{
    // Falls back to the fixed host when ServiceHosts has none configured for the API.
    return plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kTwitterAPI).value_or("api.twitter.com");
}

void TandleTwitterEngine::setUsername(std::optional<std::string> username, std::optional<std::string> password)
{
    m_username = std::move(username);
    m_password = std::move(password);
    // Cookies are touched only when m_clearsCookies is set; otherwise only the credentials change.
    if (!m_clearsCookies)
        return;
    auto url = plat::URL::create(scheme() + "://" + m_APIDomain);
    if (!url)
        return;
    auto storage = plat::HTTPCookieStorage::sharedStorage();
    for (const auto& cookie : storage->cookiesForURL(*url))
        storage->deleteCookie(cookie);
}

void TandleTwitterEngine::setClientName(std::string name, std::string version, std::string URL,
    std::optional<std::string> token)
{
    m_clientName = std::move(name);
    m_clientVersion = std::move(version);
    m_clientURL = std::move(URL);
    m_clientSourceToken = std::move(token);
}

void TandleTwitterEngine::setAPIDomain(std::optional<std::string> domain)
{
    // A missing or empty domain restores the default rather than leaving an empty host.
    m_APIDomain = domain && !domain->empty() ? std::move(*domain) : defaultAPIDomain();
}

std::vector<std::string> TandleTwitterEngine::connectionIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (const auto& [identifier, connection] : m_connections)
        identifiers.push_back(identifier);
    return identifiers;
}

void TandleTwitterEngine::closeConnection(const std::string& identifier)
{
    auto found = m_connections.find(identifier);
    if (found == m_connections.end())
        return;
    // Holds the engine alive through cancel and finishConnection, in case the delegate's
    // connectionFinished drops the last owner.
    auto self = shared_from_this();
    found->second->cancel();
    finishConnection(identifier);
}

void TandleTwitterEngine::closeAllConnections()
{
    // Moving the map out first lets cancel run on a local copy while m_connections is already
    // empty; clear() makes the moved-from map surely empty. Unlike closeConnection, no
    // connectionFinished is sent here.
    auto connections = std::move(m_connections);
    m_connections.clear();
    m_awaitingParse.clear();
    for (auto& [identifier, connection] : connections)
        connection->cancel();
}

std::string TandleTwitterEngine::queryStringWithBase(const std::optional<std::string>& base,
    const plat::Dictionary& parameters, bool prefixed)
{
    // Keys go in as given; only values are escaped, and a value with no string form becomes empty.
    // Example: base "p.xml" and {count: 20}, prefixed, give "p.xml?count=20"; unprefixed with no
    // base they give "count=20".
    std::string text = base.value_or("");
    bool first = true;
    for (const auto& [key, value] : parameters) {
        text += first ? (prefixed ? "?" : "") : "&";
        first = false;
        text += key + "=" + encodeString(value.stringValue().value_or(""));
    }
    return text;
}

std::string TandleTwitterEngine::encodeString(std::string_view text)
{
    return plat::percentEscapeKeepingMarks(text);
}

const plat::DateFormatter& TandleTwitterEngine::HTTPDateFormatter()
{
    // The zone is said in the text, so the formatter works in it whatever
    // the device's zone and language.
    static const auto* formatter = [] {
        // Built once and never freed, so it outlives every caller. Example text it reads and
        // writes: "Sun, 06 Nov 1994 08:49:37 GMT".
        auto* made = new plat::DateFormatter("EEE, dd MMM yyyy HH:mm:ss 'GMT'");
        made->setLocale("en_US_POSIX");
        made->setTimeZone(plat::TimeZone::gmt());
        return made;
    }();
    return *formatter;
}

std::optional<plat::Date> TandleTwitterEngine::HTTPToDate(std::string_view text)
{
    // Returns nothing when the text does not match the pattern.
    return HTTPDateFormatter().dateFromString(text);
}

std::string TandleTwitterEngine::dateToHTTP(plat::Date date)
{
    return HTTPDateFormatter().stringFromDate(date);
}

void TandleTwitterEngine::setClientHeaders(plat::URLRequest& request) const
{
    // Set on each request built by sendRequest, empty values included; image fetches go without
    // them.
    request.setValue(m_clientName, "X-Twitter-Client");
    request.setValue(m_clientVersion, "X-Twitter-Client-Version");
    request.setValue(m_clientURL, "X-Twitter-Client-URL");
}

std::string TandleTwitterEngine::bodyWithSource(const std::optional<std::string>& body) const
{
    // Example: body "status=hi" and token "abc" give "status=hi&source=abc"; the token is appended
    // without escaping.
    std::string text = body.value_or("");
    // Without a body the source is the whole body: no '?' in front of it.
    if (m_clientSourceToken)
        text += (text.empty() ? "" : "&") + std::string("source=") + *m_clientSourceToken;
    return text;
}

TandleTwitterEngine::Identifier TandleTwitterEngine::openConnection(const plat::URLRequest& request,
    TandleTwitterRequestType requestType, TandleTwitterResponseType responseType)
{
    // The connection gets the engine as its delegate, and the engine keeps it in m_connections
    // under its identifier until finishConnection or closeAllConnections.
    auto connection = TandleTwitterHTTPURLConnection::create(request,
        std::static_pointer_cast<TandleTwitterConnectionDelegate>(shared_from_this()), requestType, responseType);
    // No connection means no request: the caller gets nullopt and nothing is registered.
    if (!connection)
        return std::nullopt;
    m_connections.emplace(connection->identifier(), connection);
    return connection->identifier();
}

TandleTwitterEngine::Identifier TandleTwitterEngine::sendRequest(const std::string& method, const std::string& path,
    const std::optional<plat::Dictionary>& queryParameters, const std::optional<std::string>& body,
    TandleTwitterRequestType requestType, TandleTwitterResponseType responseType)
{
    std::string fullPath = path;
    // An empty dictionary adds no '?', so the path stays as given.
    if (queryParameters && !queryParameters->empty())
        fullPath = queryStringWithBase(path, *queryParameters, true);
    // Example: path "statuses/show/5.xml" becomes scheme()://m_APIDomain/statuses/show/5.xml; text
    // that is not a URL gives nullopt and nothing is sent.
    auto url = plat::URL::create(scheme() + "://" + m_APIDomain + "/" + fullPath);
    if (!url)
        return std::nullopt;

    plat::URLRequest request(*url, plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    // An empty method leaves the request's default method in place.
    if (!method.empty())
        request.setHTTPMethod(method);
    // Cookies are neither sent nor stored, so each request authenticates only through the headers
    // set here.
    request.setHTTPShouldHandleCookies(false);
    setClientHeaders(request);
    // Example: username "a" and password "b" give "Basic YTpi"; both must be present or no header
    // is set.
    if (m_username && m_password) {
        // One line however long the credentials: a line break would end
        // the header.
        request.setValue("Basic " + plat::base64Encode(*m_username + ":" + *m_password), "Authorization");
    }
    // Only POST carries a body; for any other method the body argument is ignored. A POST with
    // neither body nor source token sends an empty body.
    if (method == "POST") {
        std::string text = bodyWithSource(body);
        request.setHTTPBody(plat::Data(text.begin(), text.end()));
    }
    return openConnection(request, requestType, responseType);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getImageAtURL(const std::string& urlString)
{
    // The text passes through plat::percentEscape before it is parsed as a URL; a parse failure
    // gives nullopt.
    auto url = plat::URL::create(plat::percentEscape(urlString));
    if (!url)
        return std::nullopt;
    plat::URLRequest request(*url, plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    // No client headers, credentials or cookie setting: the image request goes as built here.
    return openConnection(request, RequestType::ImageRequest, ResponseType::Image);
}

void TandleTwitterEngine::parseDataForConnection(TandleTwitterHTTPURLConnection& connection)
{
    std::string identifier = connection.identifier();
    plat::Data data = connection.data();
    auto self = std::static_pointer_cast<TandleTwitterParserDelegate>(shared_from_this());
    auto requestType = connection.requestType();
    auto responseType = connection.responseType();
    // Each structured type picks the parser for its element, and the parser reports back through
    // parsingSucceededForRequest or parsingFailedForRequest with the identifier and both types.
    switch (responseType) {
    case ResponseType::Statuses:
    case ResponseType::Status:
        TandleTwitterXMLParser::parserWithXML<TandleTwitterStatusesParser>(data, self, identifier, requestType,
            responseType);
        break;
    case ResponseType::Users:
    case ResponseType::User:
        TandleTwitterXMLParser::parserWithXML<TandleTwitterUsersParser>(data, self, identifier, requestType,
            responseType);
        break;
    case ResponseType::DirectMessages:
    case ResponseType::DirectMessage:
        TandleTwitterXMLParser::parserWithXML<TandleTwitterMessagesParser>(data, self, identifier, requestType,
            responseType);
        break;
    case ResponseType::Miscellaneous:
        TandleTwitterXMLParser::parserWithXML<TandleTwitterMiscParser>(data, self, identifier, requestType,
            responseType);
        break;
    case ResponseType::Generic:
    case ResponseType::Image:
        // Nothing to parse: the reply was a success as it stands.
        m_awaitingParse.erase(identifier);
        if (auto delegate = m_delegate.lock())
            delegate->requestSucceeded(identifier);
        break;
    }
}

void TandleTwitterEngine::parsingSucceededForRequest(const std::string& identifier,
    TandleTwitterResponseType responseType, const plat::Array& parsedObjects)
{
    auto delegate = m_delegate.lock();
    // erase returns 1 only if the identifier was still awaiting, so requestSucceeded is sent at
    // most once and only while parsing is awaited.
    if (m_awaitingParse.erase(identifier) && delegate)
        delegate->requestSucceeded(identifier);
    // Without a delegate the parsed objects are dropped.
    if (!delegate)
        return;
    // Singular and plural types share one callback; the delegate receives an array either way.
    switch (responseType) {
    case ResponseType::Statuses:
    case ResponseType::Status:
        delegate->statusesReceived(parsedObjects, identifier);
        break;
    case ResponseType::Users:
    case ResponseType::User:
        delegate->userInfoReceived(parsedObjects, identifier);
        break;
    case ResponseType::DirectMessages:
    case ResponseType::DirectMessage:
        delegate->directMessagesReceived(parsedObjects, identifier);
        break;
    case ResponseType::Miscellaneous:
        delegate->miscInfoReceived(parsedObjects, identifier);
        break;
    case ResponseType::Generic:
    case ResponseType::Image:
        break;
    }
}

void TandleTwitterEngine::parsingFailedForRequest(const std::string& identifier, TandleTwitterResponseType,
    const plat::Error& error)
{
    // A reply that does not parse failed: it is not also reported a success.
    m_awaitingParse.erase(identifier);
    if (auto delegate = m_delegate.lock())
        delegate->requestFailed(identifier, error);
}

bool TandleTwitterEngine::connectionDidReceiveAuthenticationChallenge(TandleTwitterHTTPURLConnection&,
    const std::shared_ptr<plat::AuthenticationChallenge>& challenge)
{
    auto sender = challenge->sender();
    // Declines when credentials are missing, when an earlier attempt already failed (so wrong
    // credentials are not retried endlessly), when a credential is already proposed, or when there
    // is no sender to answer; false tells the caller the challenge was not answered.
    if (!m_username || !m_password || challenge->previousFailureCount() > 0 || challenge->proposedCredential()
        || !sender)
        return false;
    // ForSession keeps the credential for this session only, not in persistent storage.
    sender->useCredential(plat::URLCredential(*m_username, *m_password, plat::URLCredential::Persistence::ForSession),
        *challenge);
    return true;
}

void TandleTwitterEngine::connectionDidReceiveResponse(TandleTwitterHTTPURLConnection& connection,
    const std::shared_ptr<plat::URLResponse>& response)
{
    // Each new response starts the body over, so data received before it is not mixed into the
    // reply.
    connection.resetDataLength();
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
    // A response that is not HTTP counts as 200 and is let through.
    int status = http ? http->statusCode() : 200;
    auto self = shared_from_this();
    std::string identifier = connection.identifier();
    auto delegate = m_delegate.lock();
    // Example: a 404 reports an error in kHTTPErrorDomain with code 404, stops the transfer and
    // drops the connection without reading the body.
    if (status >= 400) {
        if (delegate)
            delegate->requestFailed(identifier, plat::Error(kHTTPErrorDomain, status));
        connection.cancel();
        finishConnection(identifier);
    } else if (status == 304 || connection.responseType() == ResponseType::Generic) {
        if (delegate)
            delegate->requestSucceeded(identifier);
        if (status == 304)
            parsingSucceededForRequest(identifier, connection.responseType(), {});
        connection.cancel();
        finishConnection(identifier);
    }
}

void TandleTwitterEngine::connectionDidReceiveData(TandleTwitterHTTPURLConnection& connection, const plat::Data& data)
{
    // Data accumulates on the connection until connectionDidFinishLoading parses or decodes it.
    connection.appendData(data);
}

void TandleTwitterEngine::connectionDidFailWithError(TandleTwitterHTTPURLConnection& connection,
    const plat::Error& error)
{
    // Keeps the engine alive while the delegate runs, since the delegate may release its last
    // reference to the engine.
    auto self = shared_from_this();
    std::string identifier = connection.identifier();
    if (auto delegate = m_delegate.lock())
        delegate->requestFailed(identifier, error);
    finishConnection(identifier);
}

void TandleTwitterEngine::connectionDidFinishLoading(TandleTwitterHTTPURLConnection& connection)
{
    auto self = shared_from_this();
    std::string identifier = connection.identifier();
    if (connection.responseType() == ResponseType::Image) {
        auto delegate = m_delegate.lock();
        if (delegate)
            delegate->requestSucceeded(identifier);
        // Success is reported before the image is decoded; the delegate gets whatever
        // plat::Image::fromData returns for the data.
        auto image = plat::Image::fromData(connection.data());
        if (delegate)
            delegate->imageReceived(image, identifier);
    } else {
        // Marked only while parseDataForConnection runs: parsingSucceededForRequest sends
        // requestSucceeded only for a callback made inside that call; one made later still
        // delivers objects but no success.
        m_awaitingParse.insert(identifier);
        parseDataForConnection(connection);
        m_awaitingParse.erase(identifier);
    }
    // Finished whatever the parse outcome, after the delegate calls made above.
    finishConnection(identifier);
}

void TandleTwitterEngine::finishConnection(const std::string& identifier)
{
    auto found = m_connections.find(identifier);
    // An unknown identifier does nothing, so a second finish for the same connection sends no
    // second connectionFinished.
    if (found == m_connections.end())
        return;
    // Alive until the delegate has heard the end, whoever called.
    auto connection = found->second;
    m_connections.erase(found);
    if (auto delegate = m_delegate.lock())
        delegate->connectionFinished(identifier);
}

// The API.

TandleTwitterEngine::Identifier TandleTwitterEngine::sendParameterizedPost(const std::string& path,
    const plat::Dictionary& parameters, TandleTwitterRequestType requestType, TandleTwitterResponseType responseType)
{
    // The parameters go both into the URL's query and, encoded the same way, into the form body
    // along with the source token.
    return sendRequest("POST", path, parameters, queryStringWithBase(std::nullopt, parameters, false), requestType,
        responseType);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getPublicTimeline()
{
    return sendRequest("GET", plat::format("statuses/public_timeline.%s", kFormat), std::nullopt, std::nullopt,
        RequestType::PublicTimeline, ResponseType::Statuses);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getFollowedTimeline(std::uint64_t sinceID, std::uint64_t maxID,
    int page, int count)
{
    return sendRequest("GET", plat::format("statuses/friends_timeline.%s", kFormat),
        pagingParameters(sinceID, maxID, page, count), std::nullopt, RequestType::FollowedTimeline,
        ResponseType::Statuses);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getUserTimeline(const std::optional<std::string>& user,
    std::uint64_t sinceID, std::uint64_t maxID, int page, int count)
{
    // The user name is put into the path as given, without escaping; without a user the path has
    // no name segment and the request type is UserTimeline.
    std::string path = user ? plat::format("statuses/user_timeline/%s.%s", user->c_str(), kFormat)
                            : plat::format("statuses/user_timeline.%s", kFormat);
    return sendRequest("GET", path, pagingParameters(sinceID, maxID, page, count), std::nullopt,
        user ? RequestType::UserTimelineForUser : RequestType::UserTimeline, ResponseType::Statuses);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getUpdate(std::uint64_t updateID)
{
    return sendRequest("GET", plat::format("statuses/show/%s.%s", idText(updateID).c_str(), kFormat), std::nullopt,
        std::nullopt, RequestType::UpdateGet, ResponseType::Status);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::sendUpdate(const std::optional<std::string>& status,
    std::uint64_t inReplyTo)
{
    // A missing status sends nothing; an empty one is still sent.
    if (isMissing(status))
        return std::nullopt;
    plat::Dictionary parameters;
    // The status is cut to kMaximumUpdateLength by plat::utf16Prefix before it is encoded.
    parameters.set("status", plat::utf16Prefix(*status, kMaximumUpdateLength));
    // 0 means no reply target, so the parameter is left out.
    if (inReplyTo)
        parameters.set("in_reply_to_status_id", idText(inReplyTo));
    return sendParameterizedPost(plat::format("statuses/update.%s", kFormat), parameters, RequestType::UpdateSend,
        ResponseType::Status);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getReplies(std::uint64_t sinceID, std::uint64_t maxID, int page,
    int count)
{
    return sendRequest("GET", plat::format("statuses/replies.%s", kFormat),
        pagingParameters(sinceID, maxID, page, count), std::nullopt, RequestType::Replies, ResponseType::Statuses);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::deleteUpdate(std::uint64_t updateID)
{
    // No parameters: the POST body holds only the source token, if one is set.
    return sendRequest("POST", plat::format("statuses/destroy/%s.%s", idText(updateID).c_str(), kFormat),
        std::nullopt, std::nullopt, RequestType::UpdateDelete, ResponseType::Status);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getFeaturedUsers()
{
    return sendRequest("GET", plat::format("statuses/featured.%s", kFormat), std::nullopt, std::nullopt,
        RequestType::FeaturedUsers, ResponseType::Users);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getRecentlyUpdatedFriendsFor(
    const std::optional<std::string>& user, int page)
{
    std::string path = user ? plat::format("statuses/friends/%s.%s", user->c_str(), kFormat)
                            : plat::format("statuses/friends.%s", kFormat);
    // Only page is sent, and only when above 0.
    return sendRequest("GET", path, pagingParameters(0, 0, page, 0), std::nullopt,
        user ? RequestType::FriendUpdatesForUser : RequestType::FriendUpdates, ResponseType::Users);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getFollowersIncludingCurrentStatus(bool includeCurrentStatus)
{
    plat::Dictionary parameters;
    // lite=true is sent only when current statuses are not wanted; otherwise the query is empty
    // and no '?' is added.
    if (!includeCurrentStatus)
        parameters.set("lite", "true");
    return sendRequest("GET", plat::format("statuses/followers.%s", kFormat), parameters, std::nullopt,
        RequestType::Followers, ResponseType::Users);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getUserInformationFor(const std::optional<std::string>& user)
{
    if (isMissing(user))
        return std::nullopt;
    return sendRequest("GET", plat::format("users/show/%s.%s", user->c_str(), kFormat), std::nullopt, std::nullopt,
        RequestType::UserInformation, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getUserInformationForEmail(const std::optional<std::string>& email)
{
    if (isMissing(email))
        return std::nullopt;
    // The email travels in the query, escaped by queryStringWithBase.
    return sendRequest("GET", plat::format("users/show.%s", kFormat), plat::Dictionary { { "email", *email } },
        std::nullopt, RequestType::UserInformation, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getDirectMessages(std::uint64_t sinceID, std::uint64_t maxID,
    int page, int count)
{
    return sendRequest("GET", plat::format("direct_messages.%s", kFormat),
        pagingParameters(sinceID, maxID, page, count), std::nullopt, RequestType::DirectMessages,
        ResponseType::DirectMessages);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getSentDirectMessages(std::uint64_t sinceID, std::uint64_t maxID,
    int page, int count)
{
    return sendRequest("GET", plat::format("direct_messages/sent.%s", kFormat),
        pagingParameters(sinceID, maxID, page, count), std::nullopt, RequestType::DirectMessagesSent,
        ResponseType::DirectMessages);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::sendDirectMessage(const std::optional<std::string>& message,
    const std::optional<std::string>& user)
{
    if (isMissing(message) || isMissing(user))
        return std::nullopt;
    plat::Dictionary parameters;
    // Same length rule as updates; the user is sent uncut.
    parameters.set("text", plat::utf16Prefix(*message, kMaximumUpdateLength));
    parameters.set("user", *user);
    return sendParameterizedPost(plat::format("direct_messages/new.%s", kFormat), parameters,
        RequestType::DirectMessageSend, ResponseType::DirectMessage);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::deleteDirectMessage(std::uint64_t messageID)
{
    return sendRequest("POST", plat::format("direct_messages/destroy/%s.%s", idText(messageID).c_str(), kFormat),
        std::nullopt, std::nullopt, RequestType::DirectMessageDelete, ResponseType::DirectMessage);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::enableUpdatesFor(const std::optional<std::string>& user)
{
    if (isMissing(user))
        return std::nullopt;
    return sendRequest("POST", plat::format("friendships/create/%s.%s", user->c_str(), kFormat), std::nullopt,
        std::nullopt, RequestType::UpdatesEnable, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::disableUpdatesFor(const std::optional<std::string>& user)
{
    if (isMissing(user))
        return std::nullopt;
    return sendRequest("POST", plat::format("friendships/destroy/%s.%s", user->c_str(), kFormat), std::nullopt,
        std::nullopt, RequestType::UpdatesDisable, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::isUser(const std::optional<std::string>& user1,
    const std::optional<std::string>& user2)
{
    // Both names are needed; either one missing sends nothing.
    if (isMissing(user1) || isMissing(user2))
        return std::nullopt;
    plat::Dictionary parameters;
    parameters.set("user_a", *user1);
    parameters.set("user_b", *user2);
    return sendRequest("GET", plat::format("friendships/exists.%s", kFormat), parameters, std::nullopt,
        RequestType::UpdatesCheck, ResponseType::Miscellaneous);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::checkUserCredentials()
{
    return sendRequest("GET", plat::format("account/verify_credentials.%s", kFormat), std::nullopt, std::nullopt,
        RequestType::AccountManagement, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::endUserSession()
{
    // No ".xml" suffix and a Generic response: success is reported on the response headers and the
    // body is never read.
    return sendRequest("GET", "account/end_session", std::nullopt, std::nullopt, RequestType::AccountManagement,
        ResponseType::Generic);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::setLocation(const std::optional<std::string>& location)
{
    if (isMissing(location))
        return std::nullopt;
    plat::Dictionary parameters;
    // Cut to kMaximumLocationLength (30) in the same way as an update's text.
    parameters.set("location", plat::utf16Prefix(*location, kMaximumLocationLength));
    return sendParameterizedPost(plat::format("account/update_location.%s", kFormat), parameters,
        RequestType::LocationChange, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::setNotificationsDeliveryMethod(
    const std::optional<std::string>& method)
{
    // A missing or empty method becomes "none"; device goes in the query, and as a POST the body
    // holds only the source token.
    std::string device = method && !method->empty() ? *method : "none";
    return sendRequest("POST", plat::format("account/update_delivery_device.%s", kFormat),
        plat::Dictionary { { "device", device } }, std::nullopt, RequestType::DeviceNotificationsSettingChange,
        ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getRateLimitStatus()
{
    return sendRequest("GET", plat::format("account/rate_limit_status.%s", kFormat), std::nullopt, std::nullopt,
        RequestType::RateLimitGet, ResponseType::Miscellaneous);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getFavoriteUpdatesFor(const std::optional<std::string>& user,
    int page)
{
    std::string path = user ? plat::format("favorites/%s.%s", user->c_str(), kFormat)
                            : plat::format("favorites.%s", kFormat);
    return sendRequest("GET", path, pagingParameters(0, 0, page, 0), std::nullopt,
        user ? RequestType::FavoritesForUserGet : RequestType::FavoritesGet, ResponseType::Statuses);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::markUpdate(std::uint64_t updateID, bool asFavorite)
{
    // One path pattern per direction; both take the ID as decimal text.
    std::string path = plat::format(asFavorite ? "favorites/create/%s.%s" : "favorites/destroy/%s.%s",
        idText(updateID).c_str(), kFormat);
    return sendRequest("POST", path, std::nullopt, std::nullopt,
        asFavorite ? RequestType::FavoritesEnable : RequestType::FavoritesDisable, ResponseType::Status);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::enableNotificationsFor(const std::optional<std::string>& user)
{
    if (isMissing(user))
        return std::nullopt;
    return sendRequest("POST", plat::format("notifications/follow/%s.%s", user->c_str(), kFormat), std::nullopt,
        std::nullopt, RequestType::NotificationsEnable, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::disableNotificationsFor(const std::optional<std::string>& user)
{
    if (isMissing(user))
        return std::nullopt;
    return sendRequest("POST", plat::format("notifications/leave/%s.%s", user->c_str(), kFormat), std::nullopt,
        std::nullopt, RequestType::NotificationsDisable, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::block(const std::optional<std::string>& user)
{
    if (isMissing(user))
        return std::nullopt;
    return sendRequest("POST", plat::format("blocks/create/%s.%s", user->c_str(), kFormat), std::nullopt,
        std::nullopt, RequestType::BlockEnable, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::unblock(const std::optional<std::string>& user)
{
    if (isMissing(user))
        return std::nullopt;
    return sendRequest("POST", plat::format("blocks/destroy/%s.%s", user->c_str(), kFormat), std::nullopt,
        std::nullopt, RequestType::BlockDisable, ResponseType::User);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::testService()
{
    // A Miscellaneous response, so after parsing the reply goes to miscInfoReceived.
    return sendRequest("GET", plat::format("help/test.%s", kFormat), std::nullopt, std::nullopt,
        RequestType::AccountManagement, ResponseType::Miscellaneous);
}

TandleTwitterEngine::Identifier TandleTwitterEngine::getDowntimeSchedule()
{
    return sendRequest("GET", plat::format("help/downtime_schedule.%s", kFormat), std::nullopt, std::nullopt,
        RequestType::AccountManagement, ResponseType::Miscellaneous);
}
