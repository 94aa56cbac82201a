#include "platform/media/FFmpegSupport.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat::ffmpeg {

namespace {

// FFmpeg's own messages, at their own level, through our log: errors and
// warnings as such, information at the debug level, its verbose notes (byte
// counts of every file it closes, say) and its debug and trace output not at all. They may come in pieces from any
// thread (encoders run their own); each thread joins its pieces into lines.
void logLibraryMessage(void* context, int level, const char* format, va_list args)
{
    LogLevel ours;
    if (level < AV_LOG_PANIC || level > AV_LOG_INFO)
        return;
    if (level <= AV_LOG_ERROR)
        ours = LogLevel::Error;
    else if (level <= AV_LOG_WARNING)
        ours = LogLevel::Warning;
    else
        ours = LogLevel::Debug;
    constexpr std::size_t kLongestLine = 4096;
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    ffmpeg::avutil().av_log_format_line2(context, level, format, args, piece, sizeof piece, &printPrefix);
    pending += piece;
    const bool lineEnds = !pending.empty() && pending.back() == '\n';
    if (!lineEnds && pending.size() < kLongestLine)
        return;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
        pending.pop_back();
    if (!pending.empty())
        log(ours, "FFmpeg: " + pending);
    pending.clear();
}

}

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { ffmpeg::avutil().av_log_set_callback(logLibraryMessage); });
}

InputContextPtr openInput(const std::string& path, Error* error)
{
    initialize();
    AVFormatContext* context = nullptr;
    // Only movies: left to guess, libavformat takes stray bytes for raw video.
    int result = ffmpeg::avformat().avformat_open_input(&context, path.c_str(), ffmpeg::avformat().av_find_input_format("mov"), nullptr);
    InputContextPtr input(context);
    if (result >= 0)
        result = ffmpeg::avformat().avformat_find_stream_info(context, nullptr);
    if (result >= 0)
        return input;
    if (error) {
        const auto code = result == AVERROR_INVALIDDATA ? kMediaErrorFileFormatNotRecognized : kMediaErrorFileFailedToParse;
        *error = mediaErrorFromFFmpeg(code, plat::format("Cannot open %s", path.c_str()), result);
    }
    return nullptr;
}

FramePtr makeFrame()
{
    FramePtr frame(ffmpeg::avutil().av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

PacketPtr makePacket()
{
    PacketPtr packet(ffmpeg::avcodec().av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

std::string errorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] {};
    ffmpeg::avutil().av_strerror(averror, text, sizeof text);
    return text;
}

Error mediaErrorFromFFmpeg(MediaErrorCode code, const std::string& what, int averror)
{
    const int systemCode = AVUNERROR(averror);
    if (systemCode == ENOSPC || systemCode == EFBIG || systemCode == EDQUOT)
        code = kMediaErrorDiskFull;
    Error cause("FFmpegErrorDomain", averror,
        Dictionary { { Error::kLocalizedDescriptionKey, Value(errorText(averror)) } });
    if (averror < 0 && systemCode > 0 && systemCode < 4096)
        cause = Error("NSPOSIXErrorDomain", systemCode,
            Dictionary { { Error::kLocalizedDescriptionKey, Value(std::string(std::strerror(systemCode))) } });
    return mediaError(code, plat::format("%s: %s", what.c_str(), errorText(averror).c_str()), cause);
}

MediaTime mediaTime(std::int64_t value, AVRational timeBase)
{
    if (timeBase.num == 1)
        return MediaTime::make(value, timeBase.den);
    // Microseconds keep the time exact enough for any frame rate.
    return MediaTime::make(ffmpeg::avutil().av_rescale_q(value, timeBase, AVRational { 1, 1000000 }), 1000000);
}

std::int64_t timeInBase(const MediaTime& time, AVRational timeBase)
{
    // Worked out here rather than by libavutil: samples are appended on the
    // main thread while the writer's queue may still be loading the codec
    // libraries, and the loader's lock would hold the main thread up.
    // Rounded to the nearest, halves away from zero; the extremes pass.
    if (time.value == INT64_MIN || time.value == INT64_MAX)
        return time.value;
    const __int128 numerator = static_cast<__int128>(time.value) * timeBase.den;
    const __int128 denominator = static_cast<__int128>(time.timescale) * timeBase.num;
    if (denominator == 0)
        return INT64_MIN;
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    const __int128 magnitude = denominator < 0 ? -denominator : denominator;
    if (2 * (remainder < 0 ? -remainder : remainder) >= magnitude)
        quotient += (numerator < 0) != (denominator < 0) ? -1 : 1;
    if (quotient > INT64_MAX || quotient < INT64_MIN)
        return INT64_MIN;
    return static_cast<std::int64_t>(quotient);
}

}

namespace plat::ffmpeg {

namespace {

// The display matrix's bytes: nine 32-bit words, a b u / c d v / x y w,
// the first two columns 16.16 fixed point.
const std::uint8_t* displayMatrixOf(const AVStream& stream)
{
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    const AVPacketSideData* entries = stream.codecpar->coded_side_data;
    const int count = stream.codecpar->nb_coded_side_data;
#else
    const AVPacketSideData* entries = stream.side_data;
    const int count = stream.nb_side_data;
#endif
    for (int index = 0; index < count; ++index)
        if (entries[index].type == AV_PKT_DATA_DISPLAYMATRIX && entries[index].size >= 9 * sizeof(std::int32_t))
            return entries[index].data;
    return nullptr;
}

// -1, 0 or 1 for a 16.16 value that is one of them; 2 for any other.
int unitOf(std::int32_t fixed)
{
    for (int unit = -1; unit <= 1; ++unit)
        if (std::abs(std::int64_t(fixed) - std::int64_t(unit) * 65536) <= 64)
            return unit;
    return 2;
}

}

AffineTransform preferredTransformOf(const AVStream& stream)
{
    const std::uint8_t* bytes = displayMatrixOf(stream);
    if (!bytes)
        return {};
    std::int32_t matrix[9];
    std::memcpy(matrix, bytes, sizeof matrix);
    const int a = unitOf(matrix[0]), b = unitOf(matrix[1]), c = unitOf(matrix[3]), d = unitOf(matrix[4]);
    const double width = stream.codecpar->width;
    const double height = stream.codecpar->height;
    // The frame's top row goes to the right edge, to the left edge, or to the bottom.
    if (a == 0 && b == 1 && c == -1 && d == 0)
        return { 0, 1, -1, 0, height, 0 };
    if (a == 0 && b == -1 && c == 1 && d == 0)
        return { 0, -1, 1, 0, 0, width };
    if (a == -1 && b == 0 && c == 0 && d == -1)
        return { -1, 0, 0, -1, width, height };
    return {};
}

void setDisplayMatrix(AVStream& stream, const AffineTransform& transform)
{
    if (transform.isIdentity())
        return;
    auto fixed = [](double value) {
        // A translation too far for 16.16 is left out: readers go by the turn alone.
        return std::abs(value) < 32768 ? static_cast<std::int32_t>(std::lround(value * 65536)) : 0;
    };
    const std::int32_t matrix[9] = { fixed(transform.a), fixed(transform.b), 0, fixed(transform.c), fixed(transform.d), 0,
        fixed(transform.tx), fixed(transform.ty), 1 << 30 };
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    AVPacketSideData* entry = ffmpeg::avcodec().av_packet_side_data_new(
        &stream.codecpar->coded_side_data, &stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix, 0);
    std::uint8_t* data = entry ? entry->data : nullptr;
#else
    std::uint8_t* data = ffmpeg::avformat().av_stream_new_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix);
#endif
    if (!data)
        throw std::bad_alloc();
    std::memcpy(data, matrix, sizeof matrix);
}

}
