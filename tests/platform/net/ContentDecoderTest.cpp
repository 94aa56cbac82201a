#include "platform/net/ContentDecoder.hpp"

#include "tests/support/HttpTestHandlers.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <string>

using plat::ContentDecoder;

namespace {

std::string brotliEncoded(const std::string& text)
{
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t length = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &length, reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(length);
    return out;
}

// Runs of one letter broken by a line number: many times smaller compressed.
std::string compressibleText(std::size_t size)
{
    std::string text;
    std::uint32_t state = 777;
    for (int line = 0; text.size() < size; ++line) {
        state = state * 1103515245u + 12345u;
        text.append(600 + (state >> 16) % 800, char('a' + (state >> 8) % 26));
        text += std::to_string(line) + '\n';
    }
    return text;
}

}

TEST(ContentDecoder, PausedAfterEveryPieceItHandsOnTheWholeBodyInOrder)
{
    const std::string text = compressibleText(std::size_t(4) << 20);
    const std::string gzipped = lctest::gzipCompress(text);
    struct Case {
        std::string contentEncoding;
        std::string body;
    };
    const Case cases[] = {
        { "gzip", gzipped },
        { "gzip, gzip", lctest::gzipCompress(gzipped) },
        { "br", brotliEncoded(text) },
        // What follows the end of the stream is ignored, paused or not.
        { "gzip", gzipped + "trailing bytes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentEncoding);
        std::string unknown;
        auto decoder = ContentDecoder::create(plat::contentCodings({ c.contentEncoding }), &unknown);
        ASSERT_TRUE(decoder);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.body.data());
        std::string decoded;
        int pauses = 0;
        // Reads of 16 KB as a network would give them; whatever a pause left
        // of a read is given again, and after the last read the decoder is
        // called with nothing until it has handed on all it held back.
        std::size_t offset = 0;
        for (;;) {
            const std::size_t readLength = std::min<std::size_t>(16 << 10, c.body.size() - offset);
            std::size_t consumed = 0;
            auto status = decoder->decode(
                bytes + offset, readLength,
                [&](const std::uint8_t* piece, std::size_t length) {
                    decoded.append(reinterpret_cast<const char*>(piece), length);
                    return ContentDecoder::Answer::Pause;
                },
                &consumed);
            if (status == ContentDecoder::Status::Paused) {
                ASSERT_LE(consumed, readLength);
                offset += consumed;
                ++pauses;
                continue;
            }
            ASSERT_EQ(status, ContentDecoder::Status::Decoded);
            EXPECT_EQ(consumed, readLength);
            offset += readLength;
            if (offset == c.body.size())
                break;
        }
        EXPECT_EQ(decoded.size(), text.size());
        EXPECT_TRUE(decoded == text);
        // One pause per piece handed on: far more than the reads.
        EXPECT_GT(pauses, int(c.body.size() >> 14));
    }
}
