/*
 * Tests the shared FdImageCache, which keeps up to twenty images by URL and drops the least
 * recently used one to make room. The instance is process-wide, so the fixture flushes it before
 * and after each test. Each image's width is the character code of the letter in its address, so a
 * read tells which image came back, and widthAt returns 0 for a miss.
 */
#include "src/feedback/FdImageCache.hpp"

#include <gtest/gtest.h>

namespace {

// Images told apart by their width.
plat::Image imageOfWidth(int width)
{
    return plat::Image(width, 1, plat::PixelLayout::RGBA, plat::Data(std::size_t(width) * 4, 0xff));
}

std::string address(char letter)
{
    return std::string("http://avatars.example.com/") + letter + ".png";
}

int widthAt(FdImageCache& cache, char letter)
{
    std::optional<plat::Image> image = cache.imageForURL(address(letter));
    return image ? image->pixelWidth() : 0;
}

class FdImageCacheTest : public testing::Test {
protected:
    void SetUp() override { cache.flush(); }
    void TearDown() override { cache.flush(); }

    void storeAToT()
    {
        // Stores A to T in order, filling all twenty slots with A the oldest.
        for (char letter = 'A'; letter <= 'T'; ++letter)
            cache.setImage(imageOfWidth(letter), address(letter));
    }

    FdImageCache& cache { FdImageCache::sharedInstance() };
};

TEST_F(FdImageCacheTest, TheLeastRecentlyUsedGoesWhenFull)
{
    storeAToT();
    ASSERT_EQ(cache.count(), 20u);
    cache.setImage(imageOfWidth('U'), address('U'));
    EXPECT_EQ(cache.count(), 20u);
    EXPECT_EQ(widthAt(cache, 'A'), 0);
    EXPECT_EQ(widthAt(cache, 'B'), 'B');
    EXPECT_EQ(widthAt(cache, 'U'), 'U');
}

TEST_F(FdImageCacheTest, AReadKeepsAnImage)
{
    storeAToT();
    // Reading A makes it the newest, so storing U evicts B instead.
    EXPECT_EQ(widthAt(cache, 'A'), 'A');
    cache.setImage(imageOfWidth('U'), address('U'));
    EXPECT_EQ(widthAt(cache, 'B'), 0);
    EXPECT_EQ(widthAt(cache, 'A'), 'A');
    // A miss changes nothing: C is still the next to go.
    EXPECT_EQ(widthAt(cache, 'Z'), 0);
    cache.setImage(imageOfWidth('V'), address('V'));
    EXPECT_EQ(widthAt(cache, 'C'), 0);
    EXPECT_EQ(widthAt(cache, 'D'), 'D');
}

TEST_F(FdImageCacheTest, StoringAgainReplacesWithoutEvictingAndRefreshes)
{
    storeAToT();
    // Replacing A keeps the count at twenty and makes A the newest, so U then evicts B.
    cache.setImage(imageOfWidth(99), address('A'));
    EXPECT_EQ(cache.count(), 20u);
    EXPECT_EQ(widthAt(cache, 'T'), 'T');
    cache.setImage(imageOfWidth('U'), address('U'));
    EXPECT_EQ(widthAt(cache, 'A'), 99);
    EXPECT_EQ(widthAt(cache, 'B'), 0);
}

TEST_F(FdImageCacheTest, FlushEmptiesIt)
{
    storeAToT();
    cache.flush();
    EXPECT_EQ(cache.count(), 0u);
    for (char letter = 'A'; letter <= 'T'; ++letter)
        EXPECT_EQ(widthAt(cache, letter), 0) << letter;
    // Still usable, with room for twenty again.
    storeAToT();
    EXPECT_EQ(widthAt(cache, 'A'), 'A');
}

}
