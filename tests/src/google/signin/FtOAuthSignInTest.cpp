/*
 * Drives the three-legged OAuth sign-in against a local test provider. The sign-in fetches a
 * request token, asks the delegate to show the authorize page, catches the provider's redirect to
 * the callback and exchanges it for an access token. A small delegate records every page shown,
 * every request to close the window and every final report, and VimeoLike wires the provider, the
 * authentication and the sign-in together. The tests cover the order of notifications, how the
 * callback is matched, how each failed fetch ends the sign-in and closing the window mid-fetch.
 * They also cover the network-loss watch under a virtual clock, the Google road with its e-mail
 * scope, user-info fetch and revocation, and fetchers made by a fetcher service.
 */
#include "src/google/signin/FtOAuthSignIn.hpp"
#include "platform/core/TextEscaping.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"
#include "src/google/signin/FtSignInNetworkWatch.hpp"

#include "tests/src/google/signin/OAuthTestProvider.hpp"
#include "tests/src/google/signin/SignInTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using lctest::HttpTestReply;
using lctest::HttpTestServer;
using signintest::OAuthTestProvider;
using R = plat::NetworkReachability;

namespace {

// The delegate of a sign-in: the pages it was asked to show (an empty line
// for "close the window") and its final reports.
struct SignInDelegate {
    // Absolute URLs of the pages the sign-in asked to show, in the order they were asked for.
    std::vector<std::string> shown;
    int closeCount { 0 };
    std::vector<std::optional<plat::Error>> reports;

    FtOAuthSignIn::WebRequestSelector webRequestSelector()
    {
        // An empty request means "close the window", so it increments closeCount instead of adding
        // to shown.
        return [this](FtOAuthSignIn&, const std::optional<plat::URLRequest>& request) {
            if (request)
                shown.push_back(request->url()->absoluteString());
            else
                ++closeCount;
        };
    }
    FtOAuthSignIn::FinishedSelector finishedSelector()
    {
        // Every finish is recorded, with success as nullopt, so tests can check both that exactly
        // one report came and what error it carried.
        return [this](FtOAuthSignIn&, const std::shared_ptr<FtOAuthAuthentication>&,
                   const std::optional<plat::Error>& error) { reports.push_back(error); };
    }
};

// One provider-backed sign-in. The provider serves its token endpoints on the test server, and the
// authorize URL carries its own permission=write query, which the sign-in has to keep.
struct VimeoLike {
    HttpTestServer server;
    OAuthTestProvider provider { server };
    std::shared_ptr<SignInDelegate> delegate { std::make_shared<SignInDelegate>() };
    std::shared_ptr<FtOAuthAuthentication> auth;
    std::shared_ptr<FtOAuthSignIn> signIn;
    std::string callback { "http://callback.lenscrest.test/vimeo/done" };

    VimeoLike()
    {
        auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", OAuthTestProvider::kConsumerKey,
            OAuthTestProvider::kConsumerSecret);
        auth->setServiceProvider("Vimeo");
        auth->setCallback(callback);
        signIn = std::make_shared<FtOAuthSignIn>(auth, *plat::URL::create(server.url("/oauth/request_token")),
            *plat::URL::create(server.url("/oauth/authorize?permission=write")),
            *plat::URL::create(server.url("/oauth/access_token")), delegate, delegate->webRequestSelector(),
            delegate->finishedSelector());
    }
    bool waitForPage()
    {
        // Also stops on a report, so a sign-in that fails before any page is shown does not make
        // the wait time out.
        return lctest::pumpUntil([&] { return !delegate->shown.empty() || !delegate->reports.empty(); });
    }
    bool waitForReport()
    {
        return lctest::pumpUntil([&] { return !delegate->reports.empty(); });
    }
    plat::URLRequest providerRedirect() const
    {
        // The redirect the provider sends after the user approves: the callback URL with the
        // request token and verifier the provider handed out.
        return plat::URLRequest(*plat::URL::create(callback + "?oauth_token=" + OAuthTestProvider::kRequestToken
            + "&oauth_verifier=" + OAuthTestProvider::kVerifier));
    }
};

}

TEST(FtOAuthSignIn, RunsTheThreeLegsAndPostsItsNotificationsInOrder)
{
    signintest::ReachabilityScript reachability;
    VimeoLike vimeo;
    signintest::SignInNotes notes(vimeo.signIn.get());

    ASSERT_TRUE(vimeo.signIn->startSigningIn());
    ASSERT_TRUE(vimeo.waitForPage());
    ASSERT_EQ(vimeo.delegate->shown.size(), 1u);
    auto page = plat::URL::create(vimeo.delegate->shown[0]);
    EXPECT_EQ(page->path(), "/oauth/authorize");
    // The authorize URL keeps its own query, and the sign-in appends oauth_token after it.
    EXPECT_EQ(page->query(), std::string("permission=write&oauth_token=") + OAuthTestProvider::kRequestToken);
    // After the first leg, the token secret is the request secret and the callback is confirmed,
    // but the authentication cannot authorize yet.
    EXPECT_EQ(vimeo.auth->tokenSecret(), OAuthTestProvider::kRequestSecret);
    EXPECT_EQ(vimeo.auth->callbackConfirmed(), "true");
    EXPECT_FALSE(vimeo.auth->canAuthorize());
    ASSERT_TRUE(vimeo.signIn->networkWatch()) << "the watch runs while the page is shown";
    // The request-token leg sends the configured callback to the provider as oauth_callback.
    EXPECT_EQ(vimeo.provider.lastParams("/oauth/request_token").at("oauth_callback"), vimeo.callback);

    // A page on the way is not the callback; the provider's redirect is.
    EXPECT_FALSE(vimeo.signIn->requestRedirectedToRequest(plat::URLRequest(*page)));
    EXPECT_TRUE(vimeo.signIn->requestRedirectedToRequest(vimeo.providerRedirect()));
    // The matching redirect closes the window once and stops the network watch before the access
    // fetch runs.
    EXPECT_EQ(vimeo.delegate->closeCount, 1);
    EXPECT_FALSE(vimeo.signIn->networkWatch());
    ASSERT_TRUE(vimeo.waitForReport());

    EXPECT_EQ(vimeo.delegate->reports, (std::vector<std::optional<plat::Error>> { std::nullopt }));
    EXPECT_TRUE(vimeo.auth->canAuthorize());
    EXPECT_EQ(vimeo.auth->accessToken(), OAuthTestProvider::kAccessToken);
    EXPECT_EQ(vimeo.auth->tokenSecret(), OAuthTestProvider::kAccessSecret);
    EXPECT_EQ(vimeo.provider.checks(),
        (std::vector<std::string> { "/oauth/request_token ok", "/oauth/access_token ok" }));
    // UserWillSignIn comes once the request fetch has stopped, and UserHasSignedIn comes when the
    // redirect is caught, before the access fetch starts.
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "FetchStarted request", "FetchStopped request", "UserWillSignIn", "UserHasSignedIn", "FetchStarted access", "FetchStopped access" }));
    // No fetcher is held once the sign-in has ended.
    EXPECT_EQ(vimeo.signIn->pendingFetcher(), nullptr);

    // A second end, closing the window now, reports nothing.
    vimeo.signIn->windowWasClosed();
    EXPECT_EQ(vimeo.delegate->reports.size(), 1u);
}

TEST(FtOAuthSignIn, TheCallbackMatchesByHostAndPathOnly)
{
    struct Case {
        std::string callback;
        std::string page;
        bool matches;
    };
    // Host and path are compared case-sensitively, and scheme, port, query and a trailing slash on
    // the page are ignored. A callback with no host never matches, not even an identical one, and
    // neither does an empty callback.
    const Case cases[] = {
        { "http://cb.lenscrest.test/done", "http://cb.lenscrest.test/done?oauth_token=t&oauth_verifier=v", true },
        { "http://cb.lenscrest.test/done", "https://cb.lenscrest.test:8443/done", true },
        { "http://cb.lenscrest.test/done?from=app", "http://cb.lenscrest.test/done/", true },
        { "http://cb.lenscrest.test/a%20b", "http://cb.lenscrest.test/a%20b?x=1", true },
        { "http://cb.lenscrest.test/done", "http://CB.lenscrest.test/done", false },
        { "http://cb.lenscrest.test/done", "http://cb.lenscrest.test/Done", false },
        { "http://cb.lenscrest.test/done", "http://cb.lenscrest.test/done/more", false },
        { "http://cb.lenscrest.test/done", "http://other.lenscrest.test/done", false },
        { "done", "http://cb.lenscrest.test/done", false },
        { "done", "done", false },
        { "", "http://cb.lenscrest.test/done", false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.callback + " vs " + row.page);
        auto delegate = std::make_shared<SignInDelegate>();
        auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
        auth->setCallback(row.callback);
        // Nothing listens there: a match starts an access fetch that fails.
        auto closed = *plat::URL::create(lctest::closedPortURL("/oauth"));
        auto signIn = std::make_shared<FtOAuthSignIn>(auth, closed, closed, closed, delegate,
            delegate->webRequestSelector(), delegate->finishedSelector());
        auto page = plat::URL::create(row.page);
        ASSERT_TRUE(page);
        // On a match the window closes once and an access fetch is left pending; on a mismatch
        // neither happens.
        EXPECT_EQ(signIn->requestRedirectedToRequest(plat::URLRequest(*page)), row.matches);
        EXPECT_EQ(delegate->closeCount, row.matches ? 1 : 0);
        EXPECT_EQ(signIn->pendingFetcher() != nullptr, row.matches);
        // Cancelling ends the sign-in without a report, whether or not an access fetch is pending.
        signIn->cancelSigningIn();
        EXPECT_TRUE(delegate->reports.empty()) << "a cancelled sign-in reports nothing";
    }
}

TEST(FtOAuthSignIn, AFailedFetchEndsTheSignInWithTheFetchersError)
{
    struct Case {
        const char* name;
        const char* path;
        HttpTestReply reply;
        std::string domain;
        int code;
        bool pageShown;
    };
    // Each row gives the endpoint whose reply is replaced, the expected error domain and code, and
    // whether the authorize page was reached first.
    const Case cases[] = {
        { "request token refused", "/oauth/request_token", HttpTestReply::text("oauth_problem=consumer_key_unknown", 401),
            FtHTTPFetcher::kStatusDomain, 401, false },
        { "request token server error", "/oauth/request_token", HttpTestReply::text("down", 503),
            FtHTTPFetcher::kStatusDomain, 503, false },
        { "request token reply without a token", "/oauth/request_token",
            HttpTestReply::text("oauth_token_secret=s&oauth_callback_confirmed=true"), FtOAuthSignIn::kErrorDomain,
            FtOAuthSignIn::kErrorNoTokenInReply, false },
        { "request token reply that is no form", "/oauth/request_token", HttpTestReply::text("\xff\xfe<html>", 200),
            FtOAuthSignIn::kErrorDomain, FtOAuthSignIn::kErrorNoTokenInReply, false },
        { "access token refused", "/oauth/access_token", HttpTestReply::text("oauth_problem=verifier_invalid", 401),
            FtHTTPFetcher::kStatusDomain, 401, true },
        { "access token reply without a token", "/oauth/access_token", HttpTestReply::text("oauth_token_secret=only"),
            FtOAuthSignIn::kErrorDomain, FtOAuthSignIn::kErrorNoTokenInReply, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        signintest::ReachabilityScript reachability;
        VimeoLike vimeo;
        vimeo.provider.overrideReply(row.path, row.reply);
        ASSERT_TRUE(vimeo.signIn->startSigningIn());
        // waitForPage also returns on a report, so rows that fail at the request token get past
        // it.
        ASSERT_TRUE(vimeo.waitForPage());
        EXPECT_EQ(vimeo.delegate->shown.size(), row.pageShown ? 1u : 0u);
        if (row.pageShown) {
            // Reaching the access leg needs the provider's redirect, as in the three-leg test.
            EXPECT_TRUE(vimeo.signIn->requestRedirectedToRequest(vimeo.providerRedirect()));
        }
        ASSERT_TRUE(vimeo.waitForReport());
        ASSERT_EQ(vimeo.delegate->reports.size(), 1u);
        const auto& error = vimeo.delegate->reports[0];
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, row.domain);
        EXPECT_EQ(error->code, row.code);
        // The failing reply's body comes back under the error's data key and is compared byte for
        // byte with what the server sent.
        const plat::Data* data = error->userInfo.get("data").dataIf();
        ASSERT_TRUE(data) << "the reply travels with the error";
        EXPECT_EQ(std::string(data->begin(), data->end()), row.reply.body);
        // A refused fetch leaves the window to its owner; a page that can never
        // come closes it, and the callback closed it before the access fetch.
        bool closesWindow = row.pageShown || row.code == FtOAuthSignIn::kErrorNoTokenInReply;
        EXPECT_EQ(vimeo.delegate->closeCount, closesWindow ? 1 : 0);
        EXPECT_FALSE(vimeo.auth->canAuthorize());
        EXPECT_EQ(vimeo.signIn->pendingFetcher(), nullptr);
    }

    // A provider that cannot be reached at all: the transport's error.
    auto delegate = std::make_shared<SignInDelegate>();
    auto closed = *plat::URL::create(lctest::closedPortURL("/oauth"));
    // All three endpoints point at a closed port, so the very first fetch fails in transport.
    auto signIn = std::make_shared<FtOAuthSignIn>(FtOAuthAuthentication::authForInstalledApp(), closed, closed, closed,
        delegate, delegate->webRequestSelector(), delegate->finishedSelector());
    ASSERT_TRUE(signIn->startSigningIn());
    ASSERT_TRUE(lctest::pumpUntil([&] { return !delegate->reports.empty(); }));
    ASSERT_TRUE(delegate->reports[0].has_value());
    // The transport failure keeps its own error domain instead of the fetcher's status domain.
    EXPECT_EQ(delegate->reports[0]->domain, "NSURLErrorDomain");
}

TEST(FtOAuthSignIn, ClosingTheWindowStopsTheFetchAndReportsOnce)
{
    signintest::ReachabilityScript reachability;
    VimeoLike vimeo;
    signintest::SignInNotes notes(vimeo.signIn.get());
    // hang keeps the request-token reply from ever arriving, so the fetch is still pending when
    // the window closes.
    vimeo.provider.overrideReply("/oauth/request_token", [] {
        auto reply = HttpTestReply::text("slow");
        reply.hang = true;
        return reply;
    }());
    ASSERT_TRUE(vimeo.signIn->startSigningIn());
    // Waiting until the server has seen the request makes sure the fetch really started before the
    // window is closed.
    ASSERT_TRUE(lctest::pumpUntil([&] { return vimeo.server.requestCount() == 1; }));
    vimeo.signIn->windowWasClosed();
    // The second close does nothing more, so there is still exactly one report.
    vimeo.signIn->windowWasClosed();
    ASSERT_EQ(vimeo.delegate->reports.size(), 1u);
    // The report carries the sign-in's own error domain and the code the test expects when the
    // window closes mid-fetch.
    EXPECT_EQ(vimeo.delegate->reports[0]->domain, "org.lenscrest.FtOAuth");
    EXPECT_EQ(vimeo.delegate->reports[0]->code, -1000);
    // Only the request fetch's start and stop are noted: no page and no sign-in notes.
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "FetchStarted request", "FetchStopped request" }));
    EXPECT_EQ(vimeo.signIn->pendingFetcher(), nullptr);
}

TEST(FtOAuthSignIn, ANetworkLossIsAnnouncedOnlyAfterTheIntervalAndItsEndAfterThat)
{
    // With the virtual clock, advance drives the loss timer instead of real time passing.
    lctest::VirtualClock clock;
    signintest::ReachabilityScript reachability;
    VimeoLike vimeo;
    signintest::SignInNotes notes(vimeo.signIn.get());
    ASSERT_TRUE(vimeo.signIn->startSigningIn());
    ASSERT_TRUE(vimeo.waitForPage());
    // Notes from the first leg are dropped, so only network notes remain.
    notes.lines.clear();
    auto watch = vimeo.signIn->networkWatch();
    ASSERT_TRUE(watch);
    // Sets scripted flags for the test host and pumps until the watch has seen them, so the checks
    // after each call see the new state.
    auto setFlags = [&](std::uint32_t flags) {
        reachability.source->set("127.0.0.1", flags);
        return lctest::pumpUntil([&] { return watch->knownFlags() == flags; });
    };
    // The watch must learn the current flags before any loss can be timed.
    ASSERT_TRUE(lctest::pumpUntil([&] { return watch->knownFlags().has_value(); }));

    // Lost for less than the interval: nothing.
    ASSERT_TRUE(setFlags(0));
    EXPECT_TRUE(watch->isTimingLoss());
    // 29 seconds is under the interval, so going back online stops the timer, and nothing is
    // posted even after 60 more seconds.
    clock.advance(29);
    ASSERT_TRUE(setFlags(signintest::ScriptedReachability::kOnline));
    EXPECT_FALSE(watch->isTimingLoss());
    clock.advance(60);
    EXPECT_TRUE(notes.lines.empty());

    // A connection still to be made counts as lost; after the interval the
    // loss is announced once, and the return after it.
    ASSERT_TRUE(setFlags(R::kReachable | R::kConnectionRequired));
    clock.advance(29);
    EXPECT_TRUE(notes.lines.empty());
    // 29 plus 1.5 seconds crosses the interval, so NetworkLost is posted, once.
    clock.advance(1.5);
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "NetworkLost" }));
    // Losing the network again while the loss is already announced posts nothing more.
    ASSERT_TRUE(setFlags(0));
    clock.advance(100);
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "NetworkLost" }));
    ASSERT_TRUE(setFlags(signintest::ScriptedReachability::kOnline));
    // NetworkFound follows here only because the loss was announced; the short loss above ended
    // with no note.
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "NetworkLost", "NetworkFound" }));

    // Closed, the watch is gone and hears nothing more.
    vimeo.signIn->windowWasClosed();
    EXPECT_FALSE(vimeo.signIn->networkWatch());
    // Flags changed after closing reach no watch, so no timer starts and nothing is posted.
    reachability.source->set("127.0.0.1", 0);
    plat::RunLoop::main().runOnce(0.05);
    clock.advance(100);
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "NetworkLost", "NetworkFound" }));
    EXPECT_FALSE(watch->isTimingLoss());

    // An interval of 0 switches the watch off.
    VimeoLike unwatched;
    // Set before startSigningIn, so no watch is made while the page is shown.
    unwatched.signIn->setNetworkLossTimeoutInterval(0);
    ASSERT_TRUE(unwatched.signIn->startSigningIn());
    ASSERT_TRUE(unwatched.waitForPage());
    EXPECT_FALSE(unwatched.signIn->networkWatch());
    unwatched.signIn->cancelSigningIn();
}

TEST(FtOAuthSignIn, TheGoogleRoadAddsTheEmailScopeFetchesTheAddressAndRevokes)
{
    HttpTestServer server;
    OAuthTestProvider provider(server, "anonymous");
    // Both Google host names point at the test server, so every Google endpoint the sign-in uses
    // lands there.
    signintest::writeServiceHosts({ { plat::ServiceHosts::kGoogleAccounts, server.url("/") },
        { plat::ServiceHosts::kGoogleAPIs, server.url("/") } });
    signintest::ReachabilityScript reachability;
    // The e-mail scope is built on the redirected API host, so it carries the test server's port.
    std::string emailScope = "https://127.0.0.1:" + std::to_string(server.port()) + "/auth/userinfo.email";

    auto delegate = std::make_shared<SignInDelegate>();
    auto signIn = FtOAuthSignIn::createForGoogle(std::string("https://picasaweb.google.com/data/"), std::string("de"),
        delegate, delegate->webRequestSelector(), delegate->finishedSelector());
    signintest::SignInNotes notes(signIn.get());
    auto auth = signIn->authentication();
    // The Google factory turns on the user-info fetch, uses the anonymous consumer key and builds
    // its callback on the accounts host.
    EXPECT_TRUE(signIn->shouldFetchGoogleUserInfo());
    EXPECT_EQ(auth->consumerKey(), "anonymous");
    EXPECT_EQ(auth->callback(), "http://127.0.0.1:" + std::to_string(server.port()) + "/OAuthCallback");
    // The provider is given the callback the factory chose.
    provider.setCallback(*auth->callback());

    ASSERT_TRUE(signIn->startSigningIn());
    ASSERT_TRUE(lctest::pumpUntil([&] { return !delegate->shown.empty() || !delegate->reports.empty(); }));
    ASSERT_EQ(delegate->shown.size(), 1u);
    // The requested scope is the caller's scope and the e-mail scope joined by one space.
    EXPECT_EQ(provider.lastParams("/accounts/OAuthGetRequestToken").at("scope"),
        "https://picasaweb.google.com/data/ " + emailScope);
    auto page = plat::URL::create(delegate->shown[0]);
    EXPECT_EQ(page->path(), "/accounts/OAuthAuthorizeToken");
    // The authorize page adds the language, a mobile template and the scope, percent-encoded with
    // the space as %20.
    EXPECT_EQ(page->query(), std::string("oauth_token=") + OAuthTestProvider::kRequestToken + "&hl=de&btmpl=mobile&scope=https%3A%2F%2Fpicasaweb.google.com%2Fdata%2F%20" + plat::percentEncodeUnreserved(emailScope));

    std::string redirect = *auth->callback() + "?oauth_token=" + OAuthTestProvider::kRequestToken
        + "&oauth_verifier=" + OAuthTestProvider::kVerifier;
    ASSERT_TRUE(signIn->requestRedirectedToRequest(plat::URLRequest(*plat::URL::create(redirect))));
    ASSERT_TRUE(lctest::pumpUntil([&] { return !delegate->reports.empty(); }));
    EXPECT_EQ(delegate->reports, (std::vector<std::optional<plat::Error>> { std::nullopt }));
    // After the access leg, the user-info fetch fills in the address and its verified flag.
    EXPECT_EQ(auth->userEmail(), "ann@example.com");
    EXPECT_EQ(auth->userEmailIsVerified(), "true");
    EXPECT_EQ(provider.checks(), (std::vector<std::string> { "/accounts/OAuthGetRequestToken ok", "/accounts/OAuthGetAccessToken ok", "/userinfo/email ok" }));
    auto requests = server.requests();
    ASSERT_EQ(requests.back().path, "/userinfo/email");
    // The user-info request asks not to be served from a cache.
    EXPECT_EQ(requests.back().header("Cache-Control"), "no-cache");
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "FetchStarted request", "FetchStopped request", "UserWillSignIn", "UserHasSignedIn", "FetchStarted access", "FetchStopped access", "FetchStarted userInfo", "FetchStopped userInfo" }));

    // Signing in again does not add the e-mail scope a second time.
    ASSERT_TRUE(signIn->startSigningIn());
    // Waiting first for one more request and then for no pending fetcher lets the second
    // request-token leg finish before the scope is checked.
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == requests.size() + 1; }));
    ASSERT_TRUE(lctest::pumpUntil([&] { return signIn->pendingFetcher() == nullptr; }));
    EXPECT_EQ(auth->scope(), "https://picasaweb.google.com/data/ " + emailScope);
    EXPECT_EQ(provider.lastParams("/accounts/OAuthGetRequestToken").at("scope"), *auth->scope());
    signIn->cancelSigningIn();

    // Revocation: signed with the access token, which is gone at once.
    auto revoked = FtOAuthAuthentication::authForInstalledApp();
    revoked->setServiceProvider("Google");
    revoked->setAccessToken(OAuthTestProvider::kAccessToken);
    revoked->setTokenSecret(OAuthTestProvider::kAccessSecret);
    std::size_t before = server.requestCount();
    // Revocation clears the token at once, before the revoke request goes out.
    FtOAuthSignIn::revokeTokenForGoogleAuthentication(*revoked);
    EXPECT_FALSE(revoked->canAuthorize());
    EXPECT_FALSE(revoked->token().has_value());
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == before + 1; }));
    EXPECT_EQ(server.requests().back().path, "/accounts/accounts/AuthSubRevokeToken");
    // Five checks: the three legs of the first sign-in, the second request-token leg and the
    // revoke.
    ASSERT_TRUE(lctest::pumpUntil([&] { return provider.checks().size() == 5; }));
    EXPECT_EQ(provider.checks().back(), "/accounts/accounts/AuthSubRevokeToken ok");

    // Another provider's token is not sent to Google.
    auto vimeo = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
    vimeo->setServiceProvider("Vimeo");
    vimeo->setAccessToken("vimeo-token");
    FtOAuthSignIn::revokeTokenForGoogleAuthentication(*vimeo);
    // The Vimeo token stays, and the request count stays at before + 1, so no revoke request was
    // made.
    EXPECT_TRUE(vimeo->canAuthorize());
    plat::RunLoop::main().runOnce(0.05);
    EXPECT_EQ(server.requestCount(), before + 1);
}

TEST(FtOAuthSignIn, FetchersComeFromTheFetcherServiceWhenOneIsSet)
{
    // A service that records what it makes.
    struct Service : FtHTTPFetcherServiceProtocol {
        // Paths of the requests the sign-in asked this service to turn into fetchers.
        std::vector<std::string> made;
        bool fetcherShouldBeginFetching(const std::shared_ptr<FtHTTPFetcher>&) override { return true; }
        void fetcherDidStop(const std::shared_ptr<FtHTTPFetcher>&) override { }
        std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(const plat::URLRequest& request) override
        {
            made.push_back(request.url()->path());
            // It still makes a plain fetcher, so the sign-in runs as it would without a service.
            return FtHTTPFetcher::fetcherWithRequest(request);
        }
        bool isDelayingFetcher(const std::shared_ptr<FtHTTPFetcher>&) override { return false; }
    };
    signintest::ReachabilityScript reachability;
    VimeoLike vimeo;
    auto service = std::make_shared<Service>();
    // Set before startSigningIn, so both legs get their fetchers from the service.
    vimeo.signIn->setFetcherService(service);
    ASSERT_TRUE(vimeo.signIn->startSigningIn());
    ASSERT_TRUE(vimeo.waitForPage());
    ASSERT_TRUE(vimeo.signIn->requestRedirectedToRequest(vimeo.providerRedirect()));
    ASSERT_TRUE(vimeo.waitForReport());
    EXPECT_EQ(service->made, (std::vector<std::string> { "/oauth/request_token", "/oauth/access_token" }));
}
