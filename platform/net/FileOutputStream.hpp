#pragma once

#include "platform/net/OutputStream.hpp"

#include <atomic>
#include <filesystem>

namespace plat {

// Writes a file, from its start (truncating) or after what it holds
// (appending). A file that cannot be opened or written puts the stream in
// the Error status with a POSIX-domain error.
class FileOutputStream : public OutputStream {
public:
    FileOutputStream(std::filesystem::path path, bool append);
    ~FileOutputStream() override;

    static std::shared_ptr<FileOutputStream> toFile(std::filesystem::path path, bool append)
    {
        return std::make_shared<FileOutputStream>(std::move(path), append);
    }

    void open() override;
    void close() override;
    std::int64_t write(const std::uint8_t* buffer, std::size_t length) override;
    bool hasSpaceAvailable() const override;

    const std::filesystem::path& path() const { return m_path; }

protected:
    StreamEvent pendingEventOnSchedule() const override;

private:
    void closeFile();

    std::filesystem::path m_path;
    bool m_append;
    std::atomic<int> m_fd { -1 };
};

}
