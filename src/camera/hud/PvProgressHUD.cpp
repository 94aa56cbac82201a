/*
 * Implements a progress overlay that covers its parent view and draws a rounded, translucent box
 * holding an indicator, a title and a multi-line details label. Setters store each property under
 * a mutex and apply it to the subviews on the main thread, so they can be called from any thread.
 * Showing can be held back by a grace time and hiding by a minimum show time, each through a
 * one-shot timer that holds the HUD weakly. Each hide path ends in done(), which tells the
 * delegate and can remove the HUD. layoutSubviews measures the content and stores the box size
 * that drawRect fills.
 */
#include "src/camera/hud/PvProgressHUD.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Gradient.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/hud/PvRoundProgressView.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

// The HUD takes the view's bounds before it is added; show() then fades it in or starts the grace
// timer.
std::shared_ptr<PvProgressHUD> PvProgressHUD::showHUDAddedTo(const std::shared_ptr<plat::View>& view, bool animated)
{
    auto hud = createWithView(*view);
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

// Only the topmost HUD, the last in subview order, is hidden, and it is marked to leave the view
// once hidden. Returns false when the view holds none.
bool PvProgressHUD::hideHUDForView(plat::View& view, bool animated)
{
    auto hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

// Returns how many were found; with none, the view is left unchanged.
std::size_t PvProgressHUD::hideAllHUDsForView(plat::View& view, bool animated)
{
    auto huds = allHUDsForView(view);
    for (const auto& hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return huds.size();
}

std::shared_ptr<PvProgressHUD> PvProgressHUD::HUDForView(plat::View& view)
{
    auto huds = allHUDsForView(view);
    return huds.empty() ? nullptr : huds.back();
}

// Only direct subviews are searched, in subview order, so HUDs nested deeper are not found.
std::vector<std::shared_ptr<PvProgressHUD>> PvProgressHUD::allHUDsForView(plat::View& view)
{
    std::vector<std::shared_ptr<PvProgressHUD>> huds;
    for (const auto& subview : view.subviews()) {
        if (auto hud = std::dynamic_pointer_cast<PvProgressHUD>(subview))
            huds.push_back(hud);
    }
    return huds;
}

PvProgressHUD::PvProgressHUD(const plat::Rect& frame)
    : plat::View(frame)
{
    // Flexible margins keep the HUD in place as the parent resizes; layoutSubviews also resets its
    // frame to the parent's bounds.
    setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(plat::Color::clearColor());
    // The HUD starts invisible; only showUsingAnimation raises the alpha.
    setAlpha(0);
    // The labels are made first, so the layout has both of them from the start; the indicator then
    // matches whatever mode the fields start with.
    setupLabels();
    updateIndicators();
    m_orientationObserver = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
        plat::Device::kOrientationDidChangeNotification, [this](const plat::Notification&) { deviceOrientationDidChange(); }));
}

std::shared_ptr<PvProgressHUD> PvProgressHUD::createWithView(plat::View& view)
{
    auto hud = std::make_shared<PvProgressHUD>(view.bounds());
    // Only a window parent gets the orientation transform; for any other parent the HUD just
    // follows its bounds, as deviceOrientationDidChange also does.
    if (dynamic_cast<plat::Window*>(&view))
        hud->setTransformForCurrentOrientation(false);
    return hud;
}

PvProgressHUD::~PvProgressHUD()
{
    // Pending grace and minimum-show timers are stopped, so neither fires for a HUD being
    // destroyed.
    if (m_graceTimer)
        m_graceTimer->invalidate();
    if (m_minShowTimer)
        m_minShowTimer->invalidate();
}

void PvProgressHUD::setupLabels()
{
    // Both labels get the same white, centred, clear-backed setup and the HUD's full bounds;
    // layoutSubviews later gives each one its measured frame.
    for (auto* slot : { &m_label, &m_detailsLabel }) {
        auto label = std::make_shared<plat::Label>(bounds());
        label->setAdjustsFontSizeToFitWidth(false);
        label->setTextAlignment(plat::TextAlignment::Center);
        label->setOpaque(false);
        label->setBackgroundColor(plat::Color::clearColor());
        label->setTextColor(plat::Color::whiteColor());
        addSubview(label);
        *slot = label;
    }
    m_label->setFont(labelFont());
    m_label->setText(labelText());
    m_detailsLabel->setFont(detailsLabelFont());
    m_detailsLabel->setText(detailsLabelText());
    // Zero lines lets the details text wrap onto as many lines as the constraint in layoutSubviews
    // allows.
    m_detailsLabel->setNumberOfLines(0);
}

void PvProgressHUD::updateIndicators()
{
    Mode current = mode();
    if (current == Mode::Indeterminate) {
        // Each branch replaces the indicator only when the current one is of the wrong kind, so
        // repeated updates in the same mode keep the running spinner, or the progress view and its
        // value.
        if (!std::dynamic_pointer_cast<plat::ActivityIndicatorView>(m_indicator)) {
            if (m_indicator)
                m_indicator->removeFromSuperview();
            auto spinner = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorView::Style::WhiteLarge);
            spinner->startAnimating();
            m_indicator = spinner;
            addSubview(spinner);
        }
    } else if (current == Mode::Determinate || current == Mode::AnnularDeterminate) {
        if (!std::dynamic_pointer_cast<PvRoundProgressView>(m_indicator)) {
            if (m_indicator)
                m_indicator->removeFromSuperview();
            m_indicator = std::make_shared<PvRoundProgressView>();
            addSubview(m_indicator);
        }
        // Only ever switched on: going back to the pie keeps the ring.
        if (current == Mode::AnnularDeterminate)
            std::static_pointer_cast<PvRoundProgressView>(m_indicator)->setAnnular(true);
    } else if (current == Mode::CustomView) {
        // The custom view is compared by identity: setting the same view again does nothing, and a
        // null custom view leaves no indicator.
        auto custom = customView();
        if (m_indicator != custom) {
            if (m_indicator)
                m_indicator->removeFromSuperview();
            m_indicator = custom;
            if (custom)
                addSubview(custom);
        }
    } else {
        // Any other mode shows no indicator.
        if (m_indicator)
            m_indicator->removeFromSuperview();
        m_indicator.reset();
    }
}

// The observed properties.

PvProgressHUD::Mode PvProgressHUD::mode() const
{
    // Each getter copies the value under the lock, so a reader on the main thread never sees a
    // string or view pointer half written by a setter on another thread.
    std::lock_guard lock(m_propertyMutex);
    return m_mode;
}
std::shared_ptr<plat::View> PvProgressHUD::customView() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_customView;
}
std::optional<std::string> PvProgressHUD::labelText() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_labelText;
}
std::optional<std::string> PvProgressHUD::detailsLabelText() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_detailsLabelText;
}
plat::Font PvProgressHUD::labelFont() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_labelFont;
}
plat::Font PvProgressHUD::detailsLabelFont() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_detailsLabelFont;
}
float PvProgressHUD::progress() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_progress;
}

void PvProgressHUD::setMode(Mode mode)
{
    {
        // The lock is released before propertyChanged, because updateUIForKey reads the value back
        // through a locking getter and would otherwise take the same mutex again.
        std::lock_guard lock(m_propertyMutex);
        m_mode = mode;
    }
    propertyChanged(Key::Mode);
}

void PvProgressHUD::setCustomView(std::shared_ptr<plat::View> view)
{
    {
        std::lock_guard lock(m_propertyMutex);
        m_customView = std::move(view);
    }
    propertyChanged(Key::CustomView);
}

void PvProgressHUD::setLabelText(std::optional<std::string> text)
{
    {
        std::lock_guard lock(m_propertyMutex);
        m_labelText = std::move(text);
    }
    propertyChanged(Key::LabelText);
}

void PvProgressHUD::setDetailsLabelText(std::optional<std::string> text)
{
    {
        std::lock_guard lock(m_propertyMutex);
        m_detailsLabelText = std::move(text);
    }
    propertyChanged(Key::DetailsLabelText);
}

void PvProgressHUD::setLabelFont(const plat::Font& font)
{
    {
        std::lock_guard lock(m_propertyMutex);
        m_labelFont = font;
    }
    propertyChanged(Key::LabelFont);
}

void PvProgressHUD::setDetailsLabelFont(const plat::Font& font)
{
    {
        std::lock_guard lock(m_propertyMutex);
        m_detailsLabelFont = font;
    }
    propertyChanged(Key::DetailsLabelFont);
}

void PvProgressHUD::setProgress(float progress)
{
    {
        std::lock_guard lock(m_propertyMutex);
        m_progress = progress;
    }
    propertyChanged(Key::Progress);
}

void PvProgressHUD::propertyChanged(Key key)
{
    // On the main thread the change applies at once; from other threads it is posted. Several
    // quick sets may then run later, and each one reads the newest value.
    if (plat::RunLoop::isMainThread()) {
        updateUIForKey(key);
        return;
    }
    // Views are touched on the main thread only; the HUD lives until then.
    plat::dispatchAsyncMain([hud = self(), key] { hud->updateUIForKey(key); });
}

void PvProgressHUD::updateUIForKey(Key key)
{
    // Mode and custom view both rebuild the indicator; text and font changes go straight to their
    // label, and all of these then relayout and redraw.
    switch (key) {
    case Key::Mode:
    case Key::CustomView:
        updateIndicators();
        break;
    case Key::LabelText:
        m_label->setText(labelText());
        break;
    case Key::LabelFont:
        m_label->setFont(labelFont());
        break;
    case Key::DetailsLabelText:
        m_detailsLabel->setText(detailsLabelText());
        break;
    case Key::DetailsLabelFont:
        m_detailsLabel->setFont(detailsLabelFont());
        break;
    // Progress only updates a round progress view and returns early, skipping the relayout and
    // redraw. In other modes the value is only stored.
    case Key::Progress:
        if (auto round = std::dynamic_pointer_cast<PvRoundProgressView>(m_indicator))
            round->setProgress(progress());
        return;
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// Showing and hiding.

void PvProgressHUD::show(bool animated)
{
    // The animation choice is remembered so that the grace timer and cleanUp reuse it.
    m_useAnimation = animated;
    // With a grace time, showing waits; a newer show restarts the wait instead of adding a second
    // timer.
    if (m_graceTime > 0) {
        if (m_graceTimer)
            m_graceTimer->invalidate();
        std::weak_ptr<plat::View> weakSelf = weak_from_this();
        // The timer holds the HUD weakly, so a HUD released during the wait is never shown.
        m_graceTimer = plat::Timer::scheduled(m_graceTime, false, [weakSelf](plat::Timer&) {
            if (auto hud = std::static_pointer_cast<PvProgressHUD>(weakSelf.lock()))
                hud->handleGraceTimer();
        });
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(m_useAnimation);
}

// Because of the task check, a plain show() with a grace time never appears unless
// showWhileExecuting set the flag.
void PvProgressHUD::handleGraceTimer()
{
    // The grace time only holds back the HUD of a task still running.
    if (m_taskInProgress) {
        setNeedsDisplay();
        showUsingAnimation(m_useAnimation);
    }
}

void PvProgressHUD::hide(bool animated)
{
    m_useAnimation = animated;
    // The start time is set only once the HUD has shown, so a HUD still in its grace time hides at
    // once. Example: with a minimum show time of 1.0 s and 0.3 s shown, the hide is put off by 0.7
    // s.
    if (m_minShowTime > 0 && m_showStarted) {
        double shown = plat::Clock::now() - *m_showStarted;
        if (shown < m_minShowTime) {
            if (m_minShowTimer)
                m_minShowTimer->invalidate();
            std::weak_ptr<plat::View> weakSelf = weak_from_this();
            // The deferred hide uses the animation flag current when it fires, not the one passed
            // to this call.
            m_minShowTimer = plat::Timer::scheduled(m_minShowTime - shown, false, [weakSelf](plat::Timer&) {
                if (auto hud = std::static_pointer_cast<PvProgressHUD>(weakSelf.lock()))
                    hud->hideUsingAnimation(hud->m_useAnimation);
            });
            return;
        }
    }
    hideUsingAnimation(m_useAnimation);
}

void PvProgressHUD::hideAfterDelay(bool animated, double delay)
{
    std::weak_ptr<plat::View> weakSelf = weak_from_this();
    // The timer is not kept, so each call adds its own timer and each one calls hide.
    plat::Timer::scheduled(delay, false, [weakSelf, animated](plat::Timer&) {
        if (auto hud = std::static_pointer_cast<PvProgressHUD>(weakSelf.lock()))
            hud->hide(animated);
    });
}

void PvProgressHUD::showUsingAnimation(bool animated)
{
    // Alpha restarts at 0. For the zoom type the box starts at 1.5 times its size on top of the
    // orientation rotation, and the animation settles it back to the rotation alone.
    setAlpha(0);
    bool zoom = m_animationType == AnimationType::Zoom;
    if (animated && zoom)
        setTransform(m_rotationTransform.scaled(1.5, 1.5));
    // The start time is taken before the fade, so the minimum show time counts the fade-in too.
    m_showStarted = plat::Clock::now();
    if (!animated) {
        setAlpha(1.0);
        return;
    }
    auto hud = self();
    plat::ViewAnimation::animate(kAnimationDuration, [hud, zoom] {
        hud->setAlpha(1.0);
        if (zoom)
            hud->setTransform(hud->m_rotationTransform);
    });
}

void PvProgressHUD::hideUsingAnimation(bool animated)
{
    // Only a HUD that was shown is animated out; one still in its grace time, or already hidden,
    // goes straight to done().
    if (animated && m_showStarted) {
        auto hud = self();
        bool zoom = m_animationType == AnimationType::Zoom;
        plat::ViewAnimation::animate(
            kAnimationDuration,
            [hud, zoom] {
                // done() then sets the alpha to 0 once the animation completes.
                hud->setAlpha(0.02);
                if (zoom)
                    hud->setTransform(hud->m_rotationTransform.scaled(0.5, 0.5));
            },
            [hud](bool) { hud->done(); });
    } else {
        setAlpha(0);
        done();
    }
    // Clearing the start time makes a later hide skip both the minimum show time and the
    // animation.
    m_showStarted.reset();
}

void PvProgressHUD::done()
{
    // The strong reference keeps the HUD alive through the delegate call and removeFromSuperview,
    // either of which may drop the last other reference.
    auto keepAlive = self();
    setAlpha(0);
    if (auto listener = m_delegate.lock())
        listener->hudWasHidden(*this);
    if (m_removeFromSuperViewOnHide)
        removeFromSuperview();
}

void PvProgressHUD::showWhileExecuting(std::function<void()> task, bool animated)
{
    // The flag is set before show(), so a grace timer that fires sees the task as running.
    m_taskInProgress = true;
    m_useAnimation = animated;
    // The task runs on its own detached thread, and the closure's reference keeps the HUD alive
    // until the task finishes.
    std::thread([hud = self(), task = std::move(task)]() mutable {
        task();
        // Resetting the task releases whatever it captured on the worker thread, before the
        // hand-off.
        task = nullptr;
        // The last reference goes on the main thread, after the clean-up.
        plat::dispatchAsyncMain([hud = std::move(hud)] { hud->cleanUp(); });
    }).detach();
    show(animated);
}

void PvProgressHUD::cleanUp()
{
    // Clearing the flag stops a still-pending grace timer from showing the HUD.
    m_taskInProgress = false;
    m_indicator.reset();
    hide(m_useAnimation);
}

// Orientation.

void PvProgressHUD::setTransformForCurrentOrientation(bool animated)
{
    // The HUD first takes the parent's bounds, then swaps width and height for a quarter turn so
    // that, once rotated, it still covers the parent; 320×480 becomes 480×320.
    if (auto* parent = superview())
        setBounds(parent->bounds());
    double angle = 0;
    switch (plat::Application::sharedApplication().statusBarOrientation()) {
    case plat::InterfaceOrientation::LandscapeLeft:
        angle = -std::numbers::pi / 2;
        break;
    case plat::InterfaceOrientation::LandscapeRight:
        angle = std::numbers::pi / 2;
        break;
    case plat::InterfaceOrientation::PortraitUpsideDown:
        angle = std::numbers::pi;
        break;
    default:
        break;
    }
    if (angle == std::numbers::pi / 2 || angle == -std::numbers::pi / 2) {
        plat::Rect current = bounds();
        setBounds({ 0, 0, current.height(), current.width() });
    }
    // The rotation is stored so that the zoom animations can scale on top of it.
    m_rotationTransform = plat::AffineTransform::makeRotation(static_cast<float>(angle));
    if (animated)
        plat::ViewAnimation::beginAnimations("PvProgressHUDOrientation");
    setTransform(m_rotationTransform);
    if (animated)
        plat::ViewAnimation::commitAnimations();
}

void PvProgressHUD::deviceOrientationDidChange()
{
    auto* parent = superview();
    if (!parent)
        return;
    // A window parent is rotated; any other parent only passes on its new bounds and asks for a
    // redraw.
    if (dynamic_cast<plat::Window*>(parent)) {
        setTransformForCurrentOrientation(true);
    } else {
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
}

// Layout and drawing.

void PvProgressHUD::layoutSubviews()
{
    // The HUD refits itself to the parent on every layout, so the sizes below are the parent's
    // bounds.
    plat::View::layoutSubviews();
    if (auto* parent = superview())
        setFrame(parent->bounds());
    plat::Rect all = bounds();
    double width = all.width();
    double height = all.height();
    double margin = m_margin;
    // Content is limited to the width less four margins: a width of 320 with margin 20 gives 240.
    double maxWidth = width - 4 * margin;
    plat::Size total;

    plat::Size indicatorSize = m_indicator ? m_indicator->bounds().size : plat::Size();
    // Only the indicator's width is clamped; its height is used as it is.
    indicatorSize.width = std::min(indicatorSize.width, maxWidth);
    total.width = std::max(total.width, indicatorSize.width);
    total.height += indicatorSize.height;

    // No text measures nothing, not one empty line.
    plat::Size labelSize = m_label->text() && !m_label->text()->empty() ? plat::sizeWithFont(*m_label->text(), m_label->font()) : plat::Size();
    labelSize.width = std::min(labelSize.width, maxWidth);
    total.width = std::max(total.width, labelSize.width);
    total.height += labelSize.height;
    // kPadding goes between the indicator and the title only when both have height.
    if (labelSize.height > 0 && indicatorSize.height > 0)
        total.height += kPadding;

    // The details get the height left after the indicator and the title, less one padding and four
    // margins.
    plat::Size detailsConstraint { maxWidth, height - total.height - kPadding - 4 * margin };
    plat::Size detailsSize = m_detailsLabel->text() && !m_detailsLabel->text()->empty()
        ? plat::sizeWithFontConstrainedToSize(*m_detailsLabel->text(), m_detailsLabel->font(), detailsConstraint, m_detailsLabel->lineBreakMode())
        : plat::Size();
    total.width = std::max(total.width, detailsSize.width);
    total.height += detailsSize.height;
    bool detailsPadded = detailsSize.height > 0 && (indicatorSize.height > 0 || labelSize.height > 0);
    if (detailsPadded)
        total.height += kPadding;

    // Two margins pad the content out to the box size.
    total.width += 2 * margin;
    total.height += 2 * margin;

    // The first row starts at the box's top plus one margin. The box is centred vertically,
    // rounded to a whole point and moved by m_yOffset. Example: height 480, box 200 and margin 20
    // give 140 + 20 = 160.
    double y = std::round((height - total.height) / 2) + margin + m_yOffset;
    double xOffset = m_xOffset;
    if (m_indicator) {
        // Each row is centred horizontally on its own width and then moved by the x offset.
        m_indicator->setFrame({ std::round((width - indicatorSize.width) / 2) + xOffset, y, indicatorSize.width, indicatorSize.height });
    }
    y += indicatorSize.height;
    if (labelSize.height > 0 && indicatorSize.height > 0)
        y += kPadding;
    m_label->setFrame({ std::round((width - labelSize.width) / 2) + xOffset, y, labelSize.width, labelSize.height });
    y += labelSize.height;
    if (detailsPadded)
        y += kPadding;
    m_detailsLabel->setFrame({ std::round((width - detailsSize.width) / 2) + xOffset, y, detailsSize.width, detailsSize.height });

    // A square box takes the larger side on each axis only where that side fits within the view
    // less two margins; otherwise that axis keeps its own size. Example: 160×120 in 320×480 with
    // margin 20 becomes 160×160.
    if (m_square) {
        double side = std::max(total.width, total.height);
        if (side <= width - 2 * margin)
            total.width = side;
        if (side <= height - 2 * margin)
            total.height = side;
    }
    // The minimum size applies after squaring, so it can make a square box unequal again.
    total.width = std::max(total.width, m_minSize.width);
    total.height = std::max(total.height, m_minSize.height);
    // drawRect reads this size for the box; the subviews above were placed from the size before
    // squaring and the minimum, around the same centre.
    m_size = total;
}

void PvProgressHUD::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    plat::Rect all = bounds();
    if (m_dimBackground) {
        // The radial gradient runs from clear at the centre to 75% black at a radius of the
        // shorter side; drawing past the end location fills the corners with the darkest shade.
        plat::Gradient gradient({ plat::Color::withWhite(0, 0), plat::Color::withWhite(0, 0.75) }, { 0, 1 });
        plat::Point centre { all.width() / 2, all.height() / 2 };
        context.drawRadialGradient(gradient, centre, 0, centre, std::min(all.width(), all.height()), plat::Gradient::DrawsAfterEndLocation);
    }
    // The box is centred the same way layoutSubviews centred the content, offsets included.
    plat::Rect box { std::round((all.width() - m_size.width) / 2) + m_xOffset, std::round((all.height() - m_size.height) / 2) + m_yOffset,
        m_size.width, m_size.height };
    constexpr double radius = 10;
    constexpr double pi = std::numbers::pi;
    // The box is black at the HUD's opacity.
    context.setFillColor(plat::Color::withWhite(0, m_opacity));
    // The four arcs of radius 10 go top-right, bottom-right, bottom-left, top-left, each a quarter
    // turn, and each joins the current point with a straight edge, giving a rounded rectangle.
    context.moveToPoint({ box.x() + radius, box.y() });
    context.addArc({ box.maxX() - radius, box.y() + radius }, radius, 3 * pi / 2, 0, false);
    context.addArc({ box.maxX() - radius, box.maxY() - radius }, radius, 0, pi / 2, false);
    context.addArc({ box.x() + radius, box.maxY() - radius }, radius, pi / 2, pi, false);
    context.addArc({ box.x() + radius, box.y() + radius }, radius, pi, 3 * pi / 2, false);
    context.closePath();
    context.fillPath();
}
