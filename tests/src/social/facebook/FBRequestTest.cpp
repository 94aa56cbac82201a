/*
 * Exercises the graph request class in three layers: URL and multipart body serialization as pure
 * functions, state observers on a recorded request that never touches the network, and real
 * connections to a local test server whose replies drive the delegate callbacks. RequestRecorder
 * logs each callback as a short event string, so a test can compare the whole sequence at once.
 * RawOnlyDelegate overrides only the raw-bytes callback. start builds and connects a request.
 * waitUntilFinished pumps the run loop until the state is Finished, and every network test needs
 * that before it reads the recorder.
 */
#include "src/social/facebook/FBRequest.hpp"

#include "platform/core/Log.hpp"
#include "platform/graphics/PngCodec.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/Application.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// Every event a request reports, one line each, with the last result and error.
class RequestRecorder : public FBRequestDelegate {
public:
    // Callbacks in arrival order, for example loading, response, raw, load for a good reply; a
    // failure appends its domain and code.
    std::vector<std::string> events;
    std::optional<plat::Value> result;
    std::optional<plat::Error> error;
    plat::Data raw;
    // Stays 0 when the response is not an HTTP response, because the cast below then yields null.
    int status { 0 };

    void requestLoading(FBRequest&) override { events.push_back("loading"); }
    void fbRequestDidReceiveResponse(FBRequest&, const std::shared_ptr<plat::URLResponse>& response) override
    {
        auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
        status = http ? http->statusCode() : 0;
        events.push_back("response");
    }
    bool fbRequestDidFailWithError(FBRequest&, const plat::Error& failure) override
    {
        events.push_back("fail " + failure.domain + " " + std::to_string(failure.code));
        error = failure;
        return true;
    }
    bool requestDidLoad(FBRequest&, const plat::Value& loaded) override
    {
        events.push_back("load");
        result = loaded;
        return true;
    }
    void requestDidLoadRawResponse(FBRequest&, const plat::Data& data) override
    {
        events.push_back("raw");
        raw = data;
    }
};

// A delegate that only wants the bytes.
class RawOnlyDelegate : public FBRequestDelegate {
public:
    // One entry per raw callback; the test using this class expects exactly one.
    std::vector<plat::Data> replies;
    void requestDidLoadRawResponse(FBRequest&, const plat::Data& data) override { replies.push_back(data); }
};

// Builds the request with the given parameters and connects it at once. The caller holds the
// returned pointer, and the last test checks that dropping it cancels the connection.
std::shared_ptr<FBRequest> start(const std::string& url, std::weak_ptr<FBRequestDelegate> delegate,
    plat::Dictionary params = {}, const std::string& method = "GET")
{
    auto request = FBRequest::getRequestWithParams(std::move(params), method, std::move(delegate), url);
    request->connect();
    return request;
}

bool waitUntilFinished(const std::shared_ptr<FBRequest>& request)
{
    // Callers assert on the result, so a request that never reaches Finished fails the test.
    return lctest::pumpUntil([&] { return request->state() == FBRequest::State::Finished; });
}

std::string text(const plat::Data& data)
{
    // Copies the bytes verbatim, so binary content such as the PNG or a 255 byte compares exactly.
    return std::string(data.begin(), data.end());
}

TEST(FBRequestTest, SerializesTextParametersIntoTheURL)
{
    struct Case {
        const char* base;
        plat::Dictionary params;
        const char* method;
        const char* expected;
    } cases[] = {
        { "https://graph.facebook.com/me", { { "a", "x y" } }, "GET", "https://graph.facebook.com/me?a=x%20y" },
        { "https://graph.facebook.com/me?fields=id", { { "a", "x y" } }, "GET",
            "https://graph.facebook.com/me?fields=id&a=x%20y" },
        { "fbauth://authorize", { { "redirect_uri", "fbconnect://success" }, { "scope", "a,b" }, { "n", 3 } }, "GET",
            "fbauth://authorize?redirect_uri=fbconnect%3A%2F%2Fsuccess&scope=a%2Cb&n=3" },
        { "https://graph.facebook.com/me", {}, "GET", "https://graph.facebook.com/me?" },
        { "https://x/me", { { "v", "!*'();:@&=+$,/?%#[] -._~\"<>" } }, "GET",
            "https://x/me?v=%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20-._~%22%3C%3E" },
        { "https://graph.facebook.com/me/videos", { { "video.mov", plat::Data { 1, 2 } }, { "title", "é!*" } }, "POST",
            "https://graph.facebook.com/me/videos?title=%C3%A9%21%2A" },
    };
    // The cases show the following. A base that already has a query joins with & instead of ?. An
    // empty dictionary still leaves a trailing ?. Every reserved character is escaped, and only -
    // . _ ~ are kept. Text is escaped byte by byte as UTF-8, so é becomes %C3%A9. Numbers print
    // plainly. Binary data on a POST is left out of the URL.
    for (const auto& c : cases)
        EXPECT_EQ(FBRequest::serializeURL(c.base, c.params, c.method), c.expected) << c.base;
}

TEST(FBRequestTest, AFileOnAGetIsLeftOutAndLogged)
{
    plat::LogCapture log;
    // On a GET a file has no body to travel in, so it is dropped from the URL as well, and the
    // result keeps only the bare ?.
    EXPECT_EQ(FBRequest::serializeURL("https://x/me", { { "file", plat::Data { 1 } } }), "https://x/me?");
    EXPECT_TRUE(log.contains("can not use GET to upload a file"));
}

TEST(FBRequestTest, ObserversHearStateChangesAndMayStopListeningMeanwhile)
{
    auto request = std::make_shared<fbtest::RecordedRequest>(plat::Dictionary {}, "GET",
        std::weak_ptr<FBRequestDelegate>(), "https://x/me");
    std::vector<std::string> heard;
    FBRequest::ObservationToken second = 0;
    auto first = request->addStateObserver([&](FBRequest& changed) {
        heard.push_back("first " + std::to_string(unsigned(changed.state())));
        // Removing another observer from inside a callback takes effect in the same notification
        // round, so the later-registered second observer never runs, not even for this first
        // change.
        request->removeStateObserver(second);
    });
    second = request->addStateObserver([&](FBRequest&) { heard.push_back("second"); });

    request->connect();
    // No observer is left after this, so finish adds nothing to the list.
    request->removeStateObserver(first);
    request->finish();
    EXPECT_EQ(heard, std::vector<std::string> { "first 1" });
}

TEST(FBRequestTest, AnObserverMayLetGoOfTheLastReference)
{
    auto request = std::make_shared<fbtest::RecordedRequest>(plat::Dictionary {}, "GET",
        std::weak_ptr<FBRequestDelegate>(), "https://x/me");
    std::weak_ptr<FBRequest> weak = request;
    // Kept because the shared pointer is empty once the first observer has run.
    auto* raw = request.get();
    bool heardAfterRelease = false;
    // This observer drops the test's only shared reference mid-notification. The second observer
    // must still run and see Finished, so the request is expected to stay alive until notification
    // ends and only then be destroyed, as the weak pointer check confirms.
    request->addStateObserver([&](FBRequest&) { request.reset(); });
    raw->addStateObserver([&](FBRequest& changed) { heardAfterRelease = changed.state() == FBRequest::State::Finished; });
    raw->finish();
    EXPECT_TRUE(heardAfterRelease);
    EXPECT_TRUE(weak.expired());
}

TEST(FBRequestTest, APostBodyIsTheTextPartsThenTheFilesByteForByte)
{
    const std::string B = FBRequest::kStringBoundary;
    // Each part opens with a Content-Disposition header, a blank line and the value, and is closed
    // by CRLF, two dashes, the boundary and CRLF. The body starts with one boundary line.
    FBRequest textOnly({ { "title", "A b" }, { "n", 7 } }, "POST", {}, "https://x/me/feed");
    EXPECT_EQ(text(textOnly.generatePostBody()),
        "--" + B + "\r\n"
                   "Content-Disposition: form-data; name=\"title\"\r\n\r\nA b\r\n--"
            + B + "\r\n"
                  "Content-Disposition: form-data; name=\"n\"\r\n\r\n7\r\n--"
            + B + "\r\n");

    // The bytes include 255 and a CR LF pair, to show that file data is copied raw and is not
    // escaped even where it resembles a part separator.
    plat::Data movie { 0, 1, 2, 255, '\r', '\n' };
    FBRequest withFiles({ { "video.mov", movie }, { "title", "t" } }, "POST", {}, "https://x/me/videos");
    plat::Image picture(1, 1, plat::PixelLayout::RGBA, plat::Data { 255, 0, 0, 255 });
    // An image parameter is PNG-encoded and typed image/png. Raw data is typed content/unknown,
    // and both use the parameter name as their filename.
    withFiles.setImageParameter("picture", picture);
    auto png = plat::PngCodec::encode(picture);
    ASSERT_TRUE(png);
    // title comes first even though video.mov was listed first, because all text parts precede all
    // files and the image follows the data file.
    EXPECT_EQ(text(withFiles.generatePostBody()),
        "--" + B + "\r\n"
                   "Content-Disposition: form-data; name=\"title\"\r\n\r\nt\r\n--"
            + B + "\r\n"
                  "Content-Disposition: form-data; filename=\"video.mov\"\r\nContent-Type: content/unknown\r\n\r\n"
            + text(movie)
            + "\r\n--" + B + "\r\n"
                             "Content-Disposition: form-data; filename=\"picture\"\r\nContent-Type: image/png\r\n\r\n"
            + text(*png)
            + "\r\n--" + B + "\r\n");
}

TEST(FBRequestTest, RepliesAreReadByTheServiceRules)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> events;
        std::optional<plat::Value> result;
        std::int64_t errorCode;
        bool sessionDidExpire;
    } cases[] = {
        { "true", 200, "true", { "raw", "load" }, plat::Dictionary { { "result", "true" } }, 0, false },
        { "false", 200, "false", { "raw", "fail facebookErrDomain 10000" }, std::nullopt, 10000, false },
        { "object", 200, R"({"id":"42","n":[1,2]})", { "raw", "load" },
            plat::Dictionary { { "id", "42" }, { "n", plat::Array { 1, 2 } } }, 0, false },
        { "array", 200, R"([1,"a"])", { "raw", "load" }, plat::Array { 1, "a" }, 0, false },
        { "scalar JSON", 200, "12345", { "raw", "load" }, plat::Value("12345"), 0, false },
        { "not JSON", 200, "<html>hi</html>", { "raw", "load" }, plat::Value("<html>hi</html>"), 0, false },
        { "error", 200, R"({"error":{"type":"OAuthException","message":"m"}})",
            { "raw", "fail facebookErrDomain 10000" }, std::nullopt, 10000, false },
        { "error code 190", 200, R"({"error_code":190,"error_msg":"expired"})",
            { "raw", "fail facebookErrDomain 190" }, std::nullopt, 190, true },
        { "error code", 200, R"({"error_code":"17"})", { "raw", "fail facebookErrDomain 17" }, std::nullopt, 17,
            false },
        { "error message", 200, R"({"error_msg":"no"})", { "raw", "fail facebookErrDomain 10000" }, std::nullopt,
            10000, false },
        { "error reason", 200, R"({"error_reason":"user_denied"})", { "raw", "fail facebookErrDomain 10000" },
            std::nullopt, 10000, false },
        { "refusal without an error body", 403, "Forbidden", { "raw", "fail facebookErrDomain 403" }, std::nullopt,
            403, false },
        { "refusal with an error body", 400, R"({"error":{"message":"bad"}})", { "raw", "fail facebookErrDomain 10000" },
            std::nullopt, 10000, false },
    };
    HttpTestServer server;
    std::string body;
    int status = 200;
    server.route("/reply", [&](const HttpTestRequest&) { return HttpTestReply::text(body, status, "text/javascript"); });
    // One server serves every case. body and status are captured by reference, so each iteration
    // only overwrites them before starting its request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        body = c.body;
        status = c.status;
        auto recorder = std::make_shared<RequestRecorder>();
        auto request = start(server.url("/reply"), recorder);
        ASSERT_TRUE(waitUntilFinished(request));
        // Every reply reports loading and then response first. Each case lists what follows, with
        // raw always before load or fail. The cases show the following. A literal true becomes a
        // result dictionary, and false fails. JSON is parsed, but scalar JSON and non-JSON text
        // come back as strings. Any error field fails with 10000 unless error_code, numeric or
        // text, gives a code, and only 190 marks the session expired. A refusal without an error
        // body takes its HTTP status as the code.
        std::vector<std::string> expected { "loading", "response" };
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(recorder->events, expected);
        EXPECT_EQ(text(recorder->raw), c.body);
        EXPECT_EQ(recorder->result, c.result);
        EXPECT_EQ(request->sessionDidExpire(), c.sessionDidExpire);
        if (c.errorCode) {
            ASSERT_TRUE(recorder->error);
            // The error given to the delegate is the same one the request keeps.
            EXPECT_EQ(recorder->error, request->error());
            EXPECT_EQ(recorder->error->code, c.errorCode);
        } else {
            EXPECT_FALSE(request->error());
        }
        // A finished request is not loading and keeps no response text, whether it succeeded or
        // failed.
        EXPECT_FALSE(request->loading());
        EXPECT_FALSE(request->responseText());
    }

    // The reply's dictionary is the error's user information.
    body = R"({"error_code":190,"error_msg":"expired"})";
    auto recorder = std::make_shared<RequestRecorder>();
    auto request = start(server.url("/reply"), recorder);
    ASSERT_TRUE(waitUntilFinished(request));
    EXPECT_EQ(recorder->error->userInfo, (plat::Dictionary { { "error_code", 190 }, { "error_msg", "expired" } }));
}

TEST(FBRequestTest, ADelegateWithOnlyTheRawReplyGetsTheBytesAndNothingElse)
{
    HttpTestServer server;
    // The error_code body fails the request, yet the raw bytes must still reach this delegate
    // exactly once.
    server.route("/me", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"error_code":190})"); });
    auto delegate = std::make_shared<RawOnlyDelegate>();
    auto request = start(server.url("/me"), delegate);
    ASSERT_TRUE(waitUntilFinished(request));
    ASSERT_EQ(delegate->replies.size(), 1u);
    EXPECT_EQ(text(delegate->replies[0]), R"({"error_code":190})");
}

TEST(FBRequestTest, TheRequestCarriesTheServiceHeadersAndTheParametersInURLAndBody)
{
    HttpTestServer server;
    server.route("/me/feed", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"1"})"); });
    auto recorder = std::make_shared<RequestRecorder>();
    // The POST parameter is expected both in the query string and in the multipart body. The
    // request carries the fixed User-Agent and a Content-Type that names kStringBoundary.
    auto request = start(server.url("/me/feed"), recorder, { { "message", "hi there" } }, "POST");
    // The state is already Loading when connect returns, before any reply arrives.
    EXPECT_EQ(request->state(), FBRequest::State::Loading);
    EXPECT_TRUE(request->loading());
    ASSERT_TRUE(waitUntilFinished(request));
    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.query, "message=hi%20there");
    EXPECT_EQ(sent.header("User-Agent"), "FacebookConnect");
    EXPECT_EQ(sent.header("Content-Type"),
        std::string("multipart/form-data; boundary=") + FBRequest::kStringBoundary);
    // The body on the wire equals a freshly generated one, so generating the body gives the same
    // bytes each time.
    EXPECT_EQ(sent.body, text(request->generatePostBody()));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "loading", "response", "raw", "load" }));
}

TEST(FBRequestTest, ConnectionFailuresReachTheDelegateOnceWithTheConnectionsError)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    server.route("/idle", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    server.route("/cut", [](const HttpTestRequest&) {
        // Two thousand opening braces cut after 300 bytes make a truncated reply, reported as a
        // lost connection instead of being parsed.
        HttpTestReply reply = HttpTestReply::text(std::string(2000, '{'));
        reply.closeAfterBytes = 300;
        return reply;
    });

    struct Case {
        const char* name;
        std::string url;
        int code;
        double idleSeconds;
    } cases[] = {
        { "refused connection", lctest::closedPortURL("/me"), plat::URLError::kCannotConnectToHost, 0 },
        { "idle for the whole time-out", server.url("/idle"), plat::URLError::kTimedOut, FBRequest::kTimeoutInterval },
        { "reply cut short", server.url("/cut"), plat::URLError::kNetworkConnectionLost, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<RequestRecorder>();
        auto request = start(c.url, recorder);
        // The virtual clock moves only when advanced. It stops one second short of
        // kTimeoutInterval, where the request must still be loading, and then moves 1.5 seconds
        // more to cross the limit.
        if (c.idleSeconds > 0) {
            ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() > 0; }));
            clock.advance(c.idleSeconds - 1);
            // Gives pending run-loop work 0.05 seconds to react to the clock before the state is
            // checked.
            plat::RunLoop::main().runUntil([] { return false; }, 0.05);
            EXPECT_EQ(request->state(), FBRequest::State::Loading) << "still inside the time-out";
            clock.advance(1.5);
        }
        ASSERT_TRUE(waitUntilFinished(request));
        ASSERT_FALSE(recorder->events.empty());
        // The last event carries the connection's own URL error code. The count checks that it is
        // the only failure and that no load was reported.
        EXPECT_EQ(recorder->events.back(), "fail NSURLErrorDomain " + std::to_string(c.code));
        EXPECT_EQ(std::count_if(recorder->events.begin(), recorder->events.end(),
                      [](const std::string& event) { return event.starts_with("fail"); }),
            1);
        EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "load"), 0);
        EXPECT_FALSE(request->loading());
    }
}

TEST(FBRequestTest, OnlyAnUploadPostsANoticeAndItSaysHowTheReplyWent)
{
    auto& application = plat::Application::sharedApplication();
    HttpTestServer server;
    server.route("/ok", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"1"})"); });
    server.route("/refused", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"error":{"code":1}})"); });
    server.route("/down", [](const HttpTestRequest&) { return HttpTestReply::text("Bad Gateway", 502); });
    // One recorder serves all cases. Only background tasks and notifications are checked here, not
    // events.
    auto recorder = std::make_shared<RequestRecorder>();
    plat::Data file { 1, 2, 3 };

    struct Case {
        const char* name;
        std::string url;
        plat::Dictionary params;
        std::string method;
        std::optional<std::string> notice;
    } cases[] = {
        { "plain request", server.url("/ok"), {}, "GET", std::nullopt },
        { "file on a GET sends no file", server.url("/ok"), { { "f", file } }, "GET", std::nullopt },
        { "upload", server.url("/ok"), { { "f", file } }, "POST", FBRequest::kUploadSucceededNotice },
        { "upload refused by the service", server.url("/refused"), { { "f", file } }, "POST",
            FBRequest::kUploadFailedNotice },
        { "upload with a server error", server.url("/down"), { { "f", file } }, "POST",
            FBRequest::kUploadFailedNotice },
        { "upload that never connects", lctest::closedPortURL(), { { "f", file } }, "POST",
            FBRequest::kUploadFailedNotice },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The notification count is taken before each case, because notifications accumulate on
        // the shared application across cases.
        auto before = application.deliveredLocalNotifications().size();
        auto request = start(c.url, recorder, c.params, c.method);
        auto task = request->backgroundTask();
        // Every request holds a background task while loading. Once finished, the task has ended
        // and the request's handle is reset to kInvalid.
        EXPECT_TRUE(application.isBackgroundTaskRunning(task));
        ASSERT_TRUE(waitUntilFinished(request));
        EXPECT_FALSE(application.isBackgroundTaskRunning(task));
        EXPECT_EQ(request->backgroundTask(), plat::BackgroundTasks::kInvalid);
        // The loop runs briefly so that any notice has been delivered before the count is
        // compared.
        plat::RunLoop::main().runUntil([] { return false; }, 0.05);
        const auto& delivered = application.deliveredLocalNotifications();
        // Only a POST that carries a file posts a notice. A parsed reply means success. An error
        // body, a 502 status or a connection that never opens means failure.
        if (c.notice) {
            ASSERT_EQ(delivered.size(), before + 1);
            EXPECT_EQ(delivered.back().alertBody, c.notice);
        } else {
            EXPECT_EQ(delivered.size(), before);
        }
    }
    // No case leaves a background task behind.
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
}

TEST(FBRequestTest, AnExpiredBackgroundTaskEndsButTheTransferGoesOn)
{
    auto& application = plat::Application::sharedApplication();
    HttpTestServer server;
    std::atomic<bool> release { false };
    server.route("/slow", [&](const HttpTestRequest&) {
        // Waits up to 200 passes of 10 milliseconds for release, which keeps the request in flight
        // while its task expires.
        for (int i = 0; i < 200 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return HttpTestReply::text(R"({"id":"1"})");
    });
    auto recorder = std::make_shared<RequestRecorder>();
    auto request = start(server.url("/slow"), recorder);
    auto task = request->backgroundTask();
    ASSERT_TRUE(application.isBackgroundTaskRunning(task));
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 1; }));

    plat::LogCapture log;
    EXPECT_EQ(application.expireBackgroundTasks(), 0u) << "the handler ended its own task";
    EXPECT_TRUE(log.contains("Background task not completed"));
    EXPECT_FALSE(application.isBackgroundTaskRunning(task));
    EXPECT_EQ(request->backgroundTask(), plat::BackgroundTasks::kInvalid);
    // Expiry ends only the background task: the log records it, the handle resets, and the
    // connection keeps running until the reply loads.
    EXPECT_TRUE(request->loading());

    release = true;
    ASSERT_TRUE(waitUntilFinished(request));
    EXPECT_EQ(recorder->events.back(), "load");
}

TEST(FBRequestTest, DroppingARunningRequestCancelsItsConnection)
{
    HttpTestServer server;
    server.route("/hang", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    auto recorder = std::make_shared<RequestRecorder>();
    auto request = start(server.url("/hang"), recorder);
    std::weak_ptr<plat::URLConnection> connection = request->connection();
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 1; }));
    // Releasing the last pointer while the server hangs must tear down the connection and its
    // background task. The delegate hears nothing beyond loading, not even a failure.
    request.reset();
    EXPECT_TRUE(lctest::pumpUntil([&] { return connection.expired(); }));
    EXPECT_EQ(plat::Application::sharedApplication().backgroundTaskCount(), 0u);
    EXPECT_EQ(recorder->events, std::vector<std::string> { "loading" });
}

}
