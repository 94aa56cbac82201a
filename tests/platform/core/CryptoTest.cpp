/*
 * Checks the plat MD5, SHA-1 and HMAC-SHA1 helpers against fixed vectors. Each hex result is
 * compared with the expected text, each raw result with its byte length, and hexString of the raw
 * HMAC must give the same text as the hex helper.
 */
#include "platform/core/Crypto.hpp"

#include <gtest/gtest.h>

TEST(Crypto, DigestsMatchThePublishedVectors)
{
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
    };
    // The third input is built with an explicit length of 3, so its zero byte is hashed instead of
    // ending the string.
    const Case cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b", "4a3dec2d1f8245280855c42db0ee4239f917fdb8" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(plat::md5Hex(c.input), c.md5);
        EXPECT_EQ(plat::sha1Hex(c.input), c.sha1);
        EXPECT_EQ(plat::md5(c.input).size(), 16u);
        EXPECT_EQ(plat::sha1(c.input).size(), 20u);
    }
    // Passing true gives upper-case hex of the same abc digest.
    EXPECT_EQ(plat::md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Crypto, HmacSha1MatchesRfc2202)
{
    struct Case {
        std::string key;
        std::string message;
        const char* hex;
    };
    // The 80-byte key is longer than the hash block, and the last case uses an empty key with an
    // empty message.
    const Case cases[] = {
        { std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "aa4ae5e15272d00e95705637ce8a3b55ed402112" },
        { "", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(plat::hmacSha1Hex(c.key, c.message), c.hex) << c.message;
        auto raw = plat::hmacSha1(c.key, c.message);
        ASSERT_EQ(raw.size(), 20u);
        EXPECT_EQ(plat::hexString(raw), c.hex);
    }
}
