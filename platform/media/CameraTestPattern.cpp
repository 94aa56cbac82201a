/*
 * Draws the synthetic camera picture into BGRA buffers and reads its frame number back. render
 * builds a strip row and a doubled bar row once per thread and width, then copies them down the
 * buffer. fill does the same with a single colour row. frameNumberInPicture samples the middle row
 * of the strip at each cell's centre.
 */
#include "platform/media/CameraTestPattern.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {

namespace {

const Image::Pixel kBars[8] = {
    { 255, 255, 255, 255 },
    { 255, 255, 0, 255 },
    { 0, 255, 255, 255 },
    { 0, 255, 0, 255 },
    { 255, 0, 255, 255 },
    { 255, 0, 0, 255 },
    { 0, 0, 255, 255 },
    { 0, 0, 0, 255 },
};

constexpr int kPixelsMovedPerFrame = 8;

// Never zero, so a picture under 8 rows high still gets a one-row strip; 480 rows give 60.
int stripHeight(int height)
{
    return std::max(1, height / 8);
}

void putBGRA(std::uint8_t* at, Image::Pixel colour)
{
    at[0] = colour.blue;
    at[1] = colour.green;
    at[2] = colour.red;
    at[3] = 255;
}

// Writes the same row into rows fromRow up to but not including toRow, stepping by bytesPerRow so
// that any row padding is left alone.
void copyRowDown(PixelBuffer& buffer, const std::uint8_t* row, int fromRow, int toRow)
{
    std::uint8_t* base = buffer.baseAddress();
    const std::size_t rowBytes = static_cast<std::size_t>(buffer.width()) * 4;
    for (int y = fromRow; y < toRow; ++y)
        std::memcpy(base + static_cast<std::size_t>(y) * buffer.bytesPerRow(), row, rowBytes);
}

}

Image::Pixel CameraTestPattern::barColourAt(int x, int width, std::uint64_t frameNumber)
{
    if (width <= 0)
        return kBars[0];
    // Frame n moves the bars 8n pixels left. With width 640, frame 100 and x 0 this gives 800 mod
    // 640 = 160, and 160 × 8 / 640 picks bar 2.
    const std::uint64_t shifted = (static_cast<std::uint64_t>(x) + frameNumber * kPixelsMovedPerFrame) % width;
    return kBars[shifted * 8 / width];
}

namespace {

// The bars of frame 0 twice over, so frame n's row is the run starting
// (n × the shift) mod width pixels in; and a row for the strip. Kept per
// thread and made again only when the width changes.
struct PatternRows {
    int width { 0 };
    std::vector<std::uint8_t> bars;
    std::vector<std::uint8_t> strip;

    void prepare(int newWidth)
    {
        if (width == newWidth)
            return;
        width = newWidth;
        bars.resize(static_cast<std::size_t>(width) * 8);
        for (int x = 0; x < 2 * width; ++x)
            putBGRA(&bars[static_cast<std::size_t>(x) * 4], CameraTestPattern::barColourAt(x % width, width, 0));
        strip.resize(static_cast<std::size_t>(width) * 4);
    }
};

}

void CameraTestPattern::render(PixelBuffer& buffer, std::uint64_t frameNumber)
{
    const int width = buffer.width();
    const int height = buffer.height();
    if (!buffer.baseAddress() || width <= 0 || height <= 0)
        return;
    thread_local PatternRows rows;
    rows.prepare(width);

    const int strip = std::min(height, stripHeight(height));
    for (int x = 0; x < width; ++x) {
        // Cell 0 holds the most significant of the 24 bits, and only the low 24 bits of the frame
        // number appear. At width 640 each cell is about 27 columns wide.
        const int cell = static_cast<int>(static_cast<long long>(x) * kFrameNumberBits / width);
        const bool set = (frameNumber >> (kFrameNumberBits - 1 - cell)) & 1;
        putBGRA(&rows.strip[static_cast<std::size_t>(x) * 4], set ? kBars[0] : kBars[7]);
    }
    copyRowDown(buffer, rows.strip.data(), 0, strip);

    // Reducing frameNumber by width first keeps the multiply small. The result is where reading
    // starts in the doubled row, matching barColourAt.
    const std::uint64_t shift = (frameNumber % static_cast<std::uint64_t>(width)) * kPixelsMovedPerFrame % width;
    copyRowDown(buffer, rows.bars.data() + shift * 4, strip, height);
}

void CameraTestPattern::fill(PixelBuffer& buffer, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    if (!buffer.baseAddress() || buffer.width() <= 0 || buffer.height() <= 0)
        return;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(buffer.width()) * 4);
    for (int x = 0; x < buffer.width(); ++x)
        putBGRA(&row[static_cast<std::size_t>(x) * 4], { red, green, blue, 255 });
    copyRowDown(buffer, row.data(), 0, buffer.height());
}

std::optional<std::uint64_t> CameraTestPattern::frameNumberInPicture(const Image& picture)
{
    if (picture.isEmpty())
        return std::nullopt;
    const int width = picture.pixelWidth();
    const int y = stripHeight(picture.pixelHeight()) / 2;
    std::uint64_t number = 0;
    for (int cell = 0; cell < kFrameNumberBits; ++cell) {
        // Samples the centre of each cell, away from its edges: width 640 gives x 13 for cell 0
        // and 626 for cell 23.
        const int x = static_cast<int>((static_cast<long long>(2 * cell + 1) * width) / (2 * kFrameNumberBits));
        const Image::Pixel pixel = picture.pixelAt(x, y);
        const int level = (pixel.red + pixel.green + pixel.blue) / 3;
        // A grey between the two thresholds cannot be read as either bit, so the whole number is
        // refused.
        if (level > 64 && level < 192)
            return std::nullopt;
        number = (number << 1) | (level >= 192 ? 1 : 0);
    }
    return number;
}

}
