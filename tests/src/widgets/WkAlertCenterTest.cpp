/*
 * Checks the shared alert center, which queues posted messages and shows them one at a time in a
 * single alert view added to the key window. Each notice runs a fixed pop, hold and fade cycle on
 * a virtual clock. The view is sized to the wrapped message and an optional image, centred in the
 * part of the window the keyboard leaves free, and turned with the status bar orientation. It is
 * snapped to whole points. Because the center and application are process-wide, the fixture resets
 * the orientation first.
 */
#include "src/widgets/WkAlertCenter.hpp"
#include "src/widgets/WkAlertView.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using plat::InterfaceOrientation;
using plat::Rect;

// One notice's full time on screen, 0.55 s. The tests below show alpha and scale jumping to the
// fade's end values of 0 and one half at 0.15 s.
constexpr double kCycle = 0.15 + 0.2 + 0.2;

// Whole up to the rounding a rotation by a single-precision angle leaves.
bool isWhole(double value)
{
    return std::fabs(value - std::round(value)) < 1e-3;
}

class WkAlertCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application is shared, so an orientation set by another test is reset here.
        plat::Application::sharedApplication().setStatusBarOrientation(InterfaceOrientation::Portrait);
        window->makeKeyAndVisible();
    }

    // The center keeps one alert view and reuses it for every notice.
    WkAlertView& view() { return *WkAlertCenter::defaultCenter().alertView(); }
    void showKeyboard(plat::Value frame)
    {
        // The frame goes in as given, either a rectangle string or an empty value, so both cases
        // can be tested.
        plat::NotificationCenter::defaultCenter().post("UIKeyboardWillShowNotification", nullptr,
            plat::Dictionary { { "UIKeyboardFrameEndUserInfoKey", std::move(frame) } });
    }

    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 320, 480 });
};

TEST_F(WkAlertCenterTest, ShowsQueuedNoticesOneAtATime)
{
    auto& center = WkAlertCenter::defaultCenter();
    EXPECT_FALSE(center.isActive());
    center.postAlertWithMessage("one");
    center.postAlertWithMessage("two");
    center.postAlertWithMessage("three");
    // The count is 3 while "one" is already showing, so the notice on screen stays counted until
    // its cycle ends.
    EXPECT_EQ(center.pendingAlertCount(), 3u);

    const double start = clock.now();
    // Moves to an absolute offset from start, so small steps do not add up across cycles.
    auto advanceTo = [&](double offset) { clock.advance(start + offset - clock.now()); };
    double cycleStart = 0;
    for (const char* message : { "one", "two", "three" }) {
        SCOPED_TRACE(message);
        // Popping in: the model is already at full size and opacity.
        EXPECT_TRUE(center.isActive());
        ASSERT_EQ(view().superview(), window.get());
        EXPECT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(view().messageText(), message);
        EXPECT_EQ(view().alpha(), 1);
        EXPECT_EQ(view().transform(), plat::AffineTransform::identity());
        // 240 is the middle of the 480-point window with no keyboard.
        EXPECT_EQ(view().center().y, 240);
        EXPECT_TRUE(isWhole(view().frame().x()) && isWhole(view().frame().y()));
        // One animation runs during each notice.
        EXPECT_EQ(plat::ViewAnimation::runningCount(), 1u);

        // Just before 0.15 s nothing has changed. Just after, alpha is 0 and the scale one half,
        // because the model takes the fade's end values as it starts, while the same message stays
        // up until the cycle ends.
        advanceTo(cycleStart + 0.149);
        EXPECT_EQ(view().alpha(), 1);
        // Holding, then fading to half size.
        advanceTo(cycleStart + 0.151);
        EXPECT_EQ(view().alpha(), 0);
        EXPECT_DOUBLE_EQ(view().transform().a, 0.5);
        EXPECT_EQ(view().messageText(), message);
        advanceTo(cycleStart + kCycle - 0.001);
        EXPECT_EQ(view().messageText(), message);
        EXPECT_EQ(view().superview(), window.get());
        cycleStart += kCycle;
        // Just past a cycle boundary the next queued message shows, or after the last the view
        // leaves the window.
        advanceTo(cycleStart + 0.001);
    }
    EXPECT_EQ(view().superview(), nullptr);
    EXPECT_FALSE(center.isActive());
    EXPECT_EQ(center.pendingAlertCount(), 0u);
    EXPECT_TRUE(window->subviews().empty());

    // Idle again: the next post shows at once.
    center.postAlertWithMessage("four");
    EXPECT_EQ(view().messageText(), "four");
    EXPECT_EQ(view().superview(), window.get());
}

TEST_F(WkAlertCenterTest, SizesToTextAndImage)
{
    const plat::Font font = plat::Font::boldSystemFont(14);
    auto& center = WkAlertCenter::defaultCenter();
    center.postAlertWithMessage("35 mm");
    plat::Size text = plat::sizeWithFontConstrainedToSize("35 mm", font, { 160, 200 });
    // The bounds are the text size plus 40 wide and 30 high; the message sits at (20, 15) with 5
    // extra points of height.
    EXPECT_EQ(view().bounds().size, (plat::Size { text.width + 40, text.height + 30 }));
    EXPECT_EQ(view().messageRect(), (Rect { 20, 15, text.width, text.height + 5 }));

    // A red picture 30 × 20 points above a long, wrapped message.
    plat::Data red;
    for (int i = 0; i < 30 * 20; ++i)
        red.insert(red.end(), { 255, 0, 0, 255 });
    plat::Image image(30, 20, plat::PixelLayout::RGBA, red);
    std::string longMessage = "A message long enough to wrap over several lines of the notice";
    // With a 20-point-high picture the height grows by a further 27, and the message moves down by
    // the same 27, to y 42.
    center.postAlertWithMessage(longMessage, image);
    // The second notice appears once the first cycle has passed.
    clock.advance(kCycle + 0.001);
    ASSERT_EQ(view().messageText(), longMessage);
    plat::Size wrapped = plat::sizeWithFontConstrainedToSize(longMessage, font, { 160, 200 });
    EXPECT_LE(wrapped.width, 160);
    EXPECT_GT(wrapped.height, font.lineHeight());
    EXPECT_EQ(view().bounds().size, (plat::Size { wrapped.width + 40, wrapped.height + 30 + 27 }));
    EXPECT_EQ(view().messageRect(), (Rect { 20, 42, wrapped.width, wrapped.height + 5 }));

    plat::Image shown = plat::Compositor::snapshot(view(), 1);
    const int middle = int(view().bounds().width() / 2);
    // The corner is transparent and the picture's centre row opaque red. Beside the picture the
    // background is dark at alpha 204 of 255.
    EXPECT_EQ(shown.pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(shown.pixelAt(middle, 20), (plat::Image::Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(shown.pixelAt(middle - 20, 20).alpha, 204);
    EXPECT_LT(shown.pixelAt(middle - 20, 20).red, 5);
}

TEST_F(WkAlertCenterTest, KeepsClearOfTheKeyboard)
{
    auto& center = WkAlertCenter::defaultCenter();
    showKeyboard("{{0, 264}, {320, 216}}");
    // A keyboard from y 264 leaves the 264-point strip above it, whose middle is 132.
    EXPECT_EQ(center.alertFrame(), (Rect { 0, 0, 320, 264 }));
    center.postAlertWithMessage("above the keys");
    EXPECT_EQ(view().center().y, 132);

    plat::NotificationCenter::defaultCenter().post("UIKeyboardDidHideNotification");
    EXPECT_EQ(center.alertFrame(), (Rect { 0, 0, 320, 480 }));
    // The notice on screen stays; the next is centred in the whole window.
    EXPECT_EQ(view().center().y, 132);
    center.postAlertWithMessage("whole window");
    clock.advance(kCycle + 0.001);
    EXPECT_EQ(view().messageText(), "whole window");
    EXPECT_EQ(view().center().y, 240);

    // A keyboard at the right leaves the strip to its left.
    showKeyboard("{{300, 0}, {20, 480}}");
    EXPECT_EQ(center.alertFrame(), (Rect { 0, 0, 300, 480 }));
    // A notification without a frame leaves nothing outside the keyboard;
    // notices stay in the window then.
    showKeyboard({});
    EXPECT_EQ(center.alertFrame(), (Rect { 0, 0, 320, 480 }));
}

TEST_F(WkAlertCenterTest, FollowsTheRealKeyboard)
{
    plat::Screen::mainScreen().setBounds({ 0, 0, 320, 480 });
    auto field = std::make_shared<plat::TextField>(Rect { 10, 10, 200, 30 });
    window->addSubview(field);
    auto& center = WkAlertCenter::defaultCenter();
    ASSERT_TRUE(field->becomeFirstResponder());
    Rect keys = plat::Keyboard::sharedInstance().frame();
    // The free area follows the real keyboard's frame while the field has focus.
    EXPECT_EQ(center.alertFrame(), (Rect { 0, 0, 320, keys.y() }));
    center.postAlertWithMessage("typing");
    EXPECT_EQ(view().center().y, keys.y() / 2);

    field->resignFirstResponder();
    // Only once the keyboard is down does the whole window count again.
    EXPECT_EQ(center.alertFrame(), (Rect { 0, 0, 320, keys.y() }));
    clock.advance(plat::Keyboard::kAnimationDuration + 0.01);
    EXPECT_EQ(center.alertFrame(), (Rect { 0, 0, 320, 480 }));
}

TEST(WkAlertCenterGeometry, AreaOutsideKeyboard)
{
    struct Case {
        Rect window, keyboard, expected;
    };
    // A keyboard covering the whole window leaves the whole window, not an empty area.
    const Case cases[] = {
        // At the bottom and at the right: the strip above or to the left.
        { { 0, 0, 320, 480 }, { 0, 264, 320, 216 }, { 0, 0, 320, 264 } },
        { { 0, 0, 480, 320 }, { 318, 0, 162, 320 }, { 0, 0, 318, 320 } },
        // At the origin: the strip below or beside it.
        { { 0, 0, 320, 480 }, { 0, 0, 320, 216 }, { 0, 216, 320, 264 } },
        { { 0, 0, 480, 320 }, { 0, 0, 162, 320 }, { 162, 0, 318, 320 } },
        // Differences are truncated before they count.
        { { 0, 0, 320, 480 }, { 0, 0, 320.6, 216 }, { 0, 216, 320, 264 } },
        { { 0, 0, 320, 480 }, { 0, 0, 320, 480 }, { 0, 0, 320, 480 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WkAlertCenter::areaOutsideKeyboard(c.window, c.keyboard), c.expected)
            << c.keyboard.x() << "," << c.keyboard.y() << " " << c.keyboard.width() << "x" << c.keyboard.height();
}

TEST_F(WkAlertCenterTest, TurnsWithTheStatusBar)
{
    auto& application = plat::Application::sharedApplication();
    // LandscapeLeft turns the view by -90 degrees, so its frame width equals its bounds height.
    application.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    auto& center = WkAlertCenter::defaultCenter();
    center.postAlertWithMessage("24 fps");
    // Turned -90 degrees: sideways on screen.
    EXPECT_NEAR(view().transform().b, -1, 1e-6);
    EXPECT_NEAR(view().transform().a, 0, 1e-6);
    EXPECT_NEAR(view().frame().width(), view().bounds().height(), 1e-4);

    application.setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    // LandscapeRight turns it the other way, and the frame still lands on whole points.
    EXPECT_NEAR(view().transform().b, 1, 1e-6);
    Rect frame = view().frame();
    EXPECT_TRUE(isWhole(frame.x()) && isWhole(frame.y()) && isWhole(frame.width()) && isWhole(frame.height()));

    // Upside down, the fade keeps the half-turn.
    application.setStatusBarOrientation(InterfaceOrientation::PortraitUpsideDown);
    clock.advance(0.151);
    // At 0.151 s the half scale and the half-turn combine into -0.5 on the diagonal.
    EXPECT_NEAR(view().transform().a, -0.5, 1e-6);
    EXPECT_NEAR(view().transform().b, 0, 1e-6);
    // A second is well past the cycle, so the center is idle.
    clock.advance(1);
    EXPECT_FALSE(center.isActive());
}

TEST(WkAlertCenterWithoutWindow, DrainsTheQueueAtTheOrigin)
{
    lctest::VirtualClock clock;
    plat::Application::sharedApplication().setStatusBarOrientation(InterfaceOrientation::Portrait);
    auto& center = WkAlertCenter::defaultCenter();
    // With no key window the free area is the empty rectangle.
    EXPECT_EQ(center.alertFrame(), Rect {});
    center.postAlertWithMessage("one");
    center.postAlertWithMessage("two");
    // The view has no superview here, yet the notices still run their cycles.
    EXPECT_EQ(center.alertView()->superview(), nullptr);
    // Centred on the origin, then snapped to whole points.
    EXPECT_LE(std::fabs(center.alertView()->center().x), 0.5);
    EXPECT_LE(std::fabs(center.alertView()->center().y), 0.5);
    // Two cycles drain both notices even without a window.
    clock.advance(2 * kCycle + 0.01);
    EXPECT_FALSE(center.isActive());
    EXPECT_EQ(center.pendingAlertCount(), 0u);
}

}
