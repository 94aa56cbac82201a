#pragma once

// src/camera: the application shell and the camera screen, its looks
// (LookCatalogue.hpp) and popovers. Start here and at LenscrestAppDelegate.hpp.

#include "platform/core/Date.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/IndexSet.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/media/MetadataItem.hpp"
#include "platform/ui/GestureRecognizerDelegate.hpp"
#include "platform/ui/ViewController.hpp"
#include "src/camera/controls/EasyTableViewDelegate.hpp"
#include "src/camera/controls/KcControl.hpp"
#include "src/camera/controls/RwRotaryProtocol.hpp"
#include "src/camera/controls/Section.hpp"
#include "src/camera/controls/SectionHeaderViewDelegate.hpp"
#include "src/camera/slider/SlSliderDelegate.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FxCropFilter;
class FxFilter;
class FxInput;
class FxMovieWriter;
class FxOutput;
class FxPicture;
class FxVideoCamera;
class FxView;
class PoPopoverController;
class EasyTableView;
class KcKnob;
class RwRotaryWheel;

namespace plat {
class Button;
class Control;
class CaptureConnection;
class ImageView;
class Label;
class GestureRecognizer;
class TapGestureRecognizer;
class SwipeGestureRecognizer;
class Touch;
class Timer;
}

// The camera screen: one per process. It owns the live camera, the preview
// and the screen's controls, chooses the capture quality from the device
// model and "quality_mode", and follows the settings store: the keys the
// popovers write, and "SettingsNotification" for everything else.
class LenscrestViewController : public plat::ViewController,
                                public plat::GestureRecognizerDelegate,
                                public EasyTableViewDelegate,
                                public SectionHeaderViewDelegate,
                                public SlSliderDelegate,
                                public RwRotaryProtocol,
                                public KcControlDelegate {
public:
    static constexpr const char* kInterfaceName = "LenscrestViewController";
    // Tablets name their own interface file; it holds the same layout.
    static constexpr const char* kPadInterfaceName = "FramewickMainViewController-Pad";
    static constexpr const char* kSettingsNotification = "SettingsNotification";

    // The only way to the screen; made on first use.
    static std::shared_ptr<LenscrestViewController> sharedInstance();

    // The camera the screen builds for a preset and position. Tests hand
    // in one that delivers frames only when stepped.
    using CameraFactory = std::function<std::shared_ptr<FxVideoCamera>(const std::string& preset,
        plat::CaptureDevicePosition position)>;
    static void setCameraFactory(CameraFactory factory);
    // The clip library the gallery button opens. The library lives above
    // the camera screen, so the application hands its maker in.
    using GalleryFactory = std::function<std::shared_ptr<plat::ViewController>()>;
    static void setGalleryFactory(GalleryFactory factory);

    ~LenscrestViewController() override;

    std::string className() const override { return "LenscrestViewController"; }

    void loadInterface(const std::string& name) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Another screen covers the camera: the look strip closes.
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    void initializeQuality();
    void setupCameraForRecording();
    void setupRectsAndSizes();
    void setupFramingGrid();
    void syncUserSettings();
    // A change of one of the observed settings keys.
    void observeValueForKeyPath(const std::string& keyPath);

    // The live chain camera → look of "currentFilter" → preview, with the
    // histogram branch when "histogram_preference" is on. Made anew on
    // every call; while recording the new look feeds the same aspect crop.
    void setupFilter();

    // The recording road. `record` starts when idle and stops when
    // recording; the application delegate sends it with no sender.
    void record(plat::Control* sender = nullptr);
    void recEnabled();
    void setupFilePaths();
    std::vector<plat::MetadataItem> generateVideoMetaData() const;
    void startTimer();
    void stopTimer();
    void showTime();
    void stopCameraCaptureAndCloseFile();
    void saveToReelOrRoll();
    void videoDidFinishSaving(const std::filesystem::path& videoPath, const std::optional<plat::Error>& error);
    // The clip name for a moment: "Framewick" and the local time one second
    // later as "MMddHHmmss", moved on a second at a time past names taken in
    // `documents`.
    static std::string clipStampFor(plat::Date now, const std::filesystem::path& documents);

    // Applies "currentFPS" to the camera's frame durations.
    void changeFPS();
    // Sets both frame durations of the connection to the rate "currentFPS"
    // asks for (a value that asks for none leaves them); false, with nothing
    // set, when the connection cannot take frame durations.
    bool applyStoredFrameRate(plat::CaptureConnection& connection);
    // The frame rate "currentFPS" asks for: 24, 25 or 30 under the
    // standard preference, any whole number otherwise; nothing for the rest.
    static std::optional<int> framesPerSecondToApply(const std::string& currentFPS, bool standardPreference);

    // Capture controls. The pickers open from their buttons in popovers
    // and only write settings keys; the observed keys bring the choice
    // back here, which then lets the popover go.
    void selectISO();
    // Not while recording.
    void selectFPS();
    // Only when the camera focuses on a point.
    void selectAF();
    void toggleLens();
    // Lets the popover go and applies "currentISO" as the exposure of the
    // current look.
    void changeISO();
    void changeFocus();
    // Zooms the preview by the focal length (32 mm is 1).
    void changeLens();
    void selectEXP();
    void selectWhiteBalance();
    // Steps the framing aspect; not stored, not while recording.
    void toggleAspect();
    void toggleTorch();
    void toggleActiveCamera();
    // `point` is normalised to the preview.
    void focusAtPoint(plat::Point point);
    bool gestureRecognizerShouldReceiveTouch(plat::GestureRecognizer& recognizer, const plat::Touch& touch) override;
    // Swipes step the lens (right, left) and the aspect (up, down) when
    // "swipe_preference" asks for them.
    void setupGestures();
    void handleSwipeFrom(plat::GestureRecognizer& recognizer);
    void handleLongPressFrom(plat::GestureRecognizer& recognizer);
    // Stores the lens and aspect the swipes chose.
    void changeLensAndAspect();
    void changeAspect();
    // The look-picker strip: five sections of look thumbnails along the
    // bottom, all closed at first, shown and hidden by the look button.
    void setupFilterLabelArrays();
    void setupHorizontalView();
    // Not while recording; while shown, the record button takes no touches.
    void showSettings();
    // The strip's cell for look `index` was picked.
    void applyFilter(int index, const std::shared_ptr<plat::View>& view, const std::shared_ptr<plat::View>& deselectedView);
    void borderIsSelected(bool selected, const std::shared_ptr<plat::View>& view);
    // The look index a strip cell stands for.
    static int lookIndexForIndexPath(const plat::IndexPath& indexPath);

    std::shared_ptr<plat::View> viewForRect(EasyTableView& strip, const plat::Rect& rect) override;
    void setDataForView(EasyTableView& strip, const std::shared_ptr<plat::View>& view, const plat::IndexPath& indexPath) override;
    void selectedView(EasyTableView& strip, const std::shared_ptr<plat::View>& selected, const plat::IndexPath& indexPath,
        const std::shared_ptr<plat::View>& deselected) override;
    std::optional<int> numberOfSectionsInEasyTableView(EasyTableView& strip) override;
    std::optional<unsigned> numberOfCellsInSection(EasyTableView& strip, int section) override;
    std::shared_ptr<plat::View> viewForHeaderInSection(EasyTableView& strip, int section) override;
    void sectionOpened(SectionHeaderView& header, int section) override;
    void sectionClosed(SectionHeaderView& header, int section) override;

    // The adjustments panel: knobs for the look, or the wheel of overlay
    // pictures. Opens when closed and a look other than 0 is current,
    // closes otherwise.
    void showAdjustments();
    void controlValueDidChange(float value, KcControl& sender) override;
    void wheelDidChangeValue(int value) override;
    void sliderDidSelect(SlSlider& slider, int position) override;
    void tapToAutoFocus(plat::GestureRecognizer& recognizer);
    // Opens the in-application settings over the camera; ignored while
    // recording, as the library is.
    void getHelp();
    // Opens the clip library over the camera with capture stopped; ignored
    // while recording.
    void showGallery();
    const std::shared_ptr<plat::ViewController>& thumbNailViewController() const { return m_thumbNailViewController; }

    // The picture graph.
    const std::shared_ptr<FxVideoCamera>& videoCamera() const { return m_videoCamera; }
    const std::shared_ptr<FxOutput>& filter() const { return m_filter; }
    const std::shared_ptr<FxView>& liveView() const { return m_liveView; }
    const std::shared_ptr<FxView>& histView() const { return m_histView; }

    // The views of the interface.
    const std::shared_ptr<plat::View>& top() const { return m_top; }
    const std::shared_ptr<plat::View>& bottom() const { return m_bottom; }
    const std::shared_ptr<plat::View>& timerRect() const { return m_timerRect; }
    const std::shared_ptr<plat::Label>& timerLabel() const { return m_timerLabel; }
    // The framing picture over the preview, which also plays the launch animation.
    const std::shared_ptr<plat::ImageView>& aspectImageView() const { return m_aspectImageView; }
    const std::shared_ptr<plat::TapGestureRecognizer>& focusTap() const { return m_focusTap; }
    // The last swipe recogniser made.
    const std::shared_ptr<plat::SwipeGestureRecognizer>& recognizer() const { return m_recognizer; }
    // The picker shown, if any.
    const std::shared_ptr<PoPopoverController>& popoverController() const { return m_popoverController; }

    // The buttons.
    const std::shared_ptr<plat::Button>& rec() const { return m_rec; }
    const std::shared_ptr<plat::Button>& torchButton() const { return m_torchButton; }
    const std::shared_ptr<plat::Button>& focusMode() const { return m_focusMode; }
    const std::shared_ptr<plat::Button>& isoMode() const { return m_isoMode; }
    const std::shared_ptr<plat::Button>& fpsMode() const { return m_fpsMode; }
    const std::shared_ptr<plat::Button>& expMode() const { return m_expMode; }
    const std::shared_ptr<plat::Button>& wbMode() const { return m_wbMode; }
    const std::shared_ptr<plat::Button>& aspectButton() const { return m_aspectButton; }
    const std::shared_ptr<plat::Button>& lensButton() const { return m_lensButton; }
    const std::shared_ptr<plat::Button>& currentFilterButton() const { return m_currentFilterButton; }
    const std::shared_ptr<plat::Button>& adjustmentButton() const { return m_adjustmentButton; }
    const std::shared_ptr<plat::Button>& galleryButton() const { return m_galleryButton; }
    const std::shared_ptr<plat::Button>& helpButton() const { return m_helpButton; }
    // Front or back camera.
    const std::shared_ptr<plat::Button>& flipButton() const { return m_flipButton; }
    const plat::Image& recordingON() const { return m_recordingON; }
    const plat::Image& recordingOFF() const { return m_recordingOFF; }

    // Capture.
    int quality() const { return m_quality; }
    const std::string& captureSessionPreset() const { return m_captureSessionPreset; }

    // Tables of the current aspect preference and quality.
    int aspectIndex() const { return m_aspectIndex; }
    void setAspectIndex(int index);
    const std::vector<std::string>& aspectLabels() const { return m_aspectLabels; }
    const std::vector<std::string>& aspectImages() const { return m_aspectImages; }
    const std::vector<plat::Rect>& aspectRects() const { return m_aspectRects; }
    const std::vector<plat::Size>& aspectSizes() const { return m_aspectSizes; }
    const std::vector<std::string>& focalLengthLabels() const { return m_focalLengthLabels; }
    // The framing picture the framing view shows.
    const std::string& framingPictureName() const { return m_framingPictureName; }

    // Flags.
    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool recording) { m_isRecording = recording; }
    bool firstRecord() const { return m_firstRecord; }
    bool firstLaunch() const { return m_firstLaunch; }
    bool settings() const { return m_settings; }
    bool adjustments() const { return m_adjustments; }
    bool usingFrontCamera() const { return m_usingFrontCamera; }
    // The strip and the panel.
    const std::shared_ptr<EasyTableView>& horizontalView() const { return m_horizontalView; }
    const std::vector<std::string>& filters() const { return m_filters; }
    const std::vector<Section>& sectionArray() const { return m_sectionArray; }
    int openSectionIndex() const { return m_openSectionIndex; }
    const std::shared_ptr<plat::View>& adjustmentView() const { return m_adjustmentView; }
    const std::shared_ptr<KcKnob>& knob() const { return m_knob; }
    const std::shared_ptr<KcKnob>& knob2() const { return m_knob2; }
    const std::shared_ptr<RwRotaryWheel>& wheel() const { return m_wheel; }
    void setUsingFrontCamera(bool front) { m_usingFrontCamera = front; }
    bool previewNeedsUpdate() const { return m_previewNeedsUpdate; }
    bool updatesShouldRemove() const { return m_updatesShouldRemove; }
    int currentFilterRotation() const { return m_currentFilterRotation; }
    void setCurrentFilterRotation(int section) { m_currentFilterRotation = section; }
    int currentZoom() const { return m_currentZoom; }
    bool tapToFocus() const { return m_tapToFocus; }

    // The look and the recording.
    const std::shared_ptr<FxOutput>& ISOfilter() const { return m_ISOfilter; }
    const std::shared_ptr<FxPicture>& sourcePicture() const { return m_sourcePicture; }
    const std::shared_ptr<FxCropFilter>& aspectFilter() const { return m_aspectFilter; }
    const std::shared_ptr<FxMovieWriter>& movieWriter() const { return m_movieWriter; }
    const std::filesystem::path& currentFileRecording() const { return m_currentFileRecording; }
    const std::filesystem::path& currentPoster() const { return m_currentPoster; }
    const std::shared_ptr<plat::Timer>& timer() const { return m_timer; }
    bool filterIsCustomColor() const { return m_filterIsCustomColor; }
    bool filterIsTiltShift() const { return m_filterIsTiltShift; }
    bool filterIsEdgeDetection() const { return m_filterIsEdgeDetection; }
    bool filterIsPixellate() const { return m_filterIsPixellate; }
    bool filterIsGrad() const { return m_filterIsGrad; }
    bool filterIsProMyst() const { return m_filterIsProMyst; }
    float intensity() const { return m_intensity; }
    float saturation() const { return m_saturation; }
    float brightness() const { return m_brightness; }
    float contrast() const { return m_contrast; }

    // The very first launch found the tutorial due and showed it.
    bool isTutorialDue() const { return m_tutorialDue; }

private:
    LenscrestViewController();

    void showFramingPicture();
    static std::shared_ptr<plat::Button> makeBarButton(plat::View& bar, const plat::Rect& frame, const char* title);
    std::shared_ptr<plat::CaptureConnection> videoConnection() const;
    void rebuildAspectLists(bool standard);
    void wireCaptureControls();
    void presentPicker(std::shared_ptr<plat::ViewController> picker, const plat::Button& button);
    // The histogram of the look's output into histView.
    void attachHistogramBranch(const std::shared_ptr<FxOutput>& lookFilter);
    void startRecording();
    // The writer could not make the file, or failed while recording.
    void startTakeAfterTheFrameHeldUp(const std::shared_ptr<FxMovieWriter>& writer);
    // Starts the writer and notes the camera's counts, which the end of
    // the take compares against.
    void beginTake(FxMovieWriter& writer);
    // One warning when the take lost frames: late at the camera, or
    // refused by the encoder.
    void reportDroppedFrames();
    void reportRecordingFailure(const plat::Error& error, std::optional<double> keptSeconds = std::nullopt);

    std::shared_ptr<FxVideoCamera> m_videoCamera;
    std::shared_ptr<FxOutput> m_filter;
    std::shared_ptr<FxView> m_liveView;
    std::shared_ptr<FxView> m_histView;
    std::shared_ptr<plat::View> m_top;
    std::shared_ptr<plat::View> m_bottom;
    std::shared_ptr<plat::View> m_timerRect;
    std::shared_ptr<plat::Label> m_timerLabel;
    std::shared_ptr<plat::ImageView> m_aspectImageView;
    std::shared_ptr<plat::TapGestureRecognizer> m_focusTap;
    std::vector<std::shared_ptr<plat::SwipeGestureRecognizer>> m_swipeRecognizers;
    std::shared_ptr<plat::SwipeGestureRecognizer> m_recognizer;
    std::shared_ptr<PoPopoverController> m_popoverController;
    std::shared_ptr<plat::ViewController> m_thumbNailViewController;
    std::shared_ptr<plat::Button> m_rec;
    std::shared_ptr<plat::Button> m_torchButton;
    std::shared_ptr<plat::Button> m_focusMode;
    std::shared_ptr<plat::Button> m_isoMode;
    std::shared_ptr<plat::Button> m_fpsMode;
    std::shared_ptr<plat::Button> m_expMode;
    std::shared_ptr<plat::Button> m_wbMode;
    std::shared_ptr<plat::Button> m_aspectButton;
    std::shared_ptr<plat::Button> m_lensButton;
    std::shared_ptr<plat::Button> m_currentFilterButton;
    std::shared_ptr<plat::Button> m_adjustmentButton;
    std::shared_ptr<plat::Button> m_galleryButton;
    std::shared_ptr<plat::Button> m_helpButton;
    std::shared_ptr<plat::Button> m_flipButton;
    plat::Image m_recordingON;
    plat::Image m_recordingOFF;

    int m_quality { 0 };
    std::string m_captureSessionPreset;

    int m_aspectIndex { 0 };
    bool m_standardAspects { true };
    std::vector<std::string> m_aspectLabels;
    std::vector<std::string> m_aspectImages;
    std::vector<plat::Rect> m_aspectRects;
    std::vector<plat::Size> m_aspectSizes;
    std::vector<std::string> m_focalLengthLabels;
    std::string m_framingPictureName;
    bool m_tutorialDue { false };

    bool m_isRecording { false };
    bool m_firstRecord { false };
    bool m_firstLaunch { false };
    bool m_settings { true };
    bool m_adjustments { true };
    bool m_usingFrontCamera { false };
    bool m_previewNeedsUpdate { false };
    bool m_updatesShouldRemove { true };
    int m_currentFilterRotation { 0 };
    int m_currentZoom { 0 };
    bool m_tapToFocus { false };

    std::shared_ptr<FxOutput> m_ISOfilter;
    std::shared_ptr<FxPicture> m_sourcePicture;
    std::shared_ptr<FxCropFilter> m_aspectFilter;
    std::shared_ptr<FxMovieWriter> m_movieWriter;
    // The camera's delivered and dropped frames when the take began.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_takeStartCounts;
    std::filesystem::path m_currentFileRecording;
    std::filesystem::path m_currentPoster;
    std::shared_ptr<plat::Timer> m_timer;
    bool m_filterIsCustomColor { false };
    bool m_filterIsTiltShift { false };
    bool m_filterIsEdgeDetection { false };
    bool m_filterIsPixellate { false };
    bool m_filterIsGrad { false };
    bool m_filterIsProMyst { false };
    float m_intensity { 0 };
    float m_saturation { 0 };
    float m_brightness { 0 };
    float m_contrast { 0 };
    // The recording clock; all 0 while idle.
    int m_clockHours { 0 };
    int m_clockMinutes { 0 };
    int m_clockSeconds { 0 };

    // The strip.
    // A panel knob with the settings every knob shares, off screen.
    std::shared_ptr<KcKnob> makeKnob(bool second);
    std::shared_ptr<EasyTableView> m_horizontalView;
    std::vector<std::string> m_filters;
    std::vector<plat::Image> m_thumbnailPreviews;
    std::vector<Section> m_sectionArray;
    int m_openSectionIndex { int(plat::kNotFound) };
    // The panel.
    std::shared_ptr<plat::View> m_adjustmentView;
    std::shared_ptr<KcKnob> m_knob;
    std::shared_ptr<KcKnob> m_knob2;
    std::shared_ptr<RwRotaryWheel> m_wheel;

    std::vector<plat::UserDefaults::Token> m_settingsObservations;
    plat::ScopedObserver m_settingsNotificationObserver;
};
