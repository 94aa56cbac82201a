#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Undoes a reply's "Content-Encoding" as its bytes arrive: gzip, x-gzip,
// deflate and br, each as often as the field names it ("gzip, gzip" is inflated
// twice). Decoded bytes come out in pieces of bounded size, so a caller can
// stop between two pieces before a small body has grown into a huge one, or
// pause there and go on later, however much the input it holds decodes to.
class ContentDecoder {
public:
    // Paused: the output asked for a pause. The decoder holds back what it
    // decoded but did not hand on; `consumed` says how much of the input it
    // took, and the rest must be given again on the next call, which first
    // hands on what was held back.
    enum class Status {
        Decoded,
        Paused,
        Stopped,
        Corrupt
    };
    // What the output answers each piece with.
    enum class Answer {
        More,
        Pause,
        Stop
    };
    using Output = std::function<Answer(const std::uint8_t* bytes, std::size_t length)>;

    // The codings in the order the field lists them (the order they were
    // applied). Nullptr with `unknown` set when one is not understood;
    // nullptr with `unknown` empty when there is nothing to undo.
    static std::unique_ptr<ContentDecoder> create(const std::vector<std::string>& codings, std::string* unknown);

    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    Status decode(const std::uint8_t* bytes, std::size_t length, const Output& output, std::size_t* consumed = nullptr);

    struct Layer;

private:
    ContentDecoder() = default;
    Status feed(std::size_t layer, const std::uint8_t* bytes, std::size_t length, const Output& output,
        std::size_t* consumed);

    std::vector<std::unique_ptr<Layer>> m_layers; // the last coding applied first
};

// The codings of every "Content-Encoding" value, lower-cased, in order.
std::vector<std::string> contentCodings(const std::vector<std::string>& fieldValues);

}
