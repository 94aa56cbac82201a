/*
 * Declares the client of the video host and the state it keeps between calls: the source, the
 * delegate, the timeout, and a session made of a token, its expiry and an account type. An
 * authenticate call clears the session, and its reply fills in the token and expiry. Later calls
 * that take no echo pair send that token. The upload calls that post choose the network from the
 * account type. Public setters let a saved session be restored without authenticating.
 */
#pragma once

// src/social/twitvid: the video host's client and its requests. Start here.

#include "platform/core/Date.hpp"
#include "platform/core/Value.hpp"
#include "src/social/twitvid/TVRequest.hpp"
#include "src/social/twitvid/TVRequestDelegate.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The video host's client. Each call fills the parameters of one API call,
// starts a TVRequest for it and returns it; the request reports to the
// client's delegate. The client keeps the account token an "authenticate"
// reply gives, and removes temporary files other runs left behind.
class TwitVid : public TVRequestDelegate, public std::enable_shared_from_this<TwitVid> {
public:
    // A nil text leaves its parameter out of the call.
    using Text = std::optional<std::string>;
    // Set by authenticate() before its reply and by setToken(). The post-choosing uploads post to
    // Twitter for 2, Facebook for 1 and nowhere for 0.
    enum AccountType : int {
        kNoAccount = 0,
        kFacebookAccount = 1,
        kTwitterAccount = 2
    };
    // The starting value of m_timeout, which run() passes to each request.
    static constexpr double kDefaultTimeout = 120;

    // "<process name>-twitvid-<process id>": the prefix of this run's
    // temporary files.
    static std::string processID();
    // Runs cleanup() first.
    static std::shared_ptr<TwitVid> create(std::string source, std::weak_ptr<TVRequestDelegate> delegate);

    // Removes the temporary files of the client's other runs.
    void cleanup();

    // Also resets the account type, so the post-choosing uploads then post nowhere.
    void logout();
    // Sets the whole session at once, for example one saved earlier.
    void setToken(Text token, std::optional<plat::Date> expirationDate, AccountType accountType);

    // Each authenticate call clears the session at once; the token comes back only with a reply
    // whose "stat" was "ok".
    std::shared_ptr<TVRequest> authenticateWithTwitterOAuthKey(const Text& key, const Text& secret);
    std::shared_ptr<TVRequest> authenticateWithXVerifyCredentialsAuthorization(const Text& authorization,
        const Text& serviceProvider);
    std::shared_ptr<TVRequest> authenticateWithFacebookToken(const Text& facebookToken);
    // Sent secure; these calls leave the session untouched.
    std::shared_ptr<TVRequest> getAccountInfoWithTwitterOAuthKey(const Text& key, const Text& secret);
    std::shared_ptr<TVRequest> getAccountInfoWithFacebookToken(const Text& facebookToken);
    // Authenticates with the stored token.
    std::shared_ptr<TVRequest> connectAccountsWithConnectionUserID(const Text& connectionUserID);

    // Uploads without posting; a non-empty echo authorization replaces the token. The file is sent
    // starting from offset.
    std::shared_ptr<TVRequest> uploadWithMediaFileAtPath(const std::string& path, std::uint64_t offset,
        const Text& message, const Text& mediaID, const Text& playlistID, const Text& vidResponseParent,
        const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags,
        const Text& categoryID, const Text& description, const Text& title,
        const Text& xVerifyCredentialsAuthorization, const Text& xAuthServiceProvider);
    // Posts to the session's network and always uses the stored token.
    std::shared_ptr<TVRequest> uploadAndPostWithMediaFileAtPath(const std::string& path, std::uint64_t offset,
        const Text& message, const Text& mediaID, const Text& playlistID, const Text& vidResponseParent,
        const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags,
        const Text& categoryID, const Text& description, const Text& title);
    // The full form that the other two call; the post flags go out as "1" or "0".
    std::shared_ptr<TVRequest> uploadWithMediaFileAtPath(const std::string& path, std::uint64_t offset,
        const Text& message, const Text& mediaID, const Text& playlistID, const Text& vidResponseParent,
        const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags,
        const Text& categoryID, const Text& description, const Text& title, bool postToTwitter, bool postToFacebook,
        const Text& xVerifyCredentialsAuthorization, const Text& xAuthServiceProvider);

    // The picture forms have no offset, playlist or reply parent; otherwise they work like the
    // movie forms.
    std::shared_ptr<TVRequest> uploadPicWithMediaFileAtPath(const std::string& path, const Text& message,
        const Text& mediaID, const Text& userTags, const Text& geoLatitude, const Text& geoLongitude,
        const Text& tags, const Text& categoryID, const Text& description, const Text& title,
        const Text& xVerifyCredentialsAuthorization, const Text& xAuthServiceProvider);
    std::shared_ptr<TVRequest> uploadPicAndPostWithMediaFileAtPath(const std::string& path, const Text& message,
        const Text& mediaID, const Text& userTags, const Text& geoLatitude, const Text& geoLongitude,
        const Text& tags, const Text& categoryID, const Text& description, const Text& title);
    std::shared_ptr<TVRequest> uploadPicWithMediaFileAtPath(const std::string& path, const Text& message,
        const Text& mediaID, const Text& userTags, const Text& geoLatitude, const Text& geoLongitude,
        const Text& tags, const Text& categoryID, const Text& description, const Text& title, bool postToTwitter,
        bool postToFacebook, const Text& xVerifyCredentialsAuthorization, const Text& xAuthServiceProvider);

    // Calls taking authorization and serviceProvider fall back to the token when authorization is
    // nil or empty.
    std::shared_ptr<TVRequest> getIdWithXVerifyCredentialsAuthorization(const Text& authorization,
        const Text& serviceProvider);
    std::shared_ptr<TVRequest> getLastByteWithMediaID(const Text& mediaID, const Text& authorization,
        const Text& serviceProvider);
    std::shared_ptr<TVRequest> createPlaylistWithName(const Text& name, const Text& authorization,
        const Text& serviceProvider);
    // Sends the given source in place of the client's own.
    std::shared_ptr<TVRequest> getContentWithSource(const Text& source, const Text& page, const Text& pageSize,
        const Text& orderBy, const Text& username);
    // Sent without any credentials.
    std::shared_ptr<TVRequest> getTopContentForPage(const Text& page, const Text& pageSize);
    std::shared_ptr<TVRequest> deleteVideoWithMediaID(const Text& mediaID, const Text& authorization,
        const Text& serviceProvider);
    // Also sent without credentials.
    std::shared_ptr<TVRequest> searchWithQuery(const Text& query, const Text& page, const Text& pageSize);
    std::shared_ptr<TVRequest> getCategoriesWithXVerifyCredentialsAuthorization(const Text& authorization,
        const Text& serviceProvider);
    // The feed calls send "count" and "page"; the user and page-id bounds are
    // not part of what the host is sent.
    std::shared_ptr<TVRequest> getUserPostsWithUserID(const Text& userID, const Text& sincePageID,
        const Text& maxPageID, const Text& count, const Text& page);
    std::shared_ptr<TVRequest> getFeedSincePageID(const Text& sincePageID, const Text& maxPageID, const Text& count,
        const Text& page);

    // Adds the credentials: the echo pair when `authorization` has a length,
    // else the client's token.
    void addAuthentication(plat::Dictionary& params, const Text& authorization, const Text& serviceProvider) const;

    // Returns null once the delegate has gone; the client then forwards nothing.
    std::shared_ptr<TVRequestDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TVRequestDelegate> delegate) { m_delegate = std::move(delegate); }
    double timeout() const { return m_timeout; }
    // Affects only requests run afterwards.
    void setTimeout(double seconds) { m_timeout = seconds; }
    const Text& token() const { return m_token; }
    // Sets only the token; the expiry and account type stay as they are.
    void setToken(Text token) { m_token = std::move(token); }
    const std::optional<plat::Date>& tokenExpirationDate() const { return m_tokenExpirationDate; }
    void setTokenExpirationDate(std::optional<plat::Date> date) { m_tokenExpirationDate = date; }
    AccountType accountType() const { return m_accountType; }
    void setAccountType(AccountType type) { m_accountType = type; }
    const std::string& source() const { return m_source; }

    // As the delegate of its "authenticate" requests: keeps the token, then
    // passes everything on.
    void requestDidFailWithError(TVRequest&, const plat::Error&) override;
    void requestDidReceiveResponse(TVRequest&, const TVReplyDictionary&) override;
    void requestDidSendBytes(TVRequest&, std::uint64_t bytesSent, std::uint64_t totalBytesSent,
        std::uint64_t bytesExpected, std::uint64_t totalBytesExpected) override;
    void requestDidReceiveBytes(TVRequest&, std::uint64_t bytesReceived, std::uint64_t totalExpected) override;

private:
    // A private tag that reserves the constructor for create(), which returns the shared ownership
    // that run() needs.
    struct Token { };

public:
    // Public only so that make_shared can reach it.
    TwitVid(Token, std::string source, std::weak_ptr<TVRequestDelegate> delegate);

private:
    plat::Dictionary sourceParams() const;
    // reportsToClient decides whether the client, rather than m_delegate, hears from the request.
    std::shared_ptr<TVRequest> run(std::shared_ptr<TVRequest> request, bool reportsToClient = false);
    std::shared_ptr<TVRequest> call(const std::string& name, plat::Dictionary params, bool secure);
    std::shared_ptr<TVRequest> authenticate(plat::Dictionary params, AccountType accountType);

    std::string m_source;
    std::weak_ptr<TVRequestDelegate> m_delegate;
    double m_timeout { kDefaultTimeout };
    // Nil until an authenticate reply arrives or a setter fills it; while nil, calls leave "token"
    // out.
    Text m_token;
    // The reply's ttl added to the request's start date.
    std::optional<plat::Date> m_tokenExpirationDate;
    AccountType m_accountType { kNoAccount };
};
