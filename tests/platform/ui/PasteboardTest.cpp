/*
 * Checks that each write to the general pasteboard posts exactly one change notification, naming
 * the types it added and, when there were any, the types it removed. The same checks confirm that
 * the change count goes up with every write.
 */
#include "platform/ui/Pasteboard.hpp"
#include "platform/core/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <vector>

using plat::Pasteboard;
using plat::Value;

// The general pasteboard is shared, so this test expects it to start out empty.
TEST(Pasteboard, EachChangePostsOnceWithTheTypesAddedAndRemoved)
{
    auto& pasteboard = Pasteboard::general();
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_TRUE(pasteboard.types().empty());

    std::vector<plat::Notification> posted;
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(Pasteboard::kChangedNotification,
        [&](const plat::Notification& note) { posted.push_back(note); }));

    pasteboard.setString("1234567");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, &pasteboard);
    EXPECT_EQ(posted[0].userInfo[Pasteboard::kChangedTypesAddedKey], Value(plat::Array { "public.utf8-plain-text" }));
    // When nothing was removed, the removed-types key is left out entirely rather than set to an
    // empty array.
    EXPECT_FALSE(posted[0].userInfo.asDictionary().contains(Pasteboard::kChangedTypesRemovedKey));
    EXPECT_EQ(pasteboard.string(), "1234567");
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string> { "public.utf8-plain-text" }));

    // Copying the same text again is a change of its own: a second copy of a
    // PIN must be heard too.
    pasteboard.setString("1234567");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].userInfo[Pasteboard::kChangedTypesAddedKey], Value(plat::Array { "public.utf8-plain-text" }));

    // Writing a PNG replaces the text, so the text type is reported as removed and string()
    // returns nothing.
    pasteboard.setValue(plat::Data { 1, 2, 3 }, "public.png");
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2].userInfo[Pasteboard::kChangedTypesAddedKey], Value(plat::Array { "public.png" }));
    EXPECT_EQ(posted[2].userInfo[Pasteboard::kChangedTypesRemovedKey], Value(plat::Array { "public.utf8-plain-text" }));
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    // Three writes give a change count of 3, including the repeated string.
    EXPECT_EQ(pasteboard.changeCount(), 3);
}
