#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URL.hpp"
#include "src/google/signin/FtOAuth2Authentication.hpp"
#include "src/google/signin/FtOAuth2SignIn.hpp"
#include "src/google/signin/FtSignInScreen.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class FtOAuth2ViewControllerTouch;

// The screen on which the user signs in with OAuth 2.0: shows the
// provider's pages, drives an FtOAuth2SignIn, keeps the result in the
// keychain under the caller's item name, and reports the result once. It
// tells observers when its web view starts and stops loading (starts and
// stops alternate). It never closes itself after a result: the caller
// does. Main thread only.
class FtOAuth2ViewControllerTouch : public FtSignInScreen {
public:
    static constexpr const char* kInterfaceName = "FtOAuth2ViewTouch";
    // The keychain item's account.
    static constexpr const char* kKeychainAccount = "OAuth";
    static constexpr double kDelayAfterInitialPage = 0.05;
    static constexpr double kLoadFailureDelayBeforeAppearance = 0.5;

    // Posted with the screen as object; the stop carries its kind.
    static constexpr const char* kWebViewStartedLoadingNotification = "kFtOAuth2WebViewStartedLoading";
    static constexpr const char* kWebViewStoppedLoadingNotification = "kFtOAuth2WebViewStoppedLoading";
    static constexpr const char* kWebViewStopKindKey = "kFtOAuth2WebViewStopKindKey";
    static constexpr const char* kWebViewStopKindFinished = "finished";
    static constexpr const char* kWebViewStopKindFailed = "failed";
    static constexpr const char* kWebViewStopKindCancelled = "cancelled";

    // Held weakly, and strongly from the start of the sign-in until the
    // result is reported.
    using Delegate = std::shared_ptr<void>;
    using FinishedSelector = std::function<void(FtOAuth2ViewControllerTouch& viewController,
        const std::shared_ptr<FtOAuth2Authentication>& authentication, const std::optional<plat::Error>& error)>;
    using CompletionHandler = FinishedSelector;

    // Google's sign-in: the sign-in class's standard Google authentication
    // and authorization URL. An empty or missing item name keeps the
    // keychain out of it.
    static std::shared_ptr<FtOAuth2ViewControllerTouch> create(std::optional<std::string> scope,
        std::optional<std::string> clientID, std::optional<std::string> clientSecret,
        std::optional<std::string> keychainItemName, const Delegate& delegate, FinishedSelector finishedSelector);
    static std::shared_ptr<FtOAuth2ViewControllerTouch> create(std::optional<std::string> scope,
        std::optional<std::string> clientID, std::optional<std::string> clientSecret,
        std::optional<std::string> keychainItemName, CompletionHandler handler);
    // Any provider.
    static std::shared_ptr<FtOAuth2ViewControllerTouch> create(std::shared_ptr<FtOAuth2Authentication> authentication,
        plat::URL authorizationURL, std::optional<std::string> keychainItemName, const Delegate& delegate,
        FinishedSelector finishedSelector);
    static std::shared_ptr<FtOAuth2ViewControllerTouch> create(std::shared_ptr<FtOAuth2Authentication> authentication,
        plat::URL authorizationURL, std::optional<std::string> keychainItemName, CompletionHandler handler);
    ~FtOAuth2ViewControllerTouch() override;

    std::string className() const override { return "FtOAuth2ViewControllerTouch"; }
    static std::string authNibName() { return kInterfaceName; }
    void loadInterface(const std::string& name) override;

    // The sign-in class of every screen; FtOAuth2SignIn's unless replaced.
    static FtOAuth2SignInClass signInClass();
    static void setSignInClass(FtOAuth2SignInClass signInClass);

    // A new Google authentication restored from the item `name`; without a
    // usable item it cannot authorize.
    static std::shared_ptr<FtOAuth2Authentication> authForGoogleFromKeychainForName(const std::string& name,
        std::optional<std::string> clientID, std::optional<std::string> clientSecret);
    // Clears the access token; then, when the item exists, restores its
    // persistence string and answers true.
    static bool authorizeFromKeychainForName(const std::string& name, FtOAuth2Authentication& authentication);
    static bool removeAuthFromKeychainForName(const std::string& name);
    // Replaces the item with the persistence string when the
    // authentication can authorize; otherwise only removes it and answers false.
    static bool saveParamsToKeychainForName(const std::string& name, const FtOAuth2Authentication& authentication);
    // nullopt accessibility: kAccessibleAfterFirstUnlockThisDeviceOnly.
    static bool saveParamsToKeychainForName(const std::string& name, const std::optional<std::string>& accessibility,
        const FtOAuth2Authentication& authentication);
    static void revokeTokenForGoogleAuthentication(FtOAuth2Authentication& authentication);

    // The user's cancel control: nothing is reported, the screen is dismissed.
    void cancel() override;
    // Abandons the sign-in without a report; later page loads pass.
    void cancelSigningIn();

    const std::shared_ptr<FtOAuth2Authentication>& authentication() const { return m_signIn->authentication(); }
    double networkLossTimeoutInterval() const { return m_signIn->networkLossTimeoutInterval(); }
    void setNetworkLossTimeoutInterval(double seconds) { m_signIn->setNetworkLossTimeoutInterval(seconds); }
    bool shouldUseKeychain() const { return !m_keychainItemName.value_or("").empty(); }
    const std::optional<std::string>& keychainItemName() const { return m_keychainItemName; }
    void setKeychainItemName(std::optional<std::string> name) { m_keychainItemName = std::move(name); }
    const std::optional<std::string>& keychainItemAccessibility() const { return m_keychainItemAccessibility; }
    void setKeychainItemAccessibility(std::optional<std::string> value) { m_keychainItemAccessibility = std::move(value); }
    const std::shared_ptr<FtOAuth2SignIn>& signIn() const { return m_signIn; }
    // An empty value removes the key.
    void setProperty(std::any value, const std::string& key);
    std::any propertyForKey(const std::string& key) const;
    const std::map<std::string, std::any>& properties() const { return m_properties; }
    void setProperties(std::map<std::string, std::any> properties) { m_properties = std::move(properties); }

    // The sign-in's page requests: after the clock check, shown at once, or
    // a moment after the initial page when there is one.
    void displayRequest(const std::optional<plat::URLRequest>& request) override;
    // The sign-in's finished callback: keychain, then the single report.
    void signInFinished(const std::shared_ptr<FtOAuth2Authentication>& authentication,
        const std::optional<plat::Error>& error);
    // Posts the start or stop notification when it changes the state.
    void notifyWithName(const char* name, const std::string& kind);

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void webViewDidStartLoad(plat::WebView& webView) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void didFailLoadWithError(plat::WebView& webView, const plat::Error& error) override;

protected:
    bool startSignIn() override;
    void signInWindowWasClosed() override;
    bool signInTakesOverRequest(const plat::URLRequest& request) override;

private:
    FtOAuth2ViewControllerTouch();
    static std::shared_ptr<FtOAuth2ViewControllerTouch> make(std::shared_ptr<FtOAuth2Authentication> authentication,
        plat::URL authorizationURL, std::optional<std::string> keychainItemName, const Delegate& delegate,
        FinishedSelector finishedSelector, CompletionHandler handler);

    std::shared_ptr<FtOAuth2SignIn> m_signIn;
    std::weak_ptr<void> m_delegate;
    Delegate m_retainedDelegate;
    FinishedSelector m_finishedSelector;
    CompletionHandler m_completionBlock;
    std::optional<std::string> m_keychainItemName;
    std::optional<std::string> m_keychainItemAccessibility;
    std::map<std::string, std::any> m_properties;
    bool m_didViewAppear { false };
    bool m_hasNotifiedWebViewStartedLoading { false };
};
