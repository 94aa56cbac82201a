/*
 * Reads a movie file and feeds its decoded frames to the graph's targets and its sound to the
 * audio encoding target. It runs in one of three ways: free-running in the track-load callback
 * after startProcessing, pulled by a synchronized writer's ready callbacks, or on the caller's
 * thread in processOnThisThread. open builds the reader, the first video track's output, an audio
 * output only when a target wants it, and, for frames not too large, a read-ahead. The two
 * finished flags decide when endProcessing tells the targets, at most once per run and never after
 * a failure or a cancel.
 */
#include "src/pipeline/FxMovie.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxRotation.hpp"

#include <chrono>
#include <utility>

// Handed out in a shared_ptr because startProcessing and processAsset call shared_from_this, which
// needs an owner to exist already.
std::shared_ptr<FxMovie> FxMovie::create(const std::filesystem::path& url)
{
    return std::shared_ptr<FxMovie>(new FxMovie(url));
}

FxMovie::FxMovie(const std::filesystem::path& url)
    : m_url(url)
{
}

std::filesystem::path FxMovie::url() const
{
    // open also reads the path on the loading thread, hence the lock; a copy is returned so it
    // outlives the lock.
    std::lock_guard lock(m_urlMutex);
    return m_url;
}

void FxMovie::setUrl(const std::filesystem::path& url)
{
    std::lock_guard lock(m_urlMutex);
    m_url = url;
}

void FxMovie::enableSynchronizedEncodingUsingMovieWriter(const std::shared_ptr<FxMovieWriter>& movieWriter)
{
    // A null writer turns synchronized encoding off, and processAsset then runs its own loop.
    m_synchronizedMovieWriter = movieWriter;
    if (movieWriter)
        movieWriter->setEncodingLiveVideo(false);
}

namespace {

// Enough to ride out a slow frame; each is a whole BGRA picture.
constexpr std::size_t kFramesDecodedAhead = 3;
// Frames above this many pixels get one frame ahead: 3840 × 2160 = 8,294,400 does, while 1920 ×
// 1080 = 2,073,600 keeps three.
constexpr double kMostPixelsReadFewAhead = 1920.0 * 1088.0;

// The rotation mode that draws a frame of the track as it is shown.
int rotationShowing(const plat::AffineTransform& transform)
{
    // Only exact entries match, so a scaled or odd-angled transform draws unrotated; (a, b, c) =
    // (0, 1, −1) gives kFxRotateRight.
    if (transform.a == 0 && transform.b == 1 && transform.c == -1)
        return kFxRotateRight;
    if (transform.a == 0 && transform.b == -1 && transform.c == 1)
        return kFxRotateLeft;
    if (transform.a == -1 && transform.d == -1 && transform.b == 0)
        return kFxRotate180;
    return kFxNoRotation;
}

}

void FxMovie::startProcessing()
{
    // Audio counts as finished until open adds an audio output, so a movie without sound, or with
    // no audio target, ends on video alone.
    m_videoEncodingIsFinished = false;
    m_audioEncodingIsFinished = true;
    m_failed = false;
    m_cancelled = false;
    m_endProcessingSent = false;
    // The asset is made from the path as it is now; a later setUrl does not touch this run.
    auto asset = plat::Asset::createWithURL(url());
    // The movie keeps itself alive while the file is opened and, free-running,
    // read; it is let go on the main thread, where its texture lives.
    auto self = std::static_pointer_cast<FxMovie>(shared_from_this());
    asset->loadTracksAsynchronously([self, asset]() mutable {
        self->processAsset(asset);
        plat::dispatchAsyncMain([self = std::move(self)] {});
    });
}

void FxMovie::cancelProcessing()
{
    // Set first: the loading thread checks it between steps and at the main-queue handover, so a
    // cancel that comes before m_reader is set still stops the run.
    m_cancelled = true;
    if (m_reader)
        m_reader->cancelReading();
    // Taken under its mutex, so the read-ahead current at this moment is the one stopped.
    if (auto readAhead = videoReadAhead())
        readAhead->stop();
    if (m_synchronizedMovieWriter) {
        m_synchronizedMovieWriter->setVideoInputReadyCallback(nullptr);
        m_synchronizedMovieWriter->setAudioInputReadyCallback(nullptr);
    }
}

std::shared_ptr<plat::TrackOutputReadAhead> FxMovie::videoReadAhead() const
{
    // Returns a copy of the pointer, so the caller keeps the read-ahead alive even if processAsset
    // swaps it out.
    std::lock_guard lock(m_readAheadMutex);
    return m_videoReadAhead;
}

std::optional<FxMovie::OpenedMovie> FxMovie::open(plat::Asset& asset, plat::Error& error)
{
    // Any error from loading the tracks stays in `error` unless a later step overwrites it.
    asset.statusOfTracks(&error);
    auto reader = plat::AssetReader::create(asset.shared_from_this(), &error);
    const auto videoTracks = asset.tracksWithMediaType(plat::MediaType::Video);
    // A reader that opened a file with no video gets a format error; a reader that failed to open
    // keeps the error create gave.
    if (reader && videoTracks.empty())
        error = plat::mediaError(plat::kMediaErrorFileFormatNotRecognized, "The movie has no video track");
    if (!reader || videoTracks.empty()) {
        plat::logErrorf("Error reading from file at URL: %s", url().c_str());
        return std::nullopt;
    }
    OpenedMovie opened;
    opened.reader = reader;
    // Only the first video track is read, and its transform sets the rotation for the whole run.
    opened.frameRotation = rotationShowing(videoTracks.front().preferredTransform);
    opened.frameSize = videoTracks.front().naturalSize;
    // The largest frames stay as decoded until the upload, which turns them
    // into BGRA a few rows at a time: a whole BGRA copy would outweigh them.
    const bool heldOneAtATime = plat::framesHeldOneAtATime(int(opened.frameSize.width), int(opened.frameSize.height));
    opened.videoOutput = plat::AssetReaderTrackOutput::create(videoTracks.front(),
        plat::AssetReaderOutputSettings { heldOneAtATime ? plat::PixelFormat::I420 : plat::PixelFormat::BGRA32 });
    // An output that cannot be added is not read; with no outputs at all, reading fails below.
    if (reader->canAddOutput(opened.videoOutput))
        reader->addOutput(opened.videoOutput);
    const auto audioTracks = asset.tracksWithMediaType(plat::MediaType::Audio);
    if (!audioTracks.empty() && audioEncodingTarget()) {
        opened.audioOutput = plat::AssetReaderTrackOutput::create(audioTracks.front(), std::nullopt);
        if (reader->canAddOutput(opened.audioOutput)) {
            // Cleared only once the output is really added, so the run waits for sound only when
            // some will come.
            m_audioEncodingIsFinished = false;
            reader->addOutput(opened.audioOutput);
        } else {
            opened.audioOutput.reset();
        }
    }
    if (reader->outputs().empty() || !reader->startReading()) {
        plat::logErrorf("Error reading from file at URL: %s", url().c_str());
        // Uses the reader's own error when it has one, otherwise a generic decode error.
        error = reader->error().value_or(plat::mediaError(plat::kMediaErrorDecodeFailed, "The movie's video cannot be decoded"));
        return std::nullopt;
    }
    // A few whole frames ahead ride out a slow one; frames larger than full
    // HD weigh so much that one ahead is all the memory can spare, and
    // beyond UHD none: each is decoded when it is wanted.
    const int width = int(opened.frameSize.width);
    const int height = int(opened.frameSize.height);
    // The first output is the video one only if it was added; otherwise no read-ahead is made.
    if (reader->outputs().front() == opened.videoOutput && !heldOneAtATime)
        opened.readAhead = std::make_shared<plat::TrackOutputReadAhead>(
            reader, opened.videoOutput, double(width) * height > kMostPixelsReadFewAhead ? 1 : kFramesDecodedAhead);
    return opened;
}

void FxMovie::processAsset(const std::shared_ptr<plat::Asset>& asset)
{
    // A cancel before the tracks loaded ends the run without a failure report.
    if (m_cancelled)
        return;
    plat::Error error;
    auto opened = open(*asset, error);
    if (!opened)
        return fail(error);
    auto reader = opened->reader;
    auto videoOutput = opened->videoOutput;
    auto audioOutput = opened->audioOutput;
    auto readAhead = opened->readAhead;

    // Handed over on the main thread, where a cancel comes from: either it
    // finds them, or they find it.
    std::shared_ptr<plat::TrackOutputReadAhead> replaced;
    runSynchronouslyOnMainQueue([&] {
        if (m_cancelled) {
            reader->cancelReading();
            return;
        }
        m_reader = reader;
        m_frameRotation = opened->frameRotation;
        std::lock_guard lock(m_readAheadMutex);
        replaced = std::exchange(m_videoReadAhead, readAhead);
    });
    // The read-ahead this one replaces is released here, on the loading thread, not inside the
    // main-queue block.
    replaced.reset();
    if (m_cancelled)
        return;

    if (m_synchronizedMovieWriter) {
        // The writer's callbacks hold weak pointers, so they keep neither the movie nor the writer
        // alive, and a callback that finds the movie gone removes itself.
        std::weak_ptr<FxMovie> weakMovie = std::static_pointer_cast<FxMovie>(shared_from_this());
        std::weak_ptr<FxMovieWriter> weakWriter = m_synchronizedMovieWriter;
        runSynchronouslyOnMainQueue([&] {
            if (m_cancelled)
                return;
            // A movie let go mid-way has nothing more to give.
            m_synchronizedMovieWriter->setVideoInputReadyCallback([weakMovie, weakWriter, videoOutput] {
                if (auto movie = weakMovie.lock())
                    movie->readNextVideoFrameFromOutput(videoOutput);
                else if (auto writer = weakWriter.lock())
                    writer->setVideoInputReadyCallback(nullptr);
            });
            m_synchronizedMovieWriter->setAudioInputReadyCallback([weakMovie, weakWriter, audioOutput] {
                if (auto movie = weakMovie.lock())
                    movie->readNextAudioSampleFromOutput(audioOutput);
                else if (auto writer = weakWriter.lock())
                    writer->setAudioInputReadyCallback(nullptr);
            });
            m_synchronizedMovieWriter->enableSynchronizationCallbacks();
        });
        return;
    }

    // Frames decoded ahead outlast the reader's own reading, so the run
    // goes on until both tracks are finished, not while the reader reads.
    while (!m_failed && !m_cancelled && reader->status() != plat::AssetReaderStatus::Cancelled
        && !(m_videoEncodingIsFinished && m_audioEncodingIsFinished)) {
        // Each turn reads at most one frame and one sound sample, and the frame is rendered on the
        // main queue before the turn goes on.
        if (!m_videoEncodingIsFinished)
            readNextVideoFrameFromOutput(videoOutput);
        if (audioOutput && !m_audioEncodingIsFinished)
            readNextAudioSampleFromOutput(audioOutput);
    }
    // fail does nothing if a failure was already reported or the run was cancelled.
    if (reader->status() == plat::AssetReaderStatus::Failed)
        fail(*reader->error());
}

void FxMovie::readNextVideoFrameFromOutput(const std::shared_ptr<plat::AssetReaderTrackOutput>& readerVideoTrackOutput)
{
    // m_reader is null until processAsset's handover, so a callback that comes early does nothing.
    if (!m_reader || m_failed || m_cancelled)
        return;
    auto readAhead = videoReadAhead();
    // A read-ahead built for another output is ignored, and the output is read directly.
    if (readAhead && readAhead->output() != readerVideoTrackOutput)
        readAhead.reset();
    // Decoded ahead, frames may still wait after the reader has read its last.
    if (!m_videoEncodingIsFinished && (readAhead || m_reader->status() == plat::AssetReaderStatus::Reading)) {
        auto sample = readAhead ? readAhead->next() : readerVideoTrackOutput->copyNextSampleBuffer();
        if (sample) {
            // Rendered on the main queue, and skipped if a cancel arrives before the block runs.
            runSynchronouslyOnMainQueue([&] {
                if (!m_cancelled)
                    processMovieFrame(sample);
            });
            return;
        }
    }
    // With no sample, a failed reader is reported, a cancel ends quietly, and otherwise the video
    // is marked finished. A later call reaches finishVideo again only when the reader has
    // completed or a writer is synchronized; endProcessing's flag keeps the targets from hearing
    // twice.
    const auto status = m_reader->status();
    if (status == plat::AssetReaderStatus::Failed)
        fail(*m_reader->error());
    else if (m_cancelled || status == plat::AssetReaderStatus::Cancelled)
        return;
    else if (status == plat::AssetReaderStatus::Completed || !m_videoEncodingIsFinished || m_synchronizedMovieWriter)
        finishVideo();
}

void FxMovie::readNextAudioSampleFromOutput(const std::shared_ptr<plat::AssetReaderTrackOutput>& readerAudioTrackOutput)
{
    if (m_cancelled)
        return;
    // With no output or no reader, there is no sound to wait for.
    if (m_audioEncodingIsFinished || !readerAudioTrackOutput || !m_reader) {
        finishAudio();
        return;
    }
    if (m_failed)
        return;
    // Sound goes to the target on the calling thread, not through the main queue.
    if (auto sample = readerAudioTrackOutput->copyNextSampleBuffer()) {
        if (auto target = audioEncodingTarget())
            target->processAudioBuffer(sample);
    } else if (m_reader->status() == plat::AssetReaderStatus::Failed) {
        fail(*m_reader->error());
    } else if (m_reader->status() != plat::AssetReaderStatus::Cancelled) {
        // An empty read ends the sound unless the reader was cancelled.
        finishAudio();
    }
}

void FxMovie::finishVideo()
{
    m_videoEncodingIsFinished = true;
    // Synchronized, the writer's video input asks no more.
    if (m_synchronizedMovieWriter && plat::RunLoop::isMainThread())
        m_synchronizedMovieWriter->setVideoInputReadyCallback(nullptr);
    // The sound may run past the last frame; the run ends when both are read.
    if (m_audioEncodingIsFinished)
        endProcessing();
}

void FxMovie::finishAudio()
{
    m_audioEncodingIsFinished = true;
    if (m_synchronizedMovieWriter && plat::RunLoop::isMainThread())
        m_synchronizedMovieWriter->setAudioInputReadyCallback(nullptr);
    if (m_videoEncodingIsFinished)
        endProcessing();
}

void FxMovie::endProcessing()
{
    // Runs again on the main queue and waits, so endProcessing tells targets only on the main
    // thread.
    if (!plat::RunLoop::isMainThread()) {
        runSynchronouslyOnMainQueue([this] { endProcessing(); });
        return;
    }
    // Sends at most once per run, and not at all after a failure or cancel.
    if (m_endProcessingSent || m_failed || m_cancelled)
        return;
    m_endProcessingSent = true;
    // Copies: a target may rewire the graph when told.
    auto targets = this->targets();
    for (auto& target : targets)
        target->endProcessing();
    if (m_synchronizedMovieWriter) {
        m_synchronizedMovieWriter->setVideoInputReadyCallback(nullptr);
        m_synchronizedMovieWriter->setAudioInputReadyCallback(nullptr);
    }
}

void FxMovie::fail(const plat::Error& error)
{
    // exchange lets only the first failure through; a cancelled run reports none.
    if (m_cancelled || m_failed.exchange(true))
        return;
    // Capturing `error` by reference holds because the block runs before fail returns.
    runSynchronouslyOnMainQueue([&] {
        if (m_synchronizedMovieWriter) {
            m_synchronizedMovieWriter->setVideoInputReadyCallback(nullptr);
            m_synchronizedMovieWriter->setAudioInputReadyCallback(nullptr);
            m_synchronizedMovieWriter->reportFailure(error);
        }
        if (m_failureBlock)
            m_failureBlock(error);
    });
}

std::optional<plat::Error> FxMovie::processOnThisThread(
    FxMovieWriter& writer, const std::atomic<bool>& stop, const std::function<void()>& afterEachFrame)
{
    // Starts from the same fresh state as startProcessing, but everything here, rendering
    // included, runs on the calling thread, and no read-ahead is handed to m_videoReadAhead.
    m_videoEncodingIsFinished = false;
    m_audioEncodingIsFinished = true;
    m_failed = false;
    m_cancelled = false;
    m_endProcessingSent = false;
    writer.setEncodingLiveVideo(false);
    auto asset = plat::Asset::createWithURL(url());
    plat::Error error;
    auto opened = open(*asset, error);
    if (!opened)
        return error;
    m_reader = opened->reader;
    m_frameRotation = opened->frameRotation;
    const auto readerFailure = [&]() -> std::optional<plat::Error> {
        if (m_reader->status() == plat::AssetReaderStatus::Failed)
            return m_reader->error().value_or(plat::mediaError(plat::kMediaErrorDecodeFailed, "The movie cannot be read"));
        return std::nullopt;
    };
    // Sound and picture go in the order of their times, so that neither of
    // the writer's inputs waits long for the other.
    std::shared_ptr<plat::SampleBuffer> frame;
    std::shared_ptr<plat::SampleBuffer> sound;
    const auto nextFrame = [&] {
        return opened->readAhead ? opened->readAhead->next() : opened->videoOutput->copyNextSampleBuffer();
    };
    // True from the start when the video output was not added, so only sound is read.
    bool videoRead = m_reader->outputs().front() != opened->videoOutput;
    bool audioRead = !opened->audioOutput;
    bool audioInputFinished = false;
    while (!stop) {
        // At most one frame and one sound sample are held; each is refilled only after it has been
        // sent.
        if (!videoRead && !frame && !(frame = nextFrame()))
            videoRead = true;
        if (!audioRead && !sound && !(sound = opened->audioOutput->copyNextSampleBuffer()))
            audioRead = true;
        // The writer waits for sound to close each fragment unless told
        // none comes: a movie without any would be written only at its end.
        if (audioRead && !sound && !std::exchange(audioInputFinished, true))
            if (const auto& input = writer.assetWriterAudioInput())
                input->markAsFinished();
        if (auto failure = readerFailure())
            return failure;
        if (!frame && !sound)
            break;
        // Ties go to video: sound at 1.00 s and a frame at 1.02 s send the sound first, but both
        // at 1.00 s send the frame.
        const bool soundFirst = sound && (!frame || sound->outputPresentationTimeStamp() < frame->outputPresentationTimeStamp());
        // A false wait ends the loop; a writer failure is returned below, and a stop returns
        // nothing.
        if (!writer.waitForRoom(soundFirst ? plat::MediaType::Audio : plat::MediaType::Video, stop))
            break;
        if (soundFirst) {
            if (auto target = audioEncodingTarget())
                target->processAudioBuffer(std::exchange(sound, nullptr));
        } else {
            processMovieFrame(std::exchange(frame, nullptr));
            if (afterEachFrame)
                afterEachFrame();
        }
    }
    opened->readAhead.reset();
    if (writer.hasFailed())
        return writer.failure();
    // Stopped early: no error is returned, and targets are not told the run has ended.
    if (stop)
        return std::nullopt;
    // The flags are set and the targets told on this thread, because endProcessing would hop to
    // the main queue; m_endProcessingSent keeps a later endProcessing silent.
    m_videoEncodingIsFinished = true;
    m_audioEncodingIsFinished = true;
    m_endProcessingSent = true;
    auto targets = this->targets();
    for (auto& target : targets)
        target->endProcessing();
    return std::nullopt;
}

void FxMovie::processMovieFrame(const std::shared_ptr<plat::SampleBuffer>& movieSampleBuffer)
{
    // A sample with no picture is dropped, with no upload and no notice to targets.
    const auto& pixels = movieSampleBuffer ? movieSampleBuffer->imageBuffer() : nullptr;
    if (!pixels)
        return;
    const auto startTime = std::chrono::steady_clock::now();
    const plat::Size frameSize { double(pixels->width()), double(pixels->height()) };
    const plat::MediaTime frameTime = movieSampleBuffer->outputPresentationTimeStamp();
    {
        // Unlocked on every way out, a frame that stops the graph included.
        plat::PixelBufferLock lock(*pixels);
        // The image processing context is made current on whatever thread this runs on, before the
        // upload.
        FxOpenGLESContext::useImageProcessingContext();
        m_uploader.upload(*pixels, m_outputTexture);
        // A movie shown as stored tells its targets nothing of rotation.
        if (m_frameRotation != kFxNoRotation) {
            // Rotation is sent before every frame, to each target at its own slot.
            const auto& targets = this->targets();
            const auto& indices = targetTextureIndices();
            for (std::size_t i = 0; i < targets.size(); ++i)
                targets[i]->setInputRotation(m_frameRotation, indices[i]);
        }
        // The size comes from the decoded picture, not the track's natural size.
        informTargetsAboutNewFrame(frameSize, frameTime, false);
    }
    if (m_runBenchmark) {
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - startTime;
        plat::logf("Current frame time : %f ms", elapsed.count());
    }
}
