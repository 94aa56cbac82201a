/*
 * Tests IndexSet as a set of unsigned indices kept as merged ascending ranges. It covers adding
 * and removing, counts and positions, the kNotFound marker, indices at the very top of the index
 * space, contiguity and set difference.
 */
#include "platform/core/IndexSet.hpp"

#include <gtest/gtest.h>

using plat::IndexSet;
using plat::kNotFound;
using plat::Range;

TEST(IndexSet, KeepsMembersAsMergedAscendingRanges)
{
    IndexSet set;
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.firstIndex(), kNotFound);
    EXPECT_EQ(set.lastIndex(), kNotFound);
    EXPECT_EQ(kNotFound, 0x7FFFFFFFu);

    set.add(7);
    // A Range is a start and a length, so {1, 3} adds 1, 2 and 3.
    set.addRange({ 1, 3 });
    set.add(4); // touches 1-3: one range
    set.add(4);
    EXPECT_EQ(set.description(), "(1-4, 7)");
    EXPECT_EQ(set.count(), 5u);
    EXPECT_EQ(set.firstIndex(), 1u);
    EXPECT_EQ(set.lastIndex(), 7u);
    EXPECT_EQ(set.indices(), (std::vector<std::uint32_t> { 1, 2, 3, 4, 7 }));

    // {5, 2} adds 5 and 6, joining 1-4 and 7 into the single range {1, 7}.
    set.addRange({ 5, 2 }); // fills the gap
    EXPECT_EQ(set.ranges(), (std::vector<Range> { { 1, 7 } }));
    set.remove(3); // splits
    // {6, 10} removes 6 through 15.
    set.removeRange({ 6, 10 });
    EXPECT_EQ(set.description(), "(1-2, 4-5)");
    EXPECT_TRUE(set.contains(5));
    EXPECT_FALSE(set.contains(3));
    EXPECT_FALSE(set.contains(0));
    EXPECT_TRUE(set.containsRange({ 4, 2 }));
    EXPECT_FALSE(set.containsRange({ 2, 3 }));
    // The members below 5 are 1, 2 and 4, giving 3; positions count from zero over 1, 2, 4 and 5.
    EXPECT_EQ(set.countBelow(5), 3u);
    EXPECT_EQ(set.countBelow(0), 0u);
    EXPECT_EQ(set.indexAtPosition(2), 4u);
    EXPECT_EQ(set.indexAtPosition(3), 5u);
    EXPECT_EQ(set.indexAtPosition(4), kNotFound);
}

TEST(IndexSet, ReachesTheTopOfTheIndexSpaceWithoutWrapping)
{
    IndexSet set;
    // 0xFFFFFFFF lies above kNotFound and must still be a member.
    set.add(0xFFFFFFFF);
    set.add(0xFFFFFFFE);
    EXPECT_EQ(set.count(), 2u);
    EXPECT_EQ(set.lastIndex(), 0xFFFFFFFFu);
    EXPECT_TRUE(set.contains(0xFFFFFFFF));
    EXPECT_FALSE(set.contains(0));
    set.remove(0xFFFFFFFF);
    EXPECT_EQ(set.lastIndex(), 0xFFFFFFFEu);
}

TEST(IndexSet, ContiguityAndTheSetOutsideAnother)
{
    struct Case {
        IndexSet set;
        bool contiguous;
    };
    const Case cases[] = {
        { {}, true },
        { { 4 }, true },
        { { 2, 3, 4 }, true },
        { { 2, 4 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.set.isContiguous(), c.contiguous) << c.set.description();

    const IndexSet current { 3, 4, 5, 6 };
    const IndexSet next { 5, 6, 7, 8 };
    // The result holds the members of the receiver that the argument lacks: {3-6} minus {5-8}
    // leaves 3-4.
    EXPECT_EQ(current.indexesOutside(next).description(), "(3-4)");
    EXPECT_EQ(next.indexesOutside(current).description(), "(7-8)");
    EXPECT_EQ(current.indexesOutside({}).description(), current.description());
    EXPECT_TRUE(current.indexesOutside(current).isEmpty());
}
