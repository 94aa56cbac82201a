#pragma once

// platform/graphics: geometry, pictures, colours, and 2D drawing and text on
// Cairo and Pango. Start here, then Rect.hpp and GraphicsContext.hpp.

#include "platform/core/Value.hpp"
#include "platform/graphics/Size.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace plat {

// How four bytes make one pixel.
enum class PixelLayout {
    // Bytes red, green, blue, alpha; alpha not premultiplied.
    RGBA,
    // A 32-bit little-endian word with premultiplied alpha first: bytes blue,
    // green, red, alpha (Cairo's ARGB32 on this machine).
    BGRAPremultiplied,
};

// Which way up the pixels are meant to be shown; the values are the ones
// files and callers store.
enum class ImageOrientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// An immutable picture: tightly packed rows of four-byte pixels, row 0 on
// top, with a layout tag, a scale (pixels per point) and an orientation.
// Copies share the pixels.
class Image {
public:
    struct Pixel {
        std::uint8_t red { 0 }, green { 0 }, blue { 0 }, alpha { 0 };
        bool operator==(const Pixel&) const = default;
    };

    // The empty image: no pixels.
    Image() = default;
    // `pixels` holds exactly width × height × 4 bytes.
    Image(int pixelWidth, int pixelHeight, PixelLayout layout, Data pixels, double scale = 1,
        ImageOrientation orientation = ImageOrientation::Up);

    // PNG or JPEG bytes; nothing when they are neither or are damaged.
    static std::optional<Image> fromData(const Data& data, double scale = 1);
    static std::optional<Image> fromFile(const std::filesystem::path& path, double scale = 1);
    // The same for the application's own pictures, which may never be shown:
    // the header is read now and the pixels are decoded the first time
    // anything asks for them, once for all copies; pixels that then turn out
    // damaged are transparent (with a warning).
    static std::optional<Image> fromFileDecodedOnFirstUse(const std::filesystem::path& path, double scale = 1);

    bool isEmpty() const { return m_pixelWidth <= 0 || m_pixelHeight <= 0; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    std::size_t bytesPerRow() const { return static_cast<std::size_t>(m_pixelWidth) * 4; }
    Size pixelSize() const { return { double(m_pixelWidth), double(m_pixelHeight) }; }
    // The size in points: pixels divided by the scale.
    Size size() const { return pixelSize().scaled(1 / m_scale); }
    double scale() const { return m_scale; }
    ImageOrientation orientation() const { return m_orientation; }
    PixelLayout layout() const { return m_layout; }
    // Decodes a picture made by fromFileDecodedOnFirstUse on the first call.
    const Data& pixels() const;

    // The pixel at column x of row y as straight red, green, blue, alpha,
    // whatever the layout.
    Pixel pixelAt(int x, int y) const;
    Image convertedTo(PixelLayout layout) const;
    Image withScale(double scale, ImageOrientation orientation) const;

    // A copy that draws with a stretching middle: the left and top caps (in
    // points) keep their size, and so do the right and bottom caps, which are
    // what is left after one point. A cap of 0 stretches that whole direction.
    Image stretchableImage(int leftCapWidth, int topCapHeight) const
    {
        Image copy(*this);
        copy.m_leftCapWidth = leftCapWidth > 0 ? leftCapWidth : 0;
        copy.m_topCapHeight = topCapHeight > 0 ? topCapHeight : 0;
        return copy;
    }
    int leftCapWidth() const { return m_leftCapWidth; }
    int topCapHeight() const { return m_topCapHeight; }

    std::optional<Data> pngRepresentation() const;
    // `quality` from 0 (smallest) to 1 (best).
    std::optional<Data> jpegRepresentation(double quality) const;

private:
    class DeferredPixels;

    int m_pixelWidth { 0 };
    int m_pixelHeight { 0 };
    PixelLayout m_layout { PixelLayout::RGBA };
    double m_scale { 1 };
    ImageOrientation m_orientation { ImageOrientation::Up };
    std::shared_ptr<const Data> m_pixels;
    // Instead of m_pixels for a picture not decoded yet.
    std::shared_ptr<DeferredPixels> m_deferred;
    int m_leftCapWidth { 0 };
    int m_topCapHeight { 0 };
};

}
