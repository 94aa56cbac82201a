/*
 * Tests the slide-to-choose control on a 480 × 320 window, driven by a virtual clock and injected
 * touches. A slider has a centre button and left and right side views. RecordingDelegate records
 * each choice passed to sliderDidSelect, and the three execute blocks record their side. Tests
 * check which side a drag or tap selected, whether the button springs back, how the ratio is
 * clamped and the wait between choices. Other tests replace parts through the delegate and sample
 * drawn pixels.
 */
#include "src/camera/slider/SlSlider.hpp"

#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/slider/SlCenterView.hpp"
#include "src/camera/slider/SlSideView.hpp"
#include "src/camera/slider/SlSliderTrack.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class RecordingDelegate : public SlSliderDelegate {
public:
    void sliderDidSelect(SlSlider&, int choice) override { choices.push_back(choice); }
    std::vector<int> choices;
};

struct SliderOnWindow {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 }) };
    std::shared_ptr<RecordingDelegate> listener { std::make_shared<RecordingDelegate>() };
    std::shared_ptr<SlSlider> slider;
    std::vector<std::string> blocks;
    plat::TouchInjector finger { *window };

    // A null delegate means the recording listener is used, so its choices can be read.
    explicit SliderOnWindow(std::shared_ptr<SlSliderDelegate> delegate = nullptr)
    {
        window->makeKeyAndVisible();
        std::shared_ptr<SlSliderDelegate> used = delegate ? delegate : std::static_pointer_cast<SlSliderDelegate>(listener);
        // The slider sits at x 40, y 100, size 400 × 100, so slider-local x adds 40 in window
        // coordinates and its vertical middle is window y 150.
        slider = SlSlider::sliderWithFrame({ 40, 100, 400, 100 }, std::string("Stop"), std::string("Left"), std::string("Right"), used);
        // The blocks capture this, so SliderOnWindow stays where it was built.
        slider->setLeftExecuteBlock([this] { blocks.push_back("left"); });
        slider->setCenterExecuteBlock([this] { blocks.push_back("center"); });
        slider->setRightExecuteBlock([this] { blocks.push_back("right"); });
        window->addSubview(slider);
        window->layoutIfNeeded();
    }

    // The window point where the button's centre sits at `ratio`.
    plat::Point pointForRatio(double ratio) const
    {
        // Maps a ratio in −1 … 1 linearly onto the track between the low and high button centres.
        // Ratio 0 gives their midpoint, and 1 gives 40 + high.
        double low = slider->trackLowCenter();
        double high = slider->trackHighCenter();
        return { 40 + low + (ratio / 2 + 0.5) * (high - low), 150 };
    }

    // Presses on the button's centre, moves halfway and then to the target so the drag follows in
    // steps. When lift is false the finger stays down.
    void dragTo(double ratio, bool lift = true)
    {
        // On the button wherever it waits, so the drag follows the finger.
        plat::Point start = slider->centerView()->convertPointToView(
            { slider->centerViewWidth() / 2, slider->centerView()->bounds().height() / 2 }, nullptr);
        finger.touchDown(0, start);
        plat::Point target = pointForRatio(ratio);
        finger.touchMove(0, { (target.x + start.x) / 2, 150 });
        finger.touchMove(0, target);
        if (lift)
            finger.touchUp(0, target);
    }

    // Advances the virtual clock so that spring-backs and the wait after a choice can finish, then
    // pumps the run loop for its full 0.05 s.
    void settle(double seconds)
    {
        clock.advance(seconds);
        lctest::pumpUntil([] { return false; }, 0.05);
    }
};

// Centred as the view-positioning helpers centre: within half a point of the
// middle, with the edges on whole points.
void expectCentredOnWholePoints(const plat::View& view, plat::Point middle)
{
    // Within half a point of the middle on each axis, with the frame's x and y on whole points.
    EXPECT_LE(std::abs(view.center().x - middle.x), 0.5);
    EXPECT_LE(std::abs(view.center().y - middle.y), 0.5);
    EXPECT_EQ(view.frame().x(), std::floor(view.frame().x()));
    EXPECT_EQ(view.frame().y(), std::floor(view.frame().y()));
}

}

// At rest the track fills the slider and the button is centred. The low and high centres lie half
// a button width in from each end, the side views are centred over them at y 10, and the left view
// is transparent.
TEST(SlSliderTest, PartsSitOnTheTrackWithTheButtonInTheMiddle)
{
    SliderOnWindow shown;
    auto& slider = *shown.slider;
    EXPECT_EQ(slider.trackView()->frame(), plat::Rect(0, 0, 400, 100));
    expectCentredOnWholePoints(*slider.centerView(), plat::Point(200, 50));
    EXPECT_DOUBLE_EQ(slider.trackLowCenter(), slider.centerViewWidth() / 2);
    EXPECT_DOUBLE_EQ(slider.trackHighCenter(), 400 - slider.centerViewWidth() / 2);
    EXPECT_EQ(slider.leftView()->center(), plat::Point(slider.trackLowCenter(), 10));
    EXPECT_EQ(slider.rightView()->center(), plat::Point(slider.trackHighCenter(), 10));
    EXPECT_EQ(slider.leftView()->alpha(), 0.0);
    EXPECT_GT(slider.centerViewWidth(), 148.0) << "title, button and touch margin";

    // Loading adds an animating activity view centred in the button; turning loading off removes
    // it.
    slider.setLoading(true);
    ASSERT_TRUE(slider.centerView()->activityView());
    EXPECT_TRUE(slider.centerView()->activityView()->isAnimating());
    expectCentredOnWholePoints(*slider.centerView()->activityView(),
        plat::Point(slider.centerView()->bounds().width() / 2, slider.centerView()->bounds().height() / 2));
    slider.setLoading(false);
    EXPECT_FALSE(slider.centerView()->activityView());
}

TEST(SlSliderTest, AReleaseInsideTheThresholdSpringsBackAndOneBeyondSelects)
{
    SliderOnWindow shown;
    auto& slider = *shown.slider;

    // Held at 0.79: the slider is highlighted, the ratio and the right view's alpha both follow
    // the drag, and the left view shows at 0.2.
    shown.dragTo(0.79, false);
    EXPECT_TRUE(slider.isHighlighted());
    EXPECT_NEAR(slider.currentSlideRatio(), 0.79, 1e-4);
    EXPECT_NEAR(slider.rightView()->alpha(), 0.79, 1e-4);
    EXPECT_DOUBLE_EQ(slider.leftView()->alpha(), 0.2);
    // Released at 0.79, short of selecting, the button springs straight back to the middle and
    // nothing is chosen.
    shown.finger.touchUp(0, shown.pointForRatio(0.79));
    EXPECT_EQ(slider.currentSlideRatio(), 0.0f);
    expectCentredOnWholePoints(*slider.centerView(), plat::Point(200, 50));
    EXPECT_FALSE(slider.isHighlighted());
    EXPECT_TRUE(shown.listener->choices.empty());

    // Released at −0.81: the left side is chosen and its block runs. Callbacks are suppressed, and
    // the button waits at the side.
    shown.dragTo(-0.81);
    EXPECT_EQ(shown.listener->choices, std::vector<int> { SlSlider::Left });
    EXPECT_EQ(shown.blocks, std::vector<std::string> { "left" });
    EXPECT_TRUE(slider.suppressCallbacks());
    EXPECT_NEAR(slider.currentSlideRatio(), -0.81, 1e-4) << "the button waits at the side";

    // Half a second into the wait, a release at 0.9 selects nothing and springs back at once.
    shown.settle(0.5);
    shown.dragTo(0.9);
    EXPECT_EQ(shown.listener->choices.size(), 1u) << "a second release within the wait selects nothing";
    EXPECT_EQ(slider.currentSlideRatio(), 0.0f) << "and springs back at once";

    // A further 0.4 s (0.9 s in all) ends the wait.
    shown.settle(0.4);
    EXPECT_FALSE(slider.suppressCallbacks());
    shown.dragTo(0.85);
    EXPECT_EQ(shown.listener->choices, (std::vector<int> { SlSlider::Left, SlSlider::Right }));
    // After the right choice, 0.8 s brings the button back to the middle on whole points.
    shown.settle(0.8);
    EXPECT_EQ(slider.currentSlideRatio(), 0.0f);
    expectCentredOnWholePoints(*slider.centerView(), plat::Point(200, 50));
}

TEST(SlSliderTest, DraggingPastTheEndsKeepsTheRatioInRange)
{
    SliderOnWindow shown;
    auto& slider = *shown.slider;
    // Presses at the button's rest point, then drags toward and past the right end of the window.
    shown.finger.touchDown(0, shown.pointForRatio(0));
    for (double x : { 300.0, 420.0, 470.0, 479.0 }) {
        shown.finger.touchMove(0, { x, 150 });
        EXPECT_LE(slider.currentSlideRatio(), 1.0f);
        EXPECT_LE(slider.centerView()->center().x, slider.trackHighCenter());
    }
    // Dragging to window x 1 clamps at the low end the same way.
    shown.finger.touchMove(0, { 1, 150 });
    EXPECT_GE(slider.currentSlideRatio(), -1.0f);
    EXPECT_GE(slider.centerView()->center().x, slider.trackLowCenter());
    // Cancelling the touch selects nothing.
    shown.finger.touchCancel(0);
    EXPECT_TRUE(shown.listener->choices.empty()) << "the button stayed at its last allowed place, short of the end";

    // Placing the button at or beyond the high centre clamps the ratio to 1 and the centre to that
    // point.
    slider.setButtonCenterPosition({ slider.trackHighCenter(), 50 }, false);
    EXPECT_EQ(slider.currentSlideRatio(), 1.0f);
    slider.setButtonCenterPosition({ slider.trackHighCenter() + 1, 50 }, false);
    EXPECT_EQ(slider.currentSlideRatio(), 1.0f);
    EXPECT_EQ(slider.centerView()->center().x, slider.trackHighCenter());
}

TEST(SlSliderTest, ATapNearTheMiddleSelectsTheCentre)
{
    SliderOnWindow shown;
    auto& slider = *shown.slider;
    // A tap at the rest position selects the centre and runs its block.
    shown.finger.tap(shown.pointForRatio(0));
    EXPECT_EQ(shown.listener->choices, std::vector<int> { SlSlider::Center });
    EXPECT_EQ(shown.blocks, std::vector<std::string> { "center" });

    // At ratio 0.19 a tap on the button still selects the centre; at 0.21 it selects nothing.
    slider.updateWithSlideRatio(0.19f);
    slider.tappedCenterView();
    EXPECT_EQ(shown.listener->choices.size(), 2u);
    slider.updateWithSlideRatio(0.21f);
    slider.tappedCenterView();
    EXPECT_EQ(shown.listener->choices.size(), 2u);
}

TEST(SlSliderTest, ADelegateAnsweringNothingStillRunsTheBlocks)
{
    // A delegate of the base type overrides nothing; the default centre view is used, and the
    // blocks still run in order: right after the drag, centre after the tap.
    SliderOnWindow shown(std::make_shared<SlSliderDelegate>());
    EXPECT_EQ(shown.slider->centerView()->className(), "SlCenterView");
    shown.dragTo(0.95);
    shown.settle(1);
    shown.finger.tap(shown.pointForRatio(0));
    EXPECT_EQ(shown.blocks, (std::vector<std::string> { "right", "center" }));
}

TEST(SlSliderTest, ADelegateMayReplaceTheParts)
{
    class Replacing : public SlSliderDelegate {
    public:
        // Only the left view is replaced; the slider uses it and sets the view's back-reference to
        // itself.
        std::shared_ptr<SlSideView> sliderLeftViewForSlider(SlSlider&) override { return left; }
        std::shared_ptr<SlSideView> left { SlSideView::sideViewWithTitle(std::string("Mine")) };
    };
    auto replacing = std::make_shared<Replacing>();
    SliderOnWindow shown(replacing);
    EXPECT_EQ(shown.slider->leftView(), replacing->left);
    EXPECT_EQ(replacing->left->slider(), shown.slider.get());
}

TEST(SlSliderTest, DrawsAGreyButtonOnAFaintTrackWithDotsWhileHighlighted)
{
    SliderOnWindow shown;
    auto& slider = *shown.slider;
    plat::Image picture = plat::Compositor::snapshot(slider, 1);
    plat::Rect button = slider.centerView()->frame();
    // Samples 45 points in from the button's left at its vertical middle: an opaque grey face. A
    // point 5 in from its corner lies in the undrawn touch margin.
    auto face = picture.pixelAt(int(button.x() + 45), int(button.y() + button.height() / 2));
    EXPECT_NEAR(face.red, 179, 2);
    EXPECT_EQ(face.alpha, 255);
    EXPECT_EQ(picture.pixelAt(int(button.x() + 5), int(button.y() + 5)).alpha, 0) << "the touch margin is not drawn";
    plat::Rect line = slider.trackView()->lineRect();
    // One point high between two pixel rows: half of it in each.
    EXPECT_NEAR(picture.pixelAt(int(line.x() + 2), 49).alpha + picture.pixelAt(int(line.x() + 2), 50).alpha, 26, 2)
        << "black at alpha 0.1";
    // Three points left of the line, nothing is drawn at rest.
    EXPECT_EQ(picture.pixelAt(int(line.x() - 3), 50).alpha, 0) << "no dot at rest";

    // Highlighting draws the dots and shows the left view at 0.2. Loading then shows the activity
    // view.
    slider.setHighlightSlider(true);
    picture = plat::Compositor::snapshot(slider, 1);
    EXPECT_NEAR(picture.pixelAt(int(line.x() - 3), 50).alpha, 26, 3) << "the dots show while highlighted";
    EXPECT_DOUBLE_EQ(slider.leftView()->alpha(), 0.2);
    slider.setLoading(true);
    EXPECT_FALSE(slider.centerView()->activityView()->isHidden());
}
