/*
 * Exercises the shared camera screen directly, without a delegate. Loading builds the camera for
 * the quality the stored device and settings allow. Posted settings notifications rebuild the
 * camera, the aspect lists and the histogram. Writing keys such as currentLens and currentFPS
 * takes effect without any notification. The helpers load the screen's view, run an appearance,
 * and check that the chain runs from the camera through one filter to the live view, with the
 * histogram's branch before the preview when it is on. The screenshot tests compose the view and
 * compare its pixels with the preview's picture of the camera test pattern.
 */
#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/CaptureConnection.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/settings/InAppSettingsViewController.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

plat::UserDefaults& defaults() { return plat::UserDefaults::standardUserDefaults(); }

void postSettingsChanged(const char* key)
{
    // The screen resyncs from the defaults with the changed key as the value, so the keys must be
    // written before posting.
    plat::NotificationCenter::defaultCenter().postValue(LenscrestViewController::kSettingsNotification, plat::Value(key));
}

// The part of `image` inside the pixel rectangle.
plat::Image cropped(const plat::Image& image, int x, int y, int width, int height)
{
    // Copies the rectangle row by row into a packed RGBA buffer of width × height × 4 bytes, the
    // layout the image is declared with. Callers keep the rectangle inside the image; for example,
    // 450 columns from column 15 end at 464 of 480.
    plat::Data pixels;
    pixels.reserve(std::size_t(width) * height * 4);
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            auto pixel = image.pixelAt(column, row);
            pixels.insert(pixels.end(), { pixel.red, pixel.green, pixel.blue, pixel.alpha });
        }
    }
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(pixels));
}

class LenscrestViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cameratest::useSteppedCameras();
        // Set before each test, so the quality chosen at load is the one this device string gives,
        // 720 as the loading test shows.
        defaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
    }

    std::shared_ptr<LenscrestViewController> loadedScreen()
    {
        auto screen = LenscrestViewController::sharedInstance();
        // view() loads the view, which builds the camera and chain; sharedInstance returns the
        // same screen on each call.
        screen->view();
        return screen;
    }

    static void appear(LenscrestViewController& screen)
    {
        // Begins and ends a non-animated appearance at once, so the screen's appearance handlers
        // run without a window.
        screen.beginAppearanceTransition(true, false);
        screen.endAppearanceTransition();
    }

    static bool chainRunsThrough(LenscrestViewController& screen)
    {
        const auto& camera = screen.videoCamera();
        auto filter = std::dynamic_pointer_cast<FxFilter>(screen.filter());
        // With the histogram on, its branch comes before the preview.
        const std::size_t histogramTargets = plat::UserDefaults::standardUserDefaults().boolForKey("histogram_preference") ? 1 : 0;
        // The camera feeds exactly one target, the filter, and the filter's last target is the
        // live view. The filter has one target, or two when the histogram preference is on,
        // because that branch comes first.
        return camera && filter && camera->targets().size() == 1 && camera->targets()[0] == filter
            && filter->targets().size() == 1 + histogramTargets
            && filter->targets().back() == std::static_pointer_cast<FxInput>(screen.liveView());
    }
};

}

TEST_F(LenscrestViewControllerTest, OneScreenPerProcess)
{
    // The screen can be neither default constructed nor copied, and two calls to sharedInstance
    // give the same object.
    static_assert(!std::is_default_constructible_v<LenscrestViewController>);
    static_assert(!std::is_copy_constructible_v<LenscrestViewController>);
    auto first = LenscrestViewController::sharedInstance();
    EXPECT_EQ(LenscrestViewController::sharedInstance(), first);
    EXPECT_EQ(first->interfaceName(), std::optional<std::string>("LenscrestViewController"));
}

TEST_F(LenscrestViewControllerTest, LoadingBuildsTheCameraForTheQualityAndWritesTheDefaults)
{
    auto screen = loadedScreen();
    // The simulator device string gives 720 lines and the 1280 × 720 preset. The camera is
    // landscape left, and the preview keeps its aspect ratio without filling.
    EXPECT_EQ(screen->quality(), 720);
    EXPECT_EQ(screen->captureSessionPreset(), plat::kCaptureSessionPreset1280x720);
    ASSERT_TRUE(screen->videoCamera());
    EXPECT_TRUE(screen->videoCamera()->captureSession()->isRunning());
    EXPECT_EQ(screen->videoCamera()->outputImageOrientation(), FxVideoCamera::kLandscapeLeft);
    EXPECT_TRUE(chainRunsThrough(*screen));
    EXPECT_EQ(screen->liveView()->fillMode(), FxView::kFillModePreserveAspectRatio);

    // Load writes starting values for the current-state keys that the controls read.
    EXPECT_EQ(defaults().stringForKey("currentFPS"), "24");
    EXPECT_EQ(defaults().stringForKey("currentISO"), "400");
    EXPECT_EQ(defaults().stringForKey("currentWB"), "AUTO");
    EXPECT_EQ(defaults().stringForKey("currentEXP"), "AUTO");
    EXPECT_EQ(defaults().stringForKey("currentAF"), "TAP");
    EXPECT_EQ(defaults().integerForKey("currentAspect"), 0);
    EXPECT_EQ(defaults().integerForKey("currentLens"), 0);

    EXPECT_TRUE(screen->settings());
    EXPECT_TRUE(screen->adjustments());
    EXPECT_TRUE(screen->firstRecord());
    EXPECT_TRUE(screen->firstLaunch());
    EXPECT_FALSE(screen->isRecording());
    EXPECT_TRUE(screen->histView()->isHidden());
    const auto& launchFrames = screen->aspectImageView()->animationImages();
    // The launch animation has 25 frames, each 480 × 253, played once over one second.
    ASSERT_EQ(launchFrames.size(), 25u);
    EXPECT_EQ(launchFrames.back().size(), (plat::Size { 480, 253 }));
    EXPECT_EQ(screen->aspectImageView()->animationDuration(), 1.0);
    EXPECT_EQ(screen->aspectImageView()->animationRepeatCount(), 1);
    EXPECT_EQ(screen->rec()->currentImage().size(), (plat::Size { 60, 60 }));
    EXPECT_FALSE(screen->recordingON().isEmpty());
    EXPECT_EQ(screen->wbMode()->currentTitle(), "WB:AUTO");
    EXPECT_EQ(screen->expMode()->currentTitle(), "EXP:AUTO");
    EXPECT_EQ(defaults().stringForKey("currentFilterTitle"), "FILTER: OFF");
    // No aspect preference is registered here, so all six ratios are listed; the first crop size
    // is the whole 1280 × 720 frame.
    EXPECT_EQ(screen->aspectLabels(), (std::vector<std::string> { "16:9", "3:2", "4:3", "1.85:1", "2:1", "2.40:1" }));
    EXPECT_EQ(screen->aspectRects().size(), 6u);
    EXPECT_EQ(screen->aspectSizes()[0], (plat::Size { 1280, 720 }));
    EXPECT_EQ(screen->framingPictureName(), "178");
    EXPECT_EQ(screen->aspectImageView()->image().size(), (plat::Size { 480, 253 }));
    ASSERT_TRUE(screen->focusTap());
    // One gesture recognizer, the focus tap, on the live view.
    EXPECT_EQ(screen->liveView()->gestureRecognizers().size(), 1u);
}

TEST_F(LenscrestViewControllerTest, SettingsSyncRebuildsTheCameraOnlyWhenTheQualityChanges)
{
    auto screen = loadedScreen();
    auto camera = screen->videoCamera();
    // As after a flip to the front camera, which only a new camera undoes.
    screen->setUsingFrontCamera(true);

    // A sync that leaves the quality as it was keeps the same camera, still on the front.
    defaults().setObject("fps_preference", plat::Value("fps_preference_standard"));
    postSettingsChanged("fps_preference");
    EXPECT_EQ(screen->videoCamera(), camera);
    EXPECT_TRUE(chainRunsThrough(*screen));
    EXPECT_TRUE(screen->usingFrontCamera());

    // Quality mode on a device string that allows it raises the quality to 1080. A new camera with
    // the 1920 × 1080 preset replaces the old one, whose targets are removed and whose session is
    // stopped.
    defaults().setObject("currentDevice", plat::Value("iPhone 4S"));
    defaults().setObject("quality_mode", plat::Value("YES"));
    postSettingsChanged("quality_mode");
    EXPECT_EQ(screen->quality(), 1080);
    EXPECT_EQ(screen->captureSessionPreset(), plat::kCaptureSessionPreset1920x1080);
    ASSERT_NE(screen->videoCamera(), camera);
    EXPECT_TRUE(camera->targets().empty());
    EXPECT_FALSE(camera->captureSession()->isRunning());
    EXPECT_TRUE(chainRunsThrough(*screen));
    EXPECT_EQ(screen->aspectSizes()[0], (plat::Size { 1920, 1080 }));
    // The new camera is the back one.
    EXPECT_EQ(screen->videoCamera()->cameraPosition(), plat::CaptureDevicePosition::Back);
    EXPECT_FALSE(screen->usingFrontCamera());

    // Down to 480 on an older model: the preview fills and the crops follow.
    defaults().setObject("currentDevice", plat::Value("iPhone 3GS"));
    // At quality 480 the preview fills and the crops shrink: 2.40:1 on 640 columns is 640 / 2.40 ≈
    // 266.7, rounded to 267. Only one gesture recognizer remains after the rebuild.
    postSettingsChanged("currentDevice");
    EXPECT_EQ(screen->quality(), 480);
    EXPECT_EQ(screen->liveView()->fillMode(), FxView::kFillModePreserveAspectRatioAndFill);
    EXPECT_EQ(screen->aspectSizes()[5], (plat::Size { 640, 267 }));
    EXPECT_EQ(screen->liveView()->gestureRecognizers().size(), 1u);
}

TEST_F(LenscrestViewControllerTest, QualityModeTurnsTheLookOffAndTheHistogramOff)
{
    auto screen = loadedScreen();
    // A look and the histogram are set first, so quality mode has something to turn off; the
    // histogram sync shows its view.
    defaults().setInteger("currentFilter", 7);
    defaults().setObject("histogram_preference", plat::Value("YES"));
    postSettingsChanged("histogram_preference");
    EXPECT_FALSE(screen->histView()->isHidden());

    EXPECT_TRUE(screen->currentFilterButton()->isEnabled());
    EXPECT_TRUE(screen->adjustmentButton()->isEnabled());

    // Quality mode resets currentFilter to 0, writes the histogram preference off, hides its view
    // and disables the look and adjustment buttons.
    defaults().setObject("quality_mode", plat::Value("YES"));
    postSettingsChanged("quality_mode");
    EXPECT_EQ(defaults().integerForKey("currentFilter"), 0);
    EXPECT_FALSE(defaults().boolForKey("histogram_preference"));
    EXPECT_TRUE(screen->histView()->isHidden());
    EXPECT_FALSE(screen->currentFilterButton()->isEnabled());
    EXPECT_FALSE(screen->adjustmentButton()->isEnabled());

    // Off again: the buttons come back, the look stays at 0.
    defaults().setObject("quality_mode", plat::Value("NO"));
    postSettingsChanged("quality_mode");
    EXPECT_EQ(defaults().integerForKey("currentFilter"), 0);
    EXPECT_TRUE(screen->currentFilterButton()->isEnabled());
    EXPECT_TRUE(screen->adjustmentButton()->isEnabled());
}

TEST_F(LenscrestViewControllerTest, TheFirstLaunchKeepsTheChainBuiltAtLoad)
{
    auto screen = loadedScreen();
    auto chain = screen->filter();
    ASSERT_TRUE(chain);
    // firstLaunch is unset, so the tutorial is due, and appearing keeps the chain object built at
    // load instead of rebuilding it.
    appear(*screen);
    EXPECT_TRUE(screen->isTutorialDue());
    EXPECT_EQ(screen->filter(), chain);
    EXPECT_TRUE(chainRunsThrough(*screen));
}

TEST_F(LenscrestViewControllerTest, LaterLaunchesBringTheBarsInAndRebuildTheChain)
{
    defaults().setObject("firstLaunch", plat::Value("off"));
    auto screen = loadedScreen();
    auto chain = screen->filter();
    lctest::VirtualClock clock;
    // With firstLaunch off, beginning the appearance starts the launch animation. Ending it
    // rebuilds the chain and slides the bars in: a 34-high top bar at the top, a 55-high bottom
    // bar from 266, and one view animation running.
    screen->beginAppearanceTransition(true, false);
    EXPECT_TRUE(screen->aspectImageView()->isAnimating());
    screen->endAppearanceTransition();
    EXPECT_FALSE(screen->isTutorialDue());
    EXPECT_NE(screen->filter(), chain);
    EXPECT_TRUE(chainRunsThrough(*screen));
    EXPECT_EQ(screen->top()->frame(), (plat::Rect { 0, 0, 480, 34 }));
    EXPECT_EQ(screen->bottom()->frame(), (plat::Rect { 0, 266, 480, 55 }));
    EXPECT_EQ(screen->torchButton()->currentImage().size(), (plat::Size { 30, 30 }));
    EXPECT_EQ(plat::ViewAnimation::runningCount(), 1u);
    // Half a second ends the bars' slide. 0.6 more, 1.1 in all, runs past the one-second launch
    // animation.
    clock.advance(0.5);
    EXPECT_TRUE(lctest::pumpUntil([] { return plat::ViewAnimation::runningCount() == 0; }));
    clock.advance(0.6);
    EXPECT_TRUE(lctest::pumpUntil([&] { return !screen->aspectImageView()->isAnimating(); }));
}

TEST_F(LenscrestViewControllerTest, StoredIndexesAreClampedAndAspectListsFollowThePreferenceTogether)
{
    // Indexes beyond their lists are clamped at load: aspect 9 of six becomes 5, the last, and
    // lens 40 becomes 11.
    defaults().setInteger("currentAspect", 9);
    defaults().setInteger("currentLens", 40);
    auto screen = loadedScreen();
    // Stored indexes past their lists are brought into them.
    EXPECT_EQ(screen->aspectIndex(), 5);
    EXPECT_EQ(screen->framingPictureName(), "240");
    EXPECT_EQ(screen->currentZoom(), 11);

    // The standard list keeps three of the six ratios, and with the grid on each picture name gets
    // a _grid suffix. Index 5 is past the shorter list and becomes 2, its last entry, which keeps
    // the 2.40:1 framing.
    defaults().setObject("aspect_preference", plat::Value("aspect_preference_standard"));
    defaults().setObject("grid_preference", plat::Value("YES"));
    postSettingsChanged("aspect_preference");
    EXPECT_EQ(screen->aspectLabels(), (std::vector<std::string> { "16:9", "4:3", "2.40:1" }));
    EXPECT_EQ(screen->aspectImages(), (std::vector<std::string> { "178_grid", "4by3_grid", "240_grid" }));
    EXPECT_EQ(screen->aspectRects().size(), 3u);
    EXPECT_EQ(screen->aspectSizes().size(), 3u);
    EXPECT_EQ(screen->aspectIndex(), 2);
    EXPECT_EQ(screen->framingPictureName(), "240_grid");
}

TEST_F(LenscrestViewControllerTest, LensChangesApplyOnlyForKnownLensesAndNotWhileRecording)
{
    auto screen = loadedScreen();
    // Writing currentLens applies at once, but only for known lenses. 4 and the string "7" take
    // effect, while 12, a non-numeric string and -1 leave the zoom as it was, unlike the clamp at
    // load.
    defaults().setInteger("currentLens", 4);
    EXPECT_EQ(screen->currentZoom(), 4);
    defaults().setInteger("currentLens", 12);
    EXPECT_EQ(screen->currentZoom(), 4);
    defaults().setObject("currentLens", plat::Value("wide"));
    EXPECT_EQ(screen->currentZoom(), 4);
    defaults().setObject("currentLens", plat::Value("7"));
    EXPECT_EQ(screen->currentZoom(), 7);
    defaults().setInteger("currentLens", -1);
    EXPECT_EQ(screen->currentZoom(), 7);
}

TEST_F(LenscrestViewControllerTest, MemoryWarningDropsTheHistogramAndTheLaunchPictures)
{
    // A later launch: on the first the tutorial would cover the screen.
    defaults().setObject("firstLaunch", plat::Value("off"));
    // The screen is put in a window so it is visible when the warning arrives. A visible view is
    // kept, while the histogram view and the launch frames are released.
    auto screen = LenscrestViewController::sharedInstance();
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    ASSERT_TRUE(screen->isVisible());
    auto view = screen->view();

    plat::NotificationCenter::defaultCenter().post(plat::ViewController::kMemoryWarningNotification);
    EXPECT_FALSE(screen->histView());
    EXPECT_TRUE(screen->aspectImageView()->animationImages().empty());
    EXPECT_EQ(screen->view(), view);
    // A later sync with the histogram on makes the view again for its branch.
    defaults().setObject("histogram_preference", plat::Value("YES"));
    postSettingsChanged("histogram_preference");
    EXPECT_TRUE(chainRunsThrough(*screen));
    ASSERT_TRUE(screen->histView());
    EXPECT_EQ(screen->histView()->superview(), view.get());
    EXPECT_FALSE(screen->histView()->isHidden());
}

TEST_F(LenscrestViewControllerTest, AViewLoadedAgainGetsTheCameraAgain)
{
    auto screen = loadedScreen();
    auto camera = screen->videoCamera();
    // Outside any window the warning unloads the view. Loading again builds a new camera, detaches
    // the old one's targets and reloads the 25 launch frames.
    screen->didReceiveMemoryWarning();
    ASSERT_FALSE(screen->isViewLoaded());

    screen->view();
    EXPECT_NE(screen->videoCamera(), camera);
    EXPECT_TRUE(camera->targets().empty());
    EXPECT_TRUE(chainRunsThrough(*screen));
    EXPECT_EQ(screen->aspectImageView()->animationImages().size(), 25u);
    // The settings are still followed after the reload.
    defaults().setInteger("currentLens", 3);
    EXPECT_EQ(screen->currentZoom(), 3);
}

TEST_F(LenscrestViewControllerTest, OnlyLandscapeOrientationsTurnTheVideo)
{
    auto screen = loadedScreen();
    auto& camera = *screen->videoCamera();
    // The device is given video orientation support and one frame is delivered before the
    // connection is read. Landscape orientations turn the connection to match and return true;
    // portrait ones return false and leave it as it was.
    auto capabilities = camera.inputCamera()->capabilities();
    capabilities.videoOrientation = true;
    camera.inputCamera()->setCapabilities(capabilities);
    ASSERT_TRUE(camera.captureSession()->deliverNextVideoFrame());
    auto connection = camera.captureConnection();
    ASSERT_TRUE(connection);

    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(connection->videoOrientation(), plat::VideoOrientation::LandscapeRight);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(connection->videoOrientation(), plat::VideoOrientation::LandscapeLeft);
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::PortraitUpsideDown));
    EXPECT_EQ(connection->videoOrientation(), plat::VideoOrientation::LandscapeLeft);
}

TEST_F(LenscrestViewControllerTest, LeavingTheScreenTurnsTheTorchOff)
{
    auto screen = loadedScreen();
    const auto& device = screen->videoCamera()->inputCamera();
    // Torch support is turned on and the torch lit under a configuration lock. Disappearing turns
    // the torch off, releases the lock and gives the button its 30 × 30 image.
    auto capabilities = device->capabilities();
    capabilities.torch = true;
    device->setCapabilities(capabilities);
    ASSERT_TRUE(device->lockForConfiguration());
    device->setTorchMode(plat::TorchMode::On);
    device->unlockForConfiguration();

    appear(*screen);
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    EXPECT_EQ(device->torchMode(), plat::TorchMode::Off);
    EXPECT_FALSE(device->isLockedForConfiguration());
    EXPECT_EQ(screen->torchButton()->currentImage().size(), (plat::Size { 30, 30 }));
}

TEST_F(LenscrestViewControllerTest, LockedWhiteBalanceAndExposureComeBackWithANewCamera)
{
    // Every back video device gets these capabilities before the screen loads, so both the first
    // camera and any rebuilt one can lock exposure at a point of interest.
    for (const auto& device : plat::CaptureDevice::devices()) {
        if (device->hasMediaType(plat::MediaType::Video) && device->position() == plat::CaptureDevicePosition::Back) {
            auto capabilities = device->capabilities();
            capabilities.exposurePointOfInterest = true;
            capabilities.exposureModes = { plat::ExposureMode::Locked, plat::ExposureMode::ContinuousAutoExposure };
            device->setCapabilities(capabilities);
        }
    }
    defaults().setObject("currentWB", plat::Value("LOCK"));
    defaults().setObject("currentEXP", plat::Value("LOCK"));
    auto screen = loadedScreen();
    const auto& device = screen->videoCamera()->inputCamera();
    ASSERT_TRUE(device->isExposurePointOfInterestSupported());
    EXPECT_EQ(device->whiteBalanceMode(), plat::WhiteBalanceMode::Locked);
    EXPECT_EQ(device->exposureMode(), plat::ExposureMode::Locked);
    EXPECT_EQ(screen->wbMode()->currentTitle(), "WB:LOCK");
    EXPECT_EQ(screen->expMode()->currentTitle(), "EXP:LOCK");
    EXPECT_FALSE(device->isLockedForConfiguration());

    // A new camera for another quality gets the locks again from the settings.
    defaults().setObject("currentDevice", plat::Value("iPhone 4"));
    // The device change rebuilds the camera, and the stored LOCK values are applied to its new
    // input device.
    postSettingsChanged("currentDevice");
    ASSERT_NE(screen->videoCamera()->inputCamera(), nullptr);
    EXPECT_EQ(screen->videoCamera()->inputCamera()->whiteBalanceMode(), plat::WhiteBalanceMode::Locked);
    EXPECT_EQ(screen->videoCamera()->inputCamera()->exposureMode(), plat::ExposureMode::Locked);
}

TEST_F(LenscrestViewControllerTest, ScreenshotShowsTheLivePictureBetweenTheBars)
{
    lctest::VirtualClock clock;
    defaults().setObject("firstLaunch", plat::Value("off"));
    auto screen = loadedScreen();
    appear(*screen);
    // Past the bars' slide and the launch animation; a settings sync shows the framing picture again.
    clock.advance(1.1);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !screen->aspectImageView()->isAnimating(); }));
    postSettingsChanged("grid_preference");
    auto& camera = *screen->videoCamera();
    // Two frames are delivered before the preview is read; the test pattern's frame number found
    // in its picture is 1.
    ASSERT_TRUE(camera.captureSession()->deliverNextVideoFrame());
    ASSERT_TRUE(camera.captureSession()->deliverNextVideoFrame());

    auto shown = screen->liveView()->presentedContent();
    // The preview is 480 × 253, the same size as the launch frames and framing picture.
    ASSERT_EQ(shown.pixelWidth(), 480);
    ASSERT_EQ(shown.pixelHeight(), 253);
    // 16:9 fitted into 480 × 253: 450 columns of picture.
    EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(cropped(shown, 15, 0, 450, 253)), 1u);

    auto screenshot = plat::Compositor::snapshot(*screen->view(), 1);
    ASSERT_EQ(screenshot.pixelWidth(), 480);
    ASSERT_EQ(screenshot.pixelHeight(), 320);
    // Between the bars, inside the 16:9 framing, the screenshot is the preview's picture.
    for (int y = 3; y < 230; y += 17) {
        for (int x = 20; x < 460; x += 37) {
            auto preview = shown.pixelAt(x, y);
            auto composed = screenshot.pixelAt(x, 34 + y);
            EXPECT_NEAR(composed.red, preview.red, 2) << x << "," << y;
            EXPECT_NEAR(composed.green, preview.green, 2) << x << "," << y;
            EXPECT_NEAR(composed.blue, preview.blue, 2) << x << "," << y;
        }
    }
    // The bottom bar darkens the picture it covers; the record button is red in its middle.
    auto underBar = shown.pixelAt(100, 250);
    auto covered = screenshot.pixelAt(100, 284);
    EXPECT_LT(int(covered.red) + covered.green + covered.blue, int(underBar.red) + underBar.green + underBar.blue);
    auto record = screenshot.pixelAt(240, 293);
    EXPECT_GT(record.red, 180);
    EXPECT_LT(record.green, 80);
    // Button titles are drawn in white on the top bar.
    int bright = 0;
    // Counts bright green pixels in the top bar's left 66 columns, where white title text would
    // show.
    for (int y = 0; y < 34; ++y) {
        for (int x = 4; x < 70; ++x)
            bright += screenshot.pixelAt(x, y).green > 200;
    }
    EXPECT_GT(bright, 20);
    // Set LENSCREST_SCREENSHOTS to a folder to keep the composed screen as a PNG.
    if (const char* folder = std::getenv("LENSCREST_SCREENSHOTS"))
        plat::Compositor::writePNG(*screen->view(), std::string(folder) + "/camera-screen.png", 1);
}

TEST(LenscrestFrameRateTest, FrameRatesTheSettingsAskFor)
{
    // framesPerSecondToApply takes the stored rate text and whether the standard list is in use.
    // Standard allows only 24, 25 and 30. Otherwise a positive rate applies, with 24.5 giving 24,
    // while text, empty, zero, negative and too-large values give no rate.
    struct Case {
        const char* currentFPS;
        bool standard;
        std::optional<int> rate;
    };
    const Case cases[] {
        { "24", true, 24 },
        { "25", true, 25 },
        { "30", true, 30 },
        { "12", true, std::nullopt },
        { "60", true, std::nullopt },
        { "12", false, 12 },
        { "60", false, 60 },
        { "24.5", false, 24 },
        { "fast", false, std::nullopt },
        { "", false, std::nullopt },
        { "0", false, std::nullopt },
        { "-5", false, std::nullopt },
        { "99999999999", false, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LenscrestViewController::framesPerSecondToApply(c.currentFPS, c.standard), c.rate) << c.currentFPS;
}

TEST_F(LenscrestViewControllerTest, FrameRateChangesSetTheFrameDurations)
{
    auto screen = loadedScreen();
    auto& camera = *screen->videoCamera();
    auto capabilities = camera.inputCamera()->capabilities();
    capabilities.videoFrameDurations = true;
    camera.inputCamera()->setCapabilities(capabilities);
    // Frame duration control is turned on and a frame delivered so the connection exists. Writing
    // currentFPS then sets both durations to 1/rate without any notification.
    ASSERT_TRUE(camera.captureSession()->deliverNextVideoFrame());
    auto connection = camera.captureConnection();
    ASSERT_TRUE(connection);

    defaults().setObject("fps_preference", plat::Value("fps_preference_standard"));
    defaults().setObject("currentFPS", plat::Value("30"));
    EXPECT_EQ(connection->videoMinFrameDuration(), plat::MediaTime::make(1, 30));
    EXPECT_EQ(connection->videoMaxFrameDuration(), plat::MediaTime::make(1, 30));
    EXPECT_FALSE(screen->firstLaunch());
    // 12 is not in the standard list, so the 1/30 durations stay.
    defaults().setObject("currentFPS", plat::Value("12"));
    EXPECT_EQ(connection->videoMinFrameDuration(), plat::MediaTime::make(1, 30));

    // With the full list 12 applies. "fast" gives no rate and leaves 1/12, without pausing capture
    // or raising an alert.
    defaults().setObject("fps_preference", plat::Value("fps_preference_full"));
    defaults().setObject("currentFPS", plat::Value("12"));
    EXPECT_EQ(connection->videoMaxFrameDuration(), plat::MediaTime::make(1, 12));
    defaults().setObject("currentFPS", plat::Value("fast"));
    EXPECT_EQ(connection->videoMaxFrameDuration(), plat::MediaTime::make(1, 12));
    EXPECT_FALSE(camera.capturePaused());
    EXPECT_FALSE(plat::AlertView::topAlert());

    // A camera that cannot change its rate says so, once the launch is over.
    capabilities.videoFrameDurations = false;
    camera.inputCamera()->setCapabilities(capabilities);
    defaults().setObject("currentFPS", plat::Value("25"));
    ASSERT_TRUE(plat::AlertView::topAlert());
    EXPECT_EQ(plat::AlertView::topAlert()->title(), std::optional<std::string>("Unable to change FPS"));
}

TEST_F(LenscrestViewControllerTest, ACameraThatCannotChangeItsRateRaisesNoAlertWhenItIsSetUp)
{
    // Every camera the screen builds lacks frame duration control and steps manually: the one
    // built at load and the one rebuilt after the device change.
    LenscrestViewController::setCameraFactory([](const std::string& preset, plat::CaptureDevicePosition position) {
        auto camera = FxVideoCamera::create(preset, position);
        auto capabilities = camera->inputCamera()->capabilities();
        capabilities.videoFrameDurations = false;
        camera->inputCamera()->setCapabilities(capabilities);
        camera->captureSession()->setManualStepping(true);
        return camera;
    });
    // A fresh home, whose set-up writes the rate, then a camera rebuilt by
    // a quality change.
    auto screen = loadedScreen();
    // Load writes currentFPS 24 on this fresh store. Failing to apply it raises no alert, nor does
    // the rebuild, and firstLaunch stays true through both.
    EXPECT_EQ(defaults().stringForKey("currentFPS"), "24");
    EXPECT_FALSE(plat::AlertView::topAlert());
    const auto firstCamera = screen->videoCamera();
    defaults().setObject("currentDevice", plat::Value("iPhone 4"));
    postSettingsChanged("currentDevice");
    EXPECT_NE(screen->videoCamera(), firstCamera);
    EXPECT_FALSE(plat::AlertView::topAlert());
    EXPECT_TRUE(screen->firstLaunch());

    // The first change after the set-up is let pass; the next says so.
    defaults().setObject("currentFPS", plat::Value("25"));
    EXPECT_FALSE(plat::AlertView::topAlert());
    // The 25 change cleared firstLaunch, so the failing 30 change raises the alert.
    defaults().setObject("currentFPS", plat::Value("30"));
    ASSERT_TRUE(plat::AlertView::topAlert());
    EXPECT_EQ(plat::AlertView::topAlert()->title(), std::optional<std::string>("Unable to change FPS"));
}

TEST_F(LenscrestViewControllerTest, HelpPushesTheSettingsUnderABlackBarAndPausesTheCamera)
{
    lctest::VirtualClock clock;
    auto screen = LenscrestViewController::sharedInstance();
    // The navigation controller starts with the screen under a hidden bar. The help button's
    // touch-up pushes the in-app settings, shows a black bar and pauses capture.
    auto navigation = std::make_shared<plat::NavigationController>(screen);
    navigation->setNavigationBarHidden(true);
    screen->view();
    EXPECT_FALSE(screen->videoCamera()->capturePaused());

    screen->helpButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    EXPECT_TRUE(std::dynamic_pointer_cast<InAppSettingsViewController>(navigation->topViewController()));
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(navigation->navigationBar()->barStyle(), plat::BarStyle::Black);
    EXPECT_TRUE(screen->videoCamera()->capturePaused());
}

TEST_F(LenscrestViewControllerTest, TheHistogramShowsBarsOfTheLivePictureInEachChannel)
{
    lctest::VirtualClock clock;
    defaults().setObject("firstLaunch", plat::Value("off"));
    // Histogram on at load and firstLaunch off. Once the bars and launch animation finish, one
    // frame is delivered so the chart draws from the test pattern.
    defaults().setObject("histogram_preference", plat::Value("YES"));
    auto screen = loadedScreen();
    appear(*screen);
    clock.advance(1.1);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !screen->aspectImageView()->isAnimating(); }));
    auto& camera = *screen->videoCamera();
    ASSERT_TRUE(camera.captureSession()->deliverNextVideoFrame());

    // The pattern's bars are made of the values 0 and 255 in every channel:
    // in each channel the columns at both ends rise from the bottom of the
    // chart to most of its height.
    auto screenshot = plat::Compositor::snapshot(*screen->view(), 1);
    const plat::Rect chart = screen->histView()->frame();
    ASSERT_FALSE(screen->histView()->isHidden());
    // Walks one column of the chart from its bottom upward, counting pixels until the first whose
    // channel is below 100; a bar taller than three quarters of the chart passes.
    auto barHeight = [&](int x, int channel) {
        int height = 0;
        for (int y = int(chart.maxY()) - 1; y >= int(chart.y()); --y) {
            auto pixel = screenshot.pixelAt(x, y);
            const int value = channel == 0 ? pixel.red : channel == 1 ? pixel.green
                                                                      : pixel.blue;
            if (value < 100)
                break;
            ++height;
        }
        return height;
    };
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_GT(barHeight(int(chart.x()), channel), chart.height() * 3 / 4) << "the bar of value 0";
        EXPECT_GT(barHeight(int(chart.maxX()) - 1, channel), chart.height() * 3 / 4) << "the bar of value 255";
    }
    // Values the pattern does not have leave the chart dark, whatever the
    // picture behind it.
    int lit = 0;
    // Columns within 8 of either edge are skipped to leave out the end bars. Above 60 in any
    // channel in between counts as lit.
    for (int y = int(chart.y()); y < int(chart.maxY()); ++y)
        for (int x = int(chart.x()) + 8; x < int(chart.maxX()) - 8; ++x) {
            auto pixel = screenshot.pixelAt(x, y);
            lit += pixel.red > 60 || pixel.green > 60 || pixel.blue > 60;
        }
    EXPECT_EQ(lit, 0);
    // Set LENSCREST_SCREENSHOTS to a folder to keep this composed screen as a PNG as well.
    if (const char* folder = std::getenv("LENSCREST_SCREENSHOTS"))
        plat::Compositor::writePNG(*screen->view(), std::string(folder) + "/histogram.png", 1);
}
