#pragma once

#include "platform/core/Error.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct AVFrame;
struct AVPacket;

namespace plat {

enum class AssetReaderStatus {
    Unknown,
    Reading,
    Completed,
    Failed,
    Cancelled
};

// Reads the samples of a movie file through libavformat: H.264 frames
// decoded to BGRA, audio as stored. Packets of a track are kept for its
// output until asked for, so outputs may be read at different paces, and
// on different threads at once: one decodes a frame while another reads
// the sound.
class AssetReader : public std::enable_shared_from_this<AssetReader> {
public:
    // Nothing, with `error` set, when the file cannot be opened as a movie.
    static std::shared_ptr<AssetReader> create(std::shared_ptr<Asset> asset, Error* error = nullptr);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    const std::shared_ptr<Asset>& asset() const { return m_asset; }

    // Before reading starts: a decoded video output, or a stored audio
    // output, for a track of this file that has none yet.
    bool canAddOutput(const std::shared_ptr<AssetReaderTrackOutput>& output) const;
    // Raises an invalid argument when the output cannot be added.
    void addOutput(const std::shared_ptr<AssetReaderTrackOutput>& output);
    std::vector<std::shared_ptr<AssetReaderTrackOutput>> outputs() const;

    // False, with the reader failed, when a decoder cannot be opened.
    bool startReading();
    void cancelReading();

    // Completed once every output has reached the end of its track; failed
    // when the file ends before samples its index lists.
    AssetReaderStatus status() const;
    std::optional<Error> error() const;

private:
    struct Demuxer;
    struct OutputState;
    friend class AssetReaderTrackOutput;

    explicit AssetReader(std::shared_ptr<Asset> asset);

    std::shared_ptr<SampleBuffer> copyNextSampleBuffer(AssetReaderTrackOutput& output);
    // Under the output's reading lock; takes the mutex for what the outputs share.
    std::shared_ptr<SampleBuffer> nextDecodedFrame(OutputState& state);
    // Under the mutex.
    OutputState* stateFor(const AssetReaderTrackOutput& output);
    bool nextPacketFor(OutputState& state, AVPacket* packet);
    std::shared_ptr<SampleBuffer> nextStoredSample(OutputState& state);
    static bool convertIntoBGRA(OutputState& state, const AVFrame& frame, PixelBuffer& pixels);
    static bool copyIntoI420(OutputState& state, const AVFrame& frame, PixelBuffer& pixels);
    static std::shared_ptr<PixelBuffer> lendDecodedPlanes(AVFrame& frame);
    void endOutput(OutputState& state);
    bool mediaDataEndsEarly() const;
    // Under the mutex.
    void fail(const Error& error);
    // Takes the mutex.
    void failUnlessStopped(const Error& error);

    const std::shared_ptr<Asset> m_asset;
    mutable std::mutex m_mutex;
    AssetReaderStatus m_status { AssetReaderStatus::Unknown };
    std::optional<Error> m_error;
    std::unique_ptr<Demuxer> m_demuxer;
    std::vector<std::unique_ptr<OutputState>> m_outputs;
};

}
