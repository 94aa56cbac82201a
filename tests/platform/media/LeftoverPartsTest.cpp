// The trimming screen's copies in tmp/: removed by their last holder or,
// after a kill, by start-up; never a link, a folder, or anything reached
// through a linked tmp/. The same for the temporaries of cut-off writes.

#include "platform/media/LeftoverParts.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct Home {
    std::filesystem::path root;
    std::filesystem::path documents;
    std::filesystem::path temporary;
    explicit Home(const std::string& name)
        : root(lctest::testHome() / name)
        , documents(root / "Documents")
        , temporary(root / "tmp")
    {
        std::filesystem::create_directories(documents);
    }
};

}

TEST(LeftoverParts, StartUpRemovesWholeTrimmedCopiesAndFollowsNoLink)
{
    Home home("home");
    std::filesystem::create_directories(home.temporary);
    const auto outside = lctest::testHome() / "outside";
    std::filesystem::create_directories(outside);
    writeText(outside / "holiday.MOV", "someone else's");

    // A copy a share was given when the process was killed, beside names
    // that are not such copies.
    const auto copy = plat::trimmedCopyPath(home.temporary);
    writeText(copy, "a trimmed copy");
    const auto link = plat::trimmedCopyPath(home.temporary);
    std::filesystem::create_symlink(outside / "holiday.MOV", link);
    const auto folder = plat::trimmedCopyPath(home.temporary);
    std::filesystem::create_directories(folder);
    writeText(folder / "inside.MOV", "kept");
    writeText(home.temporary / "trim.holiday.MOV", "not a copy of ours");

    EXPECT_EQ(plat::removeLeftoverParts(home.documents, home.temporary), std::vector<std::filesystem::path> { copy });
    EXPECT_EQ(namesIn(home.temporary),
        (std::set<std::string> { link.filename().string(), folder.filename().string(), "trim.holiday.MOV" }));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readText(outside / "holiday.MOV"), "someone else's");
    EXPECT_EQ(readText(folder / "inside.MOV"), "kept");

    // A tmp/ that is a link to a folder holding such a copy: nothing in it
    // is touched, named with a trailing separator or not.
    Home linked("linked-home");
    std::filesystem::create_directory_symlink(outside, linked.temporary);
    const auto reached = plat::trimmedCopyPath(outside);
    writeText(reached, "reached through a link");
    for (const auto& temporary : { linked.temporary, linked.temporary / "" }) {
        SCOPED_TRACE(temporary.string());
        EXPECT_TRUE(plat::removeLeftoverParts(linked.documents, temporary).empty());
        EXPECT_EQ(readText(reached), "reached through a link");
    }
}

TEST(LeftoverParts, ATrimmedCopyGoesWhenItsLastHolderLetsGoAndOnlyACopyIsTaken)
{
    Home home("home");
    std::filesystem::create_directories(home.temporary);
    const auto copy = plat::trimmedCopyPath(home.temporary);
    writeText(copy, "a trimmed copy");

    auto first = plat::TrimmedCopy::adopt(copy, home.temporary);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path(), copy);
    // A second holder shares the first's: the copy stays until both let go.
    auto second = plat::TrimmedCopy::adopt(copy, home.temporary / "");
    EXPECT_EQ(second, first);
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(copy));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(copy));

    // Not one of the editor's copies in tmp/: the clip, a copy's name in
    // another folder, another name in tmp/.
    const auto clip = home.documents / "Framewick1214120000.m4v";
    const auto elsewhere = plat::trimmedCopyPath(home.documents);
    const auto other = home.temporary / "trim.holiday.MOV";
    for (const auto& path : { clip, elsewhere, other }) {
        SCOPED_TRACE(path.string());
        writeText(path, "kept");
        EXPECT_FALSE(plat::TrimmedCopy::adopt(path, home.temporary));
        EXPECT_EQ(readText(path), "kept");
    }

    // A link named like a copy: its holder leaves it, and what it points to.
    const auto link = plat::trimmedCopyPath(home.temporary);
    std::filesystem::create_symlink(clip, link);
    ASSERT_TRUE(plat::TrimmedCopy::adopt(link, home.temporary));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readText(clip), "kept");
}

// A folder that is a link is not entered: what is reached through it stays
// however the folder is named, though it is named as a cut-off write's.
TEST(LeftoverParts, NoCutOffWriteIsLookedForThroughAFolderThatIsALink)
{
    const auto outside = lctest::testHome() / "outside";
    std::filesystem::create_directories(outside);
    const auto temporary = outside / ".Keychain.a1B2c3";
    writeText(temporary, "reached through a link");
    const auto linked = lctest::testHome() / "linked-library";
    std::filesystem::create_directory_symlink(outside, linked);
    for (const auto& folder : { linked, linked / "" }) {
        SCOPED_TRACE(folder.string());
        EXPECT_TRUE(plat::removeUnfinishedWrites({ folder }).empty());
        EXPECT_EQ(readText(temporary), "reached through a link");
    }
    EXPECT_EQ(plat::removeUnfinishedWrites({ outside }), std::vector<std::filesystem::path> { temporary })
        << "in a folder of its own it goes";
}
