/*
 * Drives the camera screen and its popover pickers the way a user would. PickerTable exercises a
 * picker's table directly, while the fixture puts the shared screen in a 480×320 key window and
 * injects taps and swipes through a TouchInjector on it. Stored user defaults are the shared
 * channel: pickers and controls write keys such as currentISO, currentLens and currentAF, and the
 * screen reacts when a test writes those keys itself. Tests push single camera frames with
 * deliverNextVideoFrame and composite the window to check pixels. shownScreen must run before
 * fingers() or camera() is used.
 */
#include "src/camera/LenscrestViewController.hpp"
#include "src/camera/PoPopoverAFViewController.hpp"
#include "src/camera/PoPopoverFPSViewController.hpp"
#include "src/camera/PoPopoverISOViewController.hpp"
#include "src/camera/PoPopoverLensViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/media/CaptureConnection.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SwipeGestureRecognizer.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/camera/controls/PoPopoverContainerView.hpp"
#include "src/camera/controls/PoPopoverController.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"
#include "src/widgets/WkAlertCenter.hpp"
#include "src/widgets/WkAlertView.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The screen and the pickers read these same standard defaults, which is how a write in a test
// reaches them.
plat::UserDefaults& defaults() { return plat::UserDefaults::standardUserDefaults(); }

// Shows a picker's table as the popover would and reads it back.
struct PickerTable {
    // The table is framed 100 wide at the picker's own popover height. A full appearance
    // transition (begin, then end) is run so the picker does its on-appear setup before any row is
    // read.
    explicit PickerTable(std::shared_ptr<plat::TableViewController> picker)
        : picker(std::move(picker))
    {
        table = this->picker->tableView();
        table->setFrame({ 0, 0, 100, this->picker->contentSizeForViewInPopover().height });
        this->picker->beginAppearanceTransition(true, false);
        this->picker->endAppearanceTransition();
    }
    // Only section 0 is used; the count is asked afresh on each call, so a changed preference
    // shows at once.
    int rows() { return picker->numberOfRowsInSection(*table, 0); }
    std::string label(int row)
    {
        // A cell whose label has no text reads as "".
        return picker->cellForRowAtIndexPath(*table, plat::IndexPath::forRow(row, 0))->textLabel()->text().value_or("");
    }
    // Calls the selection handler directly, the same path a tap on the row takes, so the picker
    // writes its defaults key.
    void choose(int row) { picker->didSelectRowAtIndexPath(*table, plat::IndexPath::forRow(row, 0)); }

    std::shared_ptr<plat::TableViewController> picker;
    std::shared_ptr<plat::TableView> table;
};

class CaptureControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each fixture test; the simulator model maps to quality 720 in either quality
        // mode.
        cameratest::useSteppedCameras();
        defaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
        // The tutorial has been seen: the screen comes up with its bars in place.
        defaults().setObject("firstLaunch", plat::Value("off"));
    }

    // The screen in a key window, shown.
    std::shared_ptr<LenscrestViewController> shownScreen()
    {
        // Tests that need a particular start state write their defaults before calling this, as
        // the swipe and flip tests do.
        screen = LenscrestViewController::sharedInstance();
        window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        // The injector is built only once the window is key and visible; fingers() dereferences it
        // without a check, so it must not be used earlier.
        fingersOnWindow.emplace(*window);
        return screen;
    }

    plat::TouchInjector& fingers() { return *fingersOnWindow; }
    // Re-read on each call: after a flip the screen's video camera, and so this device, is the
    // other side's.
    plat::CaptureDevice& camera() { return *screen->videoCamera()->inputCamera(); }
    // A null target view converts to window coordinates, which are what the injected taps take.
    static plat::Point centreInWindow(const plat::View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }

    // The text of the toast on screen.
    static std::string toast()
    {
        const auto& alert = WkAlertCenter::defaultCenter().alertView();
        // Gives "" when no alert is shown, so a test can compare against the empty string.
        return alert ? alert->messageText().value_or("") : "";
    }

    std::size_t swipeRecognizerCount() const
    {
        std::size_t count = 0;
        // Only swipe recognisers are counted; the cast's bool adds 0 or 1 for each.
        for (const auto& recognizer : screen->view()->gestureRecognizers())
            count += dynamic_cast<plat::SwipeGestureRecognizer*>(recognizer.get()) != nullptr;
        return count;
    }

    lctest::VirtualClock clock;
    std::shared_ptr<LenscrestViewController> screen;
    std::shared_ptr<plat::Window> window;
    std::optional<plat::TouchInjector> fingersOnWindow;
};

}

TEST(PoPopoverPickersTest, EachPickerWritesItsKeyForTheChosenRow)
{
    PickerTable iso(std::make_shared<PoPopoverISOViewController>());
    // ISO's bubble does not scroll, unlike the twelve-row lens list, which scrolls inside a
    // 205-point bubble.
    EXPECT_EQ(iso.picker->contentSizeForViewInPopover(), (plat::Size { 100, 219 }));
    EXPECT_FALSE(iso.table->isScrollEnabled());
    EXPECT_EQ(iso.table->rowHeight(), 44.0);
    ASSERT_EQ(iso.rows(), 5);
    EXPECT_EQ(iso.label(4), "1600");
    // ISO writes two keys: the label as text and a float, 10 for row 4 and −10 for row 0.
    iso.choose(4);
    EXPECT_EQ(defaults().stringForKey("currentISO"), "1600");
    EXPECT_EQ(defaults().floatForKey("ISOfloat"), 10.0f);
    iso.choose(0);
    EXPECT_EQ(defaults().stringForKey("currentISO"), "100");
    EXPECT_EQ(defaults().floatForKey("ISOfloat"), -10.0f);

    PickerTable lens(std::make_shared<PoPopoverLensViewController>());
    EXPECT_EQ(lens.picker->contentSizeForViewInPopover(), (plat::Size { 100, 205 }));
    EXPECT_TRUE(lens.table->isScrollEnabled());
    ASSERT_EQ(lens.rows(), 12);
    EXPECT_EQ(lens.label(5), "80mm");
    lens.choose(11);
    // The lens stores the row index as a 64-bit integer, not the label text.
    EXPECT_EQ(defaults().objectForKey("currentLens"), plat::Value(std::int64_t(11)));
    lens.choose(0);
    EXPECT_EQ(defaults().objectForKey("currentLens"), plat::Value(std::int64_t(0)));

    PickerTable focus(std::make_shared<PoPopoverAFViewController>());
    EXPECT_EQ(focus.picker->contentSizeForViewInPopover(), (plat::Size { 100, 131 }));
    ASSERT_EQ(focus.rows(), 3);
    EXPECT_EQ(focus.label(0), "AF:AUTO");
    // Row 0 reads "AF:AUTO" but the stored value for row 2 is the bare "TAP".
    focus.choose(2);
    EXPECT_EQ(defaults().stringForKey("currentAF"), "TAP");
}

TEST(PoPopoverPickersTest, TheFrameRateListFollowsThePreference)
{
    PickerTable full(std::make_shared<PoPopoverFPSViewController>());
    // With no fps_preference written, the list has 30 rows, "1fps" through "30fps".
    EXPECT_EQ(full.picker->contentSizeForViewInPopover(), (plat::Size { 100, 1305 }));
    ASSERT_EQ(full.rows(), 30);
    EXPECT_EQ(full.label(0), "1fps");
    EXPECT_EQ(full.label(29), "30fps");
    full.choose(29);
    EXPECT_EQ(defaults().stringForKey("currentFPS"), "30");

    defaults().setObject("fps_preference", plat::Value("fps_preference_standard"));
    // The existing picker now reports 3 rows, so the count is read from defaults on each call, not
    // fixed at creation.
    EXPECT_EQ(full.rows(), 3) << "read afresh";
    PickerTable standard(std::make_shared<PoPopoverFPSViewController>());
    // A new standard picker is 131 tall, the same as the three-row focus picker.
    EXPECT_EQ(standard.picker->contentSizeForViewInPopover(), (plat::Size { 100, 131 }));
    EXPECT_EQ(standard.label(1), "25fps");
    standard.choose(1);
    EXPECT_EQ(defaults().stringForKey("currentFPS"), "25");
}

TEST(PoPopoverPickersTest, CellsAreReusedWhiteHelveticaNeueWithNoMark)
{
    PickerTable iso(std::make_shared<PoPopoverISOViewController>());
    auto cell = iso.picker->cellForRowAtIndexPath(*iso.table, plat::IndexPath::forRow(1, 0));
    EXPECT_EQ(cell->reuseIdentifier(), std::optional<std::string>("Cell"));
    EXPECT_EQ(cell->textLabel()->textColor(), plat::Color::whiteColor());
    EXPECT_EQ(cell->textLabel()->font().familyName(), "Helvetica Neue");
    EXPECT_EQ(cell->textLabel()->font().pointSize(), 15.0);
    EXPECT_EQ(cell->accessoryType(), plat::TableViewCell::AccessoryType::None);
    EXPECT_EQ(iso.table->backgroundColor(), plat::Color::clearColor());
}

// ISO sits in the top bar, so the bubble opens below it with the arrow up, its tip exactly on the
// button's bottom edge and its centre within half a point of the button's centre.
TEST_F(CaptureControlsTest, TappingISOOpensThePickerUnderItsButtonAndAChoiceClosesIt)
{
    shownScreen();
    fingers().tap(centreInWindow(*screen->isoMode()));
    auto popover = screen->popoverController();
    ASSERT_TRUE(popover);
    auto bubble = popover->view();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(popover->popoverArrowDirection(), PoPopoverArrowDirectionUp);
    plat::Rect button = screen->isoMode()->frame();
    const plat::View* screenView = screen->view().get();
    EXPECT_EQ(bubble->convertPointToView({ bubble->arrowRect().center().x, 0 }, screenView).y, button.maxY()) << "the arrow's tip at the button";
    EXPECT_NEAR(bubble->convertPointToView(bubble->arrowRect().center(), screenView).x, button.center().x, 0.5);
    // Waits out the fade so the snapshot sees the bubble at full opacity.
    fingers().wait(PoPopoverController::kFadeDuration);

    // Over the live picture: the composited screen shows the bubble's rows.
    ASSERT_TRUE(screen->videoCamera()->captureSession()->deliverNextVideoFrame());
    auto shot = plat::Compositor::snapshot(*window, 1);
    // Right of the short row labels.
    plat::Point inBubble = bubble->convertPointToView({ bubble->contentRect().maxX() - 8, bubble->contentRect().center().y }, nullptr);
    auto pixel = shot.pixelAt(int(inBubble.x), int(inBubble.y));
    // A channel sum under 120 counts as dark.
    EXPECT_LT(int(pixel.red) + pixel.green + pixel.blue, 120) << "the bubble's dark fill";
    // A screenshot is written only when the variable names a folder; the result never depends on
    // it.
    if (const char* folder = std::getenv("LENSCREST_SCREENSHOTS"))
        plat::Compositor::writePNG(*window, std::string(folder) + "/iso-picker.png", 1);

    // "800" is row 3.
    auto table = std::dynamic_pointer_cast<plat::TableView>(popover->contentViewController()->view());
    ASSERT_TRUE(table);
    // After these resets only the screen can hold the bubble, so the weak pointer expiring right
    // after the tap shows the dismissal removed it at once rather than after a fade.
    std::weak_ptr<PoPopoverContainerView> shown = bubble;
    bubble.reset();
    popover.reset();
    // 3 × 44 + 22 = 154 is the middle of row 3 with 44-point rows, in table coordinates.
    plat::Point row3 = table->convertPointToView({ 50, 3 * 44 + 22 }, nullptr);
    fingers().tap(row3);
    EXPECT_EQ(defaults().stringForKey("currentISO"), "800");
    EXPECT_EQ(defaults().floatForKey("ISOfloat"), 5.0f);
    EXPECT_FALSE(screen->popoverController());
    EXPECT_TRUE(shown.expired()) << "gone from the screen at once";
    // Dismissal must leave no backdrop view behind, so the bottom bar is again the frontmost
    // subview.
    EXPECT_EQ(screen->view()->subviews().back(), screen->bottom()) << "no background view left over the screen";
}

TEST_F(CaptureControlsTest, TheLensPickerStandsAboveItsButtonWithTheArrowOnIt)
{
    shownScreen();
    fingers().wait(1);
    fingers().tap(centreInWindow(*screen->lensButton()));
    auto popover = screen->popoverController();
    ASSERT_TRUE(popover && popover->view());
    auto bubble = popover->view();
    // The bottom bar's button: the bubble above it, the arrow pointing down at it.
    EXPECT_EQ(popover->popoverArrowDirection(), PoPopoverArrowDirectionDown);
    const plat::Rect button = screen->lensButton()->convertRectToView(screen->lensButton()->bounds(), nullptr);
    const plat::Rect arrow = bubble->convertRectToView(bubble->arrowRect(), nullptr);
    EXPECT_GE(arrow.center().x, button.origin.x);
    EXPECT_LE(arrow.center().x, button.maxX());
    EXPECT_NEAR(arrow.maxY(), button.origin.y, 0.5) << "the arrow's tip at the button";
    const plat::Rect whole = bubble->convertRectToView(bubble->bounds(), nullptr);
    EXPECT_GE(whole.origin.y, 0);
    EXPECT_LE(whole.maxY(), button.origin.y + 0.5);
    // The content keeps the picker's full 205-point height, so the list is not clipped.
    EXPECT_EQ(bubble->contentRect().height(), 205) << "all of the lens list, uncut";
    fingers().wait(PoPopoverController::kFadeDuration);

    // On screen: the arrow's dark fill just above the button's middle, the
    // picture beside it; the rows' white labels in the bubble.
    ASSERT_TRUE(screen->videoCamera()->captureSession()->deliverNextVideoFrame());
    auto shot = plat::Compositor::snapshot(*window, 1);
    auto level = [&](double x, double y) {
        auto pixel = shot.pixelAt(int(x), int(y));
        return int(pixel.red) + pixel.green + pixel.blue;
    };
    // Four points above the arrow's tip lies inside the arrow's dark fill.
    EXPECT_LT(level(arrow.center().x, arrow.maxY() - 4), 120) << "the arrow over the button";
    int white = 0;
    const plat::Rect content = bubble->convertRectToView(bubble->contentRect(), nullptr);
    // Scans every point of the content rectangle; a channel sum above 600 counts as near-white,
    // and more than 100 such points means the labels were drawn.
    for (double y = content.origin.y; y < content.maxY(); y += 1)
        for (double x = content.origin.x; x < content.maxX(); x += 1)
            white += level(x, y) > 600;
    EXPECT_GT(white, 100) << "the lens rows' labels";
    if (const char* folder = std::getenv("LENSCREST_SCREENSHOTS"))
        plat::Compositor::writePNG(*window, std::string(folder) + "/lens-picker.png", 1);
}

TEST_F(CaptureControlsTest, FocusModesFollowTheFocusPicker)
{
    shownScreen();
    // The title and tap-to-focus flag both show TAP before the loop writes anything.
    EXPECT_EQ(screen->focusMode()->currentTitle(), "AF:TAP");
    EXPECT_TRUE(screen->tapToFocus());
    struct Case {
        const char* stored;
        plat::FocusMode mode;
        bool tapToFocus;
        const char* title;
    };
    // Writing currentAF alone, with no call on the screen, must change the device's focus mode,
    // the tap-to-focus flag and the button title. TAP keeps continuous autofocus on the device and
    // only turns on tap-to-focus.
    for (const Case& c : { Case { "AUTO", plat::FocusMode::ContinuousAutoFocus, false, "AF:AUTO" },
             Case { "LOCK", plat::FocusMode::Locked, false, "AF:LOCK" },
             Case { "TAP", plat::FocusMode::ContinuousAutoFocus, true, "AF:TAP" } }) {
        defaults().setObject("currentAF", plat::Value(c.stored));
        EXPECT_EQ(camera().focusMode(), c.mode) << c.stored;
        EXPECT_EQ(screen->tapToFocus(), c.tapToFocus) << c.stored;
        EXPECT_EQ(screen->focusMode()->currentTitle(), c.title);
    }
    // The focus picker, through its button.
    fingers().tap(centreInWindow(*screen->focusMode()));
    ASSERT_TRUE(screen->popoverController());
    fingers().wait(PoPopoverController::kFadeDuration);
    auto table = std::dynamic_pointer_cast<plat::TableView>(screen->popoverController()->contentViewController()->view());
    // 2 × 44 + 22 = 110 is the middle of row 2, the TAP row.
    fingers().tap(table->convertPointToView({ 50, 2 * 44 + 22 }, nullptr));
    EXPECT_EQ(defaults().stringForKey("currentAF"), "TAP");
    EXPECT_EQ(screen->focusMode()->currentTitle(), "AF:TAP");
    // Choosing a row also closes the popover.
    EXPECT_FALSE(screen->popoverController());
}

TEST_F(CaptureControlsTest, ATapOnThePreviewFocusesThereAndBarsAreNotThePreviews)
{
    shownScreen();
    // A quarter of the way in: x / 480, y / 253 of the preview.
    fingers().tap(screen->liveView()->convertPointToView({ 120, 63.25 }, nullptr));
    // 120 / 480 = 0.25 and 63.25 / 253 = 0.25, so the tap lands at a quarter of each axis and
    // switches the device to single autofocus there.
    EXPECT_EQ(camera().focusPointOfInterest(), (plat::Point { 0.25, 0.25 }));
    EXPECT_EQ(camera().focusMode(), plat::FocusMode::AutoFocus);
    fingers().wait(1);
    fingers().tap(centreInWindow(*screen->liveView()));
    EXPECT_EQ(camera().focusPointOfInterest(), (plat::Point { 0.5, 0.5 }));

    // The bottom bar lies over the preview's lower edge. There the bar, the
    // preview's sibling in front of it, is the view hit, so the preview's
    // recogniser never hears the touch: on the bar itself and on its ASPECT
    // button, which still gets its tap.
    const plat::Rect preview = screen->liveView()->convertRectToView(screen->liveView()->bounds(), nullptr);
    const plat::Rect aspect = screen->aspectButton()->convertRectToView(screen->aspectButton()->bounds(), nullptr);
    const plat::Rect lens = screen->lensButton()->convertRectToView(screen->lensButton()->bounds(), nullptr);
    ASSERT_LT(aspect.origin.y + 2, preview.maxY()) << "the ASPECT button lies over the preview";
    // Halfway between the button's top and the lower of the preview's bottom and the button's
    // bottom, so the point is on the button and also over the preview.
    const double overPreview = (aspect.origin.y + std::min(preview.maxY(), aspect.maxY())) / 2;
    const int aspectBefore = screen->aspectIndex();
    // The first point is 2 points left of the lens button, on the bar alone; the second is on
    // ASPECT. Neither may move the focus point from the centre set just before.
    for (const plat::Point onBar : { plat::Point { lens.origin.x - 2, overPreview }, plat::Point { aspect.center().x, overPreview } }) {
        fingers().wait(1);
        fingers().tap(onBar);
        EXPECT_EQ(camera().focusPointOfInterest(), (plat::Point { 0.5, 0.5 })) << onBar.x << ", " << onBar.y;
    }
    EXPECT_NE(screen->aspectIndex(), aspectBefore) << "ASPECT had its tap";

    // A device that cannot be locked keeps its focus, and says why.
    defaults().setObject("currentAF", plat::Value("TAP"));
    // When the device cannot be locked, the focus tap is logged and the focus point stays put; the
    // capture exists before the tap so it sees the message.
    camera().setFailsToLockForConfiguration(true);
    plat::LogCapture log;
    fingers().tap({ 100, 100 });
    EXPECT_TRUE(log.contains("failed to change camera configuration"));
    EXPECT_EQ(camera().focusPointOfInterest(), (plat::Point { 0.5, 0.5 }));
}

TEST_F(CaptureControlsTest, ACameraWithoutAFocusPointHasNoFocusPicker)
{
    shownScreen();
    // Without focus-point support, a stored LOCK still shows AF:AUTO, selectAF opens no popover,
    // and neither focusAtPoint nor a tap moves the point.
    auto capabilities = camera().capabilities();
    capabilities.focusPointOfInterest = false;
    camera().setCapabilities(capabilities);
    defaults().setObject("currentAF", plat::Value("LOCK"));
    EXPECT_EQ(screen->focusMode()->currentTitle(), "AF:AUTO");
    screen->selectAF();
    EXPECT_FALSE(screen->popoverController());
    auto before = camera().focusPointOfInterest();
    screen->focusAtPoint({ 0.1, 0.1 });
    fingers().tap({ 100, 100 });
    EXPECT_EQ(camera().focusPointOfInterest(), before);
}

TEST_F(CaptureControlsTest, ExposureWhiteBalanceAndTorchToggle)
{
    shownScreen();
    // Exposure and white balance each toggle between LOCK and AUTO; every step sets the device
    // mode, the button title and the defaults key together.
    screen->selectEXP();
    EXPECT_EQ(camera().exposureMode(), plat::ExposureMode::Locked);
    EXPECT_EQ(screen->expMode()->currentTitle(), "EXP:LOCK");
    EXPECT_EQ(defaults().stringForKey("currentEXP"), "LOCK");
    fingers().tap(centreInWindow(*screen->expMode()));
    EXPECT_EQ(camera().exposureMode(), plat::ExposureMode::ContinuousAutoExposure);
    EXPECT_EQ(screen->expMode()->currentTitle(), "EXP:AUTO");
    EXPECT_EQ(defaults().stringForKey("currentEXP"), "AUTO");

    fingers().tap(centreInWindow(*screen->wbMode()));
    EXPECT_EQ(camera().whiteBalanceMode(), plat::WhiteBalanceMode::Locked);
    EXPECT_EQ(screen->wbMode()->currentTitle(), "WB:LOCK");
    EXPECT_EQ(defaults().stringForKey("currentWB"), "LOCK");
    screen->selectWhiteBalance();
    EXPECT_EQ(screen->wbMode()->currentTitle(), "WB:AUTO");
    EXPECT_EQ(defaults().stringForKey("currentWB"), "AUTO");

    // The button's picture is told apart by one pixel, at (15, 12), compared with the named bulb
    // pictures.
    auto lit = CameraPictures::pictureNamed("bulb");
    auto dark = CameraPictures::pictureNamed("bulbOff");
    fingers().tap(centreInWindow(*screen->torchButton()));
    EXPECT_EQ(camera().torchMode(), plat::TorchMode::On);
    EXPECT_EQ(screen->torchButton()->currentImage().pixelAt(15, 12), lit.pixelAt(15, 12));
    screen->toggleTorch();
    EXPECT_EQ(camera().torchMode(), plat::TorchMode::Off);
    EXPECT_EQ(screen->torchButton()->currentImage().pixelAt(15, 12), dark.pixelAt(15, 12));

    // The front camera has no torch: nothing changes.
    screen->toggleActiveCamera();
    ASSERT_TRUE(screen->usingFrontCamera());
    screen->toggleTorch();
    EXPECT_EQ(camera().torchMode(), plat::TorchMode::Off);
    EXPECT_EQ(screen->torchButton()->currentImage().pixelAt(15, 12), dark.pixelAt(15, 12));
}

TEST_F(CaptureControlsTest, SwipesStepTheLensAndTheAspectAndStoreThem)
{
    // Written before shownScreen so the screen starts at lens 11 with the standard aspect list.
    defaults().setBool("swipe_preference", true);
    defaults().setInteger("currentLens", 11);
    defaults().setObject("aspect_preference", plat::Value("aspect_preference_standard"));
    shownScreen();
    // Every sync and look rebuild sets the swipes up again; one set stays.
    screen->syncUserSettings();
    screen->setupFilter();
    // Four after two rebuilds means each rebuild replaces the swipes instead of adding to them;
    // duplicates would step the lens more than once per swipe.
    EXPECT_EQ(swipeRecognizerCount(), 4u);
    ASSERT_EQ(screen->currentZoom(), 11);
    // 9.375 is the scale LensTable::lensScale gives for index 11.
    EXPECT_EQ(screen->liveView()->transform(), plat::AffineTransform::makeScale(9.375, 9.375));

    // A left-to-right swipe steps the lens from 11 to 0, wrapping past the last lens. It resets
    // the scale to 1, shows the new label as a toast and stores 0.
    fingers().swipe({ 100, 160 }, { 300, 160 });
    EXPECT_EQ(screen->currentZoom(), 0) << "one step, not one per rebuild";
    EXPECT_EQ(screen->liveView()->transform(), plat::AffineTransform::makeScale(1.0, 1.0));
    EXPECT_EQ(toast(), "32mm");
    EXPECT_EQ(defaults().objectForKey("currentLens"), plat::Value(std::int64_t(0)));

    // Down from the first aspect wraps to the last of the list in force.
    ASSERT_EQ(screen->aspectIndex(), 0);
    // A downward swipe steps the aspect back: from 0 in the three-entry standard list it wraps to
    // 2, which is stored.
    fingers().swipe({ 240, 60 }, { 240, 260 });
    EXPECT_EQ(screen->aspectIndex(), 2);
    EXPECT_EQ(defaults().objectForKey("currentAspect"), plat::Value(std::int64_t(2)));
    defaults().setObject("aspect_preference", plat::Value("aspect_preference_full"));
    // setupFramingGrid makes the screen re-read the preference, so the six-entry list is in force
    // and the same swipe now wraps 0 to 5, whose framing picture is "240".
    screen->setupFramingGrid();
    screen->setAspectIndex(0);
    fingers().swipe({ 240, 60 }, { 240, 260 });
    EXPECT_EQ(screen->aspectIndex(), 5);
    EXPECT_EQ(screen->framingPictureName(), "240");

    // The aspect button steps without storing.
    fingers().tap(centreInWindow(*screen->aspectButton()));
    EXPECT_EQ(screen->aspectIndex(), 0);
    // The button moved the index from 5 to 0 while currentAspect still holds 5.
    EXPECT_EQ(defaults().objectForKey("currentAspect"), plat::Value(std::int64_t(5)));
    fingers().wait(5);
    // After five seconds no alerts remain queued.
    EXPECT_EQ(WkAlertCenter::defaultCenter().pendingAlertCount(), 0u);

    // Without the preference swipes do nothing.
    defaults().setBool("swipe_preference", false);
    fingers().swipe({ 100, 160 }, { 300, 160 });
    EXPECT_EQ(screen->currentZoom(), 0);
}

TEST_F(CaptureControlsTest, FlippingTheCameraPicksEachSidesQuality)
{
    // iPhone 4S with quality mode gives 1080 on the back camera, as in the CaptureQuality table.
    defaults().setObject("currentDevice", plat::Value("iPhone 4S"));
    defaults().setBool("quality_mode", true);
    shownScreen();
    ASSERT_EQ(screen->quality(), 1080);
    fingers().tap(centreInWindow(*screen->flipButton()));
    EXPECT_TRUE(screen->usingFrontCamera());
    EXPECT_EQ(screen->quality(), 480);
    EXPECT_EQ(camera().position(), plat::CaptureDevicePosition::Front);
    // The front camera drops to 480 and takes the 480 aspect rectangles and an aspect-fill
    // preview.
    EXPECT_EQ(screen->liveView()->fillMode(), FxView::kFillModePreserveAspectRatioAndFill);
    EXPECT_EQ(screen->aspectRects(), AspectTable::aspectRects(480, false));

    screen->toggleActiveCamera();
    EXPECT_FALSE(screen->usingFrontCamera());
    // Flipping back gives 720 and the 1280×720 preset, not the 1080 the screen started with.
    EXPECT_EQ(screen->quality(), 720) << "the back camera's quality, \"quality_mode\" or not";
    EXPECT_EQ(screen->captureSessionPreset(), plat::kCaptureSessionPreset1280x720);
    EXPECT_EQ(camera().position(), plat::CaptureDevicePosition::Back);
}

TEST_F(CaptureControlsTest, WhileRecordingTheFrameRateLensAspectAndCameraStayAsTheyAre)
{
    shownScreen();
    // A frame is delivered first; the connection's maximum frame duration read next is the
    // baseline.
    ASSERT_TRUE(screen->videoCamera()->captureSession()->deliverNextVideoFrame());
    auto connection = screen->videoCamera()->captureConnection();
    auto rateBefore = connection->videoMaxFrameDuration();
    screen->setIsRecording(true);

    // While recording, the frame-rate picker does not open, and a new currentFPS leaves the
    // connection's frame duration unchanged.
    screen->selectFPS();
    EXPECT_FALSE(screen->popoverController());
    defaults().setObject("currentFPS", plat::Value("12"));
    EXPECT_EQ(connection->videoMaxFrameDuration(), rateBefore);
    // A lens write leaves zoom at 0 and scale at 1; toggling the aspect or the camera changes
    // nothing.
    defaults().setInteger("currentLens", 6);
    EXPECT_EQ(screen->currentZoom(), 0);
    EXPECT_EQ(screen->liveView()->transform(), plat::AffineTransform::makeScale(1.0, 1.0));
    screen->toggleAspect();
    EXPECT_EQ(screen->aspectIndex(), 0);
    auto cameraBefore = screen->videoCamera();
    screen->toggleActiveCamera();
    EXPECT_EQ(screen->videoCamera(), cameraBefore);
    // Sensitivity and focus still apply.
    screen->toggleLens();
    EXPECT_TRUE(screen->popoverController());
    defaults().setObject("currentAF", plat::Value("LOCK"));
    EXPECT_EQ(camera().focusMode(), plat::FocusMode::Locked);
    EXPECT_FALSE(screen->popoverController());
}

TEST_F(CaptureControlsTest, WithNoCaptureConnectionAFrameRateChangeChangesNothingAndSaysNothing)
{
    // With every video device failing to open, no connection exists; changeFPS and a currentFPS
    // write must then raise no alert.
    for (const auto& device : plat::CaptureDevice::devicesWithMediaType(plat::MediaType::Video))
        device->setFailsToOpen(true);
    shownScreen();
    ASSERT_FALSE(screen->videoCamera()->videoOutput()->connectionWithMediaType(plat::MediaType::Video));
    screen->changeFPS();
    defaults().setObject("currentFPS", plat::Value("25"));
    EXPECT_FALSE(plat::AlertView::topAlert());
}

TEST_F(CaptureControlsTest, TheLongFrameRateListIsCutToTheScreenAndScrolls)
{
    shownScreen();
    fingers().tap(centreInWindow(*screen->fpsMode()));
    ASSERT_TRUE(screen->popoverController());
    auto bubble = screen->popoverController()->view();
    // The 30-row list is cut so the bubble's bottom stays within the 320-point window.
    EXPECT_LE(bubble->convertRectToView(bubble->bounds(), nullptr).maxY(), 320);
    fingers().wait(PoPopoverController::kFadeDuration);
    auto table = std::dynamic_pointer_cast<plat::TableView>(screen->popoverController()->contentViewController()->view());
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->isScrollEnabled());
    // All 30 rows of 44 points, 1320 in all, stay scrollable inside a frame shorter than 300.
    EXPECT_EQ(table->contentSize().height, 30 * 44);
    EXPECT_LT(table->frame().height(), 300);
    // Up to the last row, then pick it.
    table->scrollToRowAtIndexPath(plat::IndexPath::forRow(29, 0), plat::TableView::ScrollPosition::Bottom, false);
    // After the last row is scrolled to the bottom without animation, 22 points above the bounds'
    // bottom is the middle of row 29, which writes "30".
    fingers().tap(table->convertPointToView({ 50, table->bounds().maxY() - 22 }, nullptr));
    EXPECT_EQ(defaults().stringForKey("currentFPS"), "30");
    EXPECT_FALSE(screen->popoverController());
}
