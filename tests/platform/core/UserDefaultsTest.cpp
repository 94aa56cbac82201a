/*
 * Exercises UserDefaults, a key-value settings store kept in a property-list file under a test
 * home directory. The tests cover how stored values read back through the typed getters, and how
 * registered defaults sit beneath the user's own values without being saved. They also cover when
 * changes reach the file (on synchronize, on the run loop's next turn, or when the store is
 * destroyed) and what happens when that file is damaged, unreadable or cannot be written. Stores
 * are opened fresh on the same path, so what one store saves is what the next one reads, and
 * LogCapture gathers the log lines that a test counts or searches.
 */
#include "platform/core/UserDefaults.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/PropertyList.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

using plat::Array;
using plat::Dictionary;
using plat::UserDefaults;
using plat::Value;

namespace fs = std::filesystem;

namespace {

fs::path settingsFile()
{
    // Most tests share this path; the ones that plant damaged files truncate it first.
    return lctest::testHome() / "Library/Preferences/test.plist";
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes so damaged content can be compared exactly; a file that
    // cannot be opened yields an empty string, since the stream reads nothing.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}

TEST(UserDefaults, ReadsValuesByThePlatformRules)
{
    UserDefaults defaults(settingsFile());
    struct Case {
        Value stored;
        std::optional<std::string> string;
        std::int64_t integer;
        double real;
        bool boolean;
    };
    // Strings are parsed leading-number style, so " -7.5 fps" reads as -7 and -7.5, while words
    // such as YES, Y and true count as true yet read as 0; numbers and booleans turn into their
    // text, and an array has no string and reads as zero and false.
    const Case cases[] = {
        { Value("YES"), "YES", 0, 0, true },
        { Value("Y"), "Y", 0, 0, true },
        { Value("true"), "true", 0, 0, true },
        { Value("1"), "1", 1, 1, true },
        { Value("NO"), "NO", 0, 0, false },
        { Value("24"), "24", 24, 24, true },
        { Value(" -7.5 fps"), " -7.5 fps", -7, -7.5, true },
        { Value(24), "24", 24, 24, true },
        { Value(2.5), "2.5", 2, 2.5, true },
        { Value(true), "1", 1, 1, true },
        { Value(false), "0", 0, 0, false },
        { Value(Array { Value(1) }), std::nullopt, 0, 0, false },
    };
    for (auto& c : cases) {
        defaults.setObject("key", c.stored);
        SCOPED_TRACE(plat::describe(c.stored));
        // objectForKey returns the stored Value unchanged, whichever getter is used afterwards.
        EXPECT_EQ(defaults.objectForKey("key"), c.stored);
        EXPECT_EQ(defaults.stringForKey("key"), c.string);
        EXPECT_EQ(defaults.integerForKey("key"), c.integer);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("key"), c.real);
        EXPECT_FLOAT_EQ(defaults.floatForKey("key"), float(c.real));
        EXPECT_EQ(defaults.boolForKey("key"), c.boolean);
    }
    // A missing key reads as null, no string, zero and false.
    EXPECT_TRUE(defaults.objectForKey("missing").isNull());
    EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_FALSE(defaults.boolForKey("missing"));

    defaults.setInteger("i", 30);
    defaults.setFloat("f", 0.5f);
    defaults.setDouble("d", 0.1);
    defaults.setBool("b", true);
    EXPECT_EQ(defaults.objectForKey("i"), Value(30));
    // setFloat stores a real; 0.5f matches Value(0.5) because 0.5 is exact in a float.
    EXPECT_EQ(defaults.objectForKey("f"), Value(0.5));
    EXPECT_EQ(defaults.objectForKey("d"), Value(0.1));
    EXPECT_EQ(defaults.objectForKey("b"), Value(true));
}

TEST(UserDefaults, RegisteredDefaultsNeverOverrideTheUsersValues)
{
    UserDefaults defaults(settingsFile());
    defaults.setObject("fps_preference", Value("30"));
    // registerDefaults only fills keys the user has not set: fps_preference keeps 30, and
    // grid_preference comes from the registered YES.
    defaults.registerDefaults(Dictionary { { "fps_preference", Value("24") }, { "grid_preference", Value("YES") } });
    EXPECT_EQ(defaults.integerForKey("fps_preference"), 30);
    EXPECT_TRUE(defaults.boolForKey("grid_preference"));

    defaults.removeObjectForKey("fps_preference");
    // Removing the user's value uncovers the registered 24.
    EXPECT_EQ(defaults.integerForKey("fps_preference"), 24);
    defaults.setObject("grid_preference", Value("NO"));
    EXPECT_FALSE(defaults.boolForKey("grid_preference"));
    defaults.setObject("grid_preference", Value());
    EXPECT_TRUE(defaults.boolForKey("grid_preference")) << "setting null removes";

    ASSERT_TRUE(defaults.synchronize());
    // Both user values were removed above, so the saved file holds an empty dictionary.
    EXPECT_EQ(plat::PropertyList::readFile(settingsFile()), Value(Dictionary {})) << "registered values are not saved";
}

TEST(UserDefaults, DefaultsSurviveARestart)
{
    {
        UserDefaults first(settingsFile());
        first.setObject("FBToken", Value("abc"));
        // A Date value round-trips through the file with the same instant.
        first.setObject("FBDate", Value(plat::Date::fromTimeIntervalSince1970(1330837567)));
        first.setInteger("currentFilter", 7);
        ASSERT_TRUE(first.synchronize());
        UserDefaults second(settingsFile());
        EXPECT_EQ(second.stringForKey("FBToken"), "abc");
        EXPECT_EQ(second.objectForKey("FBDate"), Value(plat::Date::fromTimeIntervalSince1970(1330837567)));
        EXPECT_EQ(second.integerForKey("currentFilter"), 7);

        // Without synchronize the change is saved on the run loop's next turn.
        first.setObject("currentAspect", Value(2));
        // A store opened before the save reads the file as it stands, so the pending change is not
        // there yet.
        UserDefaults tooEarly(settingsFile());
        EXPECT_TRUE(tooEarly.objectForKey("currentAspect").isNull());
        plat::RunLoop::main().runOnce();
        UserDefaults afterTurn(settingsFile());
        EXPECT_EQ(afterTurn.integerForKey("currentAspect"), 2);

        // synchronize with nothing pending reads what another store saved.
        second.setObject("currentISO", Value(400));
        second.synchronize();
        // first's currentAspect was saved by the run-loop turn above, which is why first now has
        // nothing pending and rereads the file.
        first.synchronize();
        EXPECT_EQ(first.integerForKey("currentISO"), 400);

        // Pending changes are saved when the store goes away.
        first.setObject("gridStatus", Value(true));
    }
    // first went out of scope at the closing brace; reopening shows that its pending gridStatus
    // reached the file.
    UserDefaults reopened(settingsFile());
    EXPECT_TRUE(reopened.boolForKey("gridStatus"));
    EXPECT_FALSE(reopened.loadError());
}

TEST(UserDefaults, ACorruptFileIsReportedAndLeftAsItWas)
{
    fs::create_directories(settingsFile().parent_path());
    const std::string corrupt = "<plist><dict><key>FBToken</key><string>abc</dict>";
    // The string element is never closed, so the file cannot be parsed.
    std::ofstream(settingsFile()) << corrupt;

    plat::LogCapture log;
    UserDefaults defaults(settingsFile());
    ASSERT_TRUE(defaults.loadError());
    EXPECT_EQ(defaults.loadError()->code, plat::PropertyList::kReadCorruptError);
    EXPECT_TRUE(log.contains("test.plist"));
    // Nothing from the damaged file is loaded, not even the readable FBToken entry.
    EXPECT_TRUE(defaults.objectForKey("FBToken").isNull());
    // With no changes pending, synchronize leaves the damaged file's bytes untouched.
    defaults.synchronize();
    EXPECT_EQ(contents(settingsFile()), corrupt);

    // The first save keeps the unreadable file beside the new one.
    defaults.setObject("firstLaunch", Value(true));
    ASSERT_TRUE(defaults.synchronize());
    // The suffix is appended to the full file name, giving test.plist.corrupt.
    EXPECT_EQ(contents(fs::path(settingsFile()) += ".corrupt"), corrupt);
    EXPECT_EQ(UserDefaults(settingsFile()).objectForKey("firstLaunch"), Value(true));

    // A well-formed list that is not a dictionary is no settings file either.
    std::ofstream(settingsFile(), std::ios::trunc) << "<plist><array/></plist>";
    // A parsable array still sets loadError, because the root must be a dictionary.
    EXPECT_TRUE(UserDefaults(settingsFile()).loadError());
}

TEST(UserDefaults, OneUnreadableValueIsIgnoredWithOneLineAndTheRestKept)
{
    fs::create_directories(settingsFile().parent_path());
    // Three entries cannot be read: an integer and a date whose texts are not a number or a date,
    // and an array holding an unreadable real; the readable entries around them must survive.
    const std::string damaged = "<plist><dict>"
                                "<key>FBToken</key><string>abc</string>"
                                "<key>currentISO</key><integer>four hundred</integer>"
                                "<key>gridStatus</key><true/>"
                                "<key>lastLaunch</key><date>yesterday</date>"
                                "<key>recent</key><array><integer>1</integer><real>x</real></array>"
                                "<key>volume</key><real>0.5</real>"
                                "</dict></plist>";
    // Removed first, so that the later check reads a copy made by this test and not an older one.
    fs::remove(fs::path(settingsFile()) += ".corrupt");
    std::ofstream(settingsFile(), std::ios::trunc) << damaged;

    plat::LogCapture log;
    UserDefaults defaults(settingsFile());
    // Bad entries alone do not count as a load error.
    EXPECT_FALSE(defaults.loadError());
    EXPECT_EQ(defaults.stringForKey("FBToken"), "abc");
    EXPECT_TRUE(defaults.boolForKey("gridStatus"));
    EXPECT_EQ(defaults.objectForKey("volume"), Value(0.5));
    for (const char* ignored : { "currentISO", "lastLaunch", "recent" }) {
        SCOPED_TRACE(ignored);
        EXPECT_TRUE(defaults.objectForKey(ignored).isNull());
        const auto lines = log.lines();
        // Each dropped key is named, in quotes, in exactly one log line.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.find("\"" + std::string(ignored) + "\"") != std::string::npos; }),
            1);
    }
    // One line per dropped entry and nothing more is logged; the array with one bad element is
    // dropped whole, as a single entry.
    EXPECT_EQ(log.lines().size(), 3u);

    // The next save writes what was read and keeps the file as it was beside it.
    defaults.setObject("firstLaunch", Value(false));
    ASSERT_TRUE(defaults.synchronize());
    // A load that dropped entries is also treated as damage: the first save copies the original
    // bytes aside.
    EXPECT_EQ(contents(fs::path(settingsFile()) += ".corrupt"), damaged);
    UserDefaults reopened(settingsFile());
    EXPECT_FALSE(reopened.loadError());
    EXPECT_EQ(reopened.stringForKey("FBToken"), "abc");
    EXPECT_EQ(reopened.objectForKey("firstLaunch"), Value(false));
}

TEST(UserDefaults, EachDamagedFileIsKeptUnderANameOfItsOwn)
{
    fs::create_directories(settingsFile().parent_path());
    // Once .corrupt is taken, later copies get the -2 and -3 suffixes instead of overwriting the
    // earlier one.
    const fs::path kept[] = { fs::path(settingsFile()) += ".corrupt", fs::path(settingsFile()) += ".corrupt-2",
        fs::path(settingsFile()) += ".corrupt-3" };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The text stops inside the integer element, so each round's file is unparsable and
        // differs only by its round number.
        const std::string damaged = "<plist><dict><key>round</key><integer>" + std::to_string(round);
        std::ofstream(settingsFile(), std::ios::trunc) << damaged;
        plat::LogCapture log;
        UserDefaults defaults(settingsFile());
        ASSERT_TRUE(defaults.loadError());
        defaults.setObject("round", Value(round));
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(contents(kept[round]), damaged);
        // The log line names the exact path the copy was moved to.
        EXPECT_TRUE(log.contains(kept[round].string())) << "the log says where it went";
    }
    // After all rounds every copy still holds its own round's text, so none was overwritten.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(contents(kept[round]), "<plist><dict><key>round</key><integer>" + std::to_string(round));
}

TEST(UserDefaults, AnUnreadableFolderAndValuesOfTheWrongTypeAreLogged)
{
    fs::create_directories(settingsFile().parent_path());
    {
        UserDefaults defaults(settingsFile());
        // Arrays and dictionaries are valid property-list values, so these saves succeed; only the
        // typed getters refuse them.
        defaults.setObject("currentISO", Value(Array { Value(1) }));
        defaults.setObject("currentWB", Value(Dictionary { { "a", Value(1) } }));
        defaults.setObject("gridStatus", Value(true));
        ASSERT_TRUE(defaults.synchronize());
    }
    {
        plat::LogCapture log;
        UserDefaults defaults(settingsFile());
        // Three rounds of reads check that a wrong-type warning is logged once per key, not on
        // every read.
        for (int turn = 0; turn < 3; ++turn) {
            EXPECT_EQ(defaults.integerForKey("currentISO"), 0);
            EXPECT_FALSE(defaults.stringForKey("currentWB"));
            EXPECT_TRUE(defaults.boolForKey("gridStatus"));
            EXPECT_FALSE(defaults.stringForKey("missing"));
        }
        const auto lines = log.lines();
        auto mentioning = [&](std::string_view key) {
            return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(key) != std::string::npos; });
        };
        EXPECT_EQ(mentioning("\"currentISO\""), 1);
        EXPECT_EQ(mentioning("\"currentWB\""), 1);
        // A boolean read as a boolean and a missing key produce no log lines.
        EXPECT_EQ(mentioning("gridStatus"), 0);
        EXPECT_EQ(mentioning("missing"), 0);
    }

    // A folder that cannot be looked into: one that links to itself, and,
    // for anyone but root, one without permissions.
    const fs::path looped = lctest::testHome() / "Library/Looped";
    // A symlink that points at itself makes any lookup beneath it fail, so the settings file there
    // cannot even be looked for.
    fs::create_directory_symlink(looped, looped);
    std::vector<fs::path> unreadable { looped / "test.plist" };
    // Root can enter a folder without permissions, so that case is only tried for other users.
    if (::geteuid() != 0) {
        fs::create_directories(lctest::testHome() / "Library/Locked");
        fs::permissions(lctest::testHome() / "Library/Locked", fs::perms::none);
        unreadable.push_back(lctest::testHome() / "Library/Locked/test.plist");
    }
    for (const auto& file : unreadable) {
        SCOPED_TRACE(file.string());
        plat::LogCapture log;
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.loadError());
        // The log line gives the full file path after "cannot look for".
        EXPECT_TRUE(log.contains("cannot look for " + file.string()));
    }
    std::error_code ignored;
    // Permissions are restored so the folder can be removed later; the error_code overload does
    // not throw when Locked was never made under root.
    fs::permissions(lctest::testHome() / "Library/Locked", fs::perms::owner_all, ignored);
}

TEST(UserDefaults, AFailedSaveKeepsTheChangesPending)
{
    UserDefaults defaults(settingsFile());
    defaults.setObject("currentWB", Value("AUTO"));
    {
        // While diskFull is in scope the save fails; the change must stay pending rather than be
        // dropped.
        lctest::FileSizeLimit diskFull(16);
        plat::LogCapture log;
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_TRUE(log.contains("cannot save"));
    }
    // The failed save leaves no file behind.
    EXPECT_FALSE(fs::exists(settingsFile()));
    // Once the limit is gone, the same pending change saves without being set again.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(settingsFile()).stringForKey("currentWB"), "AUTO");
}

// A home this person may not write into: the folder that cannot be made is
// the cause, said once, however often the settings are saved.
TEST(UserDefaults, AHomeThatCannotBeWrittenNamesTheCauseOnce)
{
    const fs::path home = lctest::testHome() / "ReadOnly";
    fs::create_directories(home);
    // Only the owner may write into this home; group and others can only read and enter it.
    fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const fs::path file = home / "Library/Preferences/test.plist";
    const std::string logged = lctest::asOrdinaryUser([&] {
        plat::LogCapture log;
        UserDefaults defaults(file);
        std::string saved;
        for (int turn = 0; turn < 3; ++turn) {
            defaults.setInteger("turn", turn);
            // Successful saves are recorded too, so the expectation below also shows that none of
            // the three succeeded.
            saved += defaults.synchronize() ? "saved\n" : "";
        }
        std::string lines = saved;
        for (const auto& line : log.lines())
            lines += line + "\n";
        return lines;
    });
    // Three failing saves yield exactly one line, naming the folder that could not be made and the
    // system's error text.
    EXPECT_EQ(logged, "UserDefaults: cannot save " + file.string() + ": cannot create " + file.parent_path().string() + ": Permission denied\n");
}

TEST(UserDefaults, ObserversSeeEverySetAndRemoveOfTheirKey)
{
    UserDefaults defaults(settingsFile());
    defaults.registerDefaults(Dictionary { { "currentLens", Value(32) } });
    std::vector<std::string> seen;
    UserDefaults::Token lens, once, other;
    // Each set or remove of the observed key calls the observer with the key and the value now in
    // effect.
    lens = defaults.addObserver("currentLens", [&](const std::string& key, const Value& value) {
        seen.push_back(key + "=" + plat::describe(value));
    });
    once = defaults.addObserver("currentLens", [&](const std::string&, const Value&) {
        seen.push_back("once");
        // An observer may remove itself while it is being called; this one fires only on the first
        // set.
        defaults.removeObserver(once);
    });
    other = defaults.addObserver("currentFPS", [&](const std::string& key, const Value&) { seen.push_back(key); });

    defaults.setInteger("currentLens", 50);
    // Setting the same value again still notifies, so observers see every set and not only
    // changes.
    defaults.setInteger("currentLens", 50);
    // After removal the observer sees the registered 32, the value now in effect.
    defaults.removeObjectForKey("currentLens");
    defaults.removeObserver(lens);
    defaults.setInteger("currentLens", 85);
    // other never fires because currentFPS is never touched, and the 85 is set after lens was
    // removed.
    EXPECT_EQ(seen, (std::vector<std::string> { "currentLens=50", "once", "currentLens=50", "currentLens=32" }));
}

TEST(UserDefaults, ValuesAPropertyListCannotHoldAreRefused)
{
    UserDefaults defaults(settingsFile());
    defaults.setObject("title", Value("kept"));
    plat::LogCapture log;
    EXPECT_FALSE(defaults.setObject("title", Value(Array { Value() })));
    EXPECT_FALSE(defaults.setObject("title", Value(std::string("\xff"))));
    // Each refused value leaves the earlier stored value in place.
    EXPECT_EQ(defaults.stringForKey("title"), "kept");
    EXPECT_TRUE(log.contains("title"));
}

TEST(UserDefaults, StandardStoreLivesInThePreferencesFolder)
{
    auto& standard = UserDefaults::standardUserDefaults();
    // standardUserDefaults returns the same store on every call.
    EXPECT_EQ(&standard, &UserDefaults::standardUserDefaults());
    // The file is named after the main bundle's identifier plus .plist, inside Library/Preferences
    // of the home.
    fs::path expected = lctest::testHome() / "Library/Preferences" / (*plat::Bundle::main().bundleIdentifier() + ".plist");
    EXPECT_EQ(standard.filePath(), expected);
    standard.setObject("currentDevice", Value("Linux"));
    ASSERT_TRUE(standard.synchronize());
    EXPECT_EQ(UserDefaults(expected).stringForKey("currentDevice"), "Linux");
}
