/*
 * Implements the slide-to-select control. The factory constructs the slider first and only then
 * builds its four parts, taking each from the delegate when it offers one, and points them all
 * back at the slider; the destructor clears those pointers and stops the reset timer. While
 * dragging, setButtonCenterPosition turns the button's x into a ratio from -1 to 1 that fades the
 * side captions in. On release, a ratio past ±0.8 selects that side and anything else springs
 * back. A selection tells the delegate, runs the side's block and schedules a return to the middle
 * after the reset delay, blocking further selections until then.
 */
#include "src/camera/slider/SlSlider.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/controls/ViewPositioning.hpp"
#include "src/camera/slider/SlCenterView.hpp"
#include "src/camera/slider/SlSideView.hpp"
#include "src/camera/slider/SlSliderGeometry.hpp"
#include "src/camera/slider/SlSliderTrack.hpp"

#include <cmath>

std::shared_ptr<SlSlider> SlSlider::sliderWithFrame(const plat::Rect& frame, std::optional<std::string> centerTitle,
    std::optional<std::string> leftTitle, std::optional<std::string> rightTitle, std::weak_ptr<SlSliderDelegate> delegate)
{
    // Parts are built only once the slider exists and is shared, because they receive its raw
    // pointer and select later calls weak_from_this.
    auto slider = std::make_shared<SlSlider>(ConstructionToken(), frame, std::move(delegate));
    slider->buildParts(std::move(centerTitle), std::move(leftTitle), std::move(rightTitle));
    return slider;
}

std::shared_ptr<SlSlider> SlSlider::sliderWithFrame(const plat::Rect& frame, std::weak_ptr<SlSliderDelegate> delegate)
{
    return sliderWithFrame(frame, std::nullopt, std::nullopt, std::nullopt, std::move(delegate));
}

SlSlider::SlSlider(ConstructionToken, const plat::Rect& frame, std::weak_ptr<SlSliderDelegate> delegate)
    : plat::View(frame)
    , m_delegate(std::move(delegate))
{
    setBackgroundColor(plat::Color::clearColor());
}

void SlSlider::buildParts(std::optional<std::string> centerTitle, std::optional<std::string> leftTitle, std::optional<std::string> rightTitle)
{
    // The delegate is locked once, so it stays alive for all four questions.
    auto answering = m_delegate.lock();
    if (answering)
        m_centerView = answering->sliderCenterViewForSlider(*this);
    if (!m_centerView)
        m_centerView = SlCenterView::sliderButtonForSlider(this, std::move(centerTitle));
    if (answering)
        m_leftView = answering->sliderLeftViewForSlider(*this);
    if (!m_leftView)
        m_leftView = SlSideView::sideViewWithTitle(std::move(leftTitle));
    if (answering)
        m_rightView = answering->sliderRightViewForSlider(*this);
    if (!m_rightView)
        m_rightView = SlSideView::sideViewWithTitle(std::move(rightTitle));
    if (answering)
        m_trackView = answering->sliderTrackViewForSlider(*this);
    if (!m_trackView)
        m_trackView = SlSliderTrack::sliderTrackForSlider(this);
    // Every part, whether built in or supplied by the delegate, is pointed at this slider here;
    // side views are built with no slider at all.
    for (SlSliderComponent* part : { static_cast<SlSliderComponent*>(m_centerView.get()), static_cast<SlSliderComponent*>(m_leftView.get()),
             static_cast<SlSliderComponent*>(m_rightView.get()), static_cast<SlSliderComponent*>(m_trackView.get()) })
        part->setSlider(this);

    // The track is added first so it draws beneath the button and the captions.
    addSubview(m_trackView);
    addSubview(m_centerView);
    addSubview(m_leftView);
    addSubview(m_rightView);
    ViewPositioning::centerInSuperView(*m_centerView);
    // Starts at ratio 0 with the captions at their resting alpha.
    resetToCenter();
}

SlSlider::~SlSlider()
{
    // Stops any pending reset; its callback also holds only a weak pointer.
    if (m_resetTimer)
        m_resetTimer->invalidate();
    // Parts can outlive the slider, so their raw back pointers are cleared, and their handlers
    // then skip the slider.
    for (SlSliderComponent* part : { static_cast<SlSliderComponent*>(m_centerView.get()), static_cast<SlSliderComponent*>(m_leftView.get()),
             static_cast<SlSliderComponent*>(m_rightView.get()), static_cast<SlSliderComponent*>(m_trackView.get()) })
        if (part)
            part->setSlider(nullptr);
}

double SlSlider::centerViewWidth() const
{
    return m_centerView->frame().width();
}

// For a 320-wide slider and a 148-wide button, low is 74 and high is 246.
double SlSlider::trackLowCenter() const
{
    return m_centerView->frame().width() * 0.5;
}

double SlSlider::trackHighCenter() const
{
    return bounds().width() - m_centerView->frame().width() * 0.5;
}

void SlSlider::setLoading(bool loading)
{
    m_centerView->setLoading(loading);
}

void SlSlider::layoutSubviews()
{
    plat::View::layoutSubviews();
    // Each caption's centre is its offset added to a track end's x, so the default offset puts the
    // captions at (74, 10) and (246, 10) in the example above.
    plat::Point left = m_leftView->itemOffset();
    m_leftView->setCenter({ left.x + trackLowCenter(), left.y });
    plat::Point right = m_rightView->itemOffset();
    m_rightView->setCenter({ right.x + trackHighCenter(), right.y });
}

void SlSlider::resetToCenter()
{
    // Only the centring and the ratio reset are inside the animation block; the highlight change
    // after it is not animated.
    plat::ViewAnimation::beginAnimations(kCenterAnimationID, m_centerView.get());
    ViewPositioning::centerInSuperView(*m_centerView);
    updateWithSlideRatio(0);
    plat::ViewAnimation::commitAnimations();
    // Clearing the flag allows selection again once the wait started by select is over.
    m_suppressCallbacks = false;
    setHighlightSlider(false);
}

void SlSlider::updateWithSlideRatio(float ratio)
{
    m_currentSlideRatio = ratio;
    // Captions rest at alpha 0.2 while highlighted and 0 otherwise, and only a ratio past ±0.2
    // raises one side to |ratio|; for example, 0.744 shows the right caption at 0.744.
    double resting = m_highlighted ? 0.2 : 0;
    m_leftView->setAlpha(resting);
    m_rightView->setAlpha(resting);
    if (ratio > kTapThreshold)
        m_rightView->setAlpha(ratio);
    if (ratio < -kTapThreshold)
        m_leftView->setAlpha(-ratio);
    m_centerView->setNeedsDisplay();
}

void SlSlider::setButtonCenterPosition(plat::Point center, bool)
{
    double low = trackLowCenter();
    double high = trackHighCenter();
    // The high <= low check covers a slider no wider than the button, where the mapping below
    // would divide by zero or by a negative span.
    if (center.x > high || center.x < low || high <= low)
        return;
    m_centerView->setCenter(center);
    // Maps low..high onto -1..1: centre 224 with low 74 and high 246 gives (150/172 - 0.5) × 2 ≈
    // 0.744.
    updateWithSlideRatio(static_cast<float>(((center.x - low) / (high - low) - 0.5) * 2));
}

void SlSlider::setHighlightSlider(bool highlighted)
{
    m_highlighted = highlighted;
    m_centerView->setHighlighted(highlighted);
    m_trackView->setHighlighted(highlighted);
    m_leftView->setHighlighted(highlighted);
    m_rightView->setHighlighted(highlighted);
    // Re-applies the current ratio so the resting caption alpha follows the new highlight state.
    updateWithSlideRatio(m_currentSlideRatio);
}

void SlSlider::select(Choice choice, const Block& block)
{
    // Set before anything else so that a release during the wait cannot select again.
    m_suppressCallbacks = true;
    if (auto listener = m_delegate.lock())
        listener->sliderDidSelect(*this, choice);
    if (block)
        block();
    // Only the latest selection's reset stays scheduled.
    if (m_resetTimer)
        m_resetTimer->invalidate();
    // Weak so the timer never keeps the slider alive; the cast is needed because weak_from_this is
    // typed as a view.
    std::weak_ptr<plat::View> weakSelf = weak_from_this();
    m_resetTimer = plat::Timer::scheduled(kResetDelay, false, [weakSelf](plat::Timer&) {
        if (auto self = std::static_pointer_cast<SlSlider>(weakSelf.lock()))
            self->resetToCenter();
    });
    setHighlightSlider(false);
}

void SlSlider::releaseDragShouldCancel(bool)
{
    double ratio = m_currentSlideRatio;
    // A ratio of -0.85 picks Left and 0.85 picks Right; 0.744, or any release while selection is
    // suppressed, returns the button to the middle.
    if (!m_suppressCallbacks && ratio < -kSelectThreshold) {
        select(Left, m_leftExecuteBlock);
    } else if (!m_suppressCallbacks && ratio > kSelectThreshold) {
        select(Right, m_rightExecuteBlock);
    } else {
        resetToCenter();
        setHighlightSlider(false);
    }
}

void SlSlider::tappedCenterView()
{
    // A tap counts only while the button is within 0.2 of the middle, so a tap at ratio 0.3 after
    // a partial drag is ignored.
    if (std::fabs(static_cast<double>(m_currentSlideRatio)) >= kTapThreshold)
        return;
    if (auto listener = m_delegate.lock())
        listener->sliderDidSelect(*this, Center);
    if (m_centerExecuteBlock)
        m_centerExecuteBlock();
}
