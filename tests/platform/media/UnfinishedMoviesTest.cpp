#include "MovieFileProbe.hpp"
#include "MovieTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

using namespace mediatest;

namespace {

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::size_t length)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
}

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
    ASSERT_TRUE(writeTestMovie(scratch / "whole.m4v", movie));
    const auto bytes = *plat::readFile(scratch / "whole.m4v");
    const auto boxes = topLevelBoxes(bytes);
    auto firstOf = [&](const char* type) {
        return std::find_if(boxes.begin(), boxes.end(), [&](const auto& box) { return box.type == type; });
    };
    ASSERT_NE(firstOf("moof"), boxes.end());
    ASSERT_EQ(std::next(firstOf("moof"))->type, "mdat");
    const auto& firstMediaData = *std::next(firstOf("moof"));
    const auto secondMediaData = std::find_if(
        std::next(firstOf("moof"), 2), boxes.end(), [](const auto& box) { return box.type == "mdat"; });
    ASSERT_NE(secondMediaData, boxes.end());

    const auto documents = lctest::testHome() / "Documents-of-a-killed-run";
    std::filesystem::create_directories(documents);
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
    for (const auto& leftover : leftovers)
        writeBytes(plat::unfinishedMoviePath(documents / leftover.name), bytes, leftover.length);
    // Its own name taken: kept beside it, the earlier file untouched.
    ASSERT_TRUE(plat::writeFileAtomically(documents / "Framewick0101000005.m4v", std::string_view("an earlier clip")));
    // Not a movie's unfinished name: none of this code's business.
    ASSERT_TRUE(plat::writeFileAtomically(documents / ".notes.partial", std::string_view("")));

    const auto kept = plat::recoverUnfinishedMovies(documents);

    EXPECT_EQ(namesIn(documents),
        (std::set<std::string> { "Framewick0101000004.m4v", "Framewick0101000005.m4v", "Framewick0101000005-2.m4v",
            "Framewick0101000006.m4v", ".notes.partial" }));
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
    EXPECT_GE(cut.firstStream(AVMEDIA_TYPE_VIDEO)->packets.size(), 30u);
    EXPECT_EQ(plat::readFile(documents / "Framewick0101000005-2.m4v"), bytes);
    // Cut inside the second fragment's own index, it keeps the first.
    EXPECT_EQ(std::filesystem::file_size(documents / "Framewick0101000006.m4v"), firstMediaData.offset + firstMediaData.size);
    EXPECT_TRUE(probeMovie(documents / "Framewick0101000006.m4v").opened);

    // A second start finds nothing left to do.
    EXPECT_TRUE(plat::recoverUnfinishedMovies(documents).empty());
    EXPECT_EQ(namesIn(documents).size(), 5u);
}
