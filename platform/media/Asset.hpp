#pragma once

#include "platform/core/Error.hpp"
#include "platform/media/AssetTrack.hpp"
#include "platform/media/MediaTime.hpp"
#include "platform/media/MetadataItem.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace plat {

enum class KeyValueStatus {
    Unknown,
    Loading,
    Loaded,
    Failed
};

// A movie file to be inspected or read. Nothing is read until asked for.
class Asset : public std::enable_shared_from_this<Asset> {
public:
    static std::shared_ptr<Asset> createWithURL(std::filesystem::path url);

    const std::filesystem::path& URL() const { return m_url; }

    // Reads the file's tracks, duration and metadata on a thread of its
    // own and calls `completion` there.
    void loadTracksAsynchronously(std::function<void()> completion);
    // Loaded or Failed (with `error`) once the file has been read.
    KeyValueStatus statusOfTracks(Error* error = nullptr) const;

    // These read the file first when it has not been read yet; a file that
    // cannot be read has no tracks and no metadata.
    std::vector<AssetTrack> tracks();
    std::vector<AssetTrack> tracksWithMediaType(MediaType type);
    MediaTime duration();
    // The items of the common key space, in the file's order.
    std::vector<MetadataItem> commonMetadata();

private:
    explicit Asset(std::filesystem::path url);
    void load();

    const std::filesystem::path m_url;
    mutable std::mutex m_mutex;
    KeyValueStatus m_status { KeyValueStatus::Unknown };
    std::optional<Error> m_error;
    std::vector<AssetTrack> m_tracks;
    MediaTime m_duration;
    std::vector<MetadataItem> m_commonMetadata;
};

}
