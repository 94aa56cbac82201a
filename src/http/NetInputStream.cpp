/*
 * Wraps a platform input stream as an upload body so that, while bandwidth is throttled, each read
 * first lets the owning request throttle, is capped to the upload length the throttle allows now,
 * and then adds the bytes actually read to the throttle's count for the last second.
 */
#include "src/http/NetInputStream.hpp"

#include "src/http/NetBandwidthThrottle.hpp"

#include <mutex>

namespace {

// Serialises the throttling decision across every upload stream.
std::mutex& readLock()
{
    // Created once on first use and never destroyed.
    static std::mutex* shared = new std::mutex;
    return *shared;
}

}

std::shared_ptr<NetInputStream> NetInputStream::inputStreamWithFileAtPath(const std::filesystem::path& path,
    NetThrottledRequest* request)
{
    return std::make_shared<NetInputStream>(plat::InputStream::createWithFile(path), request);
}

std::shared_ptr<NetInputStream> NetInputStream::inputStreamWithData(plat::Data data, NetThrottledRequest* request)
{
    return std::make_shared<NetInputStream>(plat::InputStream::createWithData(std::move(data)), request);
}

NetInputStream::NetInputStream(std::shared_ptr<plat::InputStream> stream, NetThrottledRequest* request)
    : m_stream(std::move(stream))
    , m_request(request)
{
}

std::int64_t NetInputStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    {
        std::lock_guard lock(readLock());
        if (NetBandwidthThrottle::isBandwidthThrottled()) {
            std::uint64_t allowed = NetBandwidthThrottle::maxUploadReadLength();
            if (m_request)
                m_request->performThrottling();
            // An allowance of 0 still lets one byte through, so a read never asks for zero bytes;
            // e.g. maxLength 4096 with allowed 512 reads at most 512.
            if (maxLength >= allowed)
                maxLength = allowed == 0 ? 1 : static_cast<std::size_t>(allowed);
        }
    }
    // The read itself runs outside the lock, so only the cap decision is serialised.
    std::int64_t count = m_stream->read(buffer, maxLength);
    if (count > 0)
        NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(static_cast<std::uint64_t>(count));
    return count;
}
