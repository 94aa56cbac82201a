#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(Bundle, MainBundleIsTheSourceResourcesWithItsInfoList)
{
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
    fs::path root = lctest::testHome() / "Fake";
    fs::create_directories(root / "Settings.bundle");
    fs::create_directories(root / "shaders");
    std::ofstream(root / "shaders/blur.fsh") << "void main() {}";
    std::ofstream(root / "Info.plist") << "<plist><dict><key>CFBundleIdentifier</key><string>test.bundle</string></dict></plist>";

    plat::Bundle bundle(root);
    EXPECT_EQ(bundle.bundleIdentifier(), "test.bundle");
    EXPECT_EQ(bundle.pathForResource("Settings", "bundle"), root / "Settings.bundle");
    EXPECT_EQ(bundle.pathForResource("blur", "fsh", "shaders"), root / "shaders/blur.fsh");
    EXPECT_EQ(bundle.pathForResource("blur.fsh", "", "shaders"), root / "shaders/blur.fsh");
    EXPECT_FALSE(bundle.pathForResource("blur", "fsh"));
    EXPECT_FALSE(bundle.pathForResource("missing", "png"));
    EXPECT_FALSE(bundle.pathForResource("", ""));
}

TEST(Bundle, BrokenOrMissingInfoListLeavesAnEmptyDictionary)
{
    fs::path root = lctest::testHome() / "Broken";
    fs::create_directories(root);
    std::ofstream(root / "Info.plist") << "<plist><dict><key>unfinished";
    plat::LogCapture log;
    plat::Bundle broken(root);
    EXPECT_TRUE(broken.infoDictionary().empty());
    EXPECT_FALSE(broken.bundleIdentifier());
    EXPECT_TRUE(log.contains("Info.plist"));

    plat::Bundle nowhere(lctest::testHome() / "nothing-here");
    EXPECT_TRUE(nowhere.infoDictionary().empty());
}

TEST(Bundle, ResourcesFolderFromTheEnvironment)
{
    fs::path root = lctest::testHome() / "Installed";
    fs::create_directories(root);
    setenv("LENSCREST_RESOURCES", root.c_str(), 1);
    EXPECT_EQ(plat::Bundle::main().resourcePath(), root);
}
