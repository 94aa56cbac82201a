#pragma once

#include "platform/core/Value.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// The pixel formats frames come in, alpha not premultiplied: BGRA32 is bytes
// blue, green, red, alpha (what cameras give); RGBA32 is bytes red, green,
// blue, alpha (what a GL read-back gives). I420 is what the H.264 encoder
// takes: a plane of luma, then quarter-size planes of blue and red difference.
enum class PixelFormat {
    BGRA32,
    RGBA32,
    I420,
};

// How an I420 buffer's samples stand for colours.
struct YCbCrEncoding {
    bool itu709 { false };
    bool fullRange { false };
};

// One frame's pixels in memory, rows of `bytesPerRow` bytes (which may be
// more than width × 4). The bytes are reachable only between a lock and its
// unlock; locks nest and may come from several threads.

class PixelBuffer {
public:
    // Rows are packed when `bytesPerRow` is 0; a smaller stride than width × 4
    // (width for I420's luma) is raised as an invalid argument. The bytes
    // start zeroed.
    static std::shared_ptr<PixelBuffer> create(int width, int height, std::size_t bytesPerRow = 0,
        PixelFormat pixelFormat = PixelFormat::BGRA32);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bytesPerRow() const { return m_bytesPerRow; }
    PixelFormat pixelFormat() const { return m_format; }
    // Lends planes someone else owns, such as a decoder's frame, instead of
    // copying them; `owner` is held as long as the buffer.
    static std::shared_ptr<PixelBuffer> wrapI420(int width, int height, const std::array<std::uint8_t*, 3>& planes,
        const std::array<std::size_t, 3>& bytesPerRow, std::shared_ptr<void> owner);

    // Zero for a buffer that lends another's planes.
    std::size_t dataSize() const { return m_bytes.size(); }
    // Planes: one for BGRA32 and RGBA32, three for I420 (luma, blue, red
    // difference). I420's chroma planes are half as wide and high, rounded up.
    int planeCount() const { return m_format == PixelFormat::I420 ? 3 : 1; }
    std::size_t bytesPerRowOfPlane(int plane) const;
    // Null while the buffer is not locked.
    std::uint8_t* planeAddress(int plane);
    const std::uint8_t* planeAddress(int plane) const;
    const YCbCrEncoding& ycbcrEncoding() const { return m_ycbcrEncoding; }
    void setYCbCrEncoding(YCbCrEncoding encoding) { m_ycbcrEncoding = encoding; }

    void lockBaseAddress();
    // Raises an internal inconsistency when the buffer is not locked.
    void unlockBaseAddress();
    bool isLocked() const { return m_lockCount.load() > 0; }
    // Null while the buffer is not locked.
    std::uint8_t* baseAddress();
    const std::uint8_t* baseAddress() const;

    PixelBuffer(int width, int height, std::size_t bytesPerRow, PixelFormat pixelFormat);

private:
    // swscale's vector code reads whole blocks of pixels, past a short last row.
    static constexpr std::size_t kI420Padding = 64;

    std::size_t chromaPlaneSize() const;
    std::size_t planeOffset(int plane) const;

    int m_width;
    int m_height;
    std::size_t m_bytesPerRow;
    PixelFormat m_format;
    YCbCrEncoding m_ycbcrEncoding;
    Data m_bytes;
    // Set only for lent planes.
    std::shared_ptr<void> m_planesOwner;
    std::array<std::uint8_t*, 3> m_lentPlanes {};
    std::array<std::size_t, 3> m_lentBytesPerRow {};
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
