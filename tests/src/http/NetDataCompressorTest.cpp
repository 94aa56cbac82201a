/*
 * Checks gzip compression and inflation for whole buffers, chunked streams and files, along with
 * the errors they report and the ceiling on inflated size. Output from NetDataCompressor is fed to
 * NetDataDecompressor, which must also accept zlib-wrapped data made directly with zlib's
 * compress. Failures come back through plat::Error with code 11, and the message carries zlib's
 * return code or the files involved. Large zero-filled inputs, built chunk by chunk, check that
 * inflation stops at a given ceiling. A death test checks the default ceiling in a child process
 * whose address space is bounded.
 */
#include "src/http/NetDataCompressor.hpp"
#include "platform/core/Files.hpp"
#include "src/http/NetHTTPRequestErrors.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sys/resource.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

plat::Data patterned(std::size_t length, unsigned seed = 7)
{
    // Half compressible text, half noise, so deflate has real work.
    std::mt19937 random(seed);
    plat::Data data(length);
    // Even-numbered 512-byte blocks (i / 512 even) take the repeating text and odd ones take bytes
    // from the seeded generator, so a length under 512 is all text and the same seed always gives
    // the same data.
    for (std::size_t i = 0; i < length; ++i)
        data[i] = (i / 512) % 2 ? std::uint8_t(random()) : std::uint8_t("lenscrest "[i % 10]);
    return data;
}

plat::Data zlibWrapped(const plat::Data& data)
{
    // compressBound is the largest output compress can produce for this size, and the buffer is
    // cut to the real length afterwards. The result has a zlib header, not a gzip one.
    uLongf length = compressBound(data.size());
    plat::Data out(length);
    compress(out.data(), &length, data.data(), data.size());
    out.resize(length);
    return out;
}

plat::Data readAll(const fs::path& path)
{
    // A file that cannot be read gives empty Data.
    return plat::readFile(path).value_or(plat::Data {});
}

void writeAll(const fs::path& path, const plat::Data& data)
{
    // If the write fails, ASSERT_TRUE in a void helper returns only from the helper; the calling
    // test records the failure and goes on.
    ASSERT_TRUE(plat::writeFileAtomically(path, data));
}

std::string description(const plat::Error& error)
{
    return error.localizedDescription();
}

}

TEST(NetDataCompressorTest, WholeDataRoundTripsThroughGzipAndZlib)
{
    plat::Error error;
    // Empty input gives no result, and the error code stays 0.
    EXPECT_FALSE(NetDataCompressor::compressData({}, &error));
    EXPECT_EQ(error.code, 0);
    EXPECT_FALSE(NetDataDecompressor::uncompressData({}, &error));

    // 1 and 2 bytes cover tiny inputs; 70,000 spans many 512-byte blocks of mixed text and noise.
    for (std::size_t length : { 1u, 2u, 100u, 70000u }) {
        auto source = patterned(length);
        auto gzipped = NetDataCompressor::compressData(source, &error);
        ASSERT_TRUE(gzipped) << length;
        ASSERT_GE(gzipped->size(), 2u);
        // 0x1F 0x8B is the gzip magic number, so the output is gzip rather than raw or zlib
        // deflate.
        EXPECT_EQ((*gzipped)[0], 0x1F);
        EXPECT_EQ((*gzipped)[1], 0x8B);
        EXPECT_EQ(NetDataDecompressor::uncompressData(*gzipped, &error), source) << length;
        // The decompressor also takes the zlib wrapper from zlibWrapped.
        EXPECT_EQ(NetDataDecompressor::uncompressData(zlibWrapped(source), &error), source) << length;
    }
}

TEST(NetDataCompressorTest, ChunksStreamThroughOneObjectWithoutLosingPendingOutput)
{
    // Highly compressible input inflates to many times its chunk size, so
    // each chunk fills the first output buffers several times over.
    plat::Data source(1 << 20, 'a');
    auto compressor = NetDataCompressor::compressor();
    plat::Data gzipped;
    plat::Error error;
    // 1 MiB in 100,000-byte chunks gives ten full chunks and a last one of 48,576. Only the last
    // sets the finish flag, so the stream is ended exactly once.
    for (std::size_t at = 0; at < source.size(); at += 100000) {
        std::size_t length = std::min<std::size_t>(100000, source.size() - at);
        bool last = at + length == source.size();
        auto chunk = compressor->compressBytes(source.data() + at, length, &error, last);
        ASSERT_TRUE(chunk);
        gzipped.insert(gzipped.end(), chunk->begin(), chunk->end());
    }
    // Once the stream is finished, an empty finishing call yields no result.
    EXPECT_FALSE(compressor->compressBytes(source.data(), 0, &error, true));

    // Fed to the inflater one byte at a time: each call has room for only
    // a byte and a half, yet everything must come out.
    auto decompressor = NetDataDecompressor::decompressor();
    plat::Data inflated;
    for (auto byte : gzipped) {
        auto chunk = decompressor->uncompressBytes(&byte, 1, &error);
        ASSERT_TRUE(chunk) << description(error);
        inflated.insert(inflated.end(), chunk->begin(), chunk->end());
    }
    // The joined outputs must equal all 1,048,576 'a' bytes.
    EXPECT_EQ(inflated, source);
}

TEST(NetDataCompressorTest, CorruptInputFailsWithCodeEleven)
{
    auto gzipped = *NetDataCompressor::compressData(patterned(5000), nullptr);
    // Flipping two bytes in the middle breaks the deflate data, so inflate returns zlib's
    // Z_DATA_ERROR (-3), which is reported inside the code-11 error.
    gzipped[gzipped.size() / 2] ^= 0xFF;
    gzipped[gzipped.size() / 2 + 1] ^= 0x55;
    plat::Error error;
    EXPECT_FALSE(NetDataDecompressor::uncompressData(gzipped, &error));
    EXPECT_EQ(error.domain, "NetHTTPRequestErrorDomain");
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(description(error), "Decompression of data failed with code -3");

    plat::Data notGzip { 'h', 'e', 'l', 'l', 'o' };
    // Bytes with neither a gzip nor a zlib header fail with the same code 11.
    EXPECT_FALSE(NetDataDecompressor::uncompressData(notGzip, &error));
    EXPECT_EQ(error.code, 11);
    // deflateErrorWithCode builds the compression form of the message from any zlib code, here
    // Z_STREAM_ERROR (-2).
    EXPECT_EQ(NetDataCompressor::deflateErrorWithCode(-2).localizedDescription(),
        "Compression of data failed with code -2");
}

TEST(NetDataCompressorTest, FilesAroundTheChunkBoundaryRoundTrip)
{
    fs::path folder = plat::temporaryDirectory();
    // 262,144 is 256 KiB. The lengths sit one below it, at it, one above it and at twice it, with
    // 0 and 1 for the smallest files. Seeding with the length makes each file differ.
    for (std::size_t length : { 0u, 1u, 262143u, 262144u, 262145u, 524288u }) {
        fs::path source = folder / "source", gzipped = folder / "body.gz", back = folder / "back";
        auto data = patterned(length, unsigned(length));
        writeAll(source, data);
        plat::Error error;
        ASSERT_TRUE(NetDataCompressor::compressDataFromFile(source, gzipped, &error)) << description(error);
        // An empty source is checked only file to file.
        if (length > 0) {
            EXPECT_EQ(NetDataDecompressor::uncompressData(readAll(gzipped), &error), data) << length;
        }
        ASSERT_TRUE(NetDataDecompressor::uncompressDataFromFile(gzipped, back, &error)) << description(error);
        EXPECT_EQ(readAll(back), data) << length;
    }
}

TEST(NetDataCompressorTest, FileErrorsNameTheFiles)
{
    fs::path folder = plat::temporaryDirectory();
    plat::Error error;
    // A missing source fails with code 11, and the message names that source.
    EXPECT_FALSE(NetDataCompressor::compressDataFromFile(folder / "missing", folder / "out", &error));
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(description(error), "Compression of " + (folder / "missing").string() + " failed the file does not exist");

    writeAll(folder / "source", patterned(10));
    // The destination's parent folder does not exist, so the output cannot be created; the message
    // names both paths.
    EXPECT_FALSE(NetDataDecompressor::uncompressDataFromFile(folder / "source", folder / "no-such-dir" / "out", &error));
    EXPECT_EQ(description(error), "Decompression of " + (folder / "source").string() + " failed because we were to create a file at " + (folder / "no-such-dir" / "out").string());

    // Not gzip: the inflater's own error comes back unchanged.
    EXPECT_FALSE(NetDataDecompressor::uncompressDataFromFile(folder / "source", folder / "out", &error));
    EXPECT_EQ(description(error), "Decompression of data failed with code -3");

    // A destination that fills up: the write failure names it, with the
    // file's own error underneath.
    writeAll(folder / "big", patterned(600000));
    {
        // While `limit` is in scope, a write past 1,000 bytes fails with EFBIG. 600,000 half-noise
        // bytes compress to far more than that.
        lctest::FileSizeLimit limit(1000);
        EXPECT_FALSE(NetDataCompressor::compressDataFromFile(folder / "big", folder / "big.gz", &error));
    }
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(description(error), "Compression of " + (folder / "big").string() + " failed because we were unable to write to the destination data file at " + (folder / "big.gz").string());
    // The file error is kept under kUnderlyingErrorKey as a dictionary whose code is the errno
    // value.
    auto underlying = error.userInfo.get(plat::Error::kUnderlyingErrorKey);
    ASSERT_TRUE(underlying.isDictionary());
    ASSERT_TRUE(underlying.asDictionary().get("code").intIf());
    EXPECT_EQ(*underlying.asDictionary().get("code").intIf(), EFBIG);
}

namespace {

// A few hundred kilobytes of gzip that inflate to `length` zero bytes.
plat::Data gzipBomb(std::size_t length)
{
    auto compressor = NetDataCompressor::compressor();
    plat::Data zeros(1 << 20, 0), bomb;
    // One 1 MiB zero block is compressed per pass, and the finish flag goes on the pass that
    // reaches `length`. The lengths used here are multiples of 1 MiB, so the output inflates to
    // exactly `length` zeros.
    for (std::size_t done = 0; done < length; done += zeros.size()) {
        auto chunk = compressor->compressBytes(zeros.data(), zeros.size(), nullptr, done + zeros.size() >= length);
        bomb.insert(bomb.end(), chunk->begin(), chunk->end());
    }
    return bomb;
}

}

TEST(NetDataCompressorTest, InflationStopsAtItsCeiling)
{
    auto bomb = gzipBomb(64 << 20);
    plat::Error error;
    // The third argument is the ceiling. 8 MiB is far below the 64 MiB the data holds, so
    // inflation stops with code 11.
    EXPECT_FALSE(NetDataDecompressor::uncompressData(bomb, &error, 8 << 20));
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(description(error), "Decompression of data stopped: the inflated data would exceed 8388608 bytes");
    // A ceiling equal to the inflated size lets inflation finish, so reaching the ceiling exactly
    // is allowed.
    EXPECT_EQ(NetDataDecompressor::uncompressData(bomb, &error, 64 << 20)->size(), std::size_t(64) << 20);

    fs::path folder = plat::temporaryDirectory();
    writeAll(folder / "bomb.gz", bomb);
    EXPECT_FALSE(NetDataDecompressor::uncompressDataFromFile(folder / "bomb.gz", folder / "out", &error, 8 << 20));
    EXPECT_EQ(error.code, 11);
    // fs::file_size throws if there is no out file, so this also expects the partial output to
    // remain, no larger than the ceiling.
    EXPECT_LE(fs::file_size(folder / "out"), std::uintmax_t(8 << 20));
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Room for what the process already maps plus 640 MiB: the ceiling's worst
// case (twice 256 MiB while the buffer grows) fits, 1 GiB does not.
[[noreturn]] void inflateUnderBoundedAddressSpace(const plat::Data& bomb)
{
    // The first field of /proc/self/statm is the process's total size in pages. If it cannot be
    // read, pages stays 0 and the limit is 640 MiB alone.
    unsigned long pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        fclose(statm);
    }
    rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    // Only the soft limit changes; the hard limit read back by getrlimit is kept, so setrlimit
    // does not refuse a soft limit above it.
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(640) << 20);
    setrlimit(RLIMIT_AS, &limit);
    plat::Error error;
    // No ceiling argument is given, so the default ceiling applies.
    auto inflated = NetDataDecompressor::uncompressData(bomb, &error);
    // The child exits 0 only if inflation stopped with code 11. Any other result exits 1, and a
    // failed allocation ends the child some other way.
    std::exit(!inflated && error.code == 11 ? 0 : 1);
}

}

TEST(NetDataCompressorDeathTest, TheDefaultCeilingHoldsUnderABoundedAddressSpace)
{
    // 1 GiB of zeros in about a megabyte: inflated whole it would not fit
    // in the address space allowed, so only the ceiling lets this end well.
    auto bomb = gzipBomb(std::size_t(1) << 30);
    // EXPECT_EXIT runs the call in a child process, so the address-space limit never reaches the
    // test runner. The test is left out under AddressSanitizer, whose large address reservations
    // do not fit under an RLIMIT_AS cap.
    EXPECT_EXIT(inflateUnderBoundedAddressSpace(bomb), ::testing::ExitedWithCode(0), "");
}
#endif
