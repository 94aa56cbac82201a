/*
 * Decodes one still frame from a movie's first video track at a given time and returns it as a
 * BGRA image. The image is scaled to fit or fill a maximum size and, when asked, turned by the
 * track's preferred transform. openVideo opens the file as MOV, keeps only that track and opens a
 * single-threaded decoder. decodeUpTo feeds the decoder packets until a frame starts after the
 * target, keeping the last frame at or before it. copyImageAtTime seeks backward, decodes, and
 * decodes again from the file's start when the seek overshoots; each call opens the file afresh.
 */
#include "platform/media/AssetImageGenerator.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/MemoryReturn.hpp"
#include "platform/media/AssetTrack.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/FFmpegSupport.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

using namespace ffmpeg;

namespace {

// Everything one decoding run owns; copyImageAtTime replaces it whole when it reopens the file.
struct OpenVideo {
    // First, so it outlasts the decoder and the frames it frees.
    std::unique_ptr<PromptMemoryReturn> promptMemoryReturn;
    InputContextPtr input;
    AVStream* stream { nullptr };
    CodecContextPtr decoder;
};

bool openVideo(const std::filesystem::path& url, OpenVideo& video, Error* error)
{
    // Starting from an empty OpenVideo means a reopen releases the earlier file and decoder.
    video = OpenVideo {};
    initialize();
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    // A finished fragmented movie ends with an index of its fragments'
    // key frames: read, it lets the seek land in the right fragment instead
    // of the first.
    ffmpeg::avutil().av_dict_set(&options, "use_mfra_for", "pts", 0);
    // The MOV demuxer is forced instead of probed from the content. On failure,
    // avformat_open_input leaves `context` null, so handing it to video.input before the check is
    // harmless.
    int result = ffmpeg::avformat().avformat_open_input(&context, url.c_str(), ffmpeg::avformat().av_find_input_format("mov"), &options);
    ffmpeg::avutil().av_dict_free(&options);
    video.input.reset(context);
    if (result < 0) {
        if (error)
            *error = mediaErrorFromFFmpeg(result == AVERROR_INVALIDDATA ? kMediaErrorFileFormatNotRecognized
                                                                        : kMediaErrorFileFailedToParse,
                plat::format("Cannot open %s", url.c_str()), result);
        return false;
    }
    // The first video stream that is not an attached cover picture is used. Every other stream is
    // marked for discard, so the demuxer can skip its packets.
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        AVStream* stream = context->streams[index];
        const bool picture = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (picture && !video.stream)
            video.stream = stream;
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (!video.stream) {
        if (error)
            *error = mediaError(kMediaErrorDecodeFailed, "The movie has no video track");
        return false;
    }
    // The movie's header says all a decoder needs; probing would decode a
    // frame more. Only a track that leaves its size out is probed.
    if (video.stream->codecpar->width <= 0 && (result = ffmpeg::avformat().avformat_find_stream_info(context, nullptr)) < 0) {
        if (error)
            *error = mediaErrorFromFFmpeg(kMediaErrorFileFailedToParse, plat::format("Cannot open %s", url.c_str()), result);
        return false;
    }
    const AVCodec* codec = ffmpeg::avcodec().avcodec_find_decoder(video.stream->codecpar->codec_id);
    if (!codec) {
        if (error)
            *error = mediaError(kMediaErrorDecodeFailed, "No decoder for the video track");
        return false;
    }
    video.decoder.reset(ffmpeg::avcodec().avcodec_alloc_context3(codec));
    ffmpeg::avcodec().avcodec_parameters_to_context(video.decoder.get(), video.stream->codecpar);
    // Tells the decoder the units of the packet timestamps it carries over to frames, which are
    // the units of the target.
    video.decoder->pkt_timebase = video.stream->time_base;
    // A handful of frames: threads would cost more to start than they save,
    // and frame threads hold every frame back until they are all busy.
    video.decoder->thread_count = 1;
    result = ffmpeg::avcodec().avcodec_open2(video.decoder.get(), codec, nullptr);
    if (result < 0) {
        if (error)
            *error = mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot open the video decoder", result);
        return false;
    }
    // For the frame sizes that framesHeldOneAtATime picks, a PromptMemoryReturn is kept for as
    // long as the video stays open.
    if (framesHeldOneAtATime(video.stream->codecpar->width, video.stream->codecpar->height))
        video.promptMemoryReturn = std::make_unique<PromptMemoryReturn>();
    return true;
}

// The decoder's best-effort timestamp is preferred because it can fill in a missing pts; the
// result may still be AV_NOPTS_VALUE.
std::int64_t frameTime(const AVFrame* frame)
{
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

// Decodes from where the demuxer stands until a frame starts after
// `target`; `chosen` holds the last frame at or before it, else the first.
// False on a decoding failure.
bool decodeUpTo(OpenVideo& video, std::int64_t target, AVFrame* chosen, Error* error)
{
    AVCodecContext* decoder = video.decoder.get();
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    bool haveChosen = false;
    bool flushed = false;
    // Each pass first takes any decoded frame. A packet is read and sent only when the decoder
    // asks for input (EAGAIN), so frames never sit unread inside it.
    for (;;) {
        int result = ffmpeg::avcodec().avcodec_receive_frame(decoder, frame.get());
        if (result == 0) {
            const std::int64_t time = frameTime(frame.get());
            // A frame without a timestamp counts as at or before the target. With target 100 and
            // frames at 90, 95 and 105, the frame at 95 is kept. If the first frame is at 120, it
            // is kept and returned, so a target before the first frame still yields a picture.
            const bool later = time != AV_NOPTS_VALUE && time > target;
            if (later && haveChosen)
                return true;
            ffmpeg::avutil().av_frame_unref(chosen);
            ffmpeg::avutil().av_frame_move_ref(chosen, frame.get());
            haveChosen = true;
            if (later)
                return true;
            continue;
        }
        if (result == AVERROR_EOF)
            return true;
        if (result != AVERROR(EAGAIN)) {
            if (error)
                *error = mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot decode a video frame", result);
            return false;
        }
        // Once the flush has been sent, EAGAIN cannot be answered with more packets, so decoding
        // ends with the frame already chosen.
        if (flushed)
            return true;
        bool sendPacket = false;
        // Packets of other streams are dropped. A read error or end of file leaves sendPacket
        // false, which leads to the flush below.
        while (!sendPacket) {
            result = ffmpeg::avformat().av_read_frame(video.input.get(), packet.get());
            if (result < 0)
                break;
            if (packet->stream_index == video.stream->index)
                sendPacket = true;
            else
                ffmpeg::avcodec().av_packet_unref(packet.get());
        }
        // Without reordering frames leave the decoder in packet order: a
        // packet that starts later cannot give an earlier frame.
        if (sendPacket && haveChosen && decoder->has_b_frames == 0 && packet->pts != AV_NOPTS_VALUE
            && packet->pts > target) {
            ffmpeg::avcodec().av_packet_unref(packet.get());
            sendPacket = false;
        }
        if (sendPacket) {
            result = ffmpeg::avcodec().avcodec_send_packet(decoder, packet.get());
            ffmpeg::avcodec().av_packet_unref(packet.get());
        } else {
            flushed = true;
            result = ffmpeg::avcodec().avcodec_send_packet(decoder, nullptr);
        }
        // EAGAIN and EOF from sending are not failures; the loop returns to receiving frames.
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            if (error)
                *error = mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot decode a video frame", result);
            return false;
        }
    }
}

// A maximum with a zero or negative side means no limit. Otherwise one factor scales both sides:
// the smaller ratio fits inside the maximum, the larger fills it, and the factor is capped at 1,
// so the image is never enlarged. For 1920×1080 with a 480×480 maximum, the ratios are 0.25 and
// 0.444: fitting gives 480×270 and filling gives 853×480. Each side is at least one pixel.
Size scaledSize(int width, int height, Size maximum, bool fills)
{
    if (maximum.width <= 0 || maximum.height <= 0)
        return Size { double(width), double(height) };
    const double widthFactor = maximum.width / width;
    const double heightFactor = maximum.height / height;
    const double factor = std::min(1.0, fills ? std::max(widthFactor, heightFactor) : std::min(widthFactor, heightFactor));
    return Size { std::max(1.0, std::round(width * factor)), std::max(1.0, std::round(height * factor)) };
}

}

AssetImageGenerator::AssetImageGenerator(std::filesystem::path url)
    : m_url(std::move(url))
{
}

// On any failure this returns an empty Image and sets `error`. `fullSize` receives the frame's
// size after any quarter turn and before scaling.
Image AssetImageGenerator::copyImageAtTime(double seconds, Error* error, Size* fullSize) const
{
    OpenVideo video;
    if (!openVideo(m_url, video, error))
        return {};
    const AVRational base = video.stream->time_base;
    // Frames that start within a microsecond after the time count as at it.
    const auto target = static_cast<std::int64_t>(std::floor((seconds + 1e-6) * base.den / base.num));
    FramePtr chosen = makeFrame();
    // The backward flag lands on the key frame at or before the target, so decoding can reach the
    // target. If the seek fails, decoding simply starts from the current position, which is the
    // start of the file.
    bool seeked = ffmpeg::avformat().av_seek_frame(video.input.get(), video.stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!decodeUpTo(video, target, chosen.get(), error))
        return {};
    const std::int64_t chosenTime = chosen->data[0] ? frameTime(chosen.get()) : AV_NOPTS_VALUE;
    // The result is doubted only when a seek took place. A frame starting after the target, or no
    // frame at all, means the seek landed too late. Reopening discards the demuxer and decoder
    // state, and decoding then starts from the first packet.
    if (seeked && (!chosen->data[0] || (chosenTime != AV_NOPTS_VALUE && chosenTime > target))) {
        // The seek went past the time (or found nothing): from the start.
        ffmpeg::avutil().av_frame_unref(chosen.get());
        if (!openVideo(m_url, video, error) || !decodeUpTo(video, target, chosen.get(), error))
            return {};
    }
    if (!chosen->data[0]) {
        if (error)
            *error = mediaError(kMediaErrorDecodeFailed, "The movie has no video frame");
        return {};
    }

    const int width = chosen->width;
    const int height = chosen->height;
    const AffineTransform turn = m_appliesPreferredTrackTransform ? preferredTransformOf(*video.stream) : AffineTransform {};
    // Scaled as it will be shown, then turned after the conversion.
    const bool quarterTurn = turn.a == 0;
    if (fullSize)
        *fullSize = quarterTurn ? Size { double(height), double(width) } : Size { double(width), double(height) };
    const Size size = quarterTurn ? scaledSize(height, width, m_maximumSize, m_scalesToFill).swapped()
                                  : scaledSize(width, height, m_maximumSize, m_scalesToFill);
    const int outWidth = static_cast<int>(size.width);
    const int outHeight = static_cast<int>(size.height);
    // Converts from the decoded pixel format to BGRA at the scaled size with a bicubic filter.
    ScaleContextPtr scale(ffmpeg::swscale().sws_getContext(width, height, static_cast<AVPixelFormat>(chosen->format), outWidth, outHeight,
        AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale) {
        if (error)
            *error = mediaError(kMediaErrorDecodeFailed, "Cannot convert a decoded frame");
        return {};
    }
    // BT.709 frames use BT.709 coefficients, and every other colour space uses the default ones.
    // Full-range (JPEG) input is marked as such, and the output is full range. A brightness of 0
    // with contrast and saturation of 1 << 16 (1.0 in 16.16 fixed point) leaves the colours
    // unadjusted.
    const int* coefficients = ffmpeg::swscale().sws_getCoefficients(chosen->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    ffmpeg::swscale().sws_setColorspaceDetails(
        scale.get(), coefficients, chosen->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16, 1 << 16);
    // Four bytes per pixel, with rows packed without padding.
    const std::size_t row = static_cast<std::size_t>(outWidth) * 4;
    Data pixels(row * static_cast<std::size_t>(outHeight));
    std::uint8_t* planes[1] = { pixels.data() };
    const int strides[1] = { static_cast<int>(row) };
    ffmpeg::swscale().sws_scale(scale.get(), chosen->data, chosen->linesize, 0, height, planes, strides);
    return imageApplyingPreferredTransform(Image(outWidth, outHeight, PixelLayout::BGRAPremultiplied, std::move(pixels)), turn);
}

}
