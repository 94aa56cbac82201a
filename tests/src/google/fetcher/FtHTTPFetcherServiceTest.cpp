/*
 * Tests the service that makes fetchers and limits how many of them run at once on each host. It
 * counts running and held-back fetchers per host, starts held-back ones by priority and then by
 * arrival on the thread that began them, and empties its lists when stopped or destroyed. It also
 * copies its settings onto every fetcher it makes. The helpers build a request from a URL and
 * begin a service-made fetcher with a FetchRecorder as its delegate and completion block, so each
 * test reads the recorder's log to see what happened. Every test runs against a local
 * HttpTestServer and pumps a run loop until its condition holds.
 */
#include "src/google/fetcher/FtHTTPFetcherService.hpp"

#include "src/google/fetcher/FtFetcherAuthorizationProtocol.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// Dereferences the created URL without checking it, so callers pass only text that parses.
plat::URLRequest requestFor(const std::string& url)
{
    return plat::URLRequest(*plat::URL::create(url));
}

// The same server under another host name.
std::string onLocalhost(const HttpTestServer& server, const std::string& path)
{
    return "http://localhost:" + std::to_string(server.port()) + path;
}

// Keeps a begun fetcher with the recorder that watches it; the recorder sits in a unique_ptr so a
// Started can be moved in and out of vectors.
struct Started {
    std::shared_ptr<FtHTTPFetcher> fetcher;
    std::unique_ptr<FetchRecorder> recorder;
};

// The priority is set before the begin so the service can order the fetcher if it holds it back.
// The begin is expected to return true even when the fetcher is held back rather than started.
Started begin(const std::shared_ptr<FtHTTPFetcherService>& service, const std::string& url, int priority = 0)
{
    // The recorder is left empty here because it is built from the fetcher, which must exist
    // first.
    Started started { service->fetcherWithURLString(url), nullptr };
    started.fetcher->setServicePriority(priority);
    started.recorder = std::make_unique<FetchRecorder>(started.fetcher);
    started.fetcher->setCompletionBlock(started.recorder->completionHandler());
    EXPECT_TRUE(started.fetcher->beginFetchWithDelegate(started.recorder->delegate, nullptr));
    return started;
}

}

TEST(FtHTTPFetcherService, HoldsBackTheFetchersOverTheLimitOfOneHostOnly)
{
    HttpTestServer server;
    server.route("/clip", [](const HttpTestRequest&) { return HttpTestReply::text("clip"); });
    auto service = FtHTTPFetcherService::create();
    // The default limit is ten per host; lowering it to three makes the fourth begin on the same
    // host go over it.
    EXPECT_EQ(service->maxRunningFetchersPerHost(), 10u);
    service->setMaxRunningFetchersPerHost(3);

    std::vector<Started> sameHost;
    for (int i = 0; i < 4; ++i)
        sameHost.push_back(begin(service, server.url("/clip")));
    // The fourth is moved out of the vector, so the first three stay alive in sameHost until the
    // test ends.
    Started fourth = std::move(sameHost.back());
    sameHost.pop_back();
    // A held-back fetcher still reports that it is fetching, has logged nothing at all, not even
    // started, and already carries the host it waits for.
    EXPECT_TRUE(fourth.fetcher->isFetching());
    EXPECT_TRUE(service->isDelayingFetcher(fourth.fetcher));
    EXPECT_EQ(fourth.recorder->log, std::vector<std::string> {});
    EXPECT_EQ(fourth.fetcher->serviceHost(), "127.0.0.1");

    Started otherHost = begin(service, onLocalhost(server, "/clip"));
    EXPECT_EQ(otherHost.recorder->log, std::vector<std::string> { "started" });
    // A request without a host is never counted.
    auto hostless = service->fetcherWithRequest(requestFor("file:///clips/one.m4v"));
    hostless->beginFetchWithCompletionHandler([](const auto&, const auto&) {});
    EXPECT_EQ(service->numberOfRunningFetchers(), 4u);
    EXPECT_EQ(service->numberOfDelayedFetchers(), 1u);
    EXPECT_EQ(service->numberOfFetchers(), 5u);
    EXPECT_EQ(service->runningHosts().at("127.0.0.1").size(), 3u);
    hostless->stopFetching();
    // Stopping the hostless fetcher leaves the total at five, both before and after.
    EXPECT_EQ(service->numberOfFetchers(), 5u);

    ASSERT_TRUE(service->waitForCompletionOfAllFetchersWithTimeout(10));
    ASSERT_TRUE(lctest::pumpUntil([&] { return fourth.recorder->done(); }));
    EXPECT_EQ(fourth.recorder->body(), "clip");
    EXPECT_FALSE(fourth.recorder->error);
    // Once complete, the fetcher no longer names a service host and both host tables of the
    // service are empty.
    EXPECT_FALSE(fourth.fetcher->serviceHost());
    EXPECT_TRUE(service->runningHosts().empty());
    EXPECT_TRUE(service->delayedHosts().empty());
    EXPECT_EQ(server.requestCount(), 5u);
}

TEST(FtHTTPFetcherService, StartsHeldBackFetchersByPriorityThenArrival)
{
    HttpTestServer server;
    // The route sleeps in 10 ms steps, up to 1000 of them, until released is set, so /first keeps
    // the only slot while the others queue behind it.
    std::atomic<bool> released { false };
    server.route("/first", [&](const HttpTestRequest&) {
        for (int i = 0; i < 1000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return HttpTestReply::text("first");
    });
    server.route("/next", [](const HttpTestRequest& request) { return HttpTestReply::text(request.query); });
    auto service = FtHTTPFetcherService::create();
    // With one fetcher per host, every fetcher begun after /first is held back.
    service->setMaxRunningFetchersPerHost(1);

    Started first = begin(service, server.url("/first"));
    std::vector<Started> waiting;
    // Arrival order differs from priority order here, and two entries share priority -1 so the
    // tie-break can be seen.
    const std::pair<const char*, int> arrivals[] = { { "five", 5 }, { "minus-a", -1 }, { "minus-b", -1 }, { "zero", 0 } };
    for (auto [name, priority] : arrivals)
        waiting.push_back(begin(service, server.url(std::string("/next?") + name), priority));
    EXPECT_EQ(service->numberOfDelayedFetchers(), 4u);
    released = true;

    ASSERT_TRUE(service->waitForCompletionOfAllFetchersWithTimeout(10));
    std::vector<std::string> order;
    // The server's request log gives the order in which the fetchers were started, each named by
    // its query.
    for (const auto& request : server.requests())
        order.push_back(request.path == "/first" ? "first" : request.query);
    // Lower priority numbers start first: -1 before 0 before 5, and the two at -1 start in the
    // order they arrived.
    EXPECT_EQ(order, (std::vector<std::string> { "first", "minus-a", "minus-b", "zero", "five" }));
}

TEST(FtHTTPFetcherService, AFetcherHeldBackOnAnotherThreadStartsOnThatThread)
{
    HttpTestServer server;
    std::atomic<bool> released { false };
    server.route("/main", [&](const HttpTestRequest&) {
        for (int i = 0; i < 1000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return HttpTestReply::text("main");
    });
    server.route("/worker", [](const HttpTestRequest&) { return HttpTestReply::text("worker"); });
    auto service = FtHTTPFetcherService::create();
    service->setMaxRunningFetchersPerHost(1);
    // The main-thread fetcher takes the only slot and hangs until the worker sets released.
    Started onMain = begin(service, server.url("/main"));

    std::atomic<bool> workerDone { false };
    std::thread::id callbackThread;
    std::string body;
    plat::RunLoop* workerLoop = nullptr;
    std::thread worker([&] {
        // Made and begun on the worker thread, so it belongs to that thread's run loop.
        auto fetcher = service->fetcherWithURLString(server.url("/worker"));
        bool finished = false;
        fetcher->beginFetchWithCompletionHandler([&](const std::optional<plat::Data>& data, const auto&) {
            callbackThread = std::this_thread::get_id();
            body = data ? std::string(data->begin(), data->end()) : "";
            finished = true;
        });
        // Records the fetcher's run loop so the test can show later that it is not the main one.
        workerLoop = fetcher->thread();
        // The /main route is released only if this fetcher was really held back, and the stored
        // value is checked after join, so the test proves the delay happened.
        released = service->isDelayingFetcher(fetcher);
        // The worker runs its own loop for up to ten seconds; the held-back fetcher must start and
        // call back through this loop.
        plat::RunLoop::current().runUntil([&] { return finished; }, 10);
        workerDone = true;
    });
    std::thread::id workerId = worker.get_id();
    // The main thread pumps its loop so /main can finish, which frees the slot for the worker's
    // fetcher.
    ASSERT_TRUE(lctest::pumpUntil([&] { return onMain.recorder->done() && workerDone.load(); }));
    worker.join();

    EXPECT_TRUE(released);
    EXPECT_NE(workerLoop, &plat::RunLoop::main());
    EXPECT_EQ(body, "worker");
    EXPECT_EQ(callbackThread, workerId);
    // After both fetches are over the service holds no fetcher at all.
    EXPECT_EQ(service->numberOfFetchers(), 0u);
}

TEST(FtHTTPFetcherService, StoppingAllOrDestroyingTheServiceLeavesNothingWaiting)
{
    HttpTestServer server;
    // A reply that never comes keeps each running fetcher busy until it is stopped.
    server.route("/hang", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    auto service = FtHTTPFetcherService::create();
    service->setMaxRunningFetchersPerHost(2);
    std::vector<Started> all;
    for (int i = 0; i < 4; ++i)
        all.push_back(begin(service, server.url("/hang")));
    // With a limit of two, two of the four fetchers run and two wait.
    EXPECT_EQ(service->numberOfRunningFetchers(), 2u);
    EXPECT_EQ(service->numberOfDelayedFetchers(), 2u);

    // One call empties both the running and the delayed lists.
    service->stopAllFetchers();
    EXPECT_EQ(service->numberOfFetchers(), 0u);
    EXPECT_EQ(service->numberOfRunningFetchers(), 0u);
    EXPECT_EQ(service->numberOfDelayedFetchers(), 0u);
    for (auto& started : all) {
        EXPECT_FALSE(started.fetcher->isFetching());
        EXPECT_FALSE(started.recorder->done());
        // The fetchers that had started also posted stopped while held-back ones posted neither,
        // and no recorder got a completion.
        EXPECT_EQ(started.recorder->count("started"), started.recorder->count("stopped"));
    }
    // Running the loop briefly shows that no held-back fetcher is started after the stop.
    plat::RunLoop::main().runFor(0.05);
    EXPECT_EQ(service->numberOfFetchers(), 0u);

    // A held-back fetcher keeps itself alive only while its service lives.
    service->setMaxRunningFetchersPerHost(1);
    // This fetcher takes the only slot, so the next one begun is held back.
    Started running = begin(service, server.url("/hang"));
    std::weak_ptr<FtHTTPFetcher> heldBack;
    {
        // When this block ends the Started goes out of scope, dropping the test's strong reference
        // and the recorder, so only the service still keeps the held-back fetcher.
        Started waiting = begin(service, server.url("/hang"));
        heldBack = waiting.fetcher;
        EXPECT_TRUE(service->isDelayingFetcher(waiting.fetcher));
    }
    EXPECT_FALSE(heldBack.expired());
    // Destroying the service drops the last reference to the held-back fetcher.
    service.reset();
    EXPECT_TRUE(heldBack.expired());
    // The running fetcher is stopped here because its request never gets an answer.
    running.fetcher->stopFetching();
}

namespace {

// Authorizer that keeps the service it is given through a weak pointer and counts how often it is
// given one.
class ServiceAwareAuthorizer : public FtFetcherAuthorizationProtocol {
public:
    // lock() on an expired weak pointer gives an empty shared_ptr, which is returned as a present
    // optional that holds null.
    std::optional<std::shared_ptr<FtHTTPFetcherServiceProtocol>> fetcherService() override { return service.lock(); }
    bool setFetcherService(std::weak_ptr<FtHTTPFetcherServiceProtocol> newService) override
    {
        service = std::move(newService);
        ++changes;
        return true;
    }
    std::weak_ptr<FtHTTPFetcherServiceProtocol> service;
    // Counts every call to setFetcherService, including calls that pass an empty pointer.
    int changes { 0 };
};

}

TEST(FtHTTPFetcherService, HandsItsConfigurationToEveryFetcherAndItselfToItsAuthorizer)
{
    auto service = FtHTTPFetcherService::create();
    // Defaults: cookies go through the fetch history, ETags are not remembered, and the ETag data
    // cache holds 1024 times 1024 bytes.
    EXPECT_EQ(service->cookieStorageMethod(), FtHTTPFetcher::CookieStorageMethod::FetchHistory);
    EXPECT_FALSE(service->shouldRememberETags());
    EXPECT_EQ(service->ETaggedDataCacheCapacity(), 1024u * 1024u);
    auto first = std::make_shared<ServiceAwareAuthorizer>();
    auto second = std::make_shared<ServiceAwareAuthorizer>();
    // Setting a new authorizer leaves the old one's weak pointer empty while the service itself is
    // still alive.
    service->setAuthorizer(first);
    EXPECT_EQ(first->service.lock().get(), service.get());
    service->setAuthorizer(second);
    EXPECT_TRUE(first->service.expired());
    EXPECT_EQ(second->service.lock().get(), service.get());

    service->setRunLoopModes({ "FtTestMode" });
    service->setCookieStorageMethod(FtHTTPFetcher::CookieStorageMethod::None);
    service->setCredential(plat::URLCredential("clip", "secret"));
    service->setProxyCredential(plat::URLCredential("proxy", "secret"));
    service->setShouldFetchInBackground(true);
    service->setUserAgent("Lenscrest/1.0");
    service->setTimeout(12);
    // Turning on the caching of ETagged data also turns on remembering ETags.
    service->setShouldCacheETaggedData(true);
    EXPECT_TRUE(service->shouldRememberETags());

    int made = 0;
    // The factory block gets the request the service built and must return the fetcher; made shows
    // it is called exactly once.
    auto fetcher = service->fetcherWithRequest(requestFor("http://uploads.example.com/clip"),
        [&](std::optional<plat::URLRequest> request) {
            ++made;
            return FtHTTPFetcher::fetcherWithRequest(std::move(request));
        });
    EXPECT_EQ(made, 1);
    // The fetcher shares the service's fetch history and takes each of the settings given above.
    EXPECT_EQ(fetcher->fetchHistory(), service->fetchHistory());
    EXPECT_EQ(fetcher->runLoopModes(), std::vector<std::string> { "FtTestMode" });
    // Given after the history, so the service's method wins.
    EXPECT_EQ(fetcher->cookieStorageMethod(), FtHTTPFetcher::CookieStorageMethod::None);
    EXPECT_EQ(fetcher->credential()->user(), "clip");
    EXPECT_EQ(fetcher->proxyCredential()->user(), "proxy");
    EXPECT_TRUE(fetcher->shouldFetchInBackground());
    EXPECT_EQ(fetcher->authorizer(), second);
    EXPECT_EQ(fetcher->service().get(), service.get());
    // The service's user agent and timeout are written into the fetcher's request.
    EXPECT_EQ(fetcher->mutableRequest()->valueForHTTPHeaderField("User-Agent"), "Lenscrest/1.0");
    EXPECT_EQ(fetcher->mutableRequest()->timeoutInterval(), 12);

    // A request that already has its own User-Agent keeps it; the service's value does not replace
    // it.
    plat::URLRequest own = requestFor("http://uploads.example.com/clip");
    own.setValue("Camera/2", "User-Agent");
    EXPECT_EQ(service->fetcherWithRequest(own)->mutableRequest()->valueForHTTPHeaderField("User-Agent"), "Camera/2");
    // A zero timeout and an empty user agent count as unset: no header is added, and the request
    // keeps the platform's default timeout.
    service->setTimeout(0);
    service->setUserAgent("");
    auto plain = service->fetcherWithURLString("http://uploads.example.com/clip");
    EXPECT_FALSE(plain->mutableRequest()->valueForHTTPHeaderField("User-Agent"));
    EXPECT_EQ(plain->mutableRequest()->timeoutInterval(), plat::URLRequest::kDefaultTimeoutInterval);

    // Text that is no URL still gets a fetcher of the service, which then
    // refuses to begin.
    auto none = service->fetcherWithURLString("http://[broken");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->mutableRequest());
    EXPECT_EQ(none->service().get(), service.get());
    std::optional<plat::Error> refused;
    // Beginning fails at once and still calls the handler, passing the begin-failed error.
    EXPECT_FALSE(none->beginFetchWithCompletionHandler([&](const auto&, const auto& error) { refused = error; }));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, FtHTTPFetcher::kErrorBeginFailed);

    // changes counts every setFetcherService call made on the second authorizer during the test,
    // two by the time the service is gone.
    service.reset();
    EXPECT_TRUE(second->service.expired());
    EXPECT_EQ(second->changes, 2);
}
