#include "platform/media/MovieLength.hpp"

#include "platform/media/FFmpegSupport.hpp"
#include "platform/media/MovieBoxes.hpp"

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace plat {

using namespace ffmpeg;

namespace {

// A fragmented movie's samples are indexed only as its fragments are read:
// its whole fragments say how long it plays.
std::optional<double> fragmentedSeconds(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto seconds = movieboxes::fragmentedMovieSeconds(fd);
    ::close(fd);
    return seconds;
}

}

std::optional<double> heldPictureSeconds(const std::filesystem::path& path)
{
    initialize();
    // Not probed: probing decodes frames, which is the slow part of a huge
    // movie, and the header and index are all this needs.
    AVFormatContext* opened = nullptr;
    if (ffmpeg::avformat().avformat_open_input(&opened, path.c_str(), ffmpeg::avformat().av_find_input_format("mov"), nullptr) < 0)
        return std::nullopt;
    InputContextPtr input(opened);
    const AVStream* picture = nullptr;
    for (unsigned index = 0; index < input->nb_streams && !picture; ++index) {
        const AVStream* stream = input->streams[index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            picture = stream;
    }
    if (!picture)
        return std::nullopt;
    double seconds = input->duration != AV_NOPTS_VALUE && input->duration > 0 ? double(input->duration) / AV_TIME_BASE : INFINITY;
    const double base = av_q2d(picture->time_base);
    // The sample table's own length: the header's may claim more.
    if (picture->duration != AV_NOPTS_VALUE && picture->duration > 0)
        seconds = std::min(seconds, double(picture->duration) * base);
    const int count = ffmpeg::avformat().avformat_index_get_entries_count(picture);
    if (count == 0) {
        if (auto fragmented = fragmentedSeconds(path))
            seconds = std::min(seconds, *fragmented);
    } else {
        // Entries run in decoding order; the first whose bytes lie past the
        // end of the file starts what is missing.
        const std::int64_t fileSize = ffmpeg::avformat().avio_size(input->pb);
        std::int64_t first = AV_NOPTS_VALUE;
        for (int index = 0; index < count; ++index) {
            const AVIndexEntry* entry = ffmpeg::avformat().avformat_index_get_entry(const_cast<AVStream*>(picture), index);
            if (!entry || (entry->flags & AVINDEX_DISCARD_FRAME))
                continue;
            if (first == AV_NOPTS_VALUE)
                first = entry->timestamp;
            if (fileSize > 0 && entry->pos + entry->size > fileSize) {
                seconds = std::min(seconds, double(entry->timestamp - first) * base);
                break;
            }
        }
    }
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}

}
