/*
 * Checks how the in-memory response cache prunes entries. Entries go least recently used first. A
 * store or a lower capacity prunes until the bodies fit. An entry with a recent reservation date
 * outlives newer ones. Each test drives time with a virtual clock so use and reservation dates are
 * exact, builds HTTP 200 entries with bodies of a chosen size, and reads the cache back through
 * its responses map and total data size. The last test checks the text that the cache and its
 * entries describe themselves with.
 */
#include "src/google/fetcher/FtURLCache.hpp"

#include "platform/net/HTTPURLResponse.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

// Every test URL shares one host, so two requests match in the cache exactly when their paths
// match.
plat::URLRequest requestFor(const std::string& path)
{
    return plat::URLRequest(*plat::URL::create("http://clips.example.com" + path));
}

// A size of zero gives an entry with no body at all rather than an empty body, which is the case
// the budget test counts as free.
std::shared_ptr<FtCachedURLResponse> entryOfSize(const std::string& path, std::size_t bytes)
{
    auto response = std::make_shared<plat::HTTPURLResponse>(*plat::URL::create("http://clips.example.com" + path), 200,
        plat::HTTPHeaderFields {});
    return std::make_shared<FtCachedURLResponse>(response,
        bytes ? std::optional(plat::Data(bytes, 'x')) : std::nullopt);
}

// Turns the cache's URL-string keys back into paths, so assertions compare sets and do not depend
// on the map's order.
std::set<std::string> cachedPaths(const FtURLCache& cache)
{
    std::set<std::string> paths;
    for (const auto& [url, entry] : cache.responses())
        paths.insert(plat::URL::create(url)->path());
    return paths;
}

}

TEST(FtURLCache, PrunesTheLeastRecentlyUsedFirstAsLookupsMoveThem)
{
    lctest::VirtualClock clock;
    FtURLCache cache(1000);
    cache.storeCachedResponse(entryOfSize("/a", 300), requestFor("/a"));
    clock.advance(1);
    cache.storeCachedResponse(entryOfSize("/b", 300), requestFor("/b"));
    clock.advance(1);
    cache.storeCachedResponse(entryOfSize("/c", 300), requestFor("/c"));
    clock.advance(1);
    // /a is now the most recently used; /b the oldest.
    ASSERT_TRUE(cache.cachedResponseForRequest(requestFor("/a")));
    EXPECT_EQ(cache.totalDataSize(), 900u);

    // 900 bytes plus 300 would make 1200, over the 1000 capacity, so /b goes: it was stored at
    // tick 1 and never looked up since. The total stays at 900.
    cache.storeCachedResponse(entryOfSize("/d", 300), requestFor("/d"));
    EXPECT_EQ(cachedPaths(cache), (std::set<std::string> { "/a", "/c", "/d" }));
    EXPECT_EQ(cache.totalDataSize(), 900u);

    // Within one tick of the clock the order of use still counts.
    cache.cachedResponseForRequest(requestFor("/c"));
    // These lookups happen at tick 3, the same tick at which /d was stored. Only the order of use
    // makes /d older than /c and /a, so /d is the entry pruned to make room for /e.
    cache.cachedResponseForRequest(requestFor("/a"));
    cache.storeCachedResponse(entryOfSize("/e", 300), requestFor("/e"));
    EXPECT_EQ(cachedPaths(cache), (std::set<std::string> { "/a", "/c", "/e" }));
}

TEST(FtURLCache, AReservedEntrySurvivesPruningUntilItsReservationIsOld)
{
    lctest::VirtualClock clock;
    FtURLCache cache(1000);
    cache.storeCachedResponse(entryOfSize("/first", 600), requestFor("/first"));
    cache.cachedResponseForRequest(requestFor("/first"))->setReservationDate(clock.now());
    // After 59 ticks the reservation still protects /first; one more tick, at 60, and it no longer
    // does.
    clock.advance(59);
    // The newer entry goes instead of the reserved older one.
    cache.storeCachedResponse(entryOfSize("/second", 500), requestFor("/second"));
    // 600 plus 500 is over 1000. With /first reserved, the newcomer /second is dropped instead,
    // leaving 600 bytes.
    EXPECT_EQ(cachedPaths(cache), (std::set<std::string> { "/first" }));
    EXPECT_EQ(cache.totalDataSize(), 600u);

    clock.advance(1);
    cache.storeCachedResponse(entryOfSize("/third", 500), requestFor("/third"));
    // Now the reservation has aged out, so /first is pruned as the older entry and /third alone
    // holds 500 bytes.
    EXPECT_EQ(cachedPaths(cache), (std::set<std::string> { "/third" }));
    EXPECT_EQ(cache.totalDataSize(), 500u);
}

TEST(FtURLCache, KeepsBodiesWithinTheBudgetAndBodylessEntriesFree)
{
    lctest::VirtualClock clock;
    FtURLCache cache(1000);
    // A cache built with no argument gets a capacity of one mebibyte.
    EXPECT_EQ(FtURLCache().memoryCapacity(), 1024u * 1024u);

    // Entries without a body never count against the capacity.
    for (int i = 0; i < 20; ++i)
        cache.storeCachedResponse(entryOfSize("/empty" + std::to_string(i), 0), requestFor("/empty" + std::to_string(i)));
    cache.storeCachedResponse(entryOfSize("/full", 999), requestFor("/full"));
    // Twenty bodyless entries plus /full make 21 entries, yet only /full's 999 bytes count, and
    // 999 is under the 1000 capacity, so it is kept.
    EXPECT_EQ(cache.responses().size(), 21u);
    EXPECT_EQ(cache.totalDataSize(), 999u);

    // A body of exactly the capacity is not kept, and the URL's old entry goes.
    cache.storeCachedResponse(entryOfSize("/full", 1000), requestFor("/full"));
    EXPECT_FALSE(cache.cachedResponseForRequest(requestFor("/full")));
    // Neither /full body remains, so nothing is counted.
    EXPECT_EQ(cache.totalDataSize(), 0u);

    cache.storeCachedResponse(entryOfSize("/old", 400), requestFor("/old"));
    clock.advance(1);
    cache.storeCachedResponse(entryOfSize("/new", 400), requestFor("/new"));
    // A smaller capacity prunes at once, oldest first.
    cache.setMemoryCapacity(500);
    EXPECT_FALSE(cache.cachedResponseForRequest(requestFor("/old")));
    EXPECT_TRUE(cache.cachedResponseForRequest(requestFor("/new")));
    // 800 bytes against a capacity of 500: dropping /old alone brings the total down to 400.
    EXPECT_EQ(cache.totalDataSize(), 400u);

    cache.removeCachedResponseForRequest(requestFor("/new"));
    // Removing an entry takes its bytes out of the total as well.
    EXPECT_EQ(cache.totalDataSize(), 0u);
    cache.removeAllCachedResponses();
    EXPECT_TRUE(cache.responses().empty());
}

TEST(FtURLCache, DescriptionsShowSizesDatesAndReservations)
{
    // The clock starts at 100, which is why the use date prints as 100.000.
    lctest::VirtualClock clock(100);
    FtURLCache cache;
    cache.storeCachedResponse(entryOfSize("/a", 3), requestFor("/a"));
    auto entry = cache.cachedResponseForRequest(requestFor("/a"));
    EXPECT_NE(entry->description().find("{bytes:3 useDate:100.000}"), std::string::npos) << entry->description();
    entry->setReservationDate(100.5);
    EXPECT_NE(entry->description().find(" resDate:100.500}"), std::string::npos) << entry->description();
    // An entry with no body describes its size as nil, not 0.
    EXPECT_EQ(entryOfSize("/b", 0)->description().find("bytes:nil") != std::string::npos, true);
    // The cache's description lists its entries keyed by their quoted absolute URL.
    EXPECT_NE(cache.description().find("responses:{\"http://clips.example.com/a\" = FtCachedURLResponse"),
        std::string::npos)
        << cache.description();
}
