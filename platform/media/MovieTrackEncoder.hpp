#pragma once

// Internal to the media library.

#include "platform/core/Error.hpp"
#include "platform/media/FFmpegSupport.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace plat {

// Turns the samples of one writer input into the packets of one movie
// track. Lives on the writer's encoding queue.
class MovieTrackEncoder {
public:
    // Takes a packet with times in timeBase(); an error stops the writer.
    using PacketSink = std::function<std::optional<Error>(AVPacket*)>;

    virtual ~MovieTrackEncoder() = default;

    // The track's stream description; null until it is known (stored
    // samples describe themselves with the first one).
    virtual const AVCodecParameters* codecParameters() const = 0;
    virtual AVRational timeBase() const = 0;

    // `time` is the sample's time from the session start in timeBase().
    virtual std::optional<Error> encode(const SampleBuffer& sample, std::int64_t time, const PacketSink& sink) = 0;
    // Hands over whatever is still held back.
    virtual std::optional<Error> finish(const PacketSink& sink) = 0;
};

}
