#pragma once

// Reads a movie file back with libavformat directly, so tests check what is
// really in the file rather than what our own reader makes of it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mediatest {

// Whether the command line tool `name` is installed.
inline bool commandExists(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// What `command` prints, its errors left out.
inline std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// The movie's length in seconds as GStreamer's reader reports it.
inline std::optional<double> gstreamerSeconds(const std::filesystem::path& movie)
{
    const auto discovered = commandOutput("gst-discoverer-1.0 '" + movie.string() + "'");
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (auto at = discovered.find("Duration: "); at != std::string::npos
        && std::sscanf(discovered.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds) == 3)
        return hours * 3600.0 + minutes * 60.0 + seconds;
    return std::nullopt;
}

// As FFmpeg's reports it: the file's, or with `stream` ("v", "a") that of
// its first stream of that kind.
inline std::optional<double> ffprobeSeconds(const std::filesystem::path& movie, const char* stream = nullptr)
{
    const std::string selection = stream ? std::string("-select_streams ") + stream + " -show_entries stream=duration"
                                         : std::string("-show_entries format=duration");
    double seconds = 0;
    if (std::sscanf(commandOutput("ffprobe -v error " + selection + " -of csv=p=0 '" + movie.string() + "'").c_str(), "%lf", &seconds) == 1)
        return seconds;
    return std::nullopt;
}

struct ProbedStream {
    AVMediaType type { AVMEDIA_TYPE_UNKNOWN };
    std::string codec;
    int width { 0 };
    int height { 0 };
    int channels { 0 };
    int sampleRate { 0 };
    AVRational timeBase { 0, 1 };
    // libavformat's frame rates, as ffprobe prints them: r_frame_rate and
    // avg_frame_rate.
    AVRational frameRate { 0, 1 };
    AVRational averageFrameRate { 0, 1 };
    // Presentation times of the packets, in the stream's time base.
    std::vector<std::int64_t> times;
    std::vector<std::vector<std::uint8_t>> packets;
    std::int64_t startTime { 0 };
    // Start of the first packet to the end of the last, in seconds.
    double durationSeconds { 0 };
    double startSeconds() const { return startTime * av_q2d(timeBase); }
};

struct ProbedMovie {
    bool opened { false };
    std::string formatName;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::vector<ProbedStream> streams;

    std::optional<std::string> metadataValue(const std::string& key) const
    {
        for (const auto& [name, value] : metadata)
            if (name == key)
                return value;
        return std::nullopt;
    }
    const ProbedStream* firstStream(AVMediaType type) const
    {
        for (const auto& stream : streams)
            if (stream.type == type)
                return &stream;
        return nullptr;
    }
};

inline ProbedMovie probeMovie(const std::filesystem::path& path)
{
    ProbedMovie movie;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return movie;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return movie;
    }
    movie.opened = true;
    movie.formatName = context->iformat->name;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        movie.metadata.emplace_back(entry->key, entry->value);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        ProbedStream probed;
        probed.type = stream->codecpar->codec_type;
        probed.codec = avcodec_get_name(stream->codecpar->codec_id);
        probed.width = stream->codecpar->width;
        probed.height = stream->codecpar->height;
        probed.channels = stream->codecpar->ch_layout.nb_channels;
        probed.sampleRate = stream->codecpar->sample_rate;
        probed.timeBase = stream->time_base;
        probed.frameRate = stream->r_frame_rate;
        probed.averageFrameRate = stream->avg_frame_rate;
        probed.startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        movie.streams.push_back(probed);
    }
    std::vector<std::int64_t> ends(context->nb_streams, 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        auto& stream = movie.streams[packet->stream_index];
        // The sound encoder's priming, before the movie starts: the movie's
        // edit hides it, but libavformat hands it over from a fragmented movie.
        if (packet->pts < 0 && stream.type == AVMEDIA_TYPE_AUDIO) {
            av_packet_unref(packet);
            continue;
        }
        stream.times.push_back(packet->pts);
        stream.packets.emplace_back(packet->data, packet->data + packet->size);
        ends[packet->stream_index] = std::max(ends[packet->stream_index], packet->pts + packet->duration);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        auto& stream = movie.streams[i];
        // From a fragmented movie, libavformat leaves the length of each
        // video sample to the index it read it from: the stream's end.
        const AVStream* source = context->streams[i];
        if (source->duration != AV_NOPTS_VALUE && source->start_time != AV_NOPTS_VALUE)
            ends[i] = std::max(ends[i], source->start_time + source->duration);
        if (!stream.times.empty())
            stream.durationSeconds = (ends[i] - stream.times.front()) * av_q2d(stream.timeBase);
    }
    avformat_close_input(&context);
    return movie;
}

// A copy of the file's first stream of the type, when there is one.
inline std::optional<ProbedStream> probeFirstStream(const std::filesystem::path& path, AVMediaType type)
{
    const auto movie = probeMovie(path);
    if (const auto* stream = movie.firstStream(type))
        return *stream;
    return std::nullopt;
}

struct DecodedFrame {
    int width { 0 };
    int height { 0 };
    // Red, green, blue for every pixel, row 0 on top.
    std::vector<std::uint8_t> rgb;
    std::int64_t time { 0 };

    std::vector<int> pixel(int x, int y) const
    {
        const auto offset = (static_cast<std::size_t>(y) * width + x) * 3;
        return { rgb[offset], rgb[offset + 1], rgb[offset + 2] };
    }
};

// Every frame of the first video stream, decoded to RGB.
inline std::vector<DecodedFrame> decodeVideoFrames(const std::filesystem::path& path)
{
    std::vector<DecodedFrame> frames;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(context, nullptr);
    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0) {
        avformat_close_input(&context);
        return frames;
    }
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, context->streams[streamIndex]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            DecodedFrame decoded;
            decoded.width = frame->width;
            decoded.height = frame->height;
            decoded.time = frame->best_effort_timestamp;
            decoded.rgb.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
            scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            std::uint8_t* planes[1] = { decoded.rgb.data() };
            int strides[1] = { frame->width * 3 };
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            frames.push_back(std::move(decoded));
        }
    };
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&context);
    return frames;
}

// The top-level boxes of a QuickTime file, in order: their type, where
// they start and their length. Stops at a box that runs past the end.
struct TopLevelBox {
    std::string type;
    std::size_t offset { 0 };
    std::size_t size { 0 };
};

inline std::vector<TopLevelBox> topLevelBoxes(const std::vector<std::uint8_t>& bytes)
{
    std::vector<TopLevelBox> boxes;
    auto bigEndian = [&](std::size_t at, int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes[at + i];
        return value;
    };
    std::size_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        std::uint64_t size = bigEndian(offset, 4);
        if (size == 1 && offset + 16 <= bytes.size())
            size = bigEndian(offset + 8, 8);
        else if (size == 0)
            size = bytes.size() - offset;
        if (size < 8 || size > bytes.size() - offset)
            break;
        boxes.push_back({ std::string(bytes.begin() + offset + 4, bytes.begin() + offset + 8), offset, std::size_t(size) });
        offset += size;
    }
    return boxes;
}

// The lengths a movie's header gives, in seconds, as a player that trusts
// the header reads them: the movie's ("mvhd"), each track's ("tkhd", in the
// movie's timescale) and each track's media ("mdhd"), and the fragmented
// movie's own ("mehd") when there is one.
struct HeaderDurations {
    double movie { -1 };
    std::vector<double> tracks;
    std::vector<double> media;
    std::optional<double> extends;
};

inline std::optional<HeaderDurations> headerDurations(const std::vector<std::uint8_t>& bytes)
{
    auto read = [&](std::size_t at, int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes[at + i];
        return value;
    };
    // The children of the box whose body runs from `begin` to `end`.
    auto children = [&](std::size_t begin, std::size_t end) {
        std::vector<TopLevelBox> found;
        while (begin + 8 <= end) {
            const std::size_t size = read(begin, 4);
            if (size < 8 || size > end - begin)
                break;
            found.push_back({ std::string(bytes.begin() + begin + 4, bytes.begin() + begin + 8), begin, size });
            begin += size;
        }
        return found;
    };
    // Timescale and duration of a full box whose version 0 layout puts the
    // timescale at `at0` (after the version and flags); the duration follows
    // it, or for tkhd a reserved word further on.
    auto durationOf = [&](const TopLevelBox& box, std::size_t durationAt0, std::size_t durationAt1) {
        const std::size_t body = box.offset + 8;
        const bool wide = bytes[body] == 1;
        return wide ? read(body + durationAt1, 8) : read(body + durationAt0, 4);
    };
    const auto top = topLevelBoxes(bytes);
    auto moov = std::find_if(top.begin(), top.end(), [](const auto& box) { return box.type == "moov"; });
    if (moov == top.end())
        return std::nullopt;
    HeaderDurations durations;
    std::uint64_t movieTimescale = 0;
    for (const auto& box : children(moov->offset + 8, moov->offset + moov->size)) {
        if (box.type == "mvhd") {
            const bool wide = bytes[box.offset + 8] == 1;
            movieTimescale = read(box.offset + 8 + (wide ? 20 : 12), 4);
            if (movieTimescale == 0)
                return std::nullopt;
            durations.movie = double(durationOf(box, 16, 24)) / double(movieTimescale);
        } else if (box.type == "trak" && movieTimescale) {
            for (const auto& part : children(box.offset + 8, box.offset + box.size)) {
                if (part.type == "tkhd")
                    durations.tracks.push_back(double(durationOf(part, 20, 28)) / double(movieTimescale));
                if (part.type != "mdia")
                    continue;
                for (const auto& header : children(part.offset + 8, part.offset + part.size)) {
                    if (header.type != "mdhd")
                        continue;
                    const bool wide = bytes[header.offset + 8] == 1;
                    const double timescale = double(read(header.offset + 8 + (wide ? 20 : 12), 4));
                    if (timescale > 0)
                        durations.media.push_back(double(durationOf(header, 16, 24)) / timescale);
                }
            }
        } else if (box.type == "mvex" && movieTimescale) {
            for (const auto& part : children(box.offset + 8, box.offset + box.size))
                if (part.type == "mehd")
                    durations.extends = double(durationOf(part, 4, 4)) / double(movieTimescale);
        }
    }
    return durations;
}

}
