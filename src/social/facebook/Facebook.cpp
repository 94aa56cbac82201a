/*
 * Holds one signed-in session and carries every call to the service. authorize() tries the
 * Facebook application, then the browser, then an in-app login dialog; an outside sign-in returns
 * through handleOpenURL(), and a result ends in fbDialogLogin() or fbDialogNotLogin(), which tell
 * the session delegate. openUrl() carries each Graph and REST call: it adds the shared and token
 * parameters, starts a due token extension, builds the request through the factory and observes it
 * until Finished. When a reply reports the session expired, the session is dropped. create() makes
 * the session as a shared_ptr, which weak_from_this() needs.
 */
#include "src/social/facebook/Facebook.hpp"

#include "platform/core/Calendar.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/ServiceHosts.hpp"

#include "src/http/json/AltJsonParser.hpp"

#include <algorithm>

namespace {

constexpr const char* kLoginRedirectURI = "fbconnect://success";
constexpr const char* kDialogSDKVersion = "2";
constexpr const char* kLoginDialogAction = "oauth";
constexpr const char* kAppRequestsDialogAction = "apprequests";
// This is compared with the whole hours since the last token update, so 24 or more hours trigger
// an extension.
constexpr double kHoursBeforeExtension = 23;

std::string endpoint(const char* service, const char* path)
{
    auto url = plat::ServiceHosts::sharedInstance().url(service, path);
    return url ? url->absoluteString() : std::string();
}

std::string graphBaseURL() { return endpoint(plat::ServiceHosts::kFacebookGraph, "/"); }
std::string restMethodBaseURL() { return endpoint(plat::ServiceHosts::kFacebookREST, "/method/"); }
std::string dialogBaseURL() { return endpoint(plat::ServiceHosts::kFacebookMobile, "/dialog/"); }

std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

}

std::shared_ptr<Facebook> Facebook::create(std::string appId, std::weak_ptr<FBSessionDelegate> sessionDelegate,
    std::shared_ptr<FBSessionFactory> factory)
{
    return create(std::move(appId), std::nullopt, std::move(sessionDelegate), std::move(factory));
}

std::shared_ptr<Facebook> Facebook::create(std::string appId, std::optional<std::string> urlSchemeSuffix,
    std::weak_ptr<FBSessionDelegate> sessionDelegate, std::shared_ptr<FBSessionFactory> factory)
{
    return std::shared_ptr<Facebook>(
        new Facebook(std::move(appId), std::move(urlSchemeSuffix), std::move(sessionDelegate), std::move(factory)));
}

Facebook::Facebook(std::string appId, std::optional<std::string> urlSchemeSuffix,
    std::weak_ptr<FBSessionDelegate> sessionDelegate, std::shared_ptr<FBSessionFactory> factory)
    : m_sessionDelegate(std::move(sessionDelegate))
    , m_appId(std::move(appId))
    , m_urlSchemeSuffix(std::move(urlSchemeSuffix))
    , m_frictionlessRequestSettings(std::make_shared<FBFrictionlessRequestSettings>())
    , m_factory(std::move(factory))
{
}

Facebook::~Facebook()
{
    for (auto& tracked : m_requests)
        tracked.request->removeStateObserver(tracked.observation);
}

bool Facebook::isSessionValid() const
{
    // All three must hold: a token, an expiry, and that expiry lying after now. A token with no
    // expiry counts as signed out.
    return m_accessToken && m_expirationDate && *m_expirationDate > plat::Date::now();
}

void Facebook::invalidateSession()
{
    m_accessToken.reset();
    m_expirationDate.reset();

    // Every cookie of the login site goes, whatever its path, so that the
    // next sign-in does not find the old user signed in.
    if (auto loginSite = plat::ServiceHosts::sharedInstance().baseURL(plat::ServiceHosts::kFacebookLogin)) {
        if (auto host = loginSite->host()) {
            auto storage = plat::HTTPCookieStorage::sharedStorage();
            for (const auto& cookie : storage->cookies()) {
                if (cookie.domainMatches(*host))
                    storage->deleteCookie(cookie);
            }
        }
    }

    // The recipient cache is emptied along with the session, so a later user does not inherit the
    // previous user's recipients.
    m_frictionlessRequestSettings->updateRecipientCacheWithRecipients(std::nullopt);
}

std::string Facebook::getOwnBaseUrl() const
{
    return "fb" + m_appId + m_urlSchemeSuffix.value_or(std::string()) + "://authorize";
}

void Facebook::authorize(std::vector<std::string> permissions)
{
    m_permissions = std::move(permissions);
    authorizeWithFBAppAuth(true, true);
}

bool Facebook::openOutside(const std::string& url)
{
    if (!m_factory)
        return false;
    auto parsed = plat::URL::create(url);
    return parsed && m_factory->openURL(*parsed);
}

void Facebook::authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth)
{
    plat::Dictionary params {
        { "client_id", m_appId },
        { "type", "user_agent" },
        { "redirect_uri", kLoginRedirectURI },
        { "display", "touch" },
        { "sdk", "ios" },
    };
    // Example: permissions {"email","publish_stream"} send "scope=email,publish_stream"; with no
    // permissions set there is no "scope" at all.
    if (m_permissions)
        params.set("scope", joined(*m_permissions, ","));
    if (m_urlSchemeSuffix)
        params.set("local_client_id", *m_urlSchemeSuffix);

    std::string loginDialogURL = dialogBaseURL() + "oauth";

    bool didOpenOtherApp = false;
    // Without multitasking the device could not come back from another application, so only the
    // in-app dialog remains.
    if (m_factory && m_factory->isMultitaskingSupported()) {
        if (tryFBAppAuth) {
            std::string scheme = m_urlSchemeSuffix ? "fbauth2" : "fbauth";
            didOpenOtherApp = openOutside(FBRequest::serializeURL(scheme + "://authorize", params));
        }
        if (trySafariAuth && !didOpenOtherApp) {
            // The browser must return to this application, so the redirect becomes the
            // application's own address. If the browser refuses, params keep that address, and the
            // login dialog then receives it.
            params.set("redirect_uri", getOwnBaseUrl());
            didOpenOtherApp = openOutside(FBRequest::serializeURL(loginDialogURL, params));
        }
    }
    // The sign-in goes on outside and comes back through handleOpenURL().
    if (didOpenOtherApp)
        return;

    // Any earlier login dialog is released before a new one is made, even when no factory exists.
    m_loginDialog.reset();
    if (!m_factory) {
        plat::logWarning("Facebook sign-in needs a dialog factory");
        return;
    }
    // The session itself is the dialog's delegate, so the dialog's result arrives in
    // fbDialogLogin() or fbDialogNotLogin().
    m_loginDialog = m_factory->loginDialog(loginDialogURL, params, weak_from_this());
    if (m_loginDialog)
        m_loginDialog->show();
}

// Splits "a=1&b=2" into a=1 and b=2. The first "=" ends the name, so "a=b=c" gives the value
// "b=c". Empty parts, as in "a=1&&b=2", have no "=" and are skipped.
plat::Dictionary Facebook::parseURLParams(std::string_view text)
{
    plat::Dictionary params;
    while (!text.empty()) {
        auto amp = text.find('&');
        auto pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // A part without "=" or with a value that does not decode carries
        // nothing we could trust: it is left out, so a damaged URL cannot
        // sign in with a garbled token.
        auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto value = plat::percentUnescape(pair.substr(equals + 1));
        if (!value)
            continue;
        params.set(std::string(pair.substr(0, equals)), *value);
    }
    return params;
}

bool Facebook::handleOpenURL(const plat::URL& url)
{
    // Only URLs that start with this application's own return address belong to the session; any
    // other URL is left to the caller and answers false.
    if (!url.absoluteString().starts_with(getOwnBaseUrl()))
        return false;

    // The reply is read from the fragment when there is one, otherwise from the query, otherwise
    // as empty text.
    std::string parameterText = url.fragment().value_or(url.query().value_or(std::string()));
    auto params = parseURLParams(parameterText);

    if (auto token = params.get("access_token").stringValue()) {
        // Example: "expires_in=3600" expires an hour from now, while a missing or zero value gives
        // a token that never expires.
        plat::Date expirationDate = plat::Date::distantFuture();
        if (auto seconds = params.get("expires_in").integerValue(); seconds != 0)
            expirationDate = plat::Date::now().addingTimeInterval(double(seconds));
        fbDialogLogin(*token, expirationDate);
        return true;
    }

    auto errorReason = params.get("error").stringValue();
    // These two errors retry the sign-in with fewer routes: the first skips the Facebook
    // application and tries the browser, and the second goes straight to the in-app dialog.
    if (errorReason == "service_disabled_use_browser") {
        authorizeWithFBAppAuth(false, true);
    } else if (errorReason == "service_disabled") {
        authorizeWithFBAppAuth(false, false);
    } else {
        // Counts as cancelled only with no "error_code" and an error that is missing or
        // "access_denied". So "error=access_denied" is a cancel, but
        // "error=access_denied&error_code=200" is not.
        bool cancelled = !params.contains("error_code") && (!errorReason || *errorReason == "access_denied");
        fbDialogNotLogin(cancelled);
    }
    return true;
}

bool Facebook::shouldExtendAccessToken() const
{
    if (!isSessionValid())
        return false;
    // Counts whole hours since the last token update: for example, 23 hours 59 minutes gives 23
    // and no extension, while 24 hours gives one.
    auto elapsed = plat::Calendar::gregorian().components(plat::Calendar::Hour, m_lastAccessTokenUpdate,
        plat::Date::now());
    return plat::DateComponents::isDefined(elapsed.hour) && double(elapsed.hour) > kHoursBeforeExtension;
}

void Facebook::extendAccessTokenIfNeeded()
{
    if (shouldExtendAccessToken())
        extendAccessToken();
}

void Facebook::extendAccessToken()
{
    // The flag must be set before the request is made, because openUrl() calls
    // extendAccessTokenIfNeeded() again and only this flag ends that recursion. It is cleared when
    // the request cannot be made, or when the reply or failure reaches requestDidLoad() or
    // fbRequestDidFailWithError().
    if (m_isExtendingAccessToken)
        return;
    m_isExtendingAccessToken = true;
    plat::Dictionary params { { "method", "auth.extendSSOAccessToken" } };
    if (!requestWithParams(params, weak_from_this()))
        m_isExtendingAccessToken = false;
}

void Facebook::logout()
{
    invalidateSession();
    if (auto delegate = sessionDelegate())
        delegate->fbDidLogout();
}

void Facebook::logout(const std::shared_ptr<FBSessionDelegate>& delegate)
{
    // The previous delegate is read before logging out, so a passed delegate that is already the
    // session's delegate hears fbDidLogout() once, not twice.
    auto current = sessionDelegate();
    logout();
    if (delegate && delegate != current)
        delegate->fbDidLogout();
}

std::shared_ptr<FBRequest> Facebook::openUrl(const std::string& url, plat::Dictionary& params,
    const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate)
{
    // The caller's dictionary is changed in place and keeps these added keys, and the token, after
    // the call. An expired token is not added.
    params.set("format", "json");
    params.set("sdk", "ios");
    params.set("sdk_version", "2");
    if (isSessionValid())
        params.set("access_token", *m_accessToken);

    // An extension that is due goes out before this request.
    extendAccessTokenIfNeeded();

    if (!m_factory) {
        plat::logWarning("Facebook requests need a request factory");
        return nullptr;
    }
    auto request = m_factory->requestWithParams(params, httpMethod, std::move(delegate), url);
    if (!request)
        return nullptr;
    std::weak_ptr<Facebook> weakSelf = weak_from_this();
    // The observer holds the session weakly, so a request never keeps its session alive.
    auto observation = request->addStateObserver([weakSelf](FBRequest& changed) {
        if (auto self = weakSelf.lock())
            self->requestStateChanged(changed);
    });
    // Tracking keeps the request alive until it finishes, even when the caller drops the returned
    // pointer.
    m_requests.push_back({ request, observation });
    request->connect();
    return request;
}

void Facebook::requestStateChanged(FBRequest& request)
{
    if (request.state() != FBRequest::State::Finished)
        return;
    // A reply carrying the expired-session code ends the session here, once the request is done.
    if (request.sessionDidExpire()) {
        invalidateSession();
        if (auto delegate = sessionDelegate())
            delegate->fbSessionInvalidated();
    }
    auto tracked = std::find_if(m_requests.begin(), m_requests.end(),
        [&request](const TrackedRequest& entry) { return entry.request.get() == &request; });
    if (tracked != m_requests.end()) {
        // Removing the observer from inside its own call is allowed, because setState() walks a
        // copy. Erasing the entry drops the session's reference, while setState() keeps the
        // request alive until it returns.
        request.removeStateObserver(tracked->observation);
        m_requests.erase(tracked);
    }
}

std::shared_ptr<FBRequest> Facebook::requestWithParams(plat::Dictionary& params,
    std::weak_ptr<FBRequestDelegate> delegate)
{
    // Example: {"method":"auth.extendSSOAccessToken"} becomes a GET to the REST base plus
    // "auth.extendSSOAccessToken", with "method" taken out of the parameters.
    auto methodName = params.get("method").stringValue();
    if (!methodName) {
        plat::logWarning("API Method must be specified");
        return nullptr;
    }
    params.remove("method");
    return requestWithMethodName(*methodName, params, "GET", std::move(delegate));
}

std::shared_ptr<FBRequest> Facebook::requestWithMethodName(const std::string& methodName, plat::Dictionary& params,
    const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate)
{
    return openUrl(restMethodBaseURL() + methodName, params, httpMethod, std::move(delegate));
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath,
    std::weak_ptr<FBRequestDelegate> delegate)
{
    plat::Dictionary params;
    return requestWithGraphPath(graphPath, params, "GET", std::move(delegate));
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath, plat::Dictionary& params,
    std::weak_ptr<FBRequestDelegate> delegate)
{
    return requestWithGraphPath(graphPath, params, "GET", std::move(delegate));
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath, plat::Dictionary& params,
    const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate)
{
    return openUrl(graphBaseURL() + graphPath, params, httpMethod, std::move(delegate));
}

void Facebook::dialog(const std::string& action, std::weak_ptr<FBDialogDelegate> delegate)
{
    plat::Dictionary params;
    dialog(action, params, std::move(delegate));
}

namespace {

// "to" as the dialog page takes it: a JSON array, else a comma list (one
// recipient being the list of one).
plat::Array recipientsOf(const plat::Value& to)
{
    // A "to" without text yields a list of one empty entry, and "1,2," yields "1", "2" and an
    // empty last entry.
    std::string text = to.stringValue().value_or(std::string());
    AltJsonParser parser;
    if (auto parsed = parser.objectWithString(text); parsed && parsed->isArray())
        return *parsed->arrayIf();
    plat::Array recipients;
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        recipients.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return recipients;
}

}

void Facebook::dialog(const std::string& action, plat::Dictionary& params, std::weak_ptr<FBDialogDelegate> delegate)
{
    m_fbDialog.reset();
    std::string dialogURL = dialogBaseURL() + action;
    params.set("display", "touch");
    params.set("sdk", kDialogSDKVersion);
    params.set("redirect_uri", kLoginRedirectURI);
    if (!m_factory) {
        plat::logWarning("Facebook dialogs need a dialog factory");
        return;
    }

    // The login action gets a login dialog with the session as its delegate; in that case the
    // `delegate` passed in is not used.
    if (action == kLoginDialogAction) {
        params.set("type", "user_agent");
        m_fbDialog = m_factory->loginDialog(dialogURL, params, weak_from_this());
    } else {
        params.set("app_id", m_appId);
        if (isSessionValid()) {
            // The dialog page gets the token unescaped, and a token that does not unescape is sent
            // as it is.
            params.set("access_token", plat::percentUnescape(*m_accessToken).value_or(*m_accessToken));
            extendAccessTokenIfNeeded();
        }
        bool invisible = false;
        if (action == kAppRequestsDialogAction) {
            if (isFrictionlessRequestsEnabled()) {
                params.set("frictionless", "1");
                params.set("get_frictionless_recipients", "1");
            }
            // When recipients are named, the dialog is made invisible if the frictionless settings
            // accept those recipients. "to" may be a JSON array or a comma list.
            if (params.contains("to"))
                invisible = isFrictionlessEnabledForRecipients(recipientsOf(params.get("to")));
        }
        m_fbDialog = m_factory->dialog(dialogURL, params, invisible, m_frictionlessRequestSettings, std::move(delegate));
    }
    if (m_fbDialog)
        m_fbDialog->show();
}

void Facebook::enableFrictionlessRequests()
{
    m_frictionlessRequestSettings->enableWithFacebook(*this);
}

void Facebook::reloadFrictionlessRecipientCache()
{
    m_frictionlessRequestSettings->reloadRecipientCacheWithFacebook(*this);
}

bool Facebook::isFrictionlessEnabledForRecipient(const std::string& recipientId) const
{
    return m_frictionlessRequestSettings->isFrictionlessEnabledForRecipient(recipientId);
}

bool Facebook::isFrictionlessEnabledForRecipients(const plat::Array& recipientIds) const
{
    return m_frictionlessRequestSettings->isFrictionlessEnabledForRecipients(recipientIds);
}

void Facebook::fbDialogLogin(const std::string& accessToken, std::optional<plat::Date> expirationDate)
{
    m_accessToken = accessToken;
    m_expirationDate = expirationDate;
    m_lastAccessTokenUpdate = plat::Date::now();
    // The recipient cache is reloaded for the new user before the delegate hears of the login, and
    // the update time just set starts the count toward an extension.
    reloadFrictionlessRecipientCache();
    if (auto delegate = sessionDelegate())
        delegate->fbDidLogin();
}

void Facebook::fbDialogNotLogin(bool cancelled)
{
    if (auto delegate = sessionDelegate())
        delegate->fbDidNotLogin(cancelled);
}

bool Facebook::requestDidLoad(FBRequest&, const plat::Value& result)
{
    // Every reply that reaches here clears the extension flag. A reply lacking "access_token" or
    // "expires_at" changes nothing else. An "expires_at" of 0 gives a token that never expires,
    // and any other value is read as seconds since 1970.
    m_isExtendingAccessToken = false;
    auto token = result["access_token"].stringValue();
    const auto& expiresAt = result["expires_at"];
    if (!token || expiresAt.isNull())
        return true;
    double secondsSince1970 = expiresAt.doubleValue();
    plat::Date expirationDate = secondsSince1970 == 0 ? plat::Date::distantFuture()
                                                      : plat::Date::fromTimeIntervalSince1970(secondsSince1970);
    m_accessToken = *token;
    m_expirationDate = expirationDate;
    m_lastAccessTokenUpdate = plat::Date::now();
    if (auto delegate = sessionDelegate())
        delegate->fbDidExtendToken(*token, expirationDate);
    return true;
}

bool Facebook::fbRequestDidFailWithError(FBRequest&, const plat::Error&)
{
    // A failed extension keeps the old token and only clears the flag, so a later request may try
    // again.
    m_isExtendingAccessToken = false;
    return true;
}
