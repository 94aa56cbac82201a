/*
 * Tests for plat::Bundle: where the main bundle's resources are found, and how resource paths are
 * looked up by name, type and subfolder. They also cover reading Info.plist into the info
 * dictionary, including an empty dictionary and a log entry when the file is malformed. The last
 * test covers localized string lookup from the language folder and then the root, with parsing of
 * the strings format and fallback values. All the fake bundles are written under
 * lctest::testHome(). Changes to the environment made with setenv are never undone, so they stay
 * in effect for the rest of the process.
 */
#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(Bundle, MainBundleIsTheSourceResourcesWithItsInfoList)
{
    // main() hands back a reference, so every call shares one instance instead of each caller
    // building its own.
    auto& bundle = plat::Bundle::main();
    EXPECT_EQ(bundle.resourcePath(), lctest::sourceDir() / "resources");
    EXPECT_TRUE(bundle.bundleIdentifier().has_value());
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("CFBundleDisplayName").isString());
    // The first URL scheme of the first URL type is the application's return address.
    auto& scheme = bundle.objectForInfoDictionaryKey("CFBundleURLTypes")[0]["CFBundleURLSchemes"][0];
    ASSERT_TRUE(scheme.isString());
    EXPECT_FALSE(scheme.asString().empty());
    EXPECT_EQ(bundle.pathForResource("Info", "plist"), lctest::sourceDir() / "resources/Info.plist");
}

TEST(Bundle, ResourcesByNameTypeAndFolder)
{
    // Builds a fake bundle tree: a folder resource, a file inside a subfolder, and an Info.plist
    // holding only an identifier.
    fs::path root = lctest::testHome() / "Fake";
    fs::create_directories(root / "Settings.bundle");
    fs::create_directories(root / "shaders");
    std::ofstream(root / "shaders/blur.fsh") << "void main() {}";
    std::ofstream(root / "Info.plist") << "<plist><dict><key>CFBundleIdentifier</key><string>test.bundle</string></dict></plist>";

    plat::Bundle bundle(root);
    EXPECT_EQ(bundle.bundleIdentifier(), "test.bundle");
    // A directory counts as a resource when its name and extension match, just as a file does.
    EXPECT_EQ(bundle.pathForResource("Settings", "bundle"), root / "Settings.bundle");
    EXPECT_EQ(bundle.pathForResource("blur", "fsh", "shaders"), root / "shaders/blur.fsh");
    // With an empty type, the extension can be part of the name, and the same file is found.
    EXPECT_EQ(bundle.pathForResource("blur.fsh", "", "shaders"), root / "shaders/blur.fsh");
    // Without the folder argument the lookup stays at the root and does not search subfolders.
    EXPECT_FALSE(bundle.pathForResource("blur", "fsh"));
    EXPECT_FALSE(bundle.pathForResource("missing", "png"));
    // Empty name and type yield no path, not the bundle root.
    EXPECT_FALSE(bundle.pathForResource("", ""));
}

TEST(Bundle, BrokenOrMissingInfoListLeavesAnEmptyDictionary)
{
    fs::path root = lctest::testHome() / "Broken";
    fs::create_directories(root);
    // The plist stops partway through, so parsing has to fail.
    std::ofstream(root / "Info.plist") << "<plist><dict><key>unfinished";
    // The capture is created before the bundle so that the parse failure logged by the constructor
    // is recorded.
    plat::LogCapture log;
    plat::Bundle broken(root);
    EXPECT_TRUE(broken.infoDictionary().empty());
    EXPECT_FALSE(broken.bundleIdentifier());
    EXPECT_TRUE(log.contains("Info.plist"));

    // A root that does not exist also gives an empty dictionary; no log entry is checked for this
    // case.
    plat::Bundle nowhere(lctest::testHome() / "nothing-here");
    EXPECT_TRUE(nowhere.infoDictionary().empty());
}

TEST(Bundle, ResourcesFolderFromTheEnvironment)
{
    fs::path root = lctest::testHome() / "Installed";
    fs::create_directories(root);
    // The third argument 1 overwrites any value already set.
    setenv("LENSCREST_RESOURCES", root.c_str(), 1);
    EXPECT_EQ(plat::Bundle::main().resourcePath(), root);
}

TEST(Bundle, LocalizedStringsFromTheLanguageFolderThenTheRoot)
{
    // LC_ALL and LC_MESSAGES are cleared so that LANG alone decides; the region and encoding
    // suffixes are dropped, leaving "de".
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(plat::Bundle::preferredLanguage(), "de");

    fs::path root = lctest::testHome() / "Strings";
    fs::create_directories(root / "de.lproj");
    // Covers block comments over several lines, trailing line comments, escaped quotes, \n, a \U
    // escape, and an unquoted key and value.
    std::ofstream(root / "de.lproj/Root.strings") << "/* a comment\n over lines */\n\"Grid\" = \"Raster\"; // trailing\n"
                                                     "\"Quote\" = \"say \\\"hi\\\"\\n\\U00e9\";\nBare = word;\n";
    std::ofstream(root / "Root.strings") << "\"Grid\" = \"Root grid\";\n\"Only root\" = \"From the root\";\n";
    // UTF-16 little-endian with its byte-order mark.
    std::u16string utf16 = u"\"Menu\" = \"Men\u00fc\";\n";
    // FF FE is the little-endian byte-order mark, and each UTF-16 unit is then written low byte
    // first, so u00fc becomes FC 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : utf16) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    std::ofstream(root / "de.lproj/Wide.strings", std::ios::binary) << bytes;
    // The first entry has no semicolon, so the whole language table is malformed and lookups fall
    // through to the root Broken.strings.
    std::ofstream(root / "de.lproj/Broken.strings") << "\"Grid\" = \"Raster\"\n\"Next\" = \"x\";\n";
    std::ofstream(root / "Broken.strings") << "\"Grid\" = \"Root fallback\";\n";
    // The "Settings" case passes an empty table name and expects this Localizable.strings to be
    // used.
    std::ofstream(root / "de.lproj/Localizable.strings") << "\"Settings\" = \"Einstellungen\";\n";

    plat::Bundle bundle(root);
    // Each case gives key, fallback value, table and expected result; a missing key with an empty
    // fallback returns the key itself.
    struct Case {
        const char* key;
        const char* value;
        const char* table;
        std::string expected;
    } cases[] = {
        { "Grid", "fallback", "Root", "Raster" },
        { "Only root", "fallback", "Root", "From the root" },
        { "Quote", "", "Root", "say \"hi\"\n\u00e9" },
        { "Bare", "", "Root", "word" },
        { "Missing", "fallback", "Root", "fallback" },
        { "Missing", "", "Root", "Missing" },
        { "Menu", "", "Wide", "Men\u00fc" },
        { "Grid", "given", "Broken", "Root fallback" },
        { "Next", "given", "Broken", "given" },
        { "Settings", "", "", "Einstellungen" },
        { "Grid", "given", "NoSuchTable", "given" },
    };
    plat::LogCapture log;
    for (const auto& item : cases)
        EXPECT_EQ(bundle.localizedString(item.key, item.value, item.table), item.expected) << item.key << " in " << item.table;
    EXPECT_TRUE(log.contains("Broken.strings")) << "a malformed table is logged and counts as absent";
}
