/*
 * Runs the camera screen: it builds its bars and preview in code, fills missing settings in the
 * shared settings store with starting values, builds the capture camera for the chosen quality,
 * and routes frames through the selected look to the preview, plus an optional histogram branch.
 * The path runs from loadInterface through viewDidLoad to initializeQuality, which calls
 * setupCameraForRecording and then setupFilter. Store observers and the settings notification send
 * later changes back through observeValueForKeyPath and syncUserSettings. Nearly every step reads
 * the store again rather than caching values, so the store is the shared state that ties these
 * steps together.
 */
#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/media/CaptureConnection.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LongPressGestureRecognizer.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SwipeGestureRecognizer.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/camera/CaptureQuality.hpp"
#include "src/camera/LensTable.hpp"
#include "src/camera/LenscrestViewControllerInternal.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/camera/TutorialViewController.hpp"
#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/pipeline/FxHistogramFilter.hpp"
#include "src/pipeline/FxHistogramGenerator.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include <cstdlib>
#include <limits>

using namespace LenscrestViewControllerInternal;

namespace LenscrestViewControllerInternal {

// A function-local static, shared by every caller. It stays empty until setCameraFactory fills it,
// and initializeQuality tests it for emptiness before choosing between it and
// FxVideoCamera::create.
LenscrestViewController::CameraFactory& cameraFactory()
{
    static LenscrestViewController::CameraFactory factory;
    return factory;
}

// Holds whatever setGalleryFactory last stored. It is a function-local static, so it exists from
// the first call and is shared by every caller.
LenscrestViewController::GalleryFactory& galleryFactory()
{
    static LenscrestViewController::GalleryFactory factory;
    return factory;
}

}

namespace {

// Never destroyed: the screen lives as long as the process.
std::shared_ptr<LenscrestViewController>* s_sharedInstance = nullptr;

// The keys the popovers write, followed one by one.
constexpr const char* kObservedKeys[] { "currentISO", "currentFPS", "currentWB", "currentEXP", "currentAF",
    "currentLens", "currentAspect", "gridStatus" };

constexpr int kLaunchAnimationFrames = 25;

// Where the histogram sits over the preview.
const plat::Rect kHistogramFrame { 346, 40, 128, 80 };
// The chart the generator draws: a column per value, and rows at the view's
// aspect for the bars to rise in (its input, the 256 × 3 count strip, would
// show as a line across the view).
const plat::Size kHistogramChartSize { 256, 160 };

// A stored index, when it is a whole number (or the text of one) below `count`.
std::optional<int> validStoredIndex(const plat::Value& value, int count)
{
    // Only integers and strings are read; every other stored kind gives no index. Example with
    // count 5: 3 or "3" gives 3, "3x" and 7 give nothing.
    long long index = 0;
    if (value.isInteger()) {
        index = value.integerValue();
    } else if (value.isString()) {
        const std::string& text = value.asString();
        char* end = nullptr;
        index = std::strtoll(text.c_str(), &end, 10);
        // The empty check is needed: strtoll on "" returns 0 with end already at the terminator,
        // which would otherwise pass as index 0.
        if (text.empty() || *end != '\0')
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // After this check the index is below an int count, so the narrowing cast that follows cannot
    // overflow.
    if (index < 0 || index >= count)
        return std::nullopt;
    return static_cast<int>(index);
}

// The index under `key`, written as 0 when absent and brought into range.
int storedIndexWritingZeroWhenAbsent(const char* key, int count)
{
    // The index is read back through integerForKey after the write, so a stored string goes
    // through the store's own conversion, not validStoredIndex's checks.
    auto& defaults = standardDefaults();
    if (defaults.objectForKey(key).isNull())
        defaults.setInteger(key, 0);
    return AspectTable::clampedIndex(defaults.integerForKey(key), count);
}

// Only a null lookup counts as absent; any value already present, even one the user set to
// something odd, is kept.
void setDefaultWhenAbsent(const char* key, const char* value)
{
    auto& defaults = standardDefaults();
    if (defaults.objectForKey(key).isNull())
        defaults.setObject(key, plat::Value(value));
}

}

// The first call creates the instance; later calls return copies of the same pointer. The
// heap-held shared_ptr is never deleted, so shared_from_this works for the process's whole life.
std::shared_ptr<LenscrestViewController> LenscrestViewController::sharedInstance()
{
    if (!s_sharedInstance)
        s_sharedInstance = new std::shared_ptr<LenscrestViewController>(new LenscrestViewController());
    return *s_sharedInstance;
}

// Only cameras built after this call use the new factory; initializeQuality reads it each time it
// rebuilds, and a camera already running is kept.
void LenscrestViewController::setCameraFactory(CameraFactory factory) { cameraFactory() = std::move(factory); }
void LenscrestViewController::setGalleryFactory(GalleryFactory factory) { galleryFactory() = std::move(factory); }

// Only the interface name is recorded here; views come from loadInterface, and state from
// viewDidLoad.
LenscrestViewController::LenscrestViewController()
    : plat::ViewController(std::string(kInterfaceName))
{
}

// Each token from viewDidLoad is removed, so the store never calls back into a destroyed
// controller.
LenscrestViewController::~LenscrestViewController()
{
    for (const auto& token : m_settingsObservations)
        standardDefaults().removeObserver(token);
}

// With a null title the button stays blank, for the torch and record buttons whose images are set
// later. The bar keeps the button as a subview, and the returned pointer is for wiring.
std::shared_ptr<plat::Button> LenscrestViewController::makeBarButton(plat::View& bar, const plat::Rect& frame, const char* title)
{
    auto button = std::make_shared<plat::Button>(frame);
    if (title) {
        button->setTitle(std::string(title), plat::Control::Normal);
        button->setTitleColor(plat::Color::whiteColor(), plat::Control::Normal);
        button->setTitleColor(plat::Color::grayColor(), plat::Control::Disabled);
        button->titleLabel()->setFont(plat::Font::boldSystemFont(12));
    }
    bar.addSubview(button);
    return button;
}

// Both the phone and the pad name get the same 480 × 320 layout; any other name is left to the
// base class.
void LenscrestViewController::loadInterface(const std::string& name)
{
    if (name != kInterfaceName && name != kPadInterfaceName) {
        plat::ViewController::loadInterface(name);
        return;
    }
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    view->setBackgroundColor(plat::Color::blackColor());

    // The preview sits between the bars; taps are measured against its 480 × 253.
    m_liveView = std::make_shared<FxView>(plat::Rect { 0, 34, 480, 253 });
    view->addSubview(m_liveView);

    // The framing picture view takes the preview's exact frame, so the framing overlay lines up
    // with the picture under it.
    m_aspectImageView = std::make_shared<plat::ImageView>(m_liveView->frame());
    view->addSubview(m_aspectImageView);

    m_histView = std::make_shared<FxView>(kHistogramFrame);
    view->addSubview(m_histView);

    // The bars wait above and below the screen until the first appearance
    // brings them in.
    auto barColor = plat::Color::withWhite(0.12, 0.8);
    // At y −34 with height 34 its bottom edge sits at 0, just out of sight; viewDidAppear moves it
    // to y 0.
    m_top = std::make_shared<plat::View>(plat::Rect { 0, -34, 480, 34 });
    m_top->setBackgroundColor(barColor);
    view->addSubview(m_top);
    m_focusMode = makeBarButton(*m_top, { 4, 2, 66, 30 }, "AF:TAP");
    m_expMode = makeBarButton(*m_top, { 74, 2, 74, 30 }, "EXP:AUTO");
    m_wbMode = makeBarButton(*m_top, { 152, 2, 70, 30 }, "WB:AUTO");
    m_isoMode = makeBarButton(*m_top, { 226, 2, 56, 30 }, "ISO");
    m_fpsMode = makeBarButton(*m_top, { 286, 2, 56, 30 }, "FPS");
    m_timerRect = std::make_shared<plat::View>(plat::Rect { 346, 7, 62, 20 });
    // A dark backing and the clock over it, both shown only while recording.
    m_timerRect->setBackgroundColor(plat::Color::blackColor());
    m_timerRect->setAlpha(0);
    m_top->addSubview(m_timerRect);
    // The label reuses the backing's frame in the same bar, so the text is centred over it; both
    // start at alpha 0.
    m_timerLabel = std::make_shared<plat::Label>(m_timerRect->frame());
    m_timerLabel->setAlpha(0);
    m_timerLabel->setText(std::string("00:00:00"));
    m_timerLabel->setTextColor(plat::Color::whiteColor());
    m_timerLabel->setBackgroundColor(plat::Color::clearColor());
    m_timerLabel->setFont(plat::Font::boldSystemFont(13));
    m_timerLabel->setTextAlignment(plat::TextAlignment::Center);
    m_top->addSubview(m_timerLabel);
    m_flipButton = makeBarButton(*m_top, { 410, 2, 32, 30 }, "FLIP");
    m_torchButton = makeBarButton(*m_top, { 444, 2, 30, 30 }, nullptr);

    // It starts at y 320, the view's bottom edge; viewDidAppear moves it to y 266, so its 55
    // points end at 321.
    m_bottom = std::make_shared<plat::View>(plat::Rect { 0, 320, 480, 55 });
    m_bottom->setBackgroundColor(barColor);
    view->addSubview(m_bottom);
    m_currentFilterButton = makeBarButton(*m_bottom, { 4, 12, 132, 30 }, "FILTER: OFF");
    // A backing behind the panel's button, darkened once the panel is used.
    m_adjustmentView = std::make_shared<plat::View>(plat::Rect { 138, 12, 72, 30 });
    m_bottom->addSubview(m_adjustmentView);
    // Same frame as the backing and added after it, so the button sits on top and the backing
    // shows through.
    m_adjustmentButton = makeBarButton(*m_bottom, { 138, 12, 72, 30 }, "ADJUSTMENTS");
    m_adjustmentButton->titleLabel()->setFont(plat::Font::boldSystemFont(9));
    m_adjustmentButton->addTarget([this](plat::Control&, const plat::Event*) { showAdjustments(); }, plat::Control::TouchUpInside);
    // Room for "CLOSE FILTER PICKER" and the longer look titles.
    m_currentFilterButton->titleLabel()->setFont(plat::Font::boldSystemFont(10));
    m_currentFilterButton->addTarget([this](plat::Control&, const plat::Event*) { showSettings(); }, plat::Control::TouchUpInside);
    // The record button has no title; viewDidLoad gives it the recording-off image.
    m_rec = makeBarButton(*m_bottom, { 215, 2, 50, 50 }, nullptr);
    m_rec->addTarget([this](plat::Control& sender, const plat::Event*) { record(&sender); }, plat::Control::TouchUpInside);
    m_lensButton = makeBarButton(*m_bottom, { 272, 12, 52, 30 }, "LENS");
    m_aspectButton = makeBarButton(*m_bottom, { 328, 12, 52, 30 }, "ASPECT");
    m_galleryButton = makeBarButton(*m_bottom, { 384, 12, 52, 30 }, "CLIPS");
    m_helpButton = makeBarButton(*m_bottom, { 440, 12, 36, 30 }, "?");
    wireCaptureControls();
    m_helpButton->addTarget([this](plat::Control&, const plat::Event*) { getHelp(); }, plat::Control::TouchUpInside);
    m_galleryButton->addTarget([this](plat::Control&, const plat::Event*) { showGallery(); }, plat::Control::TouchUpInside);

    // The view is installed only once every subview and target is in place.
    setView(view);
}

void LenscrestViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    auto& defaults = standardDefaults();

    // A true value marks the look strip and the adjustments panel as closed; viewWillDisappear and
    // setupFilter open or close them by these flags.
    m_settings = true;
    m_adjustments = true;
    m_usingFrontCamera = false;
    m_updatesShouldRemove = true;
    m_currentFilterRotation = 0;
    m_quality = 0;

    // Without a stored preference boolForKey gives false, so the histogram starts hidden.
    m_histView->setHidden(!defaults.boolForKey("histogram_preference"));

    std::vector<plat::Image> launchFrames;
    for (int frame = 0; frame < kLaunchAnimationFrames; ++frame)
        launchFrames.push_back(CameraPictures::pictureNamed(plat::format("Launch-L%05d@2x.png", frame)));
    m_aspectImageView->setAnimationImages(std::move(launchFrames));
    m_aspectImageView->setAnimationDuration(1.0);
    m_aspectImageView->setAnimationRepeatCount(1);

    setupFilterLabelArrays();
    setupHorizontalView();

    m_firstRecord = true;

    // A view loaded again after a memory warning observes once, not twice.
    for (const auto& token : m_settingsObservations)
        defaults.removeObserver(token);
    m_settingsObservations.clear();
    for (const char* key : kObservedKeys) {
        // Each observer passes on only the key; observeValueForKeyPath reads the value from the
        // store again.
        m_settingsObservations.push_back(defaults.addObserver(key, [this](const std::string& changedKey, const plat::Value&) {
            observeValueForKeyPath(changedKey);
        }));
    }
    // Each settings notification runs syncUserSettings, which redoes the framing, quality, camera
    // and gestures.
    m_settingsNotificationObserver = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
        kSettingsNotification, [this](const plat::Notification&) { syncUserSettings(); }));

    m_recordingOFF = CameraPictures::pictureNamed("rec@2x");
    m_recordingON = CameraPictures::pictureNamed("rec_active@2x");
    m_rec->setImage(m_recordingOFF, plat::Control::Normal);

    m_focalLengthLabels = LensTable::focalLengthLabels();
    // With the quality reset above this always builds the camera, and with
    // it the framing lists and picture.
    initializeQuality();
}

// Chooses quality and preset from the stored model name and quality_mode. The fill mode is applied
// even when nothing else changes, but an unchanged quality returns before the camera is rebuilt,
// so setupCameraForRecording is then skipped.
void LenscrestViewController::initializeQuality()
{
    auto& defaults = standardDefaults();
    auto choice = CaptureQuality::forModel(defaults.stringForKey("currentDevice").value_or(""),
        defaults.boolForKey("quality_mode"));
    int previousQuality = m_quality;
    m_quality = choice.quality;
    m_captureSessionPreset = choice.sessionPreset;
    if (choice.previewFillMode && m_liveView)
        m_liveView->setFillMode(*choice.previewFillMode);
    if (m_quality == previousQuality)
        return;

    // The recording is finished before its camera goes.
    if (m_isRecording)
        record(nullptr);
    // The old camera is stopped, unhooked from every target and stripped of its inputs and
    // outputs, so it feeds nothing once the new camera is made.
    if (m_videoCamera) {
        if (m_videoCamera->captureSession()->isRunning())
            m_videoCamera->stopCameraCapture();
        m_videoCamera->removeAllTargets();
        m_videoCamera->removeInputsAndOutputs();
    }
    const auto& factory = cameraFactory();
    // The factory, when set, takes the place of FxVideoCamera::create; either way the camera is
    // built on the back position with the chosen preset.
    m_videoCamera = factory ? factory(m_captureSessionPreset, plat::CaptureDevicePosition::Back)
                            : FxVideoCamera::create(m_captureSessionPreset, plat::CaptureDevicePosition::Back);
    // The new camera is the back one, whatever was in use before.
    m_usingFrontCamera = false;
    m_videoCamera->setOutputImageOrientation(FxVideoCamera::kLandscapeLeft);
    setupCameraForRecording();
}

// Order matters here. The framing lists must be rebuilt before their indexes are read, the stored
// rate must be applied before the look chain is built, and the device is locked last to set white
// balance and exposure.
void LenscrestViewController::setupCameraForRecording()
{
    auto& defaults = standardDefaults();
    setupRectsAndSizes();

    // Each camera rebuild calls this, so the old recognizer is removed first and only one is ever
    // left on the preview.
    if (m_focusTap)
        m_liveView->removeGestureRecognizer(m_focusTap.get());
    m_focusTap = std::make_shared<plat::TapGestureRecognizer>([this](plat::GestureRecognizer& recognizer) {
        tapToAutoFocus(recognizer);
    });
    // The bars are siblings in front of the preview, so hit-testing keeps their
    // taps from this recognizer; the delegate hears only touches on the preview.
    m_focusTap->setDelegate(std::shared_ptr<plat::GestureRecognizerDelegate>(shared_from_this(), this));
    m_liveView->addGestureRecognizer(m_focusTap);

    // The count is that of the framing pictures that setupRectsAndSizes has just filled.
    m_aspectIndex = storedIndexWritingZeroWhenAbsent("currentAspect", int(m_aspectImages.size()));
    showFramingPicture();
    // The count is that of the focal-length labels, which viewDidLoad loads before
    // initializeQuality reaches this step.
    m_currentZoom = storedIndexWritingZeroWhenAbsent("currentLens", int(m_focalLengthLabels.size()));
    m_isRecording = false;

    // The rate written below is the set-up's, not a person's change: a
    // camera that cannot take it raises no alert.
    m_firstLaunch = true;
    // The same check as setDefaultWhenAbsent, with a log line for the rate written.
    if (defaults.objectForKey("currentFPS").isNull()) {
        defaults.setObject("currentFPS", plat::Value("24"));
        plat::logf("current fps is %s", defaults.stringForKey("currentFPS").value_or("").c_str());
    }
    setDefaultWhenAbsent("currentISO", "400");
    setDefaultWhenAbsent("currentWB", "AUTO");
    setDefaultWhenAbsent("currentEXP", "AUTO");
    setDefaultWhenAbsent("currentAF", "TAP");
    // These titles follow the stored text for now; the device block below may write them again
    // once it knows what the device allows.
    m_wbMode->setTitle(plat::format("WB:%s", defaults.stringForKey("currentWB").value_or("").c_str()), plat::Control::Normal);
    m_expMode->setTitle(plat::format("EXP:%s", defaults.stringForKey("currentEXP").value_or("").c_str()), plat::Control::Normal);

    // A new camera paces at its own rate until told the stored one; the
    // key's observer only hears of changes.
    if (auto connection = videoConnection())
        applyStoredFrameRate(*connection);
    changeFocus();
    // Again: that write's frame-rate change has cleared it.
    m_firstLaunch = true;
    m_previewNeedsUpdate = true;
    // The new chain is built first, so the lens and ISO changes that follow act on the new look's
    // filter.
    setupFilter();
    changeLens();
    changeISO();

    // Without an input device the white balance and exposure steps are skipped, and the titles
    // stay as written above.
    const auto& device = m_videoCamera->inputCamera();
    if (!device)
        return;
    plat::Error error;
    bool locked = device->lockForConfiguration(&error);
    plat::logf("locking the camera status: %s", locked ? "(null)" : error.localizedDescription().c_str());
    if (!locked)
        return;
    // Continuous auto is set first in every case, so a stored AUTO undoes any earlier lock; LOCK
    // then switches to locked where the device offers it.
    if (device->isWhiteBalanceModeSupported(plat::WhiteBalanceMode::ContinuousAutoWhiteBalance))
        device->setWhiteBalanceMode(plat::WhiteBalanceMode::ContinuousAutoWhiteBalance);
    bool lockWhiteBalance = defaults.stringForKey("currentWB") == "LOCK";
    if (lockWhiteBalance && device->isWhiteBalanceModeSupported(plat::WhiteBalanceMode::Locked))
        device->setWhiteBalanceMode(plat::WhiteBalanceMode::Locked);
    // The title follows the stored value, even on a device that lacks the locked mode.
    m_wbMode->setTitle(std::string(lockWhiteBalance ? "WB:LOCK" : "WB:AUTO"), plat::Control::Normal);
    // Exposure is touched only when the device supports a point of interest; otherwise the title
    // shows EXP:AUTO whatever is stored.
    bool lockExposure = false;
    if (device->isExposurePointOfInterestSupported()) {
        if (device->isExposureModeSupported(plat::ExposureMode::ContinuousAutoExposure))
            device->setExposureMode(plat::ExposureMode::ContinuousAutoExposure);
        lockExposure = defaults.stringForKey("currentEXP") == "LOCK";
        if (lockExposure && device->isExposureModeSupported(plat::ExposureMode::Locked))
            device->setExposureMode(plat::ExposureMode::Locked);
    }
    m_expMode->setTitle(std::string(lockExposure ? "EXP:LOCK" : "EXP:AUTO"), plat::Control::Normal);
    // This pairs with the successful lock above; every early return comes before the lock or after
    // a failed one.
    device->unlockForConfiguration();
}

// A quality of 0 means none has been chosen yet, so the rects and sizes keep their old contents
// until initializeQuality sets one. Labels and pictures are rebuilt every time, and the pictures
// follow grid_preference.
void LenscrestViewController::rebuildAspectLists(bool standard)
{
    m_standardAspects = standard;
    m_aspectLabels = AspectTable::aspectLabels(standard);
    m_aspectImages = AspectTable::framingPictureNames(standard, standardDefaults().boolForKey("grid_preference"));
    if (m_quality != 0) {
        m_aspectRects = AspectTable::aspectRects(m_quality, standard);
        m_aspectSizes = AspectTable::aspectSizes(m_quality, standard);
    }
    // An index of the longer list must not reach past the shorter one.
    m_aspectIndex = AspectTable::clampedIndex(m_aspectIndex, int(m_aspectLabels.size()));
}

void LenscrestViewController::setupRectsAndSizes()
{
    // A missing aspect_preference is read as empty text and passed on unchanged.
    rebuildAspectLists(AspectTable::isStandardPreference(standardDefaults().stringForKey("aspect_preference").value_or("")));
}

// syncUserSettings calls this, so a changed grid or aspect preference shows at once.
void LenscrestViewController::setupFramingGrid()
{
    setupRectsAndSizes();
    showFramingPicture();
}

void LenscrestViewController::setAspectIndex(int index)
{
    // The index is clamped against the labels here, and showFramingPicture clamps it again against
    // the pictures, in case the two lists differ in length.
    m_aspectIndex = AspectTable::clampedIndex(index, int(m_aspectLabels.size()));
    showFramingPicture();
}

void LenscrestViewController::showFramingPicture()
{
    // With no pictures loaded, both the stored name and the shown image keep their old values.
    if (m_aspectImages.empty())
        return;
    // The name is kept even when the image view is gone.
    m_framingPictureName = m_aspectImages[AspectTable::clampedIndex(m_aspectIndex, int(m_aspectImages.size()))];
    if (m_aspectImageView)
        m_aspectImageView->setImage(CameraPictures::pictureNamed(m_framingPictureName));
}

// ISO and focus changes take effect at any time. The recording check comes after them, so every
// later key waits until no take is running, and keys with no branch here change nothing.
void LenscrestViewController::observeValueForKeyPath(const std::string& keyPath)
{
    auto& defaults = standardDefaults();
    if (keyPath == "currentISO") {
        changeISO();
    } else if (keyPath == "currentAF") {
        changeFocus();
    } else if (m_isRecording) {
        return;
    } else if (keyPath == "currentFPS") {
        changeFPS();
    } else if (keyPath == "currentLens") {
        // An index no lens has leaves the lens as it is.
        if (auto lens = validStoredIndex(defaults.objectForKey("currentLens"), int(m_focalLengthLabels.size()))) {
            m_currentZoom = *lens;
            changeLens();
        }
    } else if (keyPath == "gridStatus") {
        showFramingPicture();
    }
}

// The camera's own connection is used first, then the video connection of its output; with no
// camera the result is null.
std::shared_ptr<plat::CaptureConnection> LenscrestViewController::videoConnection() const
{
    if (!m_videoCamera)
        return nullptr;
    if (auto connection = m_videoCamera->captureConnection())
        return connection;
    const auto& output = m_videoCamera->videoOutput();
    return output ? output->connectionWithMediaType(plat::MediaType::Video) : nullptr;
}

// Capture is paused around the change. The alert appears only when a connection exists, cannot
// take the rate, and the change is not the set-up's own. Clearing m_firstLaunch at the end means
// only the first change after set-up is exempt.
void LenscrestViewController::changeFPS()
{
    m_videoCamera->pauseCameraCapture();
    if (!m_isRecording) {
        auto connection = videoConnection();
        if (connection && !applyStoredFrameRate(*connection) && !m_firstLaunch) {
            // With no connection yet (no camera input) there is nothing to
            // set and nothing to report: the next change applies the rate.
            plat::logWarning("does not support frame rate change at this time");
            auto alert = std::make_shared<plat::AlertView>(std::string("Unable to change FPS"),
                std::string("Framewick was unable to change frames per second at this time, relaunch the app and try again"),
                std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
            alert->show();
        }
    }
    m_videoCamera->resumeCameraCapture();
    // Any open popover for the setting is dropped whether or not the rate was applied.
    m_popoverController.reset();
    m_firstLaunch = false;
}

// Returns false only when the connection cannot set both durations. Unusable rate text still gives
// true, with nothing changed. Setting min and max to the same 1/fps pins the rate; for example
// "30" gives 1/30 s for both.
bool LenscrestViewController::applyStoredFrameRate(plat::CaptureConnection& connection)
{
    if (!connection.isVideoMinFrameDurationSupported() || !connection.isVideoMaxFrameDurationSupported())
        return false;
    auto& defaults = standardDefaults();
    auto framesPerSecond = framesPerSecondToApply(defaults.stringForKey("currentFPS").value_or(""),
        defaults.stringForKey("fps_preference") == "fps_preference_standard");
    if (framesPerSecond) {
        auto frameDuration = plat::MediaTime::make(1, *framesPerSecond);
        connection.setVideoMinFrameDuration(frameDuration);
        connection.setVideoMaxFrameDuration(frameDuration);
    }
    return true;
}

// With the standard preference only the exact texts "24", "25" and "30" count; "29.97" gives
// nothing. Otherwise strtol reads the leading digits, so "29.97" gives 29, while "abc", "0" and
// "-5" give nothing.
std::optional<int> LenscrestViewController::framesPerSecondToApply(const std::string& currentFPS, bool standardPreference)
{
    if (standardPreference) {
        for (int rate : { 24, 25, 30 }) {
            if (currentFPS == std::to_string(rate))
                return rate;
        }
        return std::nullopt;
    }
    // Text that is no frame rate leaves the rate as it is.
    char* end = nullptr;
    long rate = std::strtol(currentFPS.c_str(), &end, 10);
    if (end == currentFPS.c_str() || rate <= 0 || rate > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<int>(rate);
}

// quality_mode forces the histogram off and look 0, and disables the look and panel buttons.
// Neither written key is among those observed, so the writes trigger nothing by themselves; the
// calls below apply them.
void LenscrestViewController::syncUserSettings()
{
    auto& defaults = standardDefaults();
    bool qualityMode = defaults.boolForKey("quality_mode");
    if (qualityMode) {
        defaults.setBool("histogram_preference", false);
        defaults.setInteger("currentFilter", 0);
    }
    m_currentFilterButton->setEnabled(!qualityMode);
    m_adjustmentButton->setEnabled(!qualityMode);
    if (defaults.boolForKey("histogram_preference")) {
        if (m_histView)
            m_histView->setHidden(false);
        setupFilter();
    } else if (m_histView) {
        m_histView->setHidden(true);
    }
    setupFramingGrid();
    initializeQuality();
    setupGestures();
}

// Resets the look flags, builds the stored look, and rebuilds the chain from the camera through
// the look to the preview. The histogram branch is added when its preference is on, and the
// recording filter when a take is running. A stopped session is started, and a running one is
// paused and resumed.
void LenscrestViewController::setupFilter()
{
    auto& defaults = standardDefaults();
    setupGestures();
    // An open adjustments panel is closed when the look is rebuilt, and the look's picture section
    // starts again at 0.
    if (!m_adjustments && m_updatesShouldRemove) {
        showAdjustments();
        m_currentFilterRotation = 0;
    }

    m_filterIsCustomColor = false;
    m_filterIsEdgeDetection = false;
    m_filterIsGrad = false;
    m_filterIsPixellate = false;
    m_filterIsTiltShift = false;
    m_filterIsProMyst = false;

    const auto index = defaults.integerForKey("currentFilter");
    // Any stored value outside 0 to kLookCount − 1, whether negative or too large, is passed on as
    // −1.
    const int lookIndex = index >= 0 && index < LookCatalogue::kLookCount ? int(index) : -1;
    auto look = LookCatalogue::buildLook(lookIndex, { .pictureSection = m_currentFilterRotation });
    m_currentFilterButton->setTitle(look.title, plat::Control::Normal);
    switch (look.flag) {
    case LookCatalogue::LookFlag::CustomColor: m_filterIsCustomColor = true; break;
    case LookCatalogue::LookFlag::Grad: m_filterIsGrad = true; break;
    case LookCatalogue::LookFlag::TiltShift: m_filterIsTiltShift = true; break;
    case LookCatalogue::LookFlag::EdgeDetection: m_filterIsEdgeDetection = true; break;
    case LookCatalogue::LookFlag::Pixellate: m_filterIsPixellate = true; break;
    case LookCatalogue::LookFlag::ProMyst: m_filterIsProMyst = true; break;
    case LookCatalogue::LookFlag::None: break;
    }
    m_previewNeedsUpdate = look.kind != LookCatalogue::LookKind::Overlay;

    bool wasRunning = m_videoCamera->captureSession()->isRunning();
    if (wasRunning)
        m_videoCamera->pauseCameraCapture();
    // The old chain always goes, so two looks never feed the preview.
    m_videoCamera->removeAllTargets();
    // The recording filter comes off the old look so that only one look feeds it; the new look
    // picks it up below while recording.
    if (m_filter && m_aspectFilter)
        m_filter->removeTarget(m_aspectFilter);
    m_filter = look.filter;
    m_sourcePicture = look.picture;
    // A look without an ISO filter leaves the one kept from the earlier look in place.
    if (look.isoFilter)
        m_ISOfilter = look.isoFilter;
    m_videoCamera->addTarget(look.input);
    if (defaults.boolForKey("histogram_preference"))
        attachHistogramBranch(look.filter);
    look.filter->addTarget(m_liveView);
    // A new look in the middle of a take keeps the recording fed.
    if (m_isRecording && m_aspectFilter)
        look.filter->addTarget(m_aspectFilter);
    if (wasRunning)
        m_videoCamera->resumeCameraCapture();
    else
        m_videoCamera->startCameraCapture();
    // The overlay looks take the ISO too: their picture would otherwise
    // disagree with the setting until the next change of it.
    if (LookCatalogue::takesISOExposure(lookIndex))
        changeISO();
    m_previewNeedsUpdate = false;

    if (m_filterIsCustomColor) {
        // If the filter is not an FxCustomColor despite the flag, the stored colour values stay as
        // they were.
        if (auto colour = std::dynamic_pointer_cast<FxCustomColor>(m_filter)) {
            m_intensity = colour->intensity();
            m_saturation = colour->saturation();
            m_contrast = colour->contrast();
            m_brightness = colour->brightness();
        }
    }

    view()->setUserInteractionEnabled(true);
    plat::logf("filters currently attached: %s", look.title.c_str());
    m_updatesShouldRemove = true;
    // The button's title text is saved under currentFilterTitle; this key is not among those
    // observed here.
    defaults.setObject("currentFilterTitle", plat::Value(m_currentFilterButton->titleLabel()->text().value_or("")));
}

// Branches off the look's output: the RGB histogram counts feed a generator drawn at 256 × 160,
// which draws into the histogram view. Each call makes a new filter and generator.
void LenscrestViewController::attachHistogramBranch(const std::shared_ptr<FxOutput>& lookFilter)
{
    // A memory warning dropped the view; it comes back with the branch.
    if (!m_histView) {
        m_histView = std::make_shared<FxView>(kHistogramFrame);
        view()->addSubview(m_histView);
    }
    m_histView->setHidden(false);
    auto histogram = std::make_shared<FxHistogramFilter>(FxHistogramType::RGB);
    auto generator = std::make_shared<FxHistogramGenerator>();
    generator->forceProcessingAtSize(kHistogramChartSize);
    // A black chart: over a clear one the bars would be lost in the picture.
    generator->setBackgroundColorRed(0, 0, 0, 1);
    lookFilter->addTarget(histogram);
    histogram->addTarget(generator);
    generator->addTarget(m_histView);
}

// Any popover is closed first. Tilt-shift and ProMyst looks keep their exposure, and only filters
// that are FxExposureAdjustable take the stored ISO's exposure.
void LenscrestViewController::changeISO()
{
    m_popoverController.reset();
    if (m_filterIsTiltShift || m_filterIsProMyst)
        return;
    if (auto adjustable = std::dynamic_pointer_cast<FxExposureAdjustable>(m_filter))
        adjustable->setExposure(LookCatalogue::exposureForISO(standardDefaults().stringForKey("currentISO").value_or("")));
}

void LenscrestViewController::viewWillAppear(bool animated)
{
    // The launch frames play only while m_firstLaunch is set.
    if (m_firstLaunch)
        m_aspectImageView->startAnimating();
    plat::ViewController::viewWillAppear(animated);
}

// The navigation bar is hidden without animation. The presence of firstLaunch, not its value,
// chooses between the normal path and the tutorial. The bars slide in over 0.5 s only while
// m_firstLaunch is set.
void LenscrestViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    m_torchButton->setImage(CameraPictures::pictureNamed("bulbOff"), plat::Control::Normal);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    // Also sets up the framing grid.
    syncUserSettings();
    if (!standardDefaults().objectForKey("firstLaunch").isNull()) {
        if (m_firstLaunch) {
            plat::ViewAnimation::animate(
                0.5, 0, plat::ViewAnimation::CurveEaseIn,
                [this] {
                    m_top->setFrame({ 0, 0, 480, 34 });
                    m_bottom->setFrame({ 0, 266, 480, 55 });
                },
                [](bool finished) {
                    if (finished)
                        plat::log("done with initial launch");
                });
        }
        setupFilter();
    } else {
        // The very first launch: the tutorial first, the look chain once
        // the screen shows again.
        m_tutorialDue = true;
        auto tutorial = std::make_shared<TutorialViewController>();
        tutorial->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
        presentModalViewController(tutorial, true);
    }
}

void LenscrestViewController::viewWillDisappear(bool animated)
{
    // The strip belongs to the camera in front: left open, it would come
    // back under a look button that names the look again, not "CLOSE".
    if (!m_settings)
        showSettings();
    plat::ViewController::viewWillDisappear(animated);
}

void LenscrestViewController::viewDidDisappear(bool animated)
{
    plat::ViewController::viewDidDisappear(animated);
    // The torch is switched off when the screen leaves, and the button goes back to the off image
    // to match.
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (device && device->hasTorch() && device->torchMode() == plat::TorchMode::On) {
        device->lockForConfiguration();
        device->setTorchMode(plat::TorchMode::Off);
        device->unlockForConfiguration();
        m_torchButton->setImage(CameraPictures::pictureNamed("bulbOff"), plat::Control::Normal);
    }
}

// The histogram view and the launch frames are dropped; attachHistogramBranch rebuilds the view
// when the preference is on, while the frames return only if viewDidLoad runs again.
void LenscrestViewController::didReceiveMemoryWarning()
{
    plat::ViewController::didReceiveMemoryWarning();
    if (m_histView) {
        m_histView->removeFromSuperview();
        m_histView.reset();
    }
    if (m_aspectImageView)
        m_aspectImageView->setAnimationImages({});
    m_thumbNailViewController.reset();
}

// Only landscape is allowed. LandscapeRight maps to LandscapeRight and the other landscape
// orientation to LandscapeLeft. The result is true even with no connection to turn.
bool LenscrestViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    if (!plat::isLandscape(orientation))
        return false;
    bool right = orientation == plat::InterfaceOrientation::LandscapeRight;
    auto connection = videoConnection();
    if (connection && connection->isVideoOrientationSupported())
        connection->setVideoOrientation(right ? plat::VideoOrientation::LandscapeRight : plat::VideoOrientation::LandscapeLeft);
    return true;
}
