/*
 * Tests the image cache against a local HTTP server. A lookup that misses returns nothing and
 * later posts a "NewCachedImageFile" notification, and the fixture copies each one into
 * deliveries. The cases cover files already in the cache folder, refresh by age, removal by age,
 * eviction from memory, awkward and overlong keys, damaged files and cancellation. The route
 * /image?N answers with a PNG N pixels wide, so a delivery's width shows whether it came from that
 * download or from an earlier file. Counts are checked after settle(), which waits for the image
 * queue and the disk work to finish.
 */
#include "src/widgets/net/WkImageCache.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

// A PNG whose width tells the images apart.
std::string pngOfWidth(int width)
{
    // One row of width RGBA pixels takes width * 4 bytes, all 0x80; width 5 gives 20 bytes.
    plat::Image image(width, 1, plat::PixelLayout::RGBA, plat::Data(std::size_t(width) * 4, 0x80));
    auto bytes = image.pngRepresentation();
    return { bytes->begin(), bytes->end() };
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the cache can read the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

class WkImageCacheTest : public ::testing::Test {
protected:
    HttpTestServer server;
    // Each test builds a fresh cache on the default folder, which the first test checks is
    // cachesDirectory()/imagecache.
    std::shared_ptr<WkImageCache> cache = std::make_shared<WkImageCache>();
    std::vector<WkCachedImage> deliveries;
    plat::ScopedObserver observer;

    void SetUp() override
    {
        server.route("/image", [](const HttpTestRequest& request) {
            // An empty query gives width 7; "/image?5" gives stoi("5"), so width 5.
            auto width = request.query.empty() ? 7 : std::stoi(request.query);
            return HttpTestReply::text(pngOfWidth(width), 200, "image/png");
        });
        server.route("/missing", [](const HttpTestRequest&) { return HttpTestReply::text("no", 404); });
        server.route("/hold", [](const HttpTestRequest&) {
            HttpTestReply reply;
            // This route never answers, so a download of it stays running until it is cancelled.
            reply.hang = true;
            return reply;
        });
        // The notification's object is only borrowed, so the handler copies the WkCachedImage into
        // deliveries. The ScopedObserver member keeps the registration for the fixture's lifetime.
        observer = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
            "NewCachedImageFile", [this](const plat::Notification& notification) {
                deliveries.push_back(*static_cast<const WkCachedImage*>(notification.object));
            }));
    }
    plat::URL url(const std::string& pathAndQuery) { return *plat::URL::create(server.url(pathAndQuery)); }
    std::filesystem::path folder() const { return cache->cacheDirectoryPath(); }
    void settle()
    {
        // An ASSERT inside a void helper only returns from settle(); the calling test carries on
        // after a failure.
        ASSERT_TRUE(lctest::pumpUntil([&] { return cache->imagesQueue().operationCount() == 0; }));
        // Files are written apart from the queue, so an empty queue alone does not mean the file
        // is on disk.
        cache->waitUntilDiskWorkIsDone();
    }
};

TEST_F(WkImageCacheTest, TwoLookupsOfAMissingKeyMakeOneDownloadAndOneDelivery)
{
    EXPECT_EQ(folder(), plat::cachesDirectory() / "imagecache");
    // The second lookup comes while the first is still pending, so the server sees one request and
    // the notification names key "a" once, with tag 3.
    EXPECT_FALSE(cache->imageForKey("a", url("/image?5"), true, 3));
    EXPECT_FALSE(cache->imageForKey("a", url("/image?5"), true, 3));
    ASSERT_TRUE(lctest::pumpUntil([&] { return !deliveries.empty(); }));
    settle();

    EXPECT_EQ(server.requestCount(), 1u);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].key, "a");
    EXPECT_EQ(deliveries[0].tag, 3u);
    EXPECT_EQ(deliveries[0].image.pixelWidth(), 5);
    EXPECT_TRUE(std::filesystem::exists(folder() / "a"));
    EXPECT_TRUE(cache->imageExistsWithKey("a"));

    // Now a memory hit: answered at once, nothing more asked or posted.
    auto hit = cache->imageForKey("a", url("/image?5"), true);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->pixelWidth(), 5);
    settle();
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(WkImageCacheTest, AFileOnDiskIsDeliveredWithoutADownloadUnlessItIsStale)
{
    writeFile(folder() / "disk", pngOfWidth(9));
    // The file was written after the cache was built, and setting the name again rereads the
    // folder's listing.
    cache->setCacheDirectoryName("imagecache"); // picks up the listing
    EXPECT_TRUE(cache->imageExistsWithKey("disk"));
    EXPECT_FALSE(cache->imageForKey("disk", url("/image?4"), true));
    settle();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].image.pixelWidth(), 9);
    EXPECT_EQ(server.requestCount(), 0u);

    // Two hours on, with a refresh age of an hour, it is read and fetched again.
    auto twoHoursOn = plat::Date::fromTimeIntervalSince1970(plat::Date::now().timeIntervalSince1970() + 7200);
    plat::Date::setNowProvider([twoHoursOn] { return twoHoursOn; });
    cache->setTimeTillRefreshCache(3600);
    // Memory is emptied so the lookup has to go to disk.
    cache->removeAllObjects();
    EXPECT_FALSE(cache->imageForKey("disk", url("/image?4"), true));
    // Three deliveries: the first read, the new read of the old file and the download of width 4.
    ASSERT_TRUE(lctest::pumpUntil([&] { return deliveries.size() == 3; }));
    settle();
    // Restores the real clock so later code does not see the moved time.
    plat::Date::setNowProvider({});
    EXPECT_EQ(server.requestCount(), 1u);
    // The read of the old file and the new download both arrive; the
    // download, queued behind the read, arrives last.
    EXPECT_EQ(deliveries[2].image.pixelWidth(), 4);
    EXPECT_EQ(cache->cachedImageForKey("disk")->pixelWidth(), 4);
}

TEST_F(WkImageCacheTest, TheTwentyFirstImageEvictsOneThatIsThenReadFromDisk)
{
    for (int i = 1; i <= 21; ++i)
        cache->imageForKey("k" + std::to_string(i), url("/image?" + std::to_string(i)), true);
    ASSERT_TRUE(lctest::pumpUntil([&] { return deliveries.size() == 21; }));
    settle();
    // With 21 downloads and 20 left in memory, exactly one key was dropped.
    EXPECT_EQ(cache->count(), 20u);

    int evicted = 0;
    for (int i = 1; i <= 21; ++i) {
        if (!cache->objectForKey("k" + std::to_string(i)))
            evicted = i;
    }
    ASSERT_NE(evicted, 0);
    auto key = "k" + std::to_string(evicted);
    // The URL asks for width 99, but the delivery has the evicted key's own width and the request
    // count stays 21, so the image came from disk.
    EXPECT_FALSE(cache->imageForKey(key, url("/image?99"), true));
    settle();
    ASSERT_EQ(deliveries.size(), 22u);
    EXPECT_EQ(deliveries.back().image.pixelWidth(), evicted);
    EXPECT_EQ(server.requestCount(), 21u);
}

TEST_F(WkImageCacheTest, ClearingAndAgeBasedRemovalDeleteTheFiles)
{
    writeFile(folder() / "old", pngOfWidth(2));
    writeFile(folder() / "also", pngOfWidth(3));
    cache->setCacheDirectoryName("imagecache");
    // Both files were just written, so neither is older than 60 s and both stay.
    cache->removeCachedImagesFromDiskOlderThanTime(60);
    EXPECT_TRUE(std::filesystem::exists(folder() / "old"));

    // 120 s on, both files are older than 60 s and are deleted.
    auto later = plat::Date::fromTimeIntervalSince1970(plat::Date::now().timeIntervalSince1970() + 120);
    plat::Date::setNowProvider([later] { return later; });
    cache->removeCachedImagesFromDiskOlderThanTime(60);
    plat::Date::setNowProvider({});
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
    EXPECT_FALSE(cache->imageExistsWithKey("old"));

    cache->imageForKey("fresh", url("/image?6"), true);
    ASSERT_TRUE(lctest::pumpUntil([&] { return deliveries.size() == 1; }));
    // Deleting the files is disk work, hence the wait before the folder is checked.
    cache->clearCachedImages();
    cache->waitUntilDiskWorkIsDone();
    EXPECT_FALSE(cache->imageExistsWithKey("fresh"));
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(WkImageCacheTest, HostileKeysStayInsideTheFolderAndListBackAsThemselves)
{
    std::string nul("a\0b", 3);
    // Keys that look like path parts, hold a NUL, are not valid text or look encoded must each
    // become one file inside the folder.
    std::vector<std::string> keys { "../escape", "..", ".", "a/b", nul, "\xff\xfe", "%2E", "plain.png" };
    for (std::size_t i = 0; i < keys.size(); ++i)
        cache->imageForKey(keys[i], url("/image?" + std::to_string(i + 1)), true);
    // An empty key gives no image now and, by the counts below, no delivery and no file.
    EXPECT_FALSE(cache->imageForKey("", url("/image"), true));
    ASSERT_TRUE(lctest::pumpUntil([&] { return deliveries.size() == keys.size(); }));
    settle();

    EXPECT_FALSE(std::filesystem::exists(plat::cachesDirectory() / "escape"));
    EXPECT_TRUE(std::filesystem::exists(folder() / "plain.png"));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, keys.size());

    // A new cache knows only the file names on disk, so finding each key again with width i + 1
    // shows that names map back to their own keys.
    auto reopened = std::make_shared<WkImageCache>();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reopened->imageExistsWithKey(keys[i]));
        auto image = reopened->cachedImageForKey(keys[i]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), int(i + 1));
    }
}

TEST_F(WkImageCacheTest, LongKeysAreKeptUnderHashedNamesAndFoundAgain)
{
    // Each would make a file name past what a file system takes.
    std::vector<std::string> keys { std::string(300, 'k'), std::string(300, 'k') + "x", std::string(100, '/'),
        "https://images.example.test/" + std::string(400, 'p') + "?size=large" };
    for (std::size_t i = 0; i < keys.size(); ++i)
        cache->imageForKey(keys[i], url("/image?" + std::to_string(i + 1)), true);
    ASSERT_TRUE(lctest::pumpUntil([&] { return deliveries.size() == keys.size(); }));
    settle();

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        // 255 is the usual limit for a file name.
        EXPECT_LE(entry.path().filename().string().size(), 255u);
        names.insert(entry.path().filename().string());
    }
    // The first two keys differ only in their last character, yet they still get separate files.
    EXPECT_EQ(names.size(), keys.size()) << "every image reached the disk, each under a name of its own";

    auto reopened = std::make_shared<WkImageCache>();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reopened->imageExistsWithKey(keys[i]));
        auto image = reopened->cachedImageForKey(keys[i]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), int(i + 1));
    }
    // A key one 'k' longer than keys[0] must not match its file.
    EXPECT_FALSE(reopened->imageExistsWithKey(std::string(301, 'k')));
    // An age of -1 makes every file old enough, the hashed ones included.
    reopened->removeCachedImagesFromDiskOlderThanTime(-1);
    EXPECT_FALSE(reopened->imageExistsWithKey(keys[0]));
}

TEST_F(WkImageCacheTest, DamagedOrVanishedFilesAndFailedDownloadsDeliverNothing)
{
    auto png = pngOfWidth(8);
    writeFile(folder() / "text", "not an image");
    writeFile(folder() / "truncated", png.substr(0, png.size() / 2));
    writeFile(folder() / "vanishing", png);
    writeFile(folder() / "kept", png);
    cache->setCacheDirectoryName("imagecache");
    // The file is deleted after the listing was read, so the cache still believes it exists.
    std::filesystem::remove(folder() / "vanishing");

    for (const char* key : { "text", "truncated", "vanishing" })
        EXPECT_FALSE(cache->imageForKey(key, std::nullopt, false));
    // A refresh that fails leaves the good file alone.
    cache->setTimeTillRefreshCache(0.000001);
    EXPECT_FALSE(cache->imageForKey("kept", url("/missing"), true));
    settle();

    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].key, "kept");
    EXPECT_EQ(cache->cachedImageForKey("kept")->pixelWidth(), 8);
    EXPECT_FALSE(cache->cachedImageForKey("truncated"));
}

TEST_F(WkImageCacheTest, CancelOperationsStopsRunningAndQueuedDownloadsKeepingCachedFiles)
{
    writeFile(folder() / "good", pngOfWidth(4));
    cache->setCacheDirectoryName("imagecache");
    cache->setTimeTillRefreshCache(0.000001);
    // One download at a time, so the second /hold lookup waits in the queue behind the first.
    cache->imagesQueue().setMaxConcurrentOperationCount(1);
    cache->imageForKey("good", url("/hold"), true);
    cache->imageForKey("queued", url("/hold"), true);
    // The first download must have reached the server, so the cancel hits a running download and a
    // queued one.
    ASSERT_TRUE(server.waitForRequests(1));

    cache->cancelOperations();
    settle();
    EXPECT_EQ(server.requestCount(), 1u);
    ASSERT_EQ(deliveries.size(), 1u); // the disk read of "good" only
    EXPECT_EQ(cache->cachedImageForKey("good")->pixelWidth(), 4);
    EXPECT_FALSE(std::filesystem::exists(folder() / "queued"));
    // Cancelled downloads leave nothing behind in the temporary directory.
    EXPECT_TRUE(std::filesystem::is_empty(plat::temporaryDirectory()) || !std::filesystem::exists(plat::temporaryDirectory()));

    // The keys are no longer pending, so they can be asked for again.
    cache->setTimeTillRefreshCache(-1);
    cache->imageForKey("queued", url("/image?3"), true);
    ASSERT_TRUE(lctest::pumpUntil([&] { return deliveries.size() == 2; }));
    EXPECT_EQ(deliveries[1].image.pixelWidth(), 3);
}

}
