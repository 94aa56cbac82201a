/*
 * Tests the application folder helpers and the file writers. Folders appear when first asked for,
 * under $LENSCREST_HOME or else under $HOME's data folder. Atomic writes replace files whole, set
 * mode 0644 and leave nothing behind on failure, and exclusive creation refuses to touch an
 * existing file.
 */
#include "platform/core/Files.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}

TEST(Files, HomeFoldersAreMadeOnDemand)
{
    fs::path home = lctest::testHome();
    EXPECT_FALSE(fs::exists(home / "Library/Preferences"));
    EXPECT_EQ(plat::applicationHome(), home);
    struct Case {
        fs::path (*folder)();
        const char* relative;
    };
    for (auto [folder, relative] : { Case { plat::documentsDirectory, "Documents" }, Case { plat::libraryDirectory, "Library" },
             Case { plat::preferencesDirectory, "Library/Preferences" }, Case { plat::cachesDirectory, "Library/Caches" },
             Case { plat::temporaryDirectory, "tmp" } }) {
        EXPECT_EQ(folder(), home / relative);
        EXPECT_TRUE(fs::is_directory(home / relative)) << relative;
    }

    // Without $LENSCREST_HOME the home lies under the user's data folder.
    fs::path user = home / "user";
    // HOME is saved so it can be put back; an unset HOME is kept as an empty string.
    std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", user.c_str(), 1);
    unsetenv("LENSCREST_HOME");
    EXPECT_EQ(plat::documentsDirectory(), user / ".local/share/lenscrest/Documents");
    EXPECT_TRUE(fs::is_directory(user / ".local/share/lenscrest/Documents"));
    // Both variables are put back, so later tests find their home where the test support set it.
    setenv("LENSCREST_HOME", home.c_str(), 1);
    setenv("HOME", previousHome.c_str(), 1);
}

TEST(Files, AtomicWriteReplacesWholeFilesAndReportsFailures)
{
    fs::path file = plat::documentsDirectory() / "note.txt";
    // The first text is longer than the second, so reading back exactly "second" shows the file
    // was replaced rather than overwritten in place.
    ASSERT_TRUE(plat::writeFileAtomically(file, std::string_view("first version, rather long")));
    ASSERT_TRUE(plat::writeFileAtomically(file, std::string_view("second")));
    EXPECT_EQ(contents(file), "second");
    // Only the permission bits are compared: read and write for the owner, and read for group and
    // others.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    auto read = plat::readFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), "second");

    plat::Error error;
    EXPECT_FALSE(plat::writeFileAtomically(plat::documentsDirectory() / "no/such/folder/x", std::string_view("x"), &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code, ENOENT);
    // The target is a folder: the rename fails and the temporary file goes.
    fs::create_directories(plat::documentsDirectory() / "folder/inside");
    EXPECT_FALSE(plat::writeFileAtomically(plat::documentsDirectory() / "folder", std::string_view("x"), &error));
    EXPECT_EQ(error.code, EISDIR);
    // Only note.txt and folder remain, so the failed writes left no temporary file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(plat::documentsDirectory()), fs::directory_iterator()), 2);
}

TEST(Files, ExclusiveCreateNeverOverwrites)
{
    // The second call must fail with EEXIST and leave the recorded content as it was.
    fs::path clip = plat::documentsDirectory() / "Framewick0304050607.m4v";
    ASSERT_TRUE(plat::createFileExclusively(clip));
    std::ofstream(clip) << "recorded frames";
    plat::Error error;
    EXPECT_FALSE(plat::createFileExclusively(clip, &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(contents(clip), "recorded frames");
}
