/*
 * Runs NetHTTPRequest against a local test server with a NetDownloadCache in a fresh temporary
 * folder, checking when responses are stored, read back, revalidated or fetched again. The fixture
 * controls time through plat::Date's now provider, so a test makes an entry stale by moving `now`.
 * It serves /page.php with an ETag and body that follow `version`, so a body shows whether it came
 * from disk or the network. Each entry is a body file named by the URL's key and extension plus a
 * .cachedheaders property list, kept in SessionStore or PermanentStore under the storage path. The
 * server's request count is the usual proof of whether the network was used.
 */
#include "src/http/NetDownloadCache.hpp"
#include "platform/core/Crypto.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"

#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace fs = std::filesystem;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace {

// Gives an empty string when there is no response data, so a missing body differs from any
// expected text.
std::string body(const NetHTTPRequest& request)
{
    auto data = request.responseData();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// Collects regular files at any depth. With the error_code overload, a missing folder gives an
// empty list instead of an exception.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file())
            found.push_back(entry.path());
    return found;
}

class NetDownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dates taken from plat::Date's now provider read this fixture's `now`, so tests age
        // entries by assigning to it; TearDown removes the provider.
        plat::Date::setNowProvider([this] { return now; });
        folder = plat::temporaryDirectory() / "cache";
        ASSERT_TRUE(fs::create_directory(folder));
        cache.setStoragePath(folder);
        // A page that changes with every version the test serves, with
        // validators and a minute of freshness.
        server.route("/page.php", [this](const HttpTestRequest& request) {
            // Bumping `version` makes the stored ETag stale. A matching If-None-Match gets a
            // bodiless 304 that still carries a 60-second max-age.
            std::string etag = "\"v" + std::to_string(version.load()) + "\"";
            if (request.header("If-None-Match") == etag)
                return HttpTestReply::text("", 304).header("ETag", etag).header("Cache-Control", "max-age=60");
            return HttpTestReply::text("version " + std::to_string(version.load()), 200, "text/html; charset=utf-8")
                .header("ETag", etag)
                .header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT")
                .header("Cache-Control", "max-age=60");
        });
    }
    void TearDown() override { plat::Date::setNowProvider({}); }

    // With policy 0 the request ends up with NetCachePolicyRevalidateWhenStale, as the first test
    // checks. Storage defaults to the session store.
    std::shared_ptr<NetHTTPRequest> fetch(const std::string& path, int policy = 0, int storage = NetCacheStorageSession)
    {
        auto request = NetHTTPRequest::requestWithURL(plat::URL::create(server.url(path)), &cache, policy);
        request->setCacheStoragePolicy(storage);
        // The request runs synchronously, so its response and any cache write are finished when
        // fetch returns.
        request->startSynchronous();
        return request;
    }

    plat::Date now { plat::Date::fromTimeIntervalSince1970(1'700'000'000) };
    // Read by the /page.php route for the ETag and body; tests bump it so that the next network
    // answer differs from the stored copy.
    std::atomic<int> version { 1 };
    fs::path folder;
    NetDownloadCache cache;
    lctest::HttpTestServer server;
};

}

TEST_F(NetDownloadCacheTest, AStoredPageIsAnsweredFromDiskWithTheServerUntouched)
{
    auto first = fetch("/page.php");
    ASSERT_FALSE(first->error());
    EXPECT_EQ(first->cachePolicy(), NetCachePolicyRevalidateWhenStale);
    EXPECT_FALSE(first->didUseCachedResponse());

    // KEY.html (a .php page) and KEY.cachedheaders in the session store.
    auto url = *plat::URL::create(server.url("/page.php"));
    std::string key = plat::md5Hex(url.absoluteString(), true);
    fs::path stored = folder / "SessionStore" / (key + ".html");
    EXPECT_EQ(cache.pathToCachedResponseDataForURL(url), stored);
    auto headers = cache.cachedResponseHeadersForURL(url);
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->get("ETag").stringValue(), "\"v1\"");
    // The status code is stored among the headers, which is how the cached answer below can still
    // report 200.
    EXPECT_EQ(headers->get("X-NetHTTPRequest-Response-Status-Code").integerValue(), 200);
    // The expiry is stored as seconds since 1970: the fixture's now plus max-age 60.
    EXPECT_DOUBLE_EQ(headers->get("X-NetHTTPRequest-Expires").doubleValue(), now.timeIntervalSince1970() + 60);

    // A body given away to a block as it came is not stored as an empty one.
    server.route("/streamed.bin", [](const HttpTestRequest&) { return HttpTestReply::text("streamed", 200, "application/octet-stream"); });
    auto streamed = NetHTTPRequest::requestWithURL(plat::URL::create(server.url("/streamed.bin")), &cache);
    std::string received;
    streamed->setDataReceivedBlock([&](const plat::Data& data) { received.append(data.begin(), data.end()); });
    streamed->startSynchronous();
    EXPECT_EQ(received, "streamed");
    EXPECT_FALSE(cache.cachedResponseHeadersForURL(*plat::URL::create(server.url("/streamed.bin"))));

    version = 2;
    // Within 60 seconds the entry is fresh, so version 2 is never fetched and the body is still
    // version 1.
    auto second = fetch("/page.php");
    EXPECT_TRUE(second->didUseCachedResponse());
    EXPECT_EQ(body(*second), "version 1");
    EXPECT_EQ(second->responseStatusCode(), 200);
    EXPECT_EQ(second->responseEncoding(), 4u);
    // Only two requests reached the server: the first page load and the streamed one.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(NetDownloadCacheTest, AStaleEntryIsRevalidatedAndOnlyA304ServesTheStoredCopy)
{
    fetch("/page.php");
    // 61 seconds is past max-age 60, so the entry is stale.
    now = now.addingTimeInterval(61);

    // Unchanged: a conditional GET answered 304, served from disk, and the
    // expiry moved on from the new answer.
    auto revalidated = fetch("/page.php");
    // The stale fetch did reach the server, as the second request.
    ASSERT_EQ(server.requestCount(), 2u);
    auto conditional = server.requests().back();
    EXPECT_EQ(conditional.header("If-None-Match"), "\"v1\"");
    // Both validators come from the stored headers: the ETag as If-None-Match and Last-Modified as
    // If-Modified-Since.
    EXPECT_EQ(conditional.header("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_TRUE(revalidated->didUseCachedResponse());
    EXPECT_EQ(body(*revalidated), "version 1");
    auto url = *plat::URL::create(server.url("/page.php"));
    // The 304's max-age moves the stored expiry past the new now.
    EXPECT_GT(cache.cachedResponseHeadersForURL(url)->get("X-NetHTTPRequest-Expires").doubleValue(),
        now.timeIntervalSince1970());

    // Changed: the 200 is read, not the old copy, and it replaces the entry,
    // even under a policy that always revalidates while the old one is fresh.
    version = 2;
    // RevalidateAlways asks although the entry was just renewed. The ETag no longer matches, so a
    // 200 arrives.
    auto changed = fetch("/page.php", NetCachePolicyRevalidateAlways);
    EXPECT_FALSE(changed->didUseCachedResponse());
    EXPECT_EQ(body(*changed), "version 2");
    EXPECT_EQ(cache.cachedResponseDataForURL(url), (plat::Data { 'v', 'e', 'r', 's', 'i', 'o', 'n', ' ', '2' }));
    EXPECT_EQ(cache.cachedResponseHeadersForURL(url)->get("ETag").stringValue(), "\"v2\"");
}

TEST_F(NetDownloadCacheTest, PoliciesDecideWhetherToReadWriteOrLoad)
{
    auto url = *plat::URL::create(server.url("/page.php"));
    // Not written.
    fetch("/page.php", NetCachePolicyNoWrite | NetCachePolicyRevalidateWhenStale);
    EXPECT_FALSE(cache.cachedResponseHeadersForURL(url));
    // Nothing stored and the network forbidden: a failure, not an empty success.
    auto never = fetch("/page.php", NetCachePolicyNeverLoad);
    ASSERT_TRUE(never->error());
    EXPECT_EQ(never->error()->code, NetConnectionFailureErrorType);
    // Still one request: NeverLoad never contacted the server.
    EXPECT_EQ(server.requestCount(), 1u);

    // A default fetch stores the entry for the cases below.
    fetch("/page.php");
    ASSERT_EQ(server.requestCount(), 2u);
    // Never read, though fresh.
    auto noRead = fetch("/page.php", NetCachePolicyNoRead);
    EXPECT_FALSE(noRead->didUseCachedResponse());
    EXPECT_EQ(server.requestCount(), 3u);
    // Stale, yet used without asking.
    now = now.addingTimeInterval(3600);
    auto onlyIfNotCached = fetch("/page.php", NetCachePolicyLoadOnlyIfNotCached);
    EXPECT_TRUE(onlyIfNotCached->didUseCachedResponse());
    auto neverLoad = fetch("/page.php", NetCachePolicyNeverLoad);
    EXPECT_EQ(body(*neverLoad), "version 1");
    // Still three requests: neither LoadOnlyIfNotCached nor NeverLoad went out, though the entry
    // is stale.
    EXPECT_EQ(server.requestCount(), 3u);
    // Always asked, though fresh; the 304 serves the copy.
    cache.setDefaultCachePolicy(NetCachePolicyDefault);
    EXPECT_EQ(cache.defaultCachePolicy(), NetCachePolicyRevalidateWhenStale);
    // The entry is still stale, so this default fetch revalidates as request four.
    fetch("/page.php");
    auto always = fetch("/page.php", NetCachePolicyRevalidateAlways);
    // The RevalidateAlways fetch is request five, though the entry was just renewed.
    EXPECT_EQ(server.requestCount(), 5u);
    EXPECT_TRUE(always->didUseCachedResponse());

    // After a failed load, the copy answers.
    auto gone = NetHTTPRequest::requestWithURL(plat::URL::create(lctest::closedPortURL("/page.php")), &cache,
        NetCachePolicyFallbackToCache | NetCachePolicyRevalidateAlways);
    // `gone` is created first only to learn the closed port's URL, which is needed to seed the
    // entry.
    auto closedURL = *gone->url();
    // Seed the closed port's URL with the copy the live one got.
    auto seeded = NetHTTPRequest::requestWithURL(closedURL, &cache, NetCachePolicyFallbackToCache);
    seeded->startSynchronous();
    ASSERT_TRUE(seeded->error()) << "nothing stored yet: the failure stands";
    // The live URL's body and headers are copied under the closed URL's key, giving that URL an
    // entry; .html matches what a .php path maps to.
    fs::copy_file(*cache.pathToCachedResponseDataForURL(url),
        folder / "SessionStore" / (*NetDownloadCache::keyForURL(closedURL) + ".html"));
    fs::copy_file(*cache.pathToCachedResponseHeadersForURL(url),
        folder / "SessionStore" / (*NetDownloadCache::keyForURL(closedURL) + ".cachedheaders"));
    // The load fails at the closed port, and FallbackToCache serves the copied entry without an
    // error.
    gone->startSynchronous();
    EXPECT_FALSE(gone->error());
    EXPECT_TRUE(gone->didUseCachedResponse());
    EXPECT_EQ(body(*gone), "version 1");
}

TEST_F(NetDownloadCacheTest, ServersAndStatusesThatForbidStoring)
{
    // `stored` says whether an entry is expected; `respect` is the value passed to
    // setShouldRespectCacheControlHeaders for that case.
    struct Case {
        const char* name;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        bool stored;
        bool respect;
    };
    std::vector<Case> cases {
        { "plain", 200, {}, true, true },
        { "no-store any case", 200, { { "Cache-Control", "No-Store" } }, false, true },
        { "no-cache", 200, { { "Cache-Control", "no-cache" } }, false, true },
        { "combined value allows", 200, { { "Cache-Control", "no-store, no-cache" } }, true, true },
        { "pragma", 200, { { "Pragma", "no-cache" } }, false, true },
        { "ignored when not respected", 200, { { "Cache-Control", "no-store" } }, true, false },
        { "not found", 404, {}, false, true },
        { "found", 302, { { "Location", "/elsewhere" } }, true, true },
        { "server error", 500, {}, false, true },
    };
    server.route("/elsewhere", [](const HttpTestRequest&) { return HttpTestReply::text("there"); });
    int index = 0;
    for (auto& entry : cases) {
        // A path per case keeps the entries apart, and the .png path gives stored bodies the
        // extension checked below.
        std::string path = "/case" + std::to_string(index++) + ".png";
        // `entry` is captured by copy because the route is kept by the server beyond this loop
        // pass.
        server.route(path, [entry](const HttpTestRequest&) {
            HttpTestReply reply = HttpTestReply::text("bytes", entry.status, "image/png");
            for (auto& [name, value] : entry.headers)
                reply.header(name, value);
            return reply;
        });
        // Set on every pass, so only the case that passes false ignores the cache headers.
        cache.setShouldRespectCacheControlHeaders(entry.respect);
        auto request = NetHTTPRequest::requestWithURL(plat::URL::create(server.url(path)), &cache);
        // Without redirects the 302 itself is the response, so that is what gets stored, not
        // /elsewhere.
        request->setShouldRedirect(false);
        request->startSynchronous();
        auto url = *plat::URL::create(server.url(path));
        EXPECT_EQ(cache.cachedResponseHeadersForURL(url).has_value(), entry.stored) << entry.name;
        if (entry.stored) {
            EXPECT_EQ(cache.pathToCachedResponseDataForURL(url)->extension(), ".png") << entry.name;
        }
    }
}

TEST_F(NetDownloadCacheTest, KeysAndExtensionsStayInsideTheCacheFolder)
{
    auto key = [](const std::string& text) { return NetDownloadCache::keyForURL(*plat::URL::create(text)); };
    // One trailing slash is dropped before hashing, so /a/ and /a share a key.
    EXPECT_EQ(key("http://example.com/a/"), key("http://example.com/a"));
    EXPECT_NE(key("http://example.com/a//"), key("http://example.com/a"));
    // Of two trailing slashes only one is dropped, so the key is the MD5 of the URL ending in /a/.
    EXPECT_EQ(key("http://example.com/a//"), plat::md5Hex("http://example.com/a/", true));
    EXPECT_EQ(key("http://example.com/a"), plat::md5Hex("http://example.com/a", true));

    struct Case {
        const char* path;
        const char* extension;
    };
    // PHP in any case, CGI and a path with no extension all map to html. Only the part after the
    // last dot counts, as in tar.gz giving gz. If that part holds escaped characters such as %2F,
    // %00 or %C3%A9, html is used instead, while escapes earlier in the path leave .png alone.
    for (auto& entry : std::vector<Case> { { "/x.PHP", "html" }, { "/x.png", "png" }, { "/x", "html" }, { "/", "html" },
             { "/x.cgi", "html" }, { "/x.tar.gz", "gz" }, { "/x.a%2F..%2F..%2Fescape", "html" },
             { "/x.p%00ng", "html" }, { "/x.%C3%A9", "html" }, { "/..%2F..%2Fout.png", "png" },
             { "/x.png%2F..%2F..", "html" } }) {
        auto url = *plat::URL::create(server.url(entry.path));
        EXPECT_EQ(NetDownloadCache::fileExtensionForURL(url), entry.extension) << entry.path;
        // Routed on the escaped path, so the server matches the request as it is sent.
        server.route(url.escapedPath(), [](const HttpTestRequest&) { return HttpTestReply::text("kept"); });
        // Permanent storage puts every case in PermanentStore.
        auto request = fetch(entry.path, 0, NetCacheStoragePermanent);
        EXPECT_EQ(body(*request), "kept") << entry.path;
        EXPECT_TRUE(cache.cachedResponseHeadersForURL(url)) << entry.path;
    }
    // Everything written lies in the permanent store, two files an entry.
    auto written = filesIn(plat::temporaryDirectory());
    // Eleven URLs, with a body file and a headers file each.
    EXPECT_EQ(written.size(), 22u);
    // Every file sits directly in PermanentStore: no part of a URL created a subfolder or escaped
    // the store.
    for (auto& file : written)
        EXPECT_EQ(file.parent_path(), folder / "PermanentStore") << file;
}

TEST_F(NetDownloadCacheTest, DamagedEntriesMissAndTheRequestGoesToTheNetwork)
{
    auto url = *plat::URL::create(server.url("/page.php"));
    // Each damage breaks one part of a stored entry, covering bad or wrong-typed header plists,
    // empty headers, a missing or non-file body, and a store that is not a folder.
    std::vector<std::pair<const char*, std::function<void()>>> damages {
        { "garbage headers", [&] { ASSERT_TRUE(plat::writeFileAtomically(*cache.pathToCachedResponseHeadersForURL(url), "<plist><dict><key>")); } },
        { "headers not a dictionary", [&] { ASSERT_TRUE(plat::PropertyList::writeFile(plat::Value("text"), *cache.pathToCachedResponseHeadersForURL(url))); } },
        { "empty headers file", [&] { ASSERT_TRUE(plat::writeFileAtomically(*cache.pathToCachedResponseHeadersForURL(url), "")); } },
        { "missing body", [&] { fs::remove(*cache.pathToCachedResponseDataForURL(url)); } },
        { "body is a folder", [&] {
             fs::path body = *cache.pathToCachedResponseDataForURL(url);
             fs::remove(body);
             fs::create_directory(body);
         } },
        { "store replaced by a file", [&] {
             fs::remove_all(folder / "SessionStore");
             ASSERT_TRUE(plat::writeFileAtomically(folder / "SessionStore", "not a folder"));
         } },
    };
    std::size_t expected = 0;
    for (auto& [name, damage] : damages) {
        // Each case starts from an empty folder, which setStoragePath prepares again, and stores a
        // fresh entry with one request.
        fs::remove_all(folder);
        fs::create_directory(folder);
        cache.setStoragePath(folder);
        fetch("/page.php");
        ++expected;
        damage();
        // A new version lets a network answer be told apart from the stored body.
        version = version + 1;
        // LoadOnlyIfNotCached would serve any usable entry without asking, even a stale one, so a
        // network request here shows that the damaged entry was treated as a miss.
        auto request = fetch("/page.php", NetCachePolicyLoadOnlyIfNotCached);
        ++expected;
        // Two requests per case, counted across all cases.
        EXPECT_EQ(server.requestCount(), expected) << name;
        EXPECT_FALSE(request->error()) << name;
        EXPECT_FALSE(request->didUseCachedResponse()) << name;
        EXPECT_EQ(body(*request), "version " + std::to_string(version.load())) << name;
    }
}

TEST_F(NetDownloadCacheTest, AFullDiskLeavesTheRequestSuccessfulAndNoHalfEntry)
{
    std::string big(200'000, 'b');
    server.route("/big.bin", [&](const HttpTestRequest&) { return HttpTestReply::text(big, 200, "application/octet-stream"); });
    auto url = *plat::URL::create(server.url("/big.bin"));
    std::shared_ptr<NetHTTPRequest> request;
    {
        // With writes capped at 50,000 bytes, the 200,000-byte body cannot be stored.
        lctest::FileSizeLimit limit(50'000);
        request = fetch("/big.bin");
    }
    // The load still succeeds, with its whole body in memory.
    EXPECT_FALSE(request->error());
    EXPECT_EQ(body(*request).size(), big.size());
    EXPECT_FALSE(cache.cachedResponseHeadersForURL(url));
    // No leftover body or headers file remains from the failed write.
    EXPECT_TRUE(filesIn(folder).empty());

    // An older entry survives a store that fails.
    fetch("/page.php");
    auto page = *plat::URL::create(server.url("/page.php"));
    auto before = cache.cachedResponseDataForURL(page);
    std::string huge(100'000, 'h');
    // From here on, /page.php answers with 100,000 bytes, too many for the limit below.
    server.route("/page.php", [&](const HttpTestRequest&) { return HttpTestReply::text(huge, 200, "text/html"); });
    {
        lctest::FileSizeLimit limit(50'000);
        // NoRead forces a network load although the stored copy is fresh, so a store is attempted.
        auto refused = fetch("/page.php", NetCachePolicyNoRead);
        EXPECT_FALSE(refused->error());
    }
    EXPECT_EQ(cache.cachedResponseDataForURL(page), before);
    // Only the old entry's body and headers remain.
    EXPECT_EQ(filesIn(folder).size(), 2u);
}

TEST_F(NetDownloadCacheTest, SessionAndPermanentStoresAcrossANewFolder)
{
    fetch("/page.php", 0, NetCacheStorageSession);
    server.route("/kept.png", [](const HttpTestRequest&) { return HttpTestReply::text("png", 200, "image/png"); });
    fetch("/kept.png", 0, 5);
    auto page = *plat::URL::create(server.url("/page.php"));
    auto kept = *plat::URL::create(server.url("/kept.png"));
    EXPECT_EQ(cache.pathToCachedResponseDataForURL(kept)->parent_path(), folder / "PermanentStore");

    // The new folder's session store is emptied too; neither permanent store is touched.
    fs::path other = plat::temporaryDirectory() / "other";
    fs::create_directories(other / "SessionStore");
    fs::create_directories(other / "PermanentStore");
    ASSERT_TRUE(plat::writeFileAtomically(other / "SessionStore" / "left.html", "old"));
    ASSERT_TRUE(plat::writeFileAtomically(other / "PermanentStore" / "right.html", "old"));
    cache.setStoragePath(other);
    EXPECT_TRUE(fs::is_empty(folder / "SessionStore"));
    // The kept entry's body and headers are still there.
    EXPECT_EQ(filesIn(folder / "PermanentStore").size(), 2u);
    EXPECT_TRUE(fs::is_empty(other / "SessionStore"));
    EXPECT_TRUE(fs::exists(other / "PermanentStore" / "right.html"));
    // The session entry went with the old session store.
    EXPECT_FALSE(cache.cachedResponseHeadersForURL(page));

    cache.setStoragePath(folder);
    // Back in the first folder the permanent entry is found again, but the session one is not.
    EXPECT_TRUE(cache.cachedResponseHeadersForURL(kept));
    EXPECT_FALSE(cache.cachedResponseHeadersForURL(page));
    fetch("/page.php", 0, NetCacheStoragePermanent);
    // Both files are removed, and after that neither path lookup returns anything.
    cache.removeCachedDataForURL(page);
    EXPECT_FALSE(cache.pathToCachedResponseHeadersForURL(page));
    EXPECT_FALSE(cache.pathToCachedResponseDataForURL(page));
    // This empties the permanent store and takes the kept entry with it.
    cache.clearCachedResponsesForStoragePolicy(NetCacheStoragePermanent);
    EXPECT_FALSE(cache.cachedResponseHeadersForURL(kept));
    EXPECT_TRUE(fs::is_empty(folder / "PermanentStore"));

    // Folders that cannot be had raise, naming the folder.
    ASSERT_TRUE(plat::writeFileAtomically(plat::temporaryDirectory() / "taken", "file"));
    struct Case {
        fs::path path;
        const char* name;
    };
    // A file in the way gives FileExistsAtCachePath, and a missing parent gives
    // FailedToCreateCacheDirectory rather than being created.
    for (auto& entry : std::vector<Case> { { plat::temporaryDirectory() / "taken", "FileExistsAtCachePath" },
             { plat::temporaryDirectory() / "no" / "parent", "FailedToCreateCacheDirectory" } }) {
        try {
            cache.setStoragePath(entry.path);
            // Reached only if setStoragePath did not throw.
            ADD_FAILURE() << entry.name;
        } catch (const plat::Exception& exception) {
            EXPECT_EQ(exception.name(), entry.name);
            EXPECT_NE(exception.reason().find(entry.path.string()), std::string::npos) << exception.reason();
        }
    }
}

TEST_F(NetDownloadCacheTest, TheSharedCacheLivesInTheCachesFolderAndClearsWithTheSession)
{
    auto& shared = NetDownloadCache::sharedCache();
    // Each call returns the same instance.
    EXPECT_EQ(&shared, &NetDownloadCache::sharedCache());
    EXPECT_EQ(shared.storagePath(), plat::cachesDirectory() / "NetHTTPRequestCache");
    // Requests made without a cache use the default set here.
    NetHTTPRequest::setDefaultCache(&shared);
    auto request = NetHTTPRequest::requestWithURL(plat::URL::create(server.url("/page.php")));
    request->startSynchronous();
    auto url = *plat::URL::create(server.url("/page.php"));
    EXPECT_TRUE(shared.cachedResponseHeadersForURL(url));
    // clearSession also removes the shared cache's session entries.
    NetHTTPRequest::clearSession();
    EXPECT_FALSE(shared.cachedResponseHeadersForURL(url));
    // Unset so that later requests do not fall back to the shared cache.
    NetHTTPRequest::setDefaultCache(nullptr);
}

TEST_F(NetDownloadCacheTest, ExpiryFromMaxAgeOrExpires)
{
    // max-age 60 wins over an Expires an hour after now. max-age=0 falls back to that Expires,
    // giving 3,600 s. No header gives no expiry, and secondsToCache 10 overrides max-age 60.
    struct Case {
        const char* cacheControl;
        const char* expires;
        double secondsToCache;
        std::optional<double> expected; // seconds after now
    };
    // 1 700 000 000 is Tue, 14 Nov 2023 22:13:20 GMT.
    for (auto& entry : std::vector<Case> { { "max-age=60", "Tue, 14 Nov 2023 23:13:20 GMT", 0, 60 },
             { "max-age=0", "Tue, 14 Nov 2023 23:13:20 GMT", 0, 3600 }, { "public, max-age=300", nullptr, 0, 300 },
             { nullptr, nullptr, 0, std::nullopt }, { "max-age=60", nullptr, 10, 10 } }) {
        server.route("/expiry", [entry](const HttpTestRequest&) {
            auto reply = HttpTestReply::text("e");
            if (entry.cacheControl)
                reply.header("Cache-Control", entry.cacheControl);
            if (entry.expires)
                reply.header("Expires", entry.expires);
            return reply;
        });
        // NoRead makes every case load from the server, so the stored entry reflects that case's
        // headers.
        auto request = NetHTTPRequest::requestWithURL(plat::URL::create(server.url("/expiry")), &cache, NetCachePolicyNoRead);
        request->setSecondsToCache(entry.secondsToCache);
        request->startSynchronous();
        // Computed from the request's response headers and measured here from the fixture's now.
        auto expiry = cache.expiryDateForRequest(*request, entry.secondsToCache);
        ASSERT_EQ(expiry.has_value(), entry.expected.has_value()) << (entry.cacheControl ? entry.cacheControl : "-");
        if (expiry) {
            EXPECT_DOUBLE_EQ(expiry->timeIntervalSinceDate(now), *entry.expected);
        }
        // A stored entry without an expiry is never current while headers are respected.
        auto probe = NetHTTPRequest::requestWithURL(plat::URL::create(server.url("/expiry")), &cache);
        EXPECT_EQ(cache.isCachedDataCurrentForRequest(*probe), entry.expected.has_value());
    }
}
