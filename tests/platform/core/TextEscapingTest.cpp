#include "platform/core/TextEscaping.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct EscapeCase {
    const char* variant;
    std::function<std::string(std::string_view)> escape;
    std::string input;
    std::string expected;
};

}

// Every escaping variant of the system, side by side. New variants add rows.
TEST(TextEscaping, VariantsSideBySide)
{
    auto platformDefault = [](std::string_view s) { return plat::percentEscape(s); };
    auto unreserved = [](std::string_view s) { return plat::percentEncodeUnreserved(s); };
    auto formValue = [](std::string_view s) { return plat::percentEscape(s, {}, ":/?#[]@!$ &'()*+,;="); };
    auto keepSpace = [](std::string_view s) { return plat::percentEscape(s, " "); };

    const EscapeCase cases[] = {
        { "platform", platformDefault, "a b\"c%d<e>", "a%20b%22c%25d%3Ce%3E" },
        { "platform", platformDefault, "/path?x=1&y=#frag[0]", "/path?x=1&y=#frag[0]" },
        { "platform", platformDefault, "caf\xC3\xA9", "caf%C3%A9" },
        { "platform", platformDefault, "{|}\\^`", "%7B%7C%7D%5C%5E%60" },
        { "platform leaving space", keepSpace, "a b%", "a b%25" },
        { "platform plus reserved", formValue, "a b=1&2", "a%20b%3D1%262" },
        { "unreserved", unreserved, "Ladies + Gentlemen", "Ladies%20%2B%20Gentlemen" },
        { "unreserved", unreserved, "-._~AZaz09", "-._~AZaz09" },
        { "unreserved", unreserved, "!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D" },
        { "unreserved", unreserved, "\xE2\x82\xAC", "%E2%82%AC" },
        { "reserved", plat::percentEscapeReserved, "a b/c?d=e&f+g", "a%20b%2Fc%3Fd%3De%26f%2Bg" },
        { "reserved", plat::percentEscapeReserved, "!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D" },
        { "reserved", plat::percentEscapeReserved, "-._~caf\xC3\xA9", "-._~caf%C3%A9" },
        { "form parameter", plat::percentEscapeFormParameter, "a b&c", "a+b%26c" },
        { "form parameter", plat::percentEscapeFormParameter, "1+1 = 2", "1%2B1+%3D+2" },
        { "non-printable", [](std::string_view s) { return plat::percentEncodeNonPrintable(s).value_or("<none>"); }, "my clip.mov", "my clip.mov" },
        { "non-printable", [](std::string_view s) { return plat::percentEncodeNonPrintable(s).value_or("<none>"); }, "a%b", "a%25b" },
        { "non-printable", [](std::string_view s) { return plat::percentEncodeNonPrintable(s).value_or("<none>"); }, "\xC3\xA9\t\x7F~", "%C3%A9%09%7F~" },
        { "non-printable", [](std::string_view s) { return plat::percentEncodeNonPrintable(s).value_or("<none>"); }, "bad\xFF", "<none>" },
        { "base64", [](std::string_view s) { return plat::base64Encode(s); }, "abc", "YWJj" },
        { "base64", [](std::string_view s) { return plat::base64Encode(s); }, "a", "YQ==" },
        { "base64", [](std::string_view s) { return plat::base64Encode(s); }, "ab", "YWI=" },
        { "base64", [](std::string_view s) { return plat::base64Encode(s); }, "", "" },
        { "base64 lines of 8", [](std::string_view s) { return plat::base64Encode(s, 8); }, "abcdefghijkl", "YWJjZGVm\nZ2hpamts" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + ": " + c.input);
        EXPECT_EQ(c.escape(c.input), c.expected);
    }
}

TEST(TextEscaping, UnescapeRejectsMalformedEscapesAndInvalidUtf8)
{
    EXPECT_EQ(plat::percentUnescape("a%20b%C3%A9"), "a b\xC3\xA9");
    EXPECT_EQ(plat::percentUnescape("100%"), std::nullopt);
    EXPECT_EQ(plat::percentUnescape("%4"), std::nullopt);
    EXPECT_EQ(plat::percentUnescape("%zz"), std::nullopt);
    EXPECT_EQ(plat::percentUnescape("%FF"), std::nullopt);
    EXPECT_EQ(plat::percentUnescape("%ED%A0%80"), std::nullopt); // an encoded surrogate
}

TEST(TextEscaping, LenientBase64Decoding)
{
    auto text = [](const plat::Data& d) { return std::string(d.begin(), d.end()); };
    EXPECT_EQ(text(plat::base64DecodeLenient("YWJj")), "abc");
    EXPECT_EQ(text(plat::base64DecodeLenient("YW\nJj ZA==")), "abcd");
    EXPECT_EQ(text(plat::base64DecodeLenient("YW=Jj")), "a"); // the first '=' ends the data
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(text(plat::base64DecodeLenient(plat::base64Encode(all, 76))), all);
}
