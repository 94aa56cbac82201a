#pragma once

#include "platform/media/CaptureOutput.hpp"

namespace plat {

// Delivers microphone sound as PCM sample buffers; nothing is dropped.
class CaptureAudioDataOutput : public CaptureOutput {
public:
    static std::shared_ptr<CaptureAudioDataOutput> create() { return std::shared_ptr<CaptureAudioDataOutput>(new CaptureAudioDataOutput); }

    MediaType mediaType() const override { return MediaType::Audio; }

private:
    CaptureAudioDataOutput() = default;
};

}
