/*
 * Tests the two OAuth fetchers against a loopback server. The synchronous
 * `OcDataFetcher::fetchData` has already called one handler when it returns. The asynchronous
 * fetcher reports later from the run loop and keeps itself alive until it reports or is cancelled.
 * `Outcome` collects what a handler received, `fetchCases` lists a success, an HTTP refusal and an
 * unreachable host, and `expectOutcome` checks an outcome against one case. Both fetchers run the
 * same cases, and each test checks that the header the server receives starts with the OAuth form.
 */
#include "src/social/oauthconsumer/OcDataFetcher.hpp"
#include "src/social/oauthconsumer/OcAsynchronousDataFetcher.hpp"

#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLError.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// Builds a POST request with a consumer and no token. Nothing is signed here, so the Authorization
// header the server receives is added when the request is sent.
std::shared_ptr<OcMutableURLRequest> signedRequest(const std::string& url)
{
    auto request = std::make_shared<OcMutableURLRequest>(*plat::URL::create(url),
        std::make_shared<OcConsumer>("consumer", "secret"), nullptr, std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    return request;
}

// What the handlers heard.
struct Outcome {
    // Appended to rather than assigned, so a second call shows up as "finishfinish" or
    // "finishfail" and the equality check fails.
    std::string handler; // "finish" or "fail"
    std::shared_ptr<OcServiceTicket> ticket;
    std::string body;
    std::optional<plat::Error> error;

    OcDidFinishHandler finish()
    {
        // The lambdas capture `this`, so the `Outcome` must outlive every call the fetcher makes.
        // Each loop below builds a fresh one.
        return [this](const std::shared_ptr<OcServiceTicket>& t, const plat::Data& data) {
            handler += "finish";
            ticket = t;
            body.assign(data.begin(), data.end());
        };
    }
    OcDidFailHandler fail()
    {
        return [this](const std::shared_ptr<OcServiceTicket>& t, const std::optional<plat::Error>& e) {
            handler += "fail";
            ticket = t;
            error = e;
        };
    }
    int status() const
    {
        // Gives 0 when no ticket arrived, when it has no response, or when the response is not
        // HTTP, as in the unreachable-host case.
        auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(ticket ? ticket->response() : nullptr);
        return http ? http->statusCode() : 0;
    }
};

void routeReplies(HttpTestServer& server)
{
    server.route("/token", [](const HttpTestRequest&) { return HttpTestReply::text("oauth_token=t&oauth_token_secret=s"); });
    server.route("/broken", [](const HttpTestRequest&) { return HttpTestReply::text("Invalid signature", 500); });
    server.route("/idle", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // A hanging reply never answers, so only a time-out or a cancel ends a fetch of `/idle`.
        reply.hang = true;
        return reply;
    });
}

// Success, an HTTP refusal with its body, and a connection that cannot be made.
struct FetchCase {
    std::string url;
    std::string handler;
    bool succeeded;
    int status;
    std::string body;
    std::optional<int> errorCode;
};

// Only the first two cases reach the server; the closed-port case never connects, which is why the
// tests expect two recorded requests.
std::vector<FetchCase> fetchCases(HttpTestServer& server)
{
    return {
        { server.url("/token"), "finish", true, 200, "oauth_token=t&oauth_token_secret=s", std::nullopt },
        // A refusal is still a reply: it goes to the finish handler, marked failed.
        { server.url("/broken"), "finish", false, 500, "Invalid signature", std::nullopt },
        { lctest::closedPortURL("/token"), "fail", false, 0, "", plat::URLError::kCannotConnectToHost },
    };
}

void expectOutcome(const Outcome& outcome, const FetchCase& expected)
{
    EXPECT_EQ(outcome.handler, expected.handler);
    ASSERT_TRUE(outcome.ticket);
    EXPECT_EQ(outcome.ticket->didSucceed(), expected.succeeded);
    EXPECT_EQ(outcome.status(), expected.status);
    EXPECT_EQ(outcome.body, expected.body);
    // Both sides are turned into an optional int, so "no error" compares equal to `std::nullopt`
    // and an error compares by its code alone.
    EXPECT_EQ(outcome.error ? std::optional<int>(int(outcome.error->code)) : std::nullopt, expected.errorCode);
}

}

TEST(OcDataFetcher, SignsSendsAndReportsBeforeReturning)
{
    HttpTestServer server;
    routeReplies(server);
    for (const auto& c : fetchCases(server)) {
        SCOPED_TRACE(c.url);
        auto request = signedRequest(c.url);
        Outcome outcome;
        OcDataFetcher fetcher;
        // The check comes right after the call with no run-loop pumping, which holds only because
        // `fetchData` reports before it returns.
        fetcher.fetchData(request, outcome.finish(), outcome.fail());
        expectOutcome(outcome, c);
        // The ticket carries the same request object that was passed in, not a copy.
        EXPECT_EQ(outcome.ticket ? outcome.ticket->request() : nullptr, request);
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_TRUE(requests[0].header("Authorization").value_or("").starts_with("OAuth realm=\"\", oauth_consumer_key=\"consumer\", "))
        << requests[0].header("Authorization").value_or("");
}

TEST(OcDataFetcher, TimeOutGoesToTheFailHandler)
{
    HttpTestServer server;
    routeReplies(server);
    auto request = signedRequest(server.url("/idle"));
    // A synchronous send waits real seconds.
    request->setTimeoutInterval(0.3);
    Outcome outcome;
    OcDataFetcher fetcher;
    fetcher.fetchData(request, outcome.finish(), outcome.fail());
    // A time-out goes to the fail handler, unlike a 500 reply, and the fetcher keeps the same
    // error for later reading through `error()`.
    EXPECT_EQ(outcome.handler, "fail");
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, plat::URLError::kDomain);
    EXPECT_EQ(outcome.error->code, plat::URLError::kTimedOut);
    EXPECT_FALSE(outcome.ticket->didSucceed());
    EXPECT_EQ(fetcher.error(), outcome.error);
}

TEST(OcAsynchronousDataFetcher, ReportsOnTheRunLoop)
{
    HttpTestServer server;
    routeReplies(server);
    for (const auto& c : fetchCases(server)) {
        SCOPED_TRACE(c.url);
        Outcome outcome;
        // Watches the fetcher without owning it, so expiry shows when the fetcher releases itself.
        std::weak_ptr<OcAsynchronousDataFetcher> watch;
        {
            auto fetcher = OcAsynchronousDataFetcher::create(signedRequest(c.url), outcome.finish(), outcome.fail());
            watch = fetcher;
            fetcher->start();
            // `start` reports nothing during the call, even for the closed port; the outcome
            // arrives only while the run loop is pumped.
            EXPECT_EQ(outcome.handler, "");
        }
        // Only its own hold keeps the fetcher alive while it runs.
        ASSERT_TRUE(lctest::pumpUntil([&] { return !outcome.handler.empty(); }));
        expectOutcome(outcome, c);
        // After reporting, the fetcher has dropped its hold on itself, so no strong reference
        // remains.
        EXPECT_TRUE(watch.expired());
    }
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_TRUE(server.requests()[1].header("Authorization").value_or("").starts_with("OAuth realm=\"\", "));
}

TEST(OcAsynchronousDataFetcher, TimeOutAndCancel)
{
    // The virtual clock lets `advance` fire the time-out at once instead of waiting real seconds.
    lctest::VirtualClock clock;
    HttpTestServer server;
    routeReplies(server);

    Outcome timedOut;
    auto fetcher = OcAsynchronousDataFetcher::create(signedRequest(server.url("/idle")), timedOut.finish(), timedOut.fail());
    fetcher->start();
    // Waiting until the server has the request means the time-out hits a connection that is in
    // flight, not one still being set up.
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 1; }));
    // Just past the request's default limit, so the time-out fires on this advance.
    clock.advance(OcMutableURLRequest::kTimeoutInterval + 0.1);
    EXPECT_EQ(timedOut.handler, "fail");
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code, plat::URLError::kTimedOut);
    EXPECT_FALSE(timedOut.ticket->didSucceed());

    Outcome cancelled;
    std::weak_ptr<OcAsynchronousDataFetcher> watch;
    {
        auto second = OcAsynchronousDataFetcher::create(signedRequest(server.url("/idle")), cancelled.finish(), cancelled.fail());
        watch = second;
        second->start();
        ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 2; }));
        // After `cancel` and the end of this scope nothing owns the fetcher, so the watch expires.
        second->cancel();
    }
    EXPECT_TRUE(watch.expired());
    // Moving past the time-out after a cancel must call no handler; `cancelled.handler` stays
    // empty.
    clock.advance(OcMutableURLRequest::kTimeoutInterval + 0.1);
    EXPECT_EQ(cancelled.handler, "");
}

TEST(OcAsynchronousDataFetcher, ConnectionThatCannotBeMadeFailsDuringStart)
{
    auto request = signedRequest("http://127.0.0.1/token");
    // With no URL the connection cannot be made, so `start` calls the fail handler before
    // returning, with no error and no response.
    request->setURL(std::nullopt);
    Outcome outcome;
    auto fetcher = OcAsynchronousDataFetcher::create(request, outcome.finish(), outcome.fail());
    fetcher->start();
    EXPECT_EQ(outcome.handler, "fail");
    EXPECT_EQ(outcome.error, std::nullopt);
    ASSERT_TRUE(outcome.ticket);
    EXPECT_EQ(outcome.ticket->request(), request);
    EXPECT_EQ(outcome.ticket->response(), nullptr);
    EXPECT_FALSE(outcome.ticket->didSucceed());
}
