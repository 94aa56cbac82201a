/*
 * Checks that newUUIDString yields 36-character upper-case hex texts with the version-4 and
 * variant digits in place, that 100 draws are all distinct, and that UUID::string begins with the
 * first byte in hex.
 */
#include "platform/core/UUID.hpp"

#include "platform/core/Log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(UUID, RandomVersionFourTextsThatDiffer)
{
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string text = plat::newUUIDString();
        EXPECT_EQ(text.size(), 36u);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
    auto uuid = plat::UUID::random();
    EXPECT_EQ(uuid.string().substr(0, 2), plat::format("%02X", uuid.bytes()[0]));
}
