/*
 * Exercises the global bandwidth throttle and the NetInputStream wrapper that obeys it, all on a
 * virtual clock so that sample edges fall exactly where each test puts them. The throttle keeps
 * one-second samples of bytes used. incrementBandwidthUsedInLastSecond adds to the current sample,
 * and measureBandwidthUsage rolls samples over and sets the resume time. NetInputStream asks the
 * throttle how much it may read, passes that length to the stream it wraps, and adds what came
 * back to the count. Throttle state is static and shared, so each test ends by setting the limit
 * to 0, which switches throttling off for the next one.
 */
#include "src/http/NetBandwidthThrottle.hpp"
#include "src/http/NetInputStream.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

// Records what the wrapped stream was asked for.
class RecordingStream : public plat::InputStream {
public:
    explicit RecordingStream(std::int64_t answer)
        : m_answer(answer) { }
    void open() override { setStatus(plat::StreamStatus::Open); }
    // Logs every requested length, including lengths the wrapper has already cut down. It fills at
    // most maxLength and returns a negative answer unchanged, so end and error results can be fed
    // through.
    std::int64_t read(std::uint8_t*, std::size_t maxLength) override
    {
        asked.push_back(maxLength);
        return m_answer < 0 ? m_answer : std::min<std::int64_t>(m_answer, std::int64_t(maxLength));
    }
    bool hasBytesAvailable() const override { return true; }
    std::vector<std::size_t> asked;

private:
    std::int64_t m_answer;
};

// Counts performThrottling calls; NetInputStream makes one per read while a limit is set.
struct CountingRequest : NetThrottledRequest {
    int throttled { 0 };
    void performThrottling() override { ++throttled; }
};

// Starts a fresh sample at the virtual clock's now, with `used` bytes in it.
void freshSample(std::uint64_t used)
{
    plat::Clock::advance(5); // whatever sample there was has ended
    // The previous sample has ended, so this opens a new one starting at the clock's now, and
    // `used` lands in a sample whose start is known.
    NetBandwidthThrottle::measureBandwidthUsage();
    NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(used);
}

}

TEST(NetBandwidthThrottleTest, OverspendingPushesTheResumeTimePastTheSample)
{
    lctest::VirtualClock clock;
    NetBandwidthThrottle::setMaxBandwidthPerSecond(10000);
    // Any nonzero limit turns throttling on; setting 0 at the end turns it off again.
    EXPECT_TRUE(NetBandwidthThrottle::isBandwidthThrottled());
    freshSample(15000);
    double sampleEnd = clock.now() + 1;
    // 15,000 bytes used against 10,000 a second overspends by 5,000, which is half a second at
    // that rate, so reading may resume 0.5 s after the sample ends.
    NetBandwidthThrottle::measureBandwidthUsage();
    ASSERT_TRUE(NetBandwidthThrottle::resumeReadingAt());
    EXPECT_DOUBLE_EQ(*NetBandwidthThrottle::resumeReadingAt(), sampleEnd + 0.5);

    // The sample rolls once it ends; the average covers the kept samples
    // (the empty one freshSample began with, then 15,000 and 5,000).
    clock.advance(1);
    NetBandwidthThrottle::measureBandwidthUsage();
    // The two kept samples give (0 + 15,000) / 2 = 7,500.
    EXPECT_EQ(NetBandwidthThrottle::averageBandwidthUsedPerSecond(), 7500u);
    NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(5000);
    clock.advance(1);
    NetBandwidthThrottle::measureBandwidthUsage();
    // (0 + 15,000 + 5,000) / 3 rounds down to 6,666 in integer division.
    EXPECT_EQ(NetBandwidthThrottle::averageBandwidthUsedPerSecond(), 6666u);
    // A sample that ended long ago drops the old counts.
    NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(3000);
    clock.advance(10);
    NetBandwidthThrottle::measureBandwidthUsage();
    // Only the 3,000 sample is left, so the average is 3,000.
    EXPECT_EQ(NetBandwidthThrottle::averageBandwidthUsedPerSecond(), 3000u);
    NetBandwidthThrottle::setMaxBandwidthPerSecond(0);
    EXPECT_FALSE(NetBandwidthThrottle::isBandwidthThrottled());
}

TEST(NetBandwidthThrottleTest, UploadAndDownloadAllowances)
{
    lctest::VirtualClock clock;
    NetBandwidthThrottle::setMaxBandwidthPerSecond(10000);
    struct Case {
        std::uint64_t used;
        std::uint64_t upload;
    } cases[] = { { 0, 2500 }, { 9000, 1000 }, { 10000, 0 }, { 11000, 0 } };
    for (const auto& c : cases) {
        freshSample(c.used);
        EXPECT_EQ(NetBandwidthThrottle::maxUploadReadLength(), c.upload) << c.used;
    }

    NetBandwidthThrottle::setMaxBandwidthPerSecond(3000);
    freshSample(1000);
    // With 1,000 of 3,000 used, a large request is allowed 500 bytes, and a request below the
    // allowance gets exactly what it asked for.
    EXPECT_EQ(NetBandwidthThrottle::readAllowance(16384), 500u);
    EXPECT_EQ(NetBandwidthThrottle::readAllowance(100), 100u);
    freshSample(4000);
    // An overspent sample still lets one byte through rather than none.
    EXPECT_EQ(NetBandwidthThrottle::readAllowance(16384), 1u);
    NetBandwidthThrottle::setMaxBandwidthPerSecond(0);
    // With the limit off, the whole request passes.
    EXPECT_EQ(NetBandwidthThrottle::readAllowance(65536), 65536u);
}

TEST(NetInputStreamTest, ReadsAreCappedAndCountedOnlyWhileThrottled)
{
    lctest::VirtualClock clock;
    CountingRequest request;
    // An answer of 1 MiB makes every read fill whatever length the wrapper passes on, so returned
    // counts equal the cap.
    auto wrapped = std::make_shared<RecordingStream>(1 << 20);
    NetInputStream stream(wrapped, &request);
    std::vector<std::uint8_t> buffer(16384);

    NetBandwidthThrottle::setMaxBandwidthPerSecond(0);
    // Unthrottled, the full 16,384 reaches the wrapped stream and performThrottling is not called.
    EXPECT_EQ(stream.read(buffer.data(), 16384), 16384);
    EXPECT_EQ(request.throttled, 0);

    NetBandwidthThrottle::setMaxBandwidthPerSecond(10000);
    freshSample(0);
    EXPECT_EQ(stream.read(buffer.data(), 16384), 2500); // a quarter of the limit
    EXPECT_EQ(stream.read(buffer.data(), 100), 100);     // smaller than allowed: as asked
    EXPECT_EQ(request.throttled, 2);
    // The reads count: at 7,600 of 10,000 only the rest may go, then 1 byte.
    EXPECT_EQ(stream.read(buffer.data(), 16384), 2500);
    EXPECT_EQ(stream.read(buffer.data(), 16384), 2500);
    // 2,600 + 2,500 + 2,500 = 7,600 used, leaving 2,400 of the limit.
    EXPECT_EQ(stream.read(buffer.data(), 16384), 2400);
    EXPECT_EQ(stream.read(buffer.data(), 16384), 1);
    // The wrapped stream sees the capped lengths, not the caller's, so the cap is applied before
    // reading.
    EXPECT_EQ(wrapped->asked, (std::vector<std::size_t> { 16384, 2500, 100, 2500, 2500, 2400, 1 }));
    NetBandwidthThrottle::setMaxBandwidthPerSecond(0);
}

TEST(NetInputStreamTest, EndAndErrorsCountNothingAndPassThrough)
{
    lctest::VirtualClock clock;
    NetBandwidthThrottle::setMaxBandwidthPerSecond(10000);
    freshSample(0);
    std::vector<std::uint8_t> buffer(100);
    // 0 and -1 come back unchanged, and a null request object is accepted.
    for (std::int64_t answer : { 0, -1 }) {
        NetInputStream stream(std::make_shared<RecordingStream>(answer), nullptr);
        EXPECT_EQ(stream.read(buffer.data(), 100), answer);
    }
    // Neither result was counted, so with nothing used the allowance is still the full quarter of
    // 10,000.
    EXPECT_EQ(NetBandwidthThrottle::maxUploadReadLength(), 2500u);

    // Everything else is the wrapped stream's.
    auto data = NetInputStream::inputStreamWithData({ 'a', 'b', 'c' }, nullptr);
    EXPECT_EQ(data->status(), plat::StreamStatus::NotOpen);
    data->open();
    EXPECT_EQ(data->status(), plat::StreamStatus::Open);
    EXPECT_EQ(data->read(buffer.data(), 100), 3);
    // Reading the last of the data moves the status to AtEnd.
    EXPECT_EQ(data->status(), plat::StreamStatus::AtEnd);
    auto missing = NetInputStream::inputStreamWithFileAtPath("/no/such/file", nullptr);
    missing->open();
    // Opening a missing file reports through the Error status and error() rather than by throwing.
    EXPECT_EQ(missing->status(), plat::StreamStatus::Error);
    EXPECT_TRUE(missing->error());
    NetBandwidthThrottle::setMaxBandwidthPerSecond(0);
}
