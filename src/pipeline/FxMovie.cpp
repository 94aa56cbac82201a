#include "src/pipeline/FxMovie.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxRotation.hpp"

#include <chrono>
#include <utility>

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
    m_synchronizedMovieWriter = movieWriter;
    if (movieWriter)
        movieWriter->setEncodingLiveVideo(false);
}

namespace {

// Enough to ride out a slow frame; each is a whole BGRA picture.
constexpr std::size_t kFramesDecodedAhead = 3;

// The rotation mode that draws a frame of the track as it is shown.
int rotationShowing(const plat::AffineTransform& transform)
{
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
    m_videoEncodingIsFinished = false;
    m_audioEncodingIsFinished = true;
    m_failed = false;
    m_cancelled = false;
    m_endProcessingSent = false;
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
    m_cancelled = true;
    if (m_reader)
        m_reader->cancelReading();
    if (auto readAhead = videoReadAhead())
        readAhead->stop();
    if (m_synchronizedMovieWriter) {
        m_synchronizedMovieWriter->setVideoInputReadyCallback(nullptr);
        m_synchronizedMovieWriter->setAudioInputReadyCallback(nullptr);
    }
}

std::shared_ptr<plat::TrackOutputReadAhead> FxMovie::videoReadAhead() const
{
    std::lock_guard lock(m_readAheadMutex);
    return m_videoReadAhead;
}

void FxMovie::processAsset(const std::shared_ptr<plat::Asset>& asset)
{
    if (m_cancelled)
        return;
    plat::Error error;
    asset->statusOfTracks(&error);
    auto reader = plat::AssetReader::create(asset, &error);
    const auto videoTracks = asset->tracksWithMediaType(plat::MediaType::Video);
    if (reader && videoTracks.empty())
        error = plat::mediaError(plat::kMediaErrorFileFormatNotRecognized, "The movie has no video track");
    if (!reader || videoTracks.empty()) {
        plat::logErrorf("Error reading from file at URL: %s", url().c_str());
        return fail(error);
    }
    auto videoOutput = plat::AssetReaderTrackOutput::create(
        videoTracks.front(), plat::AssetReaderOutputSettings { plat::PixelFormat::BGRA32 });
    if (reader->canAddOutput(videoOutput))
        reader->addOutput(videoOutput);
    std::shared_ptr<plat::AssetReaderTrackOutput> audioOutput;
    const auto audioTracks = asset->tracksWithMediaType(plat::MediaType::Audio);
    if (!audioTracks.empty() && audioEncodingTarget()) {
        audioOutput = plat::AssetReaderTrackOutput::create(audioTracks.front(), std::nullopt);
        if (reader->canAddOutput(audioOutput)) {
            m_audioEncodingIsFinished = false;
            reader->addOutput(audioOutput);
        } else {
            audioOutput.reset();
        }
    }
    if (reader->outputs().empty() || !reader->startReading()) {
        plat::logErrorf("Error reading from file at URL: %s", url().c_str());
        return fail(reader->error().value_or(
            plat::mediaError(plat::kMediaErrorDecodeFailed, "The movie's video cannot be decoded")));
    }
    auto readAhead = reader->outputs().front() == videoOutput
        ? std::make_shared<plat::TrackOutputReadAhead>(reader, videoOutput, kFramesDecodedAhead)
        : nullptr;

    // Handed over on the main thread, where a cancel comes from: either it
    // finds them, or they find it.
    std::shared_ptr<plat::TrackOutputReadAhead> replaced;
    runSynchronouslyOnMainQueue([&] {
        if (m_cancelled) {
            reader->cancelReading();
            return;
        }
        m_reader = reader;
        m_frameRotation = rotationShowing(videoTracks.front().preferredTransform);
        std::lock_guard lock(m_readAheadMutex);
        replaced = std::exchange(m_videoReadAhead, readAhead);
    });
    replaced.reset();
    if (m_cancelled)
        return;

    if (m_synchronizedMovieWriter) {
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
        if (!m_videoEncodingIsFinished)
            readNextVideoFrameFromOutput(videoOutput);
        if (audioOutput && !m_audioEncodingIsFinished)
            readNextAudioSampleFromOutput(audioOutput);
    }
    if (reader->status() == plat::AssetReaderStatus::Failed)
        fail(*reader->error());
}

void FxMovie::readNextVideoFrameFromOutput(const std::shared_ptr<plat::AssetReaderTrackOutput>& readerVideoTrackOutput)
{
    if (!m_reader || m_failed || m_cancelled)
        return;
    auto readAhead = videoReadAhead();
    if (readAhead && readAhead->output() != readerVideoTrackOutput)
        readAhead.reset();
    // Decoded ahead, frames may still wait after the reader has read its last.
    if (!m_videoEncodingIsFinished && (readAhead || m_reader->status() == plat::AssetReaderStatus::Reading)) {
        auto sample = readAhead ? readAhead->next() : readerVideoTrackOutput->copyNextSampleBuffer();
        if (sample) {
            runSynchronouslyOnMainQueue([&] {
                if (!m_cancelled)
                    processMovieFrame(sample);
            });
            return;
        }
    }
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
    if (m_audioEncodingIsFinished || !readerAudioTrackOutput || !m_reader) {
        finishAudio();
        return;
    }
    if (m_failed)
        return;
    if (auto sample = readerAudioTrackOutput->copyNextSampleBuffer()) {
        if (auto target = audioEncodingTarget())
            target->processAudioBuffer(sample);
    } else if (m_reader->status() == plat::AssetReaderStatus::Failed) {
        fail(*m_reader->error());
    } else if (m_reader->status() != plat::AssetReaderStatus::Cancelled) {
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
    if (!plat::RunLoop::isMainThread()) {
        runSynchronouslyOnMainQueue([this] { endProcessing(); });
        return;
    }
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
    if (m_cancelled || m_failed.exchange(true))
        return;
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

void FxMovie::processMovieFrame(const std::shared_ptr<plat::SampleBuffer>& movieSampleBuffer)
{
    const auto& pixels = movieSampleBuffer ? movieSampleBuffer->imageBuffer() : nullptr;
    if (!pixels)
        return;
    const auto startTime = std::chrono::steady_clock::now();
    const plat::Size frameSize { double(pixels->width()), double(pixels->height()) };
    const plat::MediaTime frameTime = movieSampleBuffer->outputPresentationTimeStamp();
    {
        // Unlocked on every way out, a frame that stops the graph included.
        plat::PixelBufferLock lock(*pixels);
        FxOpenGLESContext::useImageProcessingContext();
        m_uploader.upload(*pixels, m_outputTexture);
        // A movie shown as stored tells its targets nothing of rotation.
        if (m_frameRotation != kFxNoRotation) {
            const auto& targets = this->targets();
            const auto& indices = targetTextureIndices();
            for (std::size_t i = 0; i < targets.size(); ++i)
                targets[i]->setInputRotation(m_frameRotation, indices[i]);
        }
        informTargetsAboutNewFrame(frameSize, frameTime, false);
    }
    if (m_runBenchmark) {
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - startTime;
        plat::logf("Current frame time : %f ms", elapsed.count());
    }
}
