#pragma once

#include "platform/media/CaptureOutput.hpp"
#include "platform/media/PixelBuffer.hpp"

#include <atomic>

namespace plat {

// Delivers camera frames as pixel buffers. By default a frame that arrives
// while the delegate is still busy with the previous one is dropped.
class CaptureVideoDataOutput : public CaptureOutput {
public:
    static std::shared_ptr<CaptureVideoDataOutput> create() { return std::shared_ptr<CaptureVideoDataOutput>(new CaptureVideoDataOutput); }

    MediaType mediaType() const override { return MediaType::Video; }

    bool alwaysDiscardsLateVideoFrames() const { return m_discardsLate.load(); }
    void setAlwaysDiscardsLateVideoFrames(bool discard) { m_discardsLate = discard; }

    // The video settings: the pixel format frames are delivered in.
    PixelFormat pixelFormat() const { return m_pixelFormat; }
    void setPixelFormat(PixelFormat format) { m_pixelFormat = format; }

protected:
    bool discardsLateSamples() const override { return m_discardsLate.load(); }

private:
    CaptureVideoDataOutput() = default;
    std::atomic<bool> m_discardsLate { true };
    PixelFormat m_pixelFormat { PixelFormat::BGRA32 };
};

}
