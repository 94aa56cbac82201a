/*
 * Tests the sign-in controller that shows an OAuth 2 authorization page, spots the result in a
 * redirected request or a window title, exchanges the code for tokens and then fetches the user's
 * info. Each case builds a GoogleLike fixture: a sign-in aimed at one process-wide loopback TLS
 * provider, with a delegate that records the pages shown, the window closes and the final reports.
 * The tests call the sign-in's entry points directly, in the order a web view would, and pump the
 * run loop until a report arrives. Because the provider is shared, each fixture clears its reply
 * overrides first.
 */
#include "src/google/signin/FtOAuth2SignIn.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/URLError.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/signin/FtSignInNetworkWatch.hpp"

#include "tests/src/google/signin/OAuth2TestProvider.hpp"
#include "tests/src/google/signin/SignInTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using lctest::HttpTestReply;
using lctest::HttpTestServer;
using signintest::OAuth2TestProvider;

namespace {

// The delegate of a sign-in: the pages it was asked to show, how often it
// was asked to close the window, and its final reports.
struct SignInDelegate {
    // Absolute URLs of each page the sign-in asked to show, in order.
    std::vector<std::string> shown;
    // Counts calls with no request, which the sign-in uses to ask for the window to close.
    int closeCount { 0 };
    // One entry per finished callback; an empty optional means success.
    std::vector<std::optional<plat::Error>> reports;

    // The callbacks capture the delegate by raw pointer, so it must outlive the sign-in;
    // GoogleLike declares `delegate` before `signIn`, so the sign-in is destroyed first.
    FtOAuth2SignIn::WebRequestSelector webRequestSelector()
    {
        return [this](FtOAuth2SignIn&, const std::optional<plat::URLRequest>& request) {
            if (request)
                shown.push_back(request->url()->absoluteString());
            else
                ++closeCount;
        };
    }
    FtOAuth2SignIn::FinishedSelector finishedSelector()
    {
        // The authentication argument is ignored; tests read results from their own `auth`.
        return [this](FtOAuth2SignIn&, const std::shared_ptr<FtOAuth2Authentication>&,
                   const std::optional<plat::Error>& error) { reports.push_back(error); };
    }
};

// Google's hosts on one loopback TLS provider for the whole test process
// (the service hosts are read once per process).
struct Loopback {
    HttpTestServer server { true };
    OAuth2TestProvider provider { server };

    Loopback()
    {
        // Adds the server's certificate as a trust anchor so the sign-in's HTTPS fetches to the
        // loopback server can connect.
        plat::CertificateTrust::shared().addAnchorCertificate(server.certificatePEM());
        // Both the accounts host and the APIs host point at the server root, so the authorization,
        // token, revoke and userinfo URLs all reach the test provider.
        signintest::writeServiceHosts({ { plat::ServiceHosts::kGoogleAccounts, server.url("/") },
            { plat::ServiceHosts::kGoogleAPIs, server.url("/") } });
    }
};

Loopback& loopback()
{
    // A function-local static is built on first use and only once, so the hosts are written before
    // the first sign-in reads them and every test shares the same server.
    static Loopback instance;
    return instance;
}

// A sign-in to the loopback provider whose redirect URI is `redirect` (the
// out-of-band URI unless given).
struct GoogleLike {
    lctest::VirtualClock clock;
    signintest::ReachabilityScript reachability;
    // References to the shared loopback, so reply overrides made here affect every fixture until
    // the next one clears them.
    HttpTestServer& server { loopback().server };
    OAuth2TestProvider& provider { loopback().provider };
    std::shared_ptr<SignInDelegate> delegate { std::make_shared<SignInDelegate>() };
    // Shared by the fixture and the sign-in; tests read tokens and e-mail from it after the
    // sign-in ends.
    std::shared_ptr<FtOAuth2Authentication> auth;
    std::shared_ptr<FtOAuth2SignIn> signIn;
    std::vector<std::string> notes;
    plat::ScopedObserver signedInObserver;

    // With no `redirect`, the standard Google authentication keeps its default redirect URI, which
    // the tests expect to be the out-of-band URN.
    explicit GoogleLike(std::optional<std::string> redirect = std::nullopt, std::string scope = "https://yt.example/")
    {
        // Drops reply overrides left by an earlier fixture on the shared provider.
        provider.clearOverrides();
        auth = FtOAuth2SignIn::standardGoogleAuthenticationForScope(scope, OAuth2TestProvider::kClientID,
            OAuth2TestProvider::kClientSecret);
        if (redirect)
            auth->setRedirectURI(*redirect);
        signIn = std::make_shared<FtOAuth2SignIn>(auth, FtOAuth2SignIn::googleAuthorizationURL(), delegate,
            delegate->webRequestSelector(), delegate->finishedSelector());
        // The observer is limited to this sign-in as sender, so notifications from other fixtures'
        // sign-ins are not recorded.
        signedInObserver = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
            std::string(FtOAuth2SignIn::kUserSignedInNotification), signIn.get(),
            [this](const plat::Notification&) { notes.push_back("UserSignedIn"); }));
    }
    std::string accountsHost() const { return "127.0.0.1:" + std::to_string(server.port()); }
    bool waitForReport()
    {
        // Tests ASSERT on the result, so a report that never comes stops the test rather than
        // reading an empty vector.
        return lctest::pumpUntil([&] { return !delegate->reports.empty(); });
    }
    // Dereferences the parsed URL, so `url` must be a valid URL.
    static plat::URLRequest page(const std::string& url) { return plat::URLRequest(*plat::URL::create(url)); }
};

}

TEST(FtOAuth2SignIn, TheAuthorizationPageCarriesTheSortedParametersAndTheEmailScope)
{
    GoogleLike google;
    // E-mail fetching defaults on because the accounts host written by Loopback counts as
    // Google's.
    EXPECT_TRUE(google.signIn->shouldFetchGoogleUserEmail()) << "the configured accounts host is Google's";
    EXPECT_FALSE(google.signIn->shouldFetchGoogleUserProfile());
    EXPECT_EQ(google.signIn->networkLossTimeoutInterval(), 30);
    // The capitalised key shows the sort ignores case: client_id, Hl, redirect_uri, response_type,
    // scope.
    google.signIn->setAdditionalAuthorizationParameters({ { "Hl", "fr" } });
    // Starting appends the e-mail scope to the authentication's scope before the page is built.
    EXPECT_TRUE(google.signIn->startSigningIn());

    std::string emailScope = "https://" + google.accountsHost() + "/auth/userinfo.email";
    EXPECT_EQ(google.auth->scope(), "https://yt.example/ " + emailScope);
    ASSERT_EQ(google.delegate->shown.size(), 1u);
    // The redirect and the scope are percent-encoded; the scope's two parts are joined by an
    // encoded space.
    EXPECT_EQ(google.delegate->shown[0],
        "https://" + google.accountsHost() + "/o/oauth2/auth?client_id=lenscrest.apps.example&Hl=fr"
            + "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&response_type=code&scope=https%3A%2F%2Fyt.example%2F%20"
            + plat::percentEncodeUnreserved(emailScope));
    EXPECT_TRUE(google.signIn->networkWatch()) << "the page's host is watched while it shows";

    // A scope that holds the e-mail scope already, and an empty one, stay.
    for (std::string scope : { emailScope + " https://yt.example/", std::string() }) {
        GoogleLike again(std::nullopt, scope);
        again.signIn->setShouldFetchGoogleUserProfile(true);
        again.signIn->startSigningIn();
        std::string profileScope = "https://" + again.accountsHost() + "/auth/userinfo.profile";
        // For the first case the expected scope is the given one plus a space and the profile
        // scope; for the empty case it is still empty.
        EXPECT_EQ(again.auth->scope(), scope.empty() ? scope : scope + " " + profileScope);
    }

    // The page of a provider without a client identifier is the bare URL;
    // the URL's own query comes first.
    auto other = std::make_shared<FtOAuth2Authentication>();
    auto delegate = std::make_shared<SignInDelegate>();
    FtOAuth2SignIn bare(other, *plat::URL::create("https://accounts.example.com:8443/authorize?x=1"), delegate,
        delegate->webRequestSelector(), delegate->finishedSelector());
    EXPECT_FALSE(bare.shouldFetchGoogleUserEmail());
    bare.setNetworkLossTimeoutInterval(0);
    // Without a client ID the first page is the authorization URL unchanged.
    bare.startSigningIn();
    other->setClientID("id");
    other->setRedirectURI("https://app.example/cb");
    // Once client ID and redirect are set, the parameters follow the URL's own `x=1` after an `&`,
    // sorted, with no scope parameter since the scope is empty.
    bare.startWebRequest();
    EXPECT_EQ(delegate->shown, (std::vector<std::string> { "https://accounts.example.com:8443/authorize?x=1", "https://accounts.example.com:8443/authorize?x=1&client_id=id"
                                                                                                              "&redirect_uri=https%3A%2F%2Fapp.example%2Fcb&response_type=code" }));
}

TEST(FtOAuth2SignIn, ARedirectWithACodeSignsInAndFetchesTheUserInfo)
{
    // Port 1 is never contacted; the redirect is only compared with incoming requests.
    std::string redirect = "http://127.0.0.1:1/oauth2callback";
    GoogleLike google(redirect);
    google.signIn->setShouldFetchGoogleUserProfile(true);
    google.signIn->startSigningIn();

    // Same scheme and host but a different path is not the callback.
    EXPECT_FALSE(google.signIn->requestRedirectedToRequest(GoogleLike::page("http://127.0.0.1:1/elsewhere?code=x")));
    // A different host is not the callback either.
    EXPECT_FALSE(google.signIn->requestRedirectedToRequest(GoogleLike::page("http://127.0.0.2:1/oauth2callback?code=x")));
    EXPECT_TRUE(google.signIn->requestRedirectedToRequest(
        GoogleLike::page(redirect + "?code=" + plat::percentEncodeUnreserved(OAuth2TestProvider::kCode))));
    // Handling the callback closes the window once, posts UserSignedIn at once (before the
    // exchange finishes), starts the code exchange and stops watching the page's host.
    EXPECT_TRUE(google.signIn->hasHandledCallback());
    EXPECT_EQ(google.delegate->closeCount, 1);
    EXPECT_EQ(google.notes, (std::vector<std::string> { "UserSignedIn" }));
    EXPECT_TRUE(google.signIn->pendingFetcher()) << "the code exchange";
    EXPECT_FALSE(google.signIn->networkWatch());
    // The redirect and the title may both carry the result: one exchange.
    EXPECT_TRUE(google.signIn->titleChanged("Success code=other"));
    EXPECT_TRUE(google.signIn->requestRedirectedToRequest(GoogleLike::page(redirect + "?code=again")));

    ASSERT_TRUE(google.waitForReport());
    EXPECT_EQ(google.delegate->reports, (std::vector<std::optional<plat::Error>> { std::nullopt }));
    EXPECT_EQ(google.provider.tokenRequestCount("authorization_code"), 1);
    // The token form carries the same redirect URI the page used.
    EXPECT_EQ(google.provider.lastForm("/o/oauth2/token").at("redirect_uri"), redirect);
    EXPECT_EQ(google.auth->accessToken(), OAuth2TestProvider::kAccessToken);
    EXPECT_EQ(google.auth->refreshToken(), OAuth2TestProvider::kRefreshToken);
    EXPECT_EQ(google.auth->userEmail(), OAuth2TestProvider::kEmail);
    // The verified flag is kept as the string "1".
    EXPECT_EQ(google.auth->userEmailIsVerified(), "1");
    ASSERT_TRUE(google.signIn->userProfile());
    EXPECT_EQ(google.signIn->userProfile()->get("name"), plat::Value("Ann Example"));
    // The userinfo fetch sends the new access token as a bearer token, as a GET with no-cache.
    EXPECT_EQ(google.provider.lastBearer("/oauth2/v1/userinfo"), OAuth2TestProvider::kAccessToken);
    auto requests = google.server.requests();
    auto info = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/oauth2/v1/userinfo"; });
    ASSERT_NE(info, requests.end());
    EXPECT_EQ(info->method, "GET");
    EXPECT_EQ(info->header("Cache-Control"), "no-cache");

    // Closing the window after the sign-in has finished adds no second report.
    google.signIn->windowWasClosed();
    EXPECT_EQ(google.delegate->reports.size(), 1u) << "reported once";
}

TEST(FtOAuth2SignIn, TitlesCarryTheOutOfBandResultOnlyInTheirLastWord)
{
    struct Case {
        const char* title;
        bool taken;
        std::optional<int> errorCode;
    };
    // Only a title's last word counts: a word glued to "Success", a word without code or error,
    // and an empty code are ignored; in the last case the error word wins over the earlier code
    // word and is reported with code -1001.
    const Case cases[] = {
        { "Successcode=4/abc", false, std::nullopt },
        { "Success state=1", false, std::nullopt },
        { "Success code=", false, std::nullopt },
        { "code=wrong Denied error=access_denied", true, -1001 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        GoogleLike google;
        google.signIn->startSigningIn();
        // A page request can never equal the out-of-band URN, so a redirect match is impossible
        // with that redirect.
        EXPECT_FALSE(google.signIn->requestRedirectedToRequest(GoogleLike::page("urn:ietf:wg:oauth:2.0:oob?code=x")))
            << "page requests never match the out-of-band URI";
        EXPECT_EQ(google.signIn->titleChanged(c.title), c.taken);
        EXPECT_EQ(google.signIn->hasHandledCallback(), c.taken);
        // An ignored title leaves the sign-in waiting, with nothing reported.
        if (!c.errorCode) {
            EXPECT_TRUE(google.delegate->reports.empty());
            continue;
        }
        ASSERT_EQ(google.delegate->reports.size(), 1u);
        ASSERT_TRUE(google.delegate->reports[0]);
        EXPECT_EQ(google.delegate->reports[0]->code, *c.errorCode);
        EXPECT_EQ(google.delegate->reports[0]->userInfo.get("error"), plat::Value("access_denied"));
        // A refusal posts no UserSignedIn and starts no exchange.
        EXPECT_TRUE(google.notes.empty()) << "no exchange";
        EXPECT_EQ(google.provider.tokenRequestCount("authorization_code"), 0);
    }

    // The refusal in a redirect.
    GoogleLike refused("https://app.example/cb");
    refused.signIn->startSigningIn();
    EXPECT_TRUE(refused.signIn->requestRedirectedToRequest(GoogleLike::page("https://app.example/cb?error=access_denied")));
    ASSERT_EQ(refused.delegate->reports.size(), 1u);
    EXPECT_EQ(refused.delegate->reports[0]->code, -1001);
    EXPECT_EQ(refused.delegate->reports[0]->userInfo.get("error"), plat::Value("access_denied"));

    GoogleLike google;
    google.signIn->startSigningIn();
    EXPECT_TRUE(google.signIn->titleChanged("Success code=" + plat::percentEncodeUnreserved(OAuth2TestProvider::kCode)));
    ASSERT_TRUE(google.waitForReport());
    EXPECT_FALSE(google.delegate->reports[0].has_value());
    // A title-based result exchanges the code with the out-of-band URN as redirect_uri.
    EXPECT_EQ(google.provider.lastForm("/o/oauth2/token").at("redirect_uri"), "urn:ietf:wg:oauth:2.0:oob");
    EXPECT_EQ(google.auth->userEmail(), OAuth2TestProvider::kEmail);
}

TEST(FtOAuth2SignIn, FailuresOfTheExchangeAndTheUserInfo)
{
    {
        GoogleLike google;
        // A 400 JSON reply from the token endpoint ends the sign-in with the HTTP status as the
        // error code and the parsed body under "json".
        google.provider.overrideReply("/o/oauth2/token",
            HttpTestReply::text("{\"error\":\"invalid_grant\"}", 400, "application/json"));
        google.signIn->startSigningIn();
        google.signIn->titleChanged("Success code=stale");
        ASSERT_TRUE(google.waitForReport());
        ASSERT_TRUE(google.delegate->reports[0]);
        EXPECT_EQ(google.delegate->reports[0]->code, 400);
        EXPECT_EQ(google.delegate->reports[0]->userInfo.get("json")["error"], plat::Value("invalid_grant"));
        EXPECT_EQ(google.provider.tokenRequestCount("authorization_code"), 1);
    }
    {
        GoogleLike google;
        // A userinfo failure still keeps the exchanged tokens, but leaves no e-mail and no
        // profile, and reports the 500 status.
        google.provider.overrideReply("/oauth2/v1/userinfo", HttpTestReply::text("down", 500));
        google.signIn->startSigningIn();
        google.signIn->titleChanged("Success code=" + plat::percentEncodeUnreserved(OAuth2TestProvider::kCode));
        ASSERT_TRUE(google.waitForReport());
        ASSERT_TRUE(google.delegate->reports[0]);
        EXPECT_EQ(google.delegate->reports[0]->code, 500);
        EXPECT_EQ(google.auth->accessToken(), OAuth2TestProvider::kAccessToken) << "the tokens are kept";
        EXPECT_EQ(google.auth->userEmail(), std::nullopt);
        EXPECT_FALSE(google.signIn->userProfile());
    }
    {
        // An exchange that cannot start ends the sign-in once, with the fetcher's error.
        GoogleLike google;
        // A connection factory that returns null makes the exchange fail to start; the report is
        // synchronous, so it is checked without pumping.
        FtHTTPFetcher::setConnectionClass(
            [](const plat::URLRequest&, std::weak_ptr<plat::URLConnectionDelegate>, bool) { return nullptr; });
        google.signIn->startSigningIn();
        google.signIn->titleChanged("Success code=abc");
        // Restored before the assertions so a failing assertion cannot leave later tests without
        // connections.
        FtHTTPFetcher::setConnectionClass({});
        ASSERT_EQ(google.delegate->reports.size(), 1u);
        ASSERT_TRUE(google.delegate->reports[0]);
        EXPECT_EQ(google.delegate->reports[0]->domain, FtHTTPFetcher::kErrorDomain);
        EXPECT_FALSE(google.signIn->pendingFetcher());
    }
}

TEST(FtOAuth2SignIn, LoadFailuresClosingAndCancelling)
{
    {
        GoogleLike google;
        google.signIn->startSigningIn();
        plat::Dictionary other { { plat::URLError::kFailingURLStringKey, google.server.url("/o/oauth2/other") } };
        // A load failure for any other URL is not the sign-in's and is left alone.
        EXPECT_FALSE(google.signIn->loadFailedWithError(plat::Error("NSURLErrorDomain", -1004, other)));
        plat::Dictionary page { { plat::URLError::kFailingURLStringKey, google.server.url("/o/oauth2/auth?hl=de") } };
        // A failure of the authorization page, even with a different query, ends the sign-in with
        // the load error's code and closes the window.
        EXPECT_TRUE(google.signIn->loadFailedWithError(plat::Error("NSURLErrorDomain", -1004, page)));
        ASSERT_EQ(google.delegate->reports.size(), 1u);
        EXPECT_EQ(google.delegate->reports[0]->code, -1004);
        EXPECT_EQ(google.delegate->closeCount, 1);
    }
    {
        GoogleLike google;
        google.signIn->startSigningIn();
        // A second close is ignored: one report, with the sign-in's own domain and code -1000, and
        // the host watch stops.
        google.signIn->windowWasClosed();
        google.signIn->windowWasClosed();
        ASSERT_EQ(google.delegate->reports.size(), 1u);
        EXPECT_EQ(google.delegate->reports[0]->domain, "org.lenscrest.FtOAuth2");
        EXPECT_EQ(google.delegate->reports[0]->code, -1000);
        EXPECT_FALSE(google.signIn->networkWatch());
    }
    {
        // Cancelling during the exchange: the fetch stops, nothing is reported.
        GoogleLike google;
        google.provider.overrideReply("/o/oauth2/token", [] {
            HttpTestReply slow = HttpTestReply::text("{}", 200, "application/json");
            // The hanging reply keeps the token request open so the cancel lands while the fetch
            // is in flight.
            slow.hang = true;
            return slow;
        }());
        google.signIn->startSigningIn();
        google.signIn->titleChanged("Success code=abc");
        ASSERT_TRUE(google.signIn->pendingFetcher());
        // Waits until the server has the request, so cancelling interrupts a started fetch rather
        // than one not yet sent.
        ASSERT_TRUE(lctest::pumpUntil([&] { return google.server.requestCount() >= 1; }));
        google.signIn->cancelSigningIn();
        EXPECT_FALSE(google.signIn->pendingFetcher());
        // One close from handling the title and one from the cancel.
        EXPECT_EQ(google.delegate->closeCount, 2);
        google.signIn->windowWasClosed();
        // Moving the clock forward and running the loop once shows no delayed report appears after
        // cancelling.
        google.clock.advance(60);
        plat::RunLoop::main().runOnce();
        EXPECT_TRUE(google.delegate->reports.empty());
    }
}

TEST(FtOAuth2SignIn, RevocationIsForGoogleOnlyAndResetsEitherWay)
{
    GoogleLike google;
    struct Case {
        const char* label;
        std::optional<std::string> provider;
        std::optional<std::string> refreshToken;
        std::optional<std::string> accessToken;
        std::optional<std::string> sentToken;
    };
    // The cases that send nothing come first, so the first request the
    // provider sees shows they did not.
    const Case cases[] = {
        { "another provider", "Vimeo", "1/refresh", "ya29.a", std::nullopt },
        { "Google that cannot authorize", "Google", std::nullopt, std::nullopt, std::nullopt },
        { "Google with a refresh token", "Google", "1/refresh", "ya29.a", "1/refresh" },
        { "Google with an access token only", "Google", std::nullopt, "ya29.only", "ya29.only" },
    };
    std::size_t expectedRequests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh authentication per case, all with client ID "id".
        auto auth = FtOAuth2SignIn::standardGoogleAuthenticationForScope("s", "id", "secret");
        auth->setServiceProvider(c.provider);
        auth->setRefreshToken(c.refreshToken);
        auth->setAccessToken(c.accessToken);
        auth->setUserEmail("ann@example.com");
        // Every case resets the authentication: it can no longer authorize and its e-mail is
        // cleared, while the client ID is kept.
        FtOAuth2SignIn::revokeTokenForGoogleAuthentication(*auth);
        EXPECT_FALSE(auth->canAuthorize());
        EXPECT_EQ(auth->userEmail(), std::nullopt);
        EXPECT_EQ(auth->clientID(), "id") << "the identity stays";
        // Only Google with a token sends a revocation, and a refresh token is sent in preference
        // to the access token.
        if (!c.sentToken)
            continue;
        ++expectedRequests;
        // Waits for one more request than before, then checks the newest, so a request from a case
        // that should send nothing would show up here.
        ASSERT_TRUE(lctest::pumpUntil([&] { return google.server.requestCount() >= expectedRequests; }));
        auto request = google.server.requests().at(expectedRequests - 1);
        EXPECT_EQ(request.path, "/o/oauth2/revoke");
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // The token is sent form-encoded in the body.
        EXPECT_EQ(request.body, "token=" + plat::percentEncodeUnreserved(*c.sentToken));
    }
}
