#pragma once

#include "platform/media/AssetWriterInput.hpp"
#include "platform/media/MediaTime.hpp"
#include "platform/media/PixelBufferPool.hpp"

#include <memory>
#include <mutex>

namespace plat {

// Appends bare pixel buffers to a video input, and lends buffers of the
// size and format it was made for.
class AssetWriterInputPixelBufferAdaptor {
public:
    struct SourcePixelBufferAttributes {
        PixelFormat pixelFormat { PixelFormat::BGRA32 };
        int width { 0 };
        int height { 0 };
    };

    static std::shared_ptr<AssetWriterInputPixelBufferAdaptor> create(
        std::shared_ptr<AssetWriterInput> input, const SourcePixelBufferAttributes& attributes);

    const std::shared_ptr<AssetWriterInput>& assetWriterInput() const { return m_input; }
    const SourcePixelBufferAttributes& sourcePixelBufferAttributes() const { return m_attributes; }

    // Nothing until the input's writer has started writing. Given a size,
    // the pool is made with the adaptor and filled on a background queue
    // with as many buffers as the input may have queued, so that they are
    // ready when writing starts.
    std::shared_ptr<PixelBufferPool> pixelBufferPool();
    // As the input's appendSampleBuffer, for a frame at `presentationTime`.
    bool appendPixelBuffer(const std::shared_ptr<PixelBuffer>& pixelBuffer, const MediaTime& presentationTime);

private:
    AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, const SourcePixelBufferAttributes& attributes);

    const std::shared_ptr<AssetWriterInput> m_input;
    const SourcePixelBufferAttributes m_attributes;
    std::mutex m_mutex;
    std::shared_ptr<PixelBufferPool> m_pool;
    bool m_poolHandedOut { false };
};

}
