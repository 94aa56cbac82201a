#pragma once

#include "platform/core/Value.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// The pixel formats frames come in, alpha not premultiplied: BGRA32 is bytes
// blue, green, red, alpha (what cameras give); RGBA32 is bytes red, green,
// blue, alpha (what a GL read-back gives).
enum class PixelFormat {
    BGRA32,
    RGBA32,
};

// One frame's pixels in memory, rows of `bytesPerRow` bytes (which may be
// more than width × 4). The bytes are reachable only between a lock and its
// unlock; locks nest and may come from several threads.
class PixelBuffer {
public:
    // Rows are packed when `bytesPerRow` is 0; a smaller stride than width × 4
    // is raised as an invalid argument. The bytes start zeroed.
    static std::shared_ptr<PixelBuffer> create(int width, int height, std::size_t bytesPerRow = 0,
        PixelFormat pixelFormat = PixelFormat::BGRA32);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bytesPerRow() const { return m_bytesPerRow; }
    PixelFormat pixelFormat() const { return m_format; }
    std::size_t dataSize() const { return m_bytes.size(); }

    void lockBaseAddress();
    // Raises an internal inconsistency when the buffer is not locked.
    void unlockBaseAddress();
    bool isLocked() const { return m_lockCount.load() > 0; }
    // Null while the buffer is not locked.
    std::uint8_t* baseAddress();
    const std::uint8_t* baseAddress() const;

    PixelBuffer(int width, int height, std::size_t bytesPerRow, PixelFormat pixelFormat);

private:
    int m_width;
    int m_height;
    std::size_t m_bytesPerRow;
    PixelFormat m_format;
    Data m_bytes;
    std::atomic<int> m_lockCount { 0 };
};

// Holds a buffer's base address locked until the scope ends, however it ends.
class PixelBufferLock {
public:
    explicit PixelBufferLock(PixelBuffer& buffer)
        : m_buffer(buffer)
    {
        m_buffer.lockBaseAddress();
    }
    ~PixelBufferLock() { m_buffer.unlockBaseAddress(); }
    PixelBufferLock(const PixelBufferLock&) = delete;
    PixelBufferLock& operator=(const PixelBufferLock&) = delete;

private:
    PixelBuffer& m_buffer;
};

}
