/*
 * Allocates frame memory as packed BGRA or RGBA, or as three-plane I420, and describes where each
 * plane lies. A buffer either owns one byte block or lends planes that another object owns. For an
 * owned I420 buffer the luma plane comes first, then the blue and red difference planes, each with
 * half the stride and half the height, rounded up. Plane addresses are handed out only while the
 * atomic lock count is above zero.
 */
#include "platform/media/PixelBuffer.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"

namespace plat {

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, std::size_t bytesPerRow, PixelFormat pixelFormat)
{
    if (width < 0 || height < 0)
        throw Exception(Exception::kInvalidArgument, format("pixel buffer of %d x %d", width, height));
    // This is the smallest stride a row can have: width bytes for I420 luma and four bytes a pixel
    // otherwise, so a 100-pixel BGRA row needs 400.
    const std::size_t packed = static_cast<std::size_t>(width) * (pixelFormat == PixelFormat::I420 ? 1 : 4);
    if (bytesPerRow == 0)
        bytesPerRow = packed;
    if (bytesPerRow < packed)
        throw Exception(Exception::kInvalidArgument,
            format("%zu bytes per row cannot hold %d pixels", bytesPerRow, width));
    return std::make_shared<PixelBuffer>(width, height, bytesPerRow, pixelFormat);
}

// For I420 the size adds two chroma planes plus the padding. At 101 × 51 with stride 101 that is
// 5151 + 2 · 51 · 26 + 64 = 7867 bytes.
PixelBuffer::PixelBuffer(int width, int height, std::size_t bytesPerRow, PixelFormat pixelFormat)
    : m_width(width)
    , m_height(height)
    , m_bytesPerRow(bytesPerRow)
    , m_format(pixelFormat)
    , m_bytes(bytesPerRow * static_cast<std::size_t>(height)
          + (pixelFormat == PixelFormat::I420
                  ? 2 * ((bytesPerRow + 1) / 2) * static_cast<std::size_t>((height + 1) / 2) + kI420Padding
                  : 0))
{
}

std::size_t PixelBuffer::chromaPlaneSize() const
{
    return bytesPerRowOfPlane(1) * static_cast<std::size_t>((m_height + 1) / 2);
}

std::shared_ptr<PixelBuffer> PixelBuffer::wrapI420(int width, int height, const std::array<std::uint8_t*, 3>& planes,
    const std::array<std::size_t, 3>& bytesPerRow, std::shared_ptr<void> owner)
{
    if (!owner || width < 0 || height < 0 || bytesPerRow[0] < static_cast<std::size_t>(width)
        || bytesPerRow[1] < static_cast<std::size_t>((width + 1) / 2) || bytesPerRow[2] < static_cast<std::size_t>((width + 1) / 2))
        throw Exception(Exception::kInvalidArgument, format("lent I420 planes of %d x %d", width, height));
    // Building the buffer with height 0 sizes its block to the 64 padding bytes only, and the next
    // lines set the real height and drop that block.
    auto buffer = std::make_shared<PixelBuffer>(width, 0, bytesPerRow[0], PixelFormat::I420);
    buffer->m_height = height;
    buffer->m_bytes = Data();
    buffer->m_planesOwner = std::move(owner);
    buffer->m_lentPlanes = planes;
    buffer->m_lentBytesPerRow = bytesPerRow;
    return buffer;
}

std::size_t PixelBuffer::bytesPerRowOfPlane(int plane) const
{
    // Lent planes keep the strides they were given, which need not follow the half-stride rule.
    if (m_planesOwner)
        return m_lentBytesPerRow[static_cast<std::size_t>(plane)];
    return plane == 0 ? m_bytesPerRow : (m_bytesPerRow + 1) / 2;
}

std::uint8_t* PixelBuffer::planeAddress(int plane)
{
    if (!isLocked())
        return nullptr;
    // Owned planes sit at offsets within the one block, while lent planes sit at the addresses
    // they were given.
    return m_planesOwner ? m_lentPlanes[static_cast<std::size_t>(plane)] : m_bytes.data() + planeOffset(plane);
}

const std::uint8_t* PixelBuffer::planeAddress(int plane) const
{
    return const_cast<PixelBuffer*>(this)->planeAddress(plane);
}

std::size_t PixelBuffer::planeOffset(int plane) const
{
    const std::size_t lumaSize = m_bytesPerRow * static_cast<std::size_t>(m_height);
    if (m_format != PixelFormat::I420)
        return plane == 0 ? 0 : lumaSize;
    // Blue difference starts right after luma and red one chroma plane later. With stride 101 and
    // height 51 they start at 5151 and at 5151 + 51 · 26 = 6477.
    return plane == 0 ? 0 : lumaSize + chromaPlaneSize() * static_cast<std::size_t>(plane - 1);
}

void PixelBuffer::lockBaseAddress()
{
    ++m_lockCount;
}

void PixelBuffer::unlockBaseAddress()
{
    // The compare-and-swap loop keeps two unlocks running together from driving the count below
    // zero. A failed exchange reloads count, and the check runs again.
    int count = m_lockCount.load();
    do {
        if (count <= 0)
            throw Exception(Exception::kInternalInconsistency, "pixel buffer unlocked more often than locked");
    } while (!m_lockCount.compare_exchange_weak(count, count - 1));
}

std::uint8_t* PixelBuffer::baseAddress()
{
    return planeAddress(0);
}

const std::uint8_t* PixelBuffer::baseAddress() const
{
    return planeAddress(0);
}

}
