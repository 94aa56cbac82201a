/*
 * A sign-in screen that owns an FtOAuthSignIn and connects it to the screen. The sign-in's
 * web-request callback displays pages, and its finished callback runs signInFinished.
 * signInFinished saves or removes the keychain item, then reports once to a delegate with a
 * selector, a completion handler, or both. Static helpers read, write and remove the persisted
 * authentication in the default FtOAuthKeychain, under a service name and kKeychainAccount. Every
 * create overload goes through make. The caller starts with startSignIn, routes each page load
 * through signInTakesOverRequest and each window close through signInWindowWasClosed. cancel ends
 * the sign-in without a report.
 */
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"

#include "platform/core/Bundle.hpp"
#include "src/google/signin/FtGoogleHosts.hpp"
#include "src/google/signin/FtOAuthKeychain.hpp"
#include "src/google/signin/FtOAuthSignIn.hpp"

#include <cerrno>

namespace {

// What the provider shows as the application's name.
std::string applicationDisplayName()
{
    const plat::Bundle& bundle = plat::Bundle::main();
    // Example: an empty display name falls through to the bundle name. If both are missing or
    // empty, the process's short invocation name is used.
    for (const char* key : { "CFBundleDisplayName", "CFBundleName" }) {
        const std::string* name = bundle.objectForInfoDictionaryKey(key).stringIf();
        if (name && !name->empty())
            return *name;
    }
    return program_invocation_short_name;
}

}

FtOAuthViewControllerTouch::FtOAuthViewControllerTouch()
    : FtSignInScreen(kInterfaceName)
{
}

std::shared_ptr<FtOAuthViewControllerTouch> FtOAuthViewControllerTouch::make(std::optional<std::string> scope,
    std::optional<std::string> language, std::optional<plat::URL> requestTokenURL,
    std::optional<plat::URL> authorizeTokenURL, std::optional<plat::URL> accessTokenURL,
    std::shared_ptr<FtOAuthAuthentication> authentication, std::optional<std::string> appServiceName,
    const Delegate& delegate, FinishedSelector finishedSelector, CompletionHandler handler)
{
    // The screen is shared from the start, because the callbacks below and the sign-in's delegate
    // refer to it.
    std::shared_ptr<FtOAuthViewControllerTouch> screen(new FtOAuthViewControllerTouch());
    screen->m_delegate = delegate;
    screen->m_finishedSelector = std::move(finishedSelector);
    screen->m_completionBlock = std::move(handler);

    std::weak_ptr<FtOAuthViewControllerTouch> weakScreen = screen;
    // Both callbacks hold the screen weakly, so the sign-in the screen owns does not keep the
    // screen alive through them.
    auto display = [weakScreen](FtOAuthSignIn&, const std::optional<plat::URLRequest>& request) {
        if (auto screen = weakScreen.lock())
            screen->displayRequest(request);
    };
    auto finished = [weakScreen](FtOAuthSignIn&, const std::shared_ptr<FtOAuthAuthentication>& authentication,
                        const std::optional<plat::Error>& error) {
        if (auto screen = weakScreen.lock())
            screen->signInFinished(authentication, error);
    };
    // All four are needed for custom endpoints. If any is missing, Google's endpoints are used and
    // a given authentication is dropped. The language is used only on Google's path.
    if (authentication && requestTokenURL && authorizeTokenURL && accessTokenURL) {
        authentication->setScope(std::move(scope));
        // The screen becomes the sign-in's delegate: held weakly, and strongly while a sign-in
        // runs.
        screen->m_signIn = std::make_shared<FtOAuthSignIn>(std::move(authentication), std::move(*requestTokenURL),
            std::move(*authorizeTokenURL), std::move(*accessTokenURL), screen, display, finished);
    } else {
        screen->m_signIn = FtOAuthSignIn::createForGoogle(std::move(scope), std::move(language), screen, display, finished);
    }

    // This goes through authentication(), so it must come after m_signIn is set.
    screen->setDisplayName(applicationDisplayName());
    if (FtGoogleHosts::isGoogleWebHost(screen->m_signIn->authorizeTokenURL()))
        screen->setBrowserCookiesURL(FtGoogleHosts::accountsURL("/accounts"));
    screen->m_keychainApplicationServiceName = std::move(appServiceName);
    return screen;
}

std::shared_ptr<FtOAuthViewControllerTouch> FtOAuthViewControllerTouch::create(std::optional<std::string> scope,
    std::optional<std::string> language, plat::URL requestTokenURL, plat::URL authorizeTokenURL,
    plat::URL accessTokenURL, std::shared_ptr<FtOAuthAuthentication> authentication,
    std::optional<std::string> appServiceName, const Delegate& delegate, FinishedSelector finishedSelector)
{
    return make(std::move(scope), std::move(language), std::move(requestTokenURL), std::move(authorizeTokenURL),
        std::move(accessTokenURL), std::move(authentication), std::move(appServiceName), delegate,
        std::move(finishedSelector), {});
}

std::shared_ptr<FtOAuthViewControllerTouch> FtOAuthViewControllerTouch::create(std::optional<std::string> scope,
    std::optional<std::string> language, plat::URL requestTokenURL, plat::URL authorizeTokenURL,
    plat::URL accessTokenURL, std::shared_ptr<FtOAuthAuthentication> authentication,
    std::optional<std::string> appServiceName, CompletionHandler handler)
{
    // With a null delegate and an empty selector, signInFinished reports only through the handler.
    return make(std::move(scope), std::move(language), std::move(requestTokenURL), std::move(authorizeTokenURL),
        std::move(accessTokenURL), std::move(authentication), std::move(appServiceName), nullptr, {},
        std::move(handler));
}

std::shared_ptr<FtOAuthViewControllerTouch> FtOAuthViewControllerTouch::create(std::optional<std::string> scope,
    std::optional<std::string> language, std::optional<std::string> appServiceName, const Delegate& delegate,
    FinishedSelector finishedSelector)
{
    // These Google variants pass no URLs and no authentication, so make always takes the Google
    // branch.
    return make(std::move(scope), std::move(language), std::nullopt, std::nullopt, std::nullopt, nullptr,
        std::move(appServiceName), delegate, std::move(finishedSelector), {});
}

std::shared_ptr<FtOAuthViewControllerTouch> FtOAuthViewControllerTouch::create(std::optional<std::string> scope,
    std::optional<std::string> language, std::optional<std::string> appServiceName, CompletionHandler handler)
{
    return make(std::move(scope), std::move(language), std::nullopt, std::nullopt, std::nullopt, nullptr,
        std::move(appServiceName), nullptr, {}, std::move(handler));
}

FtOAuthViewControllerTouch::~FtOAuthViewControllerTouch()
{
    // Detaches the screen, so a sign-in still alive elsewhere no longer shows pages or reports to
    // it.
    if (m_signIn)
        m_signIn->setDelegate(nullptr);
}

void FtOAuthViewControllerTouch::loadInterface(const std::string& name)
{
    // Only this screen's own interface name builds its view. Other names go to the base screen.
    if (name == kInterfaceName)
        constructView();
    else
        FtSignInScreen::loadInterface(name);
}

std::shared_ptr<FtOAuthAuthentication> FtOAuthViewControllerTouch::authForGoogleFromKeychainForName(const std::string& name)
{
    auto authentication = FtOAuthAuthentication::authForInstalledApp();
    authorizeFromKeychainForName(name, *authentication);
    return authentication;
}

bool FtOAuthViewControllerTouch::authorizeFromKeychainForName(const std::string& name,
    FtOAuthAuthentication& authentication)
{
    // Clearing first means a missing or tokenless item leaves no stale token behind. A missing
    // item answers false.
    authentication.setToken(std::nullopt);
    authentication.setHasAccessToken(false);
    auto persisted = FtOAuthKeychain::defaultKeychain()->passwordForService(name, kKeychainAccount);
    if (!persisted)
        return false;
    authentication.setKeysForPersistenceResponseString(*persisted);
    authentication.setHasAccessToken(true);
    // An item without a token is no sign-in.
    return authentication.canAuthorize();
}

bool FtOAuthViewControllerTouch::removeParamsFromKeychainForName(const std::string& name)
{
    return FtOAuthKeychain::defaultKeychain()->removePasswordForService(name, kKeychainAccount);
}

bool FtOAuthViewControllerTouch::saveParamsToKeychainForName(const std::string& name,
    const FtOAuthAuthentication& authentication)
{
    auto keychain = FtOAuthKeychain::defaultKeychain();
    // The old item is always removed first. Without an access token, nothing is saved and the
    // answer is false.
    keychain->removePasswordForService(name, kKeychainAccount);
    if (!authentication.hasAccessToken())
        return false;
    return keychain->setPassword(authentication.persistenceResponseString(), name, kKeychainAccount);
}

void FtOAuthViewControllerTouch::revokeTokenForGoogleAuthentication(FtOAuthAuthentication& authentication)
{
    FtOAuthSignIn::revokeTokenForGoogleAuthentication(authentication);
}

void FtOAuthViewControllerTouch::cancel()
{
    // Dismissing may release the screen, so it is held until this method returns.
    auto self = shared_from_this();
    cancelSigningIn();
    dismissModalViewControllerAnimated(true);
}

void FtOAuthViewControllerTouch::cancelSigningIn()
{
    auto self = shared_from_this();
    // Marking the screen finished first makes any later signInFinished return early. Clearing
    // every callback means nothing is reported.
    m_hasCalledFinished = true;
    m_delegate.reset();
    m_retainedDelegate.reset();
    m_finishedSelector = {};
    m_completionBlock = {};
    m_signIn->cancelSigningIn();
    m_hasDoneFinalRedirect = true;
}

std::optional<std::string> FtOAuthViewControllerTouch::displayName() const
{
    // The display name lives in the sign-in's authentication, so this needs m_signIn.
    return authentication()->displayName();
}

void FtOAuthViewControllerTouch::setDisplayName(std::optional<std::string> name)
{
    authentication()->setDisplayName(std::move(name));
}

const std::shared_ptr<FtOAuthAuthentication>& FtOAuthViewControllerTouch::authentication() const
{
    return m_signIn->authentication();
}

double FtOAuthViewControllerTouch::networkLossTimeoutInterval() const
{
    return m_signIn->networkLossTimeoutInterval();
}

void FtOAuthViewControllerTouch::setNetworkLossTimeoutInterval(double seconds)
{
    m_signIn->setNetworkLossTimeoutInterval(seconds);
}

bool FtOAuthViewControllerTouch::startSignIn()
{
    // Holds the screen's own delegate strongly for the whole run, just as the sign-in holds the
    // screen.
    m_retainedDelegate = m_delegate.lock();
    return m_signIn->startSigningIn();
}

void FtOAuthViewControllerTouch::signInWindowWasClosed()
{
    m_signIn->windowWasClosed();
}

bool FtOAuthViewControllerTouch::signInTakesOverRequest(const plat::URLRequest& request)
{
    return m_signIn->requestRedirectedToRequest(request);
}

void FtOAuthViewControllerTouch::signInFinished(const std::shared_ptr<FtOAuthAuthentication>& authentication,
    const std::optional<plat::Error>& error)
{
    // The first call wins. Later calls, or calls after a cancel, do nothing.
    if (m_hasCalledFinished)
        return;
    m_hasCalledFinished = true;
    auto self = shared_from_this();

    // The keychain changes only on success. An authentication that cannot authorize has its item
    // removed instead of saved.
    if (!error && shouldUseKeychain()) {
        if (authentication->canAuthorize())
            saveParamsToKeychainForName(*m_keychainApplicationServiceName, *authentication);
        else
            removeParamsFromKeychainForName(*m_keychainApplicationServiceName);
    }

    auto delegate = m_delegate.lock();
    // The callbacks and delegate are moved out and cleared before being called, so code inside
    // them sees a finished screen.
    FinishedSelector finished = std::move(m_finishedSelector);
    CompletionHandler block = std::move(m_completionBlock);
    m_finishedSelector = {};
    m_completionBlock = {};
    m_delegate.reset();
    m_retainedDelegate.reset();
    // Both callbacks can run: the selector first, then the block, with the same authentication and
    // error.
    if (delegate && finished)
        finished(*this, authentication, error);
    if (block)
        block(*this, authentication, error);
}
