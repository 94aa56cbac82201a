#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/CaptureOutput.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace plat {

// Takes single photos from the camera of a connection, at the photo
// preset's size. Streaming frames never come here; a still is made only
// when asked for.
class CaptureStillImageOutput : public CaptureOutput {
public:
    // The still, or nothing and the error.
    using CompletionHandler = std::function<void(std::shared_ptr<SampleBuffer>, std::optional<Error>)>;

    static std::shared_ptr<CaptureStillImageOutput> create()
    {
        return std::shared_ptr<CaptureStillImageOutput>(new CaptureStillImageOutput);
    }

    MediaType mediaType() const override { return MediaType::Video; }

    // The output settings: the pixel format stills are delivered in.
    PixelFormat pixelFormat() const { return m_pixelFormat; }
    void setPixelFormat(PixelFormat format) { m_pixelFormat = format; }

    // Makes the still on the output's own queue and answers there. A
    // connection that is missing, not this output's, disabled or without a
    // camera answers with an error.
    void captureStillImageAsynchronouslyFromConnection(
        const std::shared_ptr<CaptureConnection>& connection, CompletionHandler handler);

    // The stand-in's control: while set, every capture answers with this
    // error and no still.
    void setCaptureErrorForTesting(std::optional<Error> error);

protected:
    bool receivesStreamedFrames() const override { return false; }

private:
    CaptureStillImageOutput();

    PixelFormat m_pixelFormat { PixelFormat::BGRA32 };
    std::shared_ptr<DispatchQueue> m_queue;
    std::mutex m_errorMutex;
    std::optional<Error> m_captureError;
    std::atomic<std::uint64_t> m_stillNumber { 0 };
};

}
