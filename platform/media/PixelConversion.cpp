/*
 * Converts bands of rows between RGBA and I420 pixel buffers, using libyuv for RGBA to I420 and
 * swscale for I420 to BGRA. Both directions go through i420RowsFrom, which checks that the buffer
 * is locked and is I420 and that the band lies inside it and starts on an even row. It then points
 * each plane at the band's first row. I420RowsToBGRA keeps two swscale contexts, keyed by band
 * height, plus scratch rows that are reused across calls. That way, switching between full bands
 * and a shorter last band does not rebuild a context on each call.
 */
#include "platform/media/PixelConversion.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/FFmpegLibraries.hpp"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace plat {

namespace {

struct Planes {
    std::uint8_t* data[3];
    int strides[3];
};

Planes i420RowsFrom(const PixelBuffer& buffer, int firstRow, int rowCount)
{
    if (!buffer.isLocked())
        throw Exception(Exception::kInternalInconsistency, "pixel buffer used while not locked");
    // An even first row lets each chroma plane start at a whole row, firstRow / 2, so rows 16 to
    // 31 read chroma rows 8 to 15.
    if (buffer.pixelFormat() != PixelFormat::I420 || firstRow % 2 != 0 || firstRow < 0 || rowCount < 0
        || firstRow + rowCount > buffer.height())
        throw Exception(Exception::kInvalidArgument, format("rows %d to %d of an I420 buffer", firstRow, firstRow + rowCount));
    Planes planes;
    for (int plane = 0; plane < 3; ++plane) {
        planes.strides[plane] = static_cast<int>(buffer.bytesPerRowOfPlane(plane));
        const int planeRow = plane == 0 ? firstRow : firstRow / 2;
        // The lock was checked above, so planeAddress is not null here.
        planes.data[plane] = const_cast<std::uint8_t*>(buffer.planeAddress(plane))
            + static_cast<std::size_t>(planes.strides[plane]) * static_cast<std::size_t>(planeRow);
    }
    return planes;
}

}

void copyRGBARowsIntoI420(const std::uint8_t* rows, std::size_t bytesPerRow, int firstRow, int rowCount, PixelBuffer& destination)
{
    // The source is read as rowCount rows at bytesPerRow stride, and the result is written at the
    // destination's own plane strides.
    const Planes planes = i420RowsFrom(destination, firstRow, rowCount);
    // libyuv names the bytes of a little-endian word: its ABGR is R, G, B, A in memory.
    ffmpeg::libyuv().ABGRToI420(rows, static_cast<int>(bytesPerRow), planes.data[0], planes.strides[0], planes.data[1],
        planes.strides[1], planes.data[2], planes.strides[2], destination.width(), rowCount);
}

I420RowsToBGRA::~I420RowsToBGRA()
{
    for (Band& band : m_bands)
        ffmpeg::swscale().sws_freeContext(band.scale);
}

void I420RowsToBGRA::convert(const PixelBuffer& source, int firstRow, int rowCount, std::uint8_t* rows, std::size_t bytesPerRow)
{
    Planes planes = i420RowsFrom(source, firstRow, rowCount);
    // Zero rows need no context, but the band checks above still run first.
    if (rowCount == 0)
        return;
    const int width = source.width();
    const YCbCrEncoding& encoding = source.ycbcrEncoding();
    // Slot 0 takes the first height seen and any later match, and every other height shares slot
    // 1. Bands of 64 rows ending in one of 16 therefore keep both contexts.
    Band& band = !m_bands[0].scale || m_bands[0].rows == rowCount ? m_bands[0] : m_bands[1];
    if (!band.scale || band.width != width || band.rows != rowCount || band.encoding.itu709 != encoding.itu709
        || band.encoding.fullRange != encoding.fullRange) {
        ffmpeg::swscale().sws_freeContext(band.scale);
        band = {};
        band.scale = ffmpeg::swscale().sws_getCachedContext(nullptr, width, rowCount, AV_PIX_FMT_YUV420P, width, rowCount,
            AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!band.scale)
            throw Exception(Exception::kInternalInconsistency, "Cannot convert a decoded frame");
        // Source and output use the same coefficients. The source range follows the buffer and the
        // output is full range, with brightness 0 and contrast and saturation at 1.0 in 16.16
        // fixed point.
        const int* coefficients = ffmpeg::swscale().sws_getCoefficients(encoding.itu709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        ffmpeg::swscale().sws_setColorspaceDetails(
            band.scale, coefficients, encoding.fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
        band.width = width;
        band.rows = rowCount;
        band.encoding = encoding;
    }
    // swscale's vector code writes whole blocks of pixels: a row whose width
    // is not a multiple of them is drawn wider, and then copied.
    constexpr int kPixelsPerBlock = 16;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const bool drawnWider = width % kPixelsPerBlock != 0;
    // For example, width 100 gives 400-byte rows, which are drawn into 464-byte scratch rows
    // before 400 bytes of each are copied out.
    const std::size_t drawnBytesPerRow = drawnWider ? (rowBytes + kPixelsPerBlock * 4) : bytesPerRow;
    if (drawnWider)
        m_widerRows.resize(drawnBytesPerRow * static_cast<std::size_t>(rowCount));
    std::uint8_t* destination[1] = { drawnWider ? m_widerRows.data() : rows };
    const int strides[1] = { static_cast<int>(drawnBytesPerRow) };
    ffmpeg::swscale().sws_scale(band.scale, planes.data, planes.strides, 0, rowCount, destination, strides);
    if (drawnWider)
        for (int row = 0; row < rowCount; ++row)
            std::memcpy(rows + bytesPerRow * static_cast<std::size_t>(row),
                m_widerRows.data() + drawnBytesPerRow * static_cast<std::size_t>(row), rowBytes);
}

}
