#pragma once

#include "platform/core/Error.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.hpp"
#include "platform/media/MetadataItem.hpp"
#include "src/pipeline/FxAudioEncodingTarget.hpp"
#include "src/pipeline/FxInput.hpp"
#include "src/pipeline/FxMovieWriterDelegate.hpp"
#include "src/pipeline/GLProgram.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The sink that records: each frame is drawn at the movie's size, read back
// in RGBA order and appended with its time to a QuickTime movie (H.264); the
// source's sound goes into an AAC track or is stored as it comes. Live, late
// frames are dropped, and a frame is read back only when two more have been
// drawn (or the take finishes), so the rasteriser finishes it while the
// next frames are on their way rather than holding up the one it is in;
// synchronized, the inputs ask the source for samples on the main queue. A file that exists is never overwritten. Any failure
// (making the file, encoding, writing, finishing, or the source's) puts the
// writer in a failed state: later frames and sound are ignored, completion
// is no longer reported, and the failure is reported once, on the main
// queue, to the failure block or else the delegate, as soon as either is set.
// A take that failed while writing keeps what it had of whole fragments
// (keptSeconds).
class FxMovieWriter : public FxInput, public FxAudioEncodingTarget, public std::enable_shared_from_this<FxMovieWriter> {
public:
    // `size` in pixels; H.264 is encoded at the even size below an odd one.
    static std::shared_ptr<FxMovieWriter> create(
        const std::filesystem::path& movieURL, plat::Size size, std::vector<plat::MetadataItem> metaData = {});
    ~FxMovieWriter() override;

    // Makes the file anew: a new asset writer with its inputs.
    void initializeMovie(std::vector<plat::MetadataItem> metaData);
    void initializeMovie(std::vector<plat::MetadataItem> metaData, const std::filesystem::path& newURL, plat::Size newSize);

    // Writing starts with the first frame or sound after this.
    void startRecording();
    // Finishes the file and returns when it is complete (or has failed).
    void finishRecording();
    // Asks the video input (when videoInputReadyCallback is set, writing
    // starts now) and the audio input to call their callbacks on the main
    // queue while they are ready. An input whose callback is cleared is
    // marked finished: nothing more will be asked of it.
    void enableSynchronizationCallbacks();
    // The source's failure: the writer stops, removes its file and reports it.
    void reportFailure(const plat::Error& error);
    // What failed the writer, once it has.
    std::optional<plat::Error> failure() const;
    // For a source drawing on a thread of its own: starts writing, then
    // waits until the video input (or the sound's) has room for a sample.
    // False when the writer failed, or `stop` turned true, first.
    bool waitForRoom(plat::MediaType type, const std::atomic<bool>& stop);
    // After a writing failure, how long the movie kept plays; nothing
    // when no movie was kept.
    std::optional<double> keptSeconds() const { return m_assetWriter ? m_assetWriter->keptSeconds() : std::nullopt; }

    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    void setInputTexture(GLuint texture, int textureIndex) override
    {
        m_inputTextureForMovieRendering = texture;
        m_inputRegion = {};
    }
    // A crop's region is drawn straight from the texture it was cut from.
    bool takesInputRegions() const override { return true; }
    void setInputRegion(GLuint texture, const FxTextureRegion& region, int textureIndex) override
    {
        m_inputTextureForMovieRendering = texture;
        m_inputRegion = region;
    }
    int nextAvailableTextureIndex() const override { return 0; }
    // A frame of another size than videoSize is scaled to it.
    void setInputSize(plat::Size size, int textureIndex) override { m_inputSize = size; }
    // Kept, but frames are drawn as they come.
    void setInputRotation(int rotationMode, int textureIndex) override { m_inputRotation = rotationMode; }
    plat::Size maximumOutputSize() const override { return m_videoSize; }
    // The source has ended: reports completion (unless the writer failed).
    void endProcessing() override;
    bool shouldIgnoreUpdatesToThisTarget() const override { return false; }

    void setHasAudioTrack(bool hasAudioTrack) override;
    // From the main thread or a movie source's reading thread.
    void processAudioBuffer(const std::shared_ptr<plat::SampleBuffer>& sampleBuffer) override;

    bool hasAudioTrack() const { return m_hasAudioTrack; }
    bool encodingLiveVideo() const { return m_encodingLiveVideo; }
    void setEncodingLiveVideo(bool live);
    // The movie keeps its unfinished name until it is finished, rather than
    // taking its own after its first fragment: for renders, which nobody
    // should meet half made.
    bool keepsUnfinishedNameUntilFinished() const { return m_keepsUnfinishedNameUntilFinished; }
    void setKeepsUnfinishedNameUntilFinished(bool keeps);
    bool shouldPassthroughAudio() const { return m_shouldPassthroughAudio; }
    void setShouldPassthroughAudio(bool passthrough) { m_shouldPassthroughAudio = passthrough; }
    bool isRecording() const { return m_isRecording; }
    bool hasFailed() const { return m_failed; }
    // Whether a frame coming now would be taken rather than dropped: the
    // encoder's queue, with the frames held back to be read, has room.
    bool isReadyForMoreFrames() const;
    // Frames dropped because the encoder was not ready, since recording started.
    std::uint64_t droppedFrameCount() const { return m_droppedFrames; }

    const std::function<void()>& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(std::function<void()> block) { m_completionBlock = std::move(block); }
    const std::function<void(const plat::Error&)>& failureBlock() const { return m_failureBlock; }
    void setFailureBlock(std::function<void(const plat::Error&)> block);
    std::shared_ptr<FxMovieWriterDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FxMovieWriterDelegate> delegate);
    const std::function<void()>& videoInputReadyCallback() const { return m_videoInputReadyCallback; }
    void setVideoInputReadyCallback(std::function<void()> callback) { m_videoInputReadyCallback = std::move(callback); }
    const std::function<void()>& audioInputReadyCallback() const { return m_audioInputReadyCallback; }
    void setAudioInputReadyCallback(std::function<void()> callback) { m_audioInputReadyCallback = std::move(callback); }

    const std::filesystem::path& movieURL() const { return m_movieURL; }
    plat::Size videoSize() const { return m_videoSize; }
    int inputRotation() const { return m_inputRotation; }

    const std::shared_ptr<plat::AssetWriter>& assetWriter() const { return m_assetWriter; }
    const std::shared_ptr<plat::AssetWriterInput>& assetWriterVideoInput() const { return m_assetWriterVideoInput; }
    const std::shared_ptr<plat::AssetWriterInput>& assetWriterAudioInput() const { return m_assetWriterAudioInput; }
    const std::shared_ptr<plat::AssetWriterInputPixelBufferAdaptor>& assetWriterPixelBufferInput() const
    {
        return m_assetWriterPixelBufferInput;
    }

private:
    FxMovieWriter(const std::filesystem::path& movieURL, plat::Size size);

    // Starts the writer unless it has started; false when it could not.
    bool startWritingIfNeeded();
    // Under the session lock: the first sample starts the writing session.
    bool startSessionIfNeeded(const plat::MediaTime& time, bool startsWriting);
    // Whether a live frame waits for the next one to be read back.
    bool defersReadBack() const { return m_encodingLiveVideo && !m_videoInputReadyCallback; }
    void createDataFBO();
    void destroyDataFBO();
    void setFilterFBO();
    void renderAtInternalSize();
    // Reads the oldest frame held back, if any, and appends it.
    void appendHeldBackFrame();
    // Reads the bound framebuffer into a pool buffer and appends it.
    void readBackAndAppend(const plat::MediaTime& frameTime);
    // Binds a framebuffer holding the frame at videoSize, ready to be read.
    void bindFramebufferHoldingFrame();
    void destroyInputReadFBO();
    void callReadyCallback(bool video);
    void deliverFailure();
    void deliverFailureLater();

    std::shared_ptr<plat::AssetWriter> m_assetWriter;
    std::shared_ptr<plat::AssetWriterInput> m_assetWriterVideoInput;
    std::shared_ptr<plat::AssetWriterInput> m_assetWriterAudioInput;
    std::shared_ptr<plat::AssetWriterInputPixelBufferAdaptor> m_assetWriterPixelBufferInput;

    int m_inputRotation { 0 };
    // Drawing targets in turn: a frame drawn into one is read back two
    // frames later, by when the rasteriser has long finished it, while the
    // frames after it are drawn into the others.
    static constexpr int kDrawingTargets = 3;
    GLuint m_movieFramebuffers[kDrawingTargets] {};
    GLuint m_movieRenderbuffers[kDrawingTargets] {};
    int m_drawingTarget { 0 };
    // Rows read back at a time for frames the encoder takes as I420.
    std::vector<std::uint8_t> m_readBackStrip;
    // Frames drawn but not yet read back, oldest first, with their targets.
    std::deque<std::pair<plat::MediaTime, int>> m_heldBackFrames;
    FxTextureRegion m_inputRegion;
    std::uint64_t m_droppedFrames { 0 };
    std::unique_ptr<GLProgram> m_scalingProgram;
    GLint m_scalingPositionAttribute { 0 };
    GLint m_scalingTextureCoordinateAttribute { 0 };
    GLint m_scalingInputTextureUniform { 0 };
    GLuint m_inputTextureForMovieRendering { 0 };
    bool m_readyForFirstFrame { false };
    plat::Size m_inputSize;
    GLuint m_inputReadFramebuffer { 0 };
    GLuint m_inputReadTexture { 0 };

    // Guards the start of the session: sound may come on another thread.
    std::mutex m_sessionMutex;
    plat::MediaTime m_startTime;
    plat::MediaTime m_previousFrameTime { plat::MediaTime::negativeInfinity() };
    std::atomic<bool> m_isRecording { false };

    bool m_hasAudioTrack { false };
    bool m_encodingLiveVideo { true };
    bool m_shouldPassthroughAudio { false };
    bool m_keepsUnfinishedNameUntilFinished { false };

    std::function<void()> m_completionBlock;
    std::function<void(const plat::Error&)> m_failureBlock;
    std::function<void()> m_videoInputReadyCallback;
    std::function<void()> m_audioInputReadyCallback;
    std::weak_ptr<FxMovieWriterDelegate> m_delegate;

    std::filesystem::path m_movieURL;
    plat::Size m_videoSize;

    mutable std::mutex m_failureMutex;
    std::atomic<bool> m_failed { false };
    std::optional<plat::Error> m_failure;
    bool m_failureReported { false };
};
