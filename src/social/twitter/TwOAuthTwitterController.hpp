#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/InterfaceOrientation.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/WebViewDelegate.hpp"
#include "src/social/twitter/TwOAuthTwitterControllerDelegate.hpp"
#include "src/social/twitter/TwOAuthTwitterEngine.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class ImageView;
class NavigationBar;
class Toolbar;
class WebView;
}

// The modal screen on which the user signs in to Twitter: the authorize page
// of the engine's request token in a web view, the 7-character PIN picked up
// from the page or from the pasteboard, handed to the engine (which fetches
// the access token at once), then the screen dismisses itself. A denial by
// the page's form, or Cancel, ends it too.
class TwOAuthTwitterController : public plat::ViewController, public plat::WebViewDelegate {
public:
    static constexpr std::size_t kPinLength = 7;
    // How long the screen stays after a PIN or a denial.
    static constexpr double kDismissDelay = 1;

    // Null when the engine is authorized already (a cached token is loaded
    // into it by asking).
    static std::shared_ptr<TwOAuthTwitterController> controllerToEnterCredentialsWithTwitterEngine(
        const std::shared_ptr<TwOAuthTwitterEngine>& engine, std::weak_ptr<TwOAuthTwitterControllerDelegate> delegate,
        plat::InterfaceOrientation orientation = plat::InterfaceOrientation::LandscapeRight);
    static bool credentialEntryRequiredWithTwitterEngine(const std::shared_ptr<TwOAuthTwitterEngine>& engine);

    // Fetches the request token when the engine has no consumer yet, and
    // starts loading the authorize page.
    static std::shared_ptr<TwOAuthTwitterController> create(std::shared_ptr<TwOAuthTwitterEngine> engine,
        plat::InterfaceOrientation orientation);
    ~TwOAuthTwitterController() override;
    std::string className() const override { return "TwOAuthTwitterController"; }

    void denied();
    void gotPin(const std::string& pin);
    void cancel();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation) override { return true; }
    void didRotateFromInterfaceOrientation(plat::InterfaceOrientation from) override;

    void pasteboardChanged(const plat::Notification& notification);
    void showPinCopyPrompt();
    std::optional<std::string> locateAuthPinInWebView(plat::WebView& webView);
    const std::shared_ptr<plat::Toolbar>& pinCopyPromptBar();

    bool shouldStartLoadWithRequest(plat::WebView&, const plat::URLRequest& request,
        plat::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(plat::WebView&) override;
    void webViewDidFinishLoad(plat::WebView&) override;
    // A page that cannot be had ends the screen: nothing on it could sign in.
    void didFailLoadWithError(plat::WebView&, const plat::Error& error) override;

    const std::shared_ptr<TwOAuthTwitterEngine>& engine() const { return m_engine; }
    void setEngine(std::shared_ptr<TwOAuthTwitterEngine> engine) { m_engine = std::move(engine); }
    std::shared_ptr<TwOAuthTwitterControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TwOAuthTwitterControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<plat::NavigationBar>& navigationBar() const { return m_navBar; }
    plat::InterfaceOrientation orientation() const { return m_orientation; }
    void setOrientation(plat::InterfaceOrientation orientation) { m_orientation = orientation; }

    const std::shared_ptr<plat::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<plat::View>& blockerView() const { return m_blockerView; }
    bool isLoading() const { return m_loading; }

private:
    TwOAuthTwitterController(std::shared_ptr<TwOAuthTwitterEngine> engine, plat::InterfaceOrientation orientation);
    void setUp();
    bool isLandscapeLayout() const { return plat::isLandscape(m_orientation); }
    void centerBlockerView();
    void dismissAfter(double delay);

    std::shared_ptr<TwOAuthTwitterEngine> m_engine;
    std::weak_ptr<TwOAuthTwitterControllerDelegate> m_delegate;
    std::shared_ptr<plat::WebView> m_webView;
    std::shared_ptr<plat::ImageView> m_backgroundView;
    std::shared_ptr<plat::NavigationBar> m_navBar;
    std::shared_ptr<plat::View> m_blockerView;
    std::shared_ptr<plat::Toolbar> m_pinCopyPromptBar;
    plat::InterfaceOrientation m_orientation;
    bool m_loading { false };
    bool m_firstLoad { true };
    // Set once the screen has its outcome; later PINs change nothing.
    bool m_finished { false };
    plat::ScopedObserver m_pasteboardObserver;
    std::shared_ptr<plat::Timer> m_dismissTimer;
};
