#include "platform/net/ContentDecoder.hpp"

#include "platform/net/AsciiText.hpp"

#include <brotli/decode.h>
#include <zlib.h>

namespace plat {

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

}

// One coding undone. Each layer hands its output on in pieces of at most
// kPieceSize bytes, from a buffer it reuses once the next layer is done.
struct ContentDecoder::Layer {
    using Next = std::function<Status(const std::uint8_t*, std::size_t)>;
    virtual ~Layer() = default;
    // Decodes `length` bytes, calling `next` for every piece of output, and
    // sets `consumed` to the input taken: all of it unless `next` paused.
    virtual Status decode(const std::uint8_t* bytes, std::size_t length, std::size_t& consumed, const Next& next) = 0;
    std::vector<std::uint8_t> piece = std::vector<std::uint8_t>(kPieceSize);
    // Set by a pause: the decoder may hold output it has not produced yet.
    bool interrupted { false };
    // A pause's input not yet taken, kept by every layer but the first
    // (whose input the caller gives again).
    std::vector<std::uint8_t> heldInput;
};

namespace {

class InflateLayer final : public ContentDecoder::Layer {
public:
    explicit InflateLayer(bool isDeflate)
        : m_isDeflate(isDeflate)
    {
        // 32 added: a gzip or a zlib header, whichever comes.
        inflateInit2(&m_stream, 15 + 32);
    }
    ~InflateLayer() override { inflateEnd(&m_stream); }

    ContentDecoder::Status decode(const std::uint8_t* bytes, std::size_t length, std::size_t& consumed,
        const Next& next) override
    {
        using Status = ContentDecoder::Status;
        consumed = length;
        // Whatever follows the end of a compressed stream is ignored.
        if (m_ended || (length == 0 && !interrupted))
            return Status::Decoded;
        m_stream.next_in = const_cast<Bytef*>(bytes);
        m_stream.avail_in = static_cast<uInt>(length);
        Status outcome = Status::Decoded;
        for (;;) {
            m_stream.next_out = piece.data();
            m_stream.avail_out = static_cast<uInt>(piece.size());
            const Bytef* inputBefore = m_stream.next_in;
            uInt availableBefore = m_stream.avail_in;
            int result = inflate(&m_stream, Z_NO_FLUSH);
            std::size_t produced = piece.size() - m_stream.avail_out;
            if (result == Z_DATA_ERROR && m_isDeflate && !m_started && !m_triedRaw && produced == 0) {
                // "deflate" is meant as zlib data, but some servers send it raw.
                inflateEnd(&m_stream);
                m_stream = z_stream {};
                inflateInit2(&m_stream, -15);
                m_triedRaw = true;
                m_stream.next_in = const_cast<Bytef*>(inputBefore);
                m_stream.avail_in = availableBefore;
                continue;
            }
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return Status::Corrupt;
            m_started = true;
            // The end comes with the last of the output.
            m_ended = result == Z_STREAM_END;
            if (produced > 0) {
                outcome = next(piece.data(), produced);
                if (outcome != Status::Decoded)
                    break;
            }
            // Room left over: the input is used up, and nothing more is pending.
            if (m_ended || m_stream.avail_out != 0 || result == Z_BUF_ERROR)
                break;
        }
        if (!m_ended)
            consumed = length - m_stream.avail_in;
        interrupted = outcome == Status::Paused;
        return outcome;
    }

private:
    z_stream m_stream {};
    bool m_isDeflate;
    bool m_started { false };
    bool m_ended { false };
    bool m_triedRaw { false };
};

class BrotliLayer final : public ContentDecoder::Layer {
public:
    BrotliLayer()
        : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
    }
    ~BrotliLayer() override { BrotliDecoderDestroyInstance(m_state); }

    ContentDecoder::Status decode(const std::uint8_t* bytes, std::size_t length, std::size_t& consumed,
        const Next& next) override
    {
        using Status = ContentDecoder::Status;
        consumed = length;
        if (m_ended || (length == 0 && !interrupted))
            return Status::Decoded;
        static const std::uint8_t kNoInput = 0;
        std::size_t availableIn = length;
        const std::uint8_t* nextIn = bytes ? bytes : &kNoInput;
        Status outcome = Status::Decoded;
        for (;;) {
            std::size_t availableOut = piece.size();
            std::uint8_t* nextOut = piece.data();
            BrotliDecoderResult result
                = BrotliDecoderDecompressStream(m_state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            if (result == BROTLI_DECODER_RESULT_ERROR)
                return Status::Corrupt;
            m_ended = result == BROTLI_DECODER_RESULT_SUCCESS;
            std::size_t produced = piece.size() - availableOut;
            if (produced > 0) {
                outcome = next(piece.data(), produced);
                if (outcome != Status::Decoded)
                    break;
            }
            if (m_ended || result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                break;
        }
        if (!m_ended)
            consumed = length - availableIn;
        interrupted = outcome == Status::Paused;
        return outcome;
    }

private:
    BrotliDecoderState* m_state;
    bool m_ended { false };
};

}

std::vector<std::string> contentCodings(const std::vector<std::string>& fieldValues)
{
    std::vector<std::string> codings;
    for (const std::string& value : fieldValues) {
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t comma = value.find(',', start);
            std::string_view token = std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            while (!token.empty() && (token.front() == ' ' || token.front() == '\t'))
                token.remove_prefix(1);
            while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
                token.remove_suffix(1);
            if (!token.empty())
                codings.push_back(asciiLowercase(token));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return codings;
}

std::unique_ptr<ContentDecoder> ContentDecoder::create(const std::vector<std::string>& codings, std::string* unknown)
{
    std::unique_ptr<ContentDecoder> decoder(new ContentDecoder());
    for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
        if (*coding == "identity")
            continue;
        if (*coding == "gzip" || *coding == "x-gzip" || *coding == "deflate") {
            decoder->m_layers.push_back(std::make_unique<InflateLayer>(*coding == "deflate"));
        } else if (*coding == "br") {
            decoder->m_layers.push_back(std::make_unique<BrotliLayer>());
        } else {
            if (unknown)
                *unknown = *coding;
            return nullptr;
        }
    }
    if (unknown)
        unknown->clear();
    if (decoder->m_layers.empty())
        return nullptr;
    return decoder;
}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Status ContentDecoder::decode(const std::uint8_t* bytes, std::size_t length, const Output& output,
    std::size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    // What a pause held back goes on first, from the layers nearest the
    // output, so that the bytes keep their order.
    for (std::size_t index = m_layers.size(); index-- > 1;) {
        Layer& layer = *m_layers[index];
        if (!layer.interrupted && layer.heldInput.empty())
            continue;
        std::vector<std::uint8_t> held = std::move(layer.heldInput);
        layer.heldInput.clear();
        Status status = feed(index, held.data(), held.size(), output, nullptr);
        if (status != Status::Decoded)
            return status;
    }
    return feed(0, bytes, length, output, consumed);
}

ContentDecoder::Status ContentDecoder::feed(std::size_t index, const std::uint8_t* bytes, std::size_t length,
    const Output& output, std::size_t* consumed)
{
    if (index == m_layers.size()) {
        // The output takes each piece whole, even one it pauses after.
        switch (output(bytes, length)) {
        case Answer::More: return Status::Decoded;
        case Answer::Pause: return Status::Paused;
        case Answer::Stop: break;
        }
        return Status::Stopped;
    }
    Layer& layer = *m_layers[index];
    std::size_t taken = 0;
    Status status = layer.decode(bytes, length, taken, [&](const std::uint8_t* piece, std::size_t pieceLength) {
        return feed(index + 1, piece, pieceLength, output, nullptr);
    });
    if (status == Status::Paused && index > 0)
        layer.heldInput.assign(bytes + taken, bytes + length);
    if (consumed)
        *consumed = taken;
    return status;
}

}
