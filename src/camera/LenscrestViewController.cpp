#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/media/CallCenter.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "platform/media/CaptureConnection.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/media/CaptureVideoDataOutput.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LongPressGestureRecognizer.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SwipeGestureRecognizer.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/camera/CaptureQuality.hpp"
#include "src/camera/LensTable.hpp"
#include "src/camera/PoPopoverAFViewController.hpp"
#include "src/camera/PoPopoverFPSViewController.hpp"
#include "src/camera/PoPopoverISOViewController.hpp"
#include "src/camera/PoPopoverLensViewController.hpp"
#include "src/camera/controls/PoPopoverController.hpp"
#include "src/camera/controls/EasyTableView.hpp"
#include "src/camera/controls/KcKnob.hpp"
#include "src/camera/controls/RwRotaryWheel.hpp"
#include "src/camera/controls/SectionHeaderView.hpp"
#include "src/camera/slider/SlSlider.hpp"
#include "src/widgets/WkImageViewCategory.hpp"
#include "src/pipeline/FxPixellateFilter.hpp"
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"
#include "platform/core/IndexSet.hpp"
#include "platform/ui/TableView.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/camera/TutorialViewController.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"
#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/camera/settings/InAppSettingsViewController.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxHistogramFilter.hpp"
#include "src/pipeline/FxHistogramGenerator.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"
#include "src/widgets/WkAlertCenter.hpp"

#include <cstdlib>
#include <limits>

namespace {

// Never destroyed: the screen lives as long as the process.
std::shared_ptr<LenscrestViewController>* s_sharedInstance = nullptr;

LenscrestViewController::CameraFactory& cameraFactory()
{
    static LenscrestViewController::CameraFactory factory;
    return factory;
}

LenscrestViewController::GalleryFactory& galleryFactory()
{
    static LenscrestViewController::GalleryFactory factory;
    return factory;
}

plat::UserDefaults& standardDefaults() { return plat::UserDefaults::standardUserDefaults(); }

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
// The record button stays disabled this long after a start.
constexpr double kRecordButtonPause = 1.0;

// A stored index, when it is a whole number (or the text of one) below `count`.
std::optional<int> validStoredIndex(const plat::Value& value, int count)
{
    long long index = 0;
    if (value.isInteger()) {
        index = value.integerValue();
    } else if (value.isString()) {
        const std::string& text = value.asString();
        char* end = nullptr;
        index = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0')
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (index < 0 || index >= count)
        return std::nullopt;
    return static_cast<int>(index);
}

// The index under `key`, written as 0 when absent and brought into range.
int storedIndexWritingZeroWhenAbsent(const char* key, int count)
{
    auto& defaults = standardDefaults();
    if (defaults.objectForKey(key).isNull())
        defaults.setInteger(key, 0);
    return AspectTable::clampedIndex(defaults.integerForKey(key), count);
}

void setDefaultWhenAbsent(const char* key, const char* value)
{
    auto& defaults = standardDefaults();
    if (defaults.objectForKey(key).isNull())
        defaults.setObject(key, plat::Value(value));
}

}

std::shared_ptr<LenscrestViewController> LenscrestViewController::sharedInstance()
{
    if (!s_sharedInstance)
        s_sharedInstance = new std::shared_ptr<LenscrestViewController>(new LenscrestViewController());
    return *s_sharedInstance;
}

void LenscrestViewController::setCameraFactory(CameraFactory factory) { cameraFactory() = std::move(factory); }
void LenscrestViewController::setGalleryFactory(GalleryFactory factory) { galleryFactory() = std::move(factory); }

LenscrestViewController::LenscrestViewController()
    : plat::ViewController(std::string(kInterfaceName))
{
}

LenscrestViewController::~LenscrestViewController()
{
    for (const auto& token : m_settingsObservations)
        standardDefaults().removeObserver(token);
}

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

    m_aspectImageView = std::make_shared<plat::ImageView>(m_liveView->frame());
    view->addSubview(m_aspectImageView);

    m_histView = std::make_shared<FxView>(kHistogramFrame);
    view->addSubview(m_histView);

    // The bars wait above and below the screen until the first appearance
    // brings them in.
    auto barColor = plat::Color::withWhite(0.12, 0.8);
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

    m_bottom = std::make_shared<plat::View>(plat::Rect { 0, 320, 480, 55 });
    m_bottom->setBackgroundColor(barColor);
    view->addSubview(m_bottom);
    m_currentFilterButton = makeBarButton(*m_bottom, { 4, 12, 132, 30 }, "FILTER: OFF");
    // A backing behind the panel's button, darkened once the panel is used.
    m_adjustmentView = std::make_shared<plat::View>(plat::Rect { 138, 12, 72, 30 });
    m_bottom->addSubview(m_adjustmentView);
    m_adjustmentButton = makeBarButton(*m_bottom, { 138, 12, 72, 30 }, "ADJUSTMENTS");
    m_adjustmentButton->titleLabel()->setFont(plat::Font::boldSystemFont(9));
    m_adjustmentButton->addTarget([this](plat::Control&, const plat::Event*) { showAdjustments(); }, plat::Control::TouchUpInside);
    // Room for "CLOSE FILTER PICKER" and the longer look titles.
    m_currentFilterButton->titleLabel()->setFont(plat::Font::boldSystemFont(10));
    m_currentFilterButton->addTarget([this](plat::Control&, const plat::Event*) { showSettings(); }, plat::Control::TouchUpInside);
    m_rec = makeBarButton(*m_bottom, { 215, 2, 50, 50 }, nullptr);
    m_rec->addTarget([this](plat::Control& sender, const plat::Event*) { record(&sender); }, plat::Control::TouchUpInside);
    m_lensButton = makeBarButton(*m_bottom, { 272, 12, 52, 30 }, "LENS");
    m_aspectButton = makeBarButton(*m_bottom, { 328, 12, 52, 30 }, "ASPECT");
    m_galleryButton = makeBarButton(*m_bottom, { 384, 12, 52, 30 }, "CLIPS");
    m_helpButton = makeBarButton(*m_bottom, { 440, 12, 36, 30 }, "?");
    wireCaptureControls();
    m_helpButton->addTarget([this](plat::Control&, const plat::Event*) { getHelp(); }, plat::Control::TouchUpInside);
    m_galleryButton->addTarget([this](plat::Control&, const plat::Event*) { showGallery(); }, plat::Control::TouchUpInside);

    setView(view);
}

void LenscrestViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    auto& defaults = standardDefaults();

    m_settings = true;
    m_adjustments = true;
    m_usingFrontCamera = false;
    m_updatesShouldRemove = true;
    m_currentFilterRotation = 0;
    m_quality = 0;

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
        m_settingsObservations.push_back(defaults.addObserver(key, [this](const std::string& changedKey, const plat::Value&) {
            observeValueForKeyPath(changedKey);
        }));
    }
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
    if (m_videoCamera) {
        if (m_videoCamera->captureSession()->isRunning())
            m_videoCamera->stopCameraCapture();
        m_videoCamera->removeAllTargets();
        m_videoCamera->removeInputsAndOutputs();
    }
    const auto& factory = cameraFactory();
    m_videoCamera = factory ? factory(m_captureSessionPreset, plat::CaptureDevicePosition::Back)
                            : FxVideoCamera::create(m_captureSessionPreset, plat::CaptureDevicePosition::Back);
    // The new camera is the back one, whatever was in use before.
    m_usingFrontCamera = false;
    m_videoCamera->setOutputImageOrientation(FxVideoCamera::kLandscapeLeft);
    setupCameraForRecording();
}

void LenscrestViewController::setupCameraForRecording()
{
    auto& defaults = standardDefaults();
    setupRectsAndSizes();

    if (m_focusTap)
        m_liveView->removeGestureRecognizer(m_focusTap.get());
    m_focusTap = std::make_shared<plat::TapGestureRecognizer>([this](plat::GestureRecognizer& recognizer) {
        tapToAutoFocus(recognizer);
    });
    // Taps on the bars are theirs, not the preview's.
    m_focusTap->setDelegate(std::shared_ptr<plat::GestureRecognizerDelegate>(shared_from_this(), this));
    m_liveView->addGestureRecognizer(m_focusTap);

    m_aspectIndex = storedIndexWritingZeroWhenAbsent("currentAspect", int(m_aspectImages.size()));
    showFramingPicture();
    m_currentZoom = storedIndexWritingZeroWhenAbsent("currentLens", int(m_focalLengthLabels.size()));
    m_isRecording = false;

    if (defaults.objectForKey("currentFPS").isNull()) {
        defaults.setObject("currentFPS", plat::Value("24"));
        plat::logf("current fps is %s", defaults.stringForKey("currentFPS").value_or("").c_str());
    }
    setDefaultWhenAbsent("currentISO", "400");
    setDefaultWhenAbsent("currentWB", "AUTO");
    setDefaultWhenAbsent("currentEXP", "AUTO");
    setDefaultWhenAbsent("currentAF", "TAP");
    m_wbMode->setTitle(plat::format("WB:%s", defaults.stringForKey("currentWB").value_or("").c_str()), plat::Control::Normal);
    m_expMode->setTitle(plat::format("EXP:%s", defaults.stringForKey("currentEXP").value_or("").c_str()), plat::Control::Normal);

    changeFocus();
    m_firstLaunch = true;
    m_previewNeedsUpdate = true;
    setupFilter();
    changeLens();
    changeISO();

    const auto& device = m_videoCamera->inputCamera();
    if (!device)
        return;
    plat::Error error;
    bool locked = device->lockForConfiguration(&error);
    plat::logf("locking the camera status: %s", locked ? "(null)" : error.localizedDescription().c_str());
    if (!locked)
        return;
    if (device->isWhiteBalanceModeSupported(plat::WhiteBalanceMode::ContinuousAutoWhiteBalance))
        device->setWhiteBalanceMode(plat::WhiteBalanceMode::ContinuousAutoWhiteBalance);
    bool lockWhiteBalance = defaults.stringForKey("currentWB") == "LOCK";
    if (lockWhiteBalance && device->isWhiteBalanceModeSupported(plat::WhiteBalanceMode::Locked))
        device->setWhiteBalanceMode(plat::WhiteBalanceMode::Locked);
    m_wbMode->setTitle(std::string(lockWhiteBalance ? "WB:LOCK" : "WB:AUTO"), plat::Control::Normal);
    bool lockExposure = false;
    if (device->isExposurePointOfInterestSupported()) {
        if (device->isExposureModeSupported(plat::ExposureMode::ContinuousAutoExposure))
            device->setExposureMode(plat::ExposureMode::ContinuousAutoExposure);
        lockExposure = defaults.stringForKey("currentEXP") == "LOCK";
        if (lockExposure && device->isExposureModeSupported(plat::ExposureMode::Locked))
            device->setExposureMode(plat::ExposureMode::Locked);
    }
    m_expMode->setTitle(std::string(lockExposure ? "EXP:LOCK" : "EXP:AUTO"), plat::Control::Normal);
    device->unlockForConfiguration();
}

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
    rebuildAspectLists(AspectTable::isStandardPreference(standardDefaults().stringForKey("aspect_preference").value_or("")));
}

void LenscrestViewController::setupFramingGrid()
{
    setupRectsAndSizes();
    showFramingPicture();
}

void LenscrestViewController::setAspectIndex(int index)
{
    m_aspectIndex = AspectTable::clampedIndex(index, int(m_aspectLabels.size()));
    showFramingPicture();
}

void LenscrestViewController::showFramingPicture()
{
    if (m_aspectImages.empty())
        return;
    m_framingPictureName = m_aspectImages[AspectTable::clampedIndex(m_aspectIndex, int(m_aspectImages.size()))];
    if (m_aspectImageView)
        m_aspectImageView->setImage(CameraPictures::pictureNamed(m_framingPictureName));
}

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

std::shared_ptr<plat::CaptureConnection> LenscrestViewController::videoConnection() const
{
    if (!m_videoCamera)
        return nullptr;
    if (auto connection = m_videoCamera->captureConnection())
        return connection;
    const auto& output = m_videoCamera->videoOutput();
    return output ? output->connectionWithMediaType(plat::MediaType::Video) : nullptr;
}

void LenscrestViewController::changeFPS()
{
    auto& defaults = standardDefaults();
    m_videoCamera->pauseCameraCapture();
    if (!m_isRecording) {
        auto connection = videoConnection();
        if (connection && connection->isVideoMinFrameDurationSupported() && connection->isVideoMaxFrameDurationSupported()) {
            auto framesPerSecond = framesPerSecondToApply(defaults.stringForKey("currentFPS").value_or(""),
                defaults.stringForKey("fps_preference") == "fps_preference_standard");
            if (framesPerSecond) {
                auto frameDuration = plat::MediaTime::make(1, *framesPerSecond);
                connection->setVideoMinFrameDuration(frameDuration);
                connection->setVideoMaxFrameDuration(frameDuration);
            }
        } else if (connection && !m_firstLaunch) {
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
    m_popoverController.reset();
    m_firstLaunch = false;
}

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

void LenscrestViewController::setupFilter()
{
    auto& defaults = standardDefaults();
    setupGestures();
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
    if (m_filter && m_aspectFilter)
        m_filter->removeTarget(m_aspectFilter);
    m_filter = look.filter;
    m_sourcePicture = look.picture;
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
    defaults.setObject("currentFilterTitle", plat::Value(m_currentFilterButton->titleLabel()->text().value_or("")));
}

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

void LenscrestViewController::changeISO()
{
    m_popoverController.reset();
    if (m_filterIsTiltShift || m_filterIsProMyst)
        return;
    if (auto adjustable = std::dynamic_pointer_cast<FxExposureAdjustable>(m_filter))
        adjustable->setExposure(LookCatalogue::exposureForISO(standardDefaults().stringForKey("currentISO").value_or("")));
}

void LenscrestViewController::record(plat::Control*)
{
    if (!m_isRecording) {
        startRecording();
        return;
    }
    m_rec->setImage(m_recordingOFF, plat::Control::Normal);
    stopCameraCaptureAndCloseFile();
}

void LenscrestViewController::startRecording()
{
    m_rec->setEnabled(false);
    auto enableLater = [this] {
        plat::RunLoop::main().performAfterDelay(kRecordButtonPause, this, "recEnabled", {}, [this] { recEnabled(); });
    };
    if (!plat::CallCenter().currentCalls().empty()) {
        auto alert = std::make_shared<plat::AlertView>(std::string("Microphone in use"),
            std::string("Please complete your call before recording a video"), std::weak_ptr<plat::AlertViewDelegate>(),
            std::string("OK"));
        alert->show();
        enableLater();
        return;
    }
    m_aspectImageView->setAnimationImages({});
    setupFilePaths();

    const int aspect = AspectTable::clampedIndex(m_aspectIndex, int(m_aspectSizes.size()));
    auto writer = FxMovieWriter::create(m_currentFileRecording, m_aspectSizes[std::size_t(aspect)], generateVideoMetaData());
    m_movieWriter = writer;
    // Reported on the main queue, after set-up or in the middle of a take.
    writer->setFailureBlock([this, failed = writer.get()](const plat::Error& error) {
        if (m_isRecording && m_movieWriter.get() == failed) {
            m_rec->setImage(m_recordingOFF, plat::Control::Normal);
            stopCameraCaptureAndCloseFile();
        }
        reportRecordingFailure(error);
    });
    if (writer->hasFailed()) {
        recEnabled();
        return;
    }

    const double focalLength = LensTable::focalLength(
        m_focalLengthLabels[std::size_t(AspectTable::clampedIndex(m_currentZoom, int(m_focalLengthLabels.size())))]);
    const double share = 32.0 / focalLength;
    auto lensCrop = std::make_shared<FxCropFilter>(plat::Rect((1 - share) * 0.5, (1 - share) * 0.5, share, share));
    m_aspectFilter = std::make_shared<FxCropFilter>(m_aspectRects[std::size_t(aspect)]);
    m_filter->addTarget(m_aspectFilter);
    m_aspectFilter->addTarget(lensCrop);
    lensCrop->addTarget(writer);

    m_videoCamera->setAudioEncodingTarget(writer);
    plat::log("added audio target");
    writer->startRecording();
    m_isRecording = true;
    m_rec->setImage(m_recordingON, plat::Control::Normal);
    startTimer();
    m_videoCamera->captureSession()->commitConfiguration();
    enableLater();
}

void LenscrestViewController::reportRecordingFailure(const plat::Error& error)
{
    auto alert = std::make_shared<plat::AlertView>(std::string("Unable to record"), error.localizedDescription(),
        std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

void LenscrestViewController::recEnabled() { m_rec->setEnabled(true); }

std::string LenscrestViewController::clipStampFor(plat::Date now, const std::filesystem::path& documents)
{
    plat::DateFormatter formatter("MMddHHmmss");
    // Two takes in one second would share a name; the later one moves on.
    for (auto moment = now.addingTimeInterval(1);; moment = moment.addingTimeInterval(1)) {
        auto stamp = formatter.stringFromDate(moment);
        std::error_code error;
        const auto clip = documents / ("Framewick" + stamp + ".m4v");
        if (!std::filesystem::exists(clip, error) && !std::filesystem::exists(plat::unfinishedMoviePath(clip), error)
            && !std::filesystem::exists(documents / ("Framewick" + stamp + ".jpg"), error))
            return stamp;
    }
}

void LenscrestViewController::setupFilePaths()
{
    const auto documents = plat::documentsDirectory();
    const auto stamp = clipStampFor(plat::Date::now(), documents);
    m_currentFileRecording = documents / ("Framewick" + stamp + ".m4v");
    m_currentPoster = documents / ("Framewick" + stamp + ".jpg");
}

std::vector<plat::MetadataItem> LenscrestViewController::generateVideoMetaData() const
{
    auto& defaults = standardDefaults();
    plat::Dictionary description;
    auto add = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            description.set(key, plat::Value(*value));
    };
    auto buttonText = [](const std::shared_ptr<plat::Button>& button) { return button->titleLabel()->text(); };
    if (!m_aspectLabels.empty())
        add("aspect", m_aspectLabels[std::size_t(AspectTable::clampedIndex(m_aspectIndex, int(m_aspectLabels.size())))]);
    if (!m_focalLengthLabels.empty())
        add("lens", m_focalLengthLabels[std::size_t(AspectTable::clampedIndex(m_currentZoom, int(m_focalLengthLabels.size())))]);
    add("filter", buttonText(m_currentFilterButton));
    add("expMode", buttonText(m_expMode));
    add("focusMode", buttonText(m_focusMode));
    if (auto iso = defaults.stringForKey("currentISO"))
        add("ISO", "ISO " + *iso);
    if (auto fps = defaults.stringForKey("currentFPS"))
        add("fps", *fps + "fps");
    add("wbMode", buttonText(m_wbMode));
    add("title", std::string("My Framewick Video"));
    auto json = JSONString(description);
    if (!json)
        return {};
    return { plat::MetadataItem { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, *json } };
}

void LenscrestViewController::startTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = plat::Timer::scheduled(1.0, true, [this](plat::Timer&) { showTime(); });
    // The clock reads 00:00:01 at once.
    m_timer->fire();
    plat::ViewAnimation::animate(0.5, [this] {
        m_timerLabel->setAlpha(1.0);
        m_timerRect->setAlpha(0.5);
    });
}

void LenscrestViewController::showTime()
{
    if (++m_clockSeconds == 60) {
        m_clockSeconds = 0;
        if (++m_clockMinutes == 60) {
            m_clockMinutes = 0;
            ++m_clockHours;
        }
    }
    m_timerLabel->setText(plat::format("%02i:%02i:%02i", m_clockHours, m_clockMinutes, m_clockSeconds));
}

void LenscrestViewController::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    m_clockHours = 0;
    m_clockMinutes = 0;
    m_clockSeconds = 0;
    m_timerLabel->setAlpha(0);
    m_timerRect->setAlpha(0);
}

void LenscrestViewController::stopCameraCaptureAndCloseFile()
{
    stopTimer();
    m_movieWriter->finishRecording();
    m_aspectFilter->removeAllTargets();
    m_videoCamera->setAudioEncodingTarget(nullptr);
    m_isRecording = false;
    m_firstRecord = false;
    if (standardDefaults().boolForKey("camera_roll_preference"))
        saveToReelOrRoll();
    m_rec->setEnabled(true);
    setupFilter();
}

void LenscrestViewController::saveToReelOrRoll()
{
    plat::saveVideoAtPathToSavedPhotosAlbum(m_currentFileRecording,
        [this](const std::filesystem::path& path, const std::optional<plat::Error>& error) { videoDidFinishSaving(path, error); });
}

void LenscrestViewController::videoDidFinishSaving(const std::filesystem::path&, const std::optional<plat::Error>& error)
{
    if (error)
        plat::logErrorf("Error: %s", error->localizedDescription().c_str());
}

void LenscrestViewController::viewWillAppear(bool animated)
{
    if (m_firstLaunch)
        m_aspectImageView->startAnimating();
    plat::ViewController::viewWillAppear(animated);
}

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
            plat::ViewAnimation::animate(0.5, 0, plat::ViewAnimation::CurveEaseIn, [this] {
                m_top->setFrame({ 0, 0, 480, 34 });
                m_bottom->setFrame({ 0, 266, 480, 55 });
            }, [](bool finished) {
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

void LenscrestViewController::viewDidDisappear(bool animated)
{
    plat::ViewController::viewDidDisappear(animated);
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (device && device->hasTorch() && device->torchMode() == plat::TorchMode::On) {
        device->lockForConfiguration();
        device->setTorchMode(plat::TorchMode::Off);
        device->unlockForConfiguration();
        m_torchButton->setImage(CameraPictures::pictureNamed("bulbOff"), plat::Control::Normal);
    }
}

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

void LenscrestViewController::wireCaptureControls()
{
    auto on = [](const std::shared_ptr<plat::Button>& button, std::function<void()> action) {
        button->addTarget([action = std::move(action)](plat::Control&, const plat::Event*) { action(); }, plat::Control::TouchUpInside);
    };
    on(m_isoMode, [this] { selectISO(); });
    on(m_fpsMode, [this] { selectFPS(); });
    on(m_focusMode, [this] { selectAF(); });
    on(m_lensButton, [this] { toggleLens(); });
    on(m_expMode, [this] { selectEXP(); });
    on(m_wbMode, [this] { selectWhiteBalance(); });
    on(m_aspectButton, [this] { toggleAspect(); });
    on(m_torchButton, [this] { toggleTorch(); });
    on(m_flipButton, [this] { toggleActiveCamera(); });
}

void LenscrestViewController::presentPicker(std::shared_ptr<plat::ViewController> picker, const plat::Button& button)
{
    m_popoverController = std::make_shared<PoPopoverController>(std::move(picker));
    // The arrow points at the button itself. A bubble hanging below a button
    // of the bottom bar would be off the screen, so there it stands above
    // the button with its arrow pointing down.
    const plat::Rect anchor = button.convertRectToView(button.bounds(), view().get());
    const bool inLowerHalf = anchor.center().y > view()->bounds().center().y;
    m_popoverController->presentPopoverFromRect(
        anchor, *view(), inLowerHalf ? PoPopoverArrowDirectionDown : PoPopoverArrowDirectionUp, true);
}

void LenscrestViewController::selectISO()
{
    presentPicker(std::make_shared<PoPopoverISOViewController>(plat::TableView::Style::Plain), *m_isoMode);
}

void LenscrestViewController::selectFPS()
{
    if (m_isRecording)
        return;
    presentPicker(std::make_shared<PoPopoverFPSViewController>(plat::TableView::Style::Plain), *m_fpsMode);
}

void LenscrestViewController::selectAF()
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device || !device->isFocusPointOfInterestSupported())
        return;
    presentPicker(std::make_shared<PoPopoverAFViewController>(plat::TableView::Style::Plain), *m_focusMode);
}

void LenscrestViewController::toggleLens()
{
    presentPicker(std::make_shared<PoPopoverLensViewController>(plat::TableView::Style::Plain), *m_lensButton);
}

void LenscrestViewController::changeFocus()
{
    auto& defaults = standardDefaults();
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device || !device->isFocusPointOfInterestSupported()) {
        m_focusMode->setTitle(std::string("AF:AUTO"), plat::Control::Normal);
        m_popoverController.reset();
        return;
    }
    // A device that cannot be locked keeps its focus as it is.
    if (device->lockForConfiguration()) {
        auto mode = defaults.stringForKey("currentAF").value_or("");
        struct FocusChoice {
            const char* stored;
            plat::FocusMode focusMode;
            bool tapToFocus;
            const char* title;
        };
        for (const FocusChoice& choice : { FocusChoice { "AUTO", plat::FocusMode::ContinuousAutoFocus, false, "AF:AUTO" },
                 FocusChoice { "LOCK", plat::FocusMode::Locked, false, "AF:LOCK" },
                 FocusChoice { "TAP", plat::FocusMode::ContinuousAutoFocus, true, "AF:TAP" } }) {
            if (mode != choice.stored)
                continue;
            if (device->isFocusModeSupported(choice.focusMode))
                device->setFocusMode(choice.focusMode);
            m_tapToFocus = choice.tapToFocus;
            m_focusMode->setTitle(std::string(choice.title), plat::Control::Normal);
        }
        device->unlockForConfiguration();
    }
    m_popoverController.reset();
}

void LenscrestViewController::changeLens()
{
    double scale = LensTable::lensScale(AspectTable::clampedIndex(m_currentZoom, int(m_focalLengthLabels.size())));
    m_liveView->setTransform(plat::AffineTransform::makeScale(scale, scale));
    showFramingPicture();
}

void LenscrestViewController::selectEXP()
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device)
        return;
    bool wasLocked = device->exposureMode() == plat::ExposureMode::Locked;
    auto newMode = wasLocked ? plat::ExposureMode::ContinuousAutoExposure : plat::ExposureMode::Locked;
    if (!device->isExposureModeSupported(newMode) || !device->lockForConfiguration())
        return;
    device->setExposureMode(newMode);
    device->unlockForConfiguration();
    m_expMode->setTitle(std::string(wasLocked ? "EXP:AUTO" : "EXP:LOCK"), plat::Control::Normal);
    standardDefaults().setObject("currentEXP", plat::Value(wasLocked ? "AUTO" : "LOCK"));
}

void LenscrestViewController::selectWhiteBalance()
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device)
        return;
    bool wasLocked = device->whiteBalanceMode() == plat::WhiteBalanceMode::Locked;
    auto newMode = wasLocked ? plat::WhiteBalanceMode::ContinuousAutoWhiteBalance : plat::WhiteBalanceMode::Locked;
    if (!device->isWhiteBalanceModeSupported(newMode) || !device->lockForConfiguration())
        return;
    device->setWhiteBalanceMode(newMode);
    device->unlockForConfiguration();
    m_wbMode->setTitle(std::string(wasLocked ? "WB:AUTO" : "WB:LOCK"), plat::Control::Normal);
    standardDefaults().setObject("currentWB", plat::Value(wasLocked ? "AUTO" : "LOCK"));
}

void LenscrestViewController::toggleAspect()
{
    if (m_isRecording || m_aspectLabels.empty())
        return;
    m_aspectIndex = (m_aspectIndex + 1) % int(m_aspectLabels.size());
    WkAlertCenter::defaultCenter().postAlertWithMessage(m_aspectLabels[m_aspectIndex]);
    showFramingPicture();
}

void LenscrestViewController::toggleTorch()
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device || !device->hasTorch() || !device->lockForConfiguration())
        return;
    bool switchOn = device->torchMode() == plat::TorchMode::Off;
    device->setTorchMode(switchOn ? plat::TorchMode::On : plat::TorchMode::Off);
    device->unlockForConfiguration();
    m_torchButton->setImage(CameraPictures::pictureNamed(switchOn ? "bulb" : "bulbOff"), plat::Control::Normal);
}

void LenscrestViewController::toggleActiveCamera()
{
    bool hasFrontCamera = false;
    for (const auto& device : plat::CaptureDevice::devicesWithMediaType(plat::MediaType::Video))
        hasFrontCamera = hasFrontCamera || device->position() == plat::CaptureDevicePosition::Front;
    if (!hasFrontCamera || m_isRecording)
        return;

    if (m_videoCamera) {
        if (m_videoCamera->captureSession()->isRunning())
            m_videoCamera->stopCameraCapture();
        m_videoCamera->removeAllTargets();
    }
    const auto& factory = cameraFactory();
    auto makeCamera = [&factory](const std::string& preset, plat::CaptureDevicePosition position) {
        return factory ? factory(preset, position) : FxVideoCamera::create(preset, position);
    };
    if (m_usingFrontCamera) {
        m_videoCamera = makeCamera(m_captureSessionPreset, plat::CaptureDevicePosition::Back);
        // The back camera's own quality, whatever "quality_mode" says.
        auto choice = CaptureQuality::forModel(standardDefaults().stringForKey("currentDevice").value_or(""), false);
        m_quality = choice.quality;
        m_captureSessionPreset = choice.sessionPreset;
        m_usingFrontCamera = false;
    } else {
        m_videoCamera = makeCamera(plat::kCaptureSessionPreset640x480, plat::CaptureDevicePosition::Front);
        m_quality = 480;
        m_usingFrontCamera = true;
    }
    m_liveView->setFillMode(FxView::kFillModePreserveAspectRatioAndFill);
    m_videoCamera->setOutputImageOrientation(FxVideoCamera::kLandscapeLeft);
    m_previewNeedsUpdate = true;
    setupCameraForRecording();

    auto connection = videoConnection();
    if (plat::Device::currentDevice().orientation() == plat::Device::Orientation::LandscapeLeft && connection
        && connection->isVideoOrientationSupported())
        connection->setVideoOrientation(plat::VideoOrientation::LandscapeLeft);
}

void LenscrestViewController::tapToAutoFocus(plat::GestureRecognizer& recognizer)
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (device && device->isFocusPointOfInterestSupported() && m_tapToFocus) {
        plat::Point location = recognizer.locationInView(m_liveView.get());
        focusAtPoint({ location.x / 480, location.y / 253 });
    }
    m_popoverController.reset();
    if (!m_adjustments)
        showAdjustments();
    if (!m_settings)
        showSettings();
}

void LenscrestViewController::focusAtPoint(plat::Point point)
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device || !device->isFocusPointOfInterestSupported() || !device->isFocusModeSupported(plat::FocusMode::AutoFocus))
        return;
    if (!device->lockForConfiguration()) {
        plat::logWarning("failed to change camera configuration");
        return;
    }
    device->setFocusPointOfInterest(point);
    device->setFocusMode(plat::FocusMode::AutoFocus);
    device->unlockForConfiguration();
}

bool LenscrestViewController::gestureRecognizerShouldReceiveTouch(plat::GestureRecognizer&, const plat::Touch& touch)
{
    bool barsShown = (m_top && m_top->superview()) || (m_bottom && m_bottom->superview());
    if (!barsShown)
        return true;
    auto touched = touch.view();
    if (!touched)
        return true;
    return !(m_top && touched->isDescendantOfView(m_top.get())) && !(m_bottom && touched->isDescendantOfView(m_bottom.get()));
}

void LenscrestViewController::setupGestures()
{
    if (!standardDefaults().boolForKey("swipe_preference"))
        return;
    // Rebuilt on every look change and settings sync: one set, not one per rebuild.
    for (const auto& old : m_swipeRecognizers)
        view()->removeGestureRecognizer(old.get());
    m_swipeRecognizers.clear();
    for (auto direction : { plat::SwipeGestureRecognizer::Right, plat::SwipeGestureRecognizer::Up,
             plat::SwipeGestureRecognizer::Down, plat::SwipeGestureRecognizer::Left }) {
        auto swipe = std::make_shared<plat::SwipeGestureRecognizer>([this](plat::GestureRecognizer& recognizer) {
            handleSwipeFrom(recognizer);
        });
        swipe->setDirection(direction);
        view()->addGestureRecognizer(swipe);
        m_swipeRecognizers.push_back(swipe);
        m_recognizer = swipe;
    }
}

void LenscrestViewController::handleSwipeFrom(plat::GestureRecognizer& recognizer)
{
    if (m_isRecording || !m_adjustments || !standardDefaults().boolForKey("swipe_preference"))
        return;
    // The direction as the recogniser describes itself.
    std::string description = recognizer.description();
    auto directionAt = description.find("direction = ");
    std::string direction = directionAt == std::string::npos ? description : description.substr(directionAt);
    int lensCount = int(m_focalLengthLabels.size());
    int aspectCount = int(m_aspectLabels.size());
    if (direction.find("right") != std::string::npos && lensCount > 0) {
        m_currentZoom = (m_currentZoom + 1) % lensCount;
        WkAlertCenter::defaultCenter().postAlertWithMessage(m_focalLengthLabels[m_currentZoom]);
    } else if (direction.find("left") != std::string::npos && lensCount > 0) {
        m_currentZoom = (m_currentZoom + lensCount - 1) % lensCount;
        WkAlertCenter::defaultCenter().postAlertWithMessage(m_focalLengthLabels[m_currentZoom]);
    } else if (direction.find("up") != std::string::npos && aspectCount > 0) {
        m_aspectIndex = (m_aspectIndex + 1) % aspectCount;
        WkAlertCenter::defaultCenter().postAlertWithMessage(m_aspectLabels[m_aspectIndex]);
        showFramingPicture();
    } else if (direction.find("down") != std::string::npos && aspectCount > 0) {
        m_aspectIndex = (m_aspectIndex + aspectCount - 1) % aspectCount;
        WkAlertCenter::defaultCenter().postAlertWithMessage(m_aspectLabels[m_aspectIndex]);
        showFramingPicture();
    }
    changeLensAndAspect();
}

void LenscrestViewController::handleLongPressFrom(plat::GestureRecognizer&)
{
    plat::log("received a long press");
}

void LenscrestViewController::changeLensAndAspect()
{
    showFramingPicture();
    auto& defaults = standardDefaults();
    // Writing the lens applies it through the settings observation.
    defaults.setInteger("currentLens", m_currentZoom);
    defaults.setInteger("currentAspect", m_aspectIndex);
    changeAspect();
}

void LenscrestViewController::changeAspect()
{
    showFramingPicture();
}

void LenscrestViewController::showGallery()
{
    if (m_isRecording)
        return;
    if (!galleryFactory()) {
        plat::logWarning("clip library not available");
        return;
    }
    m_thumbNailViewController = galleryFactory()();
    if (m_videoCamera)
        m_videoCamera->pauseCameraCapture();
    auto navigation = std::make_shared<plat::NavigationController>(m_thumbNailViewController);
    navigation->navigationBar()->setBarStyle(plat::BarStyle::Black);
    presentViewController(navigation, true);
    if (m_videoCamera)
        m_videoCamera->stopCameraCapture();
}

void LenscrestViewController::getHelp()
{
    if (m_isRecording)
        return;
    auto settingsScreen = std::make_shared<InAppSettingsViewController>();
    if (auto* navigation = navigationController()) {
        navigation->navigationBar()->setBarStyle(plat::BarStyle::Black);
        navigation->setNavigationBarHidden(false, true);
        navigation->pushViewController(settingsScreen, true);
    }
    if (m_videoCamera)
        m_videoCamera->pauseCameraCapture();
}

namespace {

// The strip's sections: title, header picture, row names (which only
// count the cells) and the look index of the first cell.
struct StripSection {
    const char* title;
    const char* headerPicture;
    std::vector<std::string> rows;
    int firstLookIndex;
};

const std::vector<StripSection>& stripSections()
{
    static const std::vector<StripSection> sections {
        { "Stock Filters", "stockFilters", { "Normal", "Portland", "Paris", "Manhattan", "So Cal", "Detroit" }, 0 },
        { "Sunset Pack", "sunsetPack", { "Fiji", "Kauai", "Key West", "Maui", "Oahu", "Trinidad" }, 6 },
        { "Tilt Shift", "tiltPack", { "Tilt Shift" }, 12 },
        { "Pro Pack", "proFilters", { "ND Grad", "Double ND Grad", "Edge Detection", "Pixellate", "Black Mist" }, 13 },
        { "Film Studio", "filmStudio", { "War Time", "Rom-Com", "Sci-Fi", "Western", "Waking Life" }, 18 },
    };
    return sections;
}

const plat::Rect kStripHiddenFrame { 0, 320, 480, 84 };
// A cell's label hangs 4 points below its 84-point cell; the shown strip
// stands high enough that the label ends where the bottom bar begins.
const plat::Rect kStripShownFrame { 0, 178, 480, 84 };
constexpr unsigned kStripColumns = 7;
constexpr float kStripCellWidth = 68;
constexpr double kStripSlideDuration = 0.5;

// Subviews of a strip cell, by tag.
constexpr int kThumbnailTag = 101;
constexpr int kCellLabelTag = 100;
constexpr int kBorderTag = 10;

constexpr double kPanelSlideDuration = 0.3;
constexpr double kWheelSlideDuration = 0.5;
constexpr int kWheelSections = 8;
const plat::Point kKnobWaiting { 580, 150 };
const plat::Point kSecondKnobWaiting { -100, 150 };
// Shown, the whole of each control is on the 480-point screen: a knob's
// 200-point ring reaches 92.5 points left and 107.5 right of its centre
// (the second knob's 102.5 left and 97.5 right), the wheel 100 either way.
const plat::Point kKnobShown { 368, 150 };
const plat::Point kSecondKnobShown { 107, 150 };
const plat::Point kWheelShown { 376, 150 };
const plat::Point kWheelGone { 580, 160 };
const plat::Rect kKnobGone { 555, 95, 150, 150 };

// Knobs tell which parameter they drive by their tag.
constexpr int kFirstKnobTag = 1;
constexpr int kSecondKnobTag = 2;

plat::Color greyKnobColour(double grey)
{
    return plat::Color::withWhite(float(grey));
}

}

void LenscrestViewController::setupFilterLabelArrays()
{
    m_filters = { "Normal", "Portland", "Paris", "Manhattan", "So Cal", "Detroit", "Fiji", "Kauai", "Key West", "Maui",
        "Oahu", "Trinidad", "Tilt Shift", "ND Grad", "Double ND Grad", "Edge Detection", "Pixellate", "Pro Myst",
        "War Time", "Rom-Com", "Sci-Fi", "Western", "Waking Life" };
    m_thumbnailPreviews.clear();
    for (const char* name : { "Normal", "Portland", "Paris", "Manhattan", "SoCal", "Detroit", "Fiji", "Kauai", "KeyWest",
             "Maui", "Oahu", "Trinidad", "TiltShift", "NDGrad", "DoubleNDGrad", "EdgeDetection", "Pixellate", "ProMyst",
             "WarTime", "RomCom", "SciFi", "Western", "WakingLife" })
        m_thumbnailPreviews.push_back(CameraPictures::pictureNamed(name));
    m_sectionArray.clear();
    for (const auto& section : stripSections())
        m_sectionArray.push_back(Section { section.title, section.rows, false, nullptr });
    m_openSectionIndex = int(plat::kNotFound);
}

void LenscrestViewController::setupHorizontalView()
{
    if (m_horizontalView)
        m_horizontalView->removeFromSuperview();
    m_horizontalView = EasyTableView::createWithNumberOfColumns(kStripHiddenFrame, kStripColumns, kStripCellWidth);
    m_horizontalView->setDelegate(std::shared_ptr<EasyTableViewDelegate>(shared_from_this(), this));
    auto table = m_horizontalView->tableView();
    table->setBackgroundColor(plat::Color::clearColor());
    table->setAllowsSelection(true);
    table->setSeparatorStyle(plat::TableViewCell::SeparatorStyle::None);
    m_horizontalView->setCellBackgroundColor(plat::Color::withWhite(0, 0.5));
    m_horizontalView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleTopMargin);
    view()->addSubview(m_horizontalView);
    view()->bringSubviewToFront(m_bottom.get());
}

int LenscrestViewController::lookIndexForIndexPath(const plat::IndexPath& indexPath)
{
    const auto& sections = stripSections();
    if (indexPath.section < 0 || indexPath.section >= int(sections.size()))
        return 0;
    return sections[std::size_t(indexPath.section)].firstLookIndex + indexPath.row;
}

std::optional<int> LenscrestViewController::numberOfSectionsInEasyTableView(EasyTableView&)
{
    return int(m_sectionArray.size());
}

std::optional<unsigned> LenscrestViewController::numberOfCellsInSection(EasyTableView&, int section)
{
    if (section < 0 || section >= int(m_sectionArray.size()))
        return 0u;
    const Section& shown = m_sectionArray[std::size_t(section)];
    return shown.open ? unsigned(shown.sectionRows.size()) : 0u;
}

std::shared_ptr<plat::View> LenscrestViewController::viewForRect(EasyTableView&, const plat::Rect& rect)
{
    auto cell = std::make_shared<plat::View>(rect);

    auto thumbnail = std::make_shared<plat::ImageView>(plat::Rect { 6, 6, 56, 56 });
    thumbnail->setContentMode(plat::View::ContentMode::ScaleAspectFill);
    thumbnail->setTag(kThumbnailTag);
    cell->addSubview(thumbnail);

    auto label = std::make_shared<plat::Label>(plat::Rect { 6, 68, 56, 20 });
    label->setTextAlignment(plat::TextAlignment::Center);
    label->setTextColor(plat::Color::whiteColor());
    label->setBackgroundColor(plat::Color::clearColor());
    label->setFont(plat::Font::withName("Helvetica Neue", 10).value_or(plat::Font::systemFont(10)));
    label->setTag(kCellLabelTag);
    cell->addSubview(label);

    auto border = std::make_shared<plat::ImageView>(plat::Rect { 6, 6, 56, 56 });
    border->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    border->setTag(kBorderTag);
    cell->addSubview(border);
    return cell;
}

void LenscrestViewController::setDataForView(EasyTableView& strip, const std::shared_ptr<plat::View>& view,
    const plat::IndexPath& indexPath)
{
    if (!view)
        return;
    const int look = lookIndexForIndexPath(indexPath);
    if (look < 0 || look >= int(m_filters.size()))
        return;
    if (auto label = std::dynamic_pointer_cast<plat::Label>(view->viewWithTag(kCellLabelTag)))
        label->setText(m_filters[std::size_t(look)]);
    if (auto thumbnail = std::dynamic_pointer_cast<plat::ImageView>(view->viewWithTag(kThumbnailTag)))
        thumbnail->setImage(m_thumbnailPreviews[std::size_t(look)]);
    borderIsSelected(strip.selectedIndexPath() == indexPath, view);
}

void LenscrestViewController::selectedView(EasyTableView&, const std::shared_ptr<plat::View>& selected,
    const plat::IndexPath& indexPath, const std::shared_ptr<plat::View>& deselected)
{
    applyFilter(lookIndexForIndexPath(indexPath), selected, deselected);
}

std::shared_ptr<plat::View> LenscrestViewController::viewForHeaderInSection(EasyTableView&, int section)
{
    if (section < 0 || section >= int(m_sectionArray.size()))
        return nullptr;
    Section& shown = m_sectionArray[std::size_t(section)];
    if (!shown.sectionHeaderView) {
        shown.sectionHeaderView = SectionHeaderView::create({ 0, 1, 50, 84 }, std::nullopt, section,
            std::shared_ptr<SectionHeaderViewDelegate>(shared_from_this(), this));
        shown.sectionHeaderView->addSubview(WkCategory::imageViewWithImageNamed(stripSections()[std::size_t(section)].headerPicture));
    }
    return shown.sectionHeaderView;
}

void LenscrestViewController::sectionOpened(SectionHeaderView&, int opened)
{
    if (opened < 0 || opened >= int(m_sectionArray.size()))
        return;
    Section& opening = m_sectionArray[std::size_t(opened)];
    opening.open = true;
    std::vector<plat::IndexPath> toInsert;
    for (int row = 0; row < int(opening.sectionRows.size()); ++row)
        toInsert.push_back(plat::IndexPath::forRow(row, opened));

    std::vector<plat::IndexPath> toDelete;
    const int previous = m_openSectionIndex;
    const bool anotherWasOpen = previous != int(plat::kNotFound) && previous >= 0 && previous < int(m_sectionArray.size());
    if (anotherWasOpen) {
        Section& closing = m_sectionArray[std::size_t(previous)];
        closing.open = false;
        if (closing.sectionHeaderView)
            closing.sectionHeaderView->toggleOpenWithUserAction(false);
        for (int row = 0; row < int(closing.sectionRows.size()); ++row)
            toDelete.push_back(plat::IndexPath::forRow(row, previous));
    }

    // The rows slide in from the side the closing section does not take.
    using Animation = plat::TableView::RowAnimation;
    Animation insertAnimation = Animation::Top;
    Animation deleteAnimation = Animation::Bottom;
    if (anotherWasOpen && opened > previous) {
        insertAnimation = Animation::Bottom;
        deleteAnimation = Animation::Top;
    }
    auto table = m_horizontalView->tableView();
    table->beginUpdates();
    table->insertRowsAtIndexPaths(toInsert, insertAnimation);
    if (!toDelete.empty())
        table->deleteRowsAtIndexPaths(toDelete, deleteAnimation);
    table->endUpdates();
    m_openSectionIndex = opened;
}

void LenscrestViewController::sectionClosed(SectionHeaderView&, int closed)
{
    if (closed < 0 || closed >= int(m_sectionArray.size()))
        return;
    m_sectionArray[std::size_t(closed)].open = false;
    auto table = m_horizontalView->tableView();
    const int shownRows = table->numberOfRowsInSection(closed);
    if (shownRows > 0) {
        std::vector<plat::IndexPath> toDelete;
        for (int row = 0; row < shownRows; ++row)
            toDelete.push_back(plat::IndexPath::forRow(row, closed));
        table->deleteRowsAtIndexPaths(toDelete, plat::TableView::RowAnimation::Top);
    }
    m_openSectionIndex = int(plat::kNotFound);
}

void LenscrestViewController::borderIsSelected(bool selected, const std::shared_ptr<plat::View>& view)
{
    if (!view)
        return;
    if (auto border = std::dynamic_pointer_cast<plat::ImageView>(view->viewWithTag(kBorderTag)))
        border->setImage(CameraPictures::pictureNamed(selected ? "selected_border.png" : "image_border.png"));
}

void LenscrestViewController::applyFilter(int index, const std::shared_ptr<plat::View>& view,
    const std::shared_ptr<plat::View>& deselectedView)
{
    borderIsSelected(true, view);
    borderIsSelected(false, deselectedView);
    standardDefaults().setInteger("currentFilter", index);
    // The look builder lets touches in again when the new chain stands.
    this->view()->setUserInteractionEnabled(false);
    setupFilter();
    plat::logf("selected new filter: %i", index);
}

void LenscrestViewController::showSettings()
{
    if (m_isRecording)
        return;
    if (m_settings) {
        m_currentFilterButton->setTitle(std::string("CLOSE FILTER PICKER"), plat::Control::Normal);
        plat::ViewAnimation::animate(kStripSlideDuration, 0, plat::ViewAnimation::CurveEaseIn,
            [this] { m_horizontalView->setFrame(kStripShownFrame); });
        m_rec->setUserInteractionEnabled(false);
        m_settings = false;
    } else {
        m_currentFilterButton->setTitle(standardDefaults().stringForKey("currentFilterTitle"), plat::Control::Normal);
        plat::ViewAnimation::animate(kStripSlideDuration, 0, plat::ViewAnimation::CurveEaseIn,
            [this] { m_horizontalView->setFrame(kStripHiddenFrame); });
        changeFocus();
        m_rec->setUserInteractionEnabled(true);
        m_settings = true;
    }
}

std::shared_ptr<KcKnob> LenscrestViewController::makeKnob(bool second)
{
    auto knob = KcKnob::createWithDelegate(std::shared_ptr<KcControlDelegate>(shared_from_this(), this));
    knob->setFrame({ 0, 0, 175, 175 });
    auto background = WkCategory::imageViewWithImageNamed(second ? "bg2.png" : "bg.png");
    background->setFrame({ 0, 0, 200, 200 });
    background->setCenter(second ? plat::Point { 85, 85 } : plat::Point { 95, 85 });
    knob->addSubview(background);
    knob->setLabelOffset({ 80, 0 });
    if (!second)
        knob->setLabelOffset({ -10, knob->labelOffset().y });
    knob->setBackgroundColor(plat::Color::clearColor());
    knob->setCutoutSize(200);
    knob->setValueArcWidth(65);
    knob->setBiDirectional(false);
    knob->setBackgroundColorAlpha(0.65f);
    view()->addSubview(knob);
    return knob;
}

void LenscrestViewController::showAdjustments()
{
    m_adjustmentView->setBackgroundColor(plat::Color::withWhite(0, 0.5));
    auto& defaults = standardDefaults();
    if (m_adjustments && defaults.integerForKey("currentFilter") != 0) {
        struct KnobSettings {
            plat::Color colour;
            float arcStartAngle;
            float min;
            float max;
            float value;
            float doubleTapValue;
            int tag;
        };
        const auto lightGrey = plat::Color::withWhite(0.8f);
        const auto black = plat::Color::withWhite(0);
        std::optional<KnobSettings> first;
        std::optional<KnobSettings> second;
        bool wantsWheel = false;
        if (m_filterIsCustomColor) {
            first = KnobSettings { plat::Color::withRed(0.5f, 0, 0.5f), 0, 0.35f, 0.65f, 0.5f, 0.5f, 0 };
        } else if (m_filterIsTiltShift) {
            first = KnobSettings { lightGrey, 0, -1, 5, 2, 2, kFirstKnobTag };
            second = KnobSettings { black, 180, -0.2f, 0.6f, 0.2f, 0.2f, kSecondKnobTag };
        } else if (m_filterIsEdgeDetection) {
            first = KnobSettings { lightGrey, 0, 0.1f, 1.9f, 1, 0.5f, kFirstKnobTag };
        } else if (m_filterIsPixellate) {
            first = KnobSettings { lightGrey, 0, 0, 0.1f, 0.05f, 0.5f, kFirstKnobTag };
        } else if (m_filterIsGrad) {
            wantsWheel = true;
        } else if (m_filterIsProMyst) {
            first = KnobSettings { lightGrey, 0, 0, 2, 1, 1, kFirstKnobTag };
            second = KnobSettings { black, 180, 0, 2, 1, 0.2f, kSecondKnobTag };
        }
        if (m_filterIsTiltShift || m_filterIsProMyst) {
            const auto size = m_aspectSizes[std::size_t(AspectTable::clampedIndex(m_aspectIndex, int(m_aspectSizes.size())))];
            plat::logf("current size: %f, %f", size.width, size.height);
        }
        auto build = [this](std::shared_ptr<KcKnob>& slot, bool isSecond, const KnobSettings& settings, plat::Point waiting) {
            // A knob replaced by a new opening has nothing left to do.
            if (slot)
                slot->removeFromSuperview();
            slot = makeKnob(isSecond);
            slot->setColor(settings.colour);
            if (isSecond)
                slot->setLabelColor(plat::Color::clearColor());
            slot->setArcStartAngle(settings.arcStartAngle);
            slot->setMin(settings.min);
            slot->setMax(settings.max);
            slot->setValue(settings.value);
            slot->setDoubleTapValue(settings.doubleTapValue);
            slot->setTag(settings.tag);
            slot->setCenter(waiting);
        };
        if (first)
            build(m_knob, false, *first, kKnobWaiting);
        if (second)
            build(m_knob2, true, *second, kSecondKnobWaiting);
        if (wantsWheel) {
            if (m_wheel)
                m_wheel->removeFromSuperview();
            m_wheel = std::make_shared<RwRotaryWheel>(plat::Rect { 0, 0, 200, 200 },
                std::shared_ptr<RwRotaryProtocol>(shared_from_this(), this), kWheelSections);
            m_wheel->setCenter(kKnobWaiting);
            view()->addSubview(m_wheel);
        }
        plat::ViewAnimation::animate(kPanelSlideDuration, 0, plat::ViewAnimation::CurveEaseIn,
            [this, hasFirst = first.has_value(), hasSecond = second.has_value(), wantsWheel] {
                if (hasFirst)
                    m_knob->setCenter(kKnobShown);
                if (hasSecond)
                    m_knob2->setCenter(kSecondKnobShown);
                if (wantsWheel) {
                    view()->addSubview(m_wheel);
                    m_wheel->setCenter(kWheelShown);
                }
            });
        m_adjustments = false;
        m_adjustmentButton->setTitle(std::string("CLOSE"), plat::Control::Normal);
        return;
    }

    m_adjustmentButton->setTitle(std::string("ADJUSTMENTS"), plat::Control::Normal);
    plat::ViewAnimation::animate(kPanelSlideDuration, 0, plat::ViewAnimation::CurveEaseIn, [this] {
        if (m_knob2)
            m_knob2->setCenter(kSecondKnobWaiting);
        if (m_knob)
            m_knob->setFrame(kKnobGone);
    });
    plat::ViewAnimation::animate(kWheelSlideDuration, 0, plat::ViewAnimation::CurveEaseIn, [this] {
        if (m_wheel)
            m_wheel->setCenter(kWheelGone);
    });
    changeFocus();
    m_adjustments = true;
}

void LenscrestViewController::controlValueDidChange(float value, KcControl& sender)
{
    const double v = value;
    if (m_filterIsCustomColor) {
        if (auto colour = std::dynamic_pointer_cast<FxCustomColor>(m_filter)) {
            // 0.5 gives back the look's own values.
            colour->setIntensity(float(v + 0.5));
            colour->setSaturation(float(2.0 * double(m_saturation) * v));
            colour->setContrast(float(2.0 * v * double(m_contrast)));
            colour->setBrightness(float(2.0 * double(m_brightness) * v));
        }
        sender.setColor(plat::Color::withRed(float(3 * v - 1.05), 0, float(1.95 - 3 * v)));
    } else if (m_filterIsTiltShift) {
        auto tiltShift = std::dynamic_pointer_cast<FxTiltShiftFilter>(m_filter);
        if (sender.tag() == kFirstKnobTag) {
            if (tiltShift)
                tiltShift->setBlurSize(value);
            sender.setColor(greyKnobColour((v + 1) / 6));
        } else if (sender.tag() == kSecondKnobTag) {
            if (tiltShift)
                tiltShift->setFocusFallOffRate(value);
            sender.setColor(greyKnobColour(1 - 1.25 * (v + 0.2)));
        }
    } else if (m_filterIsEdgeDetection) {
        if (auto edges = std::dynamic_pointer_cast<FxSobelEdgeDetectionFilter>(m_filter)) {
            const auto size = m_aspectSizes[std::size_t(AspectTable::clampedIndex(m_aspectIndex, int(m_aspectSizes.size())))];
            edges->setImageHeightFactor(float(size.height * v));
            edges->setImageWidthFactor(float(size.width * v));
        }
        sender.setColor(greyKnobColour(0.5 * v));
    } else if (m_filterIsPixellate) {
        if (auto pixellate = std::dynamic_pointer_cast<FxPixellateFilter>(m_filter))
            pixellate->setFractionalWidthOfAPixel(value);
        sender.setColor(greyKnobColour(10 * v));
    } else if (m_filterIsProMyst) {
        auto unsharp = std::dynamic_pointer_cast<FxUnsharpMaskFilter>(m_filter);
        if (sender.tag() == kFirstKnobTag) {
            if (unsharp)
                unsharp->setBlurSize(value);
            sender.setColor(greyKnobColour(0.5 * v));
        } else if (sender.tag() == kSecondKnobTag) {
            if (unsharp)
                unsharp->setIntensity(value);
            sender.setColor(greyKnobColour(0.5 * v));
        }
    }
}

void LenscrestViewController::wheelDidChangeValue(int value)
{
    if (value != m_currentFilterRotation) {
        m_currentFilterRotation = value;
        // The rebuild this causes leaves the panel open.
        m_updatesShouldRemove = false;
        setupFilter();
    }
    plat::logf("wheel changed to %i", value);
}

void LenscrestViewController::sliderDidSelect(SlSlider& slider, int position)
{
    slider.setLoading(true);
    switch (position) {
    case 0: plat::log("invoked: left"); break;
    case 1: plat::log("invoked: center"); break;
    case 2: plat::log("invoked: right"); break;
    default: break;
    }
}
