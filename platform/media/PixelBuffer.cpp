#include "platform/media/PixelBuffer.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"

namespace plat {

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, std::size_t bytesPerRow, PixelFormat pixelFormat)
{
    if (width < 0 || height < 0)
        throw Exception(Exception::kInvalidArgument, format("pixel buffer of %d x %d", width, height));
    const std::size_t packed = static_cast<std::size_t>(width) * 4;
    if (bytesPerRow == 0)
        bytesPerRow = packed;
    if (bytesPerRow < packed)
        throw Exception(Exception::kInvalidArgument,
            format("%zu bytes per row cannot hold %d pixels", bytesPerRow, width));
    return std::make_shared<PixelBuffer>(width, height, bytesPerRow, pixelFormat);
}

PixelBuffer::PixelBuffer(int width, int height, std::size_t bytesPerRow, PixelFormat pixelFormat)
    : m_width(width)
    , m_height(height)
    , m_bytesPerRow(bytesPerRow)
    , m_format(pixelFormat)
    , m_bytes(bytesPerRow * static_cast<std::size_t>(height))
{
}

void PixelBuffer::lockBaseAddress()
{
    ++m_lockCount;
}

void PixelBuffer::unlockBaseAddress()
{
    int count = m_lockCount.load();
    do {
        if (count <= 0)
            throw Exception(Exception::kInternalInconsistency, "pixel buffer unlocked more often than locked");
    } while (!m_lockCount.compare_exchange_weak(count, count - 1));
}

std::uint8_t* PixelBuffer::baseAddress()
{
    return isLocked() ? m_bytes.data() : nullptr;
}

const std::uint8_t* PixelBuffer::baseAddress() const
{
    return isLocked() ? m_bytes.data() : nullptr;
}

}
