#pragma once

#include "platform/net/URL.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/WebViewDelegate.hpp"

#include <any>
#include <memory>
#include <optional>
#include <string>

namespace plat {
class BarButtonItem;
class Button;
class NavigationBar;
class View;
class WebView;
}

// What the OAuth sign-in screens have in common: a web view with back and
// forward buttons in the navigation bar, the device clock check before a
// provider page is shown, page loads handed to the sign-in until it takes
// the callback over, closing itself when it sits in a navigation controller,
// the window-closed report when it is taken away, the provider's cookies
// cleared, landscape-right only. A screen adds its own sign-in through the
// hooks below.
//
// Presented modally with no navigation bar of its own, the screen puts one
// over the web view: its title, the arrows on the right and Cancel on the
// left. Cancel and the Escape key run `cancel`, so a person can always
// leave without signing in.
class FtSignInScreen : public plat::ViewController, public plat::WebViewDelegate {
public:
    // 1 January 2011, 00:00 UTC, in seconds since 1970: a device clock before
    // it would make every signed request look stale to the provider.
    static constexpr double kEarliestPlausibleClock = 1293840000;
    static constexpr double kPopDelayAfterFailedStart = 0.5;
    static constexpr const char* kClockPageFormat = "<html><body><div align=center><font size='7'>&#x231A; ?<br>"
                                                    "<i>System Clock Incorrect</i><br>%s</font></div></body></html>";

    ~FtSignInScreen() override;

    // The layout built in code: a web view over the whole screen, and the
    // ◀ and ▶ buttons in a view meant for the right bar item.
    void constructView();
    void viewDidLoad() override;
    // The first time only: out from under a translucent bar, then the
    // sign-in starts; a sign-in that cannot start closes the screen soon.
    void viewWillAppear(bool animated) override;
    // Unless the screen closed itself, the window counts as closed by the
    // user; the provider's cookies go in every case.
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;
    // Cancel, when the screen offers it.
    bool escapeKeyPressed() override;

    // The user's cancel control: the sign-in is abandoned without a report
    // and the screen dismissed.
    virtual void cancel() = 0;
    // The bar the screen shows when presented without a navigation
    // controller; null otherwise.
    const std::shared_ptr<plat::NavigationBar>& modalNavigationBar() const { return m_modalNavigationBar; }
    // Cancel on the left of the bar, when the screen was presented modally.
    const std::shared_ptr<plat::BarButtonItem>& cancelBarButtonItem() const { return m_cancelBarButtonItem; }

    // The sign-in's page requests: nullopt closes the screen; a request is
    // shown, or the clock page when the device clock is wrong.
    virtual void displayRequest(const std::optional<plat::URLRequest>& request);
    // Pops this screen when it is on top of a navigation controller and
    // shown; a modally presented screen stays.
    void popView();
    void clearBrowserCookies();
    void moveWebViewFromUnderNavigationBar();
    bool isNavigationBarTranslucent();
    // Back and forward enabled exactly when the web view can go that way.
    void updateUI();

    static bool isDeviceClockPlausible();
    // The clock page, with the device's date.
    static std::string clockPageHTML();

    bool shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
        plat::WebViewNavigationType type) override;
    void webViewDidStartLoad(plat::WebView& webView) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;

    const std::shared_ptr<plat::WebView>& webView() const { return m_webView; }
    void setWebView(std::shared_ptr<plat::WebView> webView) { m_webView = std::move(webView); }
    const std::shared_ptr<plat::Button>& backButton() const { return m_backButton; }
    void setBackButton(std::shared_ptr<plat::Button> button) { m_backButton = std::move(button); }
    const std::shared_ptr<plat::Button>& forwardButton() const { return m_forwardButton; }
    void setForwardButton(std::shared_ptr<plat::Button> button) { m_forwardButton = std::move(button); }
    const std::shared_ptr<plat::View>& navButtonsView() const { return m_navButtonsView; }
    void setNavButtonsView(std::shared_ptr<plat::View> view) { m_navButtonsView = std::move(view); }
    const std::shared_ptr<plat::BarButtonItem>& rightBarButtonItem() const { return m_rightBarButtonItem; }
    void setRightBarButtonItem(std::shared_ptr<plat::BarButtonItem> item) { m_rightBarButtonItem = std::move(item); }

    // The page request last shown.
    const std::optional<plat::URLRequest>& request() const { return m_request; }
    void setRequest(std::optional<plat::URLRequest> request) { m_request = std::move(request); }
    // Shown while the first page loads.
    const std::optional<std::string>& initialHTMLString() const { return m_initialHTMLString; }
    void setInitialHTMLString(std::optional<std::string> html) { m_initialHTMLString = std::move(html); }
    // The cookies of this URL are deleted when the screen goes away.
    const std::optional<plat::URL>& browserCookiesURL() const { return m_browserCookiesURL; }
    void setBrowserCookiesURL(std::optional<plat::URL> url) { m_browserCookiesURL = std::move(url); }
    const std::any& userData() const { return m_userData; }
    void setUserData(std::any data) { m_userData = std::move(data); }

protected:
    explicit FtSignInScreen(std::string interfaceName);

    // Starts the sign-in; answers whether it started.
    virtual bool startSignIn() = 0;
    // The sign-in learns that the user closed the window.
    virtual void signInWindowWasClosed() = 0;
    // Whether the sign-in takes this page request over (the callback).
    virtual bool signInTakesOverRequest(const plat::URLRequest& request) = 0;

    bool m_isViewShown { false };
    bool m_hasCalledFinished { false };
    bool m_hasDoneFinalRedirect { false };
    bool m_didDismissSelf { false };

private:
    // A modal screen gets a way out: Cancel, and a bar to carry it when no
    // navigation controller gives one.
    void offerCancel();

    std::shared_ptr<plat::WebView> m_webView;
    std::shared_ptr<plat::Button> m_backButton;
    std::shared_ptr<plat::Button> m_forwardButton;
    std::shared_ptr<plat::View> m_navButtonsView;
    std::shared_ptr<plat::BarButtonItem> m_rightBarButtonItem;
    std::shared_ptr<plat::BarButtonItem> m_cancelBarButtonItem;
    std::shared_ptr<plat::NavigationBar> m_modalNavigationBar;
    std::optional<plat::URLRequest> m_request;
    std::optional<std::string> m_initialHTMLString;
    std::optional<plat::URL> m_browserCookiesURL;
    std::any m_userData;
};
