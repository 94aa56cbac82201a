#include "platform/media/MovieMuxer.hpp"

#include "platform/core/Log.hpp"

#include <cmath>
#include <string>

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
    close();
}

std::optional<Error> MovieMuxer::open()
{
    initialize();
    // Chosen by name: from a ".m4v" name libavformat would guess another muxer.
    int result = avformat_alloc_output_context2(&m_context, nullptr, "mov", m_path.c_str());
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot make the movie muxer", result);
    // Otherwise libavformat adds an "encoder" item of its own to every movie.
    m_context->flags |= AVFMT_FLAG_BITEXACT;
    // A fragment reaches the file as soon as it is complete, not when the
    // write buffer next fills.
    if (m_fragmentSeconds)
        m_context->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    for (const auto& item : m_metadata)
        av_dict_set(&m_context->metadata, item.key.c_str(), item.value.c_str(), 0);
    result = avio_open(&m_context->pb, m_path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot open the movie file", result);
    return std::nullopt;
}

std::size_t MovieMuxer::addTrack()
{
    m_tracks.emplace_back();
    return m_tracks.size() - 1;
}

std::optional<Error> MovieMuxer::setTrackFormat(std::size_t track, const AVCodecParameters& parameters, AVRational timeBase)
{
    Track& entry = m_tracks.at(track);
    if (entry.parameters || m_headerWritten)
        return std::nullopt;
    entry.parameters = avcodec_parameters_alloc();
    if (!entry.parameters)
        throw std::bad_alloc();
    avcodec_parameters_copy(entry.parameters, &parameters);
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
        if (!track.parameters && !track.ended)
            return std::nullopt;
        anyDescribed = anyDescribed || track.parameters;
    }
    if (!anyDescribed)
        return std::nullopt;
    for (auto& track : m_tracks) {
        if (!track.parameters)
            continue;
        track.stream = avformat_new_stream(m_context, nullptr);
        if (!track.stream)
            throw std::bad_alloc();
        avcodec_parameters_copy(track.stream->codecpar, track.parameters);
        track.stream->codecpar->codec_tag = 0;
        track.stream->time_base = track.timeBase;
    }
    AVDictionary* options = nullptr;
    // Without it the "description" item does not reach the file.
    std::string movieFlags = "use_metadata_tags";
    if (m_fragmentSeconds) {
        // The header with the metadata goes first, ahead of the first
        // fragment: delayed until then so it can hold the edit that hides
        // the sound encoder's priming. Each fragment carries its own index.
        movieFlags += "+delay_moov";
        av_dict_set_int(&options, "frag_duration", std::llround(*m_fragmentSeconds * 1e6), 0);
    }
    av_dict_set(&options, "movflags", movieFlags.c_str(), 0);
    int result = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot write the movie header", result);
    m_headerWritten = true;
    auto held = std::move(m_heldPackets);
    m_heldPackets.clear();
    for (auto& [track, packet] : held)
        if (auto error = writeNow(track, packet.get()))
            return error;
    return std::nullopt;
}

std::optional<Error> MovieMuxer::writePacket(std::size_t track, AVPacket* packet)
{
    m_anyPacket = true;
    if (!m_headerWritten) {
        PacketPtr held = makePacket();
        av_packet_move_ref(held.get(), packet);
        m_heldPackets.emplace_back(track, std::move(held));
        return std::nullopt;
    }
    return writeNow(track, packet);
}

std::optional<Error> MovieMuxer::writeNow(std::size_t track, AVPacket* packet)
{
    Track& entry = m_tracks.at(track);
    if (!entry.stream) {
        av_packet_unref(packet);
        return std::nullopt;
    }
    packet->stream_index = entry.stream->index;
    av_packet_rescale_ts(packet, entry.timeBase, entry.stream->time_base);
    int result = av_interleaved_write_frame(m_context, packet);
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
    for (std::size_t track = 0; track < m_tracks.size(); ++track)
        m_tracks[track].ended = true;
    if (auto error = writeHeaderWhenReady())
        return error;
    int result = av_interleaved_write_frame(m_context, nullptr);
    if (result >= 0)
        result = av_write_trailer(m_context);
    if (result >= 0) {
        avio_flush(m_context->pb);
        result = m_context->pb->error;
    }
    if (result >= 0)
        result = avio_closep(&m_context->pb);
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot finish the movie file", result);
    return std::nullopt;
}

void MovieMuxer::close()
{
    m_heldPackets.clear();
    for (auto& track : m_tracks)
        avcodec_parameters_free(&track.parameters);
    if (m_context) {
        if (m_context->pb)
            avio_closep(&m_context->pb);
        avformat_free_context(m_context);
        m_context = nullptr;
    }
}

}
