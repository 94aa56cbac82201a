/*
 * Each output forwards its reads to the reader it was added to, reaching it through a weak
 * reference.
 */
#include "platform/media/AssetReaderTrackOutput.hpp"

#include "platform/media/AssetReader.hpp"

namespace plat {

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::create(
    const AssetTrack& track, std::optional<AssetReaderOutputSettings> outputSettings)
{
    return std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(track, std::move(outputSettings)));
}

AssetReaderTrackOutput::AssetReaderTrackOutput(const AssetTrack& track, std::optional<AssetReaderOutputSettings> outputSettings)
    : m_track(track)
    , m_outputSettings(std::move(outputSettings))
{
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::copyNextSampleBuffer()
{
    // An output never added, or whose reader is gone, returns nothing.
    auto reader = m_reader.lock();
    return reader ? reader->copyNextSampleBuffer(*this) : nullptr;
}

}
