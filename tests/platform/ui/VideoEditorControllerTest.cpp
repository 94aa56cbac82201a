/*
 * Tests the video editor screen and the trim step of the album picker, as well as the static
 * writeTrimmedCopy that writes a range of a movie into a new file in the temporary directory.
 * PresentedEditor presents the editor over a window's root and waits for the movie's length to be
 * read. EditRecorder records each way the editor ends and can dismiss it as a dialog would.
 * HeldTrimWriter blocks the writing queue, so a save can be left waiting while a test cancels it.
 * The copies are checked by decoding them: frame counts, numbered frames, metadata and where the
 * sound sits. Failure and cancel cases also check that nothing is left in the temporary directory.
 */
#include "platform/ui/VideoEditorController.hpp"
#include "platform/core/Files.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoTrimView.hpp"
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/media/DishonestMovies.hpp"
#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/platform/media/NumberedMovie.hpp"
#include "tests/platform/ui/PresentedScreens.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>

using plat::VideoEditorController;

namespace {

class EditRecorder : public plat::VideoEditorControllerDelegate {
public:
    std::optional<std::filesystem::path> saved;
    std::optional<plat::Error> failed;
    int cancelled { 0 };
    // Closes the screen on each ending, as the upload dialogs do.
    bool dismisses { false };
    void didSaveEditedVideoToPath(VideoEditorController& editor, const std::filesystem::path& path) override
    {
        saved = path;
        close(editor);
    }
    void didFailWithError(VideoEditorController& editor, const plat::Error& error) override
    {
        failed = error;
        close(editor);
    }
    void videoEditorControllerDidCancel(VideoEditorController& editor) override
    {
        ++cancelled;
        close(editor);
    }

private:
    // Called from each of the three endings, so the recorded outcome is set before any dismissal
    // starts.
    void close(VideoEditorController& editor)
    {
        if (dismisses)
            editor.dismissViewControllerAnimated(true);
    }
};

// Holds the queue movies are written on until released.
class HeldTrimWriter {
public:
    HeldTrimWriter()
    {
        // The block waits on a shared future copied into it, while the promise stays in this
        // object. The tests below expect a save tapped meanwhile to wait behind this block.
        VideoEditorController::writingQueue().async([held = m_release.get_future().share()] { held.wait(); });
    }
    // Releasing on destruction keeps the queue from staying blocked when a test leaves the scope
    // early, for example on a failed ASSERT.
    ~HeldTrimWriter() { release(); }
    HeldTrimWriter(const HeldTrimWriter&) = delete;
    HeldTrimWriter& operator=(const HeldTrimWriter&) = delete;
    void release()
    {
        // set_value may be called only once on a promise, so the flag makes a second release (or
        // the destructor after one) do nothing.
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }
    // Returns once everything queued so far has run.
    static void finish()
    {
        // An empty block run synchronously returns only after every earlier job, so it must not be
        // called while a HeldTrimWriter is still held.
        VideoEditorController::writingQueue().sync([] {});
    }

private:
    std::promise<void> m_release;
    bool m_released { false };
};

std::vector<std::filesystem::path> filesInFolder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // The error_code overloads make a missing folder give an empty list instead of throwing; the
    // loop stops at the first error.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(it->path());
    return found;
}

// Counts the decoded samples of the first video track with default output settings, and returns 0
// when there is no video track.
int videoFrames(const std::filesystem::path& path)
{
    auto asset = plat::Asset::createWithURL(path);
    auto tracks = asset->tracksWithMediaType(plat::MediaType::Video);
    if (tracks.empty())
        return 0;
    auto reader = plat::AssetReader::create(asset);
    auto output = plat::AssetReaderTrackOutput::create(tracks.front(), plat::AssetReaderOutputSettings {});
    reader->addOutput(output);
    reader->startReading();
    int count = 0;
    // The loop ends when copyNextSampleBuffer returns nothing, at the end of the track.
    while (output->copyNextSampleBuffer())
        ++count;
    return count;
}

// The editor presented over a window's root, as a dialog presents it.
struct PresentedEditor : uitest::ScreenWindow {
    std::shared_ptr<EditRecorder> recorder = std::make_shared<EditRecorder>();
    std::shared_ptr<VideoEditorController> editor = std::make_shared<VideoEditorController>();

    // maximumDuration defaults to 600, which is well beyond the test movies.
    PresentedEditor(const std::filesystem::path& movie, double maximumDuration = 600)
    {
        editor->setDelegate(recorder);
        editor->setVideoPath(movie);
        editor->setVideoMaximumDuration(maximumDuration);
        root->presentViewController(editor, true);
        settle();
        // The movie's length is read off the main loop.
        EXPECT_TRUE(lctest::pumpUntil([&] { return !editor->trimViewController()->isReadingLength(); }));
        settle(0.1);
    }
    plat::VideoTrimView& strip() { return *editor->trimViewController()->trimView(); }
    // A point of the strip, or of the editor's bar, in the window.
    plat::Point onStrip(double x, double y) { return strip().convertPointToView({ x, y }, nullptr); }
    // Drags a handle by finger so that its inner edge lands on `seconds`.
    void dragHandle(bool start, double seconds)
    {
        ScreenWindow::dragHandle(strip(), start, seconds);
        // Gives the strip time to take in the drag before its times are read.
        settle(0.2);
    }
};

class AlbumPicks : public plat::ImagePickerControllerDelegate {
public:
    std::vector<std::filesystem::path> movies;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController&, const plat::Value& info) override
    {
        movies.emplace_back(*info[plat::ImagePickerController::kMediaURLKey].stringValue());
    }
};

// The sum of absolute byte differences over the length both frames share, divided by the first
// frame's size: a mean on the 0–255 scale of one RGB channel.
double meanPixelDifference(const mediatest::DecodedFrame& one, const mediatest::DecodedFrame& other)
{
    double sum = 0;
    for (std::size_t i = 0; i < one.rgb.size() && i < other.rgb.size(); ++i)
        sum += std::abs(int(one.rgb[i]) - int(other.rgb[i]));
    return sum / double(one.rgb.size());
}

int numberShownBy(const mediatest::DecodedFrame& frame)
{
    // Reads the number drawn into the frame from its first channel, red.
    return mediatest::frameNumber(frame.width, frame.height, [&](int x, int y) { return frame.pixel(x, y)[0]; });
}

}

TEST(VideoEditorController, AFingerDragsTheHandlesWithinTheMaximumAndSaveWritesTheRangeShown)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    // 96 frames at 24 a second make four seconds; audioBuffers 0 leaves the movie with no sound.
    recipe.frames = 96;
    recipe.audioBuffers = 0;
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    PresentedEditor screen(source, 3.0);
    auto trim = screen.editor->trimViewController();
    ASSERT_TRUE(trim);
    EXPECT_EQ(screen.root->presentedViewController(), screen.editor);
    // The strip's frames are decoded off the main loop, so the test waits for all of them.
    ASSERT_TRUE(lctest::pumpUntil([&] { return trim->hasAllFrames(); }));
    EXPECT_GE(screen.strip().numberOfFrames(), 4u);
    EXPECT_FALSE(screen.strip().frameImage(0).isEmpty()) << "the strip shows the movie's frames";
    EXPECT_FALSE(trim->previewView()->image().isEmpty());

    // Four seconds of movie, three allowed: the range starts as the first three.
    EXPECT_DOUBLE_EQ(screen.strip().startTime(), 0);
    EXPECT_NEAR(screen.strip().endTime(), 3.0, 1e-9);
    EXPECT_EQ(trim->lengthLabel()->text(), "0:03.0 of 0:04.0");
    // The handles are drawn where they are.
    auto shot = plat::Compositor::snapshot(*screen.window, 1);
    auto handle = screen.centreOf(screen.strip().endHandleFrame(), screen.strip());
    // 12 points above the handle's centre, where the handle's own colour shows rather than a movie
    // frame.
    auto pixel = shot.pixelAt(int(handle.x), int(handle.y) - 12);
    EXPECT_GT(pixel.red, 200);
    EXPECT_GT(pixel.green, 150);
    EXPECT_LT(pixel.blue, 80);

    // Drags the start or end handle to time to, then expects the range given. The length stays
    // between 0.5 s and the 3 s maximum: dragging the start to 0 with the end at 4 would make 4 s,
    // so the start stops at 1.0.
    struct Step {
        bool start;
        double to;
        double expectedStart;
        double expectedEnd;
    };
    const Step steps[] = {
        { false, 4.0, 0.0, 3.0 }, // the end held at the maximum length
        { true, 1.5, 1.5, 3.0 },
        { false, 4.0, 1.5, 4.0 },
        { true, 0.0, 1.0, 4.0 }, // the start held at the maximum length
        { false, 2.5, 1.0, 2.5 },
        { true, 2.4, 2.0, 2.5 }, // the start stops short of the end
    };
    // The time one point along the track from its left edge, used as the tolerance for a finger's
    // drag.
    const double onePoint = screen.strip().timeForX(screen.strip().trackRect().x() + 1);
    for (const auto& step : steps) {
        screen.dragHandle(step.start, step.to);
        EXPECT_NEAR(screen.strip().startTime(), step.expectedStart, onePoint) << (step.start ? "start to " : "end to ") << step.to;
        EXPECT_NEAR(screen.strip().endTime(), step.expectedEnd, onePoint) << (step.start ? "start to " : "end to ") << step.to;
    }
    // The last range is 2.0 to 2.5, which is the 0.5 s the label shows.
    EXPECT_EQ(trim->lengthLabel()->text(), "0:00.5 of 0:04.0");
    screen.dragHandle(true, 1.0);
    const double kept = screen.strip().endTime() - screen.strip().startTime();
    // Two points of slack, because both ends of the range came from finger drags.
    EXPECT_NEAR(kept, 1.5, 2 * onePoint);

    // Save, tapped twice, writes the range once.
    auto& bar = *screen.editor->navigationBar();
    plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
    // A second tap while saving must not start a second write.
    plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
    EXPECT_TRUE(screen.editor->isSaving());
    ASSERT_TRUE(lctest::pumpUntil([&] { return screen.recorder->saved || screen.recorder->failed; }));
    ASSERT_TRUE(screen.recorder->saved);
    screen.settle(0.5);
    // Exactly one .MOV in the temporary directory confirms that the two taps wrote one copy.
    std::size_t copies = 0;
    for (auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
        copies += entry.path().extension() == ".MOV";
    EXPECT_EQ(copies, 1u);
    // The range shown, to the frame (24 a second).
    const double length = plat::Asset::createWithURL(*screen.recorder->saved)->duration().seconds();
    // Within one frame at 24 a second, plus 1e-3 for the container's rounding.
    EXPECT_NEAR(length, kept, 1.0 / 24 + 1e-3);
}

// The delegate closes the screen on every ending, as the upload dialogs do,
// and a second Cancel, Escape or Save while it leaves ends nothing again.
TEST(VideoEditorController, CancelAndEscapeTakeTheCancelPathOnceWhileTheScreenLeaves)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.audioBuffers = 0;
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        PresentedEditor screen(source);
        screen.recorder->dismisses = true;
        auto& bar = *screen.editor->navigationBar();
        EXPECT_EQ(screen.editor->trimViewController()->navigationItem()->title(), "Trim");
        // Ends the screen by Escape or by tapping Cancel, the bar's left button.
        auto end = [&] {
            if (escape)
                plat::pressEscapeKey(*screen.window);
            else
                plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.leftButtonRect(), bar));
        };
        end();
        EXPECT_EQ(screen.recorder->cancelled, 1);
        // Within the screen's 0.4 s leaving.
        screen.run(0.1);
        end();
        plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
        screen.settle();
        // Lets any write that the Save tap queued finish before the final checks.
        plat::VideoEditorController::writingQueue().sync([] {});
        screen.settle(0.2);
        EXPECT_EQ(screen.recorder->cancelled, 1);
        EXPECT_FALSE(screen.recorder->saved);
        EXPECT_FALSE(screen.root->presentedViewController());
    }
}

// Save tapped, then Cancel (or Escape) while the range waits to be written,
// or once it is written but not yet handed over: the wheel turns meanwhile,
// and the cancel goes through, with nothing saved or left in tmp/.
TEST(VideoEditorController, CancelWhileTheRangeIsWrittenStopsItAndLeavesNothing)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.frames = 72;
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    struct Case {
        const char* what;
        bool written;
        bool escape;
    };
    for (const Case test : { Case { "waiting, Cancel", false, false }, Case { "written, Cancel", true, false },
             Case { "waiting, Escape", false, true } }) {
        SCOPED_TRACE(test.what);
        PresentedEditor screen(source);
        screen.recorder->dismisses = true;
        auto& bar = *screen.editor->navigationBar();
        // The wheel must exist but stay hidden until a save is under way.
        ASSERT_TRUE(screen.editor->busyWheel());
        EXPECT_FALSE(screen.editor->busyWheel()->isShown());
        {
            HeldTrimWriter writer;
            plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
            ASSERT_TRUE(screen.editor->isSaving());
            // The wheel shows once the save has waited for a moment.
            screen.run(0.2);
            EXPECT_TRUE(screen.editor->busyWheel()->isShown());
            EXPECT_FALSE(screen.editor->trimViewController()->confirmItem()->isEnabled());
            // In the written case the held block is let go and the queue drained, so the copy
            // exists but its handover to the delegate, on the main loop, has not yet run.
            if (test.written) {
                writer.release();
                writer.finish();
                EXPECT_EQ(filesInFolder(plat::temporaryDirectory()).size(), 1u) << "written, not yet handed over";
            }
            if (test.escape)
                EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
            else
                plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.leftButtonRect(), bar));
            // The cancel takes effect at once, even with a write queued or finished.
            EXPECT_EQ(screen.recorder->cancelled, 1);
            EXPECT_FALSE(screen.editor->isSaving());
            EXPECT_FALSE(screen.editor->busyWheel()->isShown());
        }
        // Drains the queue and then runs the loop, so any handover still pending would have shown
        // by the checks below.
        plat::VideoEditorController::writingQueue().sync([] {});
        screen.settle();
        EXPECT_FALSE(screen.recorder->saved);
        EXPECT_FALSE(screen.recorder->failed);
        EXPECT_EQ(screen.recorder->cancelled, 1);
        EXPECT_FALSE(screen.root->presentedViewController());
        // The copy written in the written case must also have been removed.
        EXPECT_EQ(filesInFolder(plat::temporaryDirectory()), std::vector<std::filesystem::path> {});
    }
}

// A stopped trim ends at once with the cancelled error and no file.
TEST(VideoEditorController, AStoppedTrimEndsCancelledWithNothingLeft)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.frames = 72;
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    // Set before the call, so the write is asked to stop from its very start.
    const std::atomic<bool> stop { true };
    // Returns either a path or an error, and the test expects only the error here.
    auto [copy, error] = VideoEditorController::writeTrimmedCopy(source, 0, 2, &stop);
    EXPECT_FALSE(copy);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ECANCELED) << error->localizedDescription();
    EXPECT_EQ(filesInFolder(plat::temporaryDirectory()), std::vector<std::filesystem::path> {});
}

TEST(VideoEditorController, SavingCopiesTheChosenRangeIntoANewMovieWithItsMetadata)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.frames = 72;
    recipe.audioBuffers = 130;
    // One common-keyspace item, which must come through into the copy unchanged.
    recipe.metadata = { { plat::kMetadataKeySpaceCommon, "description", "{\"ISO\":\"ISO 400\"}" } };
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    ASSERT_TRUE(VideoEditorController::canEditVideoAtPath(source));

    auto recorder = std::make_shared<EditRecorder>();
    auto editor = std::make_shared<VideoEditorController>();
    editor->setDelegate(recorder);
    editor->setVideoPath(source);
    editor->setTrimRange(2.0, 2.5);
    editor->save();
    // The result is not given from within save(); it arrives later on the run loop.
    EXPECT_FALSE(recorder->saved) << "reported on the run loop";
    lctest::pumpUntil([&] { return recorder->saved || recorder->failed; });
    ASSERT_TRUE(recorder->saved) << (recorder->failed ? recorder->failed->domain : "");
    EXPECT_EQ(recorder->saved->parent_path(), plat::temporaryDirectory());
    EXPECT_EQ(recorder->saved->extension(), ".MOV");

    // 0.5 s at 24 frames a second is 12 frames.
    EXPECT_EQ(videoFrames(*recorder->saved), 12) << "the half second asked for, at 24 frames a second";
    auto trimmed = plat::Asset::createWithURL(*recorder->saved);
    EXPECT_NEAR(trimmed->duration().seconds(), 0.5, 1e-3);
    EXPECT_FALSE(trimmed->tracksWithMediaType(plat::MediaType::Audio).empty());
    auto metadata = trimmed->commonMetadata();
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0].value, "{\"ISO\":\"ISO 400\"}");
    EXPECT_TRUE(std::filesystem::exists(source)) << "the original stays";
}

TEST(VideoEditorController, WhatCannotBeReadFailsThroughTheDelegate)
{
    auto text = lctest::testHome() / "notes.m4v";
    // Text under a movie's extension, so the extension alone is not enough to pass
    // canEditVideoAtPath.
    ASSERT_TRUE(plat::writeFileAtomically(text, std::string_view("not a movie")));
    EXPECT_FALSE(VideoEditorController::canEditVideoAtPath(text));
    EXPECT_FALSE(VideoEditorController::canEditVideoAtPath(lctest::testHome() / "gone.m4v"));

    auto recorder = std::make_shared<EditRecorder>();
    auto editor = std::make_shared<VideoEditorController>();
    editor->setDelegate(recorder);
    editor->setVideoPath(text);
    editor->save();
    lctest::pumpUntil([&] { return recorder->saved || recorder->failed; });
    ASSERT_TRUE(recorder->failed);
    EXPECT_FALSE(recorder->saved);
    for (auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
        ADD_FAILURE() << "left behind: " << entry.path();
    // Named by its name, in our words; the decoder's stay underneath.
    const auto said = recorder->failed->localizedDescription();
    // The message names the file and leaves out the decoder's own wording.
    EXPECT_TRUE(said.starts_with("notes.m4v cannot be read")) << said;
    EXPECT_EQ(said.find("Invalid data"), std::string::npos) << said;
    // The failure ended the screen: a Cancel after it ends nothing again.
    editor->cancel();
    EXPECT_EQ(recorder->cancelled, 0);
}

TEST(VideoEditorController, ATrimKeepsTheRangeShownToTheFrameAndItsSoundToTheSampleInFFmpegAndGStreamer)
{
    if (!mediatest::commandExists("ffmpeg") || !mediatest::commandExists("gst-discoverer-1.0"))
        GTEST_SKIP() << "ffmpeg or gst-discoverer-1.0 is not installed (scripts/setup installs both)";
    // Six seconds at 30 frames a second, key frames at 0 and 5 s only.
    const auto source = lctest::testHome() / "album.mov";
    ASSERT_TRUE(mediatest::makeNumberedMovie(source, 6, "0,5"));
    const auto sourceFrames = mediatest::decodeVideoFrames(source);
    ASSERT_EQ(sourceFrames.size(), 180u);
    // The numbered movie draws each frame's index into it; frame 69 showing 69 confirms the
    // reading before the cases rely on it.
    ASSERT_EQ(numberShownBy(sourceFrames[69]), 69);

    struct Case {
        double start;
        double end;
        // The frame shown at the start and the number of frames kept.
        int firstFrame;
        int frames;
    };
    // The first frame is floor(start × 30) and the count is ceil(end × 30) minus that. For 2.31 to
    // 4.12: floor 69.3 = 69, ceil 123.6 = 124, so 55 frames. For 4.999: floor 149.97 = 149, giving
    // 165 − 149 = 16.
    const Case cases[] = {
        { 2.31, 4.12, 69, 55 }, // inside the first key frame's run
        { 4.9, 6.0, 147, 33 }, // across the second key frame, to the end
        { 5.0, 5.5, 150, 15 }, // from a key frame
        { 4.999, 5.5, 149, 16 }, // just before it, within the B-frames' delay
        { 0.0, 1.0, 0, 30 },
        { 3.0, 100, 90, 90 }, // an end past the movie's
    };
    const double oneFrame = 1.0 / mediatest::kNumberedMovieRate;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        auto [copy, error] = VideoEditorController::writeTrimmedCopy(source, c.start, c.end);
        ASSERT_TRUE(copy) << (error ? error->localizedDescription() : "");
        const auto trimmed = *copy;

        const auto frames = mediatest::decodeVideoFrames(trimmed);
        ASSERT_EQ(frames.size(), std::size_t(c.frames));
        for (std::size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(numberShownBy(frames[i]), c.firstFrame + int(i)) << "frame " << i;
        // The picture of the frame at the start, not only its number.
        EXPECT_LT(meanPixelDifference(frames[0], sourceFrames[std::size_t(c.firstFrame)]), 4.0);

        // The end is clipped at the movie's six seconds, so 3.0 to 100 keeps 3 s.
        const double kept = std::min(c.end, 6.0) - c.start;
        const auto lengths = mediatest::reportedLengths(trimmed);
        EXPECT_NEAR(lengths.gstreamer, kept, oneFrame);
        EXPECT_NEAR(lengths.ffmpeg, kept, oneFrame);
        EXPECT_NEAR(lengths.ffmpegVideo, kept, oneFrame);
        EXPECT_NEAR(lengths.ffmpegAudio, kept, oneFrame);

        // The sound is the source's from the start: the tone at its place.
        const auto sound = mediatest::probeFirstStream(trimmed, AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->codec, "aac");
        const auto samples = mediatest::decodeFirstSoundChannel(trimmed);
        const double rate = mediatest::kNumberedMovieSampleRate;
        // Whole AAC frames: the last one's padding may follow the end.
        const auto keptSamples = static_cast<std::size_t>(std::lround(kept * rate));
        EXPECT_GE(samples.size(), keptSamples);
        EXPECT_LE(samples.size(), keptSamples + 1024);
        // Compared with the tone a few samples either way: the least
        // difference, where the sound belongs, is at no shift at all.
        auto difference = [&](int shift) {
            double error2 = 0, signal2 = 0;
            for (std::size_t i = 1024; i + 1024 < keptSamples; ++i) {
                const double expected = mediatest::risingTone(c.start + (double(i) + shift) / rate);
                error2 += (samples[i] - expected) * (samples[i] - expected);
                signal2 += expected * expected;
            }
            return std::sqrt(error2 / signal2);
        };
        // Searches shifts −3 to 3 for the smallest error. On a tie the earlier shift stays, so 0
        // wins only if it is strictly better than every negative shift.
        int best = -3;
        for (int shift = -3; shift <= 3; ++shift)
            if (difference(shift) < difference(best))
                best = shift;
        EXPECT_EQ(best, 0) << "the sound is out of place";
        EXPECT_LT(difference(0), 0.2);
    }
}

TEST(VideoEditorController, ACopyShortOfTheRangeAMovieClaimsIsAnErrorWithNothingLeft)
{
    if (!mediatest::commandExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    const auto whole = lctest::testHome() / "whole.mov";
    ASSERT_TRUE(mediatest::makeNumberedMovie(whole, 6, "0"));
    const auto lying = lctest::testHome() / "lying.mov";
    std::filesystem::copy_file(whole, lying);
    // The copy's headers are changed to claim more length than its data holds.
    ASSERT_TRUE(mediatest::stateLongerThanHeld(lying, 10));
    const auto cut = lctest::testHome() / "cut.mov";
    // A copy of the whole movie with its data cut short, so a range can reach past where the data
    // ends.
    ASSERT_TRUE(mediatest::cutShort(whole, cut, 0.5));
    struct Case {
        const char* what;
        std::filesystem::path movie;
        double start;
        double end;
    };
    const Case cases[] = {
        { "a minute claimed, six seconds held", lying, 0, 37 },
        { "past where its data is cut", cut, 1, 5.5 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto [copy, error] = VideoEditorController::writeTrimmedCopy(test.movie, test.start, test.end);
        EXPECT_FALSE(copy);
        ASSERT_TRUE(error);
        EXPECT_NE(error->localizedDescription().find("holds less than it says"), std::string::npos) << error->localizedDescription();
        for (auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
    // What it does hold comes out, and a range past the end of an honest
    // movie is as long as the movie.
    auto [held, heldError] = VideoEditorController::writeTrimmedCopy(lying, 4, 6);
    ASSERT_TRUE(held) << (heldError ? heldError->localizedDescription() : "");
    // An honest movie with an end past its length is clipped rather than failing.
    auto [past, pastError] = VideoEditorController::writeTrimmedCopy(whole, 4, 100);
    ASSERT_TRUE(past) << (pastError ? pastError->localizedDescription() : "");
}

TEST(VideoEditorController, ATrimThatRunsOutOfDiskSaysSoAndLeavesNothing)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.frames = 72;
    recipe.grainSeed = 7;
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    std::pair<std::optional<std::filesystem::path>, std::optional<plat::Error>> result;
    {
        // Writes past 16 KB fail as on a full disk.
        lctest::FileSizeLimit limit(16 * 1024);
        result = VideoEditorController::writeTrimmedCopy(source, 0.5, 2.5);
    }
    EXPECT_FALSE(result.first);
    ASSERT_TRUE(result.second);
    EXPECT_EQ(result.second->domain, plat::kMediaErrorDomain);
    // A full disk gets its own domain and code, not only a message.
    EXPECT_EQ(result.second->code, plat::kMediaErrorDiskFull);
    EXPECT_NE(result.second->localizedDescription().find("disk is full"), std::string::npos)
        << result.second->localizedDescription();
    for (auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST(VideoEditorController, TheAlbumPickersTrimStepHandsOutTheFrameItShowsAndAnUntouchedChooseTheMovieAsItIs)
{
    if (!mediatest::commandExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    const auto movie = plat::savedPhotosAlbumDirectory() / "harbour.mov";
    std::filesystem::create_directories(movie.parent_path());
    ASSERT_TRUE(mediatest::makeNumberedMovie(movie, 6, "0,5"));

    uitest::PresentedAlbumPicker<AlbumPicks> screen(true);
    auto& picks = screen.recorder;
    // The copy is written off the main loop and handed out when done.
    auto choose = [&] {
        auto& bar = *screen.picker->navigationBar();
        const auto before = picks->movies.size();
        plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
        lctest::pumpUntil([&] { return picks->movies.size() > before; }, 60);
        screen.settle();
    };
    ASSERT_TRUE(screen.picker->pickItemAtIndex(0));
    screen.settle();
    auto trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !trim->isReadingLength(); }));
    screen.settle();

    // Untouched, Choose hands out the movie as it is, byte for byte.
    choose();
    ASSERT_EQ(picks->movies.size(), 1u);
    // Byte for byte the same as the album's file, which means nothing was rewritten.
    EXPECT_EQ(plat::readFile(picks->movies[0]), plat::readFile(movie));

    // A picker hands out one movie: the next comes through a new one.
    screen.presentPicker(true);
    ASSERT_TRUE(screen.picker->pickItemAtIndex(0));
    screen.settle();
    trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !trim->isReadingLength(); }));
    screen.settle();
    // The start handle dragged by finger into the first key frame's run.
    auto& strip = *trim->trimView();
    screen.dragHandle(strip, true, 2.3);
    screen.settle();
    ASSERT_TRUE(lctest::pumpUntil([&] { return !trim->isDecoding(); })) << "the frame at the handle, decoded off the main loop";
    const double start = strip.startTime();
    // A finger drag lands only near 2.3 s, inside the first key frame's run.
    ASSERT_GT(start, 2.0);
    ASSERT_LT(start, 2.6);
    const auto shown = trim->previewView()->image();
    ASSERT_FALSE(shown.isEmpty());
    // Reads the number drawn in the preview from its red channel, as numberShownBy reads a decoded
    // frame.
    const int shownNumber = mediatest::frameNumber(int(shown.pixelSize().width), int(shown.pixelSize().height),
        [&](int x, int y) { return shown.pixelAt(x, y).red; });
    // The frame showing at start. The 1e-6 stops a start on a frame boundary from flooring to the
    // frame before: start 2.3 gives 69.00003, which floors to 69.
    EXPECT_EQ(shownNumber, int(std::floor((start + 1e-6) * mediatest::kNumberedMovieRate)));
    choose();
    ASSERT_EQ(picks->movies.size(), 2u);
    const auto frames = mediatest::decodeVideoFrames(picks->movies[1]);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(numberShownBy(frames.front()), shownNumber) << "the first frame is the one the screen showed";
    // From the shown frame to the last of the 180, so shown frame 69 leaves 111 frames.
    EXPECT_EQ(frames.size(), std::size_t(180 - shownNumber));
    // The remainder of the six seconds after start, within one frame.
    EXPECT_NEAR(plat::Asset::createWithURL(picks->movies[1])->duration().seconds(), 6.0 - start, 1.0 / mediatest::kNumberedMovieRate);
}
