#include "platform/net/ContentDecoder.hpp"

#include "platform/net/AsciiText.hpp"

#include <zlib.h>

namespace plat {

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

}

struct ContentDecoder::Layer {
    z_stream stream {};
    bool started { false };
    bool ended { false };
    bool triedRaw { false };
    bool isDeflate { false };
    std::vector<std::uint8_t> piece = std::vector<std::uint8_t>(kPieceSize);

    explicit Layer(bool deflate)
        : isDeflate(deflate)
    {
        // 32 added: a gzip or a zlib header, whichever comes.
        inflateInit2(&stream, 15 + 32);
    }
    ~Layer() { inflateEnd(&stream); }
    void restartRaw()
    {
        inflateEnd(&stream);
        stream = z_stream {};
        inflateInit2(&stream, -15);
        triedRaw = true;
    }
};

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
        if (*coding != "gzip" && *coding != "x-gzip" && *coding != "deflate") {
            if (unknown)
                *unknown = *coding;
            return nullptr;
        }
        decoder->m_layers.push_back(std::make_unique<Layer>(*coding == "deflate"));
    }
    if (unknown)
        unknown->clear();
    if (decoder->m_layers.empty())
        return nullptr;
    return decoder;
}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Status ContentDecoder::decode(const std::uint8_t* bytes, std::size_t length, const Output& output)
{
    return feed(0, bytes, length, output);
}

ContentDecoder::Status ContentDecoder::feed(std::size_t index, const std::uint8_t* bytes, std::size_t length, const Output& output)
{
    if (index == m_layers.size())
        return output(bytes, length) ? Status::Decoded : Status::Stopped;
    Layer& layer = *m_layers[index];
    // Whatever follows the end of a compressed stream is ignored.
    if (layer.ended || length == 0)
        return Status::Decoded;
    layer.stream.next_in = const_cast<Bytef*>(bytes);
    layer.stream.avail_in = static_cast<uInt>(length);
    for (;;) {
        layer.stream.next_out = layer.piece.data();
        layer.stream.avail_out = static_cast<uInt>(layer.piece.size());
        const Bytef* inputBefore = layer.stream.next_in;
        uInt availableBefore = layer.stream.avail_in;
        int result = inflate(&layer.stream, Z_NO_FLUSH);
        std::size_t produced = layer.piece.size() - layer.stream.avail_out;
        if (result == Z_DATA_ERROR && layer.isDeflate && !layer.started && !layer.triedRaw && produced == 0) {
            // "deflate" is meant as zlib data, but some servers send it raw.
            layer.restartRaw();
            layer.stream.next_in = const_cast<Bytef*>(inputBefore);
            layer.stream.avail_in = availableBefore;
            continue;
        }
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return Status::Corrupt;
        layer.started = true;
        if (produced > 0) {
            // The next layer decodes from this buffer before it is reused.
            Status status = feed(index + 1, layer.piece.data(), produced, output);
            if (status != Status::Decoded)
                return status;
        }
        if (result == Z_STREAM_END) {
            layer.ended = true;
            break;
        }
        // Room left over: the input is used up, and nothing more is pending.
        if (layer.stream.avail_out != 0 || result == Z_BUF_ERROR)
            break;
    }
    return Status::Decoded;
}

}
