/*
 * Checks that the array helpers return the first element or a random one that in 300 draws covers
 * all three letters, and null for an empty array.
 */
#include "src/widgets/WkArrayCategory.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(WkArrayCategory, PicksElementsAndAnswersNullWhenEmpty)
{
    plat::Array letters { "a", "b", "c" };
    EXPECT_EQ(WkCategory::firstObject(letters), plat::Value("a"));
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i)
        seen.insert(WkCategory::randomObject(letters).asString());
    EXPECT_EQ(seen, (std::set<std::string> { "a", "b", "c" }));

    EXPECT_TRUE(WkCategory::firstObject({}).isNull());
    EXPECT_TRUE(WkCategory::randomObject({}).isNull());
}

}
