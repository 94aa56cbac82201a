#include "platform/net/InputStream.hpp"

#include "platform/core/FileHandle.hpp"
#include "platform/net/FileRangeInputStream.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace plat;

namespace {

struct EventRecorder : StreamDelegate {
    std::vector<StreamEvent> events;
    Stream* lastStream { nullptr };
    void handleEvent(Stream& stream, StreamEvent event) override
    {
        lastStream = &stream;
        events.push_back(event);
    }
    bool saw(StreamEvent event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

std::string readAll(InputStream& stream, std::size_t bufferSize, std::vector<std::int64_t>& counts)
{
    std::string bytes;
    std::vector<std::uint8_t> buffer(bufferSize);
    for (int guard = 0; guard < 1000; ++guard) {
        std::int64_t count = stream.read(buffer.data(), buffer.size());
        counts.push_back(count);
        if (count <= 0)
            break;
        bytes.append(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(count));
    }
    return bytes;
}

}

TEST(InputStream, DataStreamReadsInPiecesAndTellsItsDelegateOnTheRunLoop)
{
    auto stream = InputStream::createWithData(Data { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9' });
    auto recorder = std::make_shared<EventRecorder>();
    stream->setDelegate(recorder);
    stream->scheduleInRunLoop(RunLoop::main(), kDefaultRunLoopMode);
    std::vector<std::uint8_t> buffer(4);
    EXPECT_EQ(stream->read(buffer.data(), buffer.size()), -1) << "not open yet";
    EXPECT_FALSE(stream->hasBytesAvailable());

    stream->open();
    EXPECT_EQ(stream->status(), StreamStatus::Open);
    EXPECT_TRUE(stream->hasBytesAvailable());
    std::vector<std::int64_t> counts;
    EXPECT_EQ(readAll(*stream, 4, counts), "0123456789");
    EXPECT_EQ(counts, (std::vector<std::int64_t> { 4, 4, 2, 0 }));
    EXPECT_EQ(stream->status(), StreamStatus::AtEnd);
    EXPECT_FALSE(stream->hasBytesAvailable());

    EXPECT_TRUE(recorder->events.empty()) << "events arrive on the run loop, not inside read()";
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->saw(StreamEvent::EndEncountered); }));
    EXPECT_EQ(recorder->events.front(), StreamEvent::OpenCompleted);
    EXPECT_EQ(recorder->events.back(), StreamEvent::EndEncountered);
    EXPECT_EQ(recorder->lastStream, stream.get());
    stream->close();
    EXPECT_EQ(stream->status(), StreamStatus::Closed);
}

TEST(InputStream, UnscheduledStreamTellsNobodyUntilScheduled)
{
    auto stream = InputStream::createWithData(Data { 'a' });
    auto recorder = std::make_shared<EventRecorder>();
    stream->setDelegate(recorder);
    stream->scheduleInRunLoop(RunLoop::main(), "Lenscrest.mode");
    stream->removeFromRunLoop(RunLoop::main(), "Lenscrest.mode");
    stream->open();
    lctest::pumpUntil([] { return false; }, 0.1);
    EXPECT_TRUE(recorder->events.empty());

    stream->scheduleInRunLoop(RunLoop::main(), kDefaultRunLoopMode);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->events.empty(); }));
    EXPECT_EQ(recorder->events, (std::vector<StreamEvent> { StreamEvent::HasBytesAvailable }));
}

TEST(InputStream, FileStreamReadsTheWholeFile)
{
    auto path = lctest::testHome() / "body.bin";
    std::string contents(100000, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<char>(i * 7);
    std::ofstream(path, std::ios::binary) << contents;

    auto stream = InputStream::createWithFile(path);
    stream->open();
    std::vector<std::int64_t> counts;
    EXPECT_EQ(readAll(*stream, 65536, counts), contents);
    EXPECT_EQ(counts, (std::vector<std::int64_t> { 65536, 34464, 0 }));
    EXPECT_EQ(stream->status(), StreamStatus::AtEnd);
}

TEST(InputStream, MissingFileFailsAtOpenWithItsPOSIXError)
{
    auto stream = InputStream::createWithFile(lctest::testHome() / "missing.bin");
    auto recorder = std::make_shared<EventRecorder>();
    stream->setDelegate(recorder);
    stream->scheduleInRunLoop(RunLoop::main(), kDefaultRunLoopMode);
    stream->open();
    EXPECT_EQ(stream->status(), StreamStatus::Error);
    ASSERT_TRUE(stream->error());
    EXPECT_EQ(stream->error()->domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(stream->error()->code, ENOENT);
    std::uint8_t byte;
    EXPECT_EQ(stream->read(&byte, 1), -1);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->saw(StreamEvent::ErrorOccurred); }));
}

TEST(InputStream, AFileRangeIsReadFromTheFileAndAShortFileIsAnError)
{
    auto path = std::filesystem::temp_directory_path() / "range.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    auto file = FileHandle::openForReading(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->seekToEndOfFile(), 10u);
    ASSERT_TRUE(file->seekToFileOffset(8));
    EXPECT_EQ(file->readDataOfLength(5), (Data { '8', '9' })) << "fewer at the end";
    EXPECT_EQ(file->offsetInFile(), 10u);

    FileRangeInputStream range(file, 3, 5);
    range.open();
    std::vector<std::int64_t> counts;
    EXPECT_EQ(readAll(range, 2, counts), "34567");
    EXPECT_EQ(counts, (std::vector<std::int64_t> { 2, 2, 1, 0 }));
    EXPECT_EQ(file->offsetInFile(), 10u) << "a range never moves the handle";

    FileRangeInputStream pastTheEnd(file, 8, 5);
    pastTheEnd.open();
    counts.clear();
    EXPECT_EQ(readAll(pastTheEnd, 16, counts), "89");
    EXPECT_EQ(counts.back(), -1);
    EXPECT_EQ(pastTheEnd.status(), StreamStatus::Error);
    EXPECT_EQ(pastTheEnd.error()->domain, "NSPOSIXErrorDomain");

    Error missing;
    EXPECT_FALSE(FileHandle::openForReading(path.string() + ".gone", &missing));
    EXPECT_EQ(missing.code, ENOENT);
}
