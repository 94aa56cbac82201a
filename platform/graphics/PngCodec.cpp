/*
 * Reads and writes PNG through libpng's simplified png_image interface, always in 8-bit RGBA. Each
 * call zeroes a png_image and sets its version before use, as that interface requires; decode and
 * dimensions parse the header with png_image_begin_read_from_memory, and encode converts the image
 * to RGBA before writing.
 */
#include "platform/graphics/PngCodec.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <png.h>

#include <cstring>

namespace plat {

bool PngCodec::isPng(const Data& data)
{
    // The fixed eight-byte signature that opens every PNG file.
    static const std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    return data.size() >= sizeof signature && std::memcmp(data.data(), signature, sizeof signature) == 0;
}

std::optional<Image> PngCodec::decode(const Data& data)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
        logWarningf("PNG decode failed: %s", png.message);
        return std::nullopt;
    }
    // Asking for RGBA before finishing makes libpng convert any stored format, so the buffer from
    // PNG_IMAGE_SIZE holds four bytes per pixel; stride 0 means packed rows.
    png.format = PNG_FORMAT_RGBA;
    Data pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        logWarningf("PNG decode failed: %s", png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    return Image(static_cast<int>(png.width), static_cast<int>(png.height), PixelLayout::RGBA, std::move(pixels));
}

std::optional<std::pair<int, int>> PngCodec::dimensions(const Data& data)
{
    if (!isPng(data))
        return std::nullopt;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
        logWarningf("PNG header unreadable: %s", png.message);
        return std::nullopt;
    }
    // Only the header is read here, so the libpng state is freed by hand; width and height stay
    // readable afterwards.
    png_image_free(&png);
    return std::pair { static_cast<int>(png.width), static_cast<int>(png.height) };
}

std::optional<Data> PngCodec::encode(const Image& image)
{
    if (image.isEmpty())
        return std::nullopt;
    Image rgba = image.convertedTo(PixelLayout::RGBA);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(rgba.pixelWidth());
    png.height = static_cast<png_uint_32>(rgba.pixelHeight());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A first write with a null buffer only reports the size needed; the second fills the buffer,
    // and the resize trims it to the bytes actually written.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.pixels().data(), 0, nullptr)) {
        logWarningf("PNG encode failed: %s", png.message);
        return std::nullopt;
    }
    Data out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.pixels().data(), 0, nullptr)) {
        logWarningf("PNG encode failed: %s", png.message);
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

}
