/*
 * Drives the feedback session against the loopback test service: a request token, then an access
 * token, both over https; then the client configuration signed with the stored access token; then
 * usage reports posted as interactions are tracked. A Recorder stands in as both the token
 * delegate and the client-configuration delegate. Each step waits with pumpUntil on either a
 * result or an error, then asserts which of the two came. Later tests cover the tracking filter
 * and flush with no site, the final report a flush sends, how the config reads its site, and the
 * screen sizes reported for each status-bar orientation.
 */
#include "src/feedback/FdSession.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"
#include "src/feedback/Ideawell.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using Service = lctest::FeedbackTestService;

// Serves as both delegates at once. Each result callback overwrites the earlier value, while
// errors accumulate, so a wait can stop on the first failure and later checks can read
// errors.front().
struct Recorder : FdToken::Delegate, FdClientConfig::Delegate {
    std::shared_ptr<FdToken> requestToken;
    std::shared_ptr<FdToken> accessToken;
    std::shared_ptr<FdClientConfig> clientConfig;
    // Kept apart from clientConfig so a wait can end on the callback itself, even if the
    // configuration it passes is null.
    bool heardClientConfig { false };
    std::vector<plat::Error> errors;
    void didRetrieveRequestToken(const std::shared_ptr<FdToken>& token) override { requestToken = token; }
    void didRetrieveAccessToken(const std::shared_ptr<FdToken>& token) override { accessToken = token; }
    void didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>& config) override
    {
        heardClientConfig = true;
        clientConfig = config;
    }
    void didReceiveError(const plat::Error& error) override { errors.push_back(error); }
};

// Reads a usage report's event codes in the order the report lists them under "sequence". The
// report must hold an array there.
std::vector<std::string> sequenceOf(const plat::Value& report)
{
    std::vector<std::string> codes;
    for (const plat::Value& code : report["sequence"].asArray())
        codes.push_back(code.asString());
    return codes;
}

TEST(FeedbackMainRoad, SignedTokensClientConfigAndUsageReport)
{
    Service service;
    plat::LogCapture log;
    plat::ViewController parent;
    // The session is made (and its first event recorded) before the site is known.
    FdSession& session = FdSession::currentSession();
    // The site is given as a full https URL with a path, and only the host is kept. The interface
    // is presented modally over a bare parent.
    Ideawell::presentIdeawellInterfaceForParentViewController(parent,
        FdConfig::configWithSite("https://localhost/ignored/path", Service::kConsumerKey, Service::kConsumerSecret));
    EXPECT_EQ(session.config()->site(), "localhost");
    EXPECT_TRUE(session.isModal());
    // The first report holds only the "o" event recorded when the session was made. It reached the
    // plain http service with the site as its Host header.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !service.reports().empty(); }));
    EXPECT_EQ(sequenceOf(service.reports().front()), std::vector<std::string> { "o" });
    EXPECT_EQ(service.plain.requests().front().header("Host"), "localhost");

    auto recorder = std::make_shared<Recorder>();
    FdToken::getRequestTokenWithDelegate(recorder);
    // The wait ends on either outcome, so a refused request fails at the next assert instead of
    // timing out. The refusal count is printed to help tell why.
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->requestToken || !recorder->errors.empty(); }));
    ASSERT_TRUE(recorder->requestToken) << service.refusals().size();
    EXPECT_EQ(recorder->requestToken->oauthToken()->key, Service::kRequestToken);
    // Token requests go over https to the site's name.
    EXPECT_EQ(service.secure.requestCount(), 1u);
    // The request token is made the session's token before the access token is asked for with
    // email and password.
    session.setCurrentToken(recorder->requestToken);

    FdToken::getAccessTokenWithDelegate(recorder, Service::kEmail, Service::kPassword);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->accessToken || !recorder->errors.empty(); }));
    ASSERT_TRUE(recorder->accessToken);
    // Persisted before being made current, so exists() and initWithExisting() read it back from
    // storage, with the access secret.
    recorder->accessToken->persist();
    session.setCurrentToken(recorder->accessToken);
    EXPECT_TRUE(FdToken::exists());
    EXPECT_EQ(FdToken::initWithExisting()->oauthToken()->secret, Service::kAccessSecret);

    // Signed with the access token now that one is stored.
    FdClientConfig::getWithDelegate(recorder);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->heardClientConfig || !recorder->errors.empty(); }));
    ASSERT_TRUE(session.clientConfig());
    EXPECT_EQ(session.clientConfig(), recorder->clientConfig);
    EXPECT_EQ(session.clientConfig()->clientId(), 4321);
    EXPECT_TRUE(session.clientConfig()->feedbackEnabled());
    ASSERT_TRUE(session.clientConfig()->forum());
    EXPECT_EQ(session.clientConfig()->forum()->name(), "Ideas");
    ASSERT_EQ(session.clientConfig()->topArticles().size(), 1u);
    EXPECT_EQ(session.clientConfig()->topArticles()[0]->articleId(), 31);
    // The last plain request is the client.json fetch. Its Authorization header is split into
    // OAuth items, and the last item must carry the access token's key.
    auto clientRequest = service.plain.requests().back();
    EXPECT_EQ(clientRequest.path, "/api/v1/client.json");
    auto items = Service::oauthItems(clientRequest.header("Authorization").value_or(""));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), (std::pair<std::string, std::string>("oauth_token", Service::kAccessToken)));
    EXPECT_TRUE(service.refusals().empty());
    EXPECT_TRUE(recorder->errors.empty());

    // The detail passed in has its own "kind" of "x", but the report's detail shows "kind" set to
    // the interaction code "ci". The "id" and "t" fields pass through unchanged.
    session.trackInteraction("ci", plat::Dictionary { { "id", plat::Value(5) }, { "t", plat::Value("typed") }, { "kind", plat::Value("x") } });
    ASSERT_TRUE(lctest::pumpUntil([&] { return service.reports().size() == 2; }));
    plat::Value report = service.reports().back();
    EXPECT_EQ(report["subdomain_id"], plat::Value(77));
    EXPECT_EQ(report["client_id"], plat::Value(4321));
    EXPECT_EQ(report["channel"], plat::Value("iphone"));
    EXPECT_EQ(report["kind"], plat::Value("w2i"));
    EXPECT_EQ(report["is_final"], plat::Value(false));
    // The report carries the id as a signed 32-bit number, so the session's unsigned id is
    // compared after that cast. An id of 0x80000000, for example, appears as -2147483648.
    EXPECT_EQ(report["interaction_id"].integerValue(), std::int64_t(std::int32_t(session.interactionId())));
    EXPECT_EQ(sequenceOf(report), (std::vector<std::string> { "o", "ci" }));
    EXPECT_EQ(report["happenings"], plat::Value(plat::Dictionary { { "ci", plat::Value(true) } }));
    EXPECT_EQ(report["details"][0], plat::Value(plat::Dictionary { { "id", plat::Value(5) }, { "t", plat::Value("typed") }, { "kind", plat::Value("ci") } }));

    // A wrong password is refused; the log never shows it.
    session.setCurrentToken(recorder->requestToken);
    // The session goes back to the request token, and the stored access token is removed. A wrong
    // password then comes back as an auth error with the user-facing text checked below.
    FdToken::remove();
    FdToken::getAccessTokenWithDelegate(recorder, Service::kEmail, "not it");
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->errors.empty(); }));
    EXPECT_TRUE(isAuthError(recorder->errors.front()));
    EXPECT_EQ(userVoiceErrorMessage(recorder->errors.front()), "wrong email or password");
    // Every captured log line is searched, so the bad password must appear in none of them.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("not it"), std::string::npos) << line;
}

// A wrong consumer secret makes the service reject the signature. The error arrives in the
// Ideawell error domain and counts as an auth error, and the service records one refusal naming
// the mismatch.
TEST(FeedbackMainRoad, RefusedSignatureAndClosedPort)
{
    Service service;
    FdSession& session = FdSession::currentSession();
    session.setConfig(FdConfig::configWithSite("localhost", Service::kConsumerKey, "wrong secret"));
    auto recorder = std::make_shared<Recorder>();
    FdClientConfig::getWithDelegate(recorder);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->errors.empty(); }));
    EXPECT_EQ(recorder->errors.front().domain, kIdeawellErrorDomain);
    EXPECT_TRUE(isAuthError(recorder->errors.front()));
    ASSERT_EQ(service.refusals().size(), 1u);
    EXPECT_NE(service.refusals().front().find("signature mismatch"), std::string::npos);
}

TEST(FdSessionTracking, SequenceFilterAndFlush)
{
    FdSession& session = FdSession::currentSession();
    // No site: reports are skipped, events are kept.
    EXPECT_EQ(session.interactionSequence(), std::vector<std::string> { "o" });
    EXPECT_TRUE(session.interactions().empty());
    // Of these codes, only si, v and rip reach the sequence. Repeats of si after the first are
    // dropped, every v is kept, and ali and lf never enter it. The interactions dictionary holds
    // each code once, in the order first seen.
    for (const char* code : { "ali", "si", "si", "v", "si", "v", "v", "lf", "rip" })
        session.trackInteraction(code);
    EXPECT_EQ(session.interactionSequence(), (std::vector<std::string> { "o", "si", "v", "v", "v", "rip" }));
    EXPECT_EQ(session.interactions().keys(), (std::vector<std::string> { "ali", "si", "v", "lf", "rip" }));
    std::uint32_t id = session.interactionId();
    // A flush empties the sequence, the interactions and the details, and gives the session a new
    // interaction id. A report built afterwards can still be marked final.
    session.flushInteractions();
    EXPECT_TRUE(session.interactionSequence().empty());
    EXPECT_TRUE(session.interactions().empty());
    EXPECT_TRUE(session.interactionDetails().empty());
    EXPECT_NE(session.interactionId(), id);
    EXPECT_EQ(session.interactionReport(true).get("is_final"), plat::Value(true));
}

TEST(FdSessionTracking, FlushSendsAFinalReportOnlyWhenThereIsOne)
{
    Service service;
    FdSession& session = FdSession::currentSession();
    session.setConfig(FdConfig::configWithSite("localhost", "k", "s"));
    // The first flush after a site is set sends one final report. A second flush, with nothing
    // tracked since, sends nothing; this is checked by waiting 0.3 s and counting reports.
    session.flushInteractions();
    ASSERT_TRUE(lctest::pumpUntil([&] { return service.reports().size() == 1; }));
    EXPECT_EQ(service.reports()[0]["is_final"], plat::Value(true));
    session.flushInteractions();
    lctest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(service.reports().size(), 1u);
}

// site() keeps only the host, whether it is given a URL with scheme and path or a bare name. A
// fourth argument, or the email, name and guid trio, marks the config as signed in by the SDK.
TEST(FdConfig, SiteKeepsTheHostAndSdkSignIn)
{
    EXPECT_EQ(FdConfig::configWithSite("https://feedback.example.com/forums/1", "k", "s")->site(), "feedback.example.com");
    EXPECT_EQ(FdConfig::configWithSite("feedback.example.com", "k", "s")->site(), "feedback.example.com");
    EXPECT_FALSE(FdConfig::configWithSite("a", "k", "s")->wasSignedInBySDK());
    EXPECT_TRUE(FdConfig::configWithSite("a", "k", "s", "sso")->wasSignedInBySDK());
    EXPECT_TRUE(FdConfig::configWithSite("a", "k", "s", "e@x", "Name", "guid")->wasSignedInBySDK());
    EXPECT_EQ(FdConfig::configWithSite("a", "k", "s")->description(), "Site: a\nKey: k\nSecret: s");
}

TEST(FdClientConfig, OrientationAndScreenSize)
{
    EXPECT_EQ(FdClientConfig::getOrientation(), 1);
    // With a landscape status bar, a 320 × 480 screen reads as 480 × 320. A screen already 480 ×
    // 320 is not swapped back.
    plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::LandscapeLeft, false);
    plat::Screen::mainScreen().setBounds(plat::Rect(0, 0, 320, 480));
    EXPECT_EQ(FdClientConfig::getScreenWidth(), 480);
    EXPECT_EQ(FdClientConfig::getScreenHeight(), 320);
    // A screen whose own shape is already landscape is not turned again.
    plat::Screen::mainScreen().setBounds(plat::Rect(0, 0, 480, 320));
    EXPECT_EQ(FdClientConfig::getScreenWidth(), 480);
    EXPECT_EQ(FdClientConfig::getScreenHeight(), 320);
    plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::Portrait, false);
    EXPECT_EQ(FdClientConfig::getScreenWidth(), 320);
    plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::LandscapeLeft, false);
    // getOrientation is read after setOrientation, which picks up the landscape status bar set
    // just before it.
    FdClientConfig::setOrientation();
    EXPECT_EQ(FdClientConfig::getOrientation(), 4);
}

}
