#pragma once

#include "platform/core/FileHandle.hpp"
#include "platform/net/InputStream.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace plat {

// Reads `length` bytes of a file from `offset`, straight from the file as the
// reader asks, so a large range is never held in memory. It reads without
// moving the handle's offset, so several ranges of one handle may be read at
// once. A file that ends before the range does, or a failed read, puts the
// stream in the Error status with a POSIX-domain error: the reader never
// gets fewer bytes than the range promised without being told.
class FileRangeInputStream : public InputStream {
public:
    FileRangeInputStream(std::shared_ptr<FileHandle> file, std::uint64_t offset, std::uint64_t length);

    void open() override;
    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;

    std::uint64_t offset() const { return m_offset; }
    std::uint64_t length() const { return m_length; }

protected:
    StreamEvent pendingEventOnSchedule() const override;

private:
    std::shared_ptr<FileHandle> m_file;
    std::uint64_t m_offset;
    std::uint64_t m_length;
    std::atomic<std::uint64_t> m_consumed { 0 };
};

}
