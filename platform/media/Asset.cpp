/*
 * Reads a movie file's track list, duration and common metadata once, under one mutex that guards
 * every field. load does the reading and records Loaded or Failed. Every accessor calls it first,
 * so whichever caller takes the lock first does the work, whether that is the background thread of
 * loadTracksAsynchronously or an accessor; later callers return the stored result. A failed open
 * keeps the error and leaves tracks and metadata empty.
 */
#include "platform/media/Asset.hpp"

#include "platform/media/FFmpegSupport.hpp"

#include <thread>

namespace plat {

using namespace ffmpeg;

// The constructor is private, so every Asset is created here as a shared pointer;
// loadTracksAsynchronously relies on that through shared_from_this.
std::shared_ptr<Asset> Asset::createWithURL(std::filesystem::path url)
{
    return std::shared_ptr<Asset>(new Asset(std::move(url)));
}

Asset::Asset(std::filesystem::path url)
    : m_url(std::move(url))
{
}

// The status becomes Loading only from Unknown, so a finished status is not overwritten. The
// thread's own shared pointer keeps the asset alive until load and completion return.
void Asset::loadTracksAsynchronously(std::function<void()> completion)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_status == KeyValueStatus::Unknown)
            m_status = KeyValueStatus::Loading;
    }
    std::thread([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->load();
        if (completion)
            completion();
    }).detach();
}

KeyValueStatus Asset::statusOfTracks(Error* error) const
{
    std::lock_guard lock(m_mutex);
    if (error && m_error)
        *error = *m_error;
    return m_status;
}

void Asset::load()
{
    // The lock is held for the whole read, so a second caller waits instead of opening the file
    // again.
    std::lock_guard lock(m_mutex);
    if (m_status == KeyValueStatus::Loaded || m_status == KeyValueStatus::Failed)
        return;
    Error error;
    auto input = openInput(m_url.string(), &error);
    if (!input) {
        m_status = KeyValueStatus::Failed;
        m_error = error;
        return;
    }
    // Each track keeps its stream index as trackID. Streams that are neither video nor audio are
    // skipped, so IDs can have gaps.
    for (unsigned index = 0; index < input->nb_streams; ++index) {
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        AssetTrack track;
        track.trackID = static_cast<int>(index);
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            track.mediaType = MediaType::Video;
            track.naturalSize = { double(parameters->width), double(parameters->height) };
            track.preferredTransform = preferredTransformOf(*input->streams[index]);
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.mediaType = MediaType::Audio;
            track.sampleRate = parameters->sample_rate;
            track.channelCount = parameters->ch_layout.nb_channels;
        } else {
            continue;
        }
        m_tracks.push_back(track);
    }
    if (input->duration != AV_NOPTS_VALUE)
        m_duration = MediaTime::make(input->duration, AV_TIME_BASE);
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
    // dictionary in order and keeps the common keys.
    while ((entry = ffmpeg::avutil().av_dict_get(input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        if (isCommonMetadataKey(entry->key))
            m_commonMetadata.push_back({ kMetadataKeySpaceCommon, entry->key, entry->value });
    m_status = KeyValueStatus::Loaded;
}

std::vector<AssetTrack> Asset::tracks()
{
    load();
    std::lock_guard lock(m_mutex);
    return m_tracks;
}

// Filters the copy returned by tracks(), so this loads the file too.
std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType type)
{
    std::vector<AssetTrack> found;
    for (const auto& track : tracks())
        if (track.mediaType == type)
            found.push_back(track);
    return found;
}

MediaTime Asset::duration()
{
    load();
    std::lock_guard lock(m_mutex);
    return m_duration;
}

std::vector<MetadataItem> Asset::commonMetadata()
{
    load();
    std::lock_guard lock(m_mutex);
    return m_commonMetadata;
}

}
