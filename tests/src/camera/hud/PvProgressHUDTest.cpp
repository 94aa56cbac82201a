/*
 * Tests PvProgressHUD and PvRoundProgressView on a virtual clock. HUDOnView builds a 320 by 480
 * host, a HUD created for it and a delegate counting hudWasHidden calls. settle advances the clock
 * and pumps the run loop, so any timers and animations due by then run. The tests cover grace and
 * minimum show times, how the box sizes around its label and indicator, class-level lookup of a
 * view's HUDs, progress sent from the task thread, the drawn pixels of the box and pie, and
 * turning with the interface orientation.
 */
#include "src/camera/hud/PvProgressHUD.hpp"

#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/hud/PvRoundProgressView.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

class CountingDelegate : public PvProgressHUDDelegate {
public:
    // Counts hides, so tests can tell when a HUD's hide has finished, including one that follows a
    // task.
    void hudWasHidden(PvProgressHUD&) override { ++hidden; }
    int hidden { 0 };
};

struct HUDOnView {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::View> host { std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 480 }) };
    std::shared_ptr<CountingDelegate> listener { std::make_shared<CountingDelegate>() };
    std::shared_ptr<PvProgressHUD> hud;

    HUDOnView()
    {
        hud = PvProgressHUD::createWithView(*host);
        hud->setDelegate(listener);
        host->addSubview(hud);
    }

    void settle(double seconds)
    {
        clock.advance(seconds);
        // The predicate never holds, so the loop is pumped for the whole 0.02 s window.
        lctest::pumpUntil([] { return false; }, 0.02);
    }
};

}

TEST(PvProgressHUDTest, AGraceTimeHoldsBackOnlyATaskThatIsStillRunning)
{
    HUDOnView plain;
    // Without a task the grace timer finds nothing running when it fires, so the HUD stays at
    // alpha 0 and never starts showing.
    plain.hud->setGraceTime(0.5f);
    plain.hud->show(false);
    EXPECT_TRUE(plain.hud->graceTimer());
    plain.settle(0.6);
    EXPECT_EQ(plain.hud->alpha(), 0.0) << "a plain show with a grace time never appears";
    EXPECT_FALSE(plain.hud->showStarted());

    HUDOnView quick;
    quick.hud->setGraceTime(0.5f);
    std::atomic<bool> release { false };
    // The task spins on another thread until released. Releasing it at 0.2 s, inside the 0.5 s
    // grace time, hides the HUD once without it ever becoming visible, even after the timer's
    // moment passes.
    quick.hud->showWhileExecuting([&] { while (!release) std::this_thread::yield(); }, false);
    quick.settle(0.2);
    release = true;
    EXPECT_TRUE(lctest::pumpUntil([&] { return !quick.hud->taskInProgress(); }));
    EXPECT_EQ(quick.listener->hidden, 1);
    quick.settle(0.4);
    EXPECT_EQ(quick.hud->alpha(), 0.0) << "a task that ended within the grace time never shows the HUD";

    HUDOnView slow;
    slow.hud->setGraceTime(0.5f);
    std::atomic<bool> finish { false };
    slow.hud->showWhileExecuting([&] { while (!finish) std::this_thread::yield(); }, false);
    // The task is still running when the grace timer fires at 0.5 s, so the HUD shows.
    slow.settle(0.6);
    EXPECT_EQ(slow.hud->alpha(), 1.0);
    finish = true;
    EXPECT_TRUE(lctest::pumpUntil([&] { return slow.listener->hidden == 1; }));
    EXPECT_EQ(slow.hud->alpha(), 0.0);
    EXPECT_FALSE(slow.hud->indicator()) << "the clean-up lets the indicator go";
}

TEST(PvProgressHUDTest, AMinimumShowTimeDelaysTheHide)
{
    HUDOnView shown;
    // The HUD shows at once with a 1 s minimum. A hide asked for at 0.3 s waits until 1.0 s: the
    // HUD is still visible at 0.99 s and gone, with the delegate told, at 1.01 s.
    shown.hud->setMinShowTime(1.0f);
    shown.hud->show(false);
    EXPECT_EQ(shown.hud->alpha(), 1.0);
    shown.settle(0.3);
    shown.hud->hide(false);
    shown.settle(0.69);
    EXPECT_EQ(shown.hud->alpha(), 1.0);
    EXPECT_EQ(shown.listener->hidden, 0);
    shown.settle(0.02);
    EXPECT_EQ(shown.hud->alpha(), 0.0);
    EXPECT_EQ(shown.listener->hidden, 1);

    shown.hud->show(true);
    shown.settle(1.1);
    shown.hud->hide(true);
    // An animated hide reads its fade target, 0.02, straight away; it reaches 0 and reports the
    // second hide after kAnimationDuration.
    EXPECT_EQ(shown.hud->alpha(), 0.02) << "an animated hide fades first";
    shown.settle(PvProgressHUD::kAnimationDuration + 0.01);
    EXPECT_EQ(shown.hud->alpha(), 0.0);
    EXPECT_EQ(shown.listener->hidden, 2);
}

TEST(PvProgressHUDTest, TheBoxFollowsItsContent)
{
    HUDOnView shown;
    auto& hud = *shown.hud;
    hud.setMode(PvProgressHUD::Mode::Text);
    hud.setLabelText(std::string("Saving"));
    hud.layoutIfNeeded();
    EXPECT_FALSE(hud.indicator());
    // Text mode has no indicator, and the box is the bold 16-point label plus a 20-point margin on
    // each side.
    plat::Size label = plat::sizeWithFont("Saving", plat::Font::boldSystemFont(16));
    EXPECT_DOUBLE_EQ(hud.size().width, label.width + 40);
    EXPECT_DOUBLE_EQ(hud.size().height, label.height + 40);

    std::string wide(80, 'W');
    hud.setLabelText(wide);
    hud.layoutIfNeeded();
    // An 80-character label is capped at the host width less four margins, 320 − 80 = 240. That
    // gives a 280-wide box, with the label at x 40.
    EXPECT_DOUBLE_EQ(hud.label()->frame().width(), 320 - 4 * 20);
    EXPECT_DOUBLE_EQ(hud.size().width, 320 - 4 * 20 + 2 * 20);
    EXPECT_DOUBLE_EQ(hud.label()->frame().x(), 40);

    hud.setLabelText(std::nullopt);
    hud.setCustomView(std::make_shared<plat::View>(plat::Rect { 0, 0, 80, 40 }));
    hud.setMode(PvProgressHUD::Mode::CustomView);
    hud.setSquare(true);
    // The 80 by 40 custom view makes a 120 by 80 box, which square stretches to 120 by 120; the
    // view sits centred at x 120 and at y 220.
    hud.layoutIfNeeded();
    EXPECT_EQ(hud.indicator(), hud.customView());
    EXPECT_EQ(hud.size(), plat::Size(120, 120));
    EXPECT_EQ(hud.indicator()->frame(), plat::Rect(120, std::round((480 - 80) / 2.0) + 20, 80, 40));

    hud.setMode(PvProgressHUD::Mode::Indeterminate);
    // Each mode change swaps the indicator; Indeterminate uses an activity indicator.
    EXPECT_TRUE(std::dynamic_pointer_cast<plat::ActivityIndicatorView>(hud.indicator()));
    hud.setMode(PvProgressHUD::Mode::AnnularDeterminate);
    hud.setMode(PvProgressHUD::Mode::Determinate);
    auto round = std::dynamic_pointer_cast<PvRoundProgressView>(hud.indicator());
    ASSERT_TRUE(round);
    EXPECT_TRUE(round->isAnnular()) << "going back to the pie keeps the ring";
}

TEST(PvProgressHUDTest, ClassOperationsFindTheHUDsOfAView)
{
    lctest::VirtualClock clock;
    auto host = std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 480 });
    // With no HUD on the view, the hide reports false and the lookup finds nothing.
    EXPECT_FALSE(PvProgressHUD::hideHUDForView(*host, false));
    EXPECT_FALSE(PvProgressHUD::HUDForView(*host));

    auto first = PvProgressHUD::showHUDAddedTo(host, false);
    // A plain view between the two HUDs must be skipped by the lookups and left in place.
    host->addSubview(std::make_shared<plat::View>(plat::Rect {}));
    auto second = PvProgressHUD::showHUDAddedTo(host, false);
    EXPECT_EQ(first->alpha(), 1.0);
    // HUDForView returns the later HUD; allHUDsForView lists both in the order they were added.
    EXPECT_EQ(PvProgressHUD::HUDForView(*host), second);
    EXPECT_EQ(PvProgressHUD::allHUDsForView(*host), (std::vector { first, second }));
    // hideAllHUDsForView returns how many it hid. The HUDs from showHUDAddedTo leave the host, so
    // only the plain view stays.
    EXPECT_EQ(PvProgressHUD::hideAllHUDsForView(*host, false), 2u);
    EXPECT_TRUE(PvProgressHUD::allHUDsForView(*host).empty());
    EXPECT_EQ(host->subviews().size(), 1u);
}

TEST(PvProgressHUDTest, ProgressFromTheTaskThreadReachesThePieOnTheMainLoop)
{
    HUDOnView shown;
    auto& hud = *shown.hud;
    hud.setMode(PvProgressHUD::Mode::Determinate);
    auto pie = std::dynamic_pointer_cast<PvRoundProgressView>(hud.indicator());
    ASSERT_TRUE(pie);
    std::atomic<bool> set { false };
    std::atomic<bool> finish { false };
    // The task sets progress and text from its own thread and then waits, so the test can look
    // both before and after the main loop runs.
    hud.showWhileExecuting([&] {
        hud.setProgress(0.5f);
        hud.setLabelText(std::string("Half"));
        set = true;
        while (!finish)
            std::this_thread::yield();
    },
        false);
    while (!set)
        std::this_thread::yield();
    EXPECT_EQ(pie->progress(), 0.0f) << "the views change on the main thread only";
    EXPECT_FALSE(hud.label()->text());
    // Pumping the main loop applies the queued updates to the pie and the label.
    EXPECT_TRUE(lctest::pumpUntil([&] { return pie->progress() == 0.5f; }));
    EXPECT_EQ(hud.label()->text(), "Half");
    finish = true;
    EXPECT_TRUE(lctest::pumpUntil([&] { return shown.listener->hidden == 1; }));
}

TEST(PvProgressHUDTest, AHUDLetGoDuringItsTaskStaysUntilItsCleanUp)
{
    lctest::VirtualClock clock;
    auto listener = std::make_shared<CountingDelegate>();
    std::atomic<bool> finish { false };
    {
        // The host and the HUD are released at the end of this block while the task still runs;
        // the HUD must live until the task's clean-up reports the hide.
        auto host = std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 480 });
        auto hud = PvProgressHUD::showHUDAddedTo(host, true);
        hud->setDelegate(listener);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->showWhileExecuting([&] { while (!finish) std::this_thread::yield(); }, true);
    }
    finish = true;
    clock.advance(1);
    // Advancing the clock on each poll lets the animated hide's fade finish.
    EXPECT_TRUE(lctest::pumpUntil([&] {
        clock.advance(0.1);
        return listener->hidden == 1;
    }));
}

TEST(PvRoundProgressViewTest, PieAndRingFillClockwiseFromTheTop)
{
    PvRoundProgressView pie;
    // The default frame is 37 by 37; a snapshot at scale 1 gives one pixel per point.
    EXPECT_EQ(pie.frame(), plat::Rect(0, 0, 37, 37));
    pie.setProgress(0.25f);
    plat::Image image = plat::Compositor::snapshot(pie, 1);
    auto alphaAt = [&](int x, int y) { return image.pixelAt(x, y).alpha; };
    // At a quarter, the filled wedge runs from twelve to three o'clock. So (26, 10), upper right,
    // is opaque, while upper left and lower right show only the faint background disc.
    EXPECT_GT(alphaAt(26, 10), 240) << "the quarter from twelve to three o'clock is filled";
    EXPECT_LT(alphaAt(10, 10), 60) << "the rest is the faint disc";
    EXPECT_GT(alphaAt(10, 10), 10);
    EXPECT_LT(alphaAt(26, 26), 60);
    EXPECT_EQ(alphaAt(0, 0), 0) << "outside the circle";

    PvRoundProgressView ring;
    // A half-full ring fills the right half from the top; the centre pixel stays transparent.
    ring.setAnnular(true);
    ring.setProgress(0.5f);
    image = plat::Compositor::snapshot(ring, 1);
    EXPECT_GT(image.pixelAt(34, 18).alpha, 240) << "the right half of the ring";
    EXPECT_LT(image.pixelAt(2, 18).alpha, 60) << "the left half is faint";
    EXPECT_EQ(image.pixelAt(18, 18).alpha, 0) << "the ring's middle stays clear";
}

TEST(PvProgressHUDTest, DrawsADarkRoundedBoxOverAnOptionallyDimmedView)
{
    HUDOnView shown;
    auto& hud = *shown.hud;
    hud.setMode(PvProgressHUD::Mode::Text);
    hud.setLabelText(std::string("Saving"));
    hud.show(false);
    plat::Image picture = plat::Compositor::snapshot(hud, 1);
    // The box is centred in the 320 by 480 HUD, with its origin rounded.
    plat::Rect box { std::round((320 - hud.size().width) / 2), std::round((480 - hud.size().height) / 2), hud.size().width, hud.size().height };
    auto inside = picture.pixelAt(int(box.x() + 3), int(box.y() + box.height() / 2));
    // 204 of 255 is alpha 0.8 on black.
    EXPECT_NEAR(inside.alpha, 204, 2) << "black at the box's opacity";
    EXPECT_LT(inside.red, 5);
    EXPECT_EQ(picture.pixelAt(int(box.x()), int(box.y())).alpha, 0) << "the corners are round";
    EXPECT_EQ(picture.pixelAt(5, 5).alpha, 0);

    // Dimming adds a radial shade that grows darker with distance from the centre.
    hud.setDimBackground(true);
    hud.setNeedsDisplay();
    picture = plat::Compositor::snapshot(hud, 1);
    auto corner = picture.pixelAt(2, 2);
    auto nearBox = picture.pixelAt(160, int(box.y()) - 10);
    EXPECT_GT(corner.alpha, nearBox.alpha) << "darker away from the centre";
    // Alpha 0.75 at min(W, H) = 320 from the centre, in proportion short of it.
    EXPECT_NEAR(corner.alpha, 191 * std::hypot(160 - 2.5, 240 - 2.5) / 320, 3);
}

TEST(PvProgressHUDTest, OnAWindowItTurnsWithTheInterface)
{
    lctest::VirtualClock clock;
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    auto& application = plat::Application::sharedApplication();
    // The orientation is set before creation, so the HUD starts turned: its bounds swap to 480 by
    // 320 and it rotates by −π/2, whose b is sin(−π/2) = −1.
    application.setStatusBarOrientation(plat::InterfaceOrientation::LandscapeLeft);
    auto hud = PvProgressHUD::createWithView(*window);
    EXPECT_EQ(hud->bounds(), plat::Rect(0, 0, 480, 320));
    plat::AffineTransform turned = plat::AffineTransform::makeRotation(-1.5707964f);
    EXPECT_NEAR(hud->rotationTransform().b, turned.b, 1e-6);
    EXPECT_NEAR(hud->transform().b, -1, 1e-6);

    window->addSubview(hud);
    application.setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    // On the orientation notification, a HUD on a window rebuilds its rotation; LandscapeRight
    // gives b = 1, a quarter turn the other way.
    plat::NotificationCenter::defaultCenter().post(plat::Device::kOrientationDidChangeNotification);
    EXPECT_NEAR(hud->transform().b, 1, 1e-6);
    EXPECT_EQ(hud->bounds(), plat::Rect(0, 0, 480, 320));

    auto host = std::make_shared<plat::View>(plat::Rect { 0, 0, 200, 100 });
    auto plain = PvProgressHUD::createWithView(*host);
    host->addSubview(plain);
    // A HUD on a plain view keeps the identity transform and takes the host's new bounds when the
    // notification arrives.
    host->setBounds({ 0, 0, 300, 150 });
    plat::NotificationCenter::defaultCenter().post(plat::Device::kOrientationDidChangeNotification);
    EXPECT_TRUE(plain->transform().isIdentity()) << "a HUD on a plain view only follows its bounds";
    EXPECT_EQ(plain->bounds(), plat::Rect(0, 0, 300, 150));
}
