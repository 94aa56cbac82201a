#pragma once

#include "platform/net/InputStream.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace plat {

// Reads a file, a pipe or a FIFO without ever blocking its reader: opened
// non-blocking, with a thread of its own that waits for bytes (or the end)
// and only then tells the delegate HasBytesAvailable. A FIFO nobody writes
// to simply never has bytes, so the reader's own time limit decides. A path
// that cannot be opened puts the stream in the Error status.
class WaitingFileInputStream : public InputStream {
public:
    explicit WaitingFileInputStream(std::filesystem::path path);
    ~WaitingFileInputStream() override;

    void open() override;
    void close() override;
    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;

protected:
    StreamEvent pendingEventOnSchedule() const override;

private:
    void waitForBytes();
    void stopWaiting();

    std::filesystem::path m_path;
    int m_fd { -1 };
    int m_wake[2] { -1, -1 };
    std::thread m_waiter;
    mutable std::mutex m_mutex;
    std::condition_variable m_consumed;
    bool m_ready { false };
    bool m_stopping { false };
};

}
