#include "platform/media/AssetWriterInputPixelBufferAdaptor.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/media/AssetWriter.hpp"

namespace plat {

std::shared_ptr<AssetWriterInputPixelBufferAdaptor> AssetWriterInputPixelBufferAdaptor::create(
    std::shared_ptr<AssetWriterInput> input, const SourcePixelBufferAttributes& attributes)
{
    return std::shared_ptr<AssetWriterInputPixelBufferAdaptor>(
        new AssetWriterInputPixelBufferAdaptor(std::move(input), attributes));
}

AssetWriterInputPixelBufferAdaptor::AssetWriterInputPixelBufferAdaptor(
    std::shared_ptr<AssetWriterInput> input, const SourcePixelBufferAttributes& attributes)
    : m_input(std::move(input))
    , m_attributes(attributes)
{
    if (m_attributes.width <= 0 || m_attributes.height <= 0)
        return;
    m_pool = std::make_shared<PixelBufferPool>(m_attributes.width, m_attributes.height, m_attributes.pixelFormat);
    // Enough for the first frames, which wait while the encoder opens; more
    // would only compete with them for the processor. Frames held one at a
    // time are read back only once the encoder has let go of the last one.
    const std::size_t prefilled = framesHeldOneAtATime(m_attributes.width, m_attributes.height) ? 1 : 3;
    DispatchQueue::global().async([weak = std::weak_ptr<PixelBufferPool>(m_pool), prefilled] {
        if (auto pool = weak.lock())
            pool->prefill(prefilled);
    });
}

std::shared_ptr<PixelBufferPool> AssetWriterInputPixelBufferAdaptor::pixelBufferPool()
{
    std::lock_guard lock(m_mutex);
    if (!m_poolHandedOut) {
        auto writer = m_input->writer();
        if (!writer || writer->status() != AssetWriterStatus::Writing)
            return nullptr;
        if (!m_pool)
            m_pool = std::make_shared<PixelBufferPool>(m_attributes.width, m_attributes.height, m_attributes.pixelFormat);
        m_poolHandedOut = true;
    }
    return m_pool;
}

bool AssetWriterInputPixelBufferAdaptor::appendPixelBuffer(
    const std::shared_ptr<PixelBuffer>& pixelBuffer, const MediaTime& presentationTime)
{
    if (!pixelBuffer)
        return false;
    return m_input->appendSampleBuffer(SampleBuffer::createWithImageBuffer(pixelBuffer, presentationTime));
}

}
