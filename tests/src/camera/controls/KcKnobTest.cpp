/*
 * Exercises the knob and slider controls inside a window with injected touches, checking clamping,
 * geometry, labels, drags, taps, drawn pixels and empty ranges. ControlFixture builds each control
 * with one shared ValueListener as its delegate and adds it to a 480 × 320 window. Each test reads
 * the values reported to the delegate from listener->values, clearing it before the step it
 * checks. Touches go through a TouchInjector bound to that window, and fingers.wait lets time
 * pass, which the tap tests rely on for the double-tap delay.
 */
#include "src/camera/controls/KcKnob.hpp"
#include "src/camera/controls/KcSlider.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using plat::Point;
using plat::Rect;

// Delegate that appends every reported value in call order, so a test can tell a repeated report
// from no report at all.
class ValueListener : public KcControlDelegate {
public:
    void controlValueDidChange(float value, KcControl&) override { values.push_back(value); }
    std::vector<float> values;
};

struct ControlFixture : ::testing::Test {
    lctest::VirtualClock clock;
    std::shared_ptr<ValueListener> listener = std::make_shared<ValueListener>();
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
    // Declared after window because its initialiser dereferences window, and members are
    // initialised in declaration order.
    plat::TouchInjector fingers { *window };

    // Frames default to a 100 × 100 square, so the centre is (50, 50) and around() with its
    // default radius of 40 stays inside the knob.
    std::shared_ptr<KcKnob> makeKnob(Rect frame = { 0, 0, 100, 100 })
    {
        auto knob = KcKnob::createWithDelegate(listener);
        knob->setFrame(frame);
        window->addSubview(knob);
        return knob;
    }
    std::shared_ptr<KcSlider> makeSlider(Rect frame, bool horizontal = true)
    {
        auto slider = KcSlider::createWithDelegate(listener);
        slider->setIsHorizontalSlider(horizontal);
        slider->setFrame(frame);
        window->addSubview(slider);
        return slider;
    }
    // A point `radius` from the knob's centre at `angle` (radians, y up).
    static Point around(const KcKnob& knob, double angle, double radius = 40)
    {
        // Uses the frame's size but not its origin, so the points are in the knob's own
        // coordinates; the dragged knobs sit at the window origin, where both coordinate systems
        // agree.
        const Point middle { knob.frame().width() / 2, knob.frame().height() / 2 };
        // y is subtracted so positive angles turn anticlockwise on screen; for example, angle 0 at
        // radius 40 on a 100 × 100 knob is (90, 50).
        return { middle.x + radius * std::cos(angle), middle.y - radius * std::sin(angle) };
    }
};

// Where the ring of a knob lies at `degrees` (y-down screen angles).
Point onRing(const KcKnob& knob, double degrees)
{
    // Follows the middle of the value arc: for a 100-wide knob with arc width 15 the radius is 50
    // − 7.5 = 42.5.
    const double radius = knob.bounds().width() / 2 - knob.valueArcWidth() / 2;
    const double angle = degrees * std::numbers::pi / 180;
    // y is added here, so 90 degrees is straight down and 270 is straight up.
    return { knob.bounds().width() / 2 + radius * std::cos(angle), knob.bounds().height() / 2 + radius * std::sin(angle) };
}

plat::Image::Pixel pixelAt(const plat::Image& image, Point point)
{
    // Coordinates are truncated toward zero to get a pixel index.
    return image.pixelAt(int(point.x), int(point.y));
}

}

TEST_F(ControlFixture, SetValueClampsAndAlwaysTellsTheDelegate)
{
    auto knob = makeKnob();
    struct Case {
        float given, stored;
    };
    // 0.4 appears twice, so the second setValue leaves the value unchanged and must still report
    // it once.
    for (Case item : { Case { 1.7f, 1.0f }, Case { -3, 0 }, Case { 0.4f, 0.4f }, Case { 0.4f, 0.4f } }) {
        listener->values.clear();
        knob->setValue(item.given);
        EXPECT_EQ(knob->value(), item.stored);
        EXPECT_EQ(listener->values, (std::vector<float> { item.stored }));
    }
}

TEST_F(ControlFixture, DefaultsAndTheSquareKnob)
{
    // A 120 × 100 frame becomes 120 × 120 and a 30 × 80 frame becomes 80 × 80: the larger side
    // sets both sides and the origin stays.
    auto knob = makeKnob({ 0, 0, 120, 100 });
    EXPECT_EQ(knob->frame(), (Rect { 0, 0, 120, 120 }));
    knob->setFrame({ 5, 5, 30, 80 });
    EXPECT_EQ(knob->frame(), (Rect { 5, 5, 80, 80 }));
    EXPECT_EQ(knob->backgroundColor(), plat::Color::blackColor());
    EXPECT_TRUE(knob->isOpaque());
    EXPECT_FALSE(knob->clipsToBounds());
    EXPECT_EQ(knob->min(), 0);
    EXPECT_EQ(knob->max(), 1);
    EXPECT_FLOAT_EQ(knob->backgroundColorAlpha(), 0.3f);
    EXPECT_EQ(knob->arcStartAngle(), 90);
    EXPECT_EQ(knob->cutoutSize(), 60);
    EXPECT_EQ(knob->valueArcWidth(), 15);
    EXPECT_DOUBLE_EQ(knob->labelFont().pointSize(), 12.5);
    EXPECT_TRUE(knob->labelFont().isBold());
    EXPECT_EQ(knob->gestureRecognizers().size(), 2u);

    // The middle of the range is no turn; the ends are half the sweep away.
    const double sweep = 300 * std::numbers::pi / 180;
    // The rotation is read back from the transform's a and b entries with atan2; value 0 gives
    // −150 degrees, half of the 300-degree sweep.
    knob->setValue(0.5f);
    EXPECT_NEAR(std::atan2(knob->initialTransform().b, knob->initialTransform().a), 0, 1e-7);
    knob->setValue(0);
    EXPECT_NEAR(std::atan2(knob->initialTransform().b, knob->initialTransform().a), -sweep / 2, 1e-6);
    // The inverse mapping: a turn of +150 degrees gives the top of the range, and −75 degrees
    // gives 0.5 − 0.25 = 0.25.
    EXPECT_NEAR(knob->newValueFromTransform(plat::AffineTransform::makeRotation(sweep / 2)), 1.0, 1e-6);
    EXPECT_NEAR(knob->newValueFromTransform(plat::AffineTransform::makeRotation(-sweep / 4)), 0.25, 1e-6);
}

TEST_F(ControlFixture, LabelsCountPercentOfTheRange)
{
    auto knob = makeKnob();
    struct Case {
        float value;
        bool biDirectional;
        const char* text;
    };
    // Unsigned labels show the fraction as a three-digit, zero-padded percent. Bi-directional
    // labels show (fraction − 0.5) × 100, so 0 gives −50%, the middle gives "00%" and the top
    // gives 50%.
    const Case cases[] = {
        { 0.25f, false, "025%" },
        { 0.5f, false, "050%" },
        { 1.0f, false, "100%" },
        { 0, true, "-50%" },
        { 0.5f, true, "00%" },
        { 1.0f, true, "50%" },
    };
    for (const Case& item : cases) {
        knob->setValue(item.value);
        EXPECT_EQ(knob->labelText(item.biDirectional), item.text) << item.value;
    }
    // With min −1 and max 5, value 5 is fraction 1 of the range, so the bi-directional label is
    // still 50%.
    knob->setMin(-1);
    knob->setMax(5);
    knob->setValue(5);
    EXPECT_EQ(knob->labelText(true), "50%");
}

TEST_F(ControlFixture, ADragStepOfATenthIsRefusedAndReanchorsTheDrag)
{
    auto knob = makeKnob();
    knob->setMax(10);
    knob->setValue(5);
    listener->values.clear();
    // A tenth of the 300-degree sweep is 30 degrees, about 0.524 radians, which is worth a step of
    // 1 on the 0…10 range.
    const double tenth = 300 * std::numbers::pi / 180 / 10;

    // Anticlockwise by exactly a tenth of the sweep: a jump.
    fingers.touchDown(0, around(*knob, 0));
    // Turning anticlockwise by exactly that much is refused: the value stays 5 and nothing is
    // reported, but the finger's new position becomes the reference for the drag.
    fingers.touchMove(0, around(*knob, tenth));
    EXPECT_EQ(knob->value(), 5);
    EXPECT_TRUE(listener->values.empty());
    // From where the finger now is, a little less than a tenth is applied.
    fingers.touchMove(0, around(*knob, tenth + tenth * 0.999));
    // From the new reference the finger moves 0.999 of a tenth anticlockwise, so the value drops
    // by 0.999 to 4.001.
    EXPECT_NEAR(knob->value(), 4.001, 1e-4);
    // Clockwise raises the value again.
    fingers.touchMove(0, around(*knob, tenth + tenth * 0.5));
    // The finger moves back clockwise by 0.499 of a tenth from its last point: 4.001 + 0.499 =
    // 4.5.
    EXPECT_NEAR(knob->value(), 4.5, 1e-4);
    fingers.touchUp(0);

    knob->setValue(5);
    fingers.wait(1);
    fingers.touchDown(0, around(*knob, 0));
    // A clockwise move of just under a tenth from 5 is accepted and raises the value to 5.999.
    fingers.touchMove(0, around(*knob, -tenth * 0.999));
    EXPECT_NEAR(knob->value(), 5.999, 1e-4);
    fingers.touchUp(0);
}

TEST_F(ControlFixture, ADoubleTapWaitsAndATripleTapWins)
{
    auto knob = makeKnob();
    knob->setDoubleTapValue(0.2f);
    knob->setTripleTapValue(0.9f);
    knob->setValue(0.5f);

    // After two taps on the upper part of the knob, the double-tap value is not applied at once.
    fingers.tap({ 50, 20 }, 2);
    EXPECT_EQ(knob->value(), 0.5f);
    fingers.wait(0.16);
    EXPECT_EQ(knob->value(), 0.5f);
    // The value changes between 0.16 and 0.18 seconds after the taps, the time the knob waits to
    // rule out a third tap.
    fingers.wait(0.02);
    EXPECT_EQ(knob->value(), 0.2f);

    fingers.wait(1);
    knob->setValue(0.5f);
    fingers.tap({ 50, 20 }, 3);
    // The third tap applies its value at once, and the pending double tap never fires afterwards,
    // as the empty listener after a further second shows.
    EXPECT_EQ(knob->value(), 0.9f);
    listener->values.clear();
    fingers.wait(1);
    EXPECT_EQ(knob->value(), 0.9f);
    EXPECT_TRUE(listener->values.empty());

    // With gestures off, neither the double nor the triple tap changes the value.
    knob->setAllowsGestures(false);
    knob->setValue(0.5f);
    fingers.tap({ 50, 20 }, 2);
    fingers.wait(1);
    fingers.tap({ 50, 20 }, 3);
    fingers.wait(1);
    EXPECT_EQ(knob->value(), 0.5f);
}

TEST_F(ControlFixture, TheRingEndsWhereTheValueDoes)
{
    auto knob = makeKnob();
    // The value text is turned off so that only the ring is drawn at the sampled points.
    knob->setDisplaysValue(false);
    knob->setValue(0.5f);
    // Full blue at full opacity; the track is the same blue at alpha 0.3 over black, about 0.3 ×
    // 255 ≈ 77.
    const plat::Image::Pixel full { 0, 0, 255, 255 };
    plat::Image picture = plat::Compositor::snapshot(*knob, 1);
    // Value 0.5 ends at the top (270 degrees); the track runs on faintly.
    EXPECT_EQ(pixelAt(picture, onRing(*knob, 260)), full);
    // The 60-degree cutout is centred on 90, so the arc starts at 120, and 130 is just past the
    // start; 0.5 of the 300-degree sweep from 120 ends at 270.
    EXPECT_EQ(pixelAt(picture, onRing(*knob, 130)), full);
    const auto track = pixelAt(picture, onRing(*knob, 280));
    EXPECT_NEAR(track.blue, 77, 3);
    EXPECT_EQ(track.red, 0);
    // The cutout at the bottom is left black.
    EXPECT_EQ(pixelAt(picture, onRing(*knob, 90)), (plat::Image::Pixel { 0, 0, 0, 255 }));

    // Bi-directional below the middle: from the top back toward the start.
    knob->setBiDirectional(true);
    knob->setValue(0.25f); // ends at 120 + 75 = 195 degrees
    picture = plat::Compositor::snapshot(*knob, 1);
    // 230 lies between 195 and the top at 270, so it is filled; 170 lies before 195 and 300 lies
    // past the top, so both show only the track.
    EXPECT_EQ(pixelAt(picture, onRing(*knob, 230)), full);
    EXPECT_NEAR(pixelAt(picture, onRing(*knob, 170)).blue, 77, 3);
    EXPECT_NEAR(pixelAt(picture, onRing(*knob, 300)).blue, 77, 3);
}

TEST_F(ControlFixture, SliderHandlesAndDrags)
{
    // A 150-long slider gets a 35 handle, and 300-long sliders get 50 in either orientation.
    EXPECT_EQ(makeSlider({ 0, 0, 150, 40 })->handleSize(), 35);
    auto slider = makeSlider({ 0, 100, 300, 40 });
    EXPECT_EQ(slider->handleSize(), 50);
    EXPECT_EQ(makeSlider({ 400, 0, 40, 300 }, false)->handleSize(), 50);
    EXPECT_EQ(slider->cornerRadius(), 3.0f);

    // Beside the handle (which sits at 0..50): the whole drag is inert.
    listener->values.clear();
    // x 100 is beyond the handle at 0…50, so no hold is set and the later move and lift change
    // nothing.
    fingers.touchDown(0, { 100, 120 });
    EXPECT_EQ(slider->touchHandleOffset(), KcSlider::kNoHold);
    fingers.touchMove(0, { 200, 120 });
    fingers.touchUp(0);
    EXPECT_TRUE(listener->values.empty());
    EXPECT_EQ(slider->value(), 0);

    fingers.wait(1);
    // The touch is 25 into the handle, and that offset is kept: moving to 150 puts the handle's
    // left edge at 125, which is 0.5 of the 300 − 50 = 250 of travel.
    fingers.touchDown(0, { 25, 120 });
    EXPECT_EQ(slider->touchHandleOffset(), 25);
    fingers.touchMove(0, { 150, 120 });
    fingers.touchUp(0);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_EQ(slider->rectForHandle(), (Rect { 125, 0, 50, 40 }));

    // A double tap brings the handle's middle to the tap.
    fingers.wait(1);
    fingers.tap({ 275, 120 }, 2);
    // The tap at 275 centres the handle there, so its left edge is 250, the full travel, giving
    // value 1.
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);

    // Vertical: the value grows upward.
    auto upright = KcSlider::createWithDelegate(listener);
    upright->setFrame({ 0, 0, 40, 300 });
    upright->setValue(0.25f);
    // Value 0 puts the handle's top at 250, so 0.25 puts it at 250 − 0.25 × 250 = 187.5.
    EXPECT_EQ(upright->rectForHandle(), (Rect { 0, 187.5, 40, 50 }));
}

TEST_F(ControlFixture, ARangeOrTrackOfNoLengthGivesNoNaN)
{
    auto knob = makeKnob();
    // A range of zero width reports fraction 0, and so the label 000%, instead of dividing by
    // zero.
    knob->setMin(0.5f);
    knob->setMax(0.5f);
    knob->setValue(0.5f);
    EXPECT_EQ(knob->fraction(), 0);
    EXPECT_EQ(knob->labelText(false), "000%");
    EXPECT_FALSE(std::isnan(knob->newValueFromTransform(knob->initialTransform())));
    // A drag and a snapshot on the empty range must run without producing NaN; the collected
    // values are checked at the end.
    fingers.touchDown(0, around(*knob, 0));
    fingers.touchMove(0, around(*knob, 0.05));
    fingers.touchUp(0);
    plat::Compositor::snapshot(*knob, 1);

    // A slider no longer than its handle.
    auto slider = makeSlider({ 0, 200, 35, 40 });
    // ASSERT because the case below needs the handle to fill the 35-long track exactly, leaving 35
    // − 35 = 0 travel.
    ASSERT_EQ(slider->handleSize(), 35);
    listener->values.clear();
    fingers.wait(1);
    // The touch at 10 falls inside the handle, so the following moves are applied over that zero
    // travel.
    fingers.touchDown(0, { 10, 220 });
    fingers.touchMove(0, { 30, 220 });
    fingers.touchMove(0, { 10, 220 }); // no travel over no track: 0 / 0
    fingers.touchUp(0);
    fingers.wait(1);
    fingers.tap({ 20, 220 }, 2);
    auto flat = makeSlider({ 100, 200, 200, 40 });
    // Max 0 with value 0 leaves a zero range, and the handle then sits at x 0.
    flat->setMax(0);
    flat->setValue(0);
    EXPECT_EQ(flat->rectForHandle().x(), 0);
    plat::Compositor::snapshot(*flat, 1);
    // ASSERT that something was reported, so the NaN loop cannot pass on an empty list; the values
    // come from the knob and all three sliders.
    ASSERT_FALSE(listener->values.empty());
    for (float value : listener->values)
        EXPECT_FALSE(std::isnan(value));
    EXPECT_EQ(slider->value(), 0);
}
