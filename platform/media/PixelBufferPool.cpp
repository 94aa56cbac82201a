#include "platform/media/PixelBufferPool.hpp"

#include <algorithm>
#include <atomic>

namespace plat {

PixelBufferPool::PixelBufferPool(int width, int height, PixelFormat pixelFormat)
    : m_width(width)
    , m_height(height)
    , m_pixelFormat(pixelFormat)
{
}

void PixelBufferPool::prefill(std::size_t count)
{
    count = std::min(count, kMaximumKeptBuffers);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_buffers.size() >= count)
                return;
        }
        auto buffer = PixelBuffer::create(m_width, m_height, 0, m_pixelFormat);
        std::lock_guard lock(m_mutex);
        if (m_buffers.size() >= count)
            return;
        m_buffers.push_back(std::move(buffer));
    }
}

std::shared_ptr<PixelBuffer> PixelBufferPool::createPixelBuffer()
{
    std::lock_guard lock(m_mutex);
    // A count of one means only the pool holds it; only the pool hands
    // buffers out, so it cannot be taken in between.
    for (auto& buffer : m_buffers)
        if (buffer.use_count() == 1) {
            // Whoever let it go has finished with its bytes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return buffer;
        }
    auto buffer = PixelBuffer::create(m_width, m_height, 0, m_pixelFormat);
    if (m_buffers.size() < kMaximumKeptBuffers)
        m_buffers.push_back(buffer);
    return buffer;
}

}
