/*
 * Reads a movie's packets once and shares them out among per-track outputs. create opens the file,
 * outputs are added while the status is Unknown, and startReading opens a decoder for each video
 * output, records the stored format for each audio output, and has the demuxer drop every other
 * stream. copyNextSampleBuffer holds the output's own reading mutex for the whole call. Stored
 * audio is read entirely under the reader's mutex; decoding takes that mutex only around packet
 * fetches and status changes. A packet read for another output is queued in that output's state.
 * The status moves from Unknown to Reading, then to Completed, Failed or Cancelled.
 */
#include "platform/media/AssetReader.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/MemoryReturn.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/FFmpegSupport.hpp"
#include "platform/media/PixelBufferPool.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>

namespace plat {

using namespace ffmpeg;

// The open input and whether av_read_frame has already reported its end; both are touched only
// under the reader's mutex.
struct AssetReader::Demuxer {
    InputContextPtr context;
    bool endOfFile { false };
};

// Per-output state, owned by the reader's output list and never removed, so its address stays
// valid after the mutex is released.
struct AssetReader::OutputState {
    // First, so it outlasts the decoder and the frames it frees.
    std::optional<PromptMemoryReturn> promptMemoryReturn;
    // Held through a whole read of this output, so its decoder is worked by
    // one thread at a time while other outputs read on.
    std::mutex reading;
    std::shared_ptr<AssetReaderTrackOutput> output;
    AVStream* stream { nullptr };
    // Packets of this track read while another output was fetching; they are handed out before the
    // demuxer is read again.
    std::deque<PacketPtr> packets;
    bool ended { false };

    // Decoded video.
    CodecContextPtr decoder;
    // Set once the null packet that drains the decoder has been sent, so it is sent at most once.
    bool decoderFlushed { false };
    FramePtr frame;
    // Built lazily by sws_getCachedContext; reused until the frame or buffer geometry changes, and
    // freed by the destructor.
    SwsContext* scale { nullptr };
    // Replaced whenever the output size changes, so every buffer it makes matches the current
    // frame.
    std::unique_ptr<PixelBufferPool> pool;

    // Stored audio.
    AudioFormat storedFormat;

    ~OutputState() { ffmpeg::swscale().sws_freeContext(scale); }
};

namespace {

// `width` × `height` scaled to fit inside `maximum` (nothing set: as it is),
// never enlarged.
std::pair<int, int> fittedSize(int width, int height, Size maximum)
{
    // A zero or negative side means no limit.
    if (maximum.width <= 0 || maximum.height <= 0)
        return { width, height };
    // The 1.0 term keeps a small frame from being enlarged. For example, 1920 × 1080 inside 640 ×
    // 640 gives factors 1, 0.333 and 0.593, so the factor is 0.333 and the result is 640 × 360.
    const double factor = std::min({ 1.0, maximum.width / width, maximum.height / height });
    // At least one pixel on each side, even for an extreme aspect ratio.
    return { std::max(1, int(std::lround(width * factor))), std::max(1, int(std::lround(height * factor))) };
}

}

std::shared_ptr<AssetReader> AssetReader::create(std::shared_ptr<Asset> asset, Error* error)
{
    if (!asset)
        throw Exception(Exception::kInvalidArgument, "an asset reader needs an asset");
    // On failure `error` is filled in and no reader is made; a null asset throws instead.
    auto input = openInput(asset->URL().string(), error);
    if (!input)
        return nullptr;
    // The constructor is private, so make_shared cannot be used; the shared_ptr is needed for
    // weak_from_this in addOutput.
    std::shared_ptr<AssetReader> reader(new AssetReader(std::move(asset)));
    reader->m_demuxer = std::make_unique<Demuxer>();
    reader->m_demuxer->context = std::move(input);
    return reader;
}

AssetReader::AssetReader(std::shared_ptr<Asset> asset)
    : m_asset(std::move(asset))
{
}

AssetReader::~AssetReader() = default;

bool AssetReader::canAddOutput(const std::shared_ptr<AssetReaderTrackOutput>& output) const
{
    std::lock_guard lock(m_mutex);
    // Refused once reading has started, and for an output already bound to a reader that is still
    // alive.
    if (!output || m_status != AssetReaderStatus::Unknown || output->m_reader.lock())
        return false;
    const auto& context = *m_demuxer->context;
    // The track ID is used directly as the libavformat stream index.
    const int id = output->track().trackID;
    if (id < 0 || static_cast<unsigned>(id) >= context.nb_streams)
        return false;
    const AVCodecParameters* parameters = context.streams[id]->codecpar;
    // Video is accepted only with settings asking for BGRA32 or I420.
    const bool decodesVideo = output->mediaType() == MediaType::Video && parameters->codec_type == AVMEDIA_TYPE_VIDEO
        && output->outputSettings()
        && (output->outputSettings()->pixelFormat == PixelFormat::BGRA32
            || output->outputSettings()->pixelFormat == PixelFormat::I420);
    // Audio is accepted only as AAC with no settings, because it is handed out as stored and never
    // decoded.
    const bool storesAudio = output->mediaType() == MediaType::Audio && parameters->codec_type == AVMEDIA_TYPE_AUDIO
        && parameters->codec_id == AV_CODEC_ID_AAC && !output->outputSettings();
    // At most one output per stream.
    return (decodesVideo || storesAudio)
        && std::none_of(m_outputs.begin(), m_outputs.end(),
            [&](const auto& state) { return state->output->track().trackID == id; });
}

void AssetReader::addOutput(const std::shared_ptr<AssetReaderTrackOutput>& output)
{
    // Checked first, under its own lock, which is released before this one is taken.
    if (!canAddOutput(output))
        throw Exception(Exception::kInvalidArgument, "the output cannot be added to this reader");
    std::lock_guard lock(m_mutex);
    auto state = std::make_unique<OutputState>();
    state->output = output;
    state->stream = m_demuxer->context->streams[output->track().trackID];
    m_outputs.push_back(std::move(state));
    // A weak reference, so an output never keeps its reader alive.
    output->m_reader = weak_from_this();
}

std::vector<std::shared_ptr<AssetReaderTrackOutput>> AssetReader::outputs() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<AssetReaderTrackOutput>> outputs;
    for (const auto& state : m_outputs)
        outputs.push_back(state->output);
    return outputs;
}

bool AssetReader::startReading()
{
    std::lock_guard lock(m_mutex);
    if (m_status != AssetReaderStatus::Unknown)
        return false;
    for (auto& state : m_outputs) {
        const AVCodecParameters* parameters = state->stream->codecpar;
        // Audio gets no decoder; a null decoder is what later routes its reads to
        // nextStoredSample.
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            state->storedFormat.formatID = AudioFormat::FormatID::MPEG4AAC;
            state->storedFormat.sampleRate = parameters->sample_rate;
            state->storedFormat.channelsPerFrame = parameters->ch_layout.nb_channels;
            // The AAC set-up bytes travel with every sample as the magic cookie.
            state->storedFormat.magicCookie.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
            continue;
        }
        const AVCodec* codec = ffmpeg::avcodec().avcodec_find_decoder(parameters->codec_id);
        if (!codec) {
            // A failure here leaves earlier outputs' decoders open; they are released with the
            // reader.
            fail(mediaError(kMediaErrorDecodeFailed, "No decoder for the video track"));
            return false;
        }
        state->decoder.reset(ffmpeg::avcodec().avcodec_alloc_context3(codec));
        ffmpeg::avcodec().avcodec_parameters_to_context(state->decoder.get(), parameters);
        // Lets the decoder interpret packet timestamps in the stream's own time base.
        state->decoder->pkt_timebase = state->stream->time_base;
        int result = ffmpeg::avcodec().avcodec_open2(state->decoder.get(), codec, nullptr);
        if (result < 0) {
            fail(mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot open the video decoder", result));
            return false;
        }
        state->frame = makeFrame();
        if (framesHeldOneAtATime(parameters->width, parameters->height))
            state->promptMemoryReturn.emplace();
    }
    // Streams nobody reads are skipped by the demuxer.
    for (unsigned index = 0; index < m_demuxer->context->nb_streams; ++index)
        m_demuxer->context->streams[index]->discard = AVDISCARD_ALL;
    for (auto& state : m_outputs)
        state->stream->discard = AVDISCARD_DEFAULT;
    // With no outputs there is nothing to read, so the reader completes at once.
    m_status = m_outputs.empty() ? AssetReaderStatus::Completed : AssetReaderStatus::Reading;
    return true;
}

void AssetReader::cancelReading()
{
    std::lock_guard lock(m_mutex);
    // A finished or failed reader keeps its status.
    if (m_status == AssetReaderStatus::Unknown || m_status == AssetReaderStatus::Reading)
        m_status = AssetReaderStatus::Cancelled;
}

AssetReaderStatus AssetReader::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<Error> AssetReader::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void AssetReader::failUnlessStopped(const Error& error)
{
    std::lock_guard lock(m_mutex);
    // A reading cancelled meanwhile stays cancelled.
    if (m_status == AssetReaderStatus::Reading)
        fail(error);
}

void AssetReader::fail(const Error& error)
{
    m_status = AssetReaderStatus::Failed;
    m_error = error;
}

AssetReader::OutputState* AssetReader::stateFor(const AssetReaderTrackOutput& output)
{
    for (auto& state : m_outputs)
        if (state->output.get() == &output)
            return state.get();
    return nullptr;
}

std::shared_ptr<SampleBuffer> AssetReader::copyNextSampleBuffer(AssetReaderTrackOutput& output)
{
    OutputState* state = nullptr;
    {
        std::lock_guard lock(m_mutex);
        state = stateFor(output);
    }
    // Outputs are fixed once reading starts, so the state outlives the read.
    if (!state)
        return nullptr;
    // Locked before the reader's mutex, the same order used everywhere below, so two threads
    // reading one output take turns.
    std::lock_guard reading(state->reading);
    {
        std::lock_guard lock(m_mutex);
        // An ended output keeps returning nothing, even while others still read.
        if (m_status != AssetReaderStatus::Reading || state->ended)
            return nullptr;
        if (!state->decoder)
            return nextStoredSample(*state);
    }
    // Decoding and converting a frame take the reader's lock only to fetch
    // packets: the other outputs are read meanwhile.
    return nextDecodedFrame(*state);
}

// Called under the mutex. Returns false at the end of the file or on failure; the caller tells
// them apart by the status, which fail() has set to Failed.
bool AssetReader::nextPacketFor(OutputState& state, AVPacket* packet)
{
    // Queued packets come first, keeping this track's packets in file order.
    if (!state.packets.empty()) {
        ffmpeg::avcodec().av_packet_move_ref(packet, state.packets.front().get());
        state.packets.pop_front();
        return true;
    }
    while (!m_demuxer->endOfFile) {
        int result = ffmpeg::avformat().av_read_frame(m_demuxer->context.get(), packet);
        if (result == AVERROR_EOF) {
            m_demuxer->endOfFile = true;
            // The end of the file is accepted only if no indexed sample lies past it; otherwise
            // the reader fails instead of completing early.
            if (mediaDataEndsEarly()) {
                fail(mediaError(kMediaErrorFileFailedToParse, "The movie's media data ends before the samples its index lists"));
                return false;
            }
            break;
        }
        if (result < 0) {
            fail(mediaErrorFromFFmpeg(kMediaErrorFileFailedToParse, "Cannot read the movie", result));
            return false;
        }
        // A packet for this output leaves the loop still owned by `packet`.
        if (packet->stream_index == state.stream->index)
            return true;
        // Kept for the output of that track.
        for (auto& other : m_outputs)
            if (packet->stream_index == other->stream->index) {
                PacketPtr kept = makePacket();
                ffmpeg::avcodec().av_packet_move_ref(kept.get(), packet);
                other->packets.push_back(std::move(kept));
            }
        // Once moved, the packet is blank. A packet of a stream no output reads is freed here.
        ffmpeg::avcodec().av_packet_unref(packet);
    }
    return false;
}

std::shared_ptr<SampleBuffer> AssetReader::nextDecodedFrame(OutputState& state)
{
    AVCodecContext* decoder = state.decoder.get();
    AVFrame* frame = state.frame.get();
    PacketPtr packet = makePacket();
    // The usual receive/send loop: receive until the decoder asks for input, feed one packet, and
    // try again.
    for (;;) {
        int result = ffmpeg::avcodec().avcodec_receive_frame(decoder, frame);
        // Only after the draining null packet does the decoder report EOF, so every buffered frame
        // has been returned first.
        if (result == AVERROR_EOF) {
            std::lock_guard lock(m_mutex);
            // A cancelled or failed reader does not mark the output ended.
            if (m_status == AssetReaderStatus::Reading)
                endOutput(state);
            return nullptr;
        }
        if (result == AVERROR(EAGAIN)) {
            bool havePacket = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_status != AssetReaderStatus::Reading)
                    return nullptr;
                havePacket = nextPacketFor(state, packet.get());
                // False while still Reading means only that the file ended, which leads to
                // draining. Any other status means a failure or cancellation, so nothing is
                // returned.
                if (!havePacket && m_status != AssetReaderStatus::Reading)
                    return nullptr;
            }
            if (havePacket)
                result = ffmpeg::avcodec().avcodec_send_packet(decoder, packet.get());
            else if (!state.decoderFlushed) {
                state.decoderFlushed = true;
                result = ffmpeg::avcodec().avcodec_send_packet(decoder, nullptr);
            }
            ffmpeg::avcodec().av_packet_unref(packet.get());
            // EAGAIN and EOF from sending are not errors, and the loop goes back to receiving.
            if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
                failUnlessStopped(mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot decode a video frame", result));
                return nullptr;
            }
            continue;
        }
        if (result < 0) {
            failUnlessStopped(mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot decode a video frame", result));
            return nullptr;
        }

        // The timestamp libavcodec estimates from both pts and dts is preferred; raw pts is the
        // fallback.
        const std::int64_t time = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        auto frameDuration = frame->pkt_duration > 0 ? mediaTime(frame->pkt_duration, state.stream->time_base) : MediaTime::invalid();
        const int width = frame->width;
        const int height = frame->height;
        const auto [outWidth, outHeight] = fittedSize(width, height, state.output->outputSettings()->maximumSize);
        // A resolution change mid-stream gets a new pool at the new size.
        if (!state.pool || state.pool->width() != outWidth || state.pool->height() != outHeight)
            state.pool = std::make_unique<PixelBufferPool>(outWidth, outHeight, state.output->outputSettings()->pixelFormat);
        const bool i420 = state.output->outputSettings()->pixelFormat == PixelFormat::I420;
        std::shared_ptr<PixelBuffer> pixels;
        bool converted = true;
        // Only an unscaled I420 output of 4:2:0 planar frames takes the zero-copy path; every
        // other case is converted into a pooled buffer.
        if (i420 && outWidth == width && outHeight == height
            && (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P)) {
            pixels = lendDecodedPlanes(*frame);
        } else {
            pixels = state.pool->createPixelBuffer();
            converted = i420 ? copyIntoI420(state, *frame, *pixels) : convertIntoBGRA(state, *frame, *pixels);
        }
        if (!converted) {
            // The frame is unreferenced before failing, so the next receive can reuse it.
            ffmpeg::avutil().av_frame_unref(frame);
            failUnlessStopped(mediaError(kMediaErrorDecodeFailed, "Cannot convert a decoded frame"));
            return nullptr;
        }
        // After lending, the frame is already empty and this unref does nothing.
        ffmpeg::avutil().av_frame_unref(frame);
        return SampleBuffer::createWithImageBuffer(std::move(pixels), mediaTime(time, state.stream->time_base), frameDuration);
    }
}

bool AssetReader::convertIntoBGRA(OutputState& state, const AVFrame& frame, PixelBuffer& pixels)
{
    // Scales to the buffer's size, which fittedSize chose, while converting to BGRA.
    state.scale = ffmpeg::swscale().sws_getCachedContext(state.scale, frame.width, frame.height,
        static_cast<AVPixelFormat>(frame.format), pixels.width(), pixels.height(), AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
        nullptr);
    if (!state.scale)
        return false;
    // BT.709 matrix for frames tagged so, the library default otherwise.
    const int* coefficients
        = ffmpeg::swscale().sws_getCoefficients(frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The source range follows the frame's tag and the output is full range; brightness 0 and
    // contrast and saturation 1 << 16 (1.0 in 16.16) leave the picture unchanged.
    ffmpeg::swscale().sws_setColorspaceDetails(
        state.scale, coefficients, frame.color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16, 1 << 16);
    PixelBufferLock lock(pixels);
    std::uint8_t* planes[1] = { pixels.baseAddress() };
    const int strides[1] = { static_cast<int>(pixels.bytesPerRow()) };
    ffmpeg::swscale().sws_scale(state.scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return true;
}

static YCbCrEncoding encodingOf(const AVFrame& frame)
{
    // YUVJ420P counts as full range even when the frame has no range tag.
    return { frame.colorspace == AVCOL_SPC_BT709, frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P };
}

std::shared_ptr<PixelBuffer> AssetReader::lendDecodedPlanes(AVFrame& frame)
{
    // The decoder's own frame, held until the buffer goes: it returns to the
    // decoder's pool then, so lending it costs no frame.
    std::shared_ptr<AVFrame> held(ffmpeg::avutil().av_frame_alloc(), [](AVFrame* lent) { ffmpeg::avutil().av_frame_free(&lent); });
    if (!held)
        throw std::bad_alloc();
    // The decoder's frame is emptied into `held`, so the caller's av_frame_unref afterwards has
    // nothing to release.
    ffmpeg::avutil().av_frame_move_ref(held.get(), &frame);
    const std::array<std::uint8_t*, 3> planes { held->data[0], held->data[1], held->data[2] };
    const std::array<std::size_t, 3> strides { static_cast<std::size_t>(held->linesize[0]),
        static_cast<std::size_t>(held->linesize[1]), static_cast<std::size_t>(held->linesize[2]) };
    // `held` is handed over as the owner, which keeps the planes alive as long as the buffer.
    auto pixels = PixelBuffer::wrapI420(held->width, held->height, planes, strides, held);
    pixels->setYCbCrEncoding(encodingOf(*held));
    return pixels;
}

bool AssetReader::copyIntoI420(OutputState& state, const AVFrame& frame, PixelBuffer& pixels)
{
    // The samples keep their values; the buffer says how they map to colours.
    const YCbCrEncoding encoding = encodingOf(frame);
    const bool fullRange = encoding.fullRange;
    pixels.setYCbCrEncoding(encoding);
    PixelBufferLock lock(pixels);
    std::uint8_t* planes[3];
    int strides[3];
    for (int plane = 0; plane < 3; ++plane) {
        planes[plane] = pixels.planeAddress(plane);
        strides[plane] = static_cast<int>(pixels.bytesPerRowOfPlane(plane));
    }
    state.scale = ffmpeg::swscale().sws_getCachedContext(state.scale, frame.width, frame.height,
        static_cast<AVPixelFormat>(frame.format), pixels.width(), pixels.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
        nullptr, nullptr);
    if (!state.scale)
        return false;
    const int* coefficients = ffmpeg::swscale().sws_getCoefficients(SWS_CS_DEFAULT);
    // Input and output use the same range and matrix, so scaling resizes the picture without
    // remapping sample values.
    ffmpeg::swscale().sws_setColorspaceDetails(
        state.scale, coefficients, fullRange, coefficients, fullRange, 0, 1 << 16, 1 << 16);
    ffmpeg::swscale().sws_scale(state.scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return true;
}

std::shared_ptr<SampleBuffer> AssetReader::nextStoredSample(OutputState& state)
{
    PacketPtr packet = makePacket();
    for (;;) {
        // The end of the track and a failure both end in nothing; only a reader still Reading
        // marks the output ended.
        if (!nextPacketFor(state, packet.get())) {
            if (m_status == AssetReaderStatus::Reading)
                endOutput(state);
            return nullptr;
        }
        // The sound encoder's priming lies before the movie starts, hidden
        // by the movie's edit. libavformat leaves it out of a movie with one
        // index but hands it over from a fragmented one.
        if (packet->pts == AV_NOPTS_VALUE || packet->pts >= 0)
            break;
        ffmpeg::avcodec().av_packet_unref(packet.get());
    }
    const AVRational sampleTimeBase { 1, state.stream->codecpar->sample_rate };
    // The sample count comes from the packet duration in 1/sample_rate; for example, 1024 ticks of
    // a 1/44100 time base at 44100 Hz give 1024.
    int samples = static_cast<int>(ffmpeg::avutil().av_rescale_q(packet->duration, state.stream->time_base, sampleTimeBase));
    if (samples <= 0)
        samples = state.stream->codecpar->frame_size > 0 ? state.stream->codecpar->frame_size : 1024;
    Data bytes(packet->data, packet->data + packet->size);
    // pts first, with dts when pts is missing.
    const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    return SampleBuffer::createWithAudio(state.storedFormat, std::move(bytes), samples, mediaTime(time, state.stream->time_base));
}

bool AssetReader::mediaDataEndsEarly() const
{
    AVFormatContext* context = m_demuxer->context.get();
    // A size of -1 (unknown) means no truncation can be claimed.
    const std::int64_t fileSize = context->pb ? ffmpeg::avformat().avio_size(context->pb) : -1;
    if (fileSize < 0)
        return false;
    // The index of a movie, or of each fragment read so far, places every
    // sample in the file; a file cut off inside its media data ends before
    // some of them. A fragment cut off before its index was read lists none.
    for (const auto& state : m_outputs) {
        const int entries = ffmpeg::avformat().avformat_index_get_entries_count(state->stream);
        for (int index = 0; index < entries; ++index) {
            const AVIndexEntry* entry = ffmpeg::avformat().avformat_index_get_entry(state->stream, index);
            // An entry ending past the last byte means the file was cut off inside its media data.
            if (entry && entry->pos + entry->size > fileSize)
                return true;
        }
    }
    return false;
}

void AssetReader::endOutput(OutputState& state)
{
    state.ended = true;
    // Queued packets are dropped because nobody will ask for them.
    state.packets.clear();
    // The reader completes only when every output has ended.
    if (std::all_of(m_outputs.begin(), m_outputs.end(), [](const auto& other) { return other->ended; }))
        m_status = AssetReaderStatus::Completed;
}

}
