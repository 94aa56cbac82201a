#include "platform/core/TextEscaping.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

// variant labels the row in the failure trace; escape adapts each function's signature to one
// string in and one out.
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
    // The default leaves reserved URL characters such as / ? # [ ] & = alone. It escapes space,
    // quote, percent, angle brackets and {|}\^`, as the first rows show.
    auto platformDefault = [](std::string_view s) { return plat::percentEscape(s); };
    // Only letters, digits and - . _ ~ stay; every other byte, % included, is escaped, so a%20b
    // becomes a%2520b. percentReencodeUnreserved instead keeps valid escapes, uppercases their hex
    // digits, and escapes a lone %.
    auto unreserved = [](std::string_view s) { return plat::percentEncodeUnreserved(s); };
    // The third argument lists characters forced to be escaped, so = and & become %3D and %26.
    auto formValue = [](std::string_view s) { return plat::percentEscape(s, {}, ":/?#[]@!$ &'()*+,;="); };
    // The second argument lists characters left alone, so the space stays while % still becomes
    // %25.
    auto keepSpace = [](std::string_view s) { return plat::percentEscape(s, " "); };
    // Builds long expected outputs: 60 bytes of a are twenty YWFh groups. base64EncodeInLines
    // rounds the line length up to whole four-character groups, so 6 breaks after 8 characters. 0
    // means no breaks. A full last line ends with a newline, while base64Encode with 8 adds none
    // after its full last line.
    auto repeated = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // length goes in as the capacity, 128, and comes back as the bytes written. Lines hold 72
    // characters and end in CR LF, so 54 input bytes fill one line exactly.
    auto intoBuffer = [](std::string_view s) {
        char buffer[128];
        std::size_t length = sizeof buffer;
        return plat::base64EncodeIntoBuffer(s, buffer, length) ? std::string(buffer, length) : std::string("<fails>");
    };
    auto asText = [](const std::optional<plat::Data>& d) { return d ? std::string(d->begin(), d->end()) : std::string("<none>"); };
    // Lenient decoding stops at the first '=', passes stray characters and newlines, and drops a
    // dangling final character: YWJjZ gives abc.
    auto lenient = [&](std::string_view s) { return asText(plat::base64DecodeLenient(s)); };
    // This reader ignores '=' anywhere and every whitespace kind, but refuses a stray '*' or a
    // dangling final character.
    auto skipping = [&](std::string_view s) { return asText(plat::base64DecodeSkippingWhitespaceAndPadding(s)); };
    // This reader accepts '=' inside the text, CR LF and a dangling final character, but refuses
    // '=' after a dangling character, vertical tab and '*'.
    auto checking = [&](std::string_view s) { return asText(plat::base64DecodeCheckingPadding(s)); };

    // Form parameters turn space into + and a literal + into %2B. In the forced-reserved variant,
    // encoding 5, the number iso-8859-1 maps to, writes é as the single byte %E9. Encoding 4
    // writes é as its UTF-8 bytes, and with 1 the euro sign gives none. The non-printable variant
    // keeps space and ~ but refuses invalid UTF-8.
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
        { "unreserved (platform plus reserved)", plat::percentEncodeUnreserved, "a b/c?d=e&f+g", "a%20b%2Fc%3Fd%3De%26f%2Bg" },
        { "unreserved (platform plus reserved)", plat::percentEncodeUnreserved, "!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D" },
        { "unreserved (platform plus reserved)", plat::percentEncodeUnreserved, "-._~caf\xC3\xA9", "-._~caf%C3%A9" },
        { "form parameter", plat::percentEscapeFormParameter, "a b&c", "a+b%26c" },
        { "form field in encoding", [](std::string_view s) { return plat::percentEscapeInEncodingForcingReserved(s, 4).value_or("<none>"); }, "a b=1&2~\"<>%{}|\\^`-._\xC3\xA9", "a%20b%3D1%262%7E%22%3C%3E%25%7B%7D%7C%5C%5E%60-._%C3%A9" },
        { "form field in encoding", [](std::string_view s) { return plat::percentEscapeInEncodingForcingReserved(s, 5).value_or("<none>"); }, "caf\xC3\xA9", "caf%E9" },
        { "form field in encoding", [](std::string_view s) { return plat::percentEscapeInEncodingForcingReserved(s, 1).value_or("<none>"); }, "\xE2\x82\xAC", "<none>" },
        { "keeping marks", plat::percentEscapeKeepingMarks, "a b;/?:@&=$+,", "a%20b%3B%2F%3F%3A%40%26%3D%24%2B%2C" },
        { "keeping marks", plat::percentEscapeKeepingMarks, "!*'()~{}<>\"%\xC3\xA9", "!*'()~%7B%7D%3C%3E%22%25%C3%A9" },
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
        // The OAuth and URL text variants: URLEncodedString is the unreserved rule.
        { "URLEncodedString", unreserved, "a%20b", "a%2520b" },
        { "URLEncodedString", unreserved, "a/b c", "a%2Fb%20c" },
        { "reencoded", plat::percentReencodeUnreserved, "a%20b", "a%20b" },
        { "reencoded", plat::percentReencodeUnreserved, "a b+c", "a%20b%2Bc" },
        { "reencoded", plat::percentReencodeUnreserved, "%c3%a9~", "%C3%A9~" },
        { "reencoded", plat::percentReencodeUnreserved, "100%", "100%25" },
        { "unescape", [](std::string_view s) { return plat::percentUnescape(s).value_or("<none>"); }, "a+b%2B", "a+b+" },
        { "form unescape", [](std::string_view s) { return plat::formUnescape(s).value_or("<none>"); }, "a+b%2B%20c", "a b+ c" },
        { "form unescape", [](std::string_view s) { return plat::formUnescape(s).value_or("<none>"); }, "%zz", "<none>" },
        { "base64 in lines of 0", [](std::string_view s) { return plat::base64EncodeInLines(s, 0); }, "abc", "YWJj" },
        { "base64 in lines of 80", [](std::string_view s) { return plat::base64EncodeInLines(s, 80); }, std::string(60, 'a'), repeated("YWFh", 20) + "\n" },
        { "base64 in lines of 6", [](std::string_view s) { return plat::base64EncodeInLines(s, 6); }, "abcdefghi", "YWJjZGVm\nZ2hp" },
        { "base64 in lines of 4", [](std::string_view s) { return plat::base64EncodeInLines(s, 4); }, "ab", "YWI=\n" },
        { "base64 into buffer", intoBuffer, std::string(54, 'a'), repeated("YWFh", 18) + "\r\n" },
        { "base64 into buffer", intoBuffer, std::string(55, 'a'), repeated("YWFh", 18) + "\r\nYQ==" },
        { "base64 into buffer", intoBuffer, "a", "YQ==" },
        { "base64 into buffer", intoBuffer, "", "" },
        { "base64 of non-empty text", [](std::string_view s) { return plat::base64EncodeNonEmptyText(s).value_or("<none>"); }, "abc", "YWJj" },
        { "base64 of non-empty text", [](std::string_view s) { return plat::base64EncodeNonEmptyText(s).value_or("<none>"); }, "", "<none>" },
        // Three readers of padding inside the text and of stray characters.
        { "decode lenient", lenient, "YW=Jj", "a" },
        { "decode lenient", lenient, "YW*J\nj", "abc" },
        { "decode lenient", lenient, "YWI", "ab" },
        { "decode lenient", lenient, "YWJjZ", "abc" },
        { "decode skipping padding", skipping, "YW=Jj", "abc" },
        { "decode skipping padding", skipping, "YW\r\n\v\f\tJ j", "abc" },
        { "decode skipping padding", skipping, "YW*Jj", "<none>" },
        { "decode skipping padding", skipping, "YWJjZ", "<none>" },
        { "decode skipping padding", skipping, "YWI", "ab" },
        { "decode skipping padding", skipping, "", "" },
        { "decode checking padding", checking, "YQ==", "a" },
        { "decode checking padding", checking, "YW=Jj", "abc" },
        { "decode checking padding", checking, "YWJjZ=", "<none>" },
        { "decode checking padding", checking, "YWJjZ", "abc" },
        { "decode checking padding", checking, "YW\vJj", "<none>" },
        { "decode checking padding", checking, "YW*Jj", "<none>" },
        { "decode checking padding", checking, "YW\r\nJj", "abc" },
    };
    // Rows share one EXPECT, so the trace names the variant and input of a failing row.
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + ": " + c.input);
        EXPECT_EQ(c.escape(c.input), c.expected);
    }
}

TEST(TextEscaping, UnescapeRejectsMalformedEscapesAndInvalidUtf8)
{
    // Each % needs two hex digits, and the result must be valid UTF-8, so %FF alone and an encoded
    // surrogate are refused. Plus signs stay as they are, unlike formUnescape.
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
    // All 256 byte values, encoded in 76-character lines, must read back, so the line breaks are
    // passed over.
    EXPECT_EQ(text(plat::base64DecodeLenient(plat::base64Encode(all, 76))), all);
}

TEST(TextEscaping, Base64IntoTooSmallBufferWritesNothing)
{
    char buffer[8] = "xxxxxxx";
    std::size_t capacity = 3;
    // 'a' needs 4 characters and only 3 are offered; the failure must leave both capacity and
    // buffer unchanged.
    EXPECT_FALSE(plat::base64EncodeIntoBuffer("a", buffer, capacity));
    EXPECT_EQ(capacity, 3u);
    EXPECT_STREQ(buffer, "xxxxxxx");
    // A line of 72 characters needs room for its CR LF too.
    char line[80];
    // 54 bytes give 72 characters plus CR LF, 74 in all, so 73 fails, and 74 succeeds with
    // capacity set to the length written.
    capacity = 73;
    EXPECT_FALSE(plat::base64EncodeIntoBuffer(std::string(54, 'a'), line, capacity));
    capacity = 74;
    EXPECT_TRUE(plat::base64EncodeIntoBuffer(std::string(54, 'a'), line, capacity));
    EXPECT_EQ(capacity, 74u);
}

TEST(TextEscaping, QueryDictionariesAndQueryStrings)
{
    // Pairs without '=' and pairs whose value holds '=' are dropped. Values are form-unescaped, so
    // + becomes space and %2B becomes +.
    EXPECT_EQ(plat::formQueryDictionary("a=1&b&c=x%20y+z&d=e=f&p=a%2Bb"),
        (plat::Dictionary { { "a", "1" }, { "c", "x y z" }, { "p", "a+b" } }));
    EXPECT_TRUE(plat::formQueryDictionary("").empty());
    // The token reader also drops a bare name, decodes %2F, and leaves + as is.
    EXPECT_EQ(plat::oauthTokenResponseDictionary("oauth_token=a%2Fb&flag&oauth_token_secret=s+t"),
        (plat::Dictionary { { "oauth_token", "a/b" }, { "oauth_token_secret", "s+t" } }));
    // Pairs keep insertion order, q before n, and values use the unreserved escaping, so space and
    // / become %20 and %2F.
    EXPECT_EQ(plat::queryStringFromDictionary(plat::Dictionary { { "q", "a b/c" }, { "n", "1" } }), "q=a%20b%2Fc&n=1");
}
