/*
 * Runs a modal web dialog: a panel holding a web view, a close button and a spinner, shown over
 * the key window inside a full-window background view. show loads the server URL built from the
 * parameters, sizes the panel for the interface orientation and, unless the view is invisible,
 * grows it in with a bounce. An invisible dialog appears only a delay after its page finishes
 * loading. Navigations to the redirect scheme end the dialog in success, cancel or error; each
 * outcome reaches the delegate first and then dismiss. m_ended then stops later callbacks, and
 * observers, timers and animations hold the dialog only weakly.
 */
#include "src/social/facebook/FBDialog.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "src/http/json/AltJsonParser.hpp"
#include "src/social/facebook/FBFrictionlessRequestSettings.hpp"
#include "src/social/facebook/FBRequest.hpp"

#include <cmath>
#include <numbers>

namespace {

// The panel is filled with a grey of 0.3 white at 0.8 opacity; the outline uses the same grey,
// fully opaque.
constexpr double kPanelGrey = 0.3;
constexpr double kPanelOpacity = 0.8;
// The close button sits in the top-left corner, 2 points in from each edge.
const plat::Rect kCloseButtonFrame { 2, 2, 29, 29 };

plat::Rect grown(const plat::Rect& rect, double by)
{
    // Moves every edge outward by `by`, or inward when it is negative: grown({10,10,100,100}, 5)
    // is {5,5,110,110}.
    return { rect.x() - by, rect.y() - by, rect.width() + by * 2, rect.height() + by * 2 };
}

plat::InterfaceOrientation currentOrientation()
{
    return plat::Application::sharedApplication().statusBarOrientation();
}

// The platform's turn for each interface orientation on a screen that is
// drawn upright in portrait.
double portraitScreenAngle(plat::InterfaceOrientation orientation)
{
    // Upside-down uses −π, the same turn as π.
    switch (orientation) {
    case plat::InterfaceOrientation::LandscapeRight:
        return std::numbers::pi / 2;
    case plat::InterfaceOrientation::LandscapeLeft:
        return std::numbers::pi * 1.5;
    case plat::InterfaceOrientation::PortraitUpsideDown:
        return -std::numbers::pi;
    case plat::InterfaceOrientation::Portrait:
        break;
    }
    return 0;
}

// Our screen may itself be landscape (the camera's own shape), and then it
// is already upright in the application's landscape-right orientation.
bool screenIsLandscape()
{
    auto bounds = plat::Screen::mainScreen().bounds();
    return bounds.width() > bounds.height();
}

}

// The web view holds its delegate weakly; this small object forwards to the
// dialog that owns both.
class FBDialog::WebDelegate : public plat::WebViewDelegate {
public:
    // Holds a plain reference, so it must not call back after the dialog is gone; the destructor
    // clears the web view's delegate for that reason.
    explicit WebDelegate(FBDialog& dialog)
        : m_dialog(dialog) { }

    bool shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
        plat::WebViewNavigationType type) override
    {
        return m_dialog.webViewShouldStartLoad(webView, request, type);
    }
    void webViewDidFinishLoad(plat::WebView& webView) override { m_dialog.webViewDidFinishLoad(webView); }
    void didFailLoadWithError(plat::WebView& webView, const plat::Error& error) override
    {
        m_dialog.webViewDidFailLoadWithError(webView, error);
    }

private:
    FBDialog& m_dialog;
};

// No URL, parameters, delegate or frictionless settings, but the panel is still built.
FBDialog::FBDialog()
{
    buildPanel();
}

FBDialog::FBDialog(std::string url, plat::Dictionary params, bool isViewInvisible,
    std::shared_ptr<FBFrictionlessRequestSettings> frictionlessSettings, std::weak_ptr<FBDialogDelegate> delegate)
    : m_delegate(std::move(delegate))
    , m_params(std::move(params))
    , m_serverURL(std::move(url))
    , m_isViewInvisible(isViewInvisible)
    , m_frictionlessSettings(std::move(frictionlessSettings))
{
    buildPanel();
}

FBDialog::~FBDialog()
{
    // Observers and a waiting show are cancelled so that none of them fires for a dialog being
    // destroyed.
    removeObservers();
    if (m_pendingShow)
        m_pendingShow->invalidate();
    // The delegate is cleared before stopping the load, so no callback reaches WebDelegate from
    // here on.
    m_webView->setDelegate({});
    m_webView->stopLoading();
}

void FBDialog::buildPanel()
{
    // The background is clear because drawRect paints the translucent panel itself.
    setBackgroundColor(plat::Color::clearColor());
    setAutoresizesSubviews(true);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setContentMode(ContentMode::Redraw);

    m_webDelegate = std::make_shared<WebDelegate>(*this);
    // show replaces this frame with one sized to the panel.
    m_webView = std::make_shared<plat::WebView>(plat::Rect { kBorderWidth + 1, kBorderWidth + 1, 480, 480 });
    m_webView->setDelegate(m_webDelegate);
    m_webView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(m_webView);

    m_closeButton = plat::Button::create(plat::Button::Type::Custom);
    // A missing close image only logs a warning; the button still responds to taps.
    if (auto path = plat::Bundle::main().pathForResource(kCloseImageName, {})) {
        if (auto image = plat::Image::fromFile(*path))
            m_closeButton->setImage(*image, plat::Control::Normal);
    } else {
        plat::logWarningf("FBDialog: %s is missing from the bundle", kCloseImageName);
    }
    m_closeButton->setTitleColor(plat::Color::withRed(167.0 / 255, 184.0 / 255, 216.0 / 255), plat::Control::Normal);
    m_closeButton->setTitleColor(plat::Color::whiteColor(), plat::Control::Highlighted);
    m_closeButton->titleLabel()->setFont(plat::Font::boldSystemFont(12));
    m_closeButton->setAutoresizingMask(FlexibleRightMargin | FlexibleBottomMargin);
    // A tap runs cancel, which does nothing once the dialog has ended.
    m_closeButton->addTarget([this](plat::Control&, const plat::Event*) { cancel(); }, plat::Control::TouchUpInside);
    addSubview(m_closeButton);

    m_spinner = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorView::Style::Gray);
    m_spinner->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    addSubview(m_spinner);

    // The background view is created now, but it is only sized and added to the window in
    // showWebView.
    m_modalBackgroundView = std::make_shared<plat::View>();
}

std::shared_ptr<FBDialog> FBDialog::self()
{
    // shared_from_this throws bad_weak_ptr unless a shared_ptr already owns the dialog, so every
    // path through self needs one.
    return std::static_pointer_cast<FBDialog>(shared_from_this());
}

std::string FBDialog::generateURL(const std::string& url, const plat::Dictionary& params)
{
    // With no parameters the URL is returned unchanged, without a "?".
    if (params.empty())
        return url;
    std::string query;
    for (const auto& [name, value] : params) {
        // Data values are skipped, names go in as they are and values are percent-encoded; a value
        // with no string form gives "name=". For example, {q: "x"} gives url?q=x.
        if (value.isData())
            continue;
        if (!query.empty())
            query += '&';
        query += name + "=" + plat::percentEncodeUnreserved(value.stringValue().value_or(std::string()));
    }
    return url + "?" + query;
}

std::optional<std::string> FBDialog::getStringFromUrl(std::string_view url, std::string_view needle)
{
    // An empty needle would match at once, so it is refused.
    if (needle.empty())
        return std::nullopt;
    auto start = url.find(needle);
    if (start == std::string_view::npos)
        return std::nullopt;
    // Only the first occurrence is tested, and it must start a parameter: "error_code=" matches in
    // "#error_code=5", but "code=" there fails because '_' precedes it.
    if (start > 0) {
        char before = url[start - 1];
        if (before != '#' && before != '&' && before != '?')
            return std::nullopt;
    }
    auto valueStart = start + needle.size();
    auto valueEnd = url.find('&', valueStart);
    // The value runs to the next & or to the end: in "?a=1&b=2" the needle "a=" yields "1".
    auto raw = url.substr(valueStart, valueEnd == std::string_view::npos ? std::string_view::npos : valueEnd - valueStart);
    // A value that does not decode is no value: the caller treats it as absent.
    return plat::percentUnescape(raw);
}

void FBDialog::sizeToFitOrientation(bool transform)
{
    // Resetting to identity first means setBounds and setCenter work on the unturned panel.
    if (transform)
        setTransform(plat::AffineTransform::identity());

    plat::Rect frame = plat::Screen::mainScreen().applicationFrame();
    // The panel is a fraction of the application frame, rounded down: with a scale of 0.5, a
    // 320×480 frame gives 160×240.
    double scale = plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Pad
        ? kTabletScale
        : kPhoneScale;
    double width = std::floor(scale * frame.width());
    double height = std::floor(scale * frame.height());
    m_orientation = currentOrientation();
    // The sides are swapped when the interface orientation's shape differs from the screen's,
    // because the transform below turns the panel by a quarter turn.
    if (plat::isLandscape(m_orientation) != screenIsLandscape())
        std::swap(width, height);

    setBounds({ 0, 0, width, height });
    // Centred on the application frame, with the halves rounded up.
    setCenter({ frame.x() + std::ceil(frame.width() / 2), frame.y() + std::ceil(frame.height() / 2) });

    // The rotation is applied last, after bounds and centre were set on the unturned panel.
    if (transform)
        setTransform(transformForOrientation());
}

plat::AffineTransform FBDialog::transformForOrientation() const
{
    // On a landscape screen the landscape-right turn is subtracted, because that orientation is
    // already upright there: landscape-right gives 0 and portrait gives −π/2.
    double angle = portraitScreenAngle(currentOrientation());
    if (screenIsLandscape())
        angle -= portraitScreenAngle(plat::InterfaceOrientation::LandscapeRight);
    // An exact zero gives the identity rather than a zero-angle rotation.
    if (angle == 0)
        return plat::AffineTransform::identity();
    return plat::AffineTransform::makeRotation(angle);
}

void FBDialog::drawRect(plat::GraphicsContext& context, const plat::Rect& rect)
{
    context.saveGState();
    context.setFillColor(plat::Color::withWhite(kPanelGrey, kPanelOpacity));
    context.fillRect(rect);
    context.restoreGState();

    // The outline's height follows the web view's frame plus one, not the rect being drawn.
    plat::Rect frameRect {
        std::ceil(rect.x() + kBorderWidth),
        std::ceil(rect.y() + kBorderWidth) + 1,
        rect.width() - kBorderWidth * 2,
        m_webView->frame().height() + 1,
    };
    context.saveGState();
    context.setStrokeColor(plat::Color::withWhite(kPanelGrey, 1));
    context.setLineWidth(1);
    context.beginPath();
    context.moveToPoint({ frameRect.x(), frameRect.y() });
    context.addLineToPoint({ frameRect.maxX(), frameRect.y() });
    context.addLineToPoint({ frameRect.maxX(), frameRect.maxY() });
    context.addLineToPoint({ frameRect.x(), frameRect.maxY() });
    context.addLineToPoint({ frameRect.x(), frameRect.y() });
    context.strokePath();
    context.restoreGState();
}

void FBDialog::show()
{
    // Loading starts before layout, so an invisible dialog loads without ever appearing.
    load();
    sizeToFitOrientation(false);

    m_closeButton->setFrame(kCloseButtonFrame);
    auto size = bounds().size;
    // The web view is inset kBorderWidth+1 on each side, and the height gets one point back.
    m_webView->setFrame({ kBorderWidth + 1, kBorderWidth + 1, size.width - (kBorderWidth + 1) * 2,
        size.height - (kBorderWidth + 1) * 2 + 1 });

    // An invisible dialog shows neither the spinner nor the panel now; webViewDidFinishLoad
    // schedules the show.
    if (!m_isViewInvisible) {
        showSpinner();
        showWebView();
    }
}

void FBDialog::load()
{
    loadURL(m_serverURL, m_params);
}

void FBDialog::loadURL(const std::string& url, const plat::Dictionary& params)
{
    // A URL that fails to parse leaves m_loadingURL empty and nothing loading.
    m_loadingURL = plat::URL::create(generateURL(url, params));
    if (!m_loadingURL) {
        plat::logWarningf("FBDialog: cannot load %s", url.c_str());
        return;
    }
    m_webView->loadRequest(plat::URLRequest(*m_loadingURL));
}

void FBDialog::showSpinner()
{
    m_spinner->sizeToFit();
    m_spinner->startAnimating();
    // The spinner is centred over the web view.
    m_spinner->setCenter(m_webView->center());
}

void FBDialog::hideSpinner()
{
    m_spinner->stopAnimating();
    m_spinner->setHidden(true);
}

void FBDialog::showWebView()
{
    auto& application = plat::Application::sharedApplication();
    auto window = application.keyWindow();
    // Without a key window the dialog is not shown and no observers are added.
    if (!window) {
        plat::logWarning("FBDialog: no window to show the dialog in");
        return;
    }
    // dialogWillAppear runs before the panel enters the window.
    dialogWillAppear();
    m_modalBackgroundView->setFrame(window->frame());
    m_modalBackgroundView->addSubview(self());
    window->addSubview(m_modalBackgroundView);

    auto base = transformForOrientation();
    // The bounce starts almost invisible: scale 0.001, then 1.1, then 0.9 in bounce1, then 1 in
    // bounce2, each on top of the orientation turn.
    setTransform(base.scaled(0.001, 0.001));
    // Completion handlers capture a weak pointer, so an animation never keeps a released dialog
    // alive.
    std::weak_ptr<FBDialog> weakSelf = self();
    plat::ViewAnimation::animate(
        kBounceGrowDuration, [this, base] { setTransform(base.scaled(1.1, 1.1)); },
        [weakSelf](bool) {
            if (auto dialog = weakSelf.lock())
                dialog->bounce1AnimationStopped();
        });
    addObservers();
}

void FBDialog::bounce1AnimationStopped()
{
    // A dialog dismissed mid-bounce stops here and leaves its fade to dismiss.
    if (m_ended)
        return;
    auto base = transformForOrientation();
    std::weak_ptr<FBDialog> weakSelf = self();
    plat::ViewAnimation::animate(
        kBounceSettleDuration, [this, base] { setTransform(base.scaled(0.9, 0.9)); },
        [weakSelf](bool) {
            if (auto dialog = weakSelf.lock())
                dialog->bounce2AnimationStopped();
        });
}

void FBDialog::bounce2AnimationStopped()
{
    if (m_ended)
        return;
    auto base = transformForOrientation();
    // The last step returns to the plain orientation transform at full size.
    plat::ViewAnimation::animate(kBounceSettleDuration, [this, base] { setTransform(base); });
}

void FBDialog::updateWebOrientation()
{
    // The page learns its orientation from a body attribute: 90 in landscape, and no attribute in
    // portrait.
    if (plat::isLandscape(currentOrientation()))
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.setAttribute('orientation', 90);");
    else
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
}

void FBDialog::addObservers()
{
    // Earlier registrations are removed first, so showing twice does not double the handlers.
    removeObservers();
    auto& center = plat::NotificationCenter::defaultCenter();
    // The observers hold the dialog weakly: they go with it.
    std::weak_ptr<FBDialog> weakSelf = self();
    m_observers.push_back(center.addObserver(plat::Device::kOrientationDidChangeNotification,
        [weakSelf](const plat::Notification&) {
            if (auto dialog = weakSelf.lock())
                dialog->deviceOrientationDidChange();
        }));
    m_observers.push_back(center.addObserver(plat::Keyboard::kWillShowNotification, [weakSelf](const plat::Notification&) {
        if (auto dialog = weakSelf.lock())
            dialog->keyboardWillShow();
    }));
    m_observers.push_back(center.addObserver(plat::Keyboard::kWillHideNotification, [weakSelf](const plat::Notification&) {
        if (auto dialog = weakSelf.lock())
            dialog->keyboardWillHide();
    }));
}

void FBDialog::removeObservers()
{
    auto& center = plat::NotificationCenter::defaultCenter();
    for (const auto& token : m_observers)
        center.removeObserver(token);
    m_observers.clear();
}

bool FBDialog::shouldRotateToOrientation(plat::InterfaceOrientation orientation) const
{
    // The orientation already laid out is not rotated to again.
    if (orientation == m_orientation)
        return false;
    // Any of the four listed orientations qualifies; any other value does not.
    switch (orientation) {
    case plat::InterfaceOrientation::Portrait:
    case plat::InterfaceOrientation::PortraitUpsideDown:
    case plat::InterfaceOrientation::LandscapeLeft:
    case plat::InterfaceOrientation::LandscapeRight:
        return true;
    }
    return false;
}

void FBDialog::deviceOrientationDidChange()
{
    auto orientation = currentOrientation();
    // No rotation happens while the keyboard is up.
    if (m_showingKeyboard || !shouldRotateToOrientation(orientation))
        return;
    updateWebOrientation();
    double duration = plat::Application::sharedApplication().statusBarOrientationAnimationDuration();
    // The resize runs inside an animation of the status bar's duration.
    plat::ViewAnimation::animate(duration, [this] { sizeToFitOrientation(true); });
}

void FBDialog::keyboardWillShow()
{
    // Only phones in landscape resize: the web view grows by kKeyboardPadding on every side when
    // the keyboard shows, and shrinks back by the same amount when it hides.
    if (plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Phone
        && plat::isLandscape(currentOrientation()))
        m_webView->setFrame(grown(m_webView->frame(), kKeyboardPadding));
    m_showingKeyboard = true;
}

void FBDialog::keyboardWillHide()
{
    if (plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Phone
        && plat::isLandscape(currentOrientation()))
        m_webView->setFrame(grown(m_webView->frame(), -kKeyboardPadding));
    m_showingKeyboard = false;
}

bool FBDialog::webViewShouldStartLoad(plat::WebView&, const plat::URLRequest& request,
    plat::WebViewNavigationType type)
{
    // A request without a URL is refused.
    if (!request.url())
        return false;
    const plat::URL& url = *request.url();
    if (url.scheme() == kRedirectScheme) {
        // A redirect that arrives after the dialog ended is refused and ignored.
        if (m_ended)
            return false;
        // Holds the dialog through the delegate calls and dismiss below.
        auto keep = self();
        std::string text = url.absoluteString();
        std::string_view resourceSpecifier = std::string_view(text).substr(std::string_view(kRedirectScheme).size() + 1);
        if (resourceSpecifier.starts_with("//cancel")) {
            // A cancel that carries error_code= is an error: the code is read as an integer, and
            // error_msg goes into userInfo when present.
            if (auto errorCode = getStringFromUrl(text, "error_code=")) {
                plat::Dictionary userInfo;
                if (auto message = getStringFromUrl(text, "error_msg="))
                    userInfo.set("error_msg", *message);
                std::int64_t code = plat::Value(*errorCode).integerValue();
                dismissWithError(FBRequest::formError(code, std::move(userInfo)), true);
            } else {
                dialogDidCancel(url);
            }
        } else {
            // Any other redirect is a success; frictionless recipients are cached first when those
            // settings are enabled.
            if (m_frictionlessSettings && m_frictionlessSettings->enabled())
                dialogSuccessHandleFrictionlessResponses(url);
            dialogDidSucceed(url);
        }
        // Redirects are always refused, so the web view never navigates to the scheme.
        return false;
    }
    // The dialog's own page, and any navigation that is not a clicked link, load in the web view.
    if (m_loadingURL && url.absoluteString() == m_loadingURL->absoluteString())
        return true;
    if (type != plat::WebViewNavigationType::LinkClicked)
        return true;

    // A followed link leaves the dialog's page for the browser, unless the
    // delegate keeps it in.
    if (auto delegate = m_delegate.lock()) {
        auto mayLeave = delegate->dialogShouldOpenURLInExternalBrowser(*this, url);
        // Only an explicit false from the delegate stops the browser from opening, and then the
        // link is not loaded at all; no answer, or true, opens it in the browser.
        if (mayLeave && !*mayLeave)
            return false;
    }
    plat::Application::sharedApplication().openURL(url.absoluteString());
    // The web view itself never follows a clicked link.
    return false;
}

void FBDialog::webViewDidFinishLoad(plat::WebView&)
{
    if (m_ended)
        return;
    // An invisible dialog shows itself only after a delay that follows a finished load.
    if (m_isViewInvisible) {
        std::weak_ptr<FBDialog> weakSelf = self();
        m_pendingShow = plat::Timer::scheduled(kInvisibleShowDelay, false, [weakSelf](plat::Timer&) {
            if (auto dialog = weakSelf.lock()) {
                // The handle is cleared before showing, so dismiss does not invalidate a timer
                // that has already fired.
                dialog->m_pendingShow.reset();
                dialog->showWebView();
            }
        });
    } else {
        hideSpinner();
    }
    // The page gets the orientation attribute after every finished load.
    updateWebOrientation();
}

void FBDialog::webViewDidFailLoadWithError(plat::WebView&, const plat::Error& error)
{
    if (m_ended)
        return;
    // A load the web view itself interrupted (our own refusal of the
    // redirect) is not a failure of the dialog.
    if (error.domain == plat::WebView::kWebKitErrorDomain && error.code == plat::WebView::kFrameLoadInterruptedError)
        return;
    // Any other load failure ends the dialog with that error.
    dismissWithError(error, true);
}

void FBDialog::dialogSuccessHandleFrictionlessResponses(const plat::URL& url)
{
    auto recipientsText = getStringFromUrl(url.absoluteString(), "frictionless_recipients=");
    if (!recipientsText)
        return;
    AltJsonParser parser;
    // The value must parse as a JSON array; anything else leaves the cache as it was.
    auto recipients = parser.objectWithString(*recipientsText);
    const auto* list = recipients ? recipients->arrayIf() : nullptr;
    if (!list)
        return;
    std::vector<std::string> ids;
    // Items without a string value are skipped.
    for (const auto& item : *list) {
        if (auto text = item.stringValue())
            ids.push_back(*text);
    }
    // Only reached when m_frictionlessSettings is set, as checked in webViewShouldStartLoad.
    m_frictionlessSettings->updateRecipientCacheWithRecipients(std::move(ids));
}

void FBDialog::dialogDidSucceed(const plat::URL& url)
{
    // Holds the dialog so that a delegate dropping its reference cannot destroy it mid-call.
    auto keep = self();
    if (auto delegate = m_delegate.lock())
        delegate->dialogCompleteWithUrl(url);
    dismissWithSuccess(true, true);
}

void FBDialog::dialogDidCancel(const std::optional<plat::URL>& url)
{
    auto keep = self();
    if (auto delegate = m_delegate.lock())
        delegate->dialogDidNotCompleteWithUrl(url);
    dismissWithSuccess(false, true);
}

void FBDialog::cancel()
{
    if (m_ended)
        return;
    // A close tap counts as a cancel with no URL.
    dialogDidCancel(std::nullopt);
}

void FBDialog::dismissWithSuccess(bool success, bool animated)
{
    auto keep = self();
    if (auto delegate = m_delegate.lock()) {
        if (success)
            delegate->dialogDidComplete(*this);
        else
            delegate->dialogDidNotComplete(*this);
    }
    dismiss(animated);
}

void FBDialog::dismissWithError(const plat::Error& error, bool animated)
{
    auto keep = self();
    if (auto delegate = m_delegate.lock())
        delegate->dialogDidFailWithError(*this, error);
    dismiss(animated);
}

void FBDialog::dismiss(bool animated)
{
    // m_ended is set first, so web view callbacks and bounce steps that arrive during the fade do
    // nothing.
    m_ended = true;
    dialogWillDisappear();
    // A show still waiting on its timer is cancelled, so an invisible dialog dismissed before
    // appearing never appears.
    if (m_pendingShow) {
        m_pendingShow->invalidate();
        m_pendingShow.reset();
    }
    m_loadingURL.reset();
    if (!animated) {
        postDismissCleanup();
        return;
    }
    // The animation keeps the panel until it has faded.
    auto keep = self();
    // The completion holds a strong reference, so cleanup runs after the fade even if every other
    // owner has let go.
    plat::ViewAnimation::animate(
        kFadeDuration, [this] { setAlpha(0); },
        [keep](bool) { keep->postDismissCleanup(); });
}

void FBDialog::postDismissCleanup()
{
    // Removes the observers and takes both the panel and its background view out of the window.
    removeObservers();
    removeFromSuperview();
    m_modalBackgroundView->removeFromSuperview();
}
