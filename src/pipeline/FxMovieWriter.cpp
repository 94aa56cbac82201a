/*
 * Encodes frames drawn by the filter graph, and optionally sound, into a QuickTime H.264 movie
 * through the platform asset writer. initializeMovie sets up the asset writer, video input and
 * pixel-buffer adaptor, and startRecording arms them. newFrameReadyAtTime starts the session at
 * the first sample's time and reads each frame back from GL into a pooled pixel buffer. It does
 * this at once, or with deferred read-back after the frame has waited in one of kDrawingTargets
 * framebuffers. finishRecording drains the waiting frames and finishes the file. reportFailure
 * keeps only the first failure, cancels writing and delivers it once on the main queue. In
 * synchronized use the inputs' ready callbacks drive the appends, and a render on its own thread
 * waits in waitForRoom.
 */
#include "src/pipeline/FxMovieWriter.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/PixelConversion.hpp"
#include "src/pipeline/FxNearestTexelReads.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxRotation.hpp"
#include "src/pipeline/FxShaders.hpp"

#include <algorithm>
#include <chrono>

namespace {

// Truncates toward zero: 1919.7 becomes 1919. Every size given to GL and to the encoder goes
// through this, so they agree.
int wholePixels(double length)
{
    return static_cast<int>(length);
}

}

std::shared_ptr<FxMovieWriter> FxMovieWriter::create(
    const std::filesystem::path& movieURL, plat::Size size, std::vector<plat::MetadataItem> metaData)
{
    std::shared_ptr<FxMovieWriter> writer(new FxMovieWriter(movieURL, size));
    // Called after construction because it uses weak_from_this, which is still empty inside the
    // constructor.
    writer->initializeMovie(std::move(metaData));
    return writer;
}

FxMovieWriter::FxMovieWriter(const std::filesystem::path& movieURL, plat::Size size)
    : m_movieURL(movieURL)
    , m_videoSize(size)
{
    // Made current first: the program and its enabled attribute arrays belong to the context
    // current when they are made.
    FxOpenGLESContext::useImageProcessingContext();
    // Frames are read back in RGBA order and handed to the encoder so; its
    // conversion takes RGBA as readily as BGRA, so colours are never reordered
    // on the GPU. Only a frame of another size is drawn, to scale it.
    m_scalingProgram = std::make_unique<GLProgram>(
        std::string(kFxVertexShaderString), std::string(kFxPassthroughFragmentShaderString));
    m_scalingProgram->addAttribute("position");
    m_scalingProgram->addAttribute("inputTextureCoordinate");
    m_scalingProgram->linkOrStop();
    m_scalingPositionAttribute = static_cast<GLint>(m_scalingProgram->attributeIndex("position"));
    m_scalingTextureCoordinateAttribute = static_cast<GLint>(m_scalingProgram->attributeIndex("inputTextureCoordinate"));
    m_scalingInputTextureUniform = m_scalingProgram->uniformIndex("inputImageTexture");
    m_scalingProgram->use();
    // Enabled once here; renderAtInternalSize only sets the pointers.
    glEnableVertexAttribArray(static_cast<GLuint>(m_scalingPositionAttribute));
    glEnableVertexAttribArray(static_cast<GLuint>(m_scalingTextureCoordinateAttribute));
}

FxMovieWriter::~FxMovieWriter()
{
    destroyDataFBO();
    destroyInputReadFBO();
}

void FxMovieWriter::initializeMovie(
    std::vector<plat::MetadataItem> metaData, const std::filesystem::path& newURL, plat::Size newSize)
{
    // A new size drops the framebuffers, and any frames waiting in them, so they are made again at
    // the new size on the next draw. The same size keeps them.
    if (newSize != m_videoSize)
        destroyDataFBO();
    m_movieURL = newURL;
    m_videoSize = newSize;
    initializeMovie(std::move(metaData));
}

void FxMovieWriter::initializeMovie(std::vector<plat::MetadataItem> metaData)
{
    // All per-movie state is reset first, so a failure or start time from the previous movie does
    // not carry into this one.
    m_isRecording = false;
    m_assetWriterVideoInput.reset();
    m_assetWriterAudioInput.reset();
    m_assetWriterPixelBufferInput.reset();
    {
        std::lock_guard lock(m_failureMutex);
        m_failed = false;
        m_failure.reset();
        m_failureReported = false;
    }
    {
        std::lock_guard lock(m_sessionMutex);
        m_startTime = plat::MediaTime::invalid();
    }
    // No real frame time equals negative infinity, so the first frame is never taken for a repeat.
    m_previousFrameTime = plat::MediaTime::negativeInfinity();
    m_heldBackFrames.clear();

    plat::Error error;
    m_assetWriter = plat::AssetWriter::create(m_movieURL, plat::kFileTypeQuickTimeMovie, &error);
    // With no asset writer the inputs stay empty, and every append path returns early on the null
    // writer.
    if (!m_assetWriter) {
        reportFailure(error);
        return;
    }
    m_assetWriter->setMetadata(std::move(metaData));
    m_assetWriter->setKeepsUnfinishedNameUntilFinished(m_keepsUnfinishedNameUntilFinished);
    // A recording cut short by a crash keeps every fragment completed.
    m_assetWriter->setMovieFragmentInterval(plat::MediaTime::make(1000, 1000));
    // A weak pointer: the asset writer is owned by this writer, so a strong capture would keep
    // both alive.
    m_assetWriter->setFailureHandler([weak = weak_from_this()](const plat::Error& failure) {
        if (auto writer = weak.lock())
            writer->reportFailure(failure);
    });

    const int width = wholePixels(m_videoSize.width);
    const int height = wholePixels(m_videoSize.height);
    m_assetWriterVideoInput = plat::AssetWriterInput::createVideo({ plat::kVideoCodecH264, width, height });
    m_assetWriterVideoInput->setExpectsMediaDataInRealTime(m_encodingLiveVideo);
    m_assetWriterPixelBufferInput = plat::AssetWriterInputPixelBufferAdaptor::create(
        m_assetWriterVideoInput,
        { plat::framesHeldOneAtATime(width, height) ? plat::PixelFormat::I420 : plat::PixelFormat::RGBA32, width, height });
    m_assetWriter->addInput(m_assetWriterVideoInput);
    // Adds the audio input again for a new movie when one was asked for earlier.
    if (m_hasAudioTrack)
        setHasAudioTrack(true);
}

void FxMovieWriter::setKeepsUnfinishedNameUntilFinished(bool keeps)
{
    m_keepsUnfinishedNameUntilFinished = keeps;
    // Applied to the current asset writer too; later ones pick it up in initializeMovie.
    if (m_assetWriter)
        m_assetWriter->setKeepsUnfinishedNameUntilFinished(keeps);
}

void FxMovieWriter::setEncodingLiveVideo(bool live)
{
    m_encodingLiveVideo = live;
    if (m_assetWriterVideoInput)
        m_assetWriterVideoInput->setExpectsMediaDataInRealTime(live);
    if (m_assetWriterAudioInput)
        m_assetWriterAudioInput->setExpectsMediaDataInRealTime(live);
}

void FxMovieWriter::setHasAudioTrack(bool hasAudioTrack)
{
    m_hasAudioTrack = hasAudioTrack;
    // Nothing is done when sound is turned off, when no asset writer exists yet (initializeMovie
    // adds the input later from m_hasAudioTrack) or when the input is already there. Turning sound
    // off does not remove an input already added.
    if (!hasAudioTrack || !m_assetWriter || m_assetWriterAudioInput)
        return;
    std::optional<plat::AudioOutputSettings> settings;
    // Passthrough must be chosen before the input is made. Null settings write samples as they
    // come; otherwise sound is encoded as mono AAC at 64 kbit/s and the hardware's sample rate.
    if (!m_shouldPassthroughAudio) {
        plat::AudioOutputSettings aac;
        aac.formatID = plat::AudioFormat::FormatID::MPEG4AAC;
        aac.numberOfChannels = 1;
        aac.sampleRate = plat::AudioSession::sharedInstance().currentHardwareSampleRate();
        aac.channelLayout = plat::AudioChannelLayoutTag::Mono;
        aac.encoderBitRate = 64000;
        settings = aac;
    }
    auto input = plat::AssetWriterInput::createAudio(settings);
    input->setExpectsMediaDataInRealTime(m_encodingLiveVideo);
    // Inputs can only be added before writing starts.
    if (!m_assetWriter->canAddInput(input)) {
        plat::logError("Couldn't add the audio input to the movie writer");
        return;
    }
    m_assetWriter->addInput(input);
    m_assetWriterAudioInput = std::move(input);
}

void FxMovieWriter::startRecording()
{
    {
        std::lock_guard lock(m_sessionMutex);
        m_startTime = plat::MediaTime::invalid();
    }
    // Counted per recording.
    m_droppedFrames = 0;
    m_isRecording = true;
}

void FxMovieWriter::finishRecording()
{
    // Drains the waiting frames oldest first. A failure part way stops the drain, and the rest are
    // discarded.
    while (m_isRecording && m_assetWriter && !m_failed && !m_heldBackFrames.empty())
        appendHeldBackFrame();
    m_heldBackFrames.clear();
    m_isRecording = false;
    if (!m_assetWriter || m_failed)
        return;
    const auto status = m_assetWriter->status();
    // Unknown means writing never started because no sample came; finishWriting is still asked
    // for. A writer that has completed, been cancelled or failed is left alone.
    if (status != plat::AssetWriterStatus::Unknown && status != plat::AssetWriterStatus::Writing)
        return;
    if (!m_assetWriter->finishWriting())
        reportFailure(m_assetWriter->error().value_or(
            plat::mediaError(plat::kMediaErrorUnknown, "The movie could not be finished")));
}

bool FxMovieWriter::startWritingIfNeeded()
{
    // Failed, cancelled or completed writers give false here without a second report.
    if (m_assetWriter->status() != plat::AssetWriterStatus::Unknown)
        return m_assetWriter->status() == plat::AssetWriterStatus::Writing;
    if (m_assetWriter->startWriting())
        return true;
    reportFailure(m_assetWriter->error().value_or(plat::mediaError(plat::kMediaErrorUnknown, "Cannot start writing")));
    return false;
}

bool FxMovieWriter::startSessionIfNeeded(const plat::MediaTime& time, bool startsWriting)
{
    // Under m_sessionMutex the video and audio paths start one session: the first sample to
    // arrive, of either kind, fixes the start time.
    std::lock_guard lock(m_sessionMutex);
    if (m_startTime.isValid())
        return true;
    // With a ready callback, writing is started by enableSynchronizationCallbacks, so this path
    // does not start it.
    if (startsWriting && !startWritingIfNeeded())
        return false;
    // Synchronized, writing starts only with the ready callbacks.
    if (m_assetWriter->status() != plat::AssetWriterStatus::Writing)
        return false;
    m_assetWriter->startSessionAtSourceTime(time);
    m_startTime = time;
    return true;
}

void FxMovieWriter::enableSynchronizationCallbacks()
{
    if (!m_assetWriter || m_failed)
        return;
    std::weak_ptr<FxMovieWriter> weak = weak_from_this();
    if (m_videoInputReadyCallback) {
        // Writing must have started before the video input takes a ready request. If it cannot
        // start, audio gets no request either.
        if (!startWritingIfNeeded())
            return;
        m_assetWriterVideoInput->requestMediaDataWhenReadyOnMainQueue([weak] {
            if (auto writer = weak.lock())
                writer->callReadyCallback(true);
        });
    }
    if (m_audioInputReadyCallback && m_assetWriterAudioInput)
        m_assetWriterAudioInput->requestMediaDataWhenReadyOnMainQueue([weak] {
            if (auto writer = weak.lock())
                writer->callReadyCallback(false);
        });
}

void FxMovieWriter::callReadyCallback(bool video)
{
    // A copy: the callback may replace itself.
    auto callback = video ? m_videoInputReadyCallback : m_audioInputReadyCallback;
    const auto& input = video ? m_assetWriterVideoInput : m_assetWriterAudioInput;
    if (callback)
        callback();
    else if (input)
        input->markAsFinished();
}

void FxMovieWriter::newFrameReadyAtTime(const plat::MediaTime& frameTime)
{
    // Runs at most once per writer, since only this block sets m_readyForFirstFrame.
    if (!m_isRecording && !m_readyForFirstFrame && !m_failed && m_assetWriter && m_inputTextureForMovieRendering) {
        // A frame before the take (FxOutput::repeatLastFrameTo): the
        // framebuffers the take's frames are drawn into are made now, so the
        // first frame of a live take costs no more than the others.
        if (defersReadBack()) {
            FxOpenGLESContext::useImageProcessingContext();
            // Each of the kDrawingTargets framebuffers is created by drawing into it once, and the
            // target is then reset to the first.
            for (m_drawingTarget = 0; m_drawingTarget < kDrawingTargets; ++m_drawingTarget)
                renderAtInternalSize();
            m_drawingTarget = 0;
        } else {
            bindFramebufferHoldingFrame();
        }
        m_readyForFirstFrame = true;
    }
    if (!m_isRecording || !frameTime.isValid() || m_failed || !m_assetWriter)
        return;
    // A second frame with the same time is skipped, so no two samples share a timestamp.
    if (frameTime == m_previousFrameTime)
        return;
    // The session may start at this frame. If writing has not started, or failed, the frame is
    // dropped without being counted.
    if (!startSessionIfNeeded(frameTime, !m_videoInputReadyCallback))
        return;
    // The frames held back count as queued, as they would be had they been
    // appended when they came.
    const bool ready = isReadyForMoreFrames();
    // The oldest frame held back has had the time two frames took to come;
    // its target is the one this frame is drawn into.
    if (m_heldBackFrames.size() == kDrawingTargets - 1)
        appendHeldBackFrame();
    if (m_failed)
        return;
    // The waiting frame was already appended above, so only this frame is lost.
    if (!ready) {
        ++m_droppedFrames;
        plat::log("Had to drop a video frame");
        return;
    }
    // Without a pool the frame is skipped uncounted, and m_previousFrameTime keeps its old value.
    if (!m_assetWriterPixelBufferInput->pixelBufferPool())
        return;
    if (defersReadBack()) {
        FxOpenGLESContext::useImageProcessingContext();
        renderAtInternalSize();
        // Under way on the rasteriser while the main thread moves on.
        glFlush();
        // The time is queued with the target it was drawn into, and the target moves on round
        // robin.
        m_heldBackFrames.emplace_back(frameTime, m_drawingTarget);
        m_drawingTarget = (m_drawingTarget + 1) % kDrawingTargets;
    } else {
        bindFramebufferHoldingFrame();
        readBackAndAppend(frameTime);
    }
    m_previousFrameTime = frameTime;
}

bool FxMovieWriter::isReadyForMoreFrames() const
{
    // Frames still waiting are passed in, so the encoder counts them as queued.
    return m_assetWriterVideoInput
        && m_assetWriterVideoInput->isReadyForMoreMediaDataHolding(int(m_heldBackFrames.size()));
}

void FxMovieWriter::appendHeldBackFrame()
{
    if (m_heldBackFrames.empty())
        return;
    // Copied before the pop, which would invalidate a reference to the front.
    const auto [frameTime, target] = m_heldBackFrames.front();
    m_heldBackFrames.pop_front();
    FxOpenGLESContext::useImageProcessingContext();
    // readBackAndAppend reads whichever framebuffer is bound, so the frame's own target is bound
    // here.
    glBindFramebuffer(GL_FRAMEBUFFER, m_movieFramebuffers[target]);
    readBackAndAppend(frameTime);
}

void FxMovieWriter::readBackAndAppend(const plat::MediaTime& frameTime)
{
    auto pool = m_assetWriterPixelBufferInput->pixelBufferPool();
    if (!pool)
        return;
    auto pixelBuffer = pool->createPixelBuffer();
    {
        plat::PixelBufferLock lock(*pixelBuffer);
        // RGBA rows are width × 4 bytes, always a multiple of 4, so rows are packed without
        // padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const int width = wholePixels(m_videoSize.width);
        const int height = wholePixels(m_videoSize.height);
        if (pixelBuffer->pixelFormat() == plat::PixelFormat::I420) {
            // A few rows at a time, converted as they come, so no whole RGBA
            // copy of the frame is ever made.
            constexpr int kRowsPerStrip = 16;
            // Reused across frames: a width of 3840 takes 3840 × 4 × 16 = 245,760 bytes.
            m_readBackStrip.resize(static_cast<std::size_t>(width) * 4 * kRowsPerStrip);
            for (int row = 0; row < height; row += kRowsPerStrip) {
                // The last strip may be shorter. A height of 1080 gives 67 strips of 16 rows and a
                // final one of 8 rows (1080 − 1072).
                const int rows = std::min(kRowsPerStrip, height - row);
                glReadPixels(0, row, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, m_readBackStrip.data());
                plat::copyRGBARowsIntoI420(m_readBackStrip.data(), static_cast<std::size_t>(width) * 4, row, rows, *pixelBuffer);
            }
        } else {
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixelBuffer->baseAddress());
        }
    }
    // A refused append counts as a failure only when the asset writer has an error; otherwise it
    // is only logged.
    if (!m_assetWriterPixelBufferInput->appendPixelBuffer(pixelBuffer, frameTime)) {
        plat::logWarningf("Problem appending pixel buffer at time: %lld", static_cast<long long>(frameTime.value));
        if (auto error = m_assetWriter->error())
            reportFailure(*error);
    }
}

void FxMovieWriter::processAudioBuffer(const std::shared_ptr<plat::SampleBuffer>& sampleBuffer)
{
    if (!m_isRecording || !m_hasAudioTrack || m_failed || !m_assetWriterAudioInput || !sampleBuffer)
        return;
    // Sound can start the session when it arrives before the first frame.
    if (!startSessionIfNeeded(sampleBuffer->outputPresentationTimeStamp(), !m_audioInputReadyCallback))
        return;
    // Sound is dropped, not held back, when the input has no room.
    if (!m_assetWriterAudioInput->isReadyForMoreMediaData()) {
        plat::log("Had to drop an audio frame");
        return;
    }
    if (!m_assetWriterAudioInput->appendSampleBuffer(sampleBuffer))
        if (auto error = m_assetWriter->error())
            reportFailure(*error);
}

void FxMovieWriter::endProcessing()
{
    // The encoder's failure reaches the main queue only after a turn of it;
    // the end may come first.
    if (!m_failed && m_assetWriter && m_assetWriter->status() == plat::AssetWriterStatus::Failed)
        if (auto error = m_assetWriter->error())
            reportFailure(*error);
    if (m_failed) {
        deliverFailure();
        return;
    }
    // A completion block takes precedence over the delegate.
    if (m_completionBlock)
        m_completionBlock();
    else if (auto delegate = m_delegate.lock())
        delegate->movieRecordingCompleted();
}

void FxMovieWriter::reportFailure(const plat::Error& error)
{
    {
        std::lock_guard lock(m_failureMutex);
        // Only the first failure is kept; later ones return here under the lock.
        if (m_failed)
            return;
        m_failure = error;
        m_failed = true;
    }
    // Stops every later append before writing is cancelled.
    m_isRecording = false;
    plat::logErrorf("Error: %s", error.localizedDescription().c_str());
    if (m_assetWriter)
        m_assetWriter->cancelWriting();
    deliverFailureLater();
}

std::optional<plat::Error> FxMovieWriter::failure() const
{
    // Copied under the lock because reportFailure can run from the asset writer's failure handler.
    std::lock_guard lock(m_failureMutex);
    return m_failure;
}

bool FxMovieWriter::waitForRoom(plat::MediaType type, const std::atomic<bool>& stop)
{
    if (!m_assetWriter || m_failed || !startWritingIfNeeded())
        return false;
    const auto& input = type == plat::MediaType::Video ? m_assetWriterVideoInput : m_assetWriterAudioInput;
    // A missing input, such as no audio input, is reported as room so the caller goes on.
    if (!input)
        return true;
    // Woken as the encoder makes room; a stop is seen within the wait.
    while (!input->waitForReadiness(std::chrono::milliseconds(20)))
        if (stop || m_failed || m_assetWriter->status() != plat::AssetWriterStatus::Writing)
            return false;
    return !m_failed;
}

void FxMovieWriter::deliverFailureLater()
{
    // On the main queue, after whoever made this writer has had the chance
    // to say where failures go.
    plat::dispatchAsyncMain([weak = weak_from_this()] {
        if (auto writer = weak.lock())
            writer->deliverFailure();
    });
}

void FxMovieWriter::deliverFailure()
{
    plat::Error error;
    {
        std::lock_guard lock(m_failureMutex);
        // The lock and m_failureReported make the failure go out at most once.
        if (!m_failure || m_failureReported)
            return;
        // With neither a block nor a delegate yet, the failure is kept unreported; setFailureBlock
        // or setDelegate delivers it later.
        if (!m_failureBlock && !m_delegate.lock())
            return;
        m_failureReported = true;
        error = *m_failure;
    }
    if (m_failureBlock)
        m_failureBlock(error);
    else if (auto delegate = m_delegate.lock())
        delegate->movieRecordingFailedWithError(error);
}

void FxMovieWriter::setFailureBlock(std::function<void(const plat::Error&)> block)
{
    m_failureBlock = std::move(block);
    // A failure recorded before the block was set is delivered now, on the main queue.
    if (m_failed)
        deliverFailureLater();
}

void FxMovieWriter::setDelegate(std::weak_ptr<FxMovieWriterDelegate> delegate)
{
    m_delegate = std::move(delegate);
    if (m_failed)
        deliverFailureLater();
}

void FxMovieWriter::createDataFBO()
{
    // Made for the current m_drawingTarget, through references so the generated names land in the
    // arrays.
    GLuint& framebuffer = m_movieFramebuffers[m_drawingTarget];
    GLuint& renderbuffer = m_movieRenderbuffers[m_drawingTarget];
    glActiveTexture(GL_TEXTURE1);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, wholePixels(m_videoSize.width), wholePixels(m_videoSize.height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw plat::FatalError(plat::format("Incomplete filter FBO: %d", static_cast<int>(status)));
}

void FxMovieWriter::destroyDataFBO()
{
    // A frame held back in them goes with them.
    m_heldBackFrames.clear();
    for (int target = 0; target < kDrawingTargets; ++target) {
        // Targets never made are skipped, and the context is made current only when something is
        // deleted.
        if (!m_movieFramebuffers[target] && !m_movieRenderbuffers[target])
            continue;
        FxOpenGLESContext::useImageProcessingContext();
        if (m_movieFramebuffers[target]) {
            glDeleteFramebuffers(1, &m_movieFramebuffers[target]);
            m_movieFramebuffers[target] = 0;
        }
        if (m_movieRenderbuffers[target]) {
            glDeleteRenderbuffers(1, &m_movieRenderbuffers[target]);
            m_movieRenderbuffers[target] = 0;
        }
    }
}

void FxMovieWriter::setFilterFBO()
{
    // Made lazily at the first draw into each target.
    if (!m_movieFramebuffers[m_drawingTarget])
        createDataFBO();
    glBindFramebuffer(GL_FRAMEBUFFER, m_movieFramebuffers[m_drawingTarget]);
    glViewport(0, 0, wholePixels(m_videoSize.width), wholePixels(m_videoSize.height));
}

void FxMovieWriter::destroyInputReadFBO()
{
    if (!m_inputReadFramebuffer)
        return;
    FxOpenGLESContext::useImageProcessingContext();
    glDeleteFramebuffers(1, &m_inputReadFramebuffer);
    m_inputReadFramebuffer = 0;
    // The texture belongs to the producer, so it is only forgotten here, never deleted.
    m_inputReadTexture = 0;
}

void FxMovieWriter::bindFramebufferHoldingFrame()
{
    FxOpenGLESContext::useImageProcessingContext();
    const bool sameSize = wholePixels(m_inputSize.width) == wholePixels(m_videoSize.width)
        && wholePixels(m_inputSize.height) == wholePixels(m_videoSize.height);
    // Drawn instead of read directly when the sizes differ, there is no input texture, or only
    // part of the input is used.
    if (!sameSize || !m_inputTextureForMovieRendering || !m_inputRegion.isWhole()) {
        renderAtInternalSize();
        return;
    }
    // The frame is already the movie's size: read the producer's texture.
    if (!m_inputReadFramebuffer)
        glGenFramebuffers(1, &m_inputReadFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_inputReadFramebuffer);
    // The texture is attached again only when the producer's texture has changed.
    if (m_inputReadTexture != m_inputTextureForMovieRendering) {
        glFramebufferTexture2D(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_inputTextureForMovieRendering, 0);
        m_inputReadTexture = m_inputTextureForMovieRendering;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // A texture that cannot be read as it stands is drawn instead.
        m_inputReadTexture = 0;
        renderAtInternalSize();
    }
}

void FxMovieWriter::renderAtInternalSize()
{
    setFilterFBO();
    m_scalingProgram->use();
    // The quad covers every pixel, so nothing is cleared first.
    // Drawn upright as it comes: the rotation handed in is not applied.
    const auto textureCoordinates = m_inputRegion.quadCoordinates();
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, m_inputTextureForMovieRendering);
    glUniform1i(m_scalingInputTextureUniform, 4);
    glVertexAttribPointer(
        static_cast<GLuint>(m_scalingPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, fxFullFrameQuad().data());
    glVertexAttribPointer(
        static_cast<GLuint>(m_scalingTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates.data());
    // A whole frame of the movie's size is copied texel for texel.
    const bool texelForPixel = m_inputRegion.isWhole() && wholePixels(m_inputSize.width) == wholePixels(m_videoSize.width)
        && wholePixels(m_inputSize.height) == wholePixels(m_videoSize.height);
    // Nearest sampling is chosen only for a whole input of the movie's size, which copies texel
    // for pixel; other inputs are scaled.
    FxNearestTexelReads nearest(GL_TEXTURE4, m_inputTextureForMovieRendering, texelForPixel);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
