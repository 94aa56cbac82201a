/*
 * Tests createBoundStreamPair, an output stream whose bytes are read from its paired input stream.
 * The Producer delegate feeds the output from the test thread's run loop, driven by
 * lctest::pumpUntil, while the input is read on a second thread or by a URLConnection as a request
 * body. The tests check that the data arrives whole, that closing the reader becomes an error for
 * the writer, and that an upload from the pair goes out chunked.
 */
#include "platform/net/BoundStreamPair.hpp"
#include "platform/net/URLConnection.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace plat;

namespace {

std::string randomText(std::size_t count)
{
    // Fixed seed, so every run makes the same text; the bytes span all char values, zero included.
    std::mt19937 generator(3);
    std::string text(count, '\0');
    for (auto& byte : text)
        byte = static_cast<char>(generator());
    return text;
}

// Writes `body` a slice per HasSpaceAvailable and closes the stream after
// the last byte, as a body producer does.
class Producer : public StreamDelegate {
public:
    Producer(std::string body, std::size_t slice)
        : body(std::move(body))
        , slice(slice)
    {
    }
    // Records each event before acting on it, so tests can check their order.
    void handleEvent(Stream& stream, StreamEvent event) override
    {
        events.push_back(event);
        // Assumes the stream is an OutputStream, as it is in each test here.
        auto& output = static_cast<OutputStream&>(stream);
        if (event != StreamEvent::HasSpaceAvailable)
            return;
        // The close comes on the space event after the last write; an empty body closes on the
        // first one.
        if (offset == body.size()) {
            output.close();
            done = true;
            return;
        }
        // Writes at most one slice; write may take fewer bytes, and offset advances by what it
        // took.
        std::int64_t written = output.write(reinterpret_cast<const std::uint8_t*>(body.data()) + offset,
            std::min(slice, body.size() - offset));
        // A refusal stops writing without closing, so done stays false.
        if (written <= 0) {
            refused = true;
            return;
        }
        offset += static_cast<std::size_t>(written);
    }
    std::string body;
    std::size_t slice;
    std::size_t offset { 0 };
    bool done { false };
    bool refused { false };
    std::vector<StreamEvent> events;
};

// Polls with a 1 ms sleep and reads only once bytes are reported available; a read of zero or less
// ends the loop and returns what came before.
std::string readToEnd(InputStream& input)
{
    std::string received;
    std::uint8_t buffer[4096];
    while (true) {
        if (!input.hasBytesAvailable()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::int64_t count = input.read(buffer, sizeof buffer);
        if (count <= 0)
            return received;
        received.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(count));
    }
}

}

TEST(BoundStreamPairTest, WhatIsWrittenIsReadUntilTheWriterCloses)
{
    auto pair = createBoundStreamPair(32768);
    ASSERT_TRUE(pair.input && pair.output);
    // More than the sockets buffer, so the writer must wait for room.
    auto producer = std::make_shared<Producer>(randomText(3 * 1024 * 1024 + 5), 32768);
    pair.input->open();
    EXPECT_FALSE(pair.input->hasBytesAvailable());
    pair.output->setDelegate(producer);
    pair.output->scheduleInRunLoop(RunLoop::current(), kDefaultRunLoopMode);
    pair.output->open();
    std::string received;
    // Reads on its own thread, since the writer only advances while this thread pumps the run
    // loop.
    std::thread reader([&] { received = readToEnd(*pair.input); });
    EXPECT_TRUE(lctest::pumpUntil([&] { return producer->done || producer->refused; }));
    reader.join();
    EXPECT_FALSE(producer->refused);
    EXPECT_EQ(received, producer->body);
    EXPECT_EQ(pair.input->status(), StreamStatus::AtEnd);
    // At the end, reading returns 0 again rather than an error.
    EXPECT_EQ(pair.input->read(nullptr, 0), 0);
    ASSERT_GE(producer->events.size(), 2u);
    EXPECT_EQ(producer->events[0], StreamEvent::OpenCompleted);
    EXPECT_EQ(producer->events[1], StreamEvent::HasSpaceAvailable);
}

TEST(BoundStreamPairTest, AClosedReaderIsAnErrorForTheWriter)
{
    auto pair = createBoundStreamPair(32768);
    auto producer = std::make_shared<Producer>(randomText(4 * 1024 * 1024), 65536);
    pair.input->open();
    pair.output->setDelegate(producer);
    pair.output->scheduleInRunLoop(RunLoop::current(), kDefaultRunLoopMode);
    pair.output->open();
    // The reader is closed only once at least one write has gone through.
    EXPECT_TRUE(lctest::pumpUntil([&] { return producer->offset > 0; }));
    pair.input->close();
    EXPECT_TRUE(lctest::pumpUntil([&] {
        return producer->refused
            || std::find(producer->events.begin(), producer->events.end(), StreamEvent::ErrorOccurred) != producer->events.end();
    }));
    EXPECT_EQ(pair.output->status(), StreamStatus::Error);
    ASSERT_TRUE(pair.output->error());
    std::uint8_t byte = 1;
    // Any further write returns less than the one byte asked.
    EXPECT_LT(pair.output->write(&byte, 1), 1);
    EXPECT_FALSE(producer->done);
}

TEST(BoundStreamPairTest, AsARequestBodyItGoesOutChunkedAndResumesWhenBytesArrive)
{
    lctest::HttpTestServer server;
    server.route("/upload", [](const lctest::HttpTestRequest& request) {
        return lctest::HttpTestReply::text(std::to_string(request.body.size()));
    });
    auto pair = createBoundStreamPair(32768);
    // Small slices keep the network thread waiting on an empty socket.
    auto producer = std::make_shared<Producer>(randomText(1024 * 1024 + 3), 4000);
    pair.output->setDelegate(producer);
    pair.output->scheduleInRunLoop(RunLoop::current(), kDefaultRunLoopMode);
    pair.output->open();

    URLRequest request(*URL::create(server.url("/upload")));
    request.setHTTPMethod("POST");
    // With a body stream and no length, the body goes out chunked; the server replies with the
    // byte count it received.
    request.setHTTPBodyStream(pair.input);
    struct Collector : URLConnectionDelegate {
        void didReceiveData(URLConnection&, const Data& data) override { body.append(data.begin(), data.end()); }
        void didFinishLoading(URLConnection&) override { finished = true; }
        void didFailWithError(URLConnection&, const Error&) override { failed = true; }
        std::string body;
        bool finished { false };
        bool failed { false };
    };
    auto collector = std::make_shared<Collector>();
    auto connection = URLConnection::create(request, collector);
    ASSERT_TRUE(lctest::pumpUntil([&] { return collector->finished || collector->failed; }, 60));
    EXPECT_TRUE(collector->finished);
    // The reply is the count of bytes the server got, so it must equal the body's size.
    EXPECT_EQ(collector->body, std::to_string(producer->body.size()));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].bodyWasChunked);
    EXPECT_EQ(requests[0].body, producer->body);
}
