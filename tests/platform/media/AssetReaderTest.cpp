/*
 * Records small test movies and checks Asset and AssetReader against them. The checks cover track
 * and metadata description, decoded frames in order with their timestamps and drawn frame numbers,
 * and sound packets compared byte for byte with what a separate probe finds in the file. They also
 * compare I420 output with BGRA output and require failure on missing, garbage, truncated and cut
 * files. readWholeMovie reads the way a clip is played, all video first and then all sound, and
 * ReadOutcome keeps what it saw.
 */
#include "MovieFileProbe.hpp"
#include "MovieTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/PixelConversion.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>

using namespace mediatest;
using plat::Asset;
using plat::AssetReader;
using plat::AssetReaderStatus;
using plat::AssetReaderTrackOutput;
using plat::MediaType;

namespace {

// Every call overwrites the same recorded.m4v in the documents directory, so a path from an
// earlier call shows the latest movie written.
std::filesystem::path recordedMovie(const TestMovie& movie = {})
{
    auto path = plat::documentsDirectory() / "recorded.m4v";
    EXPECT_TRUE(writeTestMovie(path, movie));
    return path;
}

// Turns a BGRA pixel buffer into an RGBA Image so the frame number drawn in it can be read; the
// buffer is locked through a const_cast for the reads.
plat::Image imageOf(const plat::PixelBuffer& buffer)
{
    plat::PixelBuffer& pixels = const_cast<plat::PixelBuffer&>(buffer);
    pixels.lockBaseAddress();
    plat::Data bytes;
    for (int y = 0; y < pixels.height(); ++y) {
        // Rows advance by bytesPerRow rather than width times 4, since a row may carry padding
        // past its pixels; within a row, each B, G, R, A is reordered to R, G, B, A.
        const std::uint8_t* row = pixels.baseAddress() + pixels.bytesPerRow() * std::size_t(y);
        for (int x = 0; x < pixels.width(); ++x)
            bytes.insert(bytes.end(), { row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3] });
    }
    pixels.unlockBaseAddress();
    return plat::Image(pixels.width(), pixels.height(), plat::PixelLayout::RGBA, std::move(bytes));
}

}

TEST(AssetReaderTest, AssetDescribesTracksDurationAndCommonMetadata)
{
    TestMovie movie;
    // The description holds a small JSON string, stored under the common key space and expected
    // back under "comn" with the key "description".
    movie.metadata = { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, "{\"fps\":\"24fps\"}" } };
    auto asset = Asset::createWithURL(recordedMovie(movie));
    std::promise<void> loaded;
    // The promise makes the test wait for the completion handler before the track status is
    // checked.
    asset->loadTracksAsynchronously([&] { loaded.set_value(); });
    loaded.get_future().wait();
    EXPECT_EQ(asset->statusOfTracks(), plat::KeyValueStatus::Loaded);

    const auto video = asset->tracksWithMediaType(MediaType::Video);
    const auto audio = asset->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(video[0].naturalSize, plat::Size(320, 180));
    EXPECT_EQ(audio[0].sampleRate, 44100);
    EXPECT_EQ(audio[0].channelCount, 1);
    EXPECT_NEAR(asset->duration().seconds(), 1.02, 0.03);
    // The muxer's own tags (encoder, brands) are not common items.
    const std::vector<plat::MetadataItem> expected { { "comn", "description", "{\"fps\":\"24fps\"}" } };
    EXPECT_EQ(asset->commonMetadata(), expected);
}

TEST(AssetReaderTest, ReadsDecodedFramesInOrderAndTheSoundAsStored)
{
    const auto path = recordedMovie();
    const auto probed = probeMovie(path);
    auto asset = Asset::createWithURL(path);
    auto reader = AssetReader::create(asset);
    ASSERT_TRUE(reader);
    auto videoOutput = AssetReaderTrackOutput::create(asset->tracksWithMediaType(MediaType::Video).at(0),
        plat::AssetReaderOutputSettings { plat::PixelFormat::BGRA32 });
    auto audioOutput = AssetReaderTrackOutput::create(asset->tracksWithMediaType(MediaType::Audio).at(0), std::nullopt);
    reader->addOutput(videoOutput);
    reader->addOutput(audioOutput);
    ASSERT_TRUE(reader->startReading());

    // All the video first: the sound read meanwhile waits for its output.
    int frames = 0;
    // Each frame's timestamp is its index over 24, and the number drawn in it equals its index, so
    // a dropped, repeated or reordered frame fails here.
    while (auto sample = videoOutput->copyNextSampleBuffer()) {
        ASSERT_TRUE(sample->imageBuffer());
        EXPECT_EQ(sample->imageBuffer()->width(), 320);
        EXPECT_EQ(sample->presentationTimeStamp(), plat::MediaTime::make(frames, 24));
        EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(imageOf(*sample->imageBuffer())), std::uint64_t(frames));
        ++frames;
    }
    EXPECT_EQ(frames, 24);
    // The reader stays Reading while the audio output still holds unread samples.
    EXPECT_EQ(reader->status(), AssetReaderStatus::Reading);

    const auto* storedAudio = probed.firstStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(storedAudio);
    std::size_t packets = 0;
    while (auto sample = audioOutput->copyNextSampleBuffer()) {
        ASSERT_LT(packets, storedAudio->packets.size());
        EXPECT_EQ(sample->audioFormat()->formatID, plat::AudioFormat::FormatID::MPEG4AAC);
        EXPECT_FALSE(sample->audioFormat()->magicCookie.empty());
        // Each audio sample must equal the stored packet at the same index, with its timestamp in
        // the 44100 timescale taken from the probe, so the sound passes through undecoded.
        EXPECT_EQ(sample->dataBuffer(), storedAudio->packets[packets]);
        EXPECT_EQ(sample->presentationTimeStamp(), plat::MediaTime::make(storedAudio->times[packets], 44100));
        ++packets;
    }
    EXPECT_EQ(packets, storedAudio->packets.size());
    // The status becomes Completed only once both outputs are drained, and the video output then
    // gives nothing more.
    EXPECT_EQ(reader->status(), AssetReaderStatus::Completed);
    EXPECT_FALSE(videoOutput->copyNextSampleBuffer());
}

TEST(AssetReaderTest, I420FramesAtTheirOwnSizeLendTheDecodersPlanesAndShowWhatBGRAFramesShow)
{
    const auto path = recordedMovie();
    // Every frame of the movie in the format, at most the size, as BGRA bytes.
    const auto readFrames = [&](plat::PixelFormat format, plat::Size maximumSize, bool& lent) {
        auto asset = Asset::createWithURL(path);
        auto reader = AssetReader::create(asset);
        auto output = AssetReaderTrackOutput::create(
            asset->tracksWithMediaType(MediaType::Video).at(0), plat::AssetReaderOutputSettings { format, maximumSize });
        EXPECT_TRUE(reader->canAddOutput(output));
        reader->addOutput(output);
        EXPECT_TRUE(reader->startReading());
        std::vector<std::vector<std::uint8_t>> frames;
        plat::I420RowsToBGRA convert;
        lent = true;
        while (auto sample = output->copyNextSampleBuffer()) {
            auto& pixels = *sample->imageBuffer();
            EXPECT_EQ(pixels.pixelFormat(), format);
            lent = lent && pixels.dataSize() == 0;
            // The lock covers both the conversion and the row copy. BGRA rows are copied without
            // their padding, so both formats give width times 4 bytes per row.
            plat::PixelBufferLock lock(pixels);
            const std::size_t bytesPerRow = std::size_t(pixels.width()) * 4;
            std::vector<std::uint8_t> bgra(bytesPerRow * pixels.height());
            if (format == plat::PixelFormat::I420)
                convert.convert(pixels, 0, pixels.height(), bgra.data(), bytesPerRow);
            else
                for (int row = 0; row < pixels.height(); ++row)
                    std::copy_n(pixels.baseAddress() + pixels.bytesPerRow() * row, bytesPerRow, bgra.data() + bytesPerRow * row);
            frames.push_back(std::move(bgra));
        }
        EXPECT_EQ(reader->status(), AssetReaderStatus::Completed);
        return frames;
    };
    bool lent = false;
    // The BGRA read comes first, so when lent is checked only the I420 read has set it.
    const auto bgra = readFrames(plat::PixelFormat::BGRA32, {}, lent);
    const auto i420 = readFrames(plat::PixelFormat::I420, {}, lent);
    EXPECT_TRUE(lent);
    ASSERT_EQ(i420.size(), 24u);
    // At full size, converting the I420 planes here must give exactly the bytes of the reader's
    // own BGRA frames.
    EXPECT_EQ(i420, bgra);

    // Made smaller, the frames are copies, and the same size as BGRA ones.
    const auto smallI420 = readFrames(plat::PixelFormat::I420, plat::Size(160, 90), lent);
    EXPECT_FALSE(lent);
    const auto smallBGRA = readFrames(plat::PixelFormat::BGRA32, plat::Size(160, 90), lent);
    ASSERT_EQ(smallI420.size(), 24u);
    // 160 by 90 pixels at 4 bytes each is 57600 bytes a frame.
    ASSERT_EQ(smallI420[0].size(), 160u * 90 * 4);
    ASSERT_EQ(smallBGRA[0].size(), smallI420[0].size());
    // Scaled before the colours are worked out rather than after, sharp
    // edges come out apart; on the whole the pictures agree.
    double difference = 0;
    for (std::size_t frame = 0; frame < smallI420.size(); ++frame)
        for (std::size_t byte = 0; byte < smallI420[frame].size(); ++byte)
            difference += std::abs(int(smallI420[frame][byte]) - int(smallBGRA[frame][byte]));
    // The mean absolute difference per byte over all 24 frames must stay under 3 out of 255.
    EXPECT_LT(difference / double(smallI420.size() * smallI420[0].size()), 3.0);
}

TEST(AssetReaderTest, FilesThatAreNotMoviesCannotBeRead)
{
    const auto folder = plat::documentsDirectory();
    const auto garbage = folder / "garbage.m4v";
    // 4096 bytes of the letter x, with no movie structure at all.
    ASSERT_TRUE(plat::writeFileAtomically(garbage, std::string(4096, 'x')));
    // A movie with one index at its end, cut off before it.
    TestMovie unfragmented;
    unfragmented.fragmentInterval = plat::MediaTime::invalid();
    const auto whole = recordedMovie(unfragmented);
    const auto truncated = folder / "truncated.m4v";
    auto bytes = *plat::readFile(whole);
    // Halving the unfragmented file drops its index at the end, leaving no description of its
    // tracks to find.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(plat::writeFileAtomically(truncated, bytes));

    // Each bad file must show no tracks, a Failed track status with a media error, and no reader,
    // also with a media error.
    for (const auto& path : { folder / "missing.m4v", garbage, truncated }) {
        SCOPED_TRACE(path.filename().string());
        auto asset = Asset::createWithURL(path);
        EXPECT_TRUE(asset->tracks().empty());
        plat::Error error;
        EXPECT_EQ(asset->statusOfTracks(&error), plat::KeyValueStatus::Failed);
        EXPECT_EQ(error.domain, plat::kMediaErrorDomain);
        plat::Error readerError;
        EXPECT_FALSE(AssetReader::create(asset, &readerError));
        EXPECT_EQ(readerError.domain, plat::kMediaErrorDomain);
    }
}

namespace {

// The defaults stand for a reader that could not be made or started: no frames and an Unknown
// status.
struct ReadOutcome {
    int frames { 0 };
    AssetReaderStatus status { AssetReaderStatus::Unknown };
    std::optional<plat::Error> error;
};

// Reads every frame, then all the sound, the way a clip is played through.
ReadOutcome readWholeMovie(const std::filesystem::path& path)
{
    ReadOutcome outcome;
    auto asset = Asset::createWithURL(path);
    auto reader = AssetReader::create(asset);
    if (!reader)
        return outcome;
    auto videoOutput = AssetReaderTrackOutput::create(asset->tracksWithMediaType(MediaType::Video).at(0),
        plat::AssetReaderOutputSettings { plat::PixelFormat::BGRA32 });
    auto audioOutput = AssetReaderTrackOutput::create(asset->tracksWithMediaType(MediaType::Audio).at(0), std::nullopt);
    reader->addOutput(videoOutput);
    reader->addOutput(audioOutput);
    if (!reader->startReading())
        return outcome;
    // Frames are only counted; the audio is drained so that the reader reaches its final status
    // and error.
    while (videoOutput->copyNextSampleBuffer())
        ++outcome.frames;
    while (audioOutput->copyNextSampleBuffer()) { }
    outcome.status = reader->status();
    outcome.error = reader->error();
    return outcome;
}

}

TEST(AssetReaderTest, AMovieCutInsideItsMediaDataFailsWhileOneCutAfterAFragmentReadsShorter)
{
    TestMovie twoSeconds;
    twoSeconds.frames = 48;
    twoSeconds.audioBuffers = 88;
    const auto whole = recordedMovie(twoSeconds);
    const auto bytes = *plat::readFile(whole);
    std::vector<TopLevelBox> mediaData;
    // The case names treat each mdat box as one fragment's samples. At least two are needed so
    // that a cut after the first box leaves a later fragment out.
    for (const auto& box : topLevelBoxes(bytes))
        if (box.type == "mdat")
            mediaData.push_back(box);
    ASSERT_GE(mediaData.size(), 2u);
    const auto& first = mediaData.front();

    struct Case {
        const char* name;
        std::size_t length;
        bool completes;
    };
    // A cut anywhere inside an mdat box, even one byte short of its end, must fail to parse. A cut
    // exactly at the first box's end leaves whole fragments and must read to completion.
    const Case cases[] = {
        { "halfway through the first fragment's samples", first.offset + first.size / 2, false },
        { "one byte short of the first fragment's end", first.offset + first.size - 1, false },
        { "halfway through the last fragment's samples", mediaData.back().offset + mediaData.back().size / 2, false },
        { "at the end of the first fragment", first.offset + first.size, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = plat::documentsDirectory() / "cut.m4v";
        // The cut file is the first length bytes of the whole movie, written over the same cut.m4v
        // for each case.
        ASSERT_TRUE(plat::writeFileAtomically(cut, plat::Data(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.length))));
        const auto outcome = readWholeMovie(cut);
        if (c.completes) {
            EXPECT_LT(outcome.frames, 48);
            EXPECT_EQ(outcome.status, AssetReaderStatus::Completed);
            EXPECT_FALSE(outcome.error);
            EXPECT_GT(outcome.frames, 0);
            // The frame count must match the video packets a separate probe finds in the cut file,
            // so no readable frame is skipped and none is added.
            EXPECT_EQ(std::size_t(outcome.frames), probeFirstStream(cut, AVMEDIA_TYPE_VIDEO)->packets.size());
        } else {
            EXPECT_EQ(outcome.status, AssetReaderStatus::Failed);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, plat::kMediaErrorDomain);
            EXPECT_EQ(outcome.error->code, plat::kMediaErrorFileFailedToParse);
        }
    }
}
