#pragma once

#include "platform/media/SampleBuffer.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace plat {

class AssetWriter;

inline constexpr const char* kVideoCodecH264 = "avc1";

// What a video input encodes to. Odd sizes are encoded one pixel smaller,
// as H.264 needs even sizes; the frames appended keep their own size.
struct VideoOutputSettings {
    std::string codec { kVideoCodecH264 };
    int width { 0 };
    int height { 0 };
};

enum class AudioChannelLayoutTag {
    Mono,
    Stereo
};

// What an audio input encodes 16-bit PCM to.
struct AudioOutputSettings {
    AudioFormat::FormatID formatID { AudioFormat::FormatID::MPEG4AAC };
    int numberOfChannels { 1 };
    double sampleRate { 44100 };
    AudioChannelLayoutTag channelLayout { AudioChannelLayoutTag::Mono };
    int encoderBitRate { 64000 };
};

// One track of a movie being written. Samples wait in the writer's bounded
// encode queue; the input is ready for more while its share of that queue
// is not full. Appends are safe from any thread.
class AssetWriterInput : public std::enable_shared_from_this<AssetWriterInput> {
public:
    static std::shared_ptr<AssetWriterInput> createVideo(const VideoOutputSettings& settings);
    // Without settings, compressed audio is stored as it comes.
    static std::shared_ptr<AssetWriterInput> createAudio(std::optional<AudioOutputSettings> settings);

    MediaType mediaType() const { return m_mediaType; }
    const std::optional<VideoOutputSettings>& videoOutputSettings() const { return m_videoSettings; }
    const std::optional<AudioOutputSettings>& audioOutputSettings() const { return m_audioSettings; }
    bool storesSamplesAsTheyCome() const { return m_mediaType == MediaType::Audio && !m_audioSettings; }

    // A real-time input queues a little more before it says it is full,
    // so a live source loses no frame to a short stall of the encoder.
    bool expectsMediaDataInRealTime() const { return m_expectsMediaDataInRealTime; }
    void setExpectsMediaDataInRealTime(bool realTime) { m_expectsMediaDataInRealTime = realTime; }
    int maximumQueuedSamples() const;

    // False before writing starts, after the input is finished or the
    // writer has stopped, and while the queue holds its share of samples.
    bool isReadyForMoreMediaData() const;
    // The same for a source that holds back this many samples it has yet
    // to append: they count as queued.
    bool isReadyForMoreMediaDataHolding(int samplesHeldBack) const;
    // Queues the sample. False when it is not taken: the writer is not
    // writing, its session has not started, the input is finished, the
    // sample is of a kind the input cannot store, or its time is not after
    // the time of the previous one.
    bool appendSampleBuffer(const std::shared_ptr<SampleBuffer>& sample);
    // No more samples: what the encoder still holds is written out.
    void markAsFinished();
    bool isFinished() const { return m_finished.load(); }

    // Calls `block` on the main queue as long as the input is ready and not
    // finished, one call per turn of the main loop; while the input is not
    // ready it waits for the encoder to catch up.
    void requestMediaDataWhenReadyOnMainQueue(std::function<void()> block);
    // For a source on a thread of its own: whether the input is ready,
    // waiting at most `longest` for the encoder to make room.
    bool waitForReadiness(std::chrono::milliseconds longest);

    std::shared_ptr<AssetWriter> writer() const { return m_writer.lock(); }

private:
    friend class AssetWriter;
    AssetWriterInput(MediaType type, std::optional<VideoOutputSettings> video, std::optional<AudioOutputSettings> audio);

    // From the writer, on any thread, when the input may have become ready.
    void wakeWaitingRequest();
    bool hasStopped() const;
    void postPump();
    void pump();

    const MediaType m_mediaType;
    const std::optional<VideoOutputSettings> m_videoSettings;
    const std::optional<AudioOutputSettings> m_audioSettings;
    bool m_expectsMediaDataInRealTime { false };
    std::weak_ptr<AssetWriter> m_writer;
    std::atomic<bool> m_finished { false };

    // The block is the main thread's; the flags are set from any thread.
    std::function<void()> m_readyBlock;
    std::atomic<bool> m_pumpScheduled { false };
    std::atomic<bool> m_waitingForReadiness { false };
    // Counts the encoder's progress, for waitForReadiness.
    std::mutex m_readinessMutex;
    std::condition_variable m_readinessChanged;
    std::uint64_t m_readinessChanges { 0 };
};

}
