/*
 * Runs the Twitter OAuth sign-in screen: a web view loads the engine's authorize page, and the
 * controller waits for a PIN or a refusal. The PIN comes either from a finished page, read by
 * script, or from a numeric string copied to the pasteboard. A deny or cancel form post, the
 * Cancel button or a load error ends the flow instead. m_finished lets only the first of these
 * outcomes reach the delegate, and each outcome then schedules the dismissal. Instances must come
 * from create(), because setUp() needs shared_from_this.
 */
#include "src/social/twitter/TwOAuthTwitterController.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/Toolbar.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/WebView.hpp"
#include "src/social/twitter/TwitterOAuth.hpp"

namespace {

// The script's value is its last expression: the inner HTML of the element with either id
// spelling, or null. The second script takes the first code element inside it.
constexpr const char* kFindPinScript = "var d = document.getElementById('oauth-pin'); if (d == null) d = "
                                       "document.getElementById('oauth_pin'); if (d) d = d.innerHTML; d;";
constexpr const char* kFindPinInCodeScript
    = "var d = document.getElementById('oauth-pin'); if (d == null) d = document.getElementById('oauth_pin'); if "
      "(d) { var d2 = d.getElementsByTagName('code'); if (d2.length > 0) d2[0].innerHTML; }";

// For example, "  1234 \n" becomes "1234", and a string of only blanks becomes empty.
std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string localized(const char* text)
{
    return plat::Bundle::main().localizedString(text, "");
}

plat::Image twitterLoadingImage()
{
    // Gives an empty image when the resource is missing or cannot be read.
    if (auto path = plat::Bundle::main().pathForResource("twitterLoading", "png")) {
        if (auto image = plat::Image::fromFile(*path))
            return *image;
    }
    return {};
}

}

std::shared_ptr<TwOAuthTwitterController> TwOAuthTwitterController::controllerToEnterCredentialsWithTwitterEngine(
    const std::shared_ptr<TwOAuthTwitterEngine>& engine, std::weak_ptr<TwOAuthTwitterControllerDelegate> delegate,
    plat::InterfaceOrientation orientation)
{
    // Returns null when the engine is already authorized, so there is nothing to show.
    if (!credentialEntryRequiredWithTwitterEngine(engine))
        return nullptr;
    auto controller = create(engine, orientation);
    controller->setDelegate(std::move(delegate));
    return controller;
}

bool TwOAuthTwitterController::credentialEntryRequiredWithTwitterEngine(
    const std::shared_ptr<TwOAuthTwitterEngine>& engine)
{
    return !engine->isAuthorized();
}

std::shared_ptr<TwOAuthTwitterController> TwOAuthTwitterController::create(std::shared_ptr<TwOAuthTwitterEngine> engine,
    plat::InterfaceOrientation orientation)
{
    // setUp() runs only after the shared_ptr owns the object, since shared_from_this throws
    // otherwise.
    auto controller = std::shared_ptr<TwOAuthTwitterController>(
        new TwOAuthTwitterController(std::move(engine), orientation));
    controller->setUp();
    return controller;
}

TwOAuthTwitterController::TwOAuthTwitterController(std::shared_ptr<TwOAuthTwitterEngine> engine,
    plat::InterfaceOrientation orientation)
    : m_engine(std::move(engine))
    , m_orientation(orientation)
{
}

void TwOAuthTwitterController::setUp()
{
    // The request token is asked for before the authorize request is built below.
    if (!m_engine->OAuthSetup())
        m_engine->requestRequestToken();
    // The first finished load only scrolls the page; PIN lookup starts with the second.
    m_firstLoad = true;

    // Landscape fills 480x288 below a 32-point bar; portrait fills 320x416 below a 44-point bar.
    plat::Rect frame = isLandscapeLayout() ? plat::Rect { 0, 32, 480, 288 } : plat::Rect { 0, 44, 320, 416 };
    m_webView = std::make_shared<plat::WebView>(frame);
    // The page stays invisible until webViewDidFinishLoad reveals it.
    m_webView->setAlpha(0);
    m_webView->setDelegate(std::static_pointer_cast<plat::WebViewDelegate>(
        std::static_pointer_cast<TwOAuthTwitterController>(shared_from_this())));
    m_webView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    m_webView->setDataDetectorTypes(plat::WebView::DataDetectorNone);
    if (auto request = m_engine->authorizeURLRequest())
        m_webView->loadRequest(*request);

    // A weak capture lets the observer not keep the controller alive; the destructor resets it.
    std::weak_ptr<TwOAuthTwitterController> weakSelf
        = std::static_pointer_cast<TwOAuthTwitterController>(shared_from_this());
    m_pasteboardObserver = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
        plat::Pasteboard::kChangedNotification, [weakSelf](const plat::Notification& notification) {
            if (auto self = weakSelf.lock())
                self->pasteboardChanged(notification);
        }));
}

TwOAuthTwitterController::~TwOAuthTwitterController()
{
    m_pasteboardObserver.reset();
    if (m_dismissTimer)
        m_dismissTimer->invalidate();
    if (m_webView) {
        // The web view may outlive this object, so it is detached before it is stopped, which
        // keeps any callback from reaching a destroyed controller.
        m_webView->setDelegate({});
        m_webView->stopLoading();
    }
}

void TwOAuthTwitterController::loadView()
{
    bool landscape = isLandscapeLayout();
    double width = landscape ? 480 : 320;
    auto root = std::make_shared<plat::View>(plat::Rect { 0, 0, width, landscape ? 288.0 : 460.0 });
    // In landscape no background picture is shown: the page stays hidden
    // while it loads, so a blank page is what shows under the blocker.
    root->setBackgroundColor(plat::Color::whiteColor());

    m_backgroundView = std::make_shared<plat::ImageView>(twitterLoadingImage());
    m_backgroundView->setFrame({ 0, 44, width, landscape ? 288.0 : 416.0 });
    // The loading picture is added only in portrait; in landscape the white root shows.
    if (!landscape)
        root->addSubview(m_backgroundView);
    root->addSubview(m_webView);

    m_navBar = std::make_shared<plat::NavigationBar>(plat::Rect { 0, 0, width, landscape ? 32.0 : 44.0 });
    m_navBar->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleBottomMargin);
    root->addSubview(m_navBar);

    // A 200x60 rounded, 80% black box holding the label and spinner, centred over the page.
    m_blockerView = std::make_shared<plat::View>(plat::Rect { 0, 0, 200, 60 });
    m_blockerView->setBackgroundColor(plat::Color::withWhite(0, 0.8));
    m_blockerView->layer()->setCornerRadius(10);
    m_blockerView->setClipsToBounds(true);
    // The first page started loading before this view existed.
    m_blockerView->setAlpha(m_loading ? 1 : 0);

    auto label = std::make_shared<plat::Label>(plat::Rect { 0, 5, 200, 15 });
    label->setText(localized("Please Wait…"));
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(plat::Color::whiteColor());
    label->setTextAlignment(plat::TextAlignment::Center);
    label->setFont(plat::Font::boldSystemFont(15));
    m_blockerView->addSubview(label);

    auto spinner = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorView::Style::White);
    // The spinner sits at (100, 40), below the label's band from y 5 to 20.
    spinner->setCenter({ m_blockerView->bounds().width() / 2, m_blockerView->bounds().height() / 2 + 10 });
    m_blockerView->addSubview(spinner);
    spinner->startAnimating();
    root->addSubview(m_blockerView);

    setView(root);
    // Centring needs the view to be loaded, so it comes after setView.
    centerBlockerView();

    auto item = std::make_shared<plat::NavigationItem>(localized("Please Login"));
    std::weak_ptr<TwOAuthTwitterController> weakSelf
        = std::static_pointer_cast<TwOAuthTwitterController>(shared_from_this());
    item->setLeftBarButtonItem(
        std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Cancel, [weakSelf](plat::BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->cancel();
        }));
    m_navBar->setItems({ item });
}

void TwOAuthTwitterController::centerBlockerView()
{
    if (m_blockerView && isViewLoaded())
        m_blockerView->setCenter({ view()->bounds().width() / 2, view()->bounds().height() / 2 });
}

void TwOAuthTwitterController::didRotateFromInterfaceOrientation(plat::InterfaceOrientation)
{
    // The blocker is recentred for the new bounds.
    m_orientation = interfaceOrientation();
    centerBlockerView();
}

void TwOAuthTwitterController::dismissAfter(double delay)
{
    // The timer holds a strong self, so the controller lives until the dismissal even if its owner
    // lets go. Any earlier timer is invalidated, so only one dismissal is ever pending.
    auto self = std::static_pointer_cast<TwOAuthTwitterController>(shared_from_this());
    if (m_dismissTimer)
        m_dismissTimer->invalidate();
    m_dismissTimer = plat::Timer::scheduled(delay, false, [self](plat::Timer&) {
        self->m_dismissTimer.reset();
        self->dismissViewControllerAnimated(true);
    });
}

void TwOAuthTwitterController::gotPin(const std::string& pin)
{
    if (m_finished)
        return;
    m_finished = true;
    // Keeps this object alive while the delegate runs, in case the delegate drops its reference.
    auto self = shared_from_this();
    m_engine->setPin(pin);
    // The screen says "signed in" only when the access token really came.
    bool signedIn = m_engine->requestAccessToken();
    if (auto delegate = m_delegate.lock()) {
        if (signedIn)
            delegate->OAuthTwitterControllerAuthenticatedWithUsername(*this, m_engine->username());
        else
            delegate->OAuthTwitterControllerFailed(*this);
    }
    // The delay leaves the result on screen briefly; cancel and load failure dismiss at once.
    dismissAfter(kDismissDelay);
}

void TwOAuthTwitterController::denied()
{
    if (m_finished)
        return;
    m_finished = true;
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->OAuthTwitterControllerFailed(*this);
    dismissAfter(kDismissDelay);
}

void TwOAuthTwitterController::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->OAuthTwitterControllerCanceled(*this);
    dismissAfter(0);
}

void TwOAuthTwitterController::pasteboardChanged(const plat::Notification& notification)
{
    const plat::Value& added = notification.userInfo[plat::Pasteboard::kChangedTypesAddedKey];
    // Only a change that added content types is inspected.
    if (added.count() == 0)
        return;
    auto text = plat::Pasteboard::general().string();
    // Length is counted in UTF-16 units and must equal kPinLength, and the text must be numeric.
    if (text && plat::utf16Length(*text) == kPinLength && oauthtwitter_isNumeric(*text))
        gotPin(*text);
}

std::optional<std::string> TwOAuthTwitterController::locateAuthPinInWebView(plat::WebView& webView)
{
    // The scripts are tried in order, and the first trimmed result of exactly kPinLength units
    // wins. Only the length is checked here, not whether it is numeric.
    for (const char* script : { kFindPinScript, kFindPinInCodeScript }) {
        std::string pin = trimmed(webView.stringByEvaluatingJavaScriptFromString(script));
        if (plat::utf16Length(pin) == kPinLength)
            return pin;
    }
    return std::nullopt;
}

const std::shared_ptr<plat::Toolbar>& TwOAuthTwitterController::pinCopyPromptBar()
{
    // The bar is built once. Its width is taken from the view at that moment and then follows the
    // view through its flexible width.
    if (!m_pinCopyPromptBar) {
        m_pinCopyPromptBar = std::make_shared<plat::Toolbar>(plat::Rect { 0, 44, view()->bounds().width(), 44 });
        m_pinCopyPromptBar->setBarStyle(plat::BarStyle::BlackTranslucent);
        m_pinCopyPromptBar->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleBottomMargin);
        m_pinCopyPromptBar->setItems({
            std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::FlexibleSpace),
            std::make_shared<plat::BarButtonItem>(localized("Select and Copy the PIN"), plat::BarButtonItem::Style::Plain),
            std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::FlexibleSpace),
        });
    }
    return m_pinCopyPromptBar;
}

void TwOAuthTwitterController::showPinCopyPrompt()
{
    auto& bar = pinCopyPromptBar();
    if (bar->superview())
        return;
    // The bar starts at the top, hidden under the nav bar, then animates down. With a 44-point bar
    // below a nav bar ending at 44, its centre moves from y 22 to 66.
    bar->setCenter({ bar->bounds().width() / 2, bar->bounds().height() / 2 });
    view()->insertSubviewBelowSubview(bar, m_navBar.get());
    plat::ViewAnimation::beginAnimations("");
    bar->setCenter({ bar->center().x, m_navBar->frame().maxY() + bar->bounds().height() / 2 });
    plat::ViewAnimation::commitAnimations();
}

bool TwOAuthTwitterController::shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
    plat::WebViewNavigationType navigationType)
{
    std::string body;
    if (request.httpBody())
        body.assign(request.httpBody()->begin(), request.httpBody()->end());
    // A form post whose body contains "cancel=" or "deny=" counts as a refusal, and the submission
    // is not loaded.
    if (body.find("cancel=") != std::string::npos || body.find("deny=") != std::string::npos) {
        denied();
        return false;
    }
    if (navigationType != plat::WebViewNavigationType::Other)
        webView.setAlpha(0.1);
    return true;
}

void TwOAuthTwitterController::webViewDidStartLoad(plat::WebView&)
{
    // This is recorded even before loadView, which reads it to show the blocker for the first
    // load.
    m_loading = true;
    if (!m_blockerView)
        return;
    plat::ViewAnimation::beginAnimations("");
    m_blockerView->setAlpha(1);
    plat::ViewAnimation::commitAnimations();
}

void TwOAuthTwitterController::webViewDidFinishLoad(plat::WebView& webView)
{
    m_loading = false;
    if (m_firstLoad) {
        std::weak_ptr<plat::WebView> weakWebView = m_webView;
        // The scroll is posted to a later run-loop pass, and it is skipped if the web view is
        // already gone.
        plat::RunLoop::current().post([weakWebView] {
            if (auto page = weakWebView.lock())
                page->stringByEvaluatingJavaScriptFromString("window.scrollBy(0,200)");
        });
        m_firstLoad = false;
    } else {
        if (auto pin = locateAuthPinInWebView(webView)) {
            // Returning early leaves the blocker shown and the page dimmed while the flow
            // finishes.
            gotPin(*pin);
            return;
        }
        // A page with no forms gets the copy prompt, and a copied PIN then arrives through
        // pasteboardChanged.
        if (webView.stringByEvaluatingJavaScriptFromString("document.forms.length") == "0")
            showPinCopyPrompt();
    }
    if (m_blockerView) {
        plat::ViewAnimation::beginAnimations("");
        m_blockerView->setAlpha(0);
        plat::ViewAnimation::commitAnimations();
    }
    // A redirect that is still loading keeps the page hidden; otherwise the page is shown fully.
    m_webView->setAlpha(m_webView->isLoading() ? 0 : 1);
}

void TwOAuthTwitterController::didFailLoadWithError(plat::WebView&, const plat::Error& error)
{
    // A load the web view stopped itself (a newer page, a refused redirect)
    // is no failure of Twitter's.
    if ((error.domain == plat::URLError::kDomain && error.code == plat::URLError::kCancelled)
        || (error.domain == plat::WebView::kWebKitErrorDomain && error.code == plat::WebView::kFrameLoadInterruptedError))
        return;
    // m_loading is cleared even when the flow has already ended; a real failure is reported once
    // and the screen is dismissed at once.
    m_loading = false;
    if (m_finished)
        return;
    m_finished = true;
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->OAuthTwitterControllerFailedToLoad(*this, error);
    dismissAfter(0);
}
