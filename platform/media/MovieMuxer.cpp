/*
 * Writes one movie through libavformat's "mov" muxer, with the file access done here on a
 * descriptor of its own rather than by libavformat. The muxer sees a "logical" file: write() moves
 * every byte past the end of the first moov box on by kHeaderRoom and fills that gap once with a
 * "free" box. followTopLevelBoxes() reads the top-level box headers as they are written, to find
 * where that room goes and where the first fragment ends. The call order is: open(), then
 * addTrack() for each track, then setTrackFormat() or endTrack() for each; the header waits for
 * all of them, and packets written before it are held. finish() or closeKeepingWholeFragments()
 * then completes the header through movieboxes, with the room's place and size as the shift.
 */
#include "platform/media/MovieMuxer.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/media/MovieBoxes.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

using namespace ffmpeg;

MovieMuxer::MovieMuxer(
    std::filesystem::path path, std::vector<MetadataItem> metadata, std::optional<double> fragmentSeconds)
    : m_path(std::move(path))
    , m_metadata(std::move(metadata))
    , m_fragmentSeconds(fragmentSeconds)
{
}

MovieMuxer::~MovieMuxer()
{
    // Releases whatever is still held; after finish() or an earlier close() the pointers are
    // already cleared, so nothing is freed twice.
    close();
}

std::optional<Error> MovieMuxer::open()
{
    initialize();
    // Chosen by name: from a ".m4v" name libavformat would guess another muxer.
    int result = ffmpeg::avformat().avformat_alloc_output_context2(&m_context, nullptr, "mov", m_path.c_str());
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot make the movie muxer", result);
    // Otherwise libavformat adds an "encoder" item of its own to every movie.
    m_context->flags |= AVFMT_FLAG_BITEXACT;
    // A fragment reaches the file as soon as it is complete, not when the
    // write buffer next fills.
    if (m_fragmentSeconds)
        m_context->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    for (const auto& item : m_metadata)
        ffmpeg::avutil().av_dict_set(&m_context->metadata, item.key.c_str(), item.value.c_str(), 0);
    // Our own file access: the room after a fragmented movie's header is
    // placed where the muxer does not see it, and the header is read back
    // and completed on finishing.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot open the movie file", AVERROR(errno));
    // 64 KiB handed to the I/O context, which owns it from here; it is freed here only when the
    // context cannot be made.
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(ffmpeg::avutil().av_malloc(kBufferSize));
    if (!buffer)
        throw std::bad_alloc();
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    using WrittenBytes = const std::uint8_t*;
#else
    using WrittenBytes = std::uint8_t*;
#endif
    // The write callback's byte pointer is const from libavformat 61 on; the lambda adapts either
    // form to write(), with `this` as the opaque pointer.
    auto writeToFile = [](void* muxer, WrittenBytes bytes, int count) { return static_cast<MovieMuxer*>(muxer)->write(bytes, count); };
    // Write-only (flag 1), with no read callback; seeks only move m_position.
    m_io = ffmpeg::avformat().avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, writeToFile, &MovieMuxer::seekInFile);
    if (!m_io) {
        ffmpeg::avutil().av_free(buffer);
        throw std::bad_alloc();
    }
    m_context->pb = m_io;
    // With custom I/O, freeing the format context leaves pb alone; closeFile() releases it.
    m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // An ordinary movie is complete only once finished: nothing to follow.
    m_followingBoxes = m_fragmentSeconds.has_value();
    return std::nullopt;
}

std::int64_t MovieMuxer::seekInFile(void* muxer, std::int64_t offset, int whence)
{
    auto& self = *static_cast<MovieMuxer*>(muxer);
    // Asked for the size, the logical end is answered, since the room after the header is hidden
    // from the muxer.
    if (whence & AVSEEK_SIZE)
        return self.m_end;
    std::int64_t position = offset;
    // AVSEEK_FORCE is only a hint and is masked off; nothing moves in the file, because write()
    // takes its offset from m_position.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        position += self.m_position;
        break;
    case SEEK_END:
        position += self.m_end;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (position < 0)
        return AVERROR(EINVAL);
    self.m_position = position;
    return position;
}

int MovieMuxer::write(const std::uint8_t* bytes, int count)
{
    // Boxes are followed before any byte is placed, so a write that holds the moov header already
    // knows where the room goes.
    followTopLevelBoxes(bytes, count, m_position);
    std::int64_t logical = m_position;
    std::int64_t remaining = count;
    while (remaining > 0) {
        std::int64_t run = remaining;
        std::int64_t physical = logical;
        // Bytes before the room keep their offset, split at the room's start; later ones move on
        // by kHeaderRoom. With the room at 1000 and 20 bytes written at 990, 10 bytes land at 990,
        // the room at 1000, and the other 10 at 1000 + kHeaderRoom.
        if (m_roomAt && logical < *m_roomAt) {
            run = std::min(run, *m_roomAt - logical);
        } else if (m_roomAt) {
            if (!m_roomWritten) {
                // Written once, as a box whose big-endian 32-bit size is kHeaderRoom and whose
                // type is "free", so readers step over it.
                std::vector<std::uint8_t> room(movieboxes::kHeaderRoom, 0);
                room[0] = std::uint8_t(movieboxes::kHeaderRoom >> 24);
                room[1] = std::uint8_t(movieboxes::kHeaderRoom >> 16);
                room[2] = std::uint8_t(movieboxes::kHeaderRoom >> 8);
                room[3] = std::uint8_t(movieboxes::kHeaderRoom);
                std::memcpy(room.data() + 4, "free", 4);
                if (!movieboxes::writeFully(m_fd, room.data(), room.size(), *m_roomAt))
                    return AVERROR(errno);
                m_roomWritten = true;
            }
            physical += movieboxes::kHeaderRoom;
        }
        if (!movieboxes::writeFully(m_fd, bytes, std::size_t(run), physical))
            return AVERROR(errno);
        bytes += run;
        logical += run;
        remaining -= run;
    }
    m_position = logical;
    // The largest logical offset written so far: seeking back to patch earlier bytes does not
    // shrink it.
    m_end = std::max(m_end, logical);
    return count;
}

void MovieMuxer::followTopLevelBoxes(const std::uint8_t* bytes, std::int64_t count, std::int64_t at)
{
    // Only box headers written in order are followed; anything else (a
    // header split between two writes, a size not yet known) ends the
    // following, which costs the early publication and the completed
    // header but never the movie.
    if (!m_followingBoxes || at + count <= m_nextBoxAt)
        return;
    auto stop = [this](const char* why) {
        m_followingBoxes = false;
        plat::logf("Movie file: no longer following its layout (%s)", why);
    };
    // A write that starts past the next expected header means a header went unseen.
    if (at > m_nextBoxAt)
        return stop("a gap");
    const std::int64_t end = at + count;
    // Each whole 8-byte header inside this write is read; a box's body is skipped by moving
    // m_nextBoxAt on by its size.
    while (m_followingBoxes && m_nextBoxAt + 8 <= end) {
        const std::uint8_t* header = bytes + (m_nextBoxAt - at);
        std::uint64_t size = std::uint64_t(header[0]) << 24 | std::uint64_t(header[1]) << 16
            | std::uint64_t(header[2]) << 8 | header[3];
        // A size of 1 marks a 64-bit size in the 8 bytes after the type.
        if (size == 1) {
            if (m_nextBoxAt + 16 > end)
                return stop("a split box header");
            size = 0;
            for (int index = 8; index < 16; ++index)
                size = size << 8 | header[index];
        }
        // A size of 0 or below 8, or an implausibly large one, is taken as one that the muxer will
        // patch later.
        if (size < 8 || size > (std::uint64_t(1) << 62))
            return stop("a box size not yet written");
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        // The room goes right after the first moov box, and only in a fragmented movie.
        if (type == "moov") {
            m_sawHeader = true;
            if (m_fragmentSeconds && !m_roomAt)
                m_roomAt = m_nextBoxAt + std::int64_t(size);
        } else if (type == "mdat" && m_sawHeader && m_previousBoxType == "moof") {
            m_firstFragmentEnd = m_nextBoxAt + std::int64_t(size);
            m_followingBoxes = false;
            return;
        }
        m_previousBoxType = type;
        m_nextBoxAt += std::int64_t(size);
    }
    // Bytes left after the last whole header mean the next header is split between writes.
    if (m_nextBoxAt < end)
        stop("a split box header");
}

bool MovieMuxer::firstFragmentComplete() const
{
    // Compared in logical offsets, like m_firstFragmentEnd itself.
    return m_firstFragmentEnd && m_end >= *m_firstFragmentEnd;
}

std::size_t MovieMuxer::addTrack()
{
    m_tracks.emplace_back();
    return m_tracks.size() - 1;
}

std::optional<Error> MovieMuxer::setTrackFormat(std::size_t track, const AVCodecParameters& parameters, AVRational timeBase)
{
    Track& entry = m_tracks.at(track);
    // A second description, or one that comes after the header, is ignored.
    if (entry.parameters || m_headerWritten)
        return std::nullopt;
    entry.parameters = ffmpeg::avcodec().avcodec_parameters_alloc();
    if (!entry.parameters)
        throw std::bad_alloc();
    ffmpeg::avcodec().avcodec_parameters_copy(entry.parameters, &parameters);
    entry.timeBase = timeBase;
    return writeHeaderWhenReady();
}

std::optional<Error> MovieMuxer::endTrack(std::size_t track)
{
    m_tracks.at(track).ended = true;
    return writeHeaderWhenReady();
}

std::optional<Error> MovieMuxer::writeHeaderWhenReady()
{
    if (m_headerWritten || !m_context)
        return std::nullopt;
    bool anyDescribed = false;
    for (const auto& track : m_tracks) {
        // Waits while any track is neither described nor ended; at least one described track is
        // needed.
        if (!track.parameters && !track.ended)
            return std::nullopt;
        anyDescribed = anyDescribed || track.parameters;
    }
    if (!anyDescribed)
        return std::nullopt;
    // Only described tracks get a stream; an ended track without a description has none, and
    // writeNow() drops its packets.
    for (auto& track : m_tracks) {
        if (!track.parameters)
            continue;
        track.stream = ffmpeg::avformat().avformat_new_stream(m_context, nullptr);
        if (!track.stream)
            throw std::bad_alloc();
        ffmpeg::avcodec().avcodec_parameters_copy(track.stream->codecpar, track.parameters);
        // A codec_tag of 0 leaves the muxer to choose the tag for its container.
        track.stream->codecpar->codec_tag = 0;
        track.stream->time_base = track.timeBase;
        setDisplayMatrix(*track.stream, track.transform);
    }
    AVDictionary* options = nullptr;
    // Without it the "description" item does not reach the file.
    std::string movieFlags = "use_metadata_tags";
    if (m_fragmentSeconds) {
        // The header with the metadata goes first, ahead of the first
        // fragment: delayed until then so it can hold the edit that hides
        // the sound encoder's priming. Each fragment carries its own index.
        // Fragments count their data from themselves, not from the file's
        // start, so none of their offsets depends on the room after the header.
        movieFlags += "+delay_moov+default_base_moof";
        // frag_duration is in microseconds: 2.0 s gives 2000000.
        ffmpeg::avutil().av_dict_set_int(&options, "frag_duration", std::llround(*m_fragmentSeconds * 1e6), 0);
    }
    ffmpeg::avutil().av_dict_set(&options, "movflags", movieFlags.c_str(), 0);
    int result = ffmpeg::avformat().avformat_write_header(m_context, &options);
    ffmpeg::avutil().av_dict_free(&options);
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot write the movie header", result);
    m_headerWritten = true;
    // The held packets are taken out first, so the list is empty whatever writeNow() returns; they
    // go in the order they came.
    auto held = std::move(m_heldPackets);
    m_heldPackets.clear();
    for (auto& [track, packet] : held)
        if (auto error = writeNow(track, packet.get()))
            return error;
    return std::nullopt;
}

std::optional<Error> MovieMuxer::writePacket(std::size_t track, AVPacket* packet)
{
    // Set even for a held packet, so that finish() knows data came.
    m_anyPacket = true;
    if (!m_headerWritten) {
        PacketPtr held = makePacket();
        // The caller's packet is left empty: its data moves into the held one.
        ffmpeg::avcodec().av_packet_move_ref(held.get(), packet);
        m_heldPackets.emplace_back(track, std::move(held));
        return std::nullopt;
    }
    return writeNow(track, packet);
}

std::optional<Error> MovieMuxer::writeNow(std::size_t track, AVPacket* packet)
{
    Track& entry = m_tracks.at(track);
    if (!entry.stream) {
        ffmpeg::avcodec().av_packet_unref(packet);
        return std::nullopt;
    }
    packet->stream_index = entry.stream->index;
    ffmpeg::avcodec().av_packet_rescale_ts(packet, entry.timeBase, entry.stream->time_base);
    int result = ffmpeg::avformat().av_interleaved_write_frame(m_context, packet);
    // A failed write from the callback is recorded on the I/O context and may not show in the
    // call's own result.
    if (result >= 0 && m_context->pb->error < 0)
        result = m_context->pb->error;
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot write to the movie file", result);
    return std::nullopt;
}

std::optional<Error> MovieMuxer::finish()
{
    if (!m_anyPacket)
        return mediaError(kMediaErrorNoDataCaptured, "No media data was appended to the movie");
    // Every track counts as ended, so the header can still be written for the described ones.
    for (std::size_t track = 0; track < m_tracks.size(); ++track)
        m_tracks[track].ended = true;
    if (auto error = writeHeaderWhenReady())
        return error;
    // A null packet drains the interleaving queue before the trailer.
    int result = ffmpeg::avformat().av_interleaved_write_frame(m_context, nullptr);
    if (result >= 0)
        result = ffmpeg::avformat().av_write_trailer(m_context);
    if (result >= 0) {
        ffmpeg::avformat().avio_flush(m_context->pb);
        result = m_context->pb->error;
    }
    if (result >= 0 && m_fragmentSeconds) {
        // The whole movie is known now: its header can say how long it is.
        std::optional<std::pair<std::int64_t, std::int64_t>> shift;
        // Where the room was written, its place and size go along as the shift between logical and
        // physical offsets.
        if (m_roomWritten)
            shift = std::make_pair(*m_roomAt, std::int64_t(movieboxes::kHeaderRoom));
        if (auto why = movieboxes::completeFragmentedHeader(m_fd, shift))
            plat::logf("Movie file %s: header left as written: %s", m_path.c_str(), why->c_str());
    }
    // The descriptor is taken out before closing, so close() does not close it again; a failed
    // close counts as a failed finish.
    if (result >= 0 && ::close(std::exchange(m_fd, -1)) != 0)
        result = AVERROR(errno);
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot finish the movie file", result);
    return std::nullopt;
}

std::optional<double> MovieMuxer::closeKeepingWholeFragments()
{
    // The write buffer goes unwritten: only whole fragments are kept.
    if (m_io) {
        // The buffer is freed before its context, so buffered bytes are never written; pb is
        // cleared so that freeing the format context does not reach it.
        ffmpeg::avutil().av_freep(&m_io->buffer);
        ffmpeg::avformat().avio_context_free(&m_io);
    }
    if (m_context)
        m_context->pb = nullptr;
    std::optional<double> seconds;
    if (m_fd >= 0 && m_fragmentSeconds) {
        // No playable length means no whole fragment: the file stays as it is and nothing is
        // answered.
        if (const auto length = movieboxes::playableLength(m_fd)) {
            struct stat status { };
            // The file is cut only when it runs past the last whole fragment; a failed cut is
            // logged and the header is completed anyway.
            if (::fstat(m_fd, &status) == 0 && *length < status.st_size && ::ftruncate(m_fd, *length) != 0)
                logWarningf("Cannot cut %s after its last whole fragment: %s", m_path.c_str(), std::strerror(errno));
            std::optional<std::pair<std::int64_t, std::int64_t>> shift;
            if (m_roomWritten)
                shift = std::make_pair(*m_roomAt, std::int64_t(movieboxes::kHeaderRoom));
            if (auto why = movieboxes::completeFragmentedHeader(m_fd, shift))
                logWarningf("Movie file %s: header left as written: %s", m_path.c_str(), why->c_str());
            // A file that has a whole fragment but whose seconds cannot be read answers 0.
            seconds = movieboxes::fragmentedMovieSeconds(m_fd).value_or(0);
        }
    }
    // Releases the format context and the descriptor, which is still open here.
    close();
    return seconds;
}

void MovieMuxer::closeFile()
{
    if (m_io) {
        ffmpeg::avutil().av_freep(&m_io->buffer);
        ffmpeg::avformat().avio_context_free(&m_io);
    }
    if (m_context)
        m_context->pb = nullptr;
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void MovieMuxer::close()
{
    m_heldPackets.clear();
    // avcodec_parameters_free nulls each pointer, so a repeated close frees nothing twice.
    for (auto& track : m_tracks)
        ffmpeg::avcodec().avcodec_parameters_free(&track.parameters);
    // The I/O context and descriptor go first, leaving pb null before the format context is freed.
    closeFile();
    if (m_context) {
        ffmpeg::avformat().avformat_free_context(m_context);
        m_context = nullptr;
    }
}

}
