/*
 * Exercises NetHTTPRequest end to end against local test servers. It covers defaults, sent headers
 * and cookies, request and reply bodies (plain, gzipped and streamed from disk), redirects,
 * connection reuse, time-outs on a virtual clock, failure codes and texts, cancelling, background
 * tasks, resuming, charsets, caches, proxies and the inflation ceiling. RecordingDelegate logs
 * each callback by name and whether it ran on the main thread. Queued requests are awaited by
 * polling that log with lctest::pumpUntil, while startSynchronous returns only once its request
 * has ended. Some tests change process-wide state (default time-out, shared cookie storage,
 * LC_ALL) and set it back before they finish.
 */
#include "src/http/NetHTTPRequest.hpp"
#include "platform/core/Files.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "src/http/NetDataCompressor.hpp"

#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace {

// Records every callback, and whether each came on the main thread.
class RecordingDelegate : public NetHTTPRequestDelegate {
public:
    // Callback names in arrival order. Several tests compare the whole vector, so a missing, extra
    // or repeated callback makes the equality fail.
    std::vector<std::string> events;
    // Starts true and is ANDed in note(), so one callback off the main thread leaves it false for
    // the rest of the test.
    bool allOnMainThread { true };
    // Returned by confirmsRedirects(); tests set it to true to check whether a request asks before
    // following a redirect.
    bool confirms { false };
    // Targets passed to requestWillRedirectToURL, in order. It stays empty when a request follows
    // redirects without asking.
    std::vector<std::string> redirectTargets;

    bool requestStarted(NetHTTPRequest&) override { return note("started"); }
    bool requestDidReceiveResponseHeaders(NetHTTPRequest&, const plat::Dictionary&) override { return note("headers"); }
    // Records the target, then calls redirectToURL with that same URL so the request carries on.
    // The /hop test reaches its final page only because of this.
    bool requestWillRedirectToURL(NetHTTPRequest& request, const plat::URL& url) override
    {
        redirectTargets.push_back(url.absoluteString());
        note("willRedirect");
        request.redirectToURL(url);
        return true;
    }
    bool requestFinished(NetHTTPRequest&) override { return note("finished"); }
    bool requestFailed(NetHTTPRequest&) override { return note("failed"); }
    bool requestRedirected(NetHTTPRequest&) override { return note("redirected"); }
    bool confirmsRedirects() const override { return confirms; }

    // A request counts as ended once either terminal callback has arrived. runQueued and the other
    // polling loops wait on this.
    bool ended() const { return count("finished") + count("failed") > 0; }
    // Counts one callback name in events, e.g. 1 for "redirected" after a single hop, or 0 for
    // "finished" on a failed request.
    int count(const std::string& name) const { return int(std::count(events.begin(), events.end(), name)); }

private:
    // Every callback funnels through here and returns true, so a callback's return value never
    // changes the outcome under test.
    bool note(const std::string& name)
    {
        allOnMainThread = allOnMainThread && plat::RunLoop::isMainThread();
        events.push_back(name);
        return true;
    }
};

// Passes through plat::URL::create's optional, so an unparsable text reaches requestWithURL as an
// empty optional, as the no-URL case does on purpose.
std::optional<plat::URL> url(const std::string& text)
{
    return plat::URL::create(text);
}

// Runs a request on the shared queue to its end.
void runQueued(const std::shared_ptr<NetHTTPRequest>& request, const std::shared_ptr<RecordingDelegate>& delegate)
{
    // The delegate is set before the start so that the "started" callback is recorded too.
    request->setDelegate(delegate);
    request->startAsynchronous();
    // A failed ASSERT only leaves this helper; the calling test goes on and its later expectations
    // report the damage.
    ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->ended(); }, 20));
}

std::string body(const NetHTTPRequest& request)
{
    auto data = request.responseData();
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

std::string fileText(const fs::path& path)
{
    auto data = plat::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

// Used by the echo route to undo a gzipped request body. "<not gzip>" comes back when
// decompression gives nothing, which makes the echo mismatch visibly.
std::string inflate(const std::string& gzipped)
{
    auto data = NetDataDecompressor::uncompressData(plat::Data(gzipped.begin(), gzipped.end()), nullptr);
    return data ? std::string(data->begin(), data->end()) : std::string("<not gzip>");
}

// Files a request makes for itself live under temporaryDirectory()/NetHTTPRequest. True when that
// folder is absent or empty; an error from exists reads as absent.
bool noTemporaryFilesLeft()
{
    fs::path folder = plat::temporaryDirectory() / "NetHTTPRequest";
    std::error_code ec;
    return !fs::exists(folder, ec) || fs::is_empty(folder, ec);
}

}

TEST(NetHTTPRequestTest, NewRequestsHaveTheDefaults)
{
    // The default is read when the request is made: 25 is set, the request is created, and 10 is
    // restored at once, yet the request still reports 25. Restoring 10 keeps the time-out tests
    // below, which step 10.5 seconds, on that default.
    NetHTTPRequest::setDefaultTimeOutSeconds(25);
    auto request = NetHTTPRequest::requestWithURL(url("http://127.0.0.1/"));
    NetHTTPRequest::setDefaultTimeOutSeconds(10);
    EXPECT_EQ(request->timeOutSeconds(), 25);
    EXPECT_EQ(request->requestMethod(), "GET");
    EXPECT_TRUE(request->shouldAttemptPersistentConnection());
    EXPECT_EQ(request->persistentConnectionTimeoutSeconds(), 60);
    EXPECT_TRUE(request->shouldPresentCredentialsBeforeChallenge());
    EXPECT_TRUE(request->shouldRedirect());
    EXPECT_TRUE(request->showAccurateProgress());
    EXPECT_TRUE(request->allowCompressedResponse());
    EXPECT_TRUE(request->shouldWaitToInflateCompressedResponses());
    EXPECT_EQ(request->defaultResponseEncoding(), 5u);
    EXPECT_TRUE(request->shouldPresentProxyAuthenticationDialog());
    EXPECT_TRUE(request->useSessionPersistence());
    EXPECT_TRUE(request->useCookiePersistence());
    EXPECT_TRUE(request->validatesSecureCertificate());
    EXPECT_FALSE(request->shouldPresentAuthenticationDialog());
    EXPECT_FALSE(request->allowResumeForFileDownloads());
    EXPECT_EQ(request->numberOfTimesToRetryOnTimeout(), 0);
    EXPECT_EQ(request->runLoopMode(), plat::kDefaultRunLoopMode);
    EXPECT_FALSE(request->isFinished());
    EXPECT_TRUE(request->isConcurrent());

    // A block set twice: only the second runs, the first is let go.
    auto first = std::make_shared<int>(0);
    // The weak_ptr watches the int captured by the first block. Once `first` is reset, only the
    // stored block owns it, so the weak_ptr expiring proves that setting a second block dropped
    // the first.
    std::weak_ptr<int> firstAlive = first;
    request->setCompletionBlock([first] { ++*first; });
    first.reset();
    request->setCompletionBlock([] {});
    EXPECT_TRUE(firstAlive.expired());
}

TEST(NetHTTPRequestTest, QueuedAndSynchronousGetsSendHeadersAndCookiesAndReportOnceOnTheMainThread)
{
    lctest::HttpTestServer server;
    // Replies with text plus a session cookie. The shared cookie storage should then add that
    // cookie to the second request below.
    server.route("/page", [](const HttpTestRequest&) {
        return HttpTestReply::text("hello, world", 200, "text/plain; charset=utf-8").header("Set-Cookie", "session=abc; Path=/");
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/page")));
    request->addRequestHeader("X-Custom", "yes");
    request->setUserAgentString("Lenscrest Test");
    int completions = 0;
    request->setCompletionBlock([&] { ++completions; });
    runQueued(request, delegate);
    // The exact sequence: one start, one headers, one finish, with no "redirected" or "failed".
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "started", "headers", "finished" }));
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(body(*request), "hello, world");
    EXPECT_EQ(request->responseStatusCode(), 200);
    // The status message is the whole status line, not just the reason phrase.
    EXPECT_EQ(request->responseStatusMessage(), "HTTP/1.1 200 OK");
    // charset=utf-8 gives 4, the same value the parseMimeType table expects for a utf-8 charset.
    EXPECT_EQ(request->responseEncoding(), 4u);
    EXPECT_EQ(request->responseCookies().size(), 1u);
    EXPECT_TRUE(request->isFinished());
    EXPECT_FALSE(request->isExecuting());
    // The server records requests in arrival order, so index 0 is the queued request and index 1
    // the synchronous one.
    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.header("X-Custom"), "yes");
    EXPECT_EQ(sent.header("User-Agent"), "Lenscrest Test");
    // Sent without being asked for, since allowCompressedResponse defaults to true.
    EXPECT_EQ(sent.header("Accept-Encoding"), "gzip");

    // The cookie goes back with the next request, here a synchronous one.
    auto again = NetHTTPRequest::requestWithURL(url(server.url("/page")));
    auto syncDelegate = std::make_shared<RecordingDelegate>();
    again->setDelegate(syncDelegate);
    // startSynchronous blocks until the request ends, so no pumping is needed. The delegate still
    // receives the same three callbacks.
    again->startSynchronous();
    EXPECT_FALSE(again->error());
    EXPECT_EQ(body(*again), "hello, world");
    EXPECT_EQ(server.requests().at(1).header("Cookie"), "session=abc");
    EXPECT_EQ(syncDelegate->events, (std::vector<std::string> { "started", "headers", "finished" }));
    EXPECT_FALSE(again->inProgress());
    // Removes the cookie from the shared storage so it does not ride along on later tests'
    // requests to the same host.
    plat::HTTPCookieStorage::sharedStorage()->deleteCookie(request->responseCookies().at(0));
}

TEST(NetHTTPRequestTest, BodiesFromMemoryAndFromAStreamedFileGzippedOnRequest)
{
    lctest::HttpTestServer server;
    // Echoes method and body, inflating first when the request says gzip. Both variants of a test
    // must therefore produce the same text.
    server.route("/echo", [](const HttpTestRequest& request) {
        std::string text = request.header("Content-Encoding") == "gzip" ? inflate(request.body) : request.body;
        return HttpTestReply::text(request.method + ":" + text);
    });
    // 100000 bytes with every seventh replaced by a letter cycling a..z, e.g. index 7 becomes 'h'.
    // A dropped, doubled or reordered chunk then shows in the echo.
    std::string payload(100000, 'p');
    for (std::size_t i = 0; i < payload.size(); i += 7)
        payload[i] = char('a' + i % 26);

    for (bool compress : { false, true }) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/echo")));
        // Adding data with no explicit method turns the GET into a POST, as checked three lines
        // down.
        request->appendPostData(plat::Data(payload.begin(), payload.end()));
        request->setShouldCompressRequestBody(compress);
        request->startSynchronous();
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(body(*request), "POST:" + payload) << compress;
        EXPECT_EQ(request->requestMethod(), "POST");
    }
    auto requests = server.requests();
    // The plain body is sent with its full length. The compressed one carries gzip encoding and a
    // length below 100000.
    EXPECT_EQ(requests.at(0).header("Content-Length"), "100000");
    EXPECT_EQ(requests.at(1).header("Content-Encoding"), "gzip");
    EXPECT_LT(std::stoul(*requests.at(1).header("Content-Length")), 100000u);

    // Written at the root of the temporary directory, outside the NetHTTPRequest folder, so
    // noTemporaryFilesLeft does not count this source file.
    fs::path source = plat::temporaryDirectory() / "upload.bin";
    ASSERT_TRUE(plat::writeFileAtomically(source, payload));
    for (bool compress : { false, true }) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/echo")));
        // Streaming and the PUT method are both set before the file is appended, and the echo
        // confirms the method.
        request->setShouldStreamPostDataFromDisk(true);
        request->setRequestMethod("PUT");
        request->appendPostDataFromFile(source);
        request->setShouldCompressRequestBody(compress);
        request->startSynchronous();
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(body(*request), "PUT:" + payload) << compress;
    }
    // The body files the requests made are gone with them.
    EXPECT_TRUE(noTemporaryFilesLeft());

    // An empty body sends no length and keeps the method.
    auto empty = NetHTTPRequest::requestWithURL(url(server.url("/echo")));
    // An empty append leaves the method as GET, so the echo reads "GET:" and no Content-Length
    // header goes out.
    empty->appendPostData({});
    empty->startSynchronous();
    EXPECT_EQ(body(*empty), "GET:");
    EXPECT_FALSE(server.requests().back().header("Content-Length"));

    // A body file that cannot be read fails the request with code 8.
    auto unreadable = NetHTTPRequest::requestWithURL(url(server.url("/echo")));
    // The error exists straight after appendPostDataFromFile, before any start, with code 8.
    unreadable->appendPostDataFromFile(plat::temporaryDirectory() / "missing.bin");
    ASSERT_TRUE(unreadable->error());
    EXPECT_EQ(unreadable->error()->code, 8);
}

TEST(NetHTTPRequestTest, GzipRepliesInflateToMemoryAndToFilesBothWays)
{
    lctest::HttpTestServer server;
    std::string text;
    // 20000 numbered lines make a large body that inflates in many pieces. /one gzips a single
    // character, giving a reply far smaller than that.
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + "\n";
    server.route("/gz", [&](const HttpTestRequest&) {
        return HttpTestReply::text(lctest::gzipCompress(text)).header("Content-Encoding", "gzip");
    });
    server.route("/one", [&](const HttpTestRequest&) {
        return HttpTestReply::text(lctest::gzipCompress("x")).header("Content-Encoding", "gzip");
    });
    // Four combinations of inflation timing and reply size, each read once into memory and once
    // into a file.
    for (bool wait : { true, false }) {
        for (const char* path : { "/gz", "/one" }) {
            auto request = NetHTTPRequest::requestWithURL(url(server.url(path)));
            request->setShouldWaitToInflateCompressedResponses(wait);
            request->startSynchronous();
            ASSERT_FALSE(request->error());
            EXPECT_EQ(body(*request), std::string(path) == "/gz" ? text : "x") << wait << path;

            fs::path destination = plat::temporaryDirectory() / "download.txt";
            // Pre-filled with "old contents" so the final check proves the download replaces the
            // file rather than appending to it.
            ASSERT_TRUE(plat::writeFileAtomically(destination, std::string("old contents")));
            auto toFile = NetHTTPRequest::requestWithURL(url(server.url(path)));
            toFile->setShouldWaitToInflateCompressedResponses(wait);
            toFile->setDownloadDestinationPath(destination);
            toFile->startSynchronous();
            ASSERT_FALSE(toFile->error()) << toFile->error()->localizedDescription();
            EXPECT_EQ(fileText(destination), std::string(path) == "/gz" ? text : "x") << wait << path;
        }
    }
    // Covers both the inflating and the downloading temporaries of all eight requests.
    EXPECT_TRUE(noTemporaryFilesLeft());
}

TEST(NetHTTPRequestTest, BadBodiesFailClearly)
{
    lctest::HttpTestServer server;
    std::string gzipped = lctest::gzipCompress(std::string(50000, 'z'));
    // Flips bits in two adjacent bytes at the middle of the compressed data, leaving its start
    // intact, so the damage is met only partway through.
    gzipped[gzipped.size() / 2] ^= 0x5A;
    gzipped[gzipped.size() / 2 + 1] ^= 0x5A;
    server.route("/corrupt", [&](const HttpTestRequest&) {
        return HttpTestReply::text(gzipped).header("Content-Encoding", "gzip");
    });
    server.route("/cut", [](const HttpTestRequest&) {
        auto reply = HttpTestReply::text(std::string(100000, 'c'));
        // The server drops the connection after 5000 of the 100000 promised bytes.
        reply.closeAfterBytes = 5000;
        return reply;
    });
    // Inflated as it arrives: the corrupt body fails with the inflater's error.
    auto corrupt = NetHTTPRequest::requestWithURL(url(server.url("/corrupt")));
    corrupt->setShouldWaitToInflateCompressedResponses(false);
    corrupt->startSynchronous();
    ASSERT_TRUE(corrupt->error());
    // 11 is the same code the gzip-bomb test expects when inflation stops.
    EXPECT_EQ(corrupt->error()->code, 11);

    // To a file, inflated at the end: the same, and no file is left behind.
    fs::path destination = plat::temporaryDirectory() / "corrupt.txt";
    auto corruptFile = NetHTTPRequest::requestWithURL(url(server.url("/corrupt")));
    corruptFile->setDownloadDestinationPath(destination);
    corruptFile->startSynchronous();
    ASSERT_TRUE(corruptFile->error());
    EXPECT_EQ(corruptFile->error()->code, 11);
    // The corrupt inflate must not leave a destination file behind.
    EXPECT_FALSE(fs::exists(destination));

    // Cut short before its Content-Length: retried once on a new connection,
    // then a connection failure, never a success.
    auto cut = NetHTTPRequest::requestWithURL(url(server.url("/cut")));
    auto delegate = std::make_shared<RecordingDelegate>();
    runQueued(cut, delegate);
    // A truncated reply never reaches "finished", even though the headers were fine.
    EXPECT_EQ(delegate->count("finished"), 0);
    ASSERT_TRUE(cut->error());
    EXPECT_EQ(cut->error()->code, 1);
    EXPECT_EQ(cut->error()->localizedDescription(), "A connection failure occurred");
    // The server has seen four requests in all: one for each /corrupt request, then the first /cut
    // attempt and its single retry.
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_TRUE(noTemporaryFilesLeft());
}

TEST(NetHTTPRequestTest, RedirectMethodRules)
{
    lctest::HttpTestServer server;
    // One route per status, each redirecting to /target; the handler captures the server by
    // reference to build that URL.
    for (int status : { 301, 302, 303, 307 })
        server.route("/r" + std::to_string(status), [status, &server](const HttpTestRequest&) {
            return HttpTestReply::redirect(status, server.url("/target"));
        });
    server.route("/target", [](const HttpTestRequest& request) {
        // Joins method, body, X-Custom and Accept, using "-" for a missing header. One string then
        // shows what survived the hop.
        return HttpTestReply::text(request.method + ":" + request.body + ":" + request.header("X-Custom").value_or("-")
            + ":" + request.header("Accept").value_or("-"));
    });
    struct Case {
        int status;
        bool rfc2616;
        std::string expected;
    } cases[] = {
        { 302, false, "GET::-:text/x" },
        { 301, false, "GET::-:text/x" },
        { 302, true, "POST:data:yes:text/x" },
        { 303, true, "GET::-:text/x" },
        { 307, false, "POST:data:yes:text/x" },
    };
    // Per the table: 301 and 302 without the RFC 2616 flag, and 303 even with it, become GET and
    // drop body and X-Custom. A 302 with the flag, or any 307, keeps all three. Accept survives
    // every case.
    for (const auto& c : cases) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/r" + std::to_string(c.status))));
        request->appendPostData({ 'd', 'a', 't', 'a' });
        request->addRequestHeader("X-Custom", "yes");
        request->addRequestHeader("Accept", "text/x");
        request->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
        auto delegate = std::make_shared<RecordingDelegate>();
        runQueued(request, delegate);
        EXPECT_EQ(body(*request), c.expected) << c.status << " " << c.rfc2616;
        // url() follows the redirect while originalURL() keeps the address the request was made
        // with.
        EXPECT_EQ(request->url()->absoluteString(), server.url("/target"));
        EXPECT_EQ(request->originalURL()->absoluteString(), server.url("/r" + std::to_string(c.status)));
        EXPECT_EQ(delegate->count("redirected"), 1);
        EXPECT_EQ(delegate->count("finished"), 1);
    }
}

TEST(NetHTTPRequestTest, RedirectsAskAConfirmingDelegateAndStopAtTheLimit)
{
    lctest::HttpTestServer server;
    server.route("/hop", [&](const HttpTestRequest& request) {
        // The query counts hops: /hop, then ?1, ?2 and ?3, which answers "arrived". That is three
        // redirects, matching the three confirmed targets.
        int n = std::stoi(request.query.empty() ? "0" : request.query);
        if (n < 3)
            return HttpTestReply::redirect(302, server.url("/hop?" + std::to_string(n + 1)));
        return HttpTestReply::text("arrived");
    });
    // Redirects to itself forever, to hit the redirect limit.
    server.route("/loop", [&](const HttpTestRequest&) { return HttpTestReply::redirect(302, server.url("/loop")); });
    // A redirect to another scheme fails with code 5, the same code as a request made with no URL.
    server.route("/ftp", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "ftp://127.0.0.1/file"); });
    // Replaced below by a handler that points at a second server.
    server.route("/away", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "http://localhost:1/x"); });

    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->confirms = true;
    auto hop = NetHTTPRequest::requestWithURL(url(server.url("/hop")));
    runQueued(hop, delegate);
    EXPECT_EQ(body(*hop), "arrived");
    EXPECT_EQ(delegate->redirectTargets,
        (std::vector<std::string> { server.url("/hop?1"), server.url("/hop?2"), server.url("/hop?3") }));

    auto loop = NetHTTPRequest::requestWithURL(url(server.url("/loop")));
    auto loopDelegate = std::make_shared<RecordingDelegate>();
    std::size_t before = server.requestCount();
    runQueued(loop, loopDelegate);
    ASSERT_TRUE(loop->error());
    EXPECT_EQ(loop->error()->code, 9);
    EXPECT_EQ(loop->error()->localizedDescription(), "The request failed because it redirected too many times");
    // 6 requests: the first, then five followed redirects. The sixth redirect is refused with code
    // 9.
    EXPECT_EQ(server.requestCount() - before, 6u); // the first and five redirects followed
    EXPECT_EQ(loopDelegate->count("failed"), 1);

    auto ftp = NetHTTPRequest::requestWithURL(url(server.url("/ftp")));
    ftp->startSynchronous();
    ASSERT_TRUE(ftp->error());
    EXPECT_EQ(ftp->error()->code, 5);

    // Another origin never gets this one's "Authorization".
    lctest::HttpTestServer other;
    other.route("/x", [](const HttpTestRequest&) { return HttpTestReply::text("other"); });
    // Registering /away again replaces the handler above. The target uses "localhost" and the
    // other server's port, so it is a different origin.
    server.route("/away", [&](const HttpTestRequest&) {
        return HttpTestReply::redirect(307, "http://localhost:" + std::to_string(other.port()) + "/x");
    });
    auto away = NetHTTPRequest::requestWithURL(url(server.url("/away")));
    // A 307 keeps X-Custom in the redirect-rules test, so a missing Authorization on the other
    // server shows that this header alone was dropped.
    away->addRequestHeader("Authorization", "Basic c2VjcmV0");
    away->startSynchronous();
    EXPECT_EQ(body(*away), "other");
    // The first origin did receive the header, so the request sent it.
    EXPECT_EQ(server.requests().back().header("Authorization"), "Basic c2VjcmV0");
    EXPECT_FALSE(other.requests().at(0).header("Authorization"));
}

TEST(NetHTTPRequestTest, SequentialGetsShareAConnectionUnlessTheServerCloses)
{
    lctest::HttpTestServer server;
    server.route("/keep", [](const HttpTestRequest&) { return HttpTestReply::text("k"); });
    server.route("/close", [](const HttpTestRequest&) {
        auto reply = HttpTestReply::text("c");
        reply.keepAlive = false;
        return reply;
    });
    server.route("/short", [](const HttpTestRequest&) {
        return HttpTestReply::text("s").header("Keep-Alive", "timeout=15, max=5");
    });
    std::vector<std::int64_t> ids;
    // Three requests in a row, each waiting for the last, all ride one server connection with the
    // same connectionID.
    for (int i = 0; i < 3; ++i) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/keep")));
        request->startSynchronous();
        ASSERT_FALSE(request->error());
        EXPECT_TRUE(request->connectionCanBeReused());
        ids.push_back(request->connectionID());
    }
    EXPECT_EQ(server.connectionCount(), 1u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);

    // keepAlive false makes the server close after replying, and the request reports its
    // connection as not reusable.
    for (int i = 0; i < 2; ++i) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/close")));
        request->startSynchronous();
        EXPECT_FALSE(request->connectionCanBeReused());
    }
    // The first rode the kept connection and closed it; each later one
    // needs a connection of its own.
    EXPECT_EQ(server.connectionCount(), 2u);
    auto after = NetHTTPRequest::requestWithURL(url(server.url("/keep")));
    after->startSynchronous();
    // The next /keep request also needs a connection of its own, making three, with an ID unlike
    // the first.
    EXPECT_EQ(server.connectionCount(), 3u);
    EXPECT_NE(after->connectionID(), ids[0]);

    // A Keep-Alive of timeout=15, max=5 also leaves the connection not reusable. Compare /long
    // below, whose max=100 stays reusable with a 15-second timeout.
    auto limited = NetHTTPRequest::requestWithURL(url(server.url("/short")));
    limited->startSynchronous();
    EXPECT_FALSE(limited->connectionCanBeReused());
}

TEST(NetHTTPRequestTest, TimeOutsWithAndWithoutRetries)
{
    lctest::HttpTestServer server;
    server.route("/hang", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    // The test moves time itself with advance(), so time-outs fire without real waiting.
    lctest::VirtualClock clock;
    // With 2 retries the server should see 3 attempts and retryCount should report 2; with 0
    // retries, a single attempt.
    for (int retries : { 0, 2 }) {
        std::size_t before = server.requestCount();
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/hang")));
        request->setNumberOfTimesToRetryOnTimeout(retries);
        auto delegate = std::make_shared<RecordingDelegate>();
        request->setDelegate(delegate);
        request->startAsynchronous();
        for (int attempt = 0; attempt <= retries; ++attempt) {
            // Each step waits until the server has seen that attempt, then moves time 10.5
            // seconds, past the 10-second default restored in the first test.
            ASSERT_TRUE(server.waitForRequests(before + attempt + 1));
            // The request has not ended between attempts, so a retried time-out reports nothing to
            // the delegate.
            EXPECT_FALSE(delegate->ended());
            clock.advance(10.5);
        }
        ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->ended(); }));
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code, 2);
        EXPECT_EQ(request->error()->localizedDescription(), "The request timed out");
        EXPECT_EQ(request->retryCount(), retries);
        EXPECT_EQ(server.requestCount() - before, std::size_t(retries + 1));
    }
}

TEST(NetHTTPRequestTest, ConnectionFailuresCarryTheirTexts)
{
    // Nothing listens on this port, so the connection is refused and the failure is code 1.
    auto refused = NetHTTPRequest::requestWithURL(url(lctest::closedPortURL("/")));
    auto delegate = std::make_shared<RecordingDelegate>();
    runQueued(refused, delegate);
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->code, 1);
    EXPECT_EQ(refused->error()->localizedDescription(), "A connection failure occurred");
    // The lower-level failure rides along as a dictionary under the underlying-error key.
    EXPECT_TRUE(refused->error()->userInfo.get(plat::Error::kUnderlyingErrorKey).isDictionary());

    // Constructed with true, this server speaks TLS. The default-validating request fails with the
    // SSL text, while turning validation off gets the body through.
    lctest::HttpTestServer tls(true);
    tls.route("/", [](const HttpTestRequest&) { return HttpTestReply::text("secure"); });
    auto untrusted = NetHTTPRequest::requestWithURL(url(tls.url("/")));
    untrusted->startSynchronous();
    ASSERT_TRUE(untrusted->error());
    EXPECT_EQ(untrusted->error()->code, 1);
    EXPECT_EQ(untrusted->error()->localizedDescription(),
        "A connection failure occurred: SSL problem (Possible causes may include a bad/expired/self-signed certificate, "
        "clock set to wrong date)");

    auto lax = NetHTTPRequest::requestWithURL(url(tls.url("/")));
    lax->setValidatesSecureCertificate(false);
    lax->startSynchronous();
    EXPECT_EQ(body(*lax), "secure");

    // Even a request with no URL goes through the queue, fails with code 5 and calls its delegate
    // on the main thread.
    auto noURL = NetHTTPRequest::requestWithURL(std::nullopt);
    auto noURLDelegate = std::make_shared<RecordingDelegate>();
    runQueued(noURL, noURLDelegate);
    EXPECT_EQ(noURL->error()->code, 5);
    EXPECT_TRUE(noURLDelegate->allOnMainThread);
}

TEST(NetHTTPRequestTest, CancellingReportsOnceAndClearedDelegatesHearNothing)
{
    lctest::HttpTestServer server;
    server.route("/hang", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/hang")));
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    // Cancelling twice still yields a single "failed" callback.
    request->cancel();
    request->cancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->ended(); }));
    // Runs the main loop a little longer so a late duplicate callback would be counted before the
    // check.
    plat::RunLoop::main().runFor(0.1);
    EXPECT_EQ(delegate->count("failed"), 1);
    EXPECT_EQ(request->error()->code, 4);
    EXPECT_EQ(request->error()->localizedDescription(), "The request was cancelled");
    EXPECT_TRUE(request->isCancelled());
    // isFinished may turn true after the failed callback, so it is polled rather than asserted.
    ASSERT_TRUE(lctest::pumpUntil([&] { return request->isFinished(); }));

    auto quiet = NetHTTPRequest::requestWithURL(url(server.url("/hang")));
    auto quietDelegate = std::make_shared<RecordingDelegate>();
    bool failedBlockRan = false;
    quiet->setDelegate(quietDelegate);
    quiet->setFailedBlock([&] { failedBlockRan = true; });
    quiet->startAsynchronous();
    // The server's count is cumulative, so 2 means the second /hang request has arrived.
    ASSERT_TRUE(server.waitForRequests(2));
    // Cancelled with its delegate and blocks cleared: neither the delegate nor the failed block
    // hears anything, yet the error is still code 4.
    quiet->clearDelegatesAndCancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return quiet->isFinished(); }));
    plat::RunLoop::main().runFor(0.1);
    EXPECT_FALSE(quietDelegate->count("failed"));
    EXPECT_FALSE(failedBlockRan);
    EXPECT_EQ(quiet->error()->code, 4);
}

TEST(NetHTTPRequestTest, ABackgroundRequestHoldsATaskWhoseExpiryCancelsIt)
{
    lctest::HttpTestServer server;
    server.route("/hang", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    server.route("/ok", [](const HttpTestRequest&) { return HttpTestReply::text("done"); });
    auto& application = plat::Application::sharedApplication();
    // A baseline rather than zero, so tasks held elsewhere do not upset the counts.
    const std::size_t before = application.backgroundTaskCount();

    // A request that ends by itself gives its task back.
    auto quick = NetHTTPRequest::requestWithURL(url(server.url("/ok")));
    quick->setShouldContinueWhenAppEntersBackground(true);
    auto quickDelegate = std::make_shared<RecordingDelegate>();
    runQueued(quick, quickDelegate);
    EXPECT_EQ(quickDelegate->count("finished"), 1);
    // Polled, because the task may be given back after "finished" arrives.
    ASSERT_TRUE(lctest::pumpUntil([&] { return application.backgroundTaskCount() == before; }));

    // One still running when the background time is up is cancelled.
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/hang")));
    request->setShouldContinueWhenAppEntersBackground(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(2));
    // While the request hangs it holds exactly one task above the baseline.
    ASSERT_TRUE(lctest::pumpUntil([&] { return application.backgroundTaskCount() == before + 1; }));
    // Expiring the tasks cancels the request, which fails with code 4 and gives the task back.
    application.expireBackgroundTasks();
    ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->count("failed"), 1);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, 4);
    EXPECT_TRUE(request->isCancelled());
    ASSERT_TRUE(lctest::pumpUntil([&] { return request->isFinished(); }));
    EXPECT_EQ(application.backgroundTaskCount(), before);

    // Without the flag no task is taken.
    auto plain = NetHTTPRequest::requestWithURL(url(server.url("/hang")));
    plain->startAsynchronous();
    // The third /hang request overall; without the flag the task count stays at the baseline while
    // it runs.
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(application.backgroundTaskCount(), before);
    plain->clearDelegatesAndCancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return plain->isFinished(); }));
}

TEST(NetHTTPRequestTest, ResumeAppendsOnPartialContentAndRestartsOnAWholeReply)
{
    lctest::HttpTestServer server;
    std::string content;
    // 3000 bytes cycling A..Z, of which the partial file below holds the first 1000.
    for (int i = 0; i < 3000; ++i)
        content += char('A' + i % 26);
    // rangeReply answers a Range header, expected to give 206. /whole ignores Range and sends all
    // 3000 bytes with 200.
    server.route("/ranged", [&](const HttpTestRequest& request) { return lctest::rangeReply(request, content); });
    server.route("/whole", [&](const HttpTestRequest&) { return HttpTestReply::text(content); });

    for (const char* path : { "/ranged", "/whole" }) {
        fs::path destination = plat::temporaryDirectory() / "resumed.txt";
        fs::path partial = plat::temporaryDirectory() / "resumed.part";
        ASSERT_TRUE(plat::writeFileAtomically(partial, content.substr(0, 1000)));
        auto request = NetHTTPRequest::requestWithURL(url(server.url(path)));
        // Compression is off and resume is allowed. Because the temporary path already holds 1000
        // bytes, the request sends "bytes=1000-".
        request->setAllowCompressedResponse(false);
        request->setAllowResumeForFileDownloads(true);
        request->setDownloadDestinationPath(destination);
        request->setTemporaryFileDownloadPath(partial);
        request->startSynchronous();
        ASSERT_FALSE(request->error());
        EXPECT_EQ(server.requests().back().header("Range"), "bytes=1000-");
        // Both routes end with the full 3000 bytes: the 206 reply adds 2000 to the 1000 present,
        // while the 200 reply starts over instead of doubling the first 1000.
        EXPECT_EQ(request->responseStatusCode(), std::string(path) == "/ranged" ? 206 : 200);
        EXPECT_EQ(fileText(destination), content) << path;
        // The partial file is gone once the destination is complete.
        EXPECT_FALSE(fs::exists(partial));
    }
}

TEST(NetHTTPRequestTest, CharsetsDecideHowTheReplyReadsAsText)
{
    struct Case {
        std::string contentType;
        std::string mimeType;
        unsigned encoding;
    } cases[] = {
        { "text/html; charset=utf-8", "text/html", 4 },
        { "text/html", "text/html", 5 },
        { " text/plain ;charset=\"windows-1251\"; format=flowed", "text/plain", 11 },
        { "text/plain; charset=klingon", "text/plain", 5 },
    };
    // Per the table, a charset parameter sets the encoding even with spaces, quotes or extra
    // parameters. With no charset, or one not recognised, 5 is expected, the same as
    // defaultResponseEncoding.
    for (const auto& c : cases) {
        std::string mimeType;
        unsigned encoding = 5;
        NetHTTPRequest::parseMimeType(&mimeType, &encoding, c.contentType);
        EXPECT_EQ(mimeType, c.mimeType) << c.contentType;
        EXPECT_EQ(encoding, c.encoding) << c.contentType;
    }

    lctest::HttpTestServer server;
    // No charset here, so responseString converts the bytes from the default encoding.
    server.route("/latin", [](const HttpTestRequest&) { return HttpTestReply::text("caf\xE9", 200, "text/plain"); });
    server.route("/cyrillic", [](const HttpTestRequest&) {
        return HttpTestReply::text("\xCF\xF0\xE8", 200, "text/plain; charset=windows-1251");
    });
    auto latin = NetHTTPRequest::requestWithURL(url(server.url("/latin")));
    latin->startSynchronous();
    EXPECT_EQ(latin->responseString(), "caf\xC3\xA9");
    auto cyrillic = NetHTTPRequest::requestWithURL(url(server.url("/cyrillic")));
    cyrillic->startSynchronous();
    // The charset named in the header sets responseEncoding, and responseString converts from it.
    EXPECT_EQ(cyrillic->responseEncoding(), 11u);
    EXPECT_EQ(cyrillic->responseString(), "\xD0\x9F\xD1\x80\xD0\xB8");
}

TEST(NetHTTPRequestTest, TheDefaultUserAgentNamesTheApplicationDeviceAndLocale)
{
    // The locale part of the default User-Agent comes from the environment. It is unset right
    // after the request, before any assertion, so a failure cannot leave it set.
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    lctest::HttpTestServer server;
    server.route("/", [](const HttpTestRequest&) { return HttpTestReply::text("ok"); });
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/")));
    request->startSynchronous();
    unsetenv("LC_ALL");
    auto& device = plat::Device::currentDevice();
    // Expected form: name and version, then model, system name and version, and the locale, in
    // parentheses.
    EXPECT_EQ(server.requests().at(0).header("User-Agent"),
        "Lenscrest 1.0 (" + device.model() + "; " + device.systemName() + " " + device.systemVersion() + "; en_GB)");
}

namespace {

// A cache holding one reply, answering when the test says it may.
class OneReplyCache : public NetCacheDelegate {
public:
    // Must be set before the cache answers anything.
    bool canAnswer { false };
    // Further limits answers to requests that already have an error or are complete, i.e. as a
    // fallback after trying the network.
    bool onlyAfterFailure { false };
    int stored { 0 };
    // Content-Length 6 matches the six bytes of "cached". The status header is how the cached
    // reply reports 200 and encoding 4.
    plat::Dictionary headers { { "Content-Type", plat::Value("text/plain; charset=utf-8") },
        { "Content-Length", plat::Value("6") }, { "X-NetHTTPRequest-Response-Status-Code", plat::Value("200") } };

    // The request takes this policy as its own when made with this cache (checked as 64).
    std::optional<int> defaultCachePolicy() override { return 64; }
    bool canUseCachedDataForRequest(NetHTTPRequest& request) override
    {
        return canAnswer && (!onlyAfterFailure || request.error() || request.complete());
    }
    std::optional<plat::Dictionary> cachedResponseHeadersForURL(const plat::URL&) override { return headers; }
    std::optional<fs::path> pathToCachedResponseDataForURL(const plat::URL&) override { return fs::path("/cache/body"); }
    std::optional<plat::Data> cachedResponseDataForURL(const plat::URL&) override
    {
        return plat::Data { 'c', 'a', 'c', 'h', 'e', 'd' };
    }
    // Counts stores; a fresh network fetch should store exactly once.
    bool storeResponseForRequest(NetHTTPRequest&, double) override
    {
        ++stored;
        return true;
    }
};

}

TEST(NetHTTPRequestTest, ACacheThatCanAnswerSparesTheNetwork)
{
    lctest::HttpTestServer server;
    server.route("/", [](const HttpTestRequest&) { return HttpTestReply::text("fresh"); });
    OneReplyCache cache;

    // The cache is a stack object passed by pointer and outlives every request in this test.
    auto fetched = NetHTTPRequest::requestWithURL(url(server.url("/")), &cache);
    fetched->startSynchronous();
    EXPECT_EQ(body(*fetched), "fresh");
    EXPECT_FALSE(fetched->didUseCachedResponse());
    EXPECT_EQ(fetched->cachePolicy(), 64);
    EXPECT_EQ(cache.stored, 1);

    cache.canAnswer = true;
    auto cached = NetHTTPRequest::requestWithURL(url(server.url("/")), &cache);
    auto delegate = std::make_shared<RecordingDelegate>();
    runQueued(cached, delegate);
    EXPECT_EQ(body(*cached), "cached");
    EXPECT_TRUE(cached->didUseCachedResponse());
    EXPECT_EQ(cached->responseStatusCode(), 200);
    EXPECT_EQ(cached->responseEncoding(), 4u);
    // A cached answer produces only "finished": no "started" or "headers" callbacks.
    EXPECT_EQ(delegate->events, std::vector<std::string> { "finished" });
    // Still 1, so the cached answer made no network request.
    EXPECT_EQ(server.requestCount(), 1u);

    // With the fallback bit, a failed request is answered from the cache.
    cache.onlyAfterFailure = true;
    // Nothing listens here. With the fallback bit the connection fails, the cache then answers and
    // the request ends with no error.
    auto fallback = NetHTTPRequest::requestWithURL(url(lctest::closedPortURL("/")), &cache);
    fallback->startSynchronous();
    EXPECT_FALSE(fallback->error());
    EXPECT_EQ(body(*fallback), "cached");
}

TEST(NetHTTPRequestTest, AnEndlessHeaderEndsInAConnectionFailure)
{
    // A server that never finishes its header: line after line, forever.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::atomic<bool> stop { false };
    // Each client gets a status line and then 1000-byte header lines without end, never the blank
    // line that closes a header.
    std::thread endless([&] {
        while (!stop) {
            int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
            ::send(client, "HTTP/1.1 200 OK\r\n", 17, MSG_NOSIGNAL);
            // MSG_NOSIGNAL makes send return an error instead of raising SIGPIPE once the client
            // goes away; the loop then closes that client.
            while (!stop && ::send(client, line.data(), line.size(), MSG_NOSIGNAL) > 0) { }
            ::close(client);
        }
    });
    auto request = NetHTTPRequest::requestWithURL(url("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    request->startSynchronous();
    // stop is set, then the listener is shut down and closed so the blocked accept fails, the
    // thread returns and join completes.
    stop = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    endless.join();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, 1);
    // The request fails with code 1 and no status code, as the header never ended.
    EXPECT_EQ(request->responseStatusCode(), 0);
}

TEST(NetHTTPRequestTest, AnUploadGetsHalfAgainAsLongBeforeTimingOut)
{
    lctest::HttpTestServer server;
    server.route("/hang", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    lctest::VirtualClock clock;
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/hang")));
    // A 100-byte body makes this an upload.
    request->appendPostData(plat::Data(100, 'u'));
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    // The last activity is the body going out, seen by a status check:
    // virtual time moves in small steps until one has seen it.
    ASSERT_TRUE(lctest::pumpUntil([&] {
        clock.advance(0.05);
        return request->totalBytesSent() == 100;
    }));
    // Idle for 1.2 times the time-out: an upload still waits.
    clock.advance(12);
    plat::RunLoop::main().runFor(0.6);
    EXPECT_FALSE(delegate->ended());
    // 16 seconds in all passes 1.5 times the default (15), so the request now times out with code
    // 2.
    clock.advance(4);
    ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(request->error()->code, 2);
}

TEST(NetHTTPRequestTest, StartingACompleteOrCancelledRequestReturnsAtOnce)
{
    auto request = NetHTTPRequest::requestWithURL(url(lctest::closedPortURL("/")));
    // The first start fails on the closed port; the second returns at once, without running again.
    request->startSynchronous();
    ASSERT_TRUE(request->error());
    request->startSynchronous();
    EXPECT_FALSE(request->inProgress());

    auto cancelled = NetHTTPRequest::requestWithURL(url(lctest::closedPortURL("/")));
    auto delegate = std::make_shared<RecordingDelegate>();
    cancelled->setDelegate(delegate);
    // Cancelled before it ever starts. A later startSynchronous returns at once, and the only
    // callback is one "failed".
    cancelled->cancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return cancelled->isCancelled(); }));
    cancelled->startSynchronous();
    EXPECT_FALSE(cancelled->inProgress());
    EXPECT_EQ(cancelled->error()->code, 4);
    plat::RunLoop::main().runFor(0.05);
    EXPECT_EQ(delegate->events, std::vector<std::string> { "failed" });
}

TEST(NetHTTPRequestTest, AChallengeFailsWithCodeThreeAndASynchronousRequestAsksNoDelegate)
{
    lctest::HttpTestServer server;
    // The request carries no credentials, so the Basic challenge goes unanswered: code 3,
    // "Authentication needed", and authenticationNeeded reports 1.
    server.route("/secret", lctest::requireBasicAuth("realm", "user", "pass", [](const HttpTestRequest&) { return HttpTestReply::text("in"); }));
    server.route("/moved", [&](const HttpTestRequest&) { return HttpTestReply::redirect(302, server.url("/plain")); });
    server.route("/plain", [](const HttpTestRequest&) { return HttpTestReply::text("plain"); });

    auto secret = NetHTTPRequest::requestWithURL(url(server.url("/secret")));
    auto delegate = std::make_shared<RecordingDelegate>();
    runQueued(secret, delegate);
    ASSERT_TRUE(secret->error());
    EXPECT_EQ(secret->error()->code, 3);
    EXPECT_EQ(secret->error()->localizedDescription(), "Authentication needed");
    EXPECT_EQ(secret->authenticationNeeded(), 1);

    auto moved = NetHTTPRequest::requestWithURL(url(server.url("/moved")));
    auto confirming = std::make_shared<RecordingDelegate>();
    confirming->confirms = true;
    moved->setDelegate(confirming);
    // A synchronous request follows the redirect without asking even a confirming delegate, so
    // redirectTargets stays empty.
    moved->startSynchronous();
    EXPECT_EQ(body(*moved), "plain");
    EXPECT_TRUE(confirming->redirectTargets.empty());
}

TEST(NetHTTPRequestTest, ACallersProxyCarriesTheRequest)
{
    // The test server as an HTTP proxy: it sees the absolute URL as the target.
    lctest::HttpTestServer proxy;
    // The route is keyed on the absolute URL, the target a proxy receives. The .invalid host never
    // resolves, so success means the request went through the proxy.
    proxy.route("http://origin.invalid/page", [](const HttpTestRequest&) { return HttpTestReply::text("via proxy"); });
    auto request = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    request->setProxyHost("127.0.0.1");
    request->setProxyPort(proxy.port());
    request->startSynchronous();
    ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
    EXPECT_EQ(body(*request), "via proxy");
    // Host names the origin, not the proxy.
    EXPECT_EQ(proxy.requests().at(0).header("Host"), "origin.invalid");
}

TEST(NetHTTPRequestTest, PoolHandsOutTheLaterIdleConnectionAndKeepAliveSetsItsTime)
{
    lctest::HttpTestServer server;
    server.route("/slow", [](const HttpTestRequest&) {
        auto reply = HttpTestReply::text("slow");
        // A 0.2-second delay keeps both requests in flight at once, so the pool must open a second
        // connection.
        reply.delay = 0.2;
        return reply;
    });
    server.route("/long", [](const HttpTestRequest&) {
        return HttpTestReply::text("l").header("Keep-Alive", "timeout=15, max=100");
    });
    // Two at once need two connections.
    auto first = NetHTTPRequest::requestWithURL(url(server.url("/slow")));
    auto second = NetHTTPRequest::requestWithURL(url(server.url("/slow")));
    auto firstDelegate = std::make_shared<RecordingDelegate>();
    auto secondDelegate = std::make_shared<RecordingDelegate>();
    first->setDelegate(firstDelegate);
    second->setDelegate(secondDelegate);
    first->startAsynchronous();
    second->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return firstDelegate->ended() && secondDelegate->ended(); }));
    ASSERT_NE(first->connectionID(), second->connectionID());

    auto third = NetHTTPRequest::requestWithURL(url(server.url("/long")));
    third->startSynchronous();
    // The test takes the higher ID as the later connection to go idle, and expects the next
    // request to reuse that one.
    EXPECT_EQ(third->connectionID(), std::max(first->connectionID(), second->connectionID()));
    EXPECT_TRUE(third->connectionCanBeReused());
    // The reply's Keep-Alive timeout of 15 replaces the default of 60.
    EXPECT_EQ(third->persistentConnectionTimeoutSeconds(), 15);
}

TEST(NetHTTPRequestTest, AGzipBombStopsAtTheInflationCeiling)
{
    // Zeros that inflate past the ceiling from a body of a few hundred KB.
    auto compressor = NetDataCompressor::compressor();
    plat::Data zeros(1 << 20, 0);
    std::string bomb;
    // Converts the ceiling to megabytes and adds 8, so the zeros inflate to 8 MiB past it.
    std::size_t megabytes = (NetDataDecompressor::kDefaultMaxInflatedLength >> 20) + 8;
    for (std::size_t i = 0; i < megabytes; ++i) {
        // One MiB of zeros per call; only the last call finishes the stream.
        auto chunk = compressor->compressBytes(zeros.data(), zeros.size(), nullptr, i + 1 == megabytes);
        bomb.append(chunk->begin(), chunk->end());
    }
    lctest::HttpTestServer server;
    server.setKeepsRequests(false);
    server.route("/bomb", [&](const HttpTestRequest&) {
        return HttpTestReply::text(bomb).header("Content-Encoding", "gzip");
    });
    for (bool wait : { false, true }) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/bomb")));
        request->setShouldWaitToInflateCompressedResponses(wait);
        fs::path destination = plat::temporaryDirectory() / "bomb.out";
        // Without waiting, the reply inflates in memory as it arrives. With waiting, it goes to a
        // file and inflates at the end. Both must fail with code 11 and leave no file behind.
        if (wait)
            request->setDownloadDestinationPath(destination);
        request->startSynchronous();
        ASSERT_TRUE(request->error()) << wait;
        EXPECT_EQ(request->error()->code, 11);
        EXPECT_FALSE(fs::exists(destination));
    }
    EXPECT_TRUE(noTemporaryFilesLeft());
}
