#include "platform/media/AssetWriterInputPixelBufferAdaptor.hpp"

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
}

std::shared_ptr<PixelBufferPool> AssetWriterInputPixelBufferAdaptor::pixelBufferPool()
{
    std::lock_guard lock(m_mutex);
    if (!m_pool) {
        auto writer = m_input->writer();
        if (!writer || writer->status() != AssetWriterStatus::Writing)
            return nullptr;
        m_pool = std::make_shared<PixelBufferPool>(m_attributes.width, m_attributes.height, m_attributes.pixelFormat);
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
