// The camera screen's controls: the bar buttons and their popovers, focus,
// lens, torch and camera switches, gestures, the gallery and help.
#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/media/CaptureConnection.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/LongPressGestureRecognizer.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SwipeGestureRecognizer.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/camera/CaptureQuality.hpp"
#include "src/camera/LensTable.hpp"
#include "src/camera/LenscrestViewControllerInternal.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/camera/PoPopoverAFViewController.hpp"
#include "src/camera/PoPopoverFPSViewController.hpp"
#include "src/camera/PoPopoverISOViewController.hpp"
#include "src/camera/PoPopoverLensViewController.hpp"
#include "src/camera/controls/EasyTableView.hpp"
#include "src/camera/controls/PoPopoverController.hpp"
#include "src/camera/settings/InAppSettingsViewController.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"
#include "src/widgets/WkAlertCenter.hpp"

#include <cstdlib>
#include <limits>

using namespace LenscrestViewControllerInternal;

void LenscrestViewController::wireCaptureControls()
{
    // Adapts a nullary action to the control-target signature, ignoring the control and event;
    // every action captures this, so each button calls back into this controller for as long as it
    // keeps the target.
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

// Assigning here drops this controller's hold on any earlier picker; the same member is what
// changeFocus, tapToAutoFocus and the observed keys later reset to let the picker go.
void LenscrestViewController::presentPicker(std::shared_ptr<plat::ViewController> picker, const plat::Button& button)
{
    m_popoverController = std::make_shared<PoPopoverController>(std::move(picker));
    // The arrow points at the button itself. A bubble hanging below a button
    // of the bottom bar would be off the screen, so there it stands above
    // the button with its arrow pointing down.
    const plat::Rect anchor = button.convertRectToView(button.bounds(), view().get());
    // The anchor is in the screen view's coordinates, so both centres compare on one axis: in a
    // view 320 high (centre 160), a bottom-bar button centred at y 300 gets a downward arrow and a
    // top-bar one at y 20 an upward one; a button exactly on the centre counts as upper.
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
    // Recording was already ruled out, so a rate chosen here cannot reach the camera mid-take
    // through this picker.
    presentPicker(std::make_shared<PoPopoverFPSViewController>(plat::TableView::Style::Plain), *m_fpsMode);
}

void LenscrestViewController::selectAF()
{
    // The device is null both when no camera was built and when the camera has no input device;
    // each control below repeats this guard before touching the hardware.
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
    // A camera without point-of-interest focus always shows AF:AUTO; m_tapToFocus is left as it
    // was, and tapToAutoFocus checks the support again anyway.
    if (!device || !device->isFocusPointOfInterestSupported()) {
        m_focusMode->setTitle(std::string("AF:AUTO"), plat::Control::Normal);
        m_popoverController.reset();
        return;
    }
    // A device that cannot be locked keeps its focus as it is.
    if (device->lockForConfiguration()) {
        // A missing key reads as an empty string, which matches no choice, so the mode, the tap
        // flag and the title all stay as they were.
        auto mode = defaults.stringForKey("currentAF").value_or("");
        struct FocusChoice {
            const char* stored;
            plat::FocusMode focusMode;
            bool tapToFocus;
            const char* title;
        };
        // The stored strings differ, so at most one choice applies; "TAP" keeps continuous focus
        // and only raises m_tapToFocus, which lets tapToAutoFocus steer the point.
        for (const FocusChoice& choice : { FocusChoice { "AUTO", plat::FocusMode::ContinuousAutoFocus, false, "AF:AUTO" },
                 FocusChoice { "LOCK", plat::FocusMode::Locked, false, "AF:LOCK" },
                 FocusChoice { "TAP", plat::FocusMode::ContinuousAutoFocus, true, "AF:TAP" } }) {
            if (mode != choice.stored)
                continue;
            // An unsupported mode is skipped, yet the flag and the title still follow the stored
            // choice.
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
    // The zoom index passes through AspectTable::clampedIndex with the label count before the
    // lookup; the scale replaces the preview view's transform rather than compounding on the last
    // one.
    double scale = LensTable::lensScale(AspectTable::clampedIndex(m_currentZoom, int(m_focalLengthLabels.size())));
    m_liveView->setTransform(plat::AffineTransform::makeScale(scale, scale));
    showFramingPicture();
}

void LenscrestViewController::selectEXP()
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device)
        return;
    // Any mode other than Locked counts as unlocked, so the next press locks it.
    bool wasLocked = device->exposureMode() == plat::ExposureMode::Locked;
    auto newMode = wasLocked ? plat::ExposureMode::ContinuousAutoExposure : plat::ExposureMode::Locked;
    // When the new mode is unsupported or the device cannot be locked, nothing changes: no mode,
    // no title, no stored "currentEXP".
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
    // Same toggle as exposure: any unlocked mode goes to Locked, Locked goes to continuous, and a
    // refusal leaves the title and "currentWB" untouched.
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
    // Wraps to the first aspect, e.g. with 4 labels index 3 becomes 0; the empty check above keeps
    // the modulo from dividing by zero. Unlike a swipe, this never reaches changeLensAndAspect, so
    // "currentAspect" stays unwritten.
    m_aspectIndex = (m_aspectIndex + 1) % int(m_aspectLabels.size());
    WkAlertCenter::defaultCenter().postAlertWithMessage(m_aspectLabels[m_aspectIndex]);
    showFramingPicture();
}

void LenscrestViewController::toggleTorch()
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (!device || !device->hasTorch() || !device->lockForConfiguration())
        return;
    // The mode is read only after the lock is taken; any mode other than Off, such as Auto,
    // switches the torch off, and the button picture follows the new state.
    bool switchOn = device->torchMode() == plat::TorchMode::Off;
    device->setTorchMode(switchOn ? plat::TorchMode::On : plat::TorchMode::Off);
    device->unlockForConfiguration();
    m_torchButton->setImage(CameraPictures::pictureNamed(switchOn ? "bulb" : "bulbOff"), plat::Control::Normal);
}

void LenscrestViewController::toggleActiveCamera()
{
    bool hasFrontCamera = false;
    // Scans every video device; a device with no front camera ignores the flip entirely.
    for (const auto& device : plat::CaptureDevice::devicesWithMediaType(plat::MediaType::Video))
        hasFrontCamera = hasFrontCamera || device->position() == plat::CaptureDevicePosition::Front;
    if (!hasFrontCamera || m_isRecording)
        return;

    // The old camera stops and drops its targets before it is replaced, so it no longer feeds the
    // preview or any writer.
    if (m_videoCamera) {
        if (m_videoCamera->captureSession()->isRunning())
            m_videoCamera->stopCameraCapture();
        m_videoCamera->removeAllTargets();
    }
    const auto& factory = cameraFactory();
    auto makeCamera = [&factory](const std::string& preset, plat::CaptureDevicePosition position) {
        // A factory handed in by setCameraFactory wins; otherwise the pipeline makes a real
        // camera.
        return factory ? factory(preset, position) : FxVideoCamera::create(preset, position);
    };
    if (m_usingFrontCamera) {
        // The back camera is built with the preset held before the recompute below; the front
        // branch leaves m_captureSessionPreset untouched, so this is the preset the back camera
        // last had.
        m_videoCamera = makeCamera(m_captureSessionPreset, plat::CaptureDevicePosition::Back);
        // The back camera's own quality, whatever "quality_mode" says.
        auto choice = CaptureQuality::forModel(standardDefaults().stringForKey("currentDevice").value_or(""), false);
        m_quality = choice.quality;
        m_captureSessionPreset = choice.sessionPreset;
        m_usingFrontCamera = false;
    } else {
        m_videoCamera = makeCamera(plat::kCaptureSessionPreset640x480, plat::CaptureDevicePosition::Front);
        // The front camera is always 640x480, so its quality is fixed at 480 and the back camera's
        // preset is kept for the way back.
        m_quality = 480;
        m_usingFrontCamera = true;
    }
    m_liveView->setFillMode(FxView::kFillModePreserveAspectRatioAndFill);
    m_videoCamera->setOutputImageOrientation(FxVideoCamera::kLandscapeLeft);
    m_previewNeedsUpdate = true;
    // The preview flag and orientation must be set before setupCameraForRecording rebuilds the
    // chain on the new camera.
    setupCameraForRecording();

    auto connection = videoConnection();
    // Only a landscape-left device turns the new connection; any other orientation leaves the
    // connection as the camera made it.
    if (plat::Device::currentDevice().orientation() == plat::Device::Orientation::LandscapeLeft && connection
        && connection->isVideoOrientationSupported())
        connection->setVideoOrientation(plat::VideoOrientation::LandscapeLeft);
}

void LenscrestViewController::tapToAutoFocus(plat::GestureRecognizer& recognizer)
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    if (device && device->isFocusPointOfInterestSupported() && m_tapToFocus) {
        plat::Point location = recognizer.locationInView(m_liveView.get());
        // The tap is scaled by fixed divisors: a tap at (240, 126.5) in the preview becomes (0.5,
        // 0.5).
        focusAtPoint({ location.x / 480, location.y / 253 });
    }
    // Every tap, focusing or not, lets any picker go and calls showAdjustments and showSettings
    // when their flags are false.
    m_popoverController.reset();
    if (!m_adjustments)
        showAdjustments();
    if (!m_settings)
        showSettings();
}

void LenscrestViewController::focusAtPoint(plat::Point point)
{
    const auto& device = m_videoCamera ? m_videoCamera->inputCamera() : nullptr;
    // Point focus needs single-shot AutoFocus; the camera is left in that mode, so continuous
    // focus does not resume here.
    if (!device || !device->isFocusPointOfInterestSupported() || !device->isFocusModeSupported(plat::FocusMode::AutoFocus))
        return;
    if (!device->lockForConfiguration()) {
        plat::logWarning("failed to change camera configuration");
        return;
    }
    // The point is set before the mode so the single focus pass uses it.
    device->setFocusPointOfInterest(point);
    device->setFocusMode(plat::FocusMode::AutoFocus);
    device->unlockForConfiguration();
}

bool LenscrestViewController::gestureRecognizerShouldReceiveTouch(plat::GestureRecognizer&, const plat::Touch& touch)
{
    // While neither bar is in a superview, every touch reaches the recognisers.
    bool barsShown = (m_top && m_top->superview()) || (m_bottom && m_bottom->superview());
    if (!barsShown)
        return true;
    auto touched = touch.view();
    if (!touched)
        return true;
    // A touch on either bar or any of its subviews belongs to the bar's controls, not to the tap
    // or swipes; a touch with no view passes.
    return !(m_top && touched->isDescendantOfView(m_top.get())) && !(m_bottom && touched->isDescendantOfView(m_bottom.get()));
}

void LenscrestViewController::setupGestures()
{
    // With the preference off, recognisers from an earlier call stay on the view; handleSwipeFrom
    // checks the preference again, so they do nothing.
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
        // After the loop this holds the Left recogniser, the last one made.
        m_recognizer = swipe;
    }
}

void LenscrestViewController::handleSwipeFrom(plat::GestureRecognizer& recognizer)
{
    // Swipes are ignored while recording, while m_adjustments is false, and when the preference is
    // off.
    if (m_isRecording || !m_adjustments || !standardDefaults().boolForKey("swipe_preference"))
        return;
    // The direction as the recogniser describes itself.
    std::string description = recognizer.description();
    auto directionAt = description.find("direction = ");
    // Without "direction = " in the text the whole description is searched, so a word elsewhere in
    // it could pick the branch.
    std::string direction = directionAt == std::string::npos ? description : description.substr(directionAt);
    int lensCount = int(m_focalLengthLabels.size());
    int aspectCount = int(m_aspectLabels.size());
    if (direction.find("right") != std::string::npos && lensCount > 0) {
        m_currentZoom = (m_currentZoom + 1) % lensCount;
        WkAlertCenter::defaultCenter().postAlertWithMessage(m_focalLengthLabels[m_currentZoom]);
    } else if (direction.find("left") != std::string::npos && lensCount > 0) {
        // Steps back with wrap: 5 lenses at index 0 give (0 + 5 − 1) % 5 = 4.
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
    // Runs even when no branch matched, such as with empty tables, and then just stores the
    // current lens and aspect again.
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
    // changeAspect only redraws the framing picture, so the picture is drawn once more after the
    // one above.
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
    // Each opening makes a new library controller, replacing the one the accessor returned before.
    m_thumbNailViewController = galleryFactory()();
    // Capture pauses before the library is presented and stops fully once it is up.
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
    // Capture is paused here, not stopped as the gallery does.
    if (m_videoCamera)
        m_videoCamera->pauseCameraCapture();
}
