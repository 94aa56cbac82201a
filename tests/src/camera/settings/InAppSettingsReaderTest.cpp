/*
 * Tests InAppSettingsReader and InAppSettingsReaderRegisterDefaults. The reader loads a settings
 * page by name and groups its usable specifiers into sections with headers. The register walks a
 * page and its child panes and registers each default with UserDefaults. SettingsPages writes the
 * pages, strings tables and raw files the readers load. The tests cover which specifiers are kept,
 * missing or malformed pages, translated titles, the depth-first registration order, setValue
 * storing and posting, and the application's shipped pages.
 */
#include "src/camera/settings/InAppSettingsReader.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/UserDefaults.hpp"
#include "src/camera/settings/InAppSettings.hpp"
#include "src/camera/settings/InAppSettingsReaderRegisterDefaults.hpp"
#include "tests/src/camera/settings/SettingsPages.hpp"

#include <gtest/gtest.h>

namespace {

// Flattens sections to keys, using the type for an entry with no key such as a child pane, so a
// whole layout compares as one nested vector.
std::vector<std::vector<std::string>> keysBySection(const InAppSettingsReader& reader)
{
    std::vector<std::vector<std::string>> keys;
    for (const auto& section : reader.settings()) {
        keys.emplace_back();
        for (const auto& setting : section)
            keys.back().push_back(setting.getKey().empty() ? setting.getType() : setting.getKey());
    }
    return keys;
}

}

TEST(InAppSettingsReaderTest, GroupsUsableSpecifiersAndDropsTheRest)
{
    SettingsPages pages;
    // Kept: the leading toggle, choice, name, level, version and the child pane with a File.
    // Dropped are three_two (three titles for two values), untitled_choice (empty title),
    // titles_not_array, in_app_only, the empty key, no_max, no_default, the child pane without a
    // File, the unknown and missing types, and the plain string.
    pages.writePage("Root", {
                                toggle("first", "Before any group"),
                                specifier({ { "Type", "PSGroupSpecifier" } }),
                                specifier({ { "Type", "PSMultiValueSpecifier" }, { "Key", "three_two" }, { "Title", "Choice" }, { "DefaultValue", "a" }, { "Titles", strings({ "A", "B", "C" }) }, { "Values", strings({ "a", "b" }) } }),
                                specifier({ { "Type", "PSMultiValueSpecifier" }, { "Key", "choice" }, { "Title", "Choice" }, { "DefaultValue", "a" }, { "Titles", strings({ "A", "B" }) }, { "Values", strings({ "a", "b" }) } }),
                                specifier({ { "Type", "PSMultiValueSpecifier" }, { "Key", "untitled_choice" }, { "Title", "" }, { "DefaultValue", "a" }, { "Titles", strings({ "A" }) }, { "Values", strings({ "a" }) } }),
                                specifier({ { "Type", "PSMultiValueSpecifier" }, { "Key", "titles_not_array" }, { "Title", "Choice" }, { "DefaultValue", "a" }, { "Titles", "A" }, { "Values", strings({ "a" }) } }),
                                specifier({ { "Type", "PSToggleSwitchSpecifier" }, { "Key", "in_app_only" }, { "InAppTitle", "Shown" }, { "DefaultValue", "NO" } }),
                                specifier({ { "Type", "PSTextFieldSpecifier" }, { "Key", "" }, { "Title", "Empty key" } }),
                                specifier({ { "Type", "PSTextFieldSpecifier" }, { "Key", "name" }, { "Title", "Name" } }),
                                specifier({ { "Type", "PSSliderSpecifier" }, { "Key", "no_max" }, { "DefaultValue", 1 }, { "MinimumValue", 0 } }),
                                specifier({ { "Type", "PSSliderSpecifier" }, { "Key", "level" }, { "DefaultValue", 1 }, { "MinimumValue", 0 }, { "MaximumValue", 2 } }),
                                specifier({ { "Type", "PSTitleValueSpecifier" }, { "Key", "no_default" } }),
                                specifier({ { "Type", "PSChildPaneSpecifier" }, { "Title", "No file" } }),
                                specifier({ { "Type", "PSFooSpecifier" }, { "Key", "unknown" }, { "Title", "Unknown" }, { "DefaultValue", "x" } }),
                                specifier({ { "Key", "untyped" }, { "Title", "Untyped" }, { "DefaultValue", "x" } }),
                                plat::Value("not a dictionary"),
                                group(""),
                                specifier({ { "Type", "PSTitleValueSpecifier" }, { "Key", "version" }, { "DefaultValue", "1.0" } }),
                                specifier({ { "Type", "PSChildPaneSpecifier" }, { "Title", "More" }, { "File", "More" } }),
                            });

    InAppSettingsReader reader("Root");
    EXPECT_EQ(reader.file(), "Root");
    // Three sections, all with empty headers: one opened by the toggle before any group, the
    // untitled group, and group("") near the end.
    EXPECT_EQ(reader.headers(), (std::vector<std::string> { "", "", "" }));
    EXPECT_EQ(keysBySection(reader), (std::vector<std::vector<std::string>> {
                                         { "first" },
                                         { "choice", "name", "level" },
                                         { "version", "PSChildPaneSpecifier" },
                                     }));
}

TEST(InAppSettingsReaderTest, MissingOrMalformedPagesGiveNoGroups)
{
    SettingsPages pages;
    pages.writeValue("NotAList", plat::Value(plat::Dictionary { { "PreferenceSpecifiers", "oops" } }));
    pages.writeValue("NotADictionary", strings({ "Root" }));
    pages.writeFile("Broken.plist", "<plist><dict><key>PreferenceSpecifiers</key><array>");
    // A missing file, a PreferenceSpecifiers that is not a list, a top level that is not a
    // dictionary, truncated XML and an empty name all yield no headers and no sections.
    for (const char* name : { "Missing", "NotAList", "NotADictionary", "Broken", "" }) {
        InAppSettingsReader reader(name);
        EXPECT_TRUE(reader.headers().empty()) << name;
        EXPECT_TRUE(reader.settings().empty()) << name;
    }
}

TEST(InAppSettingsReaderTest, TitlesAreTranslatedInThePageTable)
{
    SettingsPages pages;
    pages.writeFile("en.lproj/Page.strings", "/* titles */\n\"Grid\" = \"Framing grid\";\n// the header\n\"Display\" = \"Screen\";\n");
    // The page is written with the table name Page, matching en.lproj/Page.strings.
    pages.writePage("Root", {
                                group("Display"),
                                toggle("grid", "Grid"),
                                specifier({ { "Type", "PSToggleSwitchSpecifier" }, { "Key", "meters" }, { "Title", "Meters" }, { "InAppTitle", "Grid" }, { "DefaultValue", "NO" } }),
                                toggle("untranslated", "Plain"),
                            },
        "Page");

    InAppSettingsReader reader("Root");
    ASSERT_EQ(reader.settings().size(), 1u);
    EXPECT_EQ(reader.headers()[0], "Screen");
    const auto& section = reader.settings()[0];
    EXPECT_EQ(section[0].localizedTitle(), "Framing grid");
    EXPECT_EQ(section[1].localizedTitle(), "Framing grid") << "InAppTitle wins over Title";
    EXPECT_EQ(section[2].localizedTitle(), "Plain");
    // The cell name is built from the specifier's type.
    EXPECT_EQ(section[0].cellName(), "InAppSettingsPSToggleSwitchSpecifierCell");
}

TEST(InAppSettingsReaderTest, RegisteringReadsEachPageOnceDepthFirst)
{
    SettingsPages pages;
    // Root opens A, A opens Root and B, and B opens A again; each page is still read once, in the
    // order Root, A, B.
    pages.writePage("Root", {
                                toggle("shared", "Shared", plat::Value("root")),
                                specifier({ { "Type", "PSChildPaneSpecifier" }, { "Title", "A" }, { "File", "A" } }),
                                toggle("after_child", "After", plat::Value("root")),
                            });
    pages.writePage("A", {
                             specifier({ { "Type", "PSChildPaneSpecifier" }, { "Title", "Back" }, { "File", "Root" } }),
                             toggle("shared", "Shared", plat::Value("a")),
                             toggle("after_child", "After", plat::Value("a")),
                             specifier({ { "Type", "PSChildPaneSpecifier" }, { "Title", "B" }, { "File", "B" } }),
                         });
    pages.writePage("B", {
                             specifier({ { "Type", "PSChildPaneSpecifier" }, { "Title", "A again" }, { "File", "A" } }),
                             specifier({ { "Type", "PSTextFieldSpecifier" }, { "Key", "no_default" }, { "Title", "Name" } }),
                             specifier({ { "Type", "PSSliderSpecifier" }, { "Key", "level" }, { "DefaultValue", 0.5 }, { "MinimumValue", 0 }, { "MaximumValue", 1 } }),
                         });

    auto& defaults = plat::UserDefaults::standardUserDefaults();
    // A value stored before registering stays in front of the registered default.
    defaults.setObject("level", plat::Value(0.9));
    InAppSettingsReaderRegisterDefaults registering;
    EXPECT_EQ(registering.files(), (std::vector<std::string> { "Root", "A", "B" }));
    const auto& values = registering.values();
    // Later registrations win. Root's shared default is overwritten by A, which is read when Root
    // reaches its child pane. Root's after_child comes after that pane and overwrites A's.
    EXPECT_EQ(values.get("shared"), plat::Value("a")) << "the child pane is read before the entries after it";
    EXPECT_EQ(values.get("after_child"), plat::Value("root"));
    EXPECT_EQ(values.get("level"), plat::Value(0.5));
    // An entry without a DefaultValue registers nothing.
    EXPECT_FALSE(values.contains("no_default"));

    EXPECT_EQ(defaults.objectForKey("shared"), plat::Value("a"));
    EXPECT_EQ(defaults.objectForKey("level"), plat::Value(0.9)) << "a value the user set beats the registered one";
    // Removing the user's value falls back to the registered 0.5.
    defaults.removeObjectForKey("level");
    EXPECT_EQ(defaults.objectForKey("level"), plat::Value(0.5));
}

TEST(InAppSettingsReaderTest, SetValueStoresAndPostsOnceWithTheKey)
{
    SettingsPages pages;
    pages.writePage("Root", { toggle("grid_preference", "Grid") });
    InAppSettingsReader reader("Root");
    const InAppSettingsSpecifier& grid = reader.settings().at(0).at(0);
    EXPECT_EQ(grid.getValue(), plat::Value("NO")) << "the default while nothing is stored";

    std::vector<std::string> posted;
    // The observer records the key the notification carries, or ? if it carries no string, and is
    // removed when it goes out of scope.
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(InAppSettings::kNotification,
        [&](const plat::Notification& notification) { posted.push_back(notification.value.stringValue().value_or("?")); }));
    grid.setValue(plat::Value("YES"));
    EXPECT_EQ(grid.getValue(), plat::Value("YES"));
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey("grid_preference"), "YES");
    // setValue writes YES to UserDefaults and posts exactly once, with the key.
    EXPECT_EQ(posted, std::vector<std::string> { "grid_preference" });
}

TEST(InAppSettingsReaderTest, TheApplicationPagesCoverTheUserSettingsWithTheRegisteredDefaults)
{
    // The shipped pages, with the defaults the application registers at launch.
    const std::pair<const char*, const char*> expected[] = {
        { "camera_roll_preference", "NO" },
        { "audio_meters_preference", "NO" },
        { "grid_preference", "NO" },
        { "histogram_preference", "NO" },
        { "quality_mode", "NO" },
        { "fps_preference", "fps_preference_standard" },
        { "aspect_preference", "aspect_preference_standard" },
        { "swipe_preference", "NO" },
        { "stills_toggle_preference", "YES" },
    };
    // Points the readers at the source tree's resources, the pages the application ships.
    setenv("LENSCREST_RESOURCES", (lctest::sourceDir() / "resources").c_str(), 1);
    InAppSettingsReaderRegisterDefaults registering;
    // Exactly these nine keys get defaults, so an added or lost default fails here.
    EXPECT_EQ(registering.values().size(), std::size(expected));
    for (const auto& [key, value] : expected)
        EXPECT_EQ(registering.values().get(key), plat::Value(value)) << key;

    InAppSettingsReader root("Root");
    for (const auto& section : root.settings()) {
        for (const auto& setting : section) {
            // Every toggle on Root stores YES and NO, matching the defaults above.
            if (setting.isType(InAppSettingsSpecifier::kToggleSwitch)) {
                EXPECT_EQ(setting.valueForKey("TrueValue"), plat::Value("YES")) << setting.getKey();
                EXPECT_EQ(setting.valueForKey("FalseValue"), plat::Value("NO")) << setting.getKey();
            }
        }
    }
}
