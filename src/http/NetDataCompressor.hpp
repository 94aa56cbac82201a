#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <zlib.h>

// Gzip compression of request bodies: chunk by chunk through one object,
// whole data at once, or one file into another without holding either in
// memory. Failures are errors of code 11 in the request engine's domain.
class NetDataCompressor {
public:
    // Reads of the file variant: the most it holds of a file at a time.
    static constexpr std::size_t kFileChunkSize = 262144;

    // A compressor whose stream is already set up.
    static std::unique_ptr<NetDataCompressor> compressor();

    NetDataCompressor() = default;
    ~NetDataCompressor();
    NetDataCompressor(const NetDataCompressor&) = delete;
    NetDataCompressor& operator=(const NetDataCompressor&) = delete;

    // No effect when ready; the error when zlib refuses.
    std::optional<plat::Error> setupStream();
    std::optional<plat::Error> closeStream();
    bool streamReady() const { return m_streamReady; }

    // The deflated output of this chunk; nullopt for an empty chunk (no
    // error) or on failure (error set). shouldFinish writes the gzip trailer.
    std::optional<plat::Data> compressBytes(const std::uint8_t* bytes, std::size_t length, plat::Error* error,
        bool shouldFinish);

    static std::optional<plat::Data> compressData(const plat::Data& data, plat::Error* error);
    static bool compressDataFromFile(const std::filesystem::path& source, const std::filesystem::path& destination,
        plat::Error* error);

    static plat::Error deflateErrorWithCode(int code);

private:
    z_stream m_zStream {};
    bool m_streamReady { false };
};

// Inflates gzip or zlib bodies the same three ways. The output of one
// decompressor is bounded (maxInflatedLength): a small body that would
// inflate past it fails with code 11 rather than exhausting memory or disk.
class NetDataDecompressor {
public:
    static constexpr std::size_t kFileChunkSize = 262144;
    // 256 MiB: far above any reply this application fetches, and what a
    // crafted body of a few hundred kilobytes would otherwise become
    // without end. One chunk holds at most twice this while it grows.
    static constexpr std::uint64_t kDefaultMaxInflatedLength = 256ull << 20;

    static std::unique_ptr<NetDataDecompressor> decompressor();

    NetDataDecompressor() = default;
    ~NetDataDecompressor();
    NetDataDecompressor(const NetDataDecompressor&) = delete;
    NetDataDecompressor& operator=(const NetDataDecompressor&) = delete;

    std::optional<plat::Error> setupStream();
    std::optional<plat::Error> closeStream();
    bool streamReady() const { return m_streamReady; }

    void setMaxInflatedLength(std::uint64_t length) { m_maxInflatedLength = length; }
    std::uint64_t maxInflatedLength() const { return m_maxInflatedLength; }

    // The inflated output of this chunk; nullopt for an empty chunk (no
    // error) or on failure (error set).
    std::optional<plat::Data> uncompressBytes(const std::uint8_t* bytes, std::size_t length, plat::Error* error);

    static std::optional<plat::Data> uncompressData(const plat::Data& data, plat::Error* error,
        std::uint64_t maxInflatedLength = kDefaultMaxInflatedLength);
    static bool uncompressDataFromFile(const std::filesystem::path& source, const std::filesystem::path& destination,
        plat::Error* error, std::uint64_t maxInflatedLength = kDefaultMaxInflatedLength);

    static plat::Error inflateErrorWithCode(int code);
    static plat::Error inflatedTooLargeError(std::uint64_t ceiling);

private:
    z_stream m_zStream {};
    bool m_streamReady { false };
    std::uint64_t m_maxInflatedLength { kDefaultMaxInflatedLength };
};
