#pragma once

// Internal to the media library.

#include "platform/core/Error.hpp"
#include "platform/media/FFmpegSupport.hpp"
#include "platform/media/MetadataItem.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// The "mov" muxer writing one file. The header can only be written once
// every track's stream is described, so packets that come earlier are held
// until then; a track that ends without ever being described is left out.
// The file holds the metadata items it is given and no others. A fragmented
// movie keeps a little free room after its header, so that on a normal
// finish the header can be completed in place with the true durations.
class MovieMuxer {
public:
    // With `fragmentSeconds`, the header and the metadata go first and the
    // samples follow in fragments of that length, each flushed to the file
    // when the next begins.
    MovieMuxer(std::filesystem::path path, std::vector<MetadataItem> metadata,
        std::optional<double> fragmentSeconds = std::nullopt);
    ~MovieMuxer();
    MovieMuxer(const MovieMuxer&) = delete;
    MovieMuxer& operator=(const MovieMuxer&) = delete;

    // Opens the file for writing.
    std::optional<Error> open();
    // Returns the track's number.
    std::size_t addTrack();
    // Describes a track; the header follows once all are described.
    std::optional<Error> setTrackFormat(std::size_t track, const AVCodecParameters& parameters, AVRational timeBase);
    // How the track's frames are turned to be shown (the display matrix of
    // its header); before its format is described.
    void setTrackTransform(std::size_t track, const AffineTransform& transform) { m_tracks.at(track).transform = transform; }
    // A track that will get no more packets.
    std::optional<Error> endTrack(std::size_t track);
    // Takes the packet's data; its times are in the track's time base.
    std::optional<Error> writePacket(std::size_t track, AVPacket* packet);
    // Writes the rest and the index. kMediaErrorNoDataCaptured when no
    // packet came at all.
    std::optional<Error> finish();
    // Stops without finishing the file.
    void close();
    // Stops after a failure, keeping what plays: nothing more is written
    // but the file is cut after its last whole fragment and its header
    // completed (where the disk allows; else it stays as a kill leaves it).
    // Answers how many seconds it plays; nothing when it holds no whole
    // fragment, the file then left as it is.
    std::optional<double> closeKeepingWholeFragments();
    // True once the header and a whole first fragment are in the file: from
    // then on the file plays whatever happens to the process.
    bool firstFragmentComplete() const;

private:
    struct Track {
        AVCodecParameters* parameters { nullptr };
        AVRational timeBase { 0, 1 };
        AffineTransform transform;
        bool ended { false };
        AVStream* stream { nullptr };
    };

    static std::int64_t seekInFile(void* muxer, std::int64_t offset, int whence);
    int write(const std::uint8_t* bytes, int count);
    void followTopLevelBoxes(const std::uint8_t* bytes, std::int64_t count, std::int64_t at);
    void closeFile();

    std::optional<Error> writeHeaderWhenReady();
    std::optional<Error> writeNow(std::size_t track, AVPacket* packet);

    const std::filesystem::path m_path;
    const std::vector<MetadataItem> m_metadata;
    const std::optional<double> m_fragmentSeconds;
    AVFormatContext* m_context { nullptr };
    std::vector<Track> m_tracks;
    bool m_headerWritten { false };
    bool m_anyPacket { false };
    std::vector<std::pair<std::size_t, ffmpeg::PacketPtr>> m_heldPackets;

    // The file as the muxer sees it ("logical" offsets); the room after the
    // header is not part of that view, so offsets past it move on by its size.
    int m_fd { -1 };
    AVIOContext* m_io { nullptr };
    std::int64_t m_position { 0 };
    std::int64_t m_end { 0 };
    bool m_followingBoxes { true };
    std::int64_t m_nextBoxAt { 0 };
    std::string m_previousBoxType;
    bool m_sawHeader { false };
    std::optional<std::int64_t> m_roomAt;
    bool m_roomWritten { false };
    std::optional<std::int64_t> m_firstFragmentEnd;
};

}
