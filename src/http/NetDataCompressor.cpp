/*
 * Runs zlib over request bodies: deflate writes gzip, and inflate accepts gzip or zlib by reading
 * the header. Each object owns one z_stream from setupStream until closeStream, and the destructor
 * closes it. The chunk methods grow an output buffer until zlib has taken all the input. The
 * whole-data helpers make a fresh object, run one chunk and close it. The file helpers share
 * transformFile, which streams fixed-size chunks from the source into a freshly truncated
 * destination. The decompressor checks zlib's running total_out against its ceiling, so the bound
 * covers all chunks of one stream and not each chunk alone.
 */
#include "src/http/NetDataCompressor.hpp"

#include "platform/core/Log.hpp"
#include "platform/net/FileInputStream.hpp"
#include "platform/net/FileOutputStream.hpp"
#include "src/http/NetHTTPRequestErrors.hpp"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Output space grows by half the input each time it runs out; never by
// nothing, or a one-byte chunk would have no room to make any output.
constexpr std::size_t kMinimumGrowth = 64;

// A 1000-byte chunk grows output by 500 bytes at a time; a 10-byte chunk grows it by 64.
std::size_t growthFor(std::size_t inputLength)
{
    return std::max(inputLength / 2, kMinimumGrowth);
}

plat::Error fileError(std::string description, const std::optional<plat::Error>& underlying = std::nullopt)
{
    return netRequestError(NetCompressionError, std::move(description), underlying);
}

// Creates `destination` empty; false when it cannot be made.
bool createEmptyFile(const std::filesystem::path& destination)
{
    // O_TRUNC empties a file already there, so no earlier content survives into the output.
    int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The common road of the two file variants: `process` turns one chunk (and
// whether it is the source's last) into output, or fails with an error.
template<typename Process, typename Close, typename IsReady>
bool transformFile(const char* verb, const std::filesystem::path& source, const std::filesystem::path& destination,
    plat::Error* error, Process process, Close closeStream, IsReady streamReady)
{
    // Closes the zlib stream before reporting, so the object is spent after any failure and the
    // caller's later closeStream does nothing.
    auto report = [&](plat::Error failure) {
        closeStream();
        if (error)
            *error = std::move(failure);
        return false;
    };
    std::error_code ec;
    if (!std::filesystem::exists(source, ec))
        return report(fileError(plat::format("%s of %s failed the file does not exist", verb, source.c_str())));
    if (!createEmptyFile(destination))
        return report(fileError(plat::format("%s of %s failed because we were to create a file at %s", verb,
            source.c_str(), destination.c_str())));

    plat::FileInputStream input(source);
    plat::FileOutputStream output(destination, false);
    input.open();
    output.open();
    std::vector<std::uint8_t> buffer(NetDataCompressor::kFileChunkSize);
    // A 600 KiB file is read as 256, 256 and 88 KiB; the short third read marks it last, so
    // compression finishes the gzip stream on it. An empty source leaves an empty destination.
    while (streamReady()) {
        std::int64_t count = input.read(buffer.data(), buffer.size());
        if (count < 0 || input.status() == plat::StreamStatus::Error)
            return report(fileError(plat::format("%s of %s failed because we were unable to read from the source data file",
                                        verb, source.c_str()),
                input.error()));
        if (count == 0)
            break;
        bool last = static_cast<std::size_t>(count) < buffer.size() || input.status() == plat::StreamStatus::AtEnd;
        plat::Error processError;
        auto produced = process(buffer.data(), static_cast<std::size_t>(count), last, &processError);
        if (!produced)
            return report(processError);
        // A chunk may yield no output at all, because deflate without a flush can hold everything
        // back.
        if (!produced->empty()
            && (output.write(produced->data(), produced->size()) < 0 || output.status() == plat::StreamStatus::Error))
            return report(fileError(plat::format("%s of %s failed because we were unable to write to the destination data file at %s",
                                        verb, source.c_str(), destination.c_str()),
                output.error()));
        if (last)
            break;
    }
    input.close();
    output.close();
    return true;
}

}

// --- compression ---

std::unique_ptr<NetDataCompressor> NetDataCompressor::compressor()
{
    // If setup fails, streamReady stays false and compressBytes then answers with a stream error
    // instead of touching zlib.
    auto compressor = std::make_unique<NetDataCompressor>();
    compressor->setupStream();
    return compressor;
}

NetDataCompressor::~NetDataCompressor()
{
    closeStream();
}

std::optional<plat::Error> NetDataCompressor::setupStream()
{
    if (m_streamReady)
        return std::nullopt;
    // Zeroing leaves zalloc, zfree and opaque null, which tells zlib to use its own allocator.
    m_zStream = {};
    // A window of 15 plus 16 asks zlib for a gzip header and trailer instead of a zlib wrapper; 8
    // is the memory level.
    int status = deflateInit2(&m_zStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return deflateErrorWithCode(status);
    m_streamReady = true;
    return std::nullopt;
}

std::optional<plat::Error> NetDataCompressor::closeStream()
{
    if (!m_streamReady)
        return std::nullopt;
    // The flag drops before deflateEnd, so a second close, for example from the destructor, does
    // nothing.
    m_streamReady = false;
    int status = deflateEnd(&m_zStream);
    // Ending a stream that was not flushed to its end answers Z_DATA_ERROR;
    // nothing is lost by that, so only a broken state counts.
    if (status != Z_OK && status != Z_DATA_ERROR)
        return deflateErrorWithCode(status);
    return std::nullopt;
}

std::optional<plat::Data> NetDataCompressor::compressBytes(const std::uint8_t* bytes, std::size_t length,
    plat::Error* error, bool shouldFinish)
{
    if (length == 0)
        return std::nullopt;
    if (!m_streamReady) {
        if (error)
            *error = deflateErrorWithCode(Z_STREAM_ERROR);
        return std::nullopt;
    }
    // Output starts at one growth step and grows by the same step each time zlib fills it.
    std::size_t growth = growthFor(length);
    plat::Data output(growth);
    // zlib declares next_in non-const but only reads through it.
    m_zStream.next_in = const_cast<Bytef*>(bytes);
    m_zStream.avail_in = static_cast<uInt>(length);
    std::size_t produced = 0;
    for (;;) {
        if (produced == output.size())
            output.resize(output.size() + growth);
        m_zStream.next_out = output.data() + produced;
        m_zStream.avail_out = static_cast<uInt>(output.size() - produced);
        int status = deflate(&m_zStream, shouldFinish ? Z_FINISH : Z_NO_FLUSH);
        // produced counts what zlib wrote since the start of this chunk, measured from the
        // buffer's end.
        produced = output.size() - m_zStream.avail_out;
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means no progress could be made with the room given; the next pass
        // grows the buffer and tries again.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            if (error)
                *error = deflateErrorWithCode(status);
            return std::nullopt;
        }
        // Done once zlib took all the input and had room left over: it has
        // nothing more to give for this chunk.
        if (m_zStream.avail_in == 0 && m_zStream.avail_out != 0)
            break;
    }
    output.resize(produced);
    return output;
}

std::optional<plat::Data> NetDataCompressor::compressData(const plat::Data& data, plat::Error* error)
{
    if (data.empty())
        return std::nullopt;
    auto compressor = NetDataCompressor::compressor();
    // shouldFinish is true, so the single call yields a complete gzip member with its trailer.
    auto output = compressor->compressBytes(data.data(), data.size(), error, true);
    if (!output)
        return std::nullopt;
    if (auto closeError = compressor->closeStream()) {
        if (error)
            *error = *closeError;
        return std::nullopt;
    }
    return output;
}

bool NetDataCompressor::compressDataFromFile(const std::filesystem::path& source,
    const std::filesystem::path& destination, plat::Error* error)
{
    auto compressor = NetDataCompressor::compressor();
    // Each chunk's last flag becomes shouldFinish, so only the final chunk writes the trailer.
    bool ok = transformFile(
        "Compression", source, destination, error,
        [&](const std::uint8_t* bytes, std::size_t length, bool last, plat::Error* chunkError) {
            return compressor->compressBytes(bytes, length, chunkError, last);
        },
        [&] { compressor->closeStream(); }, [&] { return compressor->streamReady(); });
    if (!ok)
        return false;
    // transformFile closes the stream only on failure; on success deflateEnd runs here, and an
    // error it reports fails the whole call.
    if (auto closeError = compressor->closeStream()) {
        if (error)
            *error = *closeError;
        return false;
    }
    return true;
}

plat::Error NetDataCompressor::deflateErrorWithCode(int code)
{
    return plat::Error::withDescription(kNetHTTPRequestErrorDomain, NetCompressionError,
        plat::format("Compression of data failed with code %hi", static_cast<short>(code)));
}

// --- inflation ---

std::unique_ptr<NetDataDecompressor> NetDataDecompressor::decompressor()
{
    auto decompressor = std::make_unique<NetDataDecompressor>();
    decompressor->setupStream();
    return decompressor;
}

NetDataDecompressor::~NetDataDecompressor()
{
    closeStream();
}

std::optional<plat::Error> NetDataDecompressor::setupStream()
{
    if (m_streamReady)
        return std::nullopt;
    m_zStream = {};
    // A window of 15 plus 32 lets inflate detect a gzip or a zlib header by itself.
    int status = inflateInit2(&m_zStream, 15 + 32);
    if (status != Z_OK)
        return inflateErrorWithCode(status);
    m_streamReady = true;
    return std::nullopt;
}

std::optional<plat::Error> NetDataDecompressor::closeStream()
{
    if (!m_streamReady)
        return std::nullopt;
    m_streamReady = false;
    // Unlike the compressor's close, any code other than Z_OK counts as an error here.
    int status = inflateEnd(&m_zStream);
    if (status != Z_OK)
        return inflateErrorWithCode(status);
    return std::nullopt;
}

std::optional<plat::Data> NetDataDecompressor::uncompressBytes(const std::uint8_t* bytes, std::size_t length,
    plat::Error* error)
{
    if (length == 0)
        return std::nullopt;
    auto failWith = [&](plat::Error failure) -> std::optional<plat::Data> {
        if (error)
            *error = std::move(failure);
        return std::nullopt;
    };
    if (!m_streamReady)
        return failWith(inflateErrorWithCode(Z_STREAM_ERROR));
    std::size_t growth = growthFor(length);
    // Output starts at the input length plus one growth step: a 1000-byte chunk begins with 1500
    // bytes of room.
    plat::Data output(length + growth);
    m_zStream.next_in = const_cast<Bytef*>(bytes);
    m_zStream.avail_in = static_cast<uInt>(length);
    std::size_t produced = 0;
    // Runs on while input remains or the last pass filled the buffer: a full
    // buffer may mean zlib still holds output for this chunk.
    std::uint64_t producedBefore = m_zStream.total_out;
    for (;;) {
        if (produced == output.size()) {
            // Grows by half the input or half of what is held, whichever is
            // more (so a body that inflates a thousandfold is not copied a
            // thousand times), never past one byte over the ceiling.
            std::uint64_t allowed = m_maxInflatedLength - std::min(m_maxInflatedLength, producedBefore) + 1;
            std::size_t wanted = output.size() + std::max(growth, output.size() / 2);
            // The outer max keeps the buffer growing by at least one byte, so a call never ends
            // with no room for zlib to write into.
            output.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, std::max<std::uint64_t>(allowed, output.size() + 1))));
        }
        m_zStream.next_out = output.data() + produced;
        // avail_out is a 32-bit uInt, so a larger buffer is offered at most that much per pass.
        m_zStream.avail_out = static_cast<uInt>(std::min<std::size_t>(output.size() - produced, UINT32_MAX));
        int status = inflate(&m_zStream, Z_NO_FLUSH);
        produced = static_cast<std::size_t>(m_zStream.total_out - producedBefore);
        // Checked before the status, so even a stream that reached its end fails once the total
        // passes the ceiling.
        if (m_zStream.total_out > m_maxInflatedLength)
            return failWith(inflatedTooLargeError(m_maxInflatedLength));
        if (status == Z_STREAM_END)
            break;
        if (status == Z_BUF_ERROR && m_zStream.avail_in == 0)
            break; // everything taken, nothing more to give
        if (status != Z_OK)
            return failWith(inflateErrorWithCode(status));
        // Same end test as compression: all the input is taken and zlib left room unused.
        if (m_zStream.avail_in == 0 && m_zStream.avail_out != 0)
            break;
    }
    output.resize(produced);
    return output;
}

std::optional<plat::Data> NetDataDecompressor::uncompressData(const plat::Data& data, plat::Error* error,
    std::uint64_t maxInflatedLength)
{
    if (data.empty())
        return std::nullopt;
    auto decompressor = NetDataDecompressor::decompressor();
    // The ceiling is set before the first chunk, because it bounds the stream's running total.
    decompressor->setMaxInflatedLength(maxInflatedLength);
    auto output = decompressor->uncompressBytes(data.data(), data.size(), error);
    if (!output)
        return std::nullopt;
    if (auto closeError = decompressor->closeStream()) {
        if (error)
            *error = *closeError;
        return std::nullopt;
    }
    return output;
}

bool NetDataDecompressor::uncompressDataFromFile(const std::filesystem::path& source,
    const std::filesystem::path& destination, plat::Error* error, std::uint64_t maxInflatedLength)
{
    auto decompressor = NetDataDecompressor::decompressor();
    decompressor->setMaxInflatedLength(maxInflatedLength);
    bool ok = transformFile(
        "Decompression", source, destination, error,
        [&](const std::uint8_t* bytes, std::size_t length, bool, plat::Error* chunkError) {
            return decompressor->uncompressBytes(bytes, length, chunkError);
        },
        [&] { decompressor->closeStream(); }, [&] { return decompressor->streamReady(); });
    if (!ok)
        return false;
    // As with compression, a successful run still holds an open stream, and inflateEnd's result is
    // checked here.
    if (auto closeError = decompressor->closeStream()) {
        if (error)
            *error = *closeError;
        return false;
    }
    return true;
}

plat::Error NetDataDecompressor::inflateErrorWithCode(int code)
{
    return plat::Error::withDescription(kNetHTTPRequestErrorDomain, NetCompressionError,
        plat::format("Decompression of data failed with code %hi", static_cast<short>(code)));
}

plat::Error NetDataDecompressor::inflatedTooLargeError(std::uint64_t ceiling)
{
    return plat::Error::withDescription(kNetHTTPRequestErrorDomain, NetCompressionError,
        plat::format("Decompression of data stopped: the inflated data would exceed %llu bytes",
            static_cast<unsigned long long>(ceiling)));
}
