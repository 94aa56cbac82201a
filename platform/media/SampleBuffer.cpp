/*
 * Builds the two kinds of sample buffer: a video one around a required image buffer, and an audio
 * one whose byte count is checked against its format before its duration is worked out from the
 * sample count and rate.
 */
#include "platform/media/SampleBuffer.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"

namespace plat {

std::shared_ptr<SampleBuffer> SampleBuffer::createWithImageBuffer(
    std::shared_ptr<PixelBuffer> imageBuffer, MediaTime presentationTime, MediaTime duration)
{
    if (!imageBuffer)
        throw Exception(Exception::kInvalidArgument, "a video sample needs an image buffer");
    std::shared_ptr<SampleBuffer> sample(new SampleBuffer);
    sample->m_mediaType = MediaType::Video;
    sample->m_imageBuffer = std::move(imageBuffer);
    sample->m_numSamples = 1;
    sample->m_presentationTime = presentationTime;
    sample->m_duration = duration;
    return sample;
}

std::shared_ptr<SampleBuffer> SampleBuffer::createWithAudio(
    const AudioFormat& format, Data bytes, int numSamples, MediaTime presentationTime)
{
    if (numSamples < 0)
        throw Exception(Exception::kInvalidArgument, "negative sample count");
    // Zero for compressed formats, which skips the size check below. For example, two 16-bit
    // channels give 4 bytes per frame, so 1024 samples must come in exactly 4096 bytes.
    const std::size_t frameBytes = static_cast<std::size_t>(format.bytesPerFrame());
    if (frameBytes && bytes.size() != frameBytes * static_cast<std::size_t>(numSamples))
        throw Exception(Exception::kInvalidArgument,
            plat::format("%zu bytes are not %d samples of %zu bytes", bytes.size(), numSamples, frameBytes));
    std::shared_ptr<SampleBuffer> sample(new SampleBuffer);
    sample->m_mediaType = MediaType::Audio;
    sample->m_audioFormat = format;
    sample->m_bytes = std::move(bytes);
    sample->m_numSamples = numSamples;
    sample->m_presentationTime = presentationTime;
    // Only a positive whole rate that fits in 32 bits gives a duration, numSamples over the rate,
    // such as 1024/44100; otherwise the duration stays default-constructed.
    if (format.sampleRate > 0 && format.sampleRate == static_cast<std::int32_t>(format.sampleRate))
        sample->m_duration = MediaTime::make(numSamples, static_cast<std::int32_t>(format.sampleRate));
    return sample;
}

}
