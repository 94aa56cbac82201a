#pragma once

#include "platform/net/InputStream.hpp"

#include <atomic>
#include <filesystem>

namespace plat {

// Reads a file from its start. A file that cannot be opened puts the stream
// in the Error status with a POSIX-domain error.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(std::filesystem::path path);
    ~FileInputStream() override;

    void open() override;
    void close() override;
    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;

protected:
    StreamEvent pendingEventOnSchedule() const override;

private:
    void closeFile();

    std::filesystem::path m_path;
    std::atomic<int> m_fd { -1 };
    std::uint64_t m_size { 0 };
    std::uint64_t m_offset { 0 };
};

}
