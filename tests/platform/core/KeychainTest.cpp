/*
 * Tests the keychain store both as a file under the application's Library folder and in memory. It
 * covers status codes for add, copy and remove, how queries match, owner-only permissions, and
 * that a reopened store reads what an earlier one wrote. A failed write must leave the old file
 * and entries unchanged. Damaged files are moved aside under fresh names and reported in the log.
 * The default keychain can be swapped for one in memory. The accessibility attribute survives a
 * round trip, and older entries without it read as none.
 */
#include "platform/core/Keychain.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace plat;

namespace {

// Builds an item whose third field is always OAuth and whose password is the bytes of secret.
KeychainItem item(std::string service, std::string account, std::string secret)
{
    return { service, account, "OAuth", Data(secret.begin(), secret.end()) };
}

std::filesystem::path keychainFile()
{
    return libraryDirectory() / "Keychain";
}

}

TEST(KeychainTest, TheApplicationKeychainIsAnOwnerOnlyFileThatSurvivesARestart)
{
    auto keychain = Keychain::defaultKeychain();
    ASSERT_EQ(keychain->path(), keychainFile());
    EXPECT_EQ(keychain->add(item("Vimeo", "OAuth", "oauth_token=abc")), Keychain::kSuccess);

    struct stat info { };
    ASSERT_EQ(::stat(keychainFile().c_str(), &info), 0);
    // Only the permission bits are checked: read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new process reads the same file.
    auto restarted = Keychain::atPath(keychainFile());
    KeychainItem found;
    ASSERT_EQ(restarted->copyMatching({ "Vimeo", "OAuth" }, &found), Keychain::kSuccess);
    EXPECT_EQ(found, item("Vimeo", "OAuth", "oauth_token=abc"));
}

TEST(KeychainTest, StatusCodesForMissingDuplicateAndRemovedItems)
{
    // The same steps run on both kinds of store; path() tests false for the one in memory, and
    // SCOPED_TRACE uses that to name the case.
    for (auto keychain : { Keychain::inMemory(), Keychain::atPath(keychainFile()) }) {
        SCOPED_TRACE(keychain->path() ? "file" : "memory");
        KeychainItem found;
        EXPECT_EQ(keychain->copyMatching({ "YouTube", "OAuth" }, &found), Keychain::kItemNotFound);
        EXPECT_EQ(keychain->remove({ "YouTube", "OAuth" }), Keychain::kItemNotFound);

        EXPECT_EQ(keychain->add(item("YouTube", "OAuth", "first")), Keychain::kSuccess);
        // An item with the same service and account is a duplicate even when its password differs;
        // a new account or a new service is not.
        EXPECT_EQ(keychain->add(item("YouTube", "OAuth", "second")), Keychain::kDuplicateItem);
        EXPECT_EQ(keychain->add(item("YouTube", "other", "third")), Keychain::kSuccess);
        EXPECT_EQ(keychain->add(item("Vimeo", "OAuth", "fourth")), Keychain::kSuccess);

        // The first item added that matches; an absent attribute matches any.
        ASSERT_EQ(keychain->copyMatching({ "YouTube", std::nullopt }, &found), Keychain::kSuccess);
        EXPECT_EQ(found.password, Data({ 'f', 'i', 'r', 's', 't' }));
        ASSERT_EQ(keychain->copyMatching({ std::nullopt, "OAuth" }, &found), Keychain::kSuccess);
        EXPECT_EQ(found.service, "YouTube");

        // Removing by service alone takes every YouTube item, as the next lookup of "other"
        // confirms.
        EXPECT_EQ(keychain->remove({ "YouTube", std::nullopt }), Keychain::kSuccess);
        EXPECT_EQ(keychain->copyMatching({ "YouTube", "other" }, &found), Keychain::kItemNotFound);
        ASSERT_EQ(keychain->copyMatching({ "Vimeo", "OAuth" }, &found), Keychain::kSuccess);
        EXPECT_EQ(found.password, Data({ 'f', 'o', 'u', 'r', 't', 'h' }));
        // A service that is not valid UTF-8 is refused with kParam by the file store, while the
        // memory store accepts it.
        EXPECT_EQ(keychain->add(item("bad\xff", "OAuth", "x")), keychain->path() ? Keychain::kParam : Keychain::kSuccess);
    }
}

TEST(KeychainTest, AFailedWriteLeavesTheOldFileWhole)
{
    auto keychain = Keychain::atPath(keychainFile());
    ASSERT_EQ(keychain->add(item("Vimeo", "OAuth", "kept")), Keychain::kSuccess);
    auto before = readFile(keychainFile());
    {
        // FileSizeLimit makes the larger write fail inside this scope, and add must report
        // kIOError.
        lctest::FileSizeLimit fullDisk(16);
        EXPECT_EQ(keychain->add(item("YouTube", "OAuth", std::string(4096, 'x'))), Keychain::kIOError);
    }
    EXPECT_EQ(readFile(keychainFile()), before);
    KeychainItem found;
    // The failed item is not kept in memory either, but the earlier one still is.
    EXPECT_EQ(keychain->copyMatching({ "YouTube", "OAuth" }, &found), Keychain::kItemNotFound);
    EXPECT_EQ(keychain->copyMatching({ "Vimeo", "OAuth" }, &found), Keychain::kSuccess);
}

TEST(KeychainTest, ADamagedFileIsSetAsideAndTheKeychainStartsAgain)
{
    // Truncated XML stands for a damaged file. It reads as empty, the next add saves afresh, and
    // by then the old bytes sit in Keychain.unreadable.
    std::ofstream(keychainFile()) << "<plist><dict><key>not</key>";
    auto keychain = Keychain::atPath(keychainFile());
    KeychainItem found;
    EXPECT_EQ(keychain->copyMatching({ "Vimeo", "OAuth" }, &found), Keychain::kItemNotFound);
    EXPECT_EQ(keychain->add(item("Vimeo", "OAuth", "new")), Keychain::kSuccess);
    EXPECT_EQ(keychain->copyMatching({ "Vimeo", "OAuth" }, &found), Keychain::kSuccess);
    auto aside = readFile(libraryDirectory() / "Keychain.unreadable");
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), "<plist><dict><key>not</key>");
}

TEST(KeychainTest, EachDamagedFileIsSetAsideUnderANameOfItsOwn)
{
    // Each round moves a new damaged file aside under the next free name, so earlier copies are
    // never overwritten, and the log names where it went.
    const std::filesystem::path kept[] = { libraryDirectory() / "Keychain.unreadable",
        libraryDirectory() / "Keychain.unreadable-2", libraryDirectory() / "Keychain.unreadable-3" };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string damaged = "<plist><dict><key>round " + std::to_string(round);
        std::ofstream(keychainFile(), std::ios::trunc) << damaged;
        plat::LogCapture log;
        auto keychain = Keychain::atPath(keychainFile());
        EXPECT_EQ(keychain->add(item("Vimeo", "OAuth", "new")), Keychain::kSuccess);
        auto aside = readFile(kept[round]);
        ASSERT_TRUE(aside);
        EXPECT_EQ(std::string(aside->begin(), aside->end()), damaged);
        EXPECT_TRUE(log.contains(kept[round].string()));
    }
    auto first = readFile(kept[0]);
    EXPECT_EQ(std::string(first->begin(), first->end()), "<plist><dict><key>round 0");
}

TEST(KeychainTest, TestsCanReplaceTheApplicationKeychainWithOneInMemory)
{
    auto memory = Keychain::inMemory();
    Keychain::setDefaultKeychain(memory);
    EXPECT_EQ(Keychain::defaultKeychain(), memory);
    EXPECT_EQ(Keychain::defaultKeychain()->add(item("Vimeo", "OAuth", "x")), Keychain::kSuccess);
    // The memory store wrote nothing to disk; passing nullptr then restores the file-backed
    // default.
    EXPECT_FALSE(std::filesystem::exists(keychainFile()));
    Keychain::setDefaultKeychain(nullptr);
    EXPECT_EQ(Keychain::defaultKeychain()->path(), keychainFile());
}

TEST(KeychainTest, TheAccessibilityIsKeptInTheFileAndOlderItemsHaveNone)
{
    // An item written before the attribute existed.
    ASSERT_TRUE(writeFileAtomically(keychainFile(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>"
        "<key>service</key><string>Old</string><key>account</key><string>OAuth</string>"
        "<key>generic</key><string>OAuth</string><key>password</key><data>c2VjcmV0</data>"
        "</dict></array></plist>\n",
        nullptr, 0600));
    // The file was written with mode 0600 and holds an entry with no accessibility key.
    auto keychain = Keychain::atPath(keychainFile());
    KeychainItem found;
    ASSERT_EQ(keychain->copyMatching({ "Old", "OAuth" }, &found), Keychain::kSuccess);
    EXPECT_EQ(found.accessibility, std::nullopt);
    EXPECT_EQ(found.password, Data({ 's', 'e', 'c', 'r', 'e', 't' }));

    KeychainItem saved = item("YouTube", "OAuth", "refresh_token=1");
    saved.accessibility = Keychain::kAccessibleAfterFirstUnlockThisDeviceOnly;
    ASSERT_EQ(keychain->add(saved), Keychain::kSuccess);
    ASSERT_EQ(Keychain::atPath(keychainFile())->copyMatching({ "YouTube", "OAuth" }, &found), Keychain::kSuccess);
    EXPECT_EQ(found, saved);
    // The accessibility is stored and read back as its name string.
    EXPECT_EQ(found.accessibility, "kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly");
}
