/*
 * Implements the sign-in screen around an FtOAuth2SignIn that it creates through a process-wide
 * sign-in class, which callers can replace. The screen passes web view events to the sign-in: page
 * requests, the titles of finished loads, load failures and the closing of the window. The sign-in
 * answers through two callbacks that hold the screen weakly: one asks to show a page, the other
 * reports the result. On the result the screen saves or removes the keychain item, then calls the
 * delegate's selector and the completion block once and releases them. Static helpers store an
 * authentication's persistence string in the keychain under account "OAuth".
 */
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/WebView.hpp"
#include "src/google/signin/FtGoogleHosts.hpp"
#include "src/google/signin/FtOAuth2Keychain.hpp"

#include <mutex>

namespace {

// Guards the shared sign-in class; every read and replacement goes through this lock, so a read
// never sees a half-assigned struct.
std::mutex g_signInClassMutex;

FtOAuth2SignInClass& signInClassStorage()
{
    // A function-local static is built on first use with standard(); the language makes that first
    // initialisation thread-safe.
    static FtOAuth2SignInClass signInClass = FtOAuth2SignInClass::standard();
    return signInClass;
}

}

FtOAuth2ViewControllerTouch::FtOAuth2ViewControllerTouch()
    : FtSignInScreen(kInterfaceName)
{
}

FtOAuth2SignInClass FtOAuth2ViewControllerTouch::signInClass()
{
    std::lock_guard lock(g_signInClassMutex);
    // Returns a copy, so a caller keeps using one consistent set of operations even if
    // setSignInClass runs meanwhile.
    return signInClassStorage();
}

void FtOAuth2ViewControllerTouch::setSignInClass(FtOAuth2SignInClass signInClass)
{
    std::lock_guard lock(g_signInClassMutex);
    signInClassStorage() = std::move(signInClass);
}

std::shared_ptr<FtOAuth2ViewControllerTouch> FtOAuth2ViewControllerTouch::make(
    std::shared_ptr<FtOAuth2Authentication> authentication, plat::URL authorizationURL,
    std::optional<std::string> keychainItemName, const Delegate& delegate, FinishedSelector finishedSelector,
    CompletionHandler handler)
{
    // Plain new rather than make_shared, because std::make_shared cannot reach the private
    // constructor.
    std::shared_ptr<FtOAuth2ViewControllerTouch> screen(new FtOAuth2ViewControllerTouch());
    screen->m_delegate = delegate;
    screen->m_finishedSelector = std::move(finishedSelector);
    screen->m_completionBlock = std::move(handler);

    // Both callbacks hold the screen weakly: the screen owns the sign-in, so a strong capture
    // would form a cycle. Once the screen is gone, page requests and the result are dropped.
    std::weak_ptr<FtOAuth2ViewControllerTouch> weakScreen = screen;
    auto display = [weakScreen](FtOAuth2SignIn&, const std::optional<plat::URLRequest>& request) {
        if (auto screen = weakScreen.lock())
            screen->displayRequest(request);
    };
    auto finished = [weakScreen](FtOAuth2SignIn&, const std::shared_ptr<FtOAuth2Authentication>& authentication,
                        const std::optional<plat::Error>& error) {
        if (auto screen = weakScreen.lock())
            screen->signInFinished(authentication, error);
    };
    // Google's sign-in pages leave cookies on its accounts host.
    if (FtGoogleHosts::isGoogleDomain(authorizationURL)) {
        std::string host = authorizationURL.host().value_or("");
        if (authorizationURL.port())
            host += plat::format(":%d", *authorizationURL.port());
        screen->setBrowserCookiesURL(plat::URL::create("https://" + host + "/"));
    }
    // The screen is passed as the sign-in's delegate, and the sign-in is built by whatever class
    // is current, so a replaced class can supply its own sign-in type.
    screen->m_signIn = signInClass().create(std::move(authentication), std::move(authorizationURL), screen, display,
        finished);
    screen->m_keychainItemName = std::move(keychainItemName);
    return screen;
}

std::shared_ptr<FtOAuth2ViewControllerTouch> FtOAuth2ViewControllerTouch::create(std::optional<std::string> scope,
    std::optional<std::string> clientID, std::optional<std::string> clientSecret,
    std::optional<std::string> keychainItemName, const Delegate& delegate, FinishedSelector finishedSelector)
{
    // One copy serves both the authentication and the authorization URL, so both come from the
    // same class.
    FtOAuth2SignInClass signIn = signInClass();
    return make(signIn.standardGoogleAuthenticationForScope(std::move(scope), std::move(clientID),
                    std::move(clientSecret)),
        signIn.googleAuthorizationURL(), std::move(keychainItemName), delegate, std::move(finishedSelector), {});
}

std::shared_ptr<FtOAuth2ViewControllerTouch> FtOAuth2ViewControllerTouch::create(std::optional<std::string> scope,
    std::optional<std::string> clientID, std::optional<std::string> clientSecret,
    std::optional<std::string> keychainItemName, CompletionHandler handler)
{
    FtOAuth2SignInClass signIn = signInClass();
    return make(signIn.standardGoogleAuthenticationForScope(std::move(scope), std::move(clientID),
                    std::move(clientSecret)),
        signIn.googleAuthorizationURL(), std::move(keychainItemName), nullptr, {}, std::move(handler));
}

std::shared_ptr<FtOAuth2ViewControllerTouch> FtOAuth2ViewControllerTouch::create(
    std::shared_ptr<FtOAuth2Authentication> authentication, plat::URL authorizationURL,
    std::optional<std::string> keychainItemName, const Delegate& delegate, FinishedSelector finishedSelector)
{
    return make(std::move(authentication), std::move(authorizationURL), std::move(keychainItemName), delegate,
        std::move(finishedSelector), {});
}

std::shared_ptr<FtOAuth2ViewControllerTouch> FtOAuth2ViewControllerTouch::create(
    std::shared_ptr<FtOAuth2Authentication> authentication, plat::URL authorizationURL,
    std::optional<std::string> keychainItemName, CompletionHandler handler)
{
    return make(std::move(authentication), std::move(authorizationURL), std::move(keychainItemName), nullptr, {},
        std::move(handler));
}

FtOAuth2ViewControllerTouch::~FtOAuth2ViewControllerTouch()
{
    // Detaches the web view and the sign-in so that neither calls back into the screen while it is
    // being destroyed.
    if (webView())
        webView()->setDelegate({});
    if (m_signIn)
        m_signIn->setDelegate(nullptr);
}

void FtOAuth2ViewControllerTouch::loadInterface(const std::string& name)
{
    if (name == kInterfaceName)
        constructView();
    else
        FtSignInScreen::loadInterface(name);
}

// Keychain

std::shared_ptr<FtOAuth2Authentication> FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(
    const std::string& name, std::optional<std::string> clientID, std::optional<std::string> clientSecret)
{
    FtOAuth2SignInClass signIn = signInClass();
    auto authentication = FtOAuth2Authentication::authenticationWithServiceProvider("Google", signIn.googleTokenURL(),
        signIn.nativeClientRedirectURI(), std::move(clientID), std::move(clientSecret));
    // The result is ignored; the caller learns whether the item was usable through canAuthorize on
    // the returned authentication.
    authorizeFromKeychainForName(name, *authentication);
    return authentication;
}

bool FtOAuth2ViewControllerTouch::authorizeFromKeychainForName(const std::string& name,
    FtOAuth2Authentication& authentication)
{
    // Cleared before the lookup, so a missing or unreadable item never leaves an older access
    // token in place.
    authentication.setAccessToken(std::nullopt);
    auto persisted = FtOAuth2Keychain::defaultKeychain()->passwordForService(name, kKeychainAccount);
    if (!persisted)
        return false;
    return authentication.setKeysForPersistenceResponseString(*persisted);
}

bool FtOAuth2ViewControllerTouch::removeAuthFromKeychainForName(const std::string& name)
{
    return FtOAuth2Keychain::defaultKeychain()->removePasswordForService(name, kKeychainAccount);
}

bool FtOAuth2ViewControllerTouch::saveParamsToKeychainForName(const std::string& name,
    const FtOAuth2Authentication& authentication)
{
    return saveParamsToKeychainForName(name, std::nullopt, authentication);
}

bool FtOAuth2ViewControllerTouch::saveParamsToKeychainForName(const std::string& name,
    const std::optional<std::string>& accessibility, const FtOAuth2Authentication& authentication)
{
    auto keychain = FtOAuth2Keychain::defaultKeychain();
    // Removed first, so an authentication that cannot authorize leaves no item behind and the new
    // value never meets an old one.
    keychain->removePasswordForService(name, kKeychainAccount);
    if (!authentication.canAuthorize())
        return false;
    return keychain->setPassword(authentication.persistenceResponseString(), name,
        accessibility.value_or(plat::Keychain::kAccessibleAfterFirstUnlockThisDeviceOnly), kKeychainAccount);
}

void FtOAuth2ViewControllerTouch::revokeTokenForGoogleAuthentication(FtOAuth2Authentication& authentication)
{
    signInClass().revokeTokenForGoogleAuthentication(authentication);
}

// Cancelling

void FtOAuth2ViewControllerTouch::cancel()
{
    // Keeps the screen alive to the end, because cancelling drops the delegate and dismissal may
    // release the last outside owner.
    auto self = shared_from_this();
    cancelSigningIn();
    dismissModalViewControllerAnimated(true);
}

void FtOAuth2ViewControllerTouch::cancelSigningIn()
{
    auto self = shared_from_this();
    // Marking the screen finished makes a later signInFinished return at once; with the selector
    // and block cleared as well, nothing is reported.
    m_hasCalledFinished = true;
    m_delegate.reset();
    m_retainedDelegate.reset();
    m_finishedSelector = {};
    m_completionBlock = {};
    m_signIn->cancelSigningIn();
    m_hasDoneFinalRedirect = true;
}

void FtOAuth2ViewControllerTouch::setProperty(std::any value, const std::string& key)
{
    if (value.has_value())
        m_properties[key] = std::move(value);
    else
        m_properties.erase(key);
}

std::any FtOAuth2ViewControllerTouch::propertyForKey(const std::string& key) const
{
    auto found = m_properties.find(key);
    // Returns a copy of the stored value; an unknown key gives an empty std::any.
    return found == m_properties.end() ? std::any() : found->second;
}

// The sign-in's events

bool FtOAuth2ViewControllerTouch::startSignIn()
{
    // Holds the delegate strongly from here until the result; if the delegate is already gone,
    // lock yields null and nothing is held.
    m_retainedDelegate = m_delegate.lock();
    return m_signIn->startSigningIn();
}

void FtOAuth2ViewControllerTouch::signInWindowWasClosed()
{
    m_signIn->windowWasClosed();
}

bool FtOAuth2ViewControllerTouch::signInTakesOverRequest(const plat::URLRequest& request)
{
    return m_signIn->requestRedirectedToRequest(request);
}

void FtOAuth2ViewControllerTouch::displayRequest(const std::optional<plat::URLRequest>& request)
{
    // A nullopt request (close the window) or an implausible device clock is left to the base
    // screen.
    if (!request || !isDeviceClockPlausible()) {
        FtSignInScreen::displayRequest(request);
        return;
    }
    setRequest(request);
    if (!webView())
        return;
    // With no initial page (missing or empty HTML), the request loads at once.
    if (initialHTMLString().value_or("").empty()) {
        webView()->loadRequest(*request);
        return;
    }
    // The initial page gets a moment on screen before the provider's replaces it.
    std::weak_ptr<plat::WebView> weakWebView = webView();
    // The request is copied and the web view held weakly, so the delayed load, 0.05 s later, is
    // skipped if the view has gone.
    plat::URLRequest delayed = *request;
    plat::RunLoop::main().performAfterDelay(kDelayAfterInitialPage, this, "loadRequest", {},
        [weakWebView, delayed] {
            if (auto webView = weakWebView.lock())
                webView->loadRequest(delayed);
        });
}

void FtOAuth2ViewControllerTouch::signInFinished(const std::shared_ptr<FtOAuth2Authentication>& authentication,
    const std::optional<plat::Error>& error)
{
    // Ensures a single report: for example, a close reported after a success returns here.
    if (m_hasCalledFinished)
        return;
    m_hasCalledFinished = true;
    // Keeps the screen alive while the callbacks run, since they may drop the caller's last
    // reference.
    auto self = shared_from_this();

    // The keychain is touched only on success with a non-empty item name; shouldUseKeychain
    // guarantees the name holds a value before it is dereferenced.
    if (!error && shouldUseKeychain()) {
        if (authentication->canAuthorize())
            saveParamsToKeychainForName(*m_keychainItemName, m_keychainItemAccessibility, *authentication);
        else
            removeAuthFromKeychainForName(*m_keychainItemName);
    }

    // The delegate is locked before it is reset, so it survives the call. The callbacks are moved
    // out and the members cleared first, so a callback that calls back into the screen finds
    // nothing left to call.
    auto delegate = m_delegate.lock();
    FinishedSelector finished = std::move(m_finishedSelector);
    CompletionHandler block = std::move(m_completionBlock);
    m_finishedSelector = {};
    m_completionBlock = {};
    m_delegate.reset();
    m_retainedDelegate.reset();
    // The selector runs only while the delegate is alive; the block runs regardless.
    if (delegate && finished)
        finished(*this, authentication, error);
    if (block)
        block(*this, authentication, error);
}

void FtOAuth2ViewControllerTouch::notifyWithName(const char* name, const std::string& kind)
{
    bool isStart = std::string_view(name) == kWebViewStartedLoadingNotification;
    // Drops repeats so that starts and stops alternate. The state starts as not loading, so a stop
    // before any start is dropped, and two starts in a row post once.
    if (isStart == m_hasNotifiedWebViewStartedLoading)
        return;
    m_hasNotifiedWebViewStartedLoading = isStart;
    // The web view is the screen's; observers reach it through the object.
    plat::Dictionary userInfo;
    // Only a stop carries a kind; a start posts an empty dictionary.
    if (!isStart)
        userInfo.set(kWebViewStopKindKey, kind);
    plat::NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

// Appearance and the web view's events

void FtOAuth2ViewControllerTouch::viewDidAppear(bool animated)
{
    FtSignInScreen::viewDidAppear(animated);
    m_didViewAppear = true;
}

void FtOAuth2ViewControllerTouch::viewWillDisappear(bool animated)
{
    auto self = shared_from_this();
    // If the screen leaves without having dismissed itself, a load still in progress is reported
    // as a cancelled stop.
    if (!m_didDismissSelf)
        notifyWithName(kWebViewStoppedLoadingNotification, kWebViewStopKindCancelled);
    FtSignInScreen::viewWillDisappear(animated);
}

void FtOAuth2ViewControllerTouch::webViewDidStartLoad(plat::WebView& webView)
{
    notifyWithName(kWebViewStartedLoadingNotification, {});
    FtSignInScreen::webViewDidStartLoad(webView);
}

void FtOAuth2ViewControllerTouch::webViewDidFinishLoad(plat::WebView& webView)
{
    // Keeps the screen alive, since a title carrying the result can end the sign-in and release
    // the screen through its callbacks.
    auto self = shared_from_this();
    notifyWithName(kWebViewStoppedLoadingNotification, kWebViewStopKindFinished);
    std::string title = webView.stringByEvaluatingJavaScriptFromString("document.title");
    // Empty titles are not passed on, and the sign-in's answers to the title and the cookies are
    // not used here.
    if (!title.empty())
        m_signIn->titleChanged(title);
    m_signIn->cookiesChanged();
    FtSignInScreen::webViewDidFinishLoad(webView);
}

void FtOAuth2ViewControllerTouch::didFailLoadWithError(plat::WebView&, const plat::Error& error)
{
    notifyWithName(kWebViewStoppedLoadingNotification, kWebViewStopKindFailed);
    // Once the screen is visible, a cancelled load is ignored and any other failure goes to the
    // sign-in straight away.
    if (m_didViewAppear) {
        // A page the user left, or that a redirect replaced.
        if (error.domain == plat::URLError::kDomain && error.code == plat::URLError::kCancelled)
            return;
        m_signIn->loadFailedWithError(error);
        return;
    }
    // Handled once the screen is on display, so the sign-in ends in view.
    std::weak_ptr<FtOAuth2SignIn> weakSignIn = m_signIn;
    plat::RunLoop::main().performAfterDelay(kLoadFailureDelayBeforeAppearance, this, "loadFailedWithError", {},
        [weakSignIn, error] {
            if (auto signIn = weakSignIn.lock())
                signIn->loadFailedWithError(error);
        });
}
