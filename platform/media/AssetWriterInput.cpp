/*
 * Feeds one medium's samples to the AssetWriter it was added to, through a weak link that forwards
 * appends, readiness checks and finishing. Callers either pull with waitForReadiness, or push
 * through a ready block that the main-queue pump keeps calling while the writer has room. The
 * writer wakes both after each encoded sample.
 */
#include "platform/media/AssetWriterInput.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/media/AssetWriter.hpp"

namespace plat {

std::shared_ptr<AssetWriterInput> AssetWriterInput::createVideo(const VideoOutputSettings& settings)
{
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::Video, settings, std::nullopt));
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::createAudio(std::optional<AudioOutputSettings> settings)
{
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::Audio, std::nullopt, std::move(settings)));
}

AssetWriterInput::AssetWriterInput(
    MediaType type, std::optional<VideoOutputSettings> video, std::optional<AudioOutputSettings> audio)
    : m_mediaType(type)
    , m_videoSettings(std::move(video))
    , m_audioSettings(std::move(audio))
{
}

// Real-time video may queue 6 frames and real-time audio 32. Otherwise video may queue 2 frames,
// or 1 for very large frames, and audio 8.
int AssetWriterInput::maximumQueuedSamples() const
{
    if (m_mediaType == MediaType::Video) {
        if (m_expectsMediaDataInRealTime)
            return 6;
        // The next frame is read back while this one is encoded, unless
        // frames are so large that only one may be held at a time.
        return m_videoSettings && framesHeldOneAtATime(m_videoSettings->width, m_videoSettings->height) ? 1 : 2;
    }
    return m_expectsMediaDataInRealTime ? 32 : 8;
}

bool AssetWriterInput::isReadyForMoreMediaData() const
{
    return isReadyForMoreMediaDataHolding(0);
}

bool AssetWriterInput::isReadyForMoreMediaDataHolding(int samplesHeldBack) const
{
    auto writer = m_writer.lock();
    return writer && writer->isReadyForMoreMediaData(*this, samplesHeldBack);
}

bool AssetWriterInput::appendSampleBuffer(const std::shared_ptr<SampleBuffer>& sample)
{
    auto writer = m_writer.lock();
    return writer && sample && sample->mediaType() == m_mediaType && writer->append(*this, sample);
}

void AssetWriterInput::markAsFinished()
{
    // With no writer, the flag alone is set, so startWriting later sees the input as finished.
    if (auto writer = m_writer.lock())
        writer->markAsFinished(*this);
    else
        m_finished = true;
}

void AssetWriterInput::requestMediaDataWhenReadyOnMainQueue(std::function<void()> block)
{
    m_readyBlock = std::move(block);
    postPump();
}

bool AssetWriterInput::hasStopped() const
{
    auto writer = m_writer.lock();
    if (m_finished || !writer)
        return true;
    const auto status = writer->status();
    return status != AssetWriterStatus::Unknown && status != AssetWriterStatus::Writing;
}

void AssetWriterInput::postPump()
{
    // Only one pump is ever pending, however many wakes arrive.
    if (m_pumpScheduled.exchange(true))
        return;
    dispatchAsyncMain([weak = weak_from_this()] {
        if (auto input = weak.lock())
            input->pump();
    });
}

void AssetWriterInput::pump()
{
    m_pumpScheduled = false;
    if (!m_readyBlock || hasStopped())
        return;
    if (!isReadyForMoreMediaData()) {
        // The flag is set before re-checking, so a wakeWaitingRequest that arrives in between
        // either finds it set or is caught here. exchange makes sure only one of the two posts the
        // pump.
        m_waitingForReadiness = true;
        // The encoder may have caught up between the check and the flag.
        if (isReadyForMoreMediaData() && m_waitingForReadiness.exchange(false))
            postPump();
        return;
    }
    // A copy: the block may hand this input a new one.
    auto block = m_readyBlock;
    block();
    if (!hasStopped())
        postPump();
}

void AssetWriterInput::wakeWaitingRequest()
{
    {
        std::lock_guard lock(m_readinessMutex);
        ++m_readinessChanges;
    }
    // Wakes threads blocked in waitForReadiness as well as a sleeping pump.
    m_readinessChanged.notify_all();
    if (m_waitingForReadiness.exchange(false))
        postPump();
}

bool AssetWriterInput::waitForReadiness(std::chrono::milliseconds longest)
{
    std::unique_lock lock(m_readinessMutex);
    // The counter is read under the lock before the check, so a wake between the check and the
    // wait still ends the wait.
    const auto seen = m_readinessChanges;
    if (isReadyForMoreMediaData())
        return true;
    m_readinessChanged.wait_for(lock, longest, [&] { return m_readinessChanges != seen; });
    return isReadyForMoreMediaData();
}

}
