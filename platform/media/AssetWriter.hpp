#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/AssetWriterInput.hpp"
#include "platform/media/MediaTime.hpp"
#include "platform/media/MetadataItem.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct AVPacket;

namespace plat {

inline constexpr const char* kFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

enum class AssetWriterStatus {
    Unknown,
    Writing,
    Completed,
    Failed,
    Cancelled
};

class MovieMuxer;
class MovieTrackEncoder;

// Writes a QuickTime movie (H.264 video, AAC audio, metadata items) through
// libavformat's "mov" muxer. While it is written the movie lives under its
// unfinished name (UnfinishedMovies.hpp), created exclusively when the
// writer is made, and takes its own name, never replacing a file, once it
// plays: after its first whole fragment when fragmented, else when
// finished. Encoding and writing run on the writer's own serial queue. A
// writer that fails keeps a movie that plays, cut after its last whole
// fragment with its header completed (keptSeconds); one that fails before
// that, is cancelled or finishes without a sample removes its file.
class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    // Nothing, with `error` set, when the file (or its unfinished name)
    // exists or cannot be created.
    // Only the QuickTime movie type is known; another is a programming error.
    static std::shared_ptr<AssetWriter> create(
        const std::filesystem::path& outputURL, const std::string& fileType, Error* error = nullptr);
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    const std::filesystem::path& outputURL() const { return m_outputURL; }
    const std::string& outputFileType() const { return m_fileType; }

    // Stored in the file; set before writing starts.
    const std::vector<MetadataItem>& metadata() const { return m_metadata; }
    void setMetadata(std::vector<MetadataItem> items);

    // Writes the movie in fragments of about this length after a header
    // that holds the metadata, each fragment complete on disk once the next
    // begins, so a file cut off at any point (the process killed, the power
    // lost) plays up to its last complete fragment. Invalid, the default,
    // writes the whole index at the end. Set before writing starts.
    const MediaTime& movieFragmentInterval() const { return m_movieFragmentInterval; }
    void setMovieFragmentInterval(const MediaTime& interval);

    // A fragmented movie too keeps its unfinished name until it is finished,
    // for a movie nobody should meet half made. Set before writing starts.
    bool keepsUnfinishedNameUntilFinished() const;
    void setKeepsUnfinishedNameUntilFinished(bool keeps);

    // Inputs can be added before writing starts, one per medium.
    bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
    // Raises an invalid argument when the input cannot be added.
    void addInput(const std::shared_ptr<AssetWriterInput>& input);
    std::vector<std::shared_ptr<AssetWriterInput>> inputs() const;

    // Starts writing at once; false only when writing had already started
    // or ended. The file's muxer and the encoders are opened on the writer's
    // queue, ahead of every sample, without the caller waiting: one that
    // cannot be opened fails the writer, as an encoding failure does.
    bool startWriting();
    // Times of appended samples count from this one.
    void startSessionAtSourceTime(const MediaTime& startTime);
    bool hasStartedSession() const;
    // Finishes every input, waits until all queued samples are encoded and
    // the file is complete. False when the writer failed (a writer that got
    // no sample fails with kMediaErrorNoDataCaptured and leaves no file).
    bool finishWriting();
    // Stops and removes the file.
    void cancelWriting();

    AssetWriterStatus status() const;
    std::optional<Error> error() const;
    // After a failure, how long the movie kept under its own name plays;
    // nothing when its file was removed (or while it has not failed).
    std::optional<double> keptSeconds() const;
    // Called once on the main queue when the writer fails while writing.
    void setFailureHandler(std::function<void(const Error&)> handler);

    // The serial queue the writer encodes on.
    DispatchQueue& encodingQueue() { return *m_encodingQueue; }

private:
    struct Track;
    friend class AssetWriterInput;

    AssetWriter(std::filesystem::path outputURL, std::string fileType);

    Track* trackFor(const AssetWriterInput& input);
    const Track* trackFor(const AssetWriterInput& input) const;
    bool isReadyForMoreMediaData(const AssetWriterInput& input, int samplesHeldBack = 0) const;
    bool append(const AssetWriterInput& input, const std::shared_ptr<SampleBuffer>& sample);
    void markAsFinished(AssetWriterInput& input);
    bool acceptsSample(const Track& track, const SampleBuffer& sample) const;

    // On the encoding queue.
    std::function<std::optional<Error>(AVPacket*)> packetSink(Track& track);
    void encode(std::size_t trackIndex, std::shared_ptr<SampleBuffer> sample, std::int64_t time);
    void openFileAndEncoders(const std::vector<bool>& finishedBeforeStart);
    void finishTrack(std::size_t trackIndex);
    void completeFile();
    void failWithError(const Error& error);
    void keepPlayableFileOrDiscard();
    void discardFile();
    // Gives the file its own name; an error when the name is taken.
    std::optional<Error> publish();

    void wakeAllInputs();

    const std::filesystem::path m_outputURL;
    const std::string m_fileType;
    const std::filesystem::path m_unfinishedURL;
    std::vector<MetadataItem> m_metadata;
    MediaTime m_movieFragmentInterval;
    bool m_keepsUnfinishedNameUntilFinished { false };

    mutable std::mutex m_mutex;
    AssetWriterStatus m_status { AssetWriterStatus::Unknown };
    std::optional<Error> m_error;
    std::optional<MediaTime> m_sessionStartTime;
    std::vector<std::unique_ptr<Track>> m_tracks;
    std::function<void(const Error&)> m_failureHandler;
    std::optional<double> m_keptSeconds;

    // Encoding queue only.
    std::unique_ptr<MovieMuxer> m_muxer;
    bool m_published { false };

    // Last, so it is stopped first: queued work still sees every member.
    std::unique_ptr<DispatchQueue> m_encodingQueue;
};

// The refusal of frames larger than H.264's highest level holds (over
// 139,264 macroblocks): x264 would write a stream few players take, and keep
// gigabytes of frames in flight. `refused` says what cannot be done to which
// file ("big.mov cannot be trimmed"). Nothing when the frames fit.
std::optional<Error> framesTooLargeForH264(const std::string& refused, int width, int height);

// Whether frames of this size are so large (beyond UHD; an 8K frame is
// 141 MB as RGBA) that a render holds one at a time at each step: decoded,
// drawn, queued for the encoder and encoded, so that the whole run stays
// within a gigabyte.
bool framesHeldOneAtATime(int width, int height);

}
