// The trimming screen's copies in tmp/: removed by their last holder or,
// after a kill, by start-up; never a link, a folder, or anything reached
// through a linked tmp/. The same for the temporaries of cut-off writes,
// but for a person's hidden files named as those once were.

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

// Only the temporaries of writes cut short go: every one of the name
// writeFileAtomically gives them, and of the earlier shape only those whose
// target the folder says it writes; a person's hidden files of that shape,
// links and folders so named stay, and a folder that is a link is not
// entered.
TEST(LeftoverParts, OnlyTheTemporariesOfOurOwnCutOffWritesGo)
{
    namespace fs = std::filesystem;
    const auto library = lctest::testHome() / "Library";
    const auto outside = lctest::testHome() / "outside";
    fs::create_directories(library);
    fs::create_directories(outside);
    writeText(outside / "person.txt", "someone else's");
    const auto writesKeychain = [&](const fs::path& target) { return target == library / "Keychain"; };

    enum class Kind {
        File,
        Link,
        Folder
    };
    const struct {
        std::string name;
        Kind kind;
        bool goes;
    } planted[] = {
        { ".lenscrest-write.a1B2c3", Kind::File, true },
        { ".lenscrest-write.000000", Kind::File, true },
        { ".Keychain.Zz09Yy", Kind::File, true },
        // What people keep, the earlier shape among it.
        { ".holiday.mov.backup", Kind::File, false },
        { ".notes.txt.v2sync", Kind::File, false },
        { ".photo.jpg.sync01", Kind::File, false },
        { ".Trash-1000.xyzabc", Kind::File, false },
        { ".Keychain.plist.AbCdEf", Kind::File, false },
        { "Keychain", Kind::File, false },
        { ".Keychain", Kind::File, false },
        // Not quite either shape.
        { ".lenscrest-write.a1B2c", Kind::File, false },
        { ".lenscrest-write.a1B2c34", Kind::File, false },
        { ".lenscrest-write.a1-2c3", Kind::File, false },
        { ".lenscrest-write.a1B2c3.txt", Kind::File, false },
        { "lenscrest-write.a1B2c3", Kind::File, false },
        { ".Keychain.Zz09Y", Kind::File, false },
        { ".Keychain.Zz_9Yy", Kind::File, false },
        // Ours by name, but not files.
        { ".lenscrest-write.LinkAB", Kind::Link, false },
        { ".Keychain.LinkAB", Kind::Link, false },
        { ".lenscrest-write.Folder", Kind::Folder, false },
        { ".Keychain.Folder", Kind::Folder, false },
    };
    std::set<fs::path> going;
    for (const auto& entry : planted) {
        const auto path = library / entry.name;
        if (entry.kind == Kind::File)
            writeText(path, entry.name);
        else if (entry.kind == Kind::Link)
            fs::create_symlink(outside / "person.txt", path);
        else
            fs::create_directories(path / "inside");
        if (entry.goes)
            going.insert(path);
    }
    const auto removed = plat::removeUnfinishedWrites({ { library, writesKeychain } });
    EXPECT_EQ(std::set<fs::path>(removed.begin(), removed.end()), going);
    for (const auto& entry : planted) {
        SCOPED_TRACE(entry.name);
        const auto path = library / entry.name;
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), !entry.goes);
        if (entry.goes)
            continue;
        if (entry.kind == Kind::File)
            EXPECT_EQ(readText(path), entry.name);
        else if (entry.kind == Kind::Link)
            EXPECT_TRUE(fs::is_symlink(path));
        else
            EXPECT_TRUE(fs::is_directory(path / "inside"));
    }
    EXPECT_EQ(readText(outside / "person.txt"), "someone else's");

    // A folder that is a link: what is reached through it stays, named
    // with a trailing separator or not.
    const auto reached = { outside / ".lenscrest-write.a1B2c3", outside / ".Keychain.a1B2c3" };
    for (const auto& path : reached)
        writeText(path, "reached through a link");
    const auto linked = lctest::testHome() / "linked-library";
    fs::create_directory_symlink(outside, linked);
    const auto writesLinkedKeychain = [&](const fs::path& target) { return target.filename() == "Keychain"; };
    for (const auto& folder : { linked, linked / "" }) {
        SCOPED_TRACE(folder.string());
        EXPECT_TRUE(plat::removeUnfinishedWrites({ { folder, writesLinkedKeychain } }).empty());
        for (const auto& path : reached)
            EXPECT_EQ(readText(path), "reached through a link");
    }
}
