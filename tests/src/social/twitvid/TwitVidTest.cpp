/*
 * Checks the request-building calls of a video-hosting client against a local fake host. Each call
 * must produce a request with the expected call name, endpoint path, secure and feed flags, exact
 * parameter dictionary, timeout and delegate. Further tests cover endpoint URL building, the
 * seeded request identifiers, and how authentication replies set or clear the stored token. They
 * also cover how the final reply is classed as success or one of three error domains, and the
 * removal of other runs' temporary files when a client is created. The clock is replaced only
 * where token lifetimes are checked.
 */
#include "platform/core/Date.hpp"
#include "platform/core/ProcessInfo.hpp"
#include "platform/core/XMLParser.hpp"
#include "platform/graphics/JpegCodec.hpp"
#include "tests/platform/graphics/ExifTestSupport.hpp"
#include "tests/src/social/twitvid/TwitVidTestSupport.hpp"

#include <functional>
#include <regex>

using namespace twitvidtest;

namespace {

using Text = TwitVid::Text;

// One row of the table below: a lambda that makes the call on a client, plus the call name, path,
// secure and feed flags and the exact parameters the resulting request must carry.
struct CallCase {
    const char* label;
    std::function<std::shared_ptr<TVRequest>(TwitVid&)> call;
    const char* callName;
    const char* path;
    bool secure;
    bool feed;
    plat::Dictionary params;
};

// These two values equal the strings in the echo dictionary, so a call given them is expected to
// send exactly those two fields.
const Text kAuth = std::string("OAuth echo");
const Text kProvider = std::string("https://provider");

}

using TwitVidCallTest = TwitVidHostTest;

TEST_F(TwitVidCallTest, EveryCallFillsItsParameters)
{
    // The movie is 5000 seeded random bytes and the picture a 64 × 48 JPEG; both go to disk
    // because the upload calls take file paths.
    auto movie = writeTestFile("clip.m4v", randomBytes(5000));
    auto picture = writeTestJpeg("pic.jpg", 64, 48);
    // Calls that use the stored token expect "tok", set here and again at the top of each loop
    // pass.
    client->setToken(std::string("tok"), std::nullopt, TwitVid::kTwitterAccount);
    const plat::Dictionary echo { { "x_verify_credentials_authorization", "OAuth echo" }, { "x_auth_service_provider", "https://provider" } };
    // Returns a copy of base with each entry of more set on it, so a key in more replaces one
    // already there; nesting builds the union of several dictionaries.
    auto with = [](plat::Dictionary base, const plat::Dictionary& more) {
        for (const auto& [key, value] : more)
            base.set(key, value);
        return base;
    };
    // The source value matches the name the fixture passes to create; every row except content
    // expects it.
    const plat::Dictionary source { { "source", "Framewick" } };
    const plat::Dictionary token { { "token", "tok" } };
    const plat::Dictionary videoFields { { "message", "m" }, { "tags", "t" }, { "title", "T" } };
    // Rows given echo credentials expect the two echo fields instead of the token. The upload with
    // an empty authorization expects the token and no echo fields, not even the provider. The post
    // variants expect sendToTwitter 1 where the plain uploads expect 0.
    std::vector<CallCase> cases = {
        { "authenticate twitter", [](TwitVid& c) { return c.authenticateWithTwitterOAuthKey(std::string("k"), std::string("s")); },
            "authenticate", "/api/authenticate", true, false, with(source, { { "oauth_token", "k" }, { "oauth_secret", "s" } }) },
        { "authenticate echo", [](TwitVid& c) { return c.authenticateWithXVerifyCredentialsAuthorization(kAuth, kProvider); },
            "authenticate", "/api/authenticate", true, false, with(source, echo) },
        { "authenticate facebook", [](TwitVid& c) { return c.authenticateWithFacebookToken(std::string("fb")); },
            "authenticate", "/api/authenticate", true, false, with(source, { { "fb_auth_token", "fb" } }) },
        { "account info twitter", [](TwitVid& c) { return c.getAccountInfoWithTwitterOAuthKey(std::string("k"), std::nullopt); },
            "getAccountInfo", "/api/authenticate", true, false, with(source, { { "oauth_token", "k" } }) },
        { "account info facebook", [](TwitVid& c) { return c.getAccountInfoWithFacebookToken(std::string("fb")); },
            "getAccountInfo", "/api/authenticate", true, false, with(source, { { "fb_auth_token", "fb" } }) },
        { "connect accounts", [](TwitVid& c) { return c.connectAccountsWithConnectionUserID(std::string("u1")); },
            "connectAccounts", "/api/connectAccounts", false, false, with(with(source, token), { { "connection_user_id", "u1" } }) },
        { "upload with echo",
            [&](TwitVid& c) {
                return c.uploadWithMediaFileAtPath(movie.string(), 0, std::string("m"), std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::string("t"), std::nullopt, std::nullopt, std::string("T"), kAuth, kProvider);
            },
            "upload", "/api/upload", false, false,
            with(with(with(source, echo), videoFields), { { "sendToTwitter", "0" }, { "sendToFacebook", "0" } }) },
        { "upload with an empty authorization",
            [&](TwitVid& c) {
                return c.uploadWithMediaFileAtPath(movie.string(), 0, std::string("m"), std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::string("t"), std::nullopt, std::nullopt, std::string("T"),
                    std::string(""), kProvider);
            },
            "upload", "/api/upload", false, false,
            with(with(with(source, token), videoFields), { { "sendToTwitter", "0" }, { "sendToFacebook", "0" } }) },
        { "upload and post",
            [&](TwitVid& c) {
                return c.uploadAndPostWithMediaFileAtPath(movie.string(), 0, std::string("m"), std::string("id"), std::string("pl"),
                    std::string("vp"), std::string("ut"), std::string("1.5"), std::string("-2"), std::string("t"), std::string("c"),
                    std::string("d"), std::string("T"));
            },
            "upload", "/api/upload", false, false,
            with(with(with(source, token), videoFields),
                { { "media_id", "id" }, { "playlist_id", "pl" }, { "vidResponse_parent", "vp" }, { "user_tags", "ut" },
                    { "geo_latitude", "1.5" }, { "geo_longitude", "-2" }, { "category_id", "c" }, { "description", "d" },
                    { "sendToTwitter", "1" }, { "sendToFacebook", "0" } }) },
        { "picture with echo",
            [&](TwitVid& c) {
                return c.uploadPicWithMediaFileAtPath(picture.string(), std::string("m"), std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::string("t"), std::nullopt, std::nullopt, std::string("T"), kAuth, kProvider);
            },
            "uploadPic", "/api/uploadPic", false, false,
            with(with(with(source, echo), videoFields), { { "sendToTwitter", "0" }, { "sendToFacebook", "0" } }) },
        { "picture and post",
            [&](TwitVid& c) {
                return c.uploadPicAndPostWithMediaFileAtPath(picture.string(), std::string("m"), std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::string("t"), std::nullopt, std::nullopt, std::string("T"));
            },
            "uploadPic", "/api/uploadPic", false, false,
            with(with(with(source, token), videoFields), { { "sendToTwitter", "1" }, { "sendToFacebook", "0" } }) },
        { "get id", [](TwitVid& c) { return c.getIdWithXVerifyCredentialsAuthorization(kAuth, kProvider); },
            "getId", "/api/getId", false, false, with(source, echo) },
        { "last byte", [](TwitVid& c) { return c.getLastByteWithMediaID(std::string("m1"), kAuth, kProvider); },
            "getLastByte", "/api/getLastByte", false, false, with(with(source, echo), { { "media_id", "m1" } }) },
        { "playlist", [](TwitVid& c) { return c.createPlaylistWithName(std::string("p"), std::nullopt, std::nullopt); },
            "createPlaylist", "/api/createPlaylist", false, false, with(with(source, token), { { "playlistName", "p" } }) },
        { "content",
            [](TwitVid& c) {
                // The explicit source "other" takes the place of the client's own source in the
                // expected parameters.
                return c.getContentWithSource(std::string("other"), std::string("1"), std::string("10"), std::string("date"), std::nullopt);
            },
            "getContent", "/api/getContent", false, false,
            with(token, { { "source", "other" }, { "page", "1" }, { "page_size", "10" }, { "order_by", "date" } }) },
        { "top content", [](TwitVid& c) { return c.getTopContentForPage(std::string("3"), std::nullopt); },
            "getTopContent", "/api/getTopContent", false, false, with(source, { { "page", "3" } }) },
        { "delete", [](TwitVid& c) { return c.deleteVideoWithMediaID(std::string("m1"), kAuth, kProvider); },
            "delete", "/api/delete", false, false, with(with(source, echo), { { "media_id", "m1" } }) },
        { "search", [](TwitVid& c) { return c.searchWithQuery(std::string("cats"), std::string("1"), std::string("5")); },
            "search", "/api/search", false, false, with(source, { { "q", "cats" }, { "page", "1" }, { "page_size", "5" } }) },
        { "categories", [](TwitVid& c) { return c.getCategoriesWithXVerifyCredentialsAuthorization(kAuth, kProvider); },
            "getCategories", "/api/getCategories", false, false, with(source, echo) },
        { "user posts",
            [](TwitVid& c) {
                // Of this call's own arguments, only count 20 and page 2 appear in the expected
                // parameters.
                return c.getUserPostsWithUserID(std::string("u"), std::string("1"), std::string("9"), std::string("20"), std::string("2"));
            },
            "getUserPosts", "/api/getUserPosts", false, true, with(with(source, token), { { "count", "20" }, { "page", "2" } }) },
        { "feed", [](TwitVid& c) { return c.getFeedSincePageID(std::nullopt, std::nullopt, std::string("20"), std::nullopt); },
            "getFeed", "/api/getFeed", false, true, with(with(source, token), { { "count", "20" } }) },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.label);
        // The authenticate calls log the client out first; the others use its token.
        client->setToken(std::string("tok"), std::nullopt, TwitVid::kTwitterAccount);
        // keep holds the request so teardown can wait for it even if an assertion ends the test
        // early.
        auto request = keep(item.call(*client));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->callName(), item.callName);
        EXPECT_EQ(request->isSecure(), item.secure);
        EXPECT_EQ(request->isFeed(), item.feed);
        EXPECT_EQ(request->callParams(), item.params);
        EXPECT_EQ(request->connection()->targetURL().path(), item.path);
        // Every call is expected to carry the same timeout of 120.
        EXPECT_EQ(request->timeout(), 120);
        // Requests named authenticate report to the client itself, which takes the token from the
        // reply. Every other request reports to the test's delegate, including getAccountInfo on
        // the same path.
        EXPECT_EQ(request->delegate().get(), std::string_view(item.callName) == "authenticate" ? static_cast<TVRequestDelegate*>(client.get()) : delegate.get());
        // Each request must finish before the next row starts, so no row's request is still in
        // flight during another.
        ASSERT_TRUE(lctest::pumpUntil([&] { return !request->isRunning(); }, 60));
    }
}

// The scheme follows the secure flag; getAccountInfo maps to the authenticate path, and the other
// call names become the path directly.
TEST(TwitVidEndpointTest, FourBasesByFeedAndSecurity)
{
    EXPECT_EQ(TVRequest::endpointURL("upload", false, false).absoluteString(), "http://im.twitvid.com/api/upload");
    EXPECT_EQ(TVRequest::endpointURL("authenticate", true, false).absoluteString(), "https://im.twitvid.com/api/authenticate");
    EXPECT_EQ(TVRequest::endpointURL("getAccountInfo", true, false).absoluteString(), "https://im.twitvid.com/api/authenticate");
    EXPECT_EQ(TVRequest::endpointURL("getFeed", false, true).absoluteString(), "http://im.twitvid.com/api/getFeed");
    EXPECT_EQ(TVRequest::endpointURL("getFeed", true, true).absoluteString(), "https://im.twitvid.com/api/getFeed");
}

// Ids must be eight characters drawn from letters and the digits 0 to 8. Of 501 ids at least 491
// must be distinct, leaving room for a few repeats, and reseeding with 42 must reproduce the first
// id exactly.
TEST(TVRequestIdTest, EightCharactersFromLettersAndDigitsZeroToEight)
{
    TVRequest::seedSequence(42);
    std::string first = TVRequest::sequence();
    std::regex shape("[a-zA-Z0-8]{8}");
    std::set<std::string> seen { first };
    for (int index = 0; index < 500; ++index) {
        std::string id = TVRequest::sequence();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 490u);
    TVRequest::seedSequence(42);
    EXPECT_EQ(TVRequest::sequence(), first);
}

TEST_F(TwitVidCallTest, AuthenticateKeepsTheTokenUntilTheReplysTimeToLive)
{
    // A fixed clock lets the expiration be checked exactly.
    plat::Date::setNowProvider([] { return plat::Date(700000000); });
    client->setToken(std::string("old"), plat::Date(1), TwitVid::kFacebookAccount);
    // Starting authentication clears the old token at once and switches the account type to
    // Twitter before any reply arrives.
    keep(client->authenticateWithTwitterOAuthKey(std::string("k"), std::string("s")));
    EXPECT_FALSE(client->token());
    EXPECT_EQ(client->accountType(), TwitVid::kTwitterAccount);
    plat::Date::setNowProvider([] { return plat::Date(700000500); });
    ASSERT_TRUE(waitForOutcome());
    // The client still passes the authenticate reply on to the test's delegate.
    ASSERT_EQ(delegate->replies.size(), 1u);
    EXPECT_EQ(client->token(), "t0k3n");
    // The expected expiration is the time of the call, 700000000, plus the time-to-live 3600. The
    // later time 700000500, when the reply was handled, does not count.
    EXPECT_EQ(client->tokenExpirationDate(), plat::Date(700000000 + 3600));

    // Account info goes to the same path but leaves the token alone.
    host.setOtherReply("<rsp stat=\"ok\"><token>other</token><ttl>60</ttl></rsp>");
    keep(client->getAccountInfoWithFacebookToken(std::string("fb")));
    // Delegate outcomes are cumulative, so the second and third steps wait for totals of 2 and 3.
    ASSERT_TRUE(waitForOutcome(2));
    EXPECT_EQ(client->token(), "t0k3n");
    EXPECT_EQ(host.posts().back().path, "/api/authenticate");

    // A failed authentication leaves the client logged out.
    host.setOtherReply("<rsp stat=\"fail\"><err code=\"1001\" msg=\"Invalid credentials\"/></rsp>");
    keep(client->authenticateWithFacebookToken(std::string("fb")));
    ASSERT_TRUE(waitForOutcome(3));
    ASSERT_EQ(delegate->failures.size(), 1u);
    // The failure fields come from the err element: the backend domain, code 1001 and its msg
    // text. Token and expiration are cleared, while the account type stays at the Facebook type
    // this attempt set.
    EXPECT_EQ(delegate->failures[0].domain, TVErrorBackendDomain);
    EXPECT_EQ(delegate->failures[0].code, 1001);
    EXPECT_EQ(delegate->failures[0].localizedDescription(), "Invalid credentials");
    EXPECT_FALSE(client->token());
    EXPECT_FALSE(client->tokenExpirationDate());
    EXPECT_EQ(client->accountType(), TwitVid::kFacebookAccount);
    // An empty provider restores the normal clock for later tests.
    plat::Date::setNowProvider({});

    // Unlike a failed authentication, logout resets the account type to none.
    client->logout();
    EXPECT_EQ(client->accountType(), TwitVid::kNoAccount);
}

TEST_F(TwitVidCallTest, TheFinalReplyDecidesSuccessOrFailure)
{
    // A null domain marks the row expected to succeed, and code -1 a row whose code is not
    // checked. A fail with err gives the backend domain and its code. A fail without err, an
    // unknown stat or a missing stat gives the response domain with 7777. Unparsable text gives
    // the XML parser's domain.
    struct Case {
        const char* reply;
        const char* domain;
        std::int64_t code;
    } cases[] = {
        { "<rsp status=\"ok\"><user_id>1</user_id></rsp>", nullptr, 0 },
        { "<rsp stat=\"fail\"><err code=\"3\" msg=\"Nope\"/></rsp>", TVErrorBackendDomain, 3 },
        { "<rsp stat=\"fail\"/>", TVErrorResponseDomain, 7777 },
        { "<rsp stat=\"maybe\"/>", TVErrorResponseDomain, 7777 },
        { "<rsp/>", TVErrorResponseDomain, 7777 },
        { "<html><body>", plat::XMLParser::kErrorDomain, -1 },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.reply);
        // Clearing the records lets each row wait for its own single outcome.
        delegate->failures.clear();
        delegate->replies.clear();
        host.setOtherReply(item.reply);
        int attemptsBefore = host.attempts();
        keep(client->searchWithQuery(std::string("q"), std::nullopt, std::nullopt));
        ASSERT_TRUE(waitForOutcome());
        // Exactly one attempt per search: none of these replies, failures included, leads to a
        // retry.
        EXPECT_EQ(host.attempts(), attemptsBefore + 1);
        if (!item.domain) {
            ASSERT_EQ(delegate->replies.size(), 1u);
            EXPECT_EQ(delegate->replies[0].get("stat"), plat::Value("ok"));
            continue;
        }
        ASSERT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(delegate->failures[0].domain, item.domain);
        if (item.code != -1) {
            EXPECT_EQ(delegate->failures[0].code, item.code);
        }
    }
}

TEST(TwitVidCleanupTest, OtherRunsFilesGoAndThisRunsStay)
{
    auto folder = plat::temporaryDirectory();
    // The run identifier is the process name, "-twitvid-" and the process id.
    std::string thisRun = TwitVid::processID();
    EXPECT_EQ(thisRun, plat::processName() + "-twitvid-" + std::to_string(plat::processIdentifier()));
    auto touch = [](const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    };
    // The fixtures are a file of this run, a file and a directory with other runs' prefixes, and a
    // name that extends this run's id with an extra digit. There is also an unrelated name and a
    // matching name one folder down.
    auto ours = folder / (thisRun + "-abcd1234.jpg");
    auto otherRun = folder / (plat::processName() + "-twitvid-1-abcd1234.jpg");
    auto longerPid = folder / (thisRun + "7-abcd1234.jpg");
    auto otherDir = folder / (plat::processName() + "-twitvid-2") / "inside.jpg";
    auto unrelated = folder / "keep.jpg";
    auto nested = folder / "sub" / (plat::processName() + "-twitvid-3-x.jpg");
    for (const auto& path : { ours, otherRun, longerPid, otherDir, unrelated, nested })
        touch(path);

    // Creating a client removes the other runs' file and directory, including the one whose id
    // merely starts with this run's. It keeps this run's file, the unrelated name and anything
    // inside a subfolder.
    auto first = TwitVid::create("Framewick", {});
    EXPECT_TRUE(std::filesystem::exists(ours));
    EXPECT_FALSE(std::filesystem::exists(otherRun));
    EXPECT_FALSE(std::filesystem::exists(longerPid));
    EXPECT_FALSE(std::filesystem::exists(otherDir.parent_path()));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    EXPECT_TRUE(std::filesystem::exists(nested));

    // A second create in the same run still keeps this run's file.
    auto second = TwitVid::create("Framewick", {});
    EXPECT_TRUE(std::filesystem::exists(ours));
}
