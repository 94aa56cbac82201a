/*
 * Checks how session credentials are saved to and restored from a user defaults file in the
 * preferences directory. The fixture builds each session over a recording factory and delegate.
 * restore is expected to take the token only together with a real date value. save writes to disk
 * at once. remove touches the store only when a token is present, and then drops both keys and
 * saves.
 */
#include "src/social/facebook/FBSessionDefaults.hpp"

#include "platform/core/Files.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FBSessionDefaultsTest : public testing::Test {
protected:
    std::shared_ptr<Facebook> makeSession()
    {
        return Facebook::create("240615938107725", delegate, std::make_shared<fbtest::RecordingSessionFactory>());
    }

    // Every test opens defaults on this one file, so a new defaults object sees whatever earlier
    // ones wrote there.
    std::filesystem::path file = plat::preferencesDirectory() / "facebook.plist";
    std::shared_ptr<fbtest::RecordingSessionDelegate> delegate = std::make_shared<fbtest::RecordingSessionDelegate>();
};

TEST_F(FBSessionDefaultsTest, RestoresOnlyATokenWithItsDate)
{
    auto expiry = plat::Date::now().addingTimeInterval(3600);
    struct Case {
        const char* name;
        plat::Value token;
        plat::Value date;
        bool restored;
    } cases[] = {
        { "token without date", "T", plat::Value(), false },
        { "date without token", plat::Value(), expiry, false },
        { "date stored as text", "T", "2030-01-01", false },
        { "token and date", "T", expiry, true },
    };
    // A missing token, a missing date, or a date stored as text leaves the session with neither
    // token nor date, never half of them.
    for (const auto& c : cases) {
        plat::UserDefaults defaults(file);
        defaults.setObject(FBSessionDefaults::kTokenKey, c.token);
        defaults.setObject(FBSessionDefaults::kDateKey, c.date);
        auto facebook = makeSession();
        FBSessionDefaults(defaults).restore(*facebook);
        EXPECT_EQ(facebook->isSessionValid(), c.restored) << c.name;
        EXPECT_EQ(facebook->accessToken().has_value(), c.restored) << c.name;
        EXPECT_EQ(facebook->expirationDate().has_value(), c.restored) << c.name;
    }
}

TEST_F(FBSessionDefaultsTest, ASavedSignInSurvivesARelaunch)
{
    // A fixed expiry far ahead keeps the restored session valid whenever the test runs.
    auto expiry = plat::Date::fromTimeIntervalSince1970(4102444800); // 2100-01-01
    {
        plat::UserDefaults defaults(file);
        auto facebook = makeSession();
        facebook->fbDialogLogin("SAVED", expiry);
        FBSessionDefaults(defaults).save(*facebook);
        // Saved at once, not on a later turn of the loop.
        EXPECT_NE(fileText(file).find("SAVED"), std::string::npos);
    }
    // A fresh defaults object on the same file stands for the next launch, so only what reached
    // disk can come back.
    plat::UserDefaults relaunched(file);
    auto facebook = makeSession();
    FBSessionDefaults(relaunched).restore(*facebook);
    EXPECT_EQ(facebook->accessToken(), "SAVED");
    EXPECT_EQ(facebook->expirationDate(), expiry);
    EXPECT_TRUE(facebook->isSessionValid());
}

TEST_F(FBSessionDefaultsTest, RemovingWithoutAStoredTokenLeavesTheStoreUntouched)
{
    plat::UserDefaults defaults(file);
    defaults.setObject("grid_preference", "YES");
    defaults.setObject(FBSessionDefaults::kDateKey, plat::Date::now());
    ASSERT_TRUE(defaults.synchronize());
    auto before = fileText(file);
    int changes = 0;
    // Both keys are observed so that any change notification is counted. With no token stored,
    // remove must send none, even though a date is present.
    auto tokenObservation = defaults.addObserver(FBSessionDefaults::kTokenKey, [&](auto&, auto&) { ++changes; });
    auto dateObservation = defaults.addObserver(FBSessionDefaults::kDateKey, [&](auto&, auto&) { ++changes; });

    FBSessionDefaults(defaults).remove();

    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(defaults.objectForKey(FBSessionDefaults::kDateKey).isNull());
    // The file is unchanged byte for byte, so nothing was rewritten.
    EXPECT_EQ(fileText(file), before);
    defaults.removeObserver(tokenObservation);
    defaults.removeObserver(dateObservation);
}

TEST_F(FBSessionDefaultsTest, RemovingAStoredTokenDropsBothAndSaves)
{
    {
        plat::UserDefaults defaults(file);
        defaults.setObject(FBSessionDefaults::kTokenKey, "T");
        defaults.setObject(FBSessionDefaults::kDateKey, plat::Date::now());
        defaults.setObject("grid_preference", "YES");
        ASSERT_TRUE(defaults.synchronize());
        // remove is expected to save at once: the token is gone from the file before this scope
        // ends, and the unrelated key survives the relaunch.
        FBSessionDefaults(defaults).remove();
        EXPECT_EQ(fileText(file).find("FBToken"), std::string::npos);
    }
    plat::UserDefaults relaunched(file);
    EXPECT_TRUE(relaunched.objectForKey(FBSessionDefaults::kTokenKey).isNull());
    EXPECT_TRUE(relaunched.objectForKey(FBSessionDefaults::kDateKey).isNull());
    EXPECT_EQ(relaunched.stringForKey("grid_preference"), "YES");
}

}
