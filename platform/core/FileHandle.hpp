#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace plat {

// A file opened for reading, with a current offset. Lengths and offsets are
// 64-bit. A failed call is an error value in the POSIX domain.
class FileHandle {
public:
    static std::shared_ptr<FileHandle> openForReading(const std::filesystem::path& path, Error* error = nullptr);
    // An existing file opened for writing from its start.
    static std::shared_ptr<FileHandle> openForWriting(const std::filesystem::path& path, Error* error = nullptr);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Moves to the end and returns the file's length.
    std::optional<std::uint64_t> seekToEndOfFile(Error* error = nullptr);
    bool seekToFileOffset(std::uint64_t offset, Error* error = nullptr);
    std::optional<std::uint64_t> offsetInFile(Error* error = nullptr) const;
    // Up to `length` bytes from the offset; fewer at the end of the file.
    std::optional<Data> readDataOfLength(std::size_t length, Error* error = nullptr);
    std::optional<Data> readDataToEndOfFile(Error* error = nullptr);

    // Reads at `offset` without moving the current offset, so other threads
    // (a request body read on the network thread) may read at the same time.
    // The count read (0 at the end), or -1 with `error` set.
    std::int64_t readAtOffset(std::uint64_t offset, std::uint8_t* buffer, std::size_t length,
        Error* error = nullptr) const;

    // Writes all of `bytes` at the current offset; false with `error` set
    // (a full disk gives EFBIG or ENOSPC).
    bool writeData(const Data& bytes, Error* error = nullptr);
    // Closes the descriptor now; later calls fail with EBADF.
    void closeFile();

private:
    FileHandle(int fd, std::filesystem::path path);

    int m_fd;
    std::filesystem::path m_path;
};

}
