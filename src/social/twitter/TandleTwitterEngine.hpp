#pragma once

// src/social/twitter: the Twitter engine, its reply parsers and the PIN
// sign-in screen. Start here.

#include "platform/core/Date.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URLRequest.hpp"
#include "src/social/twitter/TandleTwitterEngineDelegate.hpp"
#include "src/social/twitter/TandleTwitterHTTPURLConnection.hpp"
#include "src/social/twitter/TandleTwitterParserDelegate.hpp"
#include "src/social/twitter/TandleTwitterTypes.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class DateFormatter;
}

// A client of the Twitter REST interface (XML replies). Each call opens one
// connection and returns its identifier at once (nullopt when a required
// argument is missing or no request could be made); the delegate later hears
// success or failure, the parsed records and connectionFinished. This engine
// signs in with HTTP Basic authentication; TwOAuthTwitterEngine replaces the
// request builder with OAuth.
class TandleTwitterEngine : public TandleTwitterParserDelegate,
                            public TandleTwitterConnectionDelegate,
                            public std::enable_shared_from_this<TandleTwitterEngine> {
public:
    using Identifier = std::optional<std::string>;

    static std::shared_ptr<TandleTwitterEngine> twitterEngineWithDelegate(
        std::weak_ptr<TandleTwitterEngineDelegate> delegate);
    ~TandleTwitterEngine() override;
    TandleTwitterEngine(const TandleTwitterEngine&) = delete;
    TandleTwitterEngine& operator=(const TandleTwitterEngine&) = delete;

    static std::string version() { return "1.0.8"; }
    static constexpr double kRequestTimeout = 25;

    std::shared_ptr<TandleTwitterEngineDelegate> delegate() const { return m_delegate.lock(); }

    const std::optional<std::string>& username() const { return m_username; }
    const std::optional<std::string>& password() const { return m_password; }
    void setUsername(std::optional<std::string> username, std::optional<std::string> password);

    const std::string& clientName() const { return m_clientName; }
    const std::string& clientVersion() const { return m_clientVersion; }
    const std::string& clientURL() const { return m_clientURL; }
    const std::optional<std::string>& clientSourceToken() const { return m_clientSourceToken; }
    void setClientName(std::string name, std::string version, std::string URL, std::optional<std::string> token);

    const std::string& APIDomain() const { return m_APIDomain; }
    // Nothing or the empty text restores the default host.
    void setAPIDomain(std::optional<std::string> domain);
    // The API host of the service hosts configuration.
    static std::string defaultAPIDomain();
    bool usesSecureConnection() const { return m_usesSecureConnection; }
    void setUsesSecureConnection(bool secure) { m_usesSecureConnection = secure; }
    bool clearsCookies() const { return m_clearsCookies; }
    void setClearsCookies(bool clears) { m_clearsCookies = clears; }

    std::size_t numberOfConnections() const { return m_connections.size(); }
    std::vector<std::string> connectionIdentifiers() const;
    // The open connection of that identifier, or null.
    std::shared_ptr<TandleTwitterHTTPURLConnection> connection(const std::string& identifier) const
    {
        auto found = m_connections.find(identifier);
        return found == m_connections.end() ? nullptr : found->second;
    }
    // Cancels one connection and then sends connectionFinished; an unknown
    // identifier does nothing.
    void closeConnection(const std::string& identifier);
    // Cancels every connection without a word to the delegate.
    void closeAllConnections();

    // `base` then the parameters in order as "key=escaped value" joined by
    // '&', with '?' in front of the first when prefixed.
    static std::string queryStringWithBase(const std::optional<std::string>& base, const plat::Dictionary& parameters,
        bool prefixed);
    static std::string encodeString(std::string_view text);
    static const plat::DateFormatter& HTTPDateFormatter();
    static std::optional<plat::Date> HTTPToDate(std::string_view text);
    static std::string dateToHTTP(plat::Date date);

    Identifier getImageAtURL(const std::string& urlString);

    // The API, one connection per call. Ids are 64-bit.
    Identifier getPublicTimeline();
    Identifier getFollowedTimeline(std::uint64_t sinceID, std::uint64_t maxID, int page, int count);
    Identifier getFollowedTimeline(std::uint64_t sinceID, int page, int count) { return getFollowedTimeline(sinceID, 0, page, count); }
    Identifier getUserTimeline(const std::optional<std::string>& user, std::uint64_t sinceID, std::uint64_t maxID,
        int page, int count);
    Identifier getUserTimeline(const std::optional<std::string>& user, std::uint64_t sinceID, int page, int count)
    {
        return getUserTimeline(user, sinceID, 0, page, count);
    }
    Identifier getUpdate(std::uint64_t updateID);
    Identifier sendUpdate(const std::optional<std::string>& status, std::uint64_t inReplyTo = 0);
    Identifier getReplies(std::uint64_t sinceID, std::uint64_t maxID, int page, int count);
    Identifier getReplies(std::uint64_t sinceID, int page, int count) { return getReplies(sinceID, 0, page, count); }
    Identifier getRepliesStartingAtPage(int page) { return getReplies(0, 0, page, 0); }
    Identifier deleteUpdate(std::uint64_t updateID);
    Identifier getFeaturedUsers();
    Identifier getRecentlyUpdatedFriendsFor(const std::optional<std::string>& user, int page);
    Identifier getFollowersIncludingCurrentStatus(bool includeCurrentStatus);
    Identifier getUserInformationFor(const std::optional<std::string>& user);
    Identifier getUserInformationForEmail(const std::optional<std::string>& email);
    Identifier getDirectMessages(std::uint64_t sinceID, std::uint64_t maxID, int page, int count);
    Identifier getDirectMessages(std::uint64_t sinceID, int page) { return getDirectMessages(sinceID, 0, page, 0); }
    Identifier getSentDirectMessages(std::uint64_t sinceID, std::uint64_t maxID, int page, int count);
    Identifier getSentDirectMessages(std::uint64_t sinceID, int page) { return getSentDirectMessages(sinceID, 0, page, 0); }
    Identifier sendDirectMessage(const std::optional<std::string>& message, const std::optional<std::string>& user);
    Identifier deleteDirectMessage(std::uint64_t messageID);
    Identifier enableUpdatesFor(const std::optional<std::string>& user);
    Identifier disableUpdatesFor(const std::optional<std::string>& user);
    Identifier isUser(const std::optional<std::string>& user1, const std::optional<std::string>& user2);
    Identifier checkUserCredentials();
    Identifier endUserSession();
    Identifier setLocation(const std::optional<std::string>& location);
    Identifier setNotificationsDeliveryMethod(const std::optional<std::string>& method);
    Identifier getRateLimitStatus();
    Identifier getFavoriteUpdatesFor(const std::optional<std::string>& user, int page);
    Identifier markUpdate(std::uint64_t updateID, bool asFavorite);
    Identifier enableNotificationsFor(const std::optional<std::string>& user);
    Identifier disableNotificationsFor(const std::optional<std::string>& user);
    Identifier block(const std::optional<std::string>& user);
    Identifier unblock(const std::optional<std::string>& user);
    Identifier testService();
    Identifier getDowntimeSchedule();

    // Parser callbacks.
    void parsingSucceededForRequest(const std::string& identifier, TandleTwitterResponseType responseType,
        const plat::Array& parsedObjects) override;
    void parsingFailedForRequest(const std::string& identifier, TandleTwitterResponseType responseType,
        const plat::Error& error) override;

    // Connection callbacks.
    bool connectionDidReceiveAuthenticationChallenge(TandleTwitterHTTPURLConnection&,
        const std::shared_ptr<plat::AuthenticationChallenge>& challenge) override;
    void connectionDidReceiveResponse(TandleTwitterHTTPURLConnection&, const std::shared_ptr<plat::URLResponse>&) override;
    void connectionDidReceiveData(TandleTwitterHTTPURLConnection&, const plat::Data&) override;
    void connectionDidFailWithError(TandleTwitterHTTPURLConnection&, const plat::Error&) override;
    void connectionDidFinishLoading(TandleTwitterHTTPURLConnection&) override;

    static constexpr const char* kHTTPErrorDomain = "HTTP";

protected:
    explicit TandleTwitterEngine(std::weak_ptr<TandleTwitterEngineDelegate> delegate);

    // Builds and opens the request of one call; the subclass signs its own.
    virtual Identifier sendRequest(const std::string& method, const std::string& path,
        const std::optional<plat::Dictionary>& queryParameters, const std::optional<std::string>& body,
        TandleTwitterRequestType requestType, TandleTwitterResponseType responseType);
    // Opens a connection for the request and enters it in the table.
    Identifier openConnection(const plat::URLRequest& request, TandleTwitterRequestType requestType,
        TandleTwitterResponseType responseType);
    // The POST body: the body text (or none), then the source token.
    std::string bodyWithSource(const std::optional<std::string>& body) const;
    void setClientHeaders(plat::URLRequest& request) const;
    std::string scheme() const { return m_usesSecureConnection ? "https" : "http"; }
    // A screen name with no password, as the OAuth engine keeps it.
    void setUsernameOnly(std::optional<std::string> username)
    {
        m_username = std::move(username);
        m_password.reset();
    }

private:
    void parseDataForConnection(TandleTwitterHTTPURLConnection& connection);
    // Removes the connection and sends connectionFinished.
    void finishConnection(const std::string& identifier);
    Identifier sendParameterizedPost(const std::string& path, const plat::Dictionary& parameters,
        TandleTwitterRequestType requestType, TandleTwitterResponseType responseType);

    std::weak_ptr<TandleTwitterEngineDelegate> m_delegate;
    std::optional<std::string> m_username;
    std::optional<std::string> m_password;
    std::map<std::string, std::shared_ptr<TandleTwitterHTTPURLConnection>> m_connections;
    // Replies read to their end whose success waits on the parse.
    std::set<std::string> m_awaitingParse;
    std::string m_clientName { "TandleTwitterEngine" };
    std::string m_clientVersion { "1.0" };
    std::string m_clientURL { "http://lenscrest.app/twitter" };
    std::optional<std::string> m_clientSourceToken { "tandletwitterengine" };
    std::string m_APIDomain;
    bool m_usesSecureConnection { true };
    bool m_clearsCookies { false };
};
