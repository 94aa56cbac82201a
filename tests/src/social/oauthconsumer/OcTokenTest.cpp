/*
 * Checks that OcToken reads an OAuth reply body field by field, keeping each value exactly as
 * sent. It also checks that a key and secret pair is saved to the shared user-defaults store and
 * restored from it, under key names built from the provider and app names. The first step of the
 * store test expects no saved pair, so it needs the store to start without these two entries.
 */
#include "src/social/oauthconsumer/OcToken.hpp"

#include "platform/core/UserDefaults.hpp"

#include <gtest/gtest.h>

TEST(OcToken, ReplyBodyIsTakenAsItStands)
{
    struct Case {
        const char* body;
        std::optional<std::string> key, secret, pin;
    };
    // Values are not unescaped, so x%2By stays as it is. Fields such as user_id are ignored. A
    // bare name with no '=' counts as absent. In oauth_token_secret=a=b only the text up to the
    // next '=' is kept, which gives a.
    const Case cases[] = {
        { "oauth_token=12-abc&oauth_token_secret=x%2By&user_id=12&screen_name=clipmaker", "12-abc", "x%2By", std::nullopt },
        { "oauth_token=t&oauth_token_secret=s&oauth_verifier=4321", "t", "s", "4321" },
        { "oauth_callback_confirmed=true&oauth_token", std::nullopt, std::nullopt, std::nullopt },
        { "oauth_token=&oauth_token_secret=a=b", "", "a", std::nullopt },
        { "", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto token = OcToken::createWithHTTPResponseBody(c.body);
        EXPECT_EQ(token->key(), c.key);
        EXPECT_EQ(token->secret(), c.secret);
        EXPECT_EQ(token->pin(), c.pin);
    }
    // A default-built token has empty strings for key and secret, not absent values, unlike a
    // token parsed from a body that lacks them.
    OcToken empty;
    EXPECT_EQ(empty.key(), "");
    EXPECT_EQ(empty.secret(), "");
    EXPECT_EQ(empty.pin(), std::nullopt);
}

TEST(OcToken, StoresItsPairInTheSettingsStore)
{
    EXPECT_EQ(OcToken::createFromUserDefaults("Twitter", "Lenscrest"), nullptr);

    OcToken token("key 1", "secret 1");
    EXPECT_EQ(token.storeInUserDefaults("Twitter", "Lenscrest"), 0);
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("OAUTH_Lenscrest_Twitter_KEY"), "key 1");
    EXPECT_EQ(defaults.stringForKey("OAUTH_Lenscrest_Twitter_SECRET"), "secret 1");

    // Restoring reads both entries back, so the pair stored a few lines above must come back
    // unchanged.
    auto restored = OcToken::createFromUserDefaults("Twitter", "Lenscrest");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->key(), "key 1");
    EXPECT_EQ(restored->secret(), "secret 1");

    // Half a pair is no token.
    defaults.removeObjectForKey("OAUTH_Lenscrest_Twitter_SECRET");
    EXPECT_EQ(OcToken::createFromUserDefaults("Twitter", "Lenscrest"), nullptr);
}
