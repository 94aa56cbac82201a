/*
 * Exercises the REST layer against a local HTTP test server. Requests go out through RsRestModel's
 * static calls, which are keyed by a model name. Each outcome comes back to a RecordingDelegate,
 * which files it under the string passed as the request's context object. The fixture registers
 * that delegate and a base URL under "Model" before each test, and run() pumps the main loop until
 * the named outcome has a result. Further tests check the status-range and query helpers, the
 * shared queue's limit of three open requests and the order in which waiting ones start, and that
 * performOnMainThread runs calls on the main thread and makes a worker wait for it.
 */
#include "src/feedback/RsRest.hpp"

#include "platform/core/Log.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLError.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

// Everything one request reported. done() turns true at the first resource, failure, parse error
// or taken status error, which is what run() waits for. responses only counts response callbacks
// and does not end the wait.
struct Outcome {
    std::optional<plat::Value> resource;
    std::optional<plat::Error> failure;
    std::optional<plat::Error> parseError;
    std::optional<plat::Error> statusError;
    std::string body;
    int responses { 0 };
    bool done() const { return resource || failure || parseError || statusError; }
};

// Files every callback into outcomes under the request's context object. Each test passes that
// object as a std::string; a context of any other type would make name() throw std::bad_any_cast.
class RecordingDelegate : public RsResponseDelegate {
public:
    // Both decides whether a status error is recorded and becomes the return value of
    // restConnectionDidReceiveError. The tests show that false lets the body still load as a
    // resource, while true ends the operation with no resource.
    bool takesStatusErrors { false };
    std::map<std::string, Outcome> outcomes;

    void restConnectionDidReceiveResponse(plat::URLConnection*, const plat::URLResponse&, const std::any& object) override
    {
        // operator[] creates the entry on first use, so a response callback can arrive before any
        // other field of the outcome is set.
        ++outcomes[name(object)].responses;
    }
    void restConnectionDidReturnResource(plat::URLConnection*, const plat::Value& resource, const std::any& object) override
    {
        outcomes[name(object)].resource = resource;
    }
    void restConnectionDidFailWithError(plat::URLConnection*, const plat::Error& error, const std::any& object) override
    {
        outcomes[name(object)].failure = error;
    }
    bool restConnectionDidReceiveError(plat::URLConnection*, const plat::Error& error, const plat::URLResponse&, const std::any& object) override
    {
        if (takesStatusErrors)
            outcomes[name(object)].statusError = error;
        return takesStatusErrors;
    }
    void restConnectionDidReceiveParseError(plat::URLConnection*, const plat::Error& error, const std::string& body, const std::any& object) override
    {
        outcomes[name(object)].parseError = error;
        // The raw body is kept beside the error so a test can check which text failed to parse.
        outcomes[name(object)].body = body;
    }

private:
    static std::string name(const std::any& object) { return std::any_cast<std::string>(object); }
};

class RsRestTest : public ::testing::Test {
protected:
    lctest::HttpTestServer server;
    RecordingDelegate delegate;

    void SetUp() override
    {
        // Both "items.json" and "/items.json" end up under /base/, as the request targets checked
        // below show.
        RsRestModel::setDelegate("Model", &delegate);
        RsRestModel::setBaseURL("Model", plat::URL::create(server.url("/base/")));
    }
    const Outcome& run(const std::string& name)
    {
        // On timeout the EXPECT fails, but the incomplete outcome is still returned, so the
        // caller's own checks report which field is missing.
        EXPECT_TRUE(lctest::pumpUntil([&] { return delegate.outcomes[name].done(); }));
        return delegate.outcomes[name];
    }
};

TEST_F(RsRestTest, QueryHeaderAndBodyFormsOnTheWire)
{
    server.route("/base/items.json", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("{\"ok\":true}"); });
    RsOptions get;
    // The space and ampersand in "a b&c" must be percent-encoded so they do not split the pair. An
    // array value repeats its key, giving q=a%20b%26c&tag=x&tag=y.
    get.params = plat::Dictionary { { "q", plat::Value("a b&c") }, { "tag", plat::Value(plat::Array { plat::Value("x"), plat::Value("y") }) } };
    get.headers = plat::Dictionary { { "Accept", plat::Value("text/plain") }, { "X-Mine", plat::Value("1") } };
    // Each call is asynchronous; waiting in run() before starting the next call keeps the server's
    // request log in the order GET, POST, DELETE.
    RsRestModel::getPath("Model", "items.json", get, std::string("get"));
    EXPECT_EQ(run("get").resource, plat::Value(plat::Dictionary { { "ok", plat::Value(true) } }));

    RsOptions post;
    post.headers = plat::Dictionary { { "Content-Type", plat::Value("application/x-www-form-urlencoded") } };
    // With a form Content-Type the body dictionary is form-encoded rather than sent as JSON: the
    // UTF-8 bytes of ë become %C3%AB and the slash becomes %2F.
    post.body = plat::Dictionary { { "name", plat::Value("Zoë/1") } };
    RsRestModel::postPath("Model", "/items.json", post, std::string("post"));
    run("post");
    RsRestModel::deletePath("Model", "items.json", {}, std::string("delete"));
    run("delete");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/base/items.json?q=a%20b%26c&tag=x&tag=y");
    // Added beside the default, not in its place.
    EXPECT_EQ(requests[0].header("Accept"), "application/json,text/plain");
    EXPECT_EQ(requests[0].header("X-Mine"), "1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/base/items.json");
    EXPECT_EQ(requests[1].body, "name=Zo%C3%AB%2F1");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].target, "/base/items.json");
}

TEST_F(RsRestTest, OutcomesReachTheDelegate)
{
    // One route per outcome: an empty body, truncated JSON, a body with a byte that is not valid
    // UTF-8, and a 410 carrying a JSON body.
    server.route("/base/empty", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(""); });
    server.route("/base/broken", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("{\"a\":"); });
    server.route("/base/latin1", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("[\"caf\xE9\"]"); });
    server.route("/base/gone", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("{\"errors\":{}}", 410); });
    RsRestModel::getPath("Model", "empty", {}, std::string("empty"));
    RsRestModel::getPath("Model", "broken", {}, std::string("broken"));
    RsRestModel::getPath("Model", "latin1", {}, std::string("latin1"));
    RsRestModel::getPath("Model", "gone", {}, std::string("gone"));
    RsOptions refused;
    // A per-request baseURL overrides the model's; it points at a port nothing listens on, so the
    // connection fails with a URL error.
    refused.baseURL = plat::URL::create(lctest::closedPortURL("/"));
    RsRestModel::getPath("Model", "x", refused, std::string("refused"));
    // "Nowhere" has no delegate in this fixture, so the outcome of this request is not awaited;
    // the next test covers the missing-host path.
    RsRestModel::getPath("Nowhere", "/no/host", {}, std::string("nohost"));

    // An empty body yields a null Value as the resource, not a parse error.
    EXPECT_EQ(run("empty").resource, plat::Value());
    EXPECT_EQ(run("broken").parseError->localizedDescription(), "Object value expected for key: a");
    EXPECT_EQ(delegate.outcomes["broken"].body, "{\"a\":");
    EXPECT_TRUE(run("latin1").parseError);
    // Without a taker for status errors the body still loads.
    EXPECT_EQ(run("gone").resource, plat::Value(plat::Dictionary { { "errors", plat::Value(plat::Dictionary {}) } }));
    EXPECT_EQ(run("refused").failure->code, plat::URLError::kCannotConnectToHost);
    EXPECT_EQ(run("refused").failure->domain, plat::URLError::kDomain);
}

TEST_F(RsRestTest, MissingHostFailsThroughTheDelegate)
{
    RecordingDelegate other;
    RsRestModel::setDelegate("NoBase", &other);
    // A missing host must not throw at the call site; it is reported later as a failure through
    // the delegate of the model.
    EXPECT_NO_THROW(RsRestModel::getPath("NoBase", "/relative/path", {}, std::string("nohost")));
    ASSERT_TRUE(lctest::pumpUntil([&] { return other.outcomes["nohost"].done(); }));
    EXPECT_EQ(other.outcomes["nohost"].failure->localizedDescription(), "host wasn't provided in baseURL or path");
}

TEST_F(RsRestTest, StatusErrorTakenByTheDelegateEndsTheOperation)
{
    // With the delegate taking status errors, a 401 ends the operation: no resource is delivered,
    // and the operation is finished once run() returns.
    delegate.takesStatusErrors = true;
    server.route("/base/denied", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("{}", 401); });
    auto operation = RsRestModel::getPath("Model", "denied", {}, std::string("denied"));
    const Outcome& outcome = run("denied");
    EXPECT_EQ(outcome.statusError->code, 401);
    EXPECT_EQ(outcome.statusError->domain, kRsErrorDomain);
    EXPECT_FALSE(outcome.resource);
    EXPECT_TRUE(operation->isFinished());
}

TEST(RsRequestOperation, StatusRangeAndQueryText)
{
    auto response = [](int status) { return plat::HTTPURLResponse(*plat::URL::create("http://h/"), status, {}); };
    // Boundaries of the accepted range: 200 and 400 pass, while 199 and 401 fail. A null error
    // pointer is used only where the status passes.
    for (int status : { 200, 201, 302, 400 })
        EXPECT_TRUE(RsRequestOperation::handleResponse(response(status), nullptr)) << status;
    plat::Error error;
    for (int status : { 199, 401, 500 }) {
        EXPECT_FALSE(RsRequestOperation::handleResponse(response(status), &error)) << status;
        // A rejected status is copied into the error's code.
        EXPECT_EQ(error.code, status);
    }
    // error holds the last failure, the 500. Its failure reason here is just "500 Error: " with
    // nothing after it.
    EXPECT_EQ(error.userInfo.get("NSLocalizedFailureReason"), plat::Value("500 Error: "));
    EXPECT_EQ(RsRequestOperation::buildQueryStringFromParams({}), "");
    // Every reserved character shown is percent-encoded with uppercase hex; only the letter and
    // the tilde pass through unchanged.
    EXPECT_EQ(stringByPreparingForURL("a:/?=,!$&'()*+;[]@#~"), "a%3A%2F%3F%3D%2C%21%24%26%27%28%29%2A%2B%3B%5B%5D%40%23~");
}

TEST(RsOperationQueue, NeverMoreThanThreeOpenAndInOrder)
{
    lctest::HttpTestServer server;
    // Replies never come, so each request stays open and keeps its slot in the queue until it is
    // cancelled.
    server.route("/held", [](const lctest::HttpTestRequest&) {
        lctest::HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    RecordingDelegate delegate;
    RsRestModel::setDelegate("Held", &delegate);
    RsRestModel::setBaseURL("Held", plat::URL::create(server.url("/")));
    std::vector<std::shared_ptr<RsRequestOperation>> operations;
    for (int i = 0; i < 5; ++i) {
        RsOptions options;
        // Each request carries n=i in its query, so the server log shows which operation was sent.
        options.params = plat::Dictionary { { "n", plat::Value(std::to_string(i)) } };
        operations.push_back(RsRestModel::getPath("Held", "held", options, std::to_string(i)));
    }
    auto& queue = RsOperationQueue::sharedOperationQueue();
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 3; }));
    // Turning the loop longer lets no fourth one out while three are held.
    lctest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(queue.runningCount(), 3u);
    EXPECT_EQ(queue.waitingCount(), 2u);
    EXPECT_FALSE(operations[3]->isExecuting());

    // Cancelling a running operation frees its slot. The first waiting operation, number 3, starts
    // next, and number 4 keeps waiting.
    operations[1]->cancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 4; }));
    EXPECT_TRUE(operations[3]->isExecuting());
    EXPECT_FALSE(operations[4]->isExecuting());
    // Cancelling three more running operations leaves room for number 4, the last one waiting.
    for (int i : { 0, 2, 3 })
        operations[i]->cancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 5; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].query, "n=3");
    EXPECT_EQ(requests[4].query, "n=4");
    operations[4]->cancel();
    // runningCount is already 0 right after the last cancel, with no pumping of the loop.
    EXPECT_EQ(queue.runningCount(), 0u);
    EXPECT_TRUE(operations[1]->isCancelled());
}

}

namespace {

// record notes whether it ran on the main thread and appends its text plus count. accept returns a
// value, so the path of performOnMainThread that returns a result can be checked too.
struct MainThreadReceiver {
    std::vector<std::string> calls;
    bool onMainThread { false };
    void record(const std::string& text, int count)
    {
        onMainThread = plat::RunLoop::isMainThread();
        calls.push_back(text + std::to_string(count));
    }
    bool accept(int value) { return value > 2; }
};

TEST(RsMainThreadCall, RunsOnTheMainThreadAndWaitsForIt)
{
    MainThreadReceiver receiver;
    // Called from the main thread itself, the call has already run when it returns, since
    // onMainThread is checked with no pumping.
    performOnMainThread(&receiver, &MainThreadReceiver::record, std::string("here "), 1);
    EXPECT_TRUE(receiver.onMainThread);
    EXPECT_TRUE(performOnMainThread(&receiver, &MainThreadReceiver::accept, 3));
    MainThreadReceiver* nobody = nullptr;
    // With a null receiver the result is false, the default value of bool.
    EXPECT_FALSE(performOnMainThread(nobody, &MainThreadReceiver::accept, 3));

    // From another thread the call waits until the main loop has run it.
    std::atomic<bool> returned { false };
    std::size_t seenOnReturn = 0;
    // seenOnReturn equal to 2 shows that record had run before performOnMainThread returned on the
    // worker. The main thread must keep pumping meanwhile, or the worker would wait forever.
    std::thread worker([&] {
        performOnMainThread(&receiver, &MainThreadReceiver::record, std::string("worker "), 2);
        seenOnReturn = receiver.calls.size();
        returned = true;
    });
    ASSERT_TRUE(lctest::pumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(seenOnReturn, 2u);
    EXPECT_TRUE(receiver.onMainThread);
    EXPECT_EQ(receiver.calls, (std::vector<std::string> { "here 1", "worker 2" }));
}

}
