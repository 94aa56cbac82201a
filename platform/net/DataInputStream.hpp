#pragma once

#include "platform/net/InputStream.hpp"

#include <atomic>

namespace plat {

// Reads bytes held in memory. Reading the last byte moves it to AtEnd.
class DataInputStream : public InputStream {
public:
    explicit DataInputStream(Data data);

    void open() override;
    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;

protected:
    StreamEvent pendingEventOnSchedule() const override;

private:
    Data m_data;
    std::atomic<std::size_t> m_offset { 0 };
};

}
