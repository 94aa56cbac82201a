/*
 * Reads and writes JPEG in memory through libjpeg. Each entry point installs exitWithError, which
 * logs the message and longjmps back to that function's setjmp. There the libjpeg object is
 * destroyed and nothing is returned, while warnings are silenced by quiet. Decoding yields
 * straight RGBA with opaque alpha, and encoding converts to RGBA and drops the alpha.
 */
#include "platform/graphics/JpegCodec.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace plat {

namespace {

// libjpeg reports errors by calling error_exit, which must not return.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void exitWithError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    logWarning(format("JPEG failed: %s", message));
    // This cast holds because base is ErrorManager's first member and info->err points at it.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void quiet(j_common_ptr, int) { }

}

bool JpegCodec::isJpeg(const Data& data)
{
    // Checks the start-of-image marker and the lead byte of the marker after it.
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::optional<Image> JpegCodec::decode(const Data& data)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = quiet;
    // Everything that must survive a longjmp lives outside this frame's locals.
    auto pixels = std::make_unique<Data>();
    auto row = std::make_unique<Data>();
    // setjmp returns nonzero only when exitWithError jumps back from a libjpeg call below.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from data's bytes, so data must outlive the decompression.
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    // Filling with 255 leaves every alpha byte opaque, since the loop writes only red, green and
    // blue.
    pixels->assign(static_cast<std::size_t>(width) * height * 4, 255);
    row->resize(static_cast<std::size_t>(width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        // output_scanline is read before jpeg_read_scanlines advances it, so y is the row about to
        // be decoded.
        const std::size_t y = info.output_scanline;
        JSAMPROW rows[1] = { row->data() };
        jpeg_read_scanlines(&info, rows, 1);
        std::uint8_t* out = pixels->data() + y * width * 4;
        for (int x = 0; x < width; ++x) {
            out[x * 4 + 0] = (*row)[x * 3 + 0];
            out[x * 4 + 1] = (*row)[x * 3 + 1];
            out[x * 4 + 2] = (*row)[x * 3 + 2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return Image(width, height, PixelLayout::RGBA, std::move(*pixels));
}

std::optional<std::pair<int, int>> JpegCodec::dimensions(const Data& data)
{
    if (!isJpeg(data))
        return std::nullopt;
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = quiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Only the header has been read, so these are the stored dimensions, with no decode.
    const std::pair size { static_cast<int>(info.image_width), static_cast<int>(info.image_height) };
    jpeg_destroy_decompress(&info);
    return size;
}

std::optional<Data> JpegCodec::encode(const Image& source, double quality)
{
    if (source.isEmpty())
        return std::nullopt;
    Image image = source.convertedTo(PixelLayout::RGBA);
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = quiet;
    // This is the buffer that libjpeg allocates for the output. It is freed both on error and
    // after its bytes are copied into a Data.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    auto row = std::make_unique<Data>(static_cast<std::size_t>(image.pixelWidth()) * 3);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.pixelWidth());
    info.image_height = static_cast<JDIMENSION>(image.pixelHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults depends on in_color_space, so the colour space must be set first.
    jpeg_set_defaults(&info);
    // Quality is clamped to 0–1 and scaled to libjpeg's 0–100 with rounding: 0.874 gives 87 and
    // 1.4 gives 100.
    jpeg_set_quality(&info, static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::uint8_t* pixels = image.pixels().data();
    while (info.next_scanline < info.image_height) {
        // The RGBA rows are packed at four bytes per pixel, and only the first three of each go
        // into the RGB row.
        const std::uint8_t* in = pixels + static_cast<std::size_t>(info.next_scanline) * image.bytesPerRow();
        for (int x = 0; x < image.pixelWidth(); ++x) {
            (*row)[x * 3 + 0] = in[x * 4 + 0];
            (*row)[x * 3 + 1] = in[x * 4 + 1];
            (*row)[x * 3 + 2] = in[x * 4 + 2];
        }
        JSAMPROW rows[1] = { row->data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Data out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}
