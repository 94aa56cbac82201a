#include "CameraTestSupport.hpp"
#include "PipelineTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/MediaError.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>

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
    if (!writer.assetWriter() || writer.assetWriter()->status() == plat::AssetWriterStatus::Unknown)
        return;
    lctest::pumpUntil([&] { return writer.hasFailed() || writer.assetWriterVideoInput()->isReadyForMoreMediaData(); });
}

}

TEST(FxMovieWriter, RecordsFilteredCameraFramesAndMicrophoneSoundWithTheClipMetadata)
{
    plat::Dictionary clipSettings { { "aspect", "2.40:1" }, { "lens", "50mm" }, { "filter", "FILTER: PARIS" },
        { "ISO", "ISO 400" }, { "fps", "24fps" }, { "title", "My Framewick Video" } };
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
    ASSERT_TRUE(writer->hasAudioTrack());
    writer->startRecording();
    camera->startCameraCapture();

    // Sound runs ahead of the picture here, as a microphone's often does.
    const int frames = 24;
    int soundBuffers = 0;
    for (int frame = 0; frame < frames; ++frame) {
        while (soundBuffers * 1024.0 / 44100 < (frame + 1) / 30.0) {
            ASSERT_TRUE(camera->captureSession()->deliverNextAudioBuffer());
            ++soundBuffers;
        }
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
    EXPECT_NEAR(video->durationSeconds, frames / 30.0, 1e-3);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->channels, 1);
    EXPECT_EQ(audio->sampleRate, 44100);
    // The sound's tail is in the file: all of it, to the last partial frame.
    EXPECT_NEAR(audio->durationSeconds, soundBuffers * 1024.0 / 44100, 1024.0 / 44100);
}

TEST(FxMovieWriter, KeepsOnlyFramesBetweenStartAndFinishAndDropsARepeatedTime)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    PictureFeed feed(writer, pipelinetest::distinctColours(32, 18));
    feed.frameAt(MediaTime::make(0, 24));
    writer->startRecording();
    feed.frameAt(MediaTime::invalid());
    feed.frameAt(MediaTime::make(0, 24));
    feed.frameAt(MediaTime::make(0, 24));
    waitUntilReady(*writer);
    feed.frameAt(MediaTime::make(1, 24));
    writer->finishRecording();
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
    writer->processAudioBuffer(plat::SampleBuffer::createWithAudio(
        *tone->audioFormat(), tone->dataBuffer(), tone->numSamples(), MediaTime::make(44100, 44100)));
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
    writer->setInputRotation(kFxRotateRight, 0);
    writer->startRecording();
    feed.frameAt(MediaTime::make(0, 30));
    writer->finishRecording();

    const auto frames = mediatest::decodeVideoFrames(clipPath());
    ASSERT_EQ(frames.size(), 1u);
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
    writer->assetWriter()->encodingQueue().sync([] { });
    // The encoder is held busy, so its queue fills.
    std::promise<void> release;
    writer->assetWriter()->encodingQueue().async([held = release.get_future().share()] { held.wait(); });
    plat::LogCapture log;
    int offered = 1;
    while (!log.contains("Had to drop a video frame") && offered < 100)
        feed.frameAt(MediaTime::make(offered++, 30));
    release.set_value();
    writer->finishRecording();

    EXPECT_EQ(log.lines(), std::vector<std::string> { "Had to drop a video frame" });
    const auto video = probeFirstStream(clipPath(), AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->packets.size(), std::size_t(offered - 1));
    EXPECT_EQ(offered - 1, writer->assetWriterVideoInput()->maximumQueuedSamples() + 1);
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
    ASSERT_TRUE(plat::writeFileAtomically(clipPath(), std::string_view(earlier)));
    for (bool useDelegate : { false, true }) {
        SCOPED_TRACE(useDelegate ? "delegate" : "failure block");
        plat::LogCapture log;
        auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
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
        EXPECT_EQ(plat::readFile(clipPath()), plat::Data(earlier.begin(), earlier.end()));
    }
}

TEST(FxMovieWriter, FinishingARecordingThatGotNothingLeavesNoFileAndFails)
{
    auto writer = FxMovieWriter::create(clipPath(), plat::Size(320, 180));
    Outcome outcome(*writer);
    writer->startRecording();
    writer->finishRecording();
    EXPECT_TRUE(lctest::pumpUntil([&] { return outcome.failures == 1; }));
    EXPECT_EQ(outcome.failure.code, plat::kMediaErrorNoDataCaptured);
    EXPECT_FALSE(std::filesystem::exists(clipPath()));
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
            writer->assetWriter()->encodingQueue().sync([] { });
        }
    }
    ASSERT_EQ(writer->assetWriter()->status(), plat::AssetWriterStatus::Failed);
    writer->endProcessing();
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_EQ(outcome.failures, 1);
    for (int turn = 0; turn < 3; ++turn)
        plat::RunLoop::main().runOnce();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failure.code, plat::kMediaErrorDiskFull);
    EXPECT_FALSE(std::filesystem::exists(clipPath()));
}
