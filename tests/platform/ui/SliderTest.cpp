/*
 * Drives a slider with injected drags in a gesture scene and checks the values it reports: the
 * thumb moves by the finger's travel from where it was grabbed, the value stops at the ends,
 * non-continuous sliders report once at the end, and a drag starting off the thumb is ignored. A
 * last test sets values and images directly to check clamping and track geometry.
 */
#include "platform/ui/Slider.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"
#include "tests/platform/ui/TestImages.hpp"

#include <gtest/gtest.h>

using plat::Control;
using plat::Rect;
using plat::Slider;

namespace {

// A 223-point slider at (110, 110) in the window: the thumb (23 wide) runs
// over 200 points, so each point of drag is 1/200 of the range.
struct SliderScene : uitest::GestureScene {
    // At (10, 10) in a view placed at (100, 100) its window origin is (110, 110). A range of 10 to
    // 30 spread over 200 points of thumb travel makes each point worth 0.1.
    std::shared_ptr<Slider> slider = std::make_shared<Slider>(Rect { 10, 10, 223, 23 });
    std::vector<double> changes;

    SliderScene()
    {
        view->setFrame({ 100, 100, 300, 100 });
        view->addSubview(slider);
        slider->setMinimumValue(10);
        slider->setMaximumValue(30);
        slider->setValue(15);
        slider->addTarget([this](Control&, const plat::Event*) { changes.push_back(slider->value()); }, Control::ValueChanged);
    }
    // The thumb's centre in the window.
    plat::Point thumb() const
    {
        const Rect b = slider->bounds();
        const Rect t = slider->thumbRectForBounds(b, slider->trackRectForBounds(b), slider->value());
        // The thumb's rect is in slider coordinates; adding the slider's window origin of 110
        // gives window points. At value 15 the thumb starts (15 − 10) / 20 × 200 = 50 in, so its
        // centre is 110 + 50 + 11.5.
        return { 110 + t.x() + t.width() / 2, 110 + t.y() + t.height() / 2 };
    }
};

TEST(Slider, TrackedByInjectedTouchesFromWhereTheThumbWasTaken)
{
    SliderScene scene;
    EXPECT_EQ(scene.thumb().x, 110 + 50 + 11.5);
    const plat::Point start { scene.thumb().x + 5, scene.thumb().y }; // off-centre grip
    // 40 points in four steps of 10 move the value 1.0 per step, 16 to 19; grabbing 5 points right
    // of centre does not make the thumb jump.
    scene.fingers.drag(start, { start.x + 40, start.y }, 4, 0.2);
    EXPECT_EQ(scene.changes, (std::vector<double> { 16, 17, 18, 19 }));

    // Past the end it stops at the maximum, and further drags there report
    // nothing new.
    scene.changes.clear();
    scene.clock.advance(1);
    // 400 points to the right overshoot the maximum; both steps clamp to 30, and the value is
    // reported once because the second step does not change it.
    scene.fingers.drag(scene.thumb(), { scene.thumb().x + 400, scene.thumb().y }, 2, 0.1);
    EXPECT_EQ(scene.changes, (std::vector<double> { 30 }));
    EXPECT_EQ(scene.slider->value(), 30);
}

TEST(Slider, NonContinuousReportsOnceAtTheEndAndADragOffTheThumbDoesNothing)
{
    SliderScene scene;
    scene.slider->setContinuous(false);
    // Minus 20 points is minus 2.0, from 15 to 13, and it is reported once, when the finger lifts.
    scene.fingers.drag(scene.thumb(), { scene.thumb().x - 20, scene.thumb().y }, 4, 0.2);
    EXPECT_EQ(scene.changes, (std::vector<double> { 13 }));

    scene.changes.clear();
    scene.clock.advance(1);
    // At value 13 the thumb's centre is 110 + 30 + 11.5 = 151.5, so a drag starting at x 310
    // starts far from the thumb.
    scene.fingers.drag({ 110 + 200, 121 }, { 110 + 20, 121 }, 4, 0.2);
    EXPECT_TRUE(scene.changes.empty());
    EXPECT_EQ(scene.slider->value(), 13);
}

TEST(Slider, ValueIsClampedAndEndImagesShortenTheTrack)
{
    Slider slider(Rect { 0, 0, 200, 23 });
    slider.setValue(5);
    // With the default range the value 5 is clamped to 1; lowering the maximum to 0.5 pulls the
    // value down with it.
    EXPECT_EQ(slider.value(), 1);
    slider.setMaximumValue(0.5);
    EXPECT_EQ(slider.value(), 0.5);
    slider.setMinimumValueImage(uitest::solidImage({ 15, 15 }, plat::Color::redColor()));
    slider.setMaximumValueImage(uitest::solidImage({ 25, 15 }, plat::Color::redColor()));
    const Rect track = slider.trackRectForBounds(slider.bounds());
    // The 15-point minimum image and the 25-point maximum image each take 5 more points of gap, so
    // the track runs from 20 to 200 − 30 = 170.
    EXPECT_EQ(track.x(), 20);
    EXPECT_EQ(track.maxX(), 170);
    // The 15-point-tall image is centred in the 23-point height: (23 − 15) / 2 = 4.
    EXPECT_EQ(slider.minimumValueImageRectForBounds(slider.bounds()), (Rect { 0, 4, 15, 15 }));
    const auto thumb = uitest::solidImage({ 31, 31 }, plat::Color::blueColor());
    slider.setThumbImage(thumb, Control::Normal);
    // At the maximum value the 31-point thumb ends exactly at the track's right end.
    EXPECT_EQ(slider.thumbRectForBounds(slider.bounds(), track, 0.5).maxX(), 170);
}

}
