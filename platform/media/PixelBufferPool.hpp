#pragma once

#include "platform/media/PixelBuffer.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace plat {

// Hands out pixel buffers of one size and format, reusing those that
// nobody holds any more, so a steady stream of frames allocates nothing.
class PixelBufferPool {
public:
    PixelBufferPool(int width, int height, PixelFormat pixelFormat = PixelFormat::BGRA32);

    // A buffer no one else holds; its bytes are whatever they were last.
    std::shared_ptr<PixelBuffer> createPixelBuffer();
    // Makes buffers until the pool keeps `count`, outside the lock: a fresh
    // frame-sized buffer costs a page fault per page, which a stream's first
    // frames should not wait for. Safe while buffers are handed out.
    void prefill(std::size_t count);

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    // Buffers beyond this many are let go once free.
    static constexpr std::size_t kMaximumKeptBuffers = 16;

    const int m_width;
    const int m_height;
    const PixelFormat m_pixelFormat;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<PixelBuffer>> m_buffers;
};

}
