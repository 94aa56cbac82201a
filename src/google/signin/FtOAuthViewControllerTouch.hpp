#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URL.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"
#include "src/google/signin/FtSignInScreen.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class FtOAuthSignIn;

// The screen on which the user signs in to an OAuth 1.0a provider: shows
// the provider's pages, drives an FtOAuthSignIn, keeps the token in the
// keychain under the caller's item name, and reports the result once,
// through the delegate's finished selector or the completion handler. It
// never closes itself after a result: the caller does. Main thread only.
class FtOAuthViewControllerTouch : public FtSignInScreen {
public:
    static constexpr const char* kInterfaceName = "FtOAuthViewTouch";
    // The keychain item's account.
    static constexpr const char* kKeychainAccount = "OAuth";

    // Held weakly, and strongly from the start of the sign-in until the
    // result is reported.
    using Delegate = std::shared_ptr<void>;
    using FinishedSelector = std::function<void(FtOAuthViewControllerTouch& viewController,
        const std::shared_ptr<FtOAuthAuthentication>& authentication, const std::optional<plat::Error>& error)>;
    using CompletionHandler = FinishedSelector;

    // With an authentication: it gets the scope and the sign-in uses the
    // three endpoints (the language is not used). Without one: Google's
    // endpoints and an installed application's identity with scope and
    // language. An empty or missing item name keeps the keychain out of it.
    static std::shared_ptr<FtOAuthViewControllerTouch> create(std::optional<std::string> scope,
        std::optional<std::string> language, plat::URL requestTokenURL, plat::URL authorizeTokenURL,
        plat::URL accessTokenURL, std::shared_ptr<FtOAuthAuthentication> authentication,
        std::optional<std::string> appServiceName, const Delegate& delegate, FinishedSelector finishedSelector);
    static std::shared_ptr<FtOAuthViewControllerTouch> create(std::optional<std::string> scope,
        std::optional<std::string> language, plat::URL requestTokenURL, plat::URL authorizeTokenURL,
        plat::URL accessTokenURL, std::shared_ptr<FtOAuthAuthentication> authentication,
        std::optional<std::string> appServiceName, CompletionHandler handler);
    // Google's sign-in.
    static std::shared_ptr<FtOAuthViewControllerTouch> create(std::optional<std::string> scope,
        std::optional<std::string> language, std::optional<std::string> appServiceName, const Delegate& delegate,
        FinishedSelector finishedSelector);
    static std::shared_ptr<FtOAuthViewControllerTouch> create(std::optional<std::string> scope,
        std::optional<std::string> language, std::optional<std::string> appServiceName, CompletionHandler handler);
    ~FtOAuthViewControllerTouch() override;

    std::string className() const override { return "FtOAuthViewControllerTouch"; }
    static std::string authNibName() { return kInterfaceName; }
    void loadInterface(const std::string& name) override;

    // A new installed-application authentication restored from the item
    // `name`; without a usable item it cannot authorize.
    static std::shared_ptr<FtOAuthAuthentication> authForGoogleFromKeychainForName(const std::string& name);
    // Clears the token; then, when the item holds a token, restores it with
    // the access flag set and answers true.
    static bool authorizeFromKeychainForName(const std::string& name, FtOAuthAuthentication& authentication);
    static bool removeParamsFromKeychainForName(const std::string& name);
    // Replaces the item with the authentication's persistence string when it
    // has an access token; otherwise only removes it and answers false.
    static bool saveParamsToKeychainForName(const std::string& name, const FtOAuthAuthentication& authentication);
    static void revokeTokenForGoogleAuthentication(FtOAuthAuthentication& authentication);

    // The user's cancel control: nothing is reported, the screen is dismissed.
    void cancel() override;
    // Abandons the sign-in without a report; later page loads pass.
    void cancelSigningIn();

    // The name shown by the provider ("xoauth_displayname").
    std::optional<std::string> displayName() const;
    void setDisplayName(std::optional<std::string> name);
    const std::shared_ptr<FtOAuthAuthentication>& authentication() const;
    double networkLossTimeoutInterval() const;
    void setNetworkLossTimeoutInterval(double seconds);
    bool shouldUseKeychain() const { return !m_keychainApplicationServiceName.value_or("").empty(); }
    const std::optional<std::string>& keychainApplicationServiceName() const { return m_keychainApplicationServiceName; }
    void setKeychainApplicationServiceName(std::optional<std::string> name) { m_keychainApplicationServiceName = std::move(name); }
    const std::shared_ptr<FtOAuthSignIn>& signIn() const { return m_signIn; }

    // The sign-in's finished callback: keychain, then the single report.
    void signInFinished(const std::shared_ptr<FtOAuthAuthentication>& authentication,
        const std::optional<plat::Error>& error);

protected:
    bool startSignIn() override;
    void signInWindowWasClosed() override;
    bool signInTakesOverRequest(const plat::URLRequest& request) override;

private:
    FtOAuthViewControllerTouch();
    static std::shared_ptr<FtOAuthViewControllerTouch> make(std::optional<std::string> scope,
        std::optional<std::string> language, std::optional<plat::URL> requestTokenURL,
        std::optional<plat::URL> authorizeTokenURL, std::optional<plat::URL> accessTokenURL,
        std::shared_ptr<FtOAuthAuthentication> authentication, std::optional<std::string> appServiceName,
        const Delegate& delegate, FinishedSelector finishedSelector, CompletionHandler handler);

    std::shared_ptr<FtOAuthSignIn> m_signIn;
    std::weak_ptr<void> m_delegate;
    Delegate m_retainedDelegate;
    FinishedSelector m_finishedSelector;
    CompletionHandler m_completionBlock;
    std::optional<std::string> m_keychainApplicationServiceName;
};
