/*
 * Builds and runs the shared sign-in screen. constructView lays out the web view and arrow
 * buttons, and viewDidLoad puts the arrows in the bar. The first viewWillAppear offers Cancel,
 * moves the web view clear of the bars and calls the subclass's startSignIn. The subclass then
 * feeds pages through displayRequest, and each page load is offered to signInTakesOverRequest
 * until one is taken. When the screen disappears, the subclass hears of a closed window unless
 * popView closed it.
 */
#include "src/google/signin/FtSignInScreen.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/WebView.hpp"
#include "src/google/signin/FtOAuthButtonCategory.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr unsigned kResizesEverywhere = plat::View::FlexibleWidth | plat::View::FlexibleHeight
    | plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin | plat::View::FlexibleTopMargin
    | plat::View::FlexibleBottomMargin;

// Starts disabled; updateUI enables it once the web view has history in that direction.
std::shared_ptr<plat::Button> makeArrowButton(const plat::Rect& frame, const char* arrow)
{
    auto button = std::make_shared<plat::Button>(frame, plat::Button::Type::Custom);
    oauthCompatibilitySetFont(*button, plat::Font::boldSystemFont(26));
    button->setTitle(std::string(arrow), plat::Control::Normal);
    button->setTitleColor(plat::Color::whiteColor(), plat::Control::Normal);
    button->setTitleColor(plat::Color::withRed(152 / 255.0, 175 / 255.0, 243 / 255.0, 0.6), plat::Control::Disabled);
    oauthCompatibilitySetTitleShadowOffset(*button, { 0, -2 });
    button->setEnabled(false);
    return button;
}

// The date as the platform describes it: "2010-05-01 12:00:00 +0000".
std::string describeDate(plat::Date date)
{
    // Fractions are dropped, so 1293840000.7 seconds formats as 2011-01-01 00:00:00 +0000, always
    // in UTC whatever the device's zone.
    std::time_t seconds = std::time_t(std::floor(date.timeIntervalSince1970()));
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

}

FtSignInScreen::FtSignInScreen(std::string interfaceName)
    : plat::ViewController(std::move(interfaceName))
{
}

FtSignInScreen::~FtSignInScreen()
{
    // Drops any delayed popView still queued for this screen.
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
}

void FtSignInScreen::constructView()
{
    plat::Rect frame = plat::Screen::mainScreen().applicationFrame();
    auto root = std::make_shared<plat::View>(frame);
    root->setAutoresizingMask(kResizesEverywhere);

    auto webView = std::make_shared<plat::WebView>(plat::Rect { 0, 0, frame.width(), frame.height() });
    webView->setAutoresizingMask(kResizesEverywhere);
    // The screen is its own page delegate, so it must already be held by a shared_ptr when this
    // runs.
    webView->setDelegate(std::dynamic_pointer_cast<FtSignInScreen>(shared_from_this()));
    root->addSubview(webView);

    // The arrow actions hold the web view weakly and do nothing once it is gone.
    std::weak_ptr<plat::WebView> weakWebView = webView;
    auto back = makeArrowButton({ 0, 0, 30, 30 }, "\u25C0");
    back->addTarget(
        [weakWebView](plat::Control&, const plat::Event*) {
            if (auto webView = weakWebView.lock())
                webView->goBack();
        },
        plat::Control::TouchUpInside);
    auto forward = makeArrowButton({ 36, 0, 30, 30 }, "\u25B6");
    forward->addTarget(
        [weakWebView](plat::Control&, const plat::Event*) {
            if (auto webView = weakWebView.lock())
                webView->goForward();
        },
        plat::Control::TouchUpInside);

    // 66 points wide: back at 0 and forward at 36, each 30 wide.
    auto buttons = std::make_shared<plat::View>(plat::Rect { 0, 0, 66, 30 });
    buttons->setBackgroundColor(plat::Color::clearColor());
    buttons->addSubview(back);
    buttons->addSubview(forward);

    m_webView = std::move(webView);
    m_backButton = std::move(back);
    m_forwardButton = std::move(forward);
    m_navButtonsView = std::move(buttons);
    setView(root);
}

void FtSignInScreen::viewDidLoad()
{
    // Only a non-empty placeholder is loaded; the provider's page replaces it when displayRequest
    // runs.
    if (m_webView && !m_initialHTMLString.value_or("").empty())
        m_webView->loadHTMLString(*m_initialHTMLString, std::nullopt);
    m_rightBarButtonItem = std::make_shared<plat::BarButtonItem>(m_navButtonsView);
    navigationItem()->setRightBarButtonItem(m_rightBarButtonItem);
}

void FtSignInScreen::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // A screen that reappears, for instance after a screen pushed over it is popped, must not
    // start a second sign-in.
    if (m_isViewShown)
        return;
    m_isViewShown = true;
    offerCancel();
    if (isNavigationBarTranslucent())
        moveWebViewFromUnderNavigationBar();
    // A sign-in that cannot start leaves after half a second; the weak pointer skips the pop if
    // the screen is gone by then.
    if (!startSignIn()) {
        std::weak_ptr<FtSignInScreen> weakSelf = std::dynamic_pointer_cast<FtSignInScreen>(shared_from_this());
        plat::RunLoop::main().performAfterDelay(kPopDelayAfterFailedStart, this, "popView", {}, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->popView();
        });
    }
}

void FtSignInScreen::offerCancel()
{
    auto* navigation = navigationController();
    // Modal means presented by another controller and either without a navigation controller or at
    // the root of its stack; a screen pushed deeper keeps the navigation controller's back button
    // instead.
    const bool modal = presentingViewController()
        && (!navigation || navigation->viewControllers().empty() || navigation->viewControllers().front().get() == this);
    if (!modal)
        return;
    std::weak_ptr<FtSignInScreen> weakSelf = std::dynamic_pointer_cast<FtSignInScreen>(shared_from_this());
    m_cancelBarButtonItem = std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Cancel,
        [weakSelf](plat::BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->cancel();
        });
    navigationItem()->setLeftBarButtonItem(m_cancelBarButtonItem);
    // Inside a navigation controller, that controller's bar carries Cancel; only a bare modal
    // screen needs a bar of its own.
    if (navigation)
        return;
    const plat::Rect bounds = view()->bounds();
    m_modalNavigationBar = std::make_shared<plat::NavigationBar>(
        plat::Rect { bounds.x(), bounds.y(), bounds.width(), plat::NavigationBar::kHeight });
    m_modalNavigationBar->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleBottomMargin);
    m_modalNavigationBar->setItems({ navigationItem() });
    view()->addSubview(m_modalNavigationBar);
    // The web view starts below the new bar, its height clamped at zero when the view is shorter
    // than the bar.
    if (m_webView) {
        const double top = plat::NavigationBar::kHeight;
        m_webView->setFrame({ bounds.x(), bounds.y() + top, bounds.width(), std::max(0.0, bounds.height() - top) });
        m_webView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    }
}

bool FtSignInScreen::escapeKeyPressed()
{
    // Without Cancel the key is not handled, so it passes on.
    if (!m_cancelBarButtonItem)
        return false;
    cancel();
    return true;
}

void FtSignInScreen::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // popView sets this flag before popping, so a screen that closes itself is not reported as
    // closed by the user.
    if (!m_didDismissSelf)
        signInWindowWasClosed();
    clearBrowserCookies();
}

bool FtSignInScreen::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return orientation == plat::InterfaceOrientation::LandscapeRight;
}

void FtSignInScreen::displayRequest(const std::optional<plat::URLRequest>& request)
{
    if (!request) {
        popView();
        return;
    }
    // A wrong clock shows the clock page instead; the request is not kept, so m_request still
    // names the page shown before.
    if (!isDeviceClockPlausible()) {
        if (m_webView)
            m_webView->loadHTMLString(clockPageHTML(), std::nullopt);
        return;
    }
    m_request = request;
    if (m_webView)
        m_webView->loadRequest(*request);
}

void FtSignInScreen::popView()
{
    auto* navigation = navigationController();
    // The hidden check turns a second call into nothing, since a popped screen is hidden right
    // after the pop starts.
    if (!navigation || navigation->topViewController().get() != this || view()->isHidden())
        return;
    // Set before popping, so viewWillDisappear skips signInWindowWasClosed if it runs during the
    // pop.
    m_didDismissSelf = true;
    navigation->popViewControllerAnimated(true);
    view()->setHidden(true);
}

void FtSignInScreen::clearBrowserCookies()
{
    if (!m_browserCookiesURL)
        return;
    auto storage = plat::HTTPCookieStorage::sharedStorage();
    // Every cookie stored for that URL is deleted, whatever its name.
    for (const auto& cookie : storage->cookiesForURL(*m_browserCookiesURL))
        storage->deleteCookie(cookie);
}

bool FtSignInScreen::isNavigationBarTranslucent()
{
    auto* navigation = navigationController();
    return navigation && navigation->navigationBar() && navigation->navigationBar()->isTranslucent();
}

void FtSignInScreen::moveWebViewFromUnderNavigationBar()
{
    auto* navigation = navigationController();
    if (!navigation || !navigation->navigationBar() || !m_webView)
        return;
    double barHeight = navigation->navigationBar()->frame().height();
    plat::Rect bounds = view()->bounds();
    // The web view keeps the full width and gives up the bar's height at the top.
    m_webView->setFrame({ bounds.x(), bounds.y() + barHeight, bounds.width(), bounds.height() - barHeight });
}

void FtSignInScreen::updateUI()
{
    if (!m_webView)
        return;
    if (m_backButton)
        m_backButton->setEnabled(m_webView->canGoBack());
    if (m_forwardButton)
        m_forwardButton->setEnabled(m_webView->canGoForward());
}

bool FtSignInScreen::isDeviceClockPlausible()
{
    // The clock must be strictly later than the earliest plausible time; a clock exactly at it
    // counts as wrong.
    return plat::Date::now().timeIntervalSince1970() > kEarliestPlausibleClock;
}

std::string FtSignInScreen::clockPageHTML()
{
    return plat::format(kClockPageFormat, describeDate(plat::Date::now()).c_str());
}

bool FtSignInScreen::shouldStartLoadWithRequest(plat::WebView&, const plat::URLRequest& request,
    plat::WebViewNavigationType)
{
    // Once the callback has been taken over, every later load goes through untouched.
    if (m_hasDoneFinalRedirect)
        return true;
    if (signInTakesOverRequest(request)) {
        // The taken request itself is refused, so the web view never loads the callback URL.
        m_hasDoneFinalRedirect = true;
        return false;
    }
    return true;
}

void FtSignInScreen::webViewDidStartLoad(plat::WebView&)
{
    // The arrows are refreshed at both ends of each load, as history changes with navigation.
    updateUI();
}

void FtSignInScreen::webViewDidFinishLoad(plat::WebView&)
{
    updateUI();
}
