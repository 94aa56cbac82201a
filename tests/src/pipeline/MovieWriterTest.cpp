/*
 * Tests FxMovieWriter end to end. Pictures reach it from a stepped camera, from a still FxPicture
 * fed at chosen times, or from generated noise, and the resulting files are probed, decoded and
 * compared. Helpers wire these sources (PictureFeed, recordSteppedClip, recordThroughCrops).
 * Outcome and RecordingDelegate collect what the owner is told, and waitUntilReady waits for the
 * encoder before live frames are counted. The tests cover metadata and audio settings, frame order
 * and colour, crop regions handed on to the writer, the recording window, dropped frames, refusal
 * to overwrite, failures on empty or full-disk recordings, fragmented files that survive a killed
 * process, and agreement with the FFmpeg and GStreamer tools.
 */
#include "CameraTestSupport.hpp"
#include "PipelineTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"
#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxMovie.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using mediatest::probeFirstStream;
using mediatest::probeMovie;
using pipelinetest::Pixel;
using plat::MediaTime;

namespace {

std::filesystem::path clipPath(const char* name = "Framewick1224235959.m4v")
{
    return plat::documentsDirectory() / name;
}

// Pushes a still picture into a writer at whatever times a test names.
struct PictureFeed {
    PictureFeed(const std::shared_ptr<FxMovieWriter>& writer, const plat::Image& image)
        : writer(writer)
        , picture(std::make_shared<FxPicture>(image))
    {
        // The picture is attached only so the writer has an input texture. frameAt then calls the
        // writer directly with any time, valid or not, without the picture processing again.
        picture->addTarget(writer);
    }
    void frameAt(MediaTime time) { writer->newFrameReadyAtTime(time); }

    std::shared_ptr<FxMovieWriter> writer;
    std::shared_ptr<FxPicture> picture;
};

// Records what the owner is told.
struct Outcome {
    explicit Outcome(FxMovieWriter& writer)
    {
        // The blocks capture this, so an Outcome must stay in place while the writer can still
        // call them.
        writer.setCompletionBlock([this] { ++completions; });
        writer.setFailureBlock([this](const plat::Error& error) {
            ++failures;
            failure = error;
        });
    }
    int completions { 0 };
    int failures { 0 };
    plat::Error failure;
};

class RecordingDelegate : public FxMovieWriterDelegate {
public:
    void movieRecordingCompleted() override { ++completions; }
    void movieRecordingFailedWithError(const plat::Error& error) override
    {
        ++failures;
        failure = error;
    }
    int completions { 0 };
    int failures { 0 };
    plat::Error failure;
};

// Live frames that come while the encoder is busy are dropped; tests that
// count frames wait for it. Before writing starts there is nothing to wait for.
void waitUntilReady(const FxMovieWriter& writer)
{
    // Writing has not begun when there is no asset writer yet or its status is still Unknown.
    if (!writer.assetWriter() || writer.assetWriter()->status() == plat::AssetWriterStatus::Unknown)
        return;
    // This returns once the writer can take a frame, or once it has failed, so a broken writer
    // does not hang the test.
    lctest::pumpUntil([&] { return writer.hasFailed() || writer.isReadyForMoreFrames(); });
}

}

TEST(FxMovieWriter, RecordsFilteredCameraFramesAndMicrophoneSoundWithTheClipMetadata)
{
    plat::Dictionary clipSettings { { "aspect", "2.40:1" }, { "lens", "50mm" }, { "filter", "FILTER: PARIS" },
        { "ISO", "ISO 400" }, { "fps", "24fps" }, { "title", "My Framewick Video" } };
    // The clip settings become a JSON string that is stored as the movie's common description. The
    // test expects to read it back verbatim.
    const auto json = JSONString(clipSettings);
    ASSERT_TRUE(json);
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180),
        { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, *json } });
    auto camera = pipelinetest::steppedCamera();
    auto filter = std::make_shared<FxFilter>();
    filter->forceProcessingAtSize(plat::Size(320, 180));
    camera->addTarget(filter);
    filter->addTarget(writer);
    camera->setAudioEncodingTarget(writer);
    // Setting the writer as the camera's audio encoding target is expected to give it an audio
    // track before recording starts.
    ASSERT_TRUE(writer->hasAudioTrack());
    writer->startRecording();
    camera->startCameraCapture();

    // Sound runs ahead of the picture here, as a microphone's often does.
    const int frames = 24;
    int soundBuffers = 0;
    for (int frame = 0; frame < frames; ++frame) {
        // Sound is delivered until it covers the end of the next frame. Each buffer is 1024
        // samples at 44100 Hz, and frames come at 30 per second. For frame 0, buffers go out while
        // n × 1024 / 44100 < 1/30 ≈ 0.0333: n = 0 and n = 1 pass, and n = 2 (0.0464 s) stops, so 2
        // buffers go out.
        while (soundBuffers * 1024.0 / 44100 < (frame + 1) / 30.0) {
            ASSERT_TRUE(camera->captureSession()->deliverNextAudioBuffer());
            ++soundBuffers;
        }
        // Waiting keeps the writer from dropping the live frame, so all 24 frames are counted.
        waitUntilReady(*writer);
        ASSERT_TRUE(pipelinetest::stepFrame(*camera));
    }
    writer->finishRecording();
    camera->stopCameraCapture();
    EXPECT_FALSE(writer->hasFailed());

    const auto movie = probeMovie(clipPath());
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.metadataValue("description"), *json);
    ASSERT_EQ(movie.streams.size(), 2u);
    const auto* video = movie.firstStream(AVMEDIA_TYPE_VIDEO);
    const auto* audio = movie.firstStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 180);
    EXPECT_EQ(video->packets.size(), std::size_t(frames));
    // 24 frames at 30 per second make 0.8 s.
    EXPECT_NEAR(video->durationSeconds, frames / 30.0, 1e-3);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->channels, 1);
    EXPECT_EQ(audio->sampleRate, 44100);
    // The sound's tail is in the file: all of it, to the last partial frame.
    EXPECT_NEAR(audio->durationSeconds, soundBuffers * 1024.0 / 44100, 1024.0 / 44100);
}

TEST(FxMovieWriter, AClipAtTheLooksSizeHasEveryDeliveredFrameInOrderWithTheLooksPixels)
{
    // A look that mixes the channels unevenly, so a swapped pair would show.
    auto look = std::make_shared<FxCustomColor>();
    // Each output channel draws on two inputs with different weights, so swapped channels change
    // the colour.
    look->setColorMatrix({ { 0.9f, 0.1f, 0, 0 }, { 0, 0.8f, 0.2f, 0 }, { 0.3f, 0, 0.7f, 0 }, { 0, 0, 0, 1 } });
    look->setSaturation(1);
    look->setBrightness(0);
    look->setContrast(1);
    auto camera = pipelinetest::steppedCamera();
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(640, 480));
    camera->addTarget(look);
    look->addTarget(writer);
    camera->startCameraCapture();
    // This frame is stepped before recording starts, so it is not in the delivered list and must
    // not be in the file.
    ASSERT_TRUE(pipelinetest::stepFrame(*camera));
    writer->startRecording();

    std::vector<std::uint64_t> delivered;
    std::optional<plat::Image> lookFrame;
    const int frames = 20;
    for (int frame = 0; frame < frames; ++frame) {
        waitUntilReady(*writer);
        ASSERT_TRUE(pipelinetest::stepFrame(*camera));
        // The look's own output is read back after each step, so the delivered list holds exactly
        // the numbers the writer was sent.
        auto readBack = look->imageFromCurrentlyProcessedOutput();
        ASSERT_TRUE(readBack);
        auto number = plat::CameraTestPattern::frameNumberInPicture(*readBack);
        ASSERT_TRUE(number);
        delivered.push_back(*number);
        if (frame == frames / 2)
            lookFrame = readBack;
    }
    writer->finishRecording();
    // This step comes after finishRecording, and its frame must not reach the file.
    ASSERT_TRUE(pipelinetest::stepFrame(*camera));
    camera->stopCameraCapture();
    ASSERT_FALSE(writer->hasFailed());

    const auto decoded = mediatest::decodeVideoFrames(clipPath());
    std::vector<std::uint64_t> recorded;
    for (const auto& frame : decoded) {
        ASSERT_EQ(frame.width, 640);
        plat::Data rgba;
        for (std::size_t i = 0; i < frame.rgb.size(); i += 3)
            rgba.insert(rgba.end(), { frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2], 255 });
        auto number
            = plat::CameraTestPattern::frameNumberInPicture(plat::Image(640, 480, plat::PixelLayout::RGBA, std::move(rgba)));
        ASSERT_TRUE(number);
        recorded.push_back(*number);
    }
    // Recorded and delivered numbers must match one for one: the same frames in the same order.
    EXPECT_EQ(recorded, delivered);

    // Where the look's picture is flat (away from edges the encoder softens),
    // the recorded frame has its pixels, within what H.264 and the trip
    // through limited-range YUV lose; a swapped or turned picture is far off.
    ASSERT_EQ(decoded.size(), std::size_t(frames));
    const auto& movieFrame = decoded[frames / 2];
    int compared = 0;
    // The look's picture is sampled on a 12-pixel grid kept 4 pixels from every border. A point is
    // compared only when its whole 9 × 9 neighbourhood has one colour.
    for (int y = 4; y < 476; y += 12)
        for (int x = 4; x < 636; x += 12) {
            const auto centre = lookFrame->pixelAt(x, y);
            bool flat = true;
            for (int dy = -4; dy <= 4 && flat; ++dy)
                for (int dx = -4; dx <= 4 && flat; ++dx)
                    flat = lookFrame->pixelAt(x + dx, y + dy) == centre;
            if (!flat)
                continue;
            const auto recordedPixel = movieFrame.pixel(x, y);
            const int wanted[3] = { centre.red, centre.green, centre.blue };
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_NEAR(recordedPixel[channel], wanted[channel], 12) << x << "," << y << " channel " << channel;
            ++compared;
        }
    // Enough flat points must be found for the check to mean something.
    EXPECT_GT(compared, 1000);
}

namespace {

struct CropRoad {
    const char* name;
    plat::Rect aspect;
    plat::Rect lens;
    plat::Size movieSize;
};

struct RecordedRoad {
    std::filesystem::path clip;
    // Whether each crop drew its region into a framebuffer of its own.
    bool aspectCropDrew { false };
    bool lensCropDrew { false };
};

// Ten frames of the 1280 × 720 test pattern through a colour look, the
// aspect crop, the lens crop and the writer, as a take is wired. With
// `cropsDrawn` each crop also feeds a plain filter, so it has to draw its
// region into a framebuffer of its own for the next stage to read, as
// every crop did before crops were handed on as regions: the old road.
RecordedRoad recordThroughCrops(const CropRoad& road, bool cropsDrawn, const char* name)
{
    auto look = std::make_shared<FxCustomColor>();
    look->setColorMatrix({ { 0.9f, 0.1f, 0, 0 }, { 0, 0.8f, 0.2f, 0 }, { 0.3f, 0, 0.7f, 0 }, { 0, 0, 0, 1 } });
    auto camera = pipelinetest::steppedCamera(plat::kCaptureSessionPreset1280x720);
    auto aspectCrop = std::make_shared<FxCropFilter>(road.aspect);
    auto lensCrop = std::make_shared<FxCropFilter>(road.lens);
    RecordedRoad recorded { clipPath(name) };
    auto writer = FxMovieWriter::create(recorded.clip, road.movieSize);
    camera->addTarget(look);
    look->addTarget(aspectCrop);
    aspectCrop->addTarget(lensCrop);
    lensCrop->addTarget(writer);
    // The extra plain filters give each crop a second target that has to read a drawn image.
    std::vector<std::shared_ptr<FxFilter>> bystanders;
    if (cropsDrawn)
        for (const auto& crop : { aspectCrop, lensCrop }) {
            bystanders.push_back(std::make_shared<FxFilter>());
            crop->addTarget(bystanders.back());
        }
    camera->startCameraCapture();
    writer->startRecording();
    for (int frame = 0; frame < 10; ++frame) {
        waitUntilReady(*writer);
        EXPECT_TRUE(pipelinetest::stepFrame(*camera));
    }
    writer->finishRecording();
    camera->stopCameraCapture();
    EXPECT_FALSE(writer->hasFailed());
    // has_value is true only when the crop rendered a framebuffer of its own.
    recorded.aspectCropDrew = aspectCrop->imageFromCurrentlyProcessedOutput().has_value();
    recorded.lensCropDrew = lensCrop->imageFromCurrentlyProcessedOutput().has_value();
    return recorded;
}

}

// The take's crops cost no pass of their own: the writer draws the region
// straight from the look's output. Where the old road copied the picture
// as it stood (the whole frame, the widest lens) the file is the same to
// the byte; where it cropped, the old road resampled the picture through
// each crop's size on the way, and the new one samples it once, so the
// frames differ only by that softening, at the pattern's edges.
TEST(FxMovieWriter, CropsHandedOnAsRegionsRecordWhatTheOldRoadRecorded)
{
    // Each road names the aspect region, the lens region within it, and the size of the movie the
    // writer makes.
    const CropRoad roads[] = {
        { "the whole frame at 32 mm", { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, { 1280, 720 } },
        { "4:3 at 64 mm", { 0.125, 0, 0.75, 1 }, { 0.25, 0.25, 0.5, 0.5 }, { 960, 720 } },
        // Off the centre both ways, so a region not carried through shows.
        { "a corner of a corner", { 0, 0, 0.75, 0.75 }, { 0.25, 0, 0.75, 0.5 }, { 640, 360 } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // Clips are never overwritten: each road's are gone before the next.
        for (const char* name : { "Framewick1224235958.m4v", "Framewick1224235959.m4v" })
            std::filesystem::remove(clipPath(name));
        const auto oldRoad = recordThroughCrops(road, true, "Framewick1224235958.m4v");
        const auto newRoad = recordThroughCrops(road, false, "Framewick1224235959.m4v");
        EXPECT_TRUE(oldRoad.aspectCropDrew && oldRoad.lensCropDrew);
        EXPECT_FALSE(newRoad.aspectCropDrew || newRoad.lensCropDrew);

        const auto oldStream = probeFirstStream(oldRoad.clip, AVMEDIA_TYPE_VIDEO);
        const auto newStream = probeFirstStream(newRoad.clip, AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(oldStream && newStream);
        // Both roads time their frames identically.
        EXPECT_EQ(newStream->times, oldStream->times);
        ASSERT_EQ(newStream->packets.size(), 10u);
        const bool wholeFrame = road.aspect == plat::Rect(0, 0, 1, 1) && road.lens == plat::Rect(0, 0, 1, 1);
        if (wholeFrame) {
            // The packets must be identical byte for byte.
            EXPECT_TRUE(newStream->packets == oldStream->packets);
            continue;
        }
        const auto oldFrames = mediatest::decodeVideoFrames(oldRoad.clip);
        const auto newFrames = mediatest::decodeVideoFrames(newRoad.clip);
        ASSERT_EQ(newFrames.size(), oldFrames.size());
        for (std::size_t frame = 0; frame < newFrames.size(); ++frame) {
            ASSERT_EQ(newFrames[frame].width, int(road.movieSize.width));
            ASSERT_EQ(newFrames[frame].height, int(road.movieSize.height));
            std::int64_t difference = 0;
            int farOff = 0;
            for (std::size_t i = 0; i < newFrames[frame].rgb.size(); ++i) {
                // Every byte of every frame is compared. Bytes more than 48 levels apart are
                // counted separately, and there may be fewer of them than one in a thousand.
                const int apart = std::abs(int(newFrames[frame].rgb[i]) - int(oldFrames[frame].rgb[i]));
                difference += apart;
                farOff += apart > 48;
            }
            // A tenth of a level apart on average here; a region shifted
            // or scaled by a crop left out is off by levels across the bars.
            EXPECT_LT(double(difference) / double(newFrames[frame].rgb.size()), 0.5) << "frame " << frame;
            EXPECT_LT(farOff, int(newFrames[frame].rgb.size() / 1000)) << "frame " << frame;
        }
    }
}

TEST(FxMovieWriter, KeepsOnlyFramesBetweenStartAndFinishAndDropsARepeatedTime)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    PictureFeed feed(writer, pipelinetest::distinctColours(32, 18));
    // This frame comes before startRecording, so it is not kept.
    feed.frameAt(MediaTime::make(0, 24));
    writer->startRecording();
    // A frame with an invalid time is not kept.
    feed.frameAt(MediaTime::invalid());
    feed.frameAt(MediaTime::make(0, 24));
    // This repeats time 0 and is dropped, so only the first frame at that time is kept.
    feed.frameAt(MediaTime::make(0, 24));
    // Waiting here means the frame at 1/24 is not lost to a busy encoder.
    waitUntilReady(*writer);
    feed.frameAt(MediaTime::make(1, 24));
    writer->finishRecording();
    // This frame comes after finishRecording. Only the frames at 0 and 1/24 remain, giving 2
    // packets and 2/24 s.
    feed.frameAt(MediaTime::make(2, 24));

    const auto video = probeFirstStream(clipPath(), AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->packets.size(), 2u);
    EXPECT_NEAR(video->durationSeconds, 2 / 24.0, 1e-3);
}

TEST(FxMovieWriter, SoundThatComesFirstStartsTheSession)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    writer->setHasAudioTrack(true);
    PictureFeed feed(writer, pipelinetest::distinctColours(32, 18));
    writer->startRecording();
    auto tone = mediatest::toneBuffer(0);
    // The sound at 44100 / 44100 = 1 s arrives first, so the session starts at 1 s.
    writer->processAudioBuffer(plat::SampleBuffer::createWithAudio(
        *tone->audioFormat(), tone->dataBuffer(), tone->numSamples(), MediaTime::make(44100, 44100)));
    // The frame at 3/2 = 1.5 s therefore starts the video 0.5 s into the session.
    feed.frameAt(MediaTime::make(3, 2));
    writer->finishRecording();

    const auto movie = probeMovie(clipPath());
    const auto* video = movie.firstStream(AVMEDIA_TYPE_VIDEO);
    const auto* audio = movie.firstStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_NEAR(video->startSeconds(), 0.5, 1e-3);
    // The encoder's priming frame sits just before the session's start.
    EXPECT_NEAR(audio->startSeconds(), 0.0, 1024.0 / 44100 + 1e-3);
}

TEST(FxMovieWriter, FramesKeepTheirColoursAndAreNotTurnedByTheRotationHandedIn)
{
    // Red over blue: swapped channels or a turned picture would show.
    plat::Data bytes;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x)
            bytes.insert(bytes.end(), { std::uint8_t(y < 9 ? 255 : 0), 0, std::uint8_t(y < 9 ? 0 : 255), 255 });
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    PictureFeed feed(writer, plat::Image(32, 18, plat::PixelLayout::RGBA, std::move(bytes)));
    // The right turn handed to the writer must not turn what it records.
    writer->setInputRotation(kFxRotateRight, 0);
    writer->startRecording();
    feed.frameAt(MediaTime::make(0, 30));
    writer->finishRecording();

    const auto frames = mediatest::decodeVideoFrames(clipPath());
    ASSERT_EQ(frames.size(), 1u);
    // In the 320 × 180 frame, row 20 lies in the red top half and row 160 in the blue bottom half.
    const auto top = frames[0].pixel(160, 20);
    const auto bottom = frames[0].pixel(160, 160);
    EXPECT_GT(top[0], 235);
    EXPECT_LT(top[1], 20);
    EXPECT_LT(top[2], 20);
    EXPECT_LT(bottom[0], 20);
    EXPECT_LT(bottom[1], 20);
    EXPECT_GT(bottom[2], 235);
}

TEST(FxMovieWriter, AFrameOfferedWhileTheInputIsNotReadyIsDropped)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    PictureFeed feed(writer, pipelinetest::distinctColours(32, 18));
    writer->startRecording();
    feed.frameAt(MediaTime::make(0, 30));
    // The empty sync lets frame 0 be encoded before the queue is held.
    writer->assetWriter()->encodingQueue().sync([] {});
    // The encoder is held busy, so its queue fills.
    std::promise<void> release;
    // The block waits on the shared future, which keeps the encoding queue busy until release is
    // set.
    writer->assetWriter()->encodingQueue().async([held = release.get_future().share()] { held.wait(); });
    plat::LogCapture log;
    int offered = 1;
    // Frames are offered at 1, 2, 3 and so on until the drop is logged, with at most 99 tries.
    while (!log.contains("Had to drop a video frame") && offered < 100)
        feed.frameAt(MediaTime::make(offered++, 30));
    release.set_value();
    writer->finishRecording();

    EXPECT_EQ(log.lines(), std::vector<std::string> { "Had to drop a video frame" });
    const auto video = probeFirstStream(clipPath(), AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    // If frame k was dropped, offered ends at k + 1. Frames 0 to k − 1 were kept, and k of them is
    // offered − 1.
    EXPECT_EQ(video->packets.size(), std::size_t(offered - 1));
    EXPECT_EQ(writer->droppedFrameCount(), 1u);
    // Frames drawn and held back to be read count as waiting for the
    // encoder with those in its queue: the first was still held when the
    // encoder stopped, so the input's maximum were taken before the drop.
    EXPECT_EQ(offered - 1, writer->assetWriterVideoInput()->maximumQueuedSamples());
}

TEST(FxMovieWriter, WithoutMetadataTheMovieHasNoDescription)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    PictureFeed feed(writer, pipelinetest::distinctColours(32, 18));
    writer->startRecording();
    feed.frameAt(MediaTime::make(0, 30));
    writer->finishRecording();
    const auto movie = probeMovie(clipPath());
    ASSERT_TRUE(movie.opened);
    EXPECT_FALSE(movie.metadataValue("description"));
}

TEST(FxMovieWriter, PassthroughAudioHasNoOutputSettings)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    writer->setShouldPassthroughAudio(true);
    writer->setHasAudioTrack(true);
    ASSERT_TRUE(writer->assetWriterAudioInput());
    // Passthrough copies the sound as it comes, so no encoder settings are made.
    EXPECT_FALSE(writer->assetWriterAudioInput()->audioOutputSettings());

    auto encoding = FxMovieWriter::create(clipPath("other.m4v"), plat::Size(320, 180));
    encoding->setHasAudioTrack(true);
    const auto settings = encoding->assetWriterAudioInput()->audioOutputSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->numberOfChannels, 1);
    EXPECT_EQ(settings->sampleRate, 44100);
    EXPECT_EQ(settings->encoderBitRate, 64000);
    EXPECT_EQ(settings->channelLayout, plat::AudioChannelLayoutTag::Mono);
}

TEST(FxMovieWriter, NeverOverwritesAClipAndReportsTheFailureOnceToWhoeverListens)
{
    const std::string earlier = "an earlier clip";
    // A file is already at the clip path, and the writer must leave it alone.
    ASSERT_TRUE(plat::writeFileAtomically(clipPath(), std::string_view(earlier)));
    for (bool useDelegate : { false, true }) {
        SCOPED_TRACE(useDelegate ? "delegate" : "failure block");
        plat::LogCapture log;
        auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
        // The writer refuses at creation, before anyone is listening.
        EXPECT_TRUE(writer->hasFailed());
        // Told once someone listens, not before.
        auto delegate = std::make_shared<RecordingDelegate>();
        int blockFailures = 0;
        int blockCompletions = 0;
        plat::Error blockFailure;
        if (useDelegate) {
            writer->setDelegate(delegate);
        } else {
            writer->setCompletionBlock([&] { ++blockCompletions; });
            writer->setFailureBlock([&](const plat::Error& error) {
                ++blockFailures;
                blockFailure = error;
            });
        }
        PictureFeed feed(writer, pipelinetest::distinctColours(32, 18));
        writer->setHasAudioTrack(true);
        // The whole sequence of calls still runs against the failed writer, and none of it may add
        // a second report or any completion.
        writer->startRecording();
        feed.frameAt(MediaTime::make(0, 30));
        writer->processAudioBuffer(mediatest::toneBuffer(0));
        writer->endProcessing();
        writer->finishRecording();
        lctest::pumpUntil([&] { return blockFailures + delegate->failures > 0; });
        for (int turn = 0; turn < 3; ++turn)
            plat::RunLoop::main().runOnce();

        const int failures = useDelegate ? delegate->failures : blockFailures;
        const auto& failure = useDelegate ? delegate->failure : blockFailure;
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(failure.code, plat::kMediaErrorFileAlreadyExists);
        EXPECT_EQ(blockCompletions + delegate->completions, 0);
        EXPECT_TRUE(log.contains("Error: "));
        // The earlier file's bytes are untouched.
        EXPECT_EQ(plat::readFile(clipPath()), plat::Data(earlier.begin(), earlier.end()));
    }
}

TEST(FxMovieWriter, FinishingARecordingThatGotNothingLeavesNoFileAndFails)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    Outcome outcome(*writer);
    writer->startRecording();
    writer->finishRecording();
    // With no frame and no sound, finishing reports that no data was captured and leaves no file.
    EXPECT_TRUE(lctest::pumpUntil([&] { return outcome.failures == 1; }));
    EXPECT_EQ(outcome.failure.code, plat::kMediaErrorNoDataCaptured);
    EXPECT_FALSE(std::filesystem::exists(clipPath()));
    // An end after the failure must not count as a completion.
    writer->endProcessing();
    EXPECT_EQ(outcome.completions, 0);
}

TEST(FxMovieWriter, AWriteFailureIsReportedAndNeverTakenForCompletion)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    Outcome outcome(*writer);
    PictureFeed feed(writer, pipelinetest::distinctColours(32, 18));
    writer->startRecording();
    {
        // The file-size limit applies only inside this block, so the endProcessing below runs
        // without it.
        lctest::FileSizeLimit diskFull(2048);
        for (int frame = 0; frame < 10; ++frame) {
            waitUntilReady(*writer);
            feed.frameAt(MediaTime::make(frame, 30));
        }
        writer->finishRecording();
    }
    writer->endProcessing();
    EXPECT_TRUE(lctest::pumpUntil([&] { return outcome.failures > 0; }));
    for (int turn = 0; turn < 3; ++turn)
        plat::RunLoop::main().runOnce();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failure.code, plat::kMediaErrorDiskFull);
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_FALSE(std::filesystem::exists(clipPath()));
}

TEST(FxMovieWriter, AnEndThatComesBeforeTheMainQueueHearsOfAnEncodingFailureReportsTheFailure)
{
    // Fresh noise every frame, so the encoder soon writes more than the limit.
    std::vector<std::shared_ptr<FxPicture>> noise;
    std::uint32_t seed = 12345;
    for (int picture = 0; picture < 4; ++picture) {
        plat::Data bytes;
        for (int pixel = 0; pixel < 320 * 180; ++pixel) {
            // Each step advances the generator, and its top three bytes become red, green and
            // blue. Noise compresses poorly, so the 2048-byte limit is soon passed.
            seed = seed * 1664525u + 1013904223u;
            bytes.insert(bytes.end(), { std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8), 255 });
        }
        noise.push_back(std::make_shared<FxPicture>(plat::Image(320, 180, plat::PixelLayout::RGBA, std::move(bytes))));
    }
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    Outcome outcome(*writer);
    writer->startRecording();
    {
        lctest::FileSizeLimit diskFull(2048);
        // Waits on the encoder only; the main queue does not run.
        for (int frame = 0; frame < 90 && writer->assetWriter()->status() != plat::AssetWriterStatus::Failed; ++frame) {
            writer->setInputTexture(noise[std::size_t(frame) % noise.size()]->outputTexture(), 0);
            writer->newFrameReadyAtTime(MediaTime::make(frame, 30));
            // Only the encoding queue is waited on, never the main loop, so the main queue has not
            // yet heard of the failure.
            writer->assetWriter()->encodingQueue().sync([] {});
        }
    }
    ASSERT_EQ(writer->assetWriter()->status(), plat::AssetWriterStatus::Failed);
    // The end arrives before any main-loop turn. The failure must already be reported, exactly
    // once, and the turns that follow must not add a second report.
    writer->endProcessing();
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_EQ(outcome.failures, 1);
    for (int turn = 0; turn < 3; ++turn)
        plat::RunLoop::main().runOnce();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failure.code, plat::kMediaErrorDiskFull);
    EXPECT_FALSE(std::filesystem::exists(clipPath()));
}

namespace {

// Set in the environment, these turn this test binary into the recording child. The second
// variable names the descriptor the child writes its signal to.
constexpr const char* kCutOffMovieVariable = "LENSCREST_CUT_OFF_MOVIE";
constexpr const char* kCutOffSignalVariable = "LENSCREST_CUT_OFF_SIGNAL_FD";

const std::string kCutOffDescription = "{\"aspect\":\"16:9\",\"lens\":\"32mm\",\"title\":\"Cut off\"}";

// The names of the top-level boxes of a movie file, in order.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& path)
{
    const auto bytes = *plat::readFile(path);
    std::vector<std::string> names;
    std::size_t offset = 0;
    // Each box starts with a 4-byte big-endian size and a 4-byte type. For example, the bytes 00
    // 00 00 18 followed by the type ftyp make a 24-byte box, and the next box starts at offset 24.
    while (offset + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 8 | bytes[offset + i];
        // A size of 1 means the real size is the 64-bit value held in the next 8 bytes.
        if (size == 1 && offset + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | bytes[offset + i];
        }
        names.emplace_back(bytes.begin() + offset + 4, bytes.begin() + offset + 8);
        // A size below 8, including 0, cannot move the offset past this header, so the walk stops
        // here.
        if (size < 8)
            break;
        offset += size;
    }
    return names;
}

// Records from a stepped camera at 30 frames a second with its sound, for
// up to `seconds`, calling `afterFrame` with the number of frames recorded.
void recordSteppedClip(const std::shared_ptr<FxMovieWriter>& writer, double seconds,
    const std::function<void(int)>& afterFrame = nullptr)
{
    auto camera = pipelinetest::steppedCamera();
    camera->addTarget(writer);
    camera->setAudioEncodingTarget(writer);
    writer->startRecording();
    camera->startCameraCapture();
    int soundBuffers = 0;
    // seconds × 30 frames are recorded, so 2.5 s gives 75 frames and 5 s gives 150.
    for (int frame = 0; frame < seconds * 30; ++frame) {
        // Sound is kept ahead of the picture by the same rule as in the camera test above.
        while (soundBuffers * 1024.0 / 44100 < (frame + 1) / 30.0) {
            ASSERT_TRUE(camera->captureSession()->deliverNextAudioBuffer());
            ++soundBuffers;
        }
        waitUntilReady(*writer);
        ASSERT_TRUE(pipelinetest::stepFrame(*camera));
        if (afterFrame)
            afterFrame(frame + 1);
    }
    writer->finishRecording();
    camera->stopCameraCapture();
}

// The child's side: a 5 s recording that tells the parent once 3 s are in,
// and goes on turning the main loop, as a recording application would,
// until the parent kills it.
void recordUntilKilled(const std::filesystem::path& path, int signalFd)
{
    auto writer = FxMovieWriter::create(
        path, plat::Size(320, 180), { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, kCutOffDescription } });
    recordSteppedClip(writer, 5, [&](int frames) {
        // Frame 90 is the three-second mark at 30 frames per second.
        if (frames != 3 * 30)
            return;
        waitUntilReady(*writer);
        // The line is written only once the encoder has taken the 90th frame.
        ASSERT_EQ(write(signalFd, "3\n", 2), 2);
        // This keeps turning the main loop for up to 120 s. Nothing ends it except being killed.
        lctest::pumpUntil([] { return false; }, 120);
        FAIL() << "the parent did not kill this recording";
    });
}

}

TEST(FxMovieWriter, ARecordingKilledAfterThreeSecondsKeepsItsCompleteFragmentsAndItsDescription)
{
    // In the child, the variables are set and this same test becomes the recording side.
    if (const char* path = std::getenv(kCutOffMovieVariable))
        return recordUntilKilled(path, std::atoi(std::getenv(kCutOffSignalVariable)));

    // This very test, in a child process, records through the real writer.
    const auto path = clipPath();
    int signal[2];
    // O_CLOEXEC keeps the pipe out of the child. The dup2 action below gives the child the write
    // end as descriptor 3, and a duplicated descriptor does not carry the close-on-exec flag.
    ASSERT_EQ(pipe2(signal, O_CLOEXEC), 0);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back(std::string(kCutOffMovieVariable) + "=" + path.string());
    environment.push_back(std::string(kCutOffSignalVariable) + "=3");
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The child reruns this executable through /proc/self/exe, filtered down to this one test.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=FxMovieWriter.ARecordingKilledAfterThreeSecondsKeepsItsCompleteFragmentsAndItsDescription";
    char* argv[] = { program.data(), filter.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, signal[1], 3);
    // The child's test output is sent to /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so if the child dies, read sees end of file instead of
    // blocking.
    close(signal[1]);
    ASSERT_EQ(spawned, 0);

    std::string heard;
    pollfd waiting { signal[0], POLLIN, 0 };
    char byte = 0;
    // Bytes are read one at a time until a newline arrives, with each poll waiting up to 120 s.
    while (heard.find('\n') == std::string::npos && poll(&waiting, 1, 120000) == 1 && read(signal[0], &byte, 1) == 1)
        heard += byte;
    close(signal[0]);
    // The child is killed hard, so the writer gets no chance to finish the file.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(heard, "3\n") << "the child recording failed before three seconds";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Never finished: the header with the description comes first, then
    // the fragments written so far.
    const auto boxes = topLevelBoxes(path);
    // ftyp and moov come first and there is no mfra, since only a finished recording writes that.
    ASSERT_GE(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], "ftyp");
    EXPECT_EQ(boxes[1], "moov");
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "mfra"), 0);
    const auto movie = probeMovie(path);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.metadataValue("description"), kCutOffDescription);
    const auto* video = movie.firstStream(AVMEDIA_TYPE_VIDEO);
    const auto* audio = movie.firstStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(audio->codec, "aac");
    // Only complete fragments count: at least 2 s of frames were kept, and less than the 3 s
    // recorded before the signal.
    EXPECT_GE(video->packets.size(), 60u);
    EXPECT_GE(video->durationSeconds, 2.0 - 1e-6);
    EXPECT_GE(audio->durationSeconds, 2.0);
    EXPECT_LT(video->durationSeconds, 3.0 + 1e-6);

    // Our own reader takes it like any other clip.
    auto asset = plat::Asset::createWithURL(path);
    EXPECT_GE(asset->duration().seconds(), 2.0);
    EXPECT_EQ(asset->commonMetadata(),
        (std::vector<plat::MetadataItem> { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, kCutOffDescription } }));
    auto reader = plat::AssetReader::create(asset);
    ASSERT_TRUE(reader);
    auto frames = plat::AssetReaderTrackOutput::create(
        asset->tracksWithMediaType(plat::MediaType::Video).at(0), plat::AssetReaderOutputSettings { plat::PixelFormat::BGRA32 });
    reader->addOutput(frames);
    ASSERT_TRUE(reader->startReading());
    std::size_t read = 0;
    while (auto sample = frames->copyNextSampleBuffer()) {
        // Each frame read back is the next 1/30 s tick, with no gaps.
        EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(std::int64_t(read), 30));
        ++read;
    }
    EXPECT_EQ(read, video->packets.size());
    EXPECT_EQ(reader->status(), plat::AssetReaderStatus::Completed);
}

TEST(FxMovieWriter, AFinishedRecordingIsInFragmentsAndPlaysInTheFFmpegTools)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180),
        { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, kCutOffDescription } });
    recordSteppedClip(writer, 2.5);
    ASSERT_FALSE(writer->hasFailed());

    const auto boxes = topLevelBoxes(clipPath());
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "moov");
    // A finished file has at least three movie fragments, and mfra comes last.
    EXPECT_GE(std::count(boxes.begin(), boxes.end(), "moof"), 3);
    EXPECT_EQ(boxes.back(), "mfra");

    // This runs a shell command with stderr merged into stdout, and returns its pclose status with
    // the output. It returns −1 if the command could not be started.
    auto run = [](const std::string& command) {
        std::string output;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe)
            return std::make_pair(-1, output);
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        return std::make_pair(pclose(pipe), output);
    };
    const std::string quoted = "'" + clipPath().string() + "'";
    const auto [probeStatus, probed] = run("ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 " + quoted);
    EXPECT_EQ(probeStatus, 0) << probed;
    char videoCodec[16] = {}, audioCodec[16] = {};
    double videoSeconds = 0, audioSeconds = 0;
    // ffprobe prints one line per stream, codec then duration. Video is expected first, then
    // audio.
    ASSERT_EQ(std::sscanf(probed.c_str(), "%15[^,],%lf\n%15[^,],%lf", videoCodec, &videoSeconds, audioCodec, &audioSeconds), 4)
        << probed;
    EXPECT_STREQ(videoCodec, "h264");
    // 75 frames at 30 per second make exactly 2.5 s.
    EXPECT_DOUBLE_EQ(videoSeconds, 2.5);
    EXPECT_STREQ(audioCodec, "aac");
    // The sound runs to the end of its last frame, its priming included.
    EXPECT_NEAR(audioSeconds, 2.5, 3 * 1024.0 / 44100);
    // Every packet decodes without a complaint.
    const auto [decodeStatus, complaints] = run("ffmpeg -nostdin -v error -i " + quoted + " -f null -");
    EXPECT_EQ(decodeStatus, 0);
    EXPECT_EQ(complaints, "");
}

TEST(FxMovieWriter, AFinishedClipAndItsReRenderShowGStreamerTheLengthFFmpegSees)
{
    if (!mediatest::commandExists("gst-discoverer-1.0") || !mediatest::commandExists("ffprobe"))
        GTEST_SKIP() << "gst-discoverer-1.0 or ffprobe is not installed (scripts/setup installs both)";
    const auto clip = clipPath();
    auto writer = FxMovieWriter::create(clip, plat::Size(320, 180));
    recordSteppedClip(writer, 2.5);
    ASSERT_FALSE(writer->hasFailed());

    // The clip editor's road: the clip through a filter into a writer paced
    // by it, the sound copied.
    const auto rendered = clipPath("Framewick1225000000.m4v");
    auto movie = FxMovie::create(clip);
    auto filter = std::make_shared<FxFilter>();
    movie->addTarget(filter);
    auto renderWriter = FxMovieWriter::create(rendered, plat::Size(320, 180));
    // Until the render finishes, it is written under its unfinished name.
    renderWriter->setKeepsUnfinishedNameUntilFinished(true);
    filter->addTarget(renderWriter);
    renderWriter->setShouldPassthroughAudio(true);
    movie->setAudioEncodingTarget(renderWriter);
    movie->enableSynchronizedEncodingUsingMovieWriter(renderWriter);
    bool completed = false;
    renderWriter->setCompletionBlock([&] {
        filter->removeTarget(renderWriter);
        renderWriter->finishRecording();
        completed = true;
    });
    renderWriter->startRecording();
    movie->startProcessing();
    // Half a render plays, but only under its unfinished name.
    const auto unfinished = plat::unfinishedMoviePath(rendered);
    // The wait ends at whichever comes first: completion, the final name appearing, or the
    // unfinished file becoming playable.
    ASSERT_TRUE(lctest::pumpUntil(
        [&] { return completed || std::filesystem::exists(rendered) || plat::movieFileIsPlayable(unfinished); }, 60));
    // Unless the render has already completed, the final name must not exist yet.
    EXPECT_TRUE(completed || !std::filesystem::exists(rendered)) << "the render took its own name before it was finished";
    ASSERT_TRUE(lctest::pumpUntil([&] { return completed || renderWriter->hasFailed(); }, 60));
    ASSERT_TRUE(completed);
    EXPECT_FALSE(std::filesystem::exists(unfinished));

    for (const auto& path : { clip, rendered }) {
        SCOPED_TRACE(path.filename().string());
        const auto gstreamer = mediatest::gstreamerSeconds(path);
        const auto ffmpeg = mediatest::ffprobeSeconds(path);
        ASSERT_TRUE(gstreamer && ffmpeg);
        // The two tools must agree on the length to within one frame at 30 per second.
        EXPECT_NEAR(*gstreamer, *ffmpeg, 1.0 / 30);
        EXPECT_NEAR(*ffmpeg, 2.5, 0.1);
    }
}
