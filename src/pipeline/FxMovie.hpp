#pragma once

#include "platform/core/Error.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/TrackOutputReadAhead.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxOutput.hpp"
#include "src/pipeline/FxTextureUploader.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A movie file as a frame source: its video is read as BGRA frames and each
// is pushed, with its time and the rotation that shows it as the track says
// (a portrait movie's upright), to the targets on the main thread; its sound
// goes unchanged to the audio encoding target. Frames are decoded a few
// ahead on a thread of their own, so the next decodes while this one is
// drawn. Free-running, the file is read as fast as the graph takes it on a
// thread of its own; synchronized with a movie writer, the writer's inputs
// ask for each sample on the main queue. The run ends once video and sound
// are both read: endProcessing is sent exactly once. A file that cannot be
// opened or read is reported to the failure block (and a synchronized
// writer) instead, on the main queue, with no frames and no endProcessing.
class FxMovie : public FxOutput {
public:
    static std::shared_ptr<FxMovie> create(const std::filesystem::path& url);

    // Call before startProcessing; the writer stops encoding live.
    void enableSynchronizedEncodingUsingMovieWriter(const std::shared_ptr<FxMovieWriter>& movieWriter);
    // Opens the file and starts reading; returns at once.
    void startProcessing();
    // Tells every target; a synchronized writer is asked for nothing more.
    void endProcessing();
    // Main thread: stops reading. No frame, sound, end or failure follows,
    // and the frames decoded ahead are let go.
    void cancelProcessing();

    void readNextVideoFrameFromOutput(const std::shared_ptr<plat::AssetReaderTrackOutput>& readerVideoTrackOutput);
    void readNextAudioSampleFromOutput(const std::shared_ptr<plat::AssetReaderTrackOutput>& readerAudioTrackOutput);
    // For a render on a thread whose GL context is its own
    // (FxOpenGLESContext::ThreadContext): reads the whole movie on the
    // calling thread, in time order, drawing each frame through the targets
    // here and handing the sound to the audio encoding target, each only
    // once `writer` has room for it. Returns once both tracks are read and
    // endProcessing is sent, with the failure of the file or the writer, or
    // as soon as `stop` turns true. Nothing goes through the main thread.
    std::optional<plat::Error> processOnThisThread(
        FxMovieWriter& writer, const std::atomic<bool>& stop, const std::function<void()>& afterEachFrame = {});
    // Main thread (or a render's own): uploads the frame and tells every
    // target, the ignored one too.
    void processMovieFrame(const std::shared_ptr<plat::SampleBuffer>& movieSampleBuffer);

    std::filesystem::path url() const;
    void setUrl(const std::filesystem::path& url);
    bool runBenchmark() const { return m_runBenchmark; }
    void setRunBenchmark(bool run) { m_runBenchmark = run; }
    const std::function<void(const plat::Error&)>& failureBlock() const { return m_failureBlock; }
    void setFailureBlock(std::function<void(const plat::Error&)> block) { m_failureBlock = std::move(block); }

    bool videoEncodingIsFinished() const { return m_videoEncodingIsFinished; }
    bool audioEncodingIsFinished() const { return m_audioEncodingIsFinished; }
    const std::shared_ptr<FxMovieWriter>& synchronizedMovieWriter() const { return m_synchronizedMovieWriter; }
    const std::shared_ptr<plat::AssetReader>& reader() const { return m_reader; }

private:
    explicit FxMovie(const std::filesystem::path& url);

    struct OpenedMovie {
        std::shared_ptr<plat::AssetReader> reader;
        std::shared_ptr<plat::AssetReaderTrackOutput> videoOutput;
        std::shared_ptr<plat::AssetReaderTrackOutput> audioOutput;
        std::shared_ptr<plat::TrackOutputReadAhead> readAhead;
        int frameRotation { 0 };
        plat::Size frameSize;
    };
    // The reader with its outputs, reading; nothing, with `error` set, when
    // the file cannot be read.
    std::optional<OpenedMovie> open(plat::Asset& asset, plat::Error& error);
    // On the asset's loading thread.
    void processAsset(const std::shared_ptr<plat::Asset>& asset);
    void finishVideo();
    void finishAudio();
    void fail(const plat::Error& error);
    std::shared_ptr<plat::TrackOutputReadAhead> videoReadAhead() const;

    mutable std::mutex m_urlMutex;
    std::filesystem::path m_url;
    bool m_runBenchmark { false };
    std::function<void(const plat::Error&)> m_failureBlock;

    std::shared_ptr<FxMovieWriter> m_synchronizedMovieWriter;
    std::shared_ptr<plat::AssetReader> m_reader;
    // Set on the file's loading thread, taken on the main thread or that one.
    mutable std::mutex m_readAheadMutex;
    std::shared_ptr<plat::TrackOutputReadAhead> m_videoReadAhead;
    std::atomic<bool> m_videoEncodingIsFinished { false };
    std::atomic<bool> m_audioEncodingIsFinished { true };
    // Per run.
    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_cancelled { false };
    bool m_endProcessingSent { false };
    // Main thread: handed to the targets with each frame, so that they draw
    // it as the track is shown (a portrait movie upright).
    int m_frameRotation { 0 };

    FxTextureUploader m_uploader;
};
