/*
 * Serves an in-memory buffer as an input stream that reads forward from an offset. open goes to
 * Open, or straight to AtEnd for empty data, and read copies from the offset onward. The status
 * reaches AtEnd exactly when the last byte is read.
 */
#include "platform/net/DataInputStream.hpp"

#include <algorithm>
#include <cstring>

namespace plat {

std::shared_ptr<InputStream> InputStream::createWithData(Data data)
{
    return std::make_shared<DataInputStream>(std::move(data));
}

DataInputStream::DataInputStream(Data data)
    : m_data(std::move(data))
{
}

void DataInputStream::open()
{
    if (status() != StreamStatus::NotOpen)
        return;
    // Empty data opens directly at end, signalling OpenCompleted and then EndEncountered.
    setStatus(m_data.empty() ? StreamStatus::AtEnd : StreamStatus::Open);
    signal(StreamEvent::OpenCompleted);
    signal(m_data.empty() ? StreamEvent::EndEncountered : StreamEvent::HasBytesAvailable);
}

// Returns 0 at end and -1 when not open. For example, 10 bytes read 4 at a time give 4, 4 and 2
// (now AtEnd), then 0.
std::int64_t DataInputStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    StreamStatus current = status();
    if (current == StreamStatus::AtEnd)
        return 0;
    if (current != StreamStatus::Open)
        return -1;
    std::size_t offset = m_offset;
    std::size_t count = std::min(maxLength, m_data.size() - offset);
    if (count > 0)
        std::memcpy(buffer, m_data.data() + offset, count);
    m_offset = offset + count;
    if (m_offset == m_data.size()) {
        setStatus(StreamStatus::AtEnd);
        signal(StreamEvent::EndEncountered);
    } else {
        signal(StreamEvent::HasBytesAvailable);
    }
    return static_cast<std::int64_t>(count);
}

bool DataInputStream::hasBytesAvailable() const
{
    return status() == StreamStatus::Open && m_offset < m_data.size();
}

// The event reported for the stream's current status when it is scheduled.
StreamEvent DataInputStream::pendingEventOnSchedule() const
{
    switch (status()) {
    case StreamStatus::Open: return StreamEvent::HasBytesAvailable;
    case StreamStatus::AtEnd: return StreamEvent::EndEncountered;
    default: return StreamEvent::None;
    }
}

}
