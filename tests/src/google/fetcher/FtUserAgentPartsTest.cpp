/*
 * Checks the user-agent helpers. FtTokenSafeString keeps only characters a token may hold, with a
 * plain space becoming an underscore. The app identifier joins the main bundle's identifier and
 * version, and it is fixed by the first call.
 */
#include "src/google/fetcher/FtUserAgentParts.hpp"

#include <gtest/gtest.h>

TEST(FtUserAgentParts, TokenSafeStringsKeepOnlyWhatAUserAgentTokenMayHold)
{
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> safe;
    };
    // Separators and control characters vanish, and so do the line separator and the no-break
    // space. A plain space becomes an underscore, accented letters stay, and nullopt stays
    // nullopt.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "", "" },
        { "My App", "My_App" },
        { "a(b)<c>@d,e;f:g\\h\"i/j[k]l?m=n{o}p", "abcdefghijklmnop" },
        { "tab\tline\nbreak\r\u2028end", "tablinebreakend" },
        { "Caf\u00e9 \u00a0x", "Caf\u00e9_x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(FtTokenSafeString(c.text), c.safe);
    }
}

TEST(FtUserAgentParts, IdentifiersAreComputedOnceFromTheFirstBundle)
{
    std::string system = FtDeviceSystemVersionString();
    ASSERT_NE(system.find('/'), std::string::npos);
    EXPECT_EQ(system.find(' '), std::string::npos);

    const plat::Bundle& main = plat::Bundle::main();
    std::string expected = FtTokenSafeString(main.bundleIdentifier()).value_or("");
    ASSERT_FALSE(expected.empty());
    auto version = main.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
    if (version && !version->empty())
        expected += "/" + *FtTokenSafeString(version);
    EXPECT_EQ(FtAppIdentifierString(), expected);

    plat::Bundle other(std::filesystem::temp_directory_path());
    // Another bundle gets the same answer, because the first result is kept.
    EXPECT_EQ(FtAppIdentifierString(&other), expected);
}
