// The camera screen's recording: the record button, the clip's file and
// metadata, the running time, and handing the finished clip on.
#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/CallCenter.hpp"
#include "platform/media/FFmpegLibraries.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/LensTable.hpp"
#include "src/camera/LenscrestViewControllerInternal.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"
#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace LenscrestViewControllerInternal;

namespace {

// The record button stays disabled this long after a start.
constexpr double kRecordButtonPause = 1.0;

}

// Toggles on m_isRecording. Stopping turns the button image off before the take is closed.
void LenscrestViewController::record(plat::Control*)
{
    if (!m_isRecording) {
        startRecording();
        return;
    }
    m_rec->setImage(m_recordingOFF, plat::Control::Normal);
    stopCameraCaptureAndCloseFile();
}

// The record button is disabled first, and every way out re-enables it. A call in progress or a
// successful start re-enables it after kRecordButtonPause; a writer that fails on creation
// re-enables it at once.
void LenscrestViewController::startRecording()
{
    m_rec->setEnabled(false);
    // Schedules recEnabled on the main run loop after the pause.
    auto enableLater = [this] {
        plat::RunLoop::main().performAfterDelay(kRecordButtonPause, this, "recEnabled", {}, [this] { recEnabled(); });
    };
    // Any active call blocks recording, because the call holds the microphone.
    if (!plat::CallCenter().currentCalls().empty()) {
        auto alert = std::make_shared<plat::AlertView>(std::string("Microphone in use"),
            std::string("Please complete your call before recording a video"), std::weak_ptr<plat::AlertViewDelegate>(),
            std::string("OK"));
        alert->show();
        enableLater();
        return;
    }
    m_aspectImageView->setAnimationImages({});
    // Must run before the writer is made, since the writer is created on m_currentFileRecording.
    setupFilePaths();
    // The first take loads the codec libraries here, before it starts, rather
    // than on the writer's queue while its first frames are drawn. Kept
    // out of the idle camera screen, whose memory they would add to.
    plat::ffmpeg::loadWritingLibraries();

    // The one clamped index picks both the output size and the crop rectangle. So m_aspectRects
    // needs at least as many entries as m_aspectSizes.
    const int aspect = AspectTable::clampedIndex(m_aspectIndex, int(m_aspectSizes.size()));
    auto writer = FxMovieWriter::create(m_currentFileRecording, m_aspectSizes[std::size_t(aspect)], generateVideoMetaData());
    m_movieWriter = writer;
    // Reported on the main queue, after set-up or in the middle of a take.
    writer->setFailureBlock([this, failed = writer.get()](const plat::Error& error) {
        if (m_isRecording && m_movieWriter.get() == failed) {
            m_rec->setImage(m_recordingOFF, plat::Control::Normal);
            stopCameraCaptureAndCloseFile();
        }
        reportRecordingFailure(error, failed->keptSeconds());
    });
    // A writer that failed while being created is not wired into the chain. The button is given
    // back straight away.
    if (writer->hasFailed()) {
        recEnabled();
        return;
    }

    const double focalLength = LensTable::focalLength(
        m_focalLengthLabels[std::size_t(AspectTable::clampedIndex(m_currentZoom, int(m_focalLengthLabels.size())))]);
    // The lens crop keeps the centred share 32 / focal length of the frame, in unit coordinates.
    // For example, 64 gives 0.5, so the rect is (0.25, 0.25, 0.5, 0.5); 32 gives the whole frame.
    const double share = 32.0 / focalLength;
    auto lensCrop = std::make_shared<FxCropFilter>(plat::Rect((1 - share) * 0.5, (1 - share) * 0.5, share, share));
    m_aspectFilter = std::make_shared<FxCropFilter>(m_aspectRects[std::size_t(aspect)]);
    // Frames run from m_filter to the aspect crop, then the lens crop, then the writer.
    m_filter->addTarget(m_aspectFilter);
    m_aspectFilter->addTarget(lensCrop);
    lensCrop->addTarget(writer);
    // The crops and the writer make their framebuffers from the last frame
    // now, not on the take's first frame, which would come late and drop
    // the next.
    m_filter->repeatLastFrameTo(m_aspectFilter);

    m_videoCamera->setAudioEncodingTarget(writer);
    plat::log("added audio target");
    // Set before the take is deferred, because the deferred block only begins the take while
    // m_isRecording is true.
    m_isRecording = true;
    startTakeAfterTheFrameHeldUp(writer);
    m_rec->setImage(m_recordingON, plat::Control::Normal);
    startTimer();
    m_videoCamera->captureSession()->commitConfiguration();
    enableLater();
}

// Clearing the counts first means reportDroppedFrames reports nothing for a take that never began.
// If no shared_ptr owns the controller, weak_from_this() is empty and the take begins at once.
void LenscrestViewController::startTakeAfterTheFrameHeldUp(const std::shared_ptr<FxMovieWriter>& writer)
{
    // The set-up above holds up the frame that arrives meanwhile, and the
    // camera drops the one after it as late. The take starts behind that
    // frame on the main queue, so the gap falls before its first frame.
    m_takeStartCounts.reset();
    auto self = std::static_pointer_cast<LenscrestViewController>(weak_from_this().lock());
    if (!self) {
        beginTake(*writer);
        return;
    }
    plat::dispatchAsyncMain([weakSelf = std::weak_ptr<LenscrestViewController>(self),
                                weakWriter = std::weak_ptr<FxMovieWriter>(writer)] {
        auto controller = weakSelf.lock();
        auto writer = weakWriter.lock();
        // Unless the take was stopped, or another begun, in between.
        if (controller && writer && controller->m_isRecording && controller->m_movieWriter == writer)
            controller->beginTake(*writer);
    });
}

void LenscrestViewController::beginTake(FxMovieWriter& writer)
{
    // The camera's counts at the take's start, which reportDroppedFrames subtracts later.
    m_takeStartCounts = std::make_pair(m_videoCamera->framesHandedOn(), m_videoCamera->lateFramesDropped());
    writer.startRecording();
}

// Reports one take's frames, once, using the baseline from beginTake. For example, 300 frames
// handed on, 2 late and 1 dropped by the writer logs "302 frames made, 3 dropped" and a warning.
void LenscrestViewController::reportDroppedFrames()
{
    if (!m_takeStartCounts)
        return;
    const auto handedOn = m_videoCamera->framesHandedOn() - m_takeStartCounts->first;
    const auto late = m_videoCamera->lateFramesDropped() - m_takeStartCounts->second;
    const auto dropped = late + m_movieWriter->droppedFrameCount();
    m_takeStartCounts.reset();
    plat::logf("The take %s: %llu frames made, %llu dropped", m_currentFileRecording.filename().c_str(),
        static_cast<unsigned long long>(handedOn + late), static_cast<unsigned long long>(dropped));
    if (dropped > 0)
        plat::logWarningf("The take %s dropped %llu of %llu frames", m_currentFileRecording.filename().c_str(),
            static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(handedOn + late));
}

// The kept length is rounded to whole seconds. For example, 3725.4 becomes "1:02:05" and 75
// becomes "1:15". A disk-full error replaces the message rather than adding to it.
void LenscrestViewController::reportRecordingFailure(const plat::Error& error, std::optional<double> keptSeconds)
{
    std::string message = error.localizedDescription();
    // A take that had played keeps what it had; the person is told how much.
    if (keptSeconds) {
        const long total = std::lround(*keptSeconds);
        const auto length = total >= 3600 ? plat::format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60)
                                          : plat::format("%ld:%02ld", total / 60, total % 60);
        message = error.code == plat::kMediaErrorDiskFull ? "The disk is full: the take was kept up to " + length + "."
                                                          : message + "\nThe take was kept up to " + length + ".";
    }
    auto alert = std::make_shared<plat::AlertView>(std::string("Unable to record"), message,
        std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

void LenscrestViewController::recEnabled() { m_rec->setEnabled(true); }

// Returns the first stamp, starting one second after now and stepping a second at a time, for
// which there is no clip, no unfinished clip and no poster. An error from exists counts as the
// file being absent.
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

// The clip and its poster share one stamp, so they pair by name.
void LenscrestViewController::setupFilePaths()
{
    const auto documents = plat::documentsDirectory();
    const auto stamp = clipStampFor(plat::Date::now(), documents);
    m_currentFileRecording = documents / ("Framewick" + stamp + ".m4v");
    m_currentPoster = documents / ("Framewick" + stamp + ".jpg");
}

// Builds a JSON description of the take's settings as a single common-description item. Entries
// that have no value are left out; for example, a stored ISO of "400" becomes "ISO 400". If the
// JSON cannot be made, the clip gets no metadata.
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

// A timer left from an earlier take is invalidated first, so only one ever calls showTime.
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

// Counts one second each call, carrying 60 seconds into a minute and 60 minutes into an hour.
// stopTimer zeroes the counters.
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

// The dropped-frame report runs before finishRecording, while the counts still belong to this
// take. Removing the aspect crop's targets cuts the lens crop and writer out of the chain. The
// look is then rebuilt by setupFilter.
void LenscrestViewController::stopCameraCaptureAndCloseFile()
{
    stopTimer();
    reportDroppedFrames();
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

// Copies the finished clip to the photo album when the camera-roll preference is on. The result
// callback only logs an error.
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
