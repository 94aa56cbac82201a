/*
 * Tests for plat::Cache and the file helpers. The cache test checks least-recently-used eviction
 * under a count limit, and that the cache empties when the default NotificationCenter posts the
 * memory-warning notification. The file test creates a file, writes it through a FileHandle and
 * reads it back. It then checks the creation date and how missing files and closed handles fail.
 */
#include "platform/core/Cache.hpp"

#include "platform/core/FileDates.hpp"
#include "platform/core/FileHandle.hpp"
#include "platform/core/Files.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CacheTest, EvictsTheLeastRecentlyUsedAndEmptiesOnAMemoryWarning)
{
    plat::Cache<std::string, int> cache;
    cache.setCountLimit(2);
    cache.setObject(1, "a");
    cache.setObject(2, "b");
    // Reading a key marks it as used, so "b" becomes the oldest entry.
    EXPECT_EQ(cache.objectForKey("a"), 1); // "a" is now the most recent
    cache.setObject(3, "c");
    // Adding "c" goes over the limit of 2 and evicts "b", the least recently used.
    EXPECT_FALSE(cache.objectForKey("b"));
    EXPECT_EQ(cache.objectForKey("a"), 1);
    EXPECT_EQ(cache.objectForKey("c"), 3);

    cache.setObject(4, "a"); // replacing keeps the count
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.objectForKey("a"), 4);

    // Posting the memory warning is enough to empty the cache; the test makes no direct call on
    // it.
    plat::NotificationCenter::defaultCenter().post("UIApplicationDidReceiveMemoryWarningNotification");
    EXPECT_EQ(cache.count(), 0u);
}

TEST(FileWritingTest, WrittenFileReadsBackAndHasACreationDate)
{
    auto path = lctest::testHome() / "written.bin";
    // Creates the file, which must not exist yet.
    ASSERT_TRUE(plat::createFileExclusively(path));
    auto before = plat::Date::now().timeIntervalSince1970();
    auto handle = plat::FileHandle::openForWriting(path);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->writeData(plat::Data { 1, 2, 3 }));
    handle->closeFile();
    plat::Error error;
    // Once the handle is closed, writes fail and report through the error argument.
    EXPECT_FALSE(handle->writeData(plat::Data { 4 }, &error));
    EXPECT_EQ(plat::readFile(path), (plat::Data { 1, 2, 3 }));

    auto created = plat::fileCreationDate(path);
    ASSERT_TRUE(created);
    // The 60-second tolerance allows for file systems that store timestamps coarsely.
    EXPECT_LT(std::abs(created->timeIntervalSince1970() - before), 60);
    EXPECT_FALSE(plat::fileCreationDate(lctest::testHome() / "absent"));
    // Opening for writing does not create a missing file.
    EXPECT_FALSE(plat::FileHandle::openForWriting(lctest::testHome() / "absent"));
}

}
