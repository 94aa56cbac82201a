/*
 * Builds and starts the video host's calls. Each public call begins with sourceParams(), adds
 * credentials through addAuthentication() and its own fields through put(), then hands a TVRequest
 * to run(), which sets the delegate and timeout and starts it. Only authenticate() makes the
 * client itself the request's delegate, so the client can store the token and expiry from an
 * "authenticate" reply before passing the reply on. Every other request reports straight to
 * m_delegate. Building a client also deletes temporary files left by other runs of the process.
 */
#include "src/social/twitvid/TwitVid.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/ProcessInfo.hpp"

#include <cctype>
#include <filesystem>
#include <vector>

namespace {

// A nil value removes the key, so a parameter set earlier is dropped rather than sent empty.
void put(plat::Dictionary& params, const char* name, const TwitVid::Text& value)
{
    if (value)
        params.set(name, *value);
    else
        params.remove(name);
}

const char* flag(bool on)
{
    // put() takes text, so the upload flags are passed as "1" or "0".
    return on ? "1" : "0";
}

}

std::string TwitVid::processID()
{
    // For a process "app" with id 12, this gives "app-twitvid-12".
    return plat::format("%s-twitvid-%u", plat::processName().c_str(), static_cast<unsigned>(plat::processIdentifier()));
}

std::shared_ptr<TwitVid> TwitVid::create(std::string source, std::weak_ptr<TVRequestDelegate> delegate)
{
    // Token is private, which steers construction through here and into the shared ownership that
    // run() needs for shared_from_this().
    return std::make_shared<TwitVid>(Token {}, std::move(source), std::move(delegate));
}

TwitVid::TwitVid(Token, std::string source, std::weak_ptr<TVRequestDelegate> delegate)
    : m_source(std::move(source))
    , m_delegate(std::move(delegate))
{
    // Every new client clears what other runs left behind; files whose names carry this run's
    // prefix are kept.
    cleanup();
}

void TwitVid::cleanup()
{
    namespace fs = std::filesystem;
    const fs::path folder = plat::temporaryDirectory();
    // This prefix has no process id, so it matches the files of every run of this program.
    const std::string clientPrefix = plat::processName() + "-twitvid";
    const std::string thisRun = processID();
    std::vector<fs::path> leftovers;
    std::error_code error;
    // Any error, from the iterator or from is_directory(), ends the scan; the paths found up to
    // then are still removed.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        // Paths are compared relative to the folder, so a file inside an unrelated subfolder never
        // starts with the prefix.
        std::string name = entry->path().lexically_relative(folder).string();
        if (!name.starts_with(clientPrefix))
            continue;
        // "...-twitvid-12" must not keep the files of "...-twitvid-123".
        bool ofThisRun = name.starts_with(thisRun)
            && (name.size() == thisRun.size() || !std::isdigit(static_cast<unsigned char>(name[thisRun.size()])));
        // With thisRun "app-twitvid-12", "app-twitvid-12.mov" and "app-twitvid-12/part" are kept,
        // while "app-twitvid-123" and "app-twitvid-7" are removed.
        if (!ofThisRun) {
            leftovers.push_back(entry->path());
            // A folder that is going is removed whole by remove_all, so its contents are not
            // listed one by one.
            if (entry->is_directory(error))
                entry.disable_recursion_pending();
        }
    }
    // Removal waits until the walk ends, so the iterator never steps over entries being deleted.
    for (const auto& path : leftovers) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

void TwitVid::logout()
{
    // Clears the whole session; later calls then send no "token", because put() drops a nil value.
    m_token.reset();
    m_tokenExpirationDate.reset();
    m_accountType = kNoAccount;
}

void TwitVid::setToken(Text token, std::optional<plat::Date> expirationDate, AccountType accountType)
{
    // Restores a saved session without any call to the host.
    m_token = std::move(token);
    m_tokenExpirationDate = expirationDate;
    m_accountType = accountType;
}

void TwitVid::addAuthentication(plat::Dictionary& params, const Text& authorization, const Text& serviceProvider) const
{
    // An empty authorization counts as none, so the client's token is used instead.
    if (authorization && !authorization->empty()) {
        put(params, "x_verify_credentials_authorization", authorization);
        put(params, "x_auth_service_provider", serviceProvider);
    } else {
        // When no token is stored, "token" is left out.
        put(params, "token", m_token);
    }
}

plat::Dictionary TwitVid::sourceParams() const
{
    // Every call except getContentWithSource starts from this dictionary holding m_source.
    return plat::Dictionary { { "source", m_source } };
}

std::shared_ptr<TVRequest> TwitVid::run(std::shared_ptr<TVRequest> request, bool reportsToClient)
{
    // Only authenticate() passes true. The pointer is weak, so the request does not keep the
    // client alive.
    if (reportsToClient)
        request->setDelegate(std::weak_ptr<TVRequestDelegate>(shared_from_this()));
    else
        request->setDelegate(m_delegate);
    // Each request gets the timeout in force at the moment it is run.
    request->setTimeout(m_timeout);
    request->start();
    return request;
}

// Plain calls report straight to the client's delegate.
std::shared_ptr<TVRequest> TwitVid::call(const std::string& name, plat::Dictionary params, bool secure)
{
    return run(TVRequest::create(name, std::move(params), secure));
}

std::shared_ptr<TVRequest> TwitVid::authenticate(plat::Dictionary params, AccountType accountType)
{
    // The old session is cleared first, so calls made before the reply arrives carry no token.
    logout();
    // The account type is set before the reply, so the post-choosing uploads follow it even if
    // this call then fails.
    m_accountType = accountType;
    return run(TVRequest::create("authenticate", std::move(params), true), true);
}

std::shared_ptr<TVRequest> TwitVid::authenticateWithTwitterOAuthKey(const Text& key, const Text& secret)
{
    auto params = sourceParams();
    // The OAuth pair is sent as given; nil parts are left out.
    put(params, "oauth_token", key);
    put(params, "oauth_secret", secret);
    return authenticate(std::move(params), kTwitterAccount);
}

std::shared_ptr<TVRequest> TwitVid::authenticateWithXVerifyCredentialsAuthorization(const Text& authorization,
    const Text& serviceProvider)
{
    auto params = sourceParams();
    put(params, "x_verify_credentials_authorization", authorization);
    put(params, "x_auth_service_provider", serviceProvider);
    return authenticate(std::move(params), kTwitterAccount);
}

std::shared_ptr<TVRequest> TwitVid::authenticateWithFacebookToken(const Text& facebookToken)
{
    auto params = sourceParams();
    put(params, "fb_auth_token", facebookToken);
    return authenticate(std::move(params), kFacebookAccount);
}

std::shared_ptr<TVRequest> TwitVid::getAccountInfoWithTwitterOAuthKey(const Text& key, const Text& secret)
{
    auto params = sourceParams();
    put(params, "oauth_token", key);
    put(params, "oauth_secret", secret);
    // This is sent secure like authenticate, but its reply never touches the stored token.
    return call("getAccountInfo", std::move(params), true);
}

std::shared_ptr<TVRequest> TwitVid::getAccountInfoWithFacebookToken(const Text& facebookToken)
{
    auto params = sourceParams();
    put(params, "fb_auth_token", facebookToken);
    return call("getAccountInfo", std::move(params), true);
}

std::shared_ptr<TVRequest> TwitVid::connectAccountsWithConnectionUserID(const Text& connectionUserID)
{
    auto params = sourceParams();
    // With no echo pair, only the client's token authenticates this call.
    addAuthentication(params, std::nullopt, std::nullopt);
    put(params, "connection_user_id", connectionUserID);
    return call("connectAccounts", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::uploadWithMediaFileAtPath(const std::string& path, std::uint64_t offset,
    const Text& message, const Text& mediaID, const Text& playlistID, const Text& vidResponseParent,
    const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags, const Text& categoryID,
    const Text& description, const Text& title, const Text& xVerifyCredentialsAuthorization,
    const Text& xAuthServiceProvider)
{
    // This form never posts: both post flags are false.
    return uploadWithMediaFileAtPath(path, offset, message, mediaID, playlistID, vidResponseParent, userTags,
        geoLatitude, geoLongitude, tags, categoryID, description, title, false, false, xVerifyCredentialsAuthorization,
        xAuthServiceProvider);
}

std::shared_ptr<TVRequest> TwitVid::uploadAndPostWithMediaFileAtPath(const std::string& path, std::uint64_t offset,
    const Text& message, const Text& mediaID, const Text& playlistID, const Text& vidResponseParent,
    const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags, const Text& categoryID,
    const Text& description, const Text& title)
{
    // Posts only to the network the session was made with; with kNoAccount neither flag is set.
    // The echo pair is nil, so the token is used.
    return uploadWithMediaFileAtPath(path, offset, message, mediaID, playlistID, vidResponseParent, userTags,
        geoLatitude, geoLongitude, tags, categoryID, description, title, m_accountType == kTwitterAccount,
        m_accountType == kFacebookAccount, std::nullopt, std::nullopt);
}

std::shared_ptr<TVRequest> TwitVid::uploadWithMediaFileAtPath(const std::string& path, std::uint64_t offset,
    const Text& message, const Text& mediaID, const Text& playlistID, const Text& vidResponseParent,
    const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags, const Text& categoryID,
    const Text& description, const Text& title, bool postToTwitter, bool postToFacebook,
    const Text& xVerifyCredentialsAuthorization, const Text& xAuthServiceProvider)
{
    auto params = sourceParams();
    addAuthentication(params, xVerifyCredentialsAuthorization, xAuthServiceProvider);
    put(params, "message", message);
    put(params, "media_id", mediaID);
    put(params, "playlist_id", playlistID);
    put(params, "vidResponse_parent", vidResponseParent);
    put(params, "user_tags", userTags);
    put(params, "geo_latitude", geoLatitude);
    put(params, "geo_longitude", geoLongitude);
    put(params, "tags", tags);
    put(params, "category_id", categoryID);
    put(params, "description", description);
    put(params, "title", title);
    // For a Twitter session through uploadAndPostWithMediaFileAtPath, this gives sendToTwitter "1"
    // and sendToFacebook "0".
    put(params, "sendToTwitter", flag(postToTwitter));
    put(params, "sendToFacebook", flag(postToFacebook));
    // The request gets the file at path, starting from offset, together with the parameters.
    return run(TVRequest::createWithMovie("upload", std::move(params), path, offset));
}

std::shared_ptr<TVRequest> TwitVid::uploadPicWithMediaFileAtPath(const std::string& path, const Text& message,
    const Text& mediaID, const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags,
    const Text& categoryID, const Text& description, const Text& title, const Text& xVerifyCredentialsAuthorization,
    const Text& xAuthServiceProvider)
{
    // Works like the movie upload, but has no offset, playlist or reply parent, and never posts.
    return uploadPicWithMediaFileAtPath(path, message, mediaID, userTags, geoLatitude, geoLongitude, tags, categoryID,
        description, title, false, false, xVerifyCredentialsAuthorization, xAuthServiceProvider);
}

std::shared_ptr<TVRequest> TwitVid::uploadPicAndPostWithMediaFileAtPath(const std::string& path, const Text& message,
    const Text& mediaID, const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags,
    const Text& categoryID, const Text& description, const Text& title)
{
    // Chooses the network the same way as uploadAndPostWithMediaFileAtPath.
    return uploadPicWithMediaFileAtPath(path, message, mediaID, userTags, geoLatitude, geoLongitude, tags, categoryID,
        description, title, m_accountType == kTwitterAccount, m_accountType == kFacebookAccount, std::nullopt,
        std::nullopt);
}

std::shared_ptr<TVRequest> TwitVid::uploadPicWithMediaFileAtPath(const std::string& path, const Text& message,
    const Text& mediaID, const Text& userTags, const Text& geoLatitude, const Text& geoLongitude, const Text& tags,
    const Text& categoryID, const Text& description, const Text& title, bool postToTwitter, bool postToFacebook,
    const Text& xVerifyCredentialsAuthorization, const Text& xAuthServiceProvider)
{
    auto params = sourceParams();
    addAuthentication(params, xVerifyCredentialsAuthorization, xAuthServiceProvider);
    put(params, "message", message);
    put(params, "media_id", mediaID);
    put(params, "user_tags", userTags);
    put(params, "geo_latitude", geoLatitude);
    put(params, "geo_longitude", geoLongitude);
    put(params, "tags", tags);
    put(params, "category_id", categoryID);
    put(params, "description", description);
    put(params, "title", title);
    put(params, "sendToTwitter", flag(postToTwitter));
    put(params, "sendToFacebook", flag(postToFacebook));
    // The request is made with createWithImage for the "uploadPic" call, not as a movie.
    return run(TVRequest::createWithImage("uploadPic", std::move(params), path));
}

std::shared_ptr<TVRequest> TwitVid::getIdWithXVerifyCredentialsAuthorization(const Text& authorization,
    const Text& serviceProvider)
{
    auto params = sourceParams();
    addAuthentication(params, authorization, serviceProvider);
    return call("getId", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::getLastByteWithMediaID(const Text& mediaID, const Text& authorization,
    const Text& serviceProvider)
{
    auto params = sourceParams();
    addAuthentication(params, authorization, serviceProvider);
    put(params, "media_id", mediaID);
    return call("getLastByte", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::createPlaylistWithName(const Text& name, const Text& authorization,
    const Text& serviceProvider)
{
    auto params = sourceParams();
    addAuthentication(params, authorization, serviceProvider);
    put(params, "playlistName", name);
    return call("createPlaylist", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::getContentWithSource(const Text& source, const Text& page, const Text& pageSize,
    const Text& orderBy, const Text& username)
{
    plat::Dictionary params;
    // No sourceParams() here: the caller's source, or none, is sent in place of m_source.
    addAuthentication(params, std::nullopt, std::nullopt);
    put(params, "source", source);
    put(params, "page", page);
    put(params, "page_size", pageSize);
    put(params, "order_by", orderBy);
    put(params, "username", username);
    return call("getContent", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::getTopContentForPage(const Text& page, const Text& pageSize)
{
    // No credentials are added; searchWithQuery likewise goes out without a token.
    auto params = sourceParams();
    put(params, "page", page);
    put(params, "page_size", pageSize);
    return call("getTopContent", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::deleteVideoWithMediaID(const Text& mediaID, const Text& authorization,
    const Text& serviceProvider)
{
    auto params = sourceParams();
    addAuthentication(params, authorization, serviceProvider);
    put(params, "media_id", mediaID);
    return call("delete", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::searchWithQuery(const Text& query, const Text& page, const Text& pageSize)
{
    auto params = sourceParams();
    put(params, "q", query);
    put(params, "page", page);
    put(params, "page_size", pageSize);
    return call("search", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::getCategoriesWithXVerifyCredentialsAuthorization(const Text& authorization,
    const Text& serviceProvider)
{
    auto params = sourceParams();
    addAuthentication(params, authorization, serviceProvider);
    return call("getCategories", std::move(params), false);
}

std::shared_ptr<TVRequest> TwitVid::getUserPostsWithUserID(const Text&, const Text&, const Text&, const Text& count,
    const Text& page)
{
    auto params = sourceParams();
    addAuthentication(params, std::nullopt, std::nullopt);
    put(params, "count", count);
    put(params, "page", page);
    // This is built as a feed request, not as a plain call.
    return run(TVRequest::createFeed("getUserPosts", std::move(params), false));
}

std::shared_ptr<TVRequest> TwitVid::getFeedSincePageID(const Text&, const Text&, const Text& count, const Text& page)
{
    auto params = sourceParams();
    addAuthentication(params, std::nullopt, std::nullopt);
    put(params, "count", count);
    put(params, "page", page);
    return run(TVRequest::createFeed("getFeed", std::move(params), false));
}

void TwitVid::requestDidFailWithError(TVRequest& request, const plat::Error& error)
{
    // Only "authenticate" requests report to the client, so their failures simply pass through.
    if (auto delegate = m_delegate.lock())
        delegate->requestDidFailWithError(request, error);
}

void TwitVid::requestDidReceiveResponse(TVRequest& request, const TVReplyDictionary& reply)
{
    if (request.callName() == "authenticate") {
        // A reply with ttl 3600 to a request started at T expires at T plus 3600; if the request
        // has no start date, now is used instead of T.
        m_token = reply.get("token").stringValue();
        double ttl = static_cast<double>(reply.get("ttl").integerValue());
        m_tokenExpirationDate = request.startDate().value_or(plat::Date::now()).addingTimeInterval(ttl);
    }
    // The token is stored before the delegate hears of the reply, so the delegate can use the new
    // session at once.
    if (auto delegate = m_delegate.lock())
        delegate->requestDidReceiveResponse(request, reply);
}

void TwitVid::requestDidSendBytes(TVRequest& request, std::uint64_t bytesSent, std::uint64_t totalBytesSent,
    std::uint64_t bytesExpected, std::uint64_t totalBytesExpected)
{
    // The byte counts go on unchanged and keep the meanings given in TVRequestDelegate.
    if (auto delegate = m_delegate.lock())
        delegate->requestDidSendBytes(request, bytesSent, totalBytesSent, bytesExpected, totalBytesExpected);
}

void TwitVid::requestDidReceiveBytes(TVRequest& request, std::uint64_t bytesReceived, std::uint64_t totalExpected)
{
    // Nothing is reported once the delegate is gone.
    if (auto delegate = m_delegate.lock())
        delegate->requestDidReceiveBytes(request, bytesReceived, totalExpected);
}
