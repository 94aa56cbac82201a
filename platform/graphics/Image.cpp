/*
 * Loads, holds and converts pictures for the graphics layer. An Image keeps its pixels behind a
 * shared pointer, so copies share them. fromData tries PNG, then JPEG, and leaves decoding to the
 * codecs. fromFileDecodedOnFirstUse reads only the header size and parks the file bytes in a
 * DeferredPixels, which decodes them once, on the first pixels() call from any copy. pixelAt reads
 * either layout as straight RGBA, and convertedTo builds a new buffer pixel by pixel through it.
 */
#include "platform/graphics/Image.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/JpegCodec.hpp"
#include "platform/graphics/PngCodec.hpp"

#include <algorithm>
#include <mutex>

namespace plat {

Image::Image(int pixelWidth, int pixelHeight, PixelLayout layout, Data pixels, double scale,
    ImageOrientation orientation)
    : m_pixelWidth(pixelWidth)
    , m_pixelHeight(pixelHeight)
    , m_layout(layout)
    , m_scale(scale > 0 ? scale : 1)
    , m_orientation(orientation)
{
    // Negative sizes and any byte count other than width × height × 4 throw, so bytesPerRow and
    // pixelAt can index the buffer unchecked; a 3 × 2 image needs exactly 24 bytes.
    if (pixelWidth < 0 || pixelHeight < 0 || pixels.size() != static_cast<std::size_t>(pixelWidth) * pixelHeight * 4)
        throw Exception(Exception::kInvalidArgument,
            format("%zu bytes do not make a %d x %d image", pixels.size(), pixelWidth, pixelHeight));
    m_pixels = std::make_shared<const Data>(std::move(pixels));
}

// A picture's file bytes until its pixels are first wanted, then its pixels
// alone. Any thread may be first: the decode runs once.
class Image::DeferredPixels {
public:
    DeferredPixels(Data encoded, int pixelWidth, int pixelHeight)
        : m_encoded(std::move(encoded))
        , m_pixelWidth(pixelWidth)
        , m_pixelHeight(pixelHeight)
    {
    }

    const Data& pixels()
    {
        std::call_once(m_decodedOnce, [this] {
            auto image = fromData(m_encoded);
            // The Image already reports the header's dimensions and the default RGBA layout, and
            // bytesPerRow and pixelAt index by them, so a decode is kept only when it matches
            // both.
            if (image && image->pixelWidth() == m_pixelWidth && image->pixelHeight() == m_pixelHeight
                && image->layout() == PixelLayout::RGBA && image->m_pixels) {
                m_decoded = image->m_pixels;
            } else {
                logWarning("a picture decoded on first use turned out damaged: it shows transparent");
                // All-zero bytes are transparent in RGBA, and this buffer is sized from the header
                // so indexing still fits.
                m_decoded = std::make_shared<const Data>(static_cast<std::size_t>(m_pixelWidth) * m_pixelHeight * 4, 0);
            }
            // The file bytes are not needed after the single decode, so they are dropped.
            Data().swap(m_encoded);
        });
        return *m_decoded;
    }

private:
    std::once_flag m_decodedOnce;
    Data m_encoded;
    int m_pixelWidth;
    int m_pixelHeight;
    std::shared_ptr<const Data> m_decoded;
};

const Data& Image::pixels() const
{
    // A default-constructed image has neither pointer and gets this shared empty buffer.
    static const Data none;
    if (m_deferred)
        return m_deferred->pixels();
    return m_pixels ? *m_pixels : none;
}

std::optional<Image> Image::fromData(const Data& data, double scale)
{
    std::optional<Image> image;
    if (PngCodec::isPng(data))
        image = PngCodec::decode(data);
    else if (JpegCodec::isJpeg(data))
        image = JpegCodec::decode(data);
    if (!image)
        return std::nullopt;
    // A decoded image comes back at the requested scale, with non-positive meaning 1, and
    // orientation Up.
    return image->withScale(scale, ImageOrientation::Up);
}

std::optional<Image> Image::fromFile(const std::filesystem::path& path, double scale)
{
    auto data = readFile(path);
    if (!data)
        return std::nullopt;
    return fromData(*data, scale);
}

std::optional<Image> Image::fromFileDecodedOnFirstUse(const std::filesystem::path& path, double scale)
{
    auto data = readFile(path);
    if (!data)
        return std::nullopt;
    // Bytes that are not PNG go to the JPEG header reader, which returns nothing for non-JPEG
    // bytes, so unknown files fail here without a decode.
    auto dimensions = PngCodec::isPng(*data) ? PngCodec::dimensions(*data) : JpegCodec::dimensions(*data);
    if (!dimensions)
        return std::nullopt;
    Image image;
    image.m_pixelWidth = dimensions->first;
    image.m_pixelHeight = dimensions->second;
    image.m_scale = scale > 0 ? scale : 1;
    image.m_deferred = std::make_shared<DeferredPixels>(std::move(*data), image.m_pixelWidth, image.m_pixelHeight);
    return image;
}

Image::Pixel Image::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_pixelWidth || y >= m_pixelHeight)
        throw Exception(Exception::kRange, format("pixel (%d, %d) outside %d x %d", x, y, m_pixelWidth, m_pixelHeight));
    const std::uint8_t* p = pixels().data() + static_cast<std::size_t>(y) * bytesPerRow() + static_cast<std::size_t>(x) * 4;
    if (m_layout == PixelLayout::RGBA)
        return { p[0], p[1], p[2], p[3] };
    // Undoes premultiplication with rounding: a stored 64 at alpha 128 gives (64 × 255 + 64) / 128
    // = 128. A stored value above alpha clamps to 255, and alpha 0 gives 0 for every channel.
    auto unpremultiply = [alpha = p[3]](std::uint8_t value) -> std::uint8_t {
        if (alpha == 0)
            return 0;
        return static_cast<std::uint8_t>(std::min(255, (value * 255 + alpha / 2) / alpha));
    };
    // Premultiplied bytes lie in the order blue, green, red, alpha.
    return { unpremultiply(p[2]), unpremultiply(p[1]), unpremultiply(p[0]), p[3] };
}

Image Image::convertedTo(PixelLayout layout) const
{
    // The same layout returns a copy that shares the pixels. An empty image has no bytes to
    // convert, so only its tag changes.
    if (layout == m_layout)
        return *this;
    if (isEmpty()) {
        Image copy(*this);
        copy.m_layout = layout;
        return copy;
    }
    Data converted(pixels().size());
    std::uint8_t* out = converted.data();
    for (int y = 0; y < m_pixelHeight; ++y) {
        for (int x = 0; x < m_pixelWidth; ++x, out += 4) {
            // Each pixel is read as straight RGBA first, so a conversion to RGBA just copies
            // pixelAt's result.
            Pixel pixel = pixelAt(x, y);
            if (layout == PixelLayout::RGBA) {
                out[0] = pixel.red, out[1] = pixel.green, out[2] = pixel.blue, out[3] = pixel.alpha;
                continue;
            }
            // Rounds to nearest: red 255 at alpha 128 gives (255 × 128 + 127) / 255 = 128.
            auto premultiply = [alpha = pixel.alpha](std::uint8_t value) {
                return static_cast<std::uint8_t>((value * alpha + 127) / 255);
            };
            out[0] = premultiply(pixel.blue), out[1] = premultiply(pixel.green), out[2] = premultiply(pixel.red);
            out[3] = pixel.alpha;
        }
    }
    return Image(m_pixelWidth, m_pixelHeight, layout, std::move(converted), m_scale, m_orientation);
}

Image Image::withScale(double scale, ImageOrientation orientation) const
{
    Image copy(*this);
    copy.m_scale = scale > 0 ? scale : 1;
    copy.m_orientation = orientation;
    return copy;
}

std::optional<Data> Image::pngRepresentation() const
{
    return PngCodec::encode(*this);
}

std::optional<Data> Image::jpegRepresentation(double quality) const
{
    return JpegCodec::encode(*this, quality);
}

}
