/*
 * Drives a movie from appended samples to a named file. AssetWriterInput calls on any thread are
 * checked, stamped and counted under m_mutex, then posted by track index to the serial encoding
 * queue. There each track's encoder turns samples into packets that packetSink hands to the
 * MovieMuxer. Status moves from Unknown to Writing, then to one of Completed, Failed or Cancelled,
 * and every queued step checks it first. m_muxer, m_published and each Track's encoder fields are
 * touched only on that queue, so naming and removing the file need no lock.
 */
#include "platform/media/AssetWriter.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/MemoryReturn.hpp"
#include "platform/media/AacTrackEncoder.hpp"
#include "platform/media/H264TrackEncoder.hpp"
#include "platform/media/MovieMuxer.hpp"
#include "platform/media/PassthroughTrackEncoder.hpp"
#include "platform/media/UnfinishedMovies.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace plat {

using namespace ffmpeg;

// Created in addInput, one for each input. Queued work refers to a track by its index in m_tracks,
// which stops changing once writing starts because inputs can only be added before that.
struct AssetWriter::Track {
    // First, so it outlasts the encoder and the frames it frees.
    std::optional<PromptMemoryReturn> promptMemoryReturn;
    std::shared_ptr<AssetWriterInput> input;

    // Under the writer's mutex.
    int queuedSamples { 0 };
    // The last accepted time, in the track's own time base; append refuses any time that is not
    // later than it.
    std::optional<std::int64_t> lastTime;
    // Passthrough audio only: the format of the first accepted sample, which every later sample
    // must match.
    std::optional<AudioFormat> storedFormat;

    // Encoding queue only.
    std::unique_ptr<MovieTrackEncoder> encoder;
    std::size_t muxerTrack { 0 };
    // Set once the muxer has the track's format, either when the file is opened or, for an encoder
    // that learns it late, on its first packet.
    bool formatGiven { false };
    // Once set, encode skips samples for the track and finishTrack does nothing.
    bool ended { false };
};

std::shared_ptr<AssetWriter> AssetWriter::create(
    const std::filesystem::path& outputURL, const std::string& fileType, Error* error)
{
    // Only kFileTypeQuickTimeMovie is accepted; anything else throws rather than returning
    // nothing.
    if (fileType != kFileTypeQuickTimeMovie)
        throw Exception(Exception::kInvalidArgument, plat::format("unsupported file type %s", fileType.c_str()));
    Error fileError;
    std::error_code existsError;
    // An existing output is reported as EEXIST before the unfinished name is tried. Both that case
    // and a taken unfinished name then map to kMediaErrorFileAlreadyExists, and any other failure
    // maps to kMediaErrorUnknown.
    if (std::filesystem::exists(outputURL, existsError))
        fileError = posixError(EEXIST, outputURL);
    if (fileError.code || !createFileExclusively(unfinishedMoviePath(outputURL), &fileError)) {
        if (error) {
            const auto code = fileError.code == EEXIST ? kMediaErrorFileAlreadyExists : kMediaErrorUnknown;
            *error = mediaError(code, plat::format("Cannot save %s", outputURL.c_str()), fileError);
        }
        return nullptr;
    }
    return std::shared_ptr<AssetWriter>(new AssetWriter(outputURL, fileType));
}

AssetWriter::AssetWriter(std::filesystem::path outputURL, std::string fileType)
    : m_outputURL(std::move(outputURL))
    , m_fileType(std::move(fileType))
    , m_unfinishedURL(unfinishedMoviePath(m_outputURL))
    , m_encodingQueue(std::make_unique<DispatchQueue>("plat.AssetWriter.encoding"))
{
}

AssetWriter::~AssetWriter()
{
    // Run synchronously on the queue, so every task posted earlier finishes first. Any task still
    // holding this would otherwise outlive the writer.
    m_encodingQueue->sync([this] {
        bool unfinished = false;
        {
            std::lock_guard lock(m_mutex);
            unfinished = m_status == AssetWriterStatus::Unknown || m_status == AssetWriterStatus::Writing;
            if (unfinished)
                m_status = AssetWriterStatus::Cancelled;
        }
        // Let go of unfinished, the writer counts as cancelled and its file
        // goes; only a crash leaves an unfinished movie (fragmented, it plays
        // up to its last complete fragment).
        if (unfinished)
            discardFile();
        // Encoders are released on the queue they were used on, before the Track and its
        // promptMemoryReturn go.
        for (auto& track : m_tracks)
            track->encoder.reset();
    });
    // The queue is stopped here, while every member it might touch still exists.
    m_encodingQueue.reset();
}

void AssetWriter::setMetadata(std::vector<MetadataItem> items)
{
    std::lock_guard lock(m_mutex);
    // Ignored once writing has started; the muxer is built from m_metadata at that point.
    if (m_status == AssetWriterStatus::Unknown)
        m_metadata = std::move(items);
}

void AssetWriter::setMovieFragmentInterval(const MediaTime& interval)
{
    std::lock_guard lock(m_mutex);
    if (m_status == AssetWriterStatus::Unknown)
        m_movieFragmentInterval = interval;
}

bool AssetWriter::keepsUnfinishedNameUntilFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_keepsUnfinishedNameUntilFinished;
}

void AssetWriter::setKeepsUnfinishedNameUntilFinished(bool keeps)
{
    std::lock_guard lock(m_mutex);
    if (m_status == AssetWriterStatus::Unknown)
        m_keepsUnfinishedNameUntilFinished = keeps;
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const
{
    std::lock_guard lock(m_mutex);
    // A null input is refused, as is any call after writing started, or an input that is already
    // bound to a writer, this one or another.
    if (!input || m_status != AssetWriterStatus::Unknown || input->m_writer.lock())
        return false;
    // One track per media type, so a writer holds at most one video and one audio input.
    return std::none_of(m_tracks.begin(), m_tracks.end(),
        [&](const auto& track) { return track->input->mediaType() == input->mediaType(); });
}

void AssetWriter::addInput(const std::shared_ptr<AssetWriterInput>& input)
{
    if (!canAddInput(input))
        throw Exception(Exception::kInvalidArgument, "the input cannot be added to this writer");
    std::lock_guard lock(m_mutex);
    auto track = std::make_unique<Track>();
    track->input = input;
    // Very large video frames get a PromptMemoryReturn that lives as long as the track.
    if (const auto& video = input->videoOutputSettings(); video && framesHeldOneAtATime(video->width, video->height))
        track->promptMemoryReturn.emplace();
    m_tracks.push_back(std::move(track));
    // A weak link, so an input never keeps its writer alive.
    input->m_writer = weak_from_this();
}

std::vector<std::shared_ptr<AssetWriterInput>> AssetWriter::inputs() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<AssetWriterInput>> inputs;
    for (const auto& track : m_tracks)
        inputs.push_back(track->input);
    return inputs;
}

// Identity search; callers hold m_mutex.
AssetWriter::Track* AssetWriter::trackFor(const AssetWriterInput& input)
{
    for (auto& track : m_tracks)
        if (track->input.get() == &input)
            return track.get();
    return nullptr;
}

const AssetWriter::Track* AssetWriter::trackFor(const AssetWriterInput& input) const
{
    return const_cast<AssetWriter*>(this)->trackFor(input);
}

bool AssetWriter::startWriting()
{
    // Writing starts at once. The file's muxer and the encoders are opened
    // on the queue, ahead of every sample, without the caller waiting: the
    // first use of the codec libraries and opening x264 take several
    // frames' time, which a live take would otherwise drop frames for.
    std::vector<bool> finishedBeforeStart;
    {
        std::lock_guard lock(m_mutex);
        if (m_status != AssetWriterStatus::Unknown)
            return false;
        m_status = AssetWriterStatus::Writing;
        // Inputs finished before writing started will bring nothing.
        for (const auto& track : m_tracks)
            finishedBeforeStart.push_back(track->input->isFinished());
    }
    m_encodingQueue->async([this, finishedBeforeStart] { openFileAndEncoders(finishedBeforeStart); });
    // Wakes pumps that went to sleep while the status was Unknown.
    wakeAllInputs();
    return true;
}

void AssetWriter::openFileAndEncoders(const std::vector<bool>& finishedBeforeStart)
{
    // A cancel or failure that got onto the queue first leaves nothing to open.
    if (status() != AssetWriterStatus::Writing)
        return;
    std::optional<double> fragmentSeconds;
    // Fragmented only for a numeric, positive interval; any other value writes the index at the
    // end.
    if (m_movieFragmentInterval.isNumeric() && m_movieFragmentInterval.seconds() > 0)
        fragmentSeconds = m_movieFragmentInterval.seconds();
    m_muxer = std::make_unique<MovieMuxer>(m_unfinishedURL, m_metadata, fragmentSeconds);
    std::optional<Error> failure = m_muxer->open();
    for (auto& track : m_tracks) {
        if (failure)
            break;
        Error error;
        const auto& input = *track->input;
        // Video always gets H.264. Audio with output settings gets AAC, and audio without them is
        // stored as it comes. The first track that cannot be opened stops the loop with its error.
        if (input.mediaType() == MediaType::Video) {
            const int width = input.videoOutputSettings()->width;
            const int height = input.videoOutputSettings()->height;
            track->encoder = H264TrackEncoder::create(width, height, &error, H264TrackEncoder::framesInFlightFor(width, height));
        } else if (input.audioOutputSettings())
            track->encoder = AacTrackEncoder::create(*input.audioOutputSettings(), &error);
        else
            track->encoder = std::make_unique<PassthroughTrackEncoder>();
        if (!track->encoder) {
            failure = error;
            break;
        }
        track->muxerTrack = m_muxer->addTrack();
    }
    for (std::size_t index = 0; index < m_tracks.size() && !failure; ++index) {
        auto& track = *m_tracks[index];
        // Encoders that already know their parameters set the track format now. The others get it
        // from packetSink when their first packet arrives.
        if (const auto* parameters = track.encoder->codecParameters()) {
            track.formatGiven = true;
            failure = m_muxer->setTrackFormat(track.muxerTrack, *parameters, track.encoder->timeBase());
        }
        if (!failure && finishedBeforeStart[index]) {
            track.ended = true;
            failure = m_muxer->endTrack(track.muxerTrack);
        }
    }
    if (failure)
        failWithError(*failure);
}

void AssetWriter::startSessionAtSourceTime(const MediaTime& startTime)
{
    std::lock_guard lock(m_mutex);
    // Only the first numeric start time while writing counts; later calls are ignored.
    if (m_status == AssetWriterStatus::Writing && !m_sessionStartTime && startTime.isNumeric())
        m_sessionStartTime = startTime;
}

bool AssetWriter::hasStartedSession() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionStartTime.has_value();
}

bool AssetWriter::isReadyForMoreMediaData(const AssetWriterInput& input, int samplesHeldBack) const
{
    std::lock_guard lock(m_mutex);
    const Track* track = trackFor(input);
    // Readiness counts samples the caller still holds. With a limit of 2, one sample queued and
    // one held back gives 1 + 1 < 2, which is false.
    return track && m_status == AssetWriterStatus::Writing && !input.isFinished()
        && track->queuedSamples + samplesHeldBack < input.maximumQueuedSamples();
}

bool AssetWriter::acceptsSample(const Track& track, const SampleBuffer& sample) const
{
    const auto& input = *track.input;
    if (input.mediaType() == MediaType::Video)
        return sample.imageBuffer() != nullptr;
    const auto& format = sample.audioFormat();
    if (!format || sample.numSamples() <= 0)
        return false;
    // AAC input must be 16-bit linear PCM with at least one channel and a sample rate that rounds
    // to a positive number.
    if (input.audioOutputSettings())
        return format->formatID == AudioFormat::FormatID::LinearPCM && format->bitsPerChannel == 16
            && format->channelsPerFrame > 0 && std::lround(format->sampleRate) > 0;
    if (!PassthroughTrackEncoder::canStore(*format))
        return false;
    // One track holds one format.
    return !track.storedFormat
        || (track.storedFormat->sampleRate == format->sampleRate
            && track.storedFormat->channelsPerFrame == format->channelsPerFrame
            && track.storedFormat->magicCookie == format->magicCookie);
}

bool AssetWriter::append(const AssetWriterInput& input, const std::shared_ptr<SampleBuffer>& sample)
{
    std::lock_guard lock(m_mutex);
    Track* track = trackFor(input);
    if (!track || m_status != AssetWriterStatus::Writing || !m_sessionStartTime || input.isFinished()
        || !sample->presentationTimeStamp().isNumeric() || !acceptsSample(*track, *sample))
        return false;
    // Audio encoded to AAC counts in ticks of 1/sampleRate; for example, 48000 Hz gives {1,
    // 48000}. Passthrough audio takes its base from the sample's own format.
    AVRational timeBase = H264TrackEncoder::kTimeBase;
    if (input.mediaType() == MediaType::Audio)
        timeBase = input.audioOutputSettings()
            ? AVRational { 1, static_cast<int>(std::lround(input.audioOutputSettings()->sampleRate)) }
            : PassthroughTrackEncoder::timeBaseFor(*sample->audioFormat());
    // Both times are converted to the same base before subtracting, so the result counts from the
    // session start.
    const std::int64_t time
        = timeInBase(sample->presentationTimeStamp(), timeBase) - timeInBase(*m_sessionStartTime, timeBase);
    // Times in the file must go forward.
    if (track->lastTime && time <= *track->lastTime)
        return false;
    track->lastTime = time;
    // The first accepted passthrough sample fixes the format that acceptsSample requires of the
    // rest.
    if (!input.audioOutputSettings() && input.mediaType() == MediaType::Audio && !track->storedFormat)
        track->storedFormat = sample->audioFormat();
    // Counted under the lock before posting; encode takes it back off after the sample is done.
    ++track->queuedSamples;
    std::size_t trackIndex = 0;
    while (m_tracks[trackIndex].get() != track)
        ++trackIndex;
    m_encodingQueue->async([this, trackIndex, sample, time]() mutable { encode(trackIndex, std::move(sample), time); });
    return true;
}

void AssetWriter::markAsFinished(AssetWriterInput& input)
{
    std::lock_guard lock(m_mutex);
    // exchange returns the previous flag, so a second call does nothing.
    if (input.m_finished.exchange(true))
        return;
    std::size_t trackIndex = 0;
    while (trackIndex < m_tracks.size() && m_tracks[trackIndex]->input.get() != &input)
        ++trackIndex;
    // Queued behind its samples, so the encoder is flushed after the last one.
    if (trackIndex < m_tracks.size() && m_status == AssetWriterStatus::Writing)
        m_encodingQueue->async([this, trackIndex] { finishTrack(trackIndex); });
}

bool AssetWriter::finishWriting()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_status == AssetWriterStatus::Completed)
            return true;
        if (m_status == AssetWriterStatus::Failed || m_status == AssetWriterStatus::Cancelled)
            return false;
    }
    // Each input's finishTrack is queued behind its own samples, so the sync below runs last.
    for (const auto& input : inputs())
        input->markAsFinished();
    m_encodingQueue->sync([this] {
        // A writer still Unknown here never started, and becomes Failed with
        // kMediaErrorNoDataCaptured. One already Failed or Cancelled keeps its state, because
        // failWithError only acts on Unknown or Writing.
        if (status() != AssetWriterStatus::Writing) {
            failWithError(mediaError(kMediaErrorNoDataCaptured, "The movie was finished before writing started"));
            return;
        }
        completeFile();
    });
    wakeAllInputs();
    return status() == AssetWriterStatus::Completed;
}

void AssetWriter::cancelWriting()
{
    // Samples queued earlier are encoded first; tasks posted later see Cancelled and skip.
    // Completed and Failed writers are left as they are.
    m_encodingQueue->sync([this] {
        {
            std::lock_guard lock(m_mutex);
            if (m_status != AssetWriterStatus::Unknown && m_status != AssetWriterStatus::Writing)
                return;
            m_status = AssetWriterStatus::Cancelled;
        }
        discardFile();
    });
    wakeAllInputs();
}

AssetWriterStatus AssetWriter::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<Error> AssetWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::optional<double> AssetWriter::keptSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_keptSeconds;
}

void AssetWriter::setFailureHandler(std::function<void(const Error&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_failureHandler = std::move(handler);
}

void AssetWriter::wakeAllInputs()
{
    for (const auto& input : inputs())
        input->wakeWaitingRequest();
}

std::function<std::optional<Error>(AVPacket*)> AssetWriter::packetSink(Track& track)
{
    // Captures the track by reference; this holds because the destructor drains the queue before
    // the tracks go. Until the encoder reports parameters, packets are returned without being
    // written.
    return [this, &track](AVPacket* packet) -> std::optional<Error> {
        if (!track.formatGiven) {
            const auto* parameters = track.encoder->codecParameters();
            if (!parameters)
                return std::nullopt;
            track.formatGiven = true;
            if (auto error = m_muxer->setTrackFormat(track.muxerTrack, *parameters, track.encoder->timeBase()))
                return error;
        }
        if (auto error = m_muxer->writePacket(track.muxerTrack, packet))
            return error;
        // From its first whole fragment on, a take plays whatever happens
        // to the process, so it goes where the library finds it.
        if (!m_published && m_muxer->firstFragmentComplete() && !keepsUnfinishedNameUntilFinished())
            return publish();
        return std::nullopt;
    };
}

void AssetWriter::encode(std::size_t trackIndex, std::shared_ptr<SampleBuffer> sample, std::int64_t time)
{
    Track& track = *m_tracks[trackIndex];
    // Skipped after a failure or cancel, or once the track has ended. The count is still taken
    // back and the input still woken, so its readiness always recovers.
    if (status() == AssetWriterStatus::Writing && !track.ended) {
        if (auto error = track.encoder->encode(*sample, time, packetSink(track)))
            failWithError(*error);
    }
    // Let go before there is room again: its pool hands the same buffer out
    // for the next sample rather than making another.
    sample.reset();
    {
        std::lock_guard lock(m_mutex);
        --track.queuedSamples;
    }
    track.input->wakeWaitingRequest();
}

void AssetWriter::finishTrack(std::size_t trackIndex)
{
    Track& track = *m_tracks[trackIndex];
    if (track.ended || status() != AssetWriterStatus::Writing)
        return;
    // Set before flushing, so the second call from completeFile, after markAsFinished, does
    // nothing.
    track.ended = true;
    auto error = track.encoder->finish(packetSink(track));
    if (!error)
        error = m_muxer->endTrack(track.muxerTrack);
    if (error)
        failWithError(*error);
}

void AssetWriter::completeFile()
{
    // Ends any track whose input finish has not reached the queue, then writes the index.
    for (std::size_t index = 0; index < m_tracks.size(); ++index)
        finishTrack(index);
    if (status() != AssetWriterStatus::Writing)
        return;
    auto error = m_muxer->finish();
    if (!error && !m_published)
        error = publish();
    if (error) {
        failWithError(*error);
        return;
    }
    // Released before Completed is set, so the file is closed by the time finishWriting returns
    // true.
    m_muxer.reset();
    std::lock_guard lock(m_mutex);
    m_status = AssetWriterStatus::Completed;
}

void AssetWriter::failWithError(const Error& error)
{
    std::function<void(const Error&)> handler;
    {
        std::lock_guard lock(m_mutex);
        // Only the first failure is recorded; later errors are dropped.
        if (m_status != AssetWriterStatus::Unknown && m_status != AssetWriterStatus::Writing)
            return;
        m_status = AssetWriterStatus::Failed;
        m_error = error;
        handler = m_failureHandler;
    }
    logErrorf("Movie writing failed: %s", error.localizedDescription().c_str());
    keepPlayableFileOrDiscard();
    wakeAllInputs();
    if (handler)
        dispatchAsyncMain([weak = weak_from_this(), handler, error] {
            if (auto writer = weak.lock())
                handler(error);
        });
}

void AssetWriter::keepPlayableFileOrDiscard()
{
    // A movie that plays is someone's footage, whatever failed: it keeps
    // its whole fragments under its own name. Only one that never got a
    // whole fragment goes, and a render, which nobody should meet half made.
    std::optional<double> seconds;
    // Cut to whole fragments only when the file may take its own name. Otherwise seconds stays
    // empty and the file is removed.
    if (m_muxer && !keepsUnfinishedNameUntilFinished())
        seconds = m_muxer->closeKeepingWholeFragments();
    m_muxer.reset();
    // publish returns an error when it fails. In that case the kept length is dropped and the file
    // is removed below.
    if (seconds && !m_published && publish())
        seconds.reset();
    if (!m_published) {
        discardFile();
        return;
    }
    // 0 when the file was already published but closing reported no length.
    const double kept = seconds.value_or(0);
    logWarningf("Kept %s up to %.2f s", m_outputURL.c_str(), kept);
    std::lock_guard lock(m_mutex);
    m_keptSeconds = kept;
}

void AssetWriter::discardFile()
{
    m_muxer.reset();
    std::error_code ignored;
    // Removes the file under whichever name it has at this point; removal errors are ignored.
    std::filesystem::remove(m_published ? m_outputURL : m_unfinishedURL, ignored);
}

std::optional<Error> AssetWriter::publish()
{
    Error moveError;
    // Never replaces an existing file: EEXIST maps to kMediaErrorFileAlreadyExists, and anything
    // else to kMediaErrorUnknown.
    if (!moveWithoutReplacing(m_unfinishedURL, m_outputURL, &moveError)) {
        const auto code = moveError.code == EEXIST ? kMediaErrorFileAlreadyExists : kMediaErrorUnknown;
        return mediaError(code, plat::format("Cannot save %s", m_outputURL.c_str()), moveError);
    }
    m_published = true;
    return std::nullopt;
}

bool framesHeldOneAtATime(int width, int height)
{
    return H264TrackEncoder::framesInFlightFor(width, height) == H264TrackEncoder::FramesInFlight::One;
}

std::optional<Error> framesTooLargeForH264(const std::string& refused, int width, int height)
{
    constexpr std::int64_t kMostMacroblocks = 139264;
    // Each side is rounded up to 16-pixel macroblocks. 7680×4320 gives 480 × 270 = 129,600, which
    // fits; 16384×16384 gives 1,048,576, which is refused.
    if (std::int64_t((width + 15) / 16) * ((height + 15) / 16) <= kMostMacroblocks)
        return std::nullopt;
    return mediaError(kMediaErrorEncoderNotFound,
        plat::format("%s: its picture, %d \u00d7 %d, is larger than H.264 allows.", refused.c_str(), width, height));
}

}
