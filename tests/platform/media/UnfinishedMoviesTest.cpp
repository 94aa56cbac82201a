/*
 * Tests the startup recovery of takes left by a killed recording: recoverUnfinishedMovies scans a
 * documents folder, keeps what plays under each take's own name and deletes the rest. Helpers
 * build fragmented takes with writeTestMovie or a live AssetWriter, then cut the bytes at points
 * found with topLevelBoxes. The tests place these cuts under unfinished or final names, then check
 * which files survive, their sizes and header durations, and what FFmpeg and GStreamer report.
 * Each test also runs recovery a second time and expects it to find nothing left to do.
 */
#include "MovieFileProbe.hpp"
#include "MovieTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

using namespace mediatest;

namespace {

// Writes the first `length` bytes of `bytes`, replacing any file at `path`; `length` must not
// exceed bytes.size(), and a failed write is not reported.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::size_t length)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
}

// Collects the names directly inside `folder`, hidden ones included, without descending; a set, so
// comparisons ignore listing order.
std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}

TEST(UnfinishedMovies, AtStartUpWhatPlaysTakesItsOwnNameAndTheRestGoes)
{
    // A fragmented take of 2.5 s, cut where a kill could cut it.
    const auto scratch = lctest::testHome() / "scratch";
    std::filesystem::create_directories(scratch);
    TestMovie movie;
    movie.frames = 75;
    movie.framesPerSecond = 30;
    movie.audioBuffers = 108;
    // 75 frames at 30 per second give the 2.5 s: two whole one-second fragments and part of a
    // third.
    ASSERT_TRUE(writeTestMovie(scratch / "whole.m4v", movie));
    const auto bytes = *plat::readFile(scratch / "whole.m4v");
    const auto boxes = topLevelBoxes(bytes);
    auto firstOf = [&](const char* type) {
        return std::find_if(boxes.begin(), boxes.end(), [&](const auto& box) { return box.type == type; });
    };
    ASSERT_NE(firstOf("moof"), boxes.end());
    // The first fragment's samples must directly follow its moof, since firstMediaData is taken as
    // the box right after it.
    ASSERT_EQ(std::next(firstOf("moof"))->type, "mdat");
    const auto& firstMediaData = *std::next(firstOf("moof"));
    // The search starts two boxes past the first moof, past that fragment's mdat, so it finds the
    // second fragment's samples.
    const auto secondMediaData = std::find_if(
        std::next(firstOf("moof"), 2), boxes.end(), [](const auto& box) { return box.type == "mdat"; });
    ASSERT_NE(secondMediaData, boxes.end());

    const auto documents = lctest::testHome() / "Documents-of-a-killed-run";
    std::filesystem::create_directories(documents);
    // Cut points in order: nothing, the header alone, halfway into the first fragment's samples,
    // halfway into the second's, 100 bytes short of the second samples, and the whole file.
    const struct {
        const char* name;
        std::size_t length;
    } leftovers[] = {
        { "Framewick0101000001.m4v", 0 },
        { "Framewick0101000002.m4v", firstOf("moof")->offset },
        { "Framewick0101000003.m4v", firstMediaData.offset + firstMediaData.size / 2 },
        { "Framewick0101000004.m4v", secondMediaData->offset + secondMediaData->size / 2 },
        { "Framewick0101000006.m4v", secondMediaData->offset - 100 },
        { "Framewick0101000005.m4v", bytes.size() },
    };
    // Each cut goes under the unfinished form of its name, which is what recovery looks for.
    for (const auto& leftover : leftovers)
        writeBytes(plat::unfinishedMoviePath(documents / leftover.name), bytes, leftover.length);
    // Its own name taken: kept beside it, the earlier file untouched.
    ASSERT_TRUE(plat::writeFileAtomically(documents / "Framewick0101000005.m4v", std::string_view("an earlier clip")));
    // Not a movie's unfinished name: none of this code's business.
    ASSERT_TRUE(plat::writeFileAtomically(documents / ".notes.partial", std::string_view("")));

    // Returns the paths it kept, under their final names.
    const auto kept = plat::recoverUnfinishedMovies(documents);

    // 01 to 03 hold no whole fragment and are removed; 04 and 06 take their own names; the whole
    // 05 lands at 05-2 because 05 already exists.
    EXPECT_EQ(namesIn(documents),
        (std::set<std::string> { "Framewick0101000004.m4v", "Framewick0101000005.m4v", "Framewick0101000005-2.m4v",
            "Framewick0101000006.m4v", ".notes.partial" }));
    // Sorted, so the check does not depend on the order recovery returns.
    auto keptInOrder = kept;
    std::sort(keptInOrder.begin(), keptInOrder.end());
    EXPECT_EQ(keptInOrder,
        (std::vector<std::filesystem::path> { documents / "Framewick0101000004.m4v", documents / "Framewick0101000005-2.m4v",
            documents / "Framewick0101000006.m4v" }));
    EXPECT_EQ(plat::readFile(documents / "Framewick0101000005.m4v"),
        plat::Data(std::string_view("an earlier clip").begin(), std::string_view("an earlier clip").end()));
    // The cut one ends with its last whole fragment and plays its first second.
    EXPECT_EQ(std::filesystem::file_size(documents / "Framewick0101000004.m4v"), firstMediaData.offset + firstMediaData.size);
    const auto cut = probeMovie(documents / "Framewick0101000004.m4v");
    ASSERT_TRUE(cut.opened);
    ASSERT_TRUE(cut.firstStream(AVMEDIA_TYPE_VIDEO));
    // At least 30 video packets is one second at 30 frames per second, the whole first fragment.
    EXPECT_GE(cut.firstStream(AVMEDIA_TYPE_VIDEO)->packets.size(), 30u);
    // The complete take is kept byte for byte.
    EXPECT_EQ(plat::readFile(documents / "Framewick0101000005-2.m4v"), bytes);
    // Cut inside the second fragment's own index, it keeps the first.
    EXPECT_EQ(std::filesystem::file_size(documents / "Framewick0101000006.m4v"), firstMediaData.offset + firstMediaData.size);
    EXPECT_TRUE(probeMovie(documents / "Framewick0101000006.m4v").opened);

    // A second start finds nothing left to do.
    EXPECT_TRUE(plat::recoverUnfinishedMovies(documents).empty());
    // Still the same five names: the second pass neither removes nor renames anything.
    EXPECT_EQ(namesIn(documents).size(), 5u);
}

namespace {

// A take of 2.5 s in fragments of a second, and where its third fragment's
// samples start: a kill there leaves two whole fragments.
std::vector<std::uint8_t> takeOfTwoAndAHalfSeconds(std::size_t* thirdSamples)
{
    const auto scratch = lctest::testHome() / "scratch";
    std::filesystem::create_directories(scratch);
    TestMovie movie;
    movie.frames = 75;
    movie.framesPerSecond = 30;
    movie.audioBuffers = 108;
    if (!writeTestMovie(scratch / "whole.m4v", movie))
        return {};
    auto bytes = *plat::readFile(scratch / "whole.m4v");
    // Counts mdat boxes and records the offset of the third; with fewer than three the caller gets
    // an empty vector and thirdSamples stays as passed.
    int samples = 0;
    for (const auto& box : topLevelBoxes(bytes))
        if (box.type == "mdat" && ++samples == 3)
            *thirdSamples = box.offset;
    return samples >= 3 ? bytes : std::vector<std::uint8_t> {};
}

// What a kill leaves of a take in fragments of a second, 3.5 s filmed: the
// header as first written, saying the movie is empty, the whole fragments
// already written out (`fragments` of them), and the start of the next,
// torn.
std::vector<std::uint8_t> killedTake(int* fragments)
{
    const auto scratch = lctest::testHome() / "scratch";
    std::filesystem::create_directories(scratch);
    const auto path = scratch / "killed.m4v";
    auto writer = plat::AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
    if (!writer)
        return {};
    // One-second fragments; 105 frames at 30 per second make the 3.5 s filmed.
    writer->setMovieFragmentInterval(plat::MediaTime::make(1, 1));
    auto video = plat::AssetWriterInput::createVideo({ plat::kVideoCodecH264, 320, 180 });
    auto adaptor = plat::AssetWriterInputPixelBufferAdaptor::create(video, { plat::PixelFormat::BGRA32, 320, 180 });
    auto audio = plat::AssetWriterInput::createAudio(monoAacSettings());
    writer->addInput(video);
    writer->addInput(audio);
    if (!writer->startWriting())
        return {};
    writer->startSessionAtSourceTime(plat::MediaTime::make(0, 30));
    int frame = 0;
    int buffer = 0;
    // Each ready callback appends one frame until 105 are in, frame i stamped at i/30 s.
    video->requestMediaDataWhenReadyOnMainQueue([&] {
        if (frame < 105) {
            adaptor->appendPixelBuffer(patternFrame(320, 180, std::uint64_t(frame)), plat::MediaTime::make(frame, 30));
            ++frame;
        }
    });
    // Audio likewise stops after 151 buffers.
    audio->requestMediaDataWhenReadyOnMainQueue([&] {
        if (buffer < 151)
            audio->appendSampleBuffer(toneBuffer(buffer++));
    });
    std::vector<std::uint8_t> bytes;
    *fragments = 0;
    // Rereads what is on disk, the final path and then the unfinished one, so the later successful
    // read wins, and counts its mdat boxes; bytes and *fragments always describe the same read.
    auto wholeFragments = [&] {
        for (const auto& file : { path, plat::unfinishedMoviePath(path) })
            if (auto read = plat::readFile(file))
                bytes = *read;
        *fragments = 0;
        for (const auto& box : topLevelBoxes(bytes))
            *fragments += box.type == "mdat" ? 1 : 0;
        return *fragments;
    };
    // Waits until every sample is appended and at least two fragments are on disk, with a limit of
    // 60 passed to pumpUntil.
    lctest::pumpUntil([&] { return frame == 105 && buffer == 151 && wholeFragments() >= 2; }, 60);
    // The bytes were taken before cancelling, so they are the file as it stood mid-recording,
    // whatever cancelWriting does to it.
    writer->cancelWriting();
    // Fewer than two means the wait above gave up first.
    if (*fragments < 2)
        return {};
    // The third fragment's index, cut off by the kill.
    const std::uint8_t torn[] = { 0, 0, 0x02, 0, 'm', 'o', 'o', 'f', 0, 0, 0, 0x10, 'm', 'f', 'h', 'd' };
    // These 16 appended bytes are what the test later expects recovery to drop.
    bytes.insert(bytes.end(), std::begin(torn), std::end(torn));
    return bytes;
}

}

TEST(UnfinishedMovies, AKeptTakesHeaderGivesItsLengthToEveryReader)
{
    int fragments = 0;
    const auto bytes = killedTake(&fragments);
    ASSERT_FALSE(bytes.empty()) << fragments << " whole fragments written";
    // Each whole fragment is one second, so the expected length in seconds equals the fragment
    // count, e.g. 3.0 for three.
    const double length = fragments;
    const auto before = headerDurations(bytes);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->movie, 0) << "the header as the kill left it";
    // Left under its unfinished name, or already under its own, as a take
    // is once its first fragment is whole.
    const auto documents = lctest::testHome() / "Documents";
    std::filesystem::create_directories(documents);
    // The same bytes go in twice: under 01's unfinished name, and as 02 under its own name.
    writeBytes(plat::unfinishedMoviePath(documents / "Framewick0101000001.m4v"), bytes, bytes.size());
    writeBytes(documents / "Framewick0101000002.m4v", bytes, bytes.size());

    auto kept = plat::recoverUnfinishedMovies(documents);
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept,
        (std::vector<std::filesystem::path> { documents / "Framewick0101000001.m4v", documents / "Framewick0101000002.m4v" }));
    for (const auto& take : kept) {
        SCOPED_TRACE(take.filename().string());
        const auto header = headerDurations(*plat::readFile(take));
        ASSERT_TRUE(header);
        // Whole fragments of a second each; the sound's last packet may
        // reach a little past the pictures.
        EXPECT_NEAR(header->movie, length, 0.05);
        ASSERT_EQ(header->tracks.size(), 2u);
        ASSERT_EQ(header->media.size(), 2u);
        for (std::size_t track = 0; track < 2; ++track) {
            EXPECT_NEAR(header->tracks[track], length, 0.05) << "track " << track;
            EXPECT_NEAR(header->media[track], length, 0.05) << "track " << track;
            // No track may run longer than the movie header says.
            EXPECT_LE(header->tracks[track], header->movie);
        }
        ASSERT_TRUE(header->extends);
        // The extends header must carry the same duration as the movie header.
        EXPECT_EQ(*header->extends, header->movie);
        EXPECT_EQ(std::filesystem::file_size(take), bytes.size() - 16) << "the torn fragment goes";
        const auto probed = probeMovie(take);
        ASSERT_TRUE(probed.opened);
        ASSERT_TRUE(probed.firstStream(AVMEDIA_TYPE_VIDEO));
        // 30 video packets per one-second fragment, e.g. 90 for three.
        EXPECT_EQ(probed.firstStream(AVMEDIA_TYPE_VIDEO)->packets.size(), std::size_t(30 * fragments));
    }
    // A finished movie is left as it is; so is everything at a second start.
    const auto finished = plat::readFile(documents / "Framewick0101000002.m4v");
    EXPECT_TRUE(plat::recoverUnfinishedMovies(documents).empty());
    EXPECT_EQ(plat::readFile(documents / "Framewick0101000002.m4v"), finished);

    // Both kinds of reader: FFmpeg's walks the fragments, GStreamer's
    // believes the header.
    if (!commandExists("gst-discoverer-1.0") || !commandExists("ffprobe"))
        GTEST_SKIP() << "gst-discoverer-1.0 or ffprobe is not installed (scripts/setup installs both)";
    for (const auto& take : kept) {
        SCOPED_TRACE(take.filename().string());
        // Single quotes keep a path with spaces whole in the shell commands below.
        const std::string quoted = "'" + take.string() + "'";
        double ffmpeg = 0, seconds = 0;
        int hours = 0, minutes = 0;
        ASSERT_EQ(std::sscanf(commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted).c_str(),
                      "%lf", &ffmpeg),
            1);
        const auto discovered = commandOutput("gst-discoverer-1.0 " + quoted);
        const auto at = discovered.find("Duration: ");
        ASSERT_NE(at, std::string::npos) << discovered;
        // gst-discoverer prints the duration as hours:minutes:seconds, summed below; e.g.
        // 0:00:03.0 gives 3.0.
        ASSERT_EQ(std::sscanf(discovered.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds), 3);
        const double gstreamer = hours * 3600.0 + minutes * 60.0 + seconds;
        EXPECT_NEAR(ffmpeg, length, 0.05);
        // GStreamer, which reads only the header, must agree with FFmpeg to within one frame at 30
        // per second.
        EXPECT_NEAR(gstreamer, ffmpeg, 1.0 / 30);
    }
}

TEST(UnfinishedMovies, ALinkNamedLikeATakeIsLeftAloneAndSaidOnce)
{
    std::size_t thirdSamples = 0;
    const auto bytes = takeOfTwoAndAHalfSeconds(&thirdSamples);
    ASSERT_FALSE(bytes.empty());
    const auto documents = lctest::testHome() / "Documents";
    std::filesystem::create_directories(documents);
    // Outside the home: a movie recovery would cut and rename, and a file
    // it would remove.
    const auto outside = lctest::testHome().parent_path() / (lctest::testHome().filename().string() + "-outside");
    std::filesystem::create_directories(outside);
    // Cut 5000 bytes into the third fragment's samples: two whole fragments and a torn third, a
    // file recovery would shorten if it followed the link.
    writeBytes(outside / "movie.m4v", bytes, thirdSamples + 5000);
    ASSERT_TRUE(plat::writeFileAtomically(outside / "notes.txt", std::string_view("not a movie")));
    // Three links under unfinished-style names: to that movie, to a text file, and to the whole
    // outside folder.
    std::filesystem::create_symlink(outside / "movie.m4v", documents / ".Sym.m4v.partial");
    std::filesystem::create_symlink(outside / "notes.txt", documents / ".Notes.m4v.partial");
    std::filesystem::create_symlink(outside, documents / ".Folder.m4v.partial");

    // Collects log lines while in scope, for the count below.
    plat::LogCapture log;
    EXPECT_TRUE(plat::recoverUnfinishedMovies(documents).empty());
    EXPECT_TRUE(plat::recoverUnfinishedMovies(documents).empty());

    // The link's target keeps its size and bytes.
    EXPECT_EQ(std::filesystem::file_size(outside / "movie.m4v"), thirdSamples + 5000);
    EXPECT_EQ(plat::readFile(outside / "movie.m4v"),
        plat::Data(bytes.begin(), bytes.begin() + std::ptrdiff_t(thirdSamples + 5000)));
    EXPECT_EQ(plat::readFile(outside / "notes.txt"),
        plat::Data(std::string_view("not a movie").begin(), std::string_view("not a movie").end()));
    for (const char* name : { ".Sym.m4v.partial", ".Notes.m4v.partial", ".Folder.m4v.partial" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::filesystem::is_symlink(documents / name));
        std::size_t said = 0;
        for (const auto& line : log.lines())
            said += line.find(name) != std::string::npos ? 1 : 0;
        EXPECT_EQ(said, 2u) << "once for each of the two starts";
    }
    // Only the three links remain, so nothing was created beside them either.
    EXPECT_EQ(namesIn(documents), (std::set<std::string> { ".Sym.m4v.partial", ".Notes.m4v.partial", ".Folder.m4v.partial" }));
}
