/*
 * Tests HTTPReadStream against a local test server: bodies arrive undecoded together with the
 * parsed response head, connections are reused unless the options say otherwise, and failures
 * reach the delegate as stream errors in fixed domains. Reader collects events on the main run
 * loop, appending bytes, noting the end and keeping the error. openStream builds the request, sets
 * the delegate, schedules the stream on the main loop and then opens it; each test pumps that loop
 * until its Reader sees an end or an error.
 */
#include "platform/net/HTTPReadStream.hpp"

#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace plat;

namespace {

// Reads a stream to its end on the main run loop.
struct Reader : StreamDelegate {
    std::string body;
    bool ended { false };
    std::optional<Error> error;
    std::vector<StreamEvent> events;

    void handleEvent(Stream& stream, StreamEvent event) override
    {
        events.push_back(event);
        // The cast relies on every stream given here being an HTTPReadStream.
        auto& input = static_cast<InputStream&>(stream);
        if (event == StreamEvent::HasBytesAvailable) {
            // At most 1000 bytes are taken per event; the rest arrives in later events.
            std::uint8_t buffer[1000];
            std::int64_t count = input.read(buffer, sizeof buffer);
            if (count > 0)
                body.append(reinterpret_cast<char*>(buffer), std::size_t(count));
        } else if (event == StreamEvent::EndEncountered) {
            ended = true;
        } else if (event == StreamEvent::ErrorOccurred) {
            error = stream.error();
        }
    }
};

std::shared_ptr<HTTPReadStream> openStream(const std::string& url, const std::shared_ptr<Reader>& reader,
    CurlTransfer::Options options = {}, std::string method = "GET")
{
    URLRequest message(*URL::create(url));
    message.setHTTPMethod(std::move(method));
    // The request asks for gzip but decodeContent is forced off, so bodies arrive exactly as the
    // server sent them; options is a copy, so the caller's value is left unchanged.
    message.setValue("gzip", "Accept-Encoding");
    options.decodeContent = false;
    auto stream = std::make_shared<HTTPReadStream>(message, options);
    stream->setDelegate(reader);
    // Scheduled on the main loop, which is the loop the tests pump.
    stream->scheduleInRunLoop(RunLoop::main(), kDefaultRunLoopMode);
    stream->open();
    return stream;
}

}

TEST(HTTPReadStreamTest, BodyComesUpRawWithTheHeadAndTheConnection)
{
    lctest::HttpTestServer server;
    std::string text(5000, 'x');
    server.route("/gz", [&](const lctest::HttpTestRequest&) {
        return lctest::HttpTestReply::text(lctest::gzipCompress(text)).header("Content-Encoding", "gzip");
    });
    auto reader = std::make_shared<Reader>();
    auto stream = openStream(server.url("/gz"), reader);
    ASSERT_TRUE(lctest::pumpUntil([&] { return reader->ended || reader->error; }));
    EXPECT_FALSE(reader->error);
    // Comparing against the compressed bytes shows that nothing was decoded.
    EXPECT_EQ(reader->body, lctest::gzipCompress(text));
    auto head = stream->responseHead();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->statusCode, 200);
    EXPECT_EQ(head->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head->httpVersion, "HTTP/1.1");
    EXPECT_EQ(head->fields.value("Content-Encoding"), "gzip");
    EXPECT_EQ(server.requests().at(0).header("Accept-Encoding"), "gzip");

    // The next exchange reuses the connection unless told not to.
    std::string first = stream->connectionIdentity();
    auto again = std::make_shared<Reader>();
    auto second = openStream(server.url("/gz"), again);
    ASSERT_TRUE(lctest::pumpUntil([&] { return again->ended || again->error; }));
    EXPECT_EQ(second->connectionIdentity(), first);
    CurlTransfer::Options fresh;
    fresh.attemptPersistentConnection = false;
    auto third = std::make_shared<Reader>();
    auto thirdStream = openStream(server.url("/gz"), third, fresh);
    ASSERT_TRUE(lctest::pumpUntil([&] { return third->ended || third->error; }));
    EXPECT_NE(thirdStream->connectionIdentity(), first);
    // Two connections in all: the first two streams share one, and the third, barred from
    // persistence, opens its own.
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST(HTTPReadStreamTest, FailuresBecomeTheStreamErrorsCallersKnow)
{
    auto refused = std::make_shared<Reader>();
    auto stream = openStream(lctest::closedPortURL("/"), refused);
    ASSERT_TRUE(lctest::pumpUntil([&] { return refused->error.has_value(); }));
    EXPECT_EQ(refused->error->domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(stream->status(), StreamStatus::Error);

    lctest::HttpTestServer server;
    server.route("/cut", [](const lctest::HttpTestRequest&) {
        auto reply = lctest::HttpTestReply::text(std::string(10000, 'y'));
        // The connection closes after 2000 of the 10000 body bytes, so the body ends early and an
        // error is expected instead of an end.
        reply.closeAfterBytes = 2000;
        return reply;
    });
    auto cut = std::make_shared<Reader>();
    auto cutStream = openStream(server.url("/cut"), cut);
    ASSERT_TRUE(lctest::pumpUntil([&] { return cut->error || cut->ended; }));
    ASSERT_TRUE(cut->error);
    EXPECT_EQ(cut->error->domain, "kCFErrorDomainCFNetwork");
    EXPECT_EQ(cut->error->code, -1005);

    lctest::HttpTestServer tls(true);
    tls.route("/", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("secret"); });
    auto untrusted = std::make_shared<Reader>();
    auto untrustedStream = openStream(tls.url("/"), untrusted);
    ASSERT_TRUE(lctest::pumpUntil([&] { return untrusted->error || untrusted->ended; }));
    ASSERT_TRUE(untrusted->error);
    EXPECT_EQ(untrusted->error->domain, "NSOSStatusErrorDomain");
    // Any code within this range passes, so the test does not fix the exact value.
    EXPECT_GE(untrusted->error->code, -9818);
    EXPECT_LE(untrusted->error->code, -9800);

    CurlTransfer::Options lax;
    // With chain validation off, the same certificate is accepted and the body is read.
    lax.validatesCertificateChain = false;
    auto trusted = std::make_shared<Reader>();
    auto trustedStream = openStream(tls.url("/"), trusted, lax);
    ASSERT_TRUE(lctest::pumpUntil([&] { return trusted->error || trusted->ended; }));
    EXPECT_EQ(trusted->body, "secret");
}
