/*
 * Checks the frictionless-request settings through a session built over a recording factory, which
 * keeps each request it is asked for so the test can drive its delegate by hand. The first test
 * enables frictionless requests twice and expects a single former-recipients request with the
 * settings as its delegate. It then hands over a reply and checks the parsed list and the
 * session's membership queries. The second test seeds the cache, fails a reload, and expects the
 * seeded list to survive while the active request is dropped.
 */
#include "src/social/facebook/FBFrictionlessRequestSettings.hpp"

#include "platform/core/Exception.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FBFrictionlessRequestSettingsTest, EnablingOnceLoadsTheRecipientsFromTheGraphReply)
{
    auto factory = std::make_shared<fbtest::RecordingSessionFactory>();
    auto facebook = Facebook::create("1", std::weak_ptr<FBSessionDelegate>(), factory);
    auto settings = facebook->frictionlessRequestSettings();

    facebook->enableFrictionlessRequests();
    // The repeated call must not start a second request; the size check below expects exactly one.
    facebook->enableFrictionlessRequests();
    EXPECT_TRUE(facebook->isFrictionlessRequestsEnabled());
    ASSERT_EQ(factory->requests.size(), 1u);
    auto request = factory->request(0);
    EXPECT_EQ(request->url(), "https://graph.facebook.com/me/apprequestformerrecipients");
    EXPECT_EQ(request->delegate(), settings);
    EXPECT_EQ(settings->activeRequest(), request);

    // Recipient ids arrive as both text and number; the expected list shows both stored as
    // strings, so 34 becomes "34".
    auto reply = plat::Dictionary { { "data",
        plat::Array { plat::Dictionary { { "recipient_id", "12" } }, plat::Dictionary { { "recipient_id", 34 } } } } };
    EXPECT_TRUE(request->delegate()->requestDidLoad(*request, reply));
    // Loading the reply clears the active request.
    EXPECT_FALSE(settings->activeRequest());
    EXPECT_EQ(settings->allowedRecipients(), (std::vector<std::string> { "12", "34" }));

    // Leading and trailing whitespace is expected to be trimmed before matching, so a padded "12"
    // still matches.
    EXPECT_TRUE(facebook->isFrictionlessEnabledForRecipient(" 12\n"));
    EXPECT_FALSE(facebook->isFrictionlessEnabledForRecipient("1"));
    // An empty list counts as allowed; a list passes only when every id is cached, so "56" makes
    // the second list fail.
    EXPECT_TRUE(facebook->isFrictionlessEnabledForRecipients({}));
    EXPECT_TRUE(facebook->isFrictionlessEnabledForRecipients({ "12", 34 }));
    EXPECT_FALSE(facebook->isFrictionlessEnabledForRecipients({ "12", "56" }));
    try {
        // Only text and number ids are accepted; any other value throws an invalid-argument
        // exception instead of returning false.
        facebook->isFrictionlessEnabledForRecipients({ "12", plat::Dictionary {} });
        FAIL() << "a dictionary is no recipient id";
    } catch (const plat::Exception& error) {
        EXPECT_EQ(error.name(), plat::Exception::kInvalidArgument);
        EXPECT_EQ(error.reason(), "items in fbids must be NSString or NSNumber");
    }
}

TEST(FBFrictionlessRequestSettingsTest, AFailedReloadKeepsTheListAndDropsTheRequest)
{
    auto factory = std::make_shared<fbtest::RecordingSessionFactory>();
    auto facebook = Facebook::create("1", std::weak_ptr<FBSessionDelegate>(), factory);
    auto settings = facebook->frictionlessRequestSettings();
    settings->updateRecipientCacheWithRecipients(std::vector<std::string> { "9" });

    facebook->reloadFrictionlessRecipientCache();
    auto request = factory->request(0);
    ASSERT_TRUE(request);
    EXPECT_TRUE(settings->fbRequestDidFailWithError(*request, plat::Error("NSURLErrorDomain", -1009)));
    EXPECT_FALSE(settings->activeRequest());
    EXPECT_EQ(settings->allowedRecipients(), std::vector<std::string> { "9" });
}

}
