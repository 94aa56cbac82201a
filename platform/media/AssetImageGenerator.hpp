#pragma once

#include "platform/core/Error.hpp"
#include "platform/graphics/Image.hpp"

#include <filesystem>

namespace plat {

// One still picture of a movie file's first video track: the last frame that
// starts at or before a time (the first frame when every frame starts
// later). The file is opened once, the reader seeks to the key frame at or
// before the time and decodes from there, and only the chosen frame is
// converted, straight to the size asked for.
class AssetImageGenerator {
public:
    explicit AssetImageGenerator(std::filesystem::path url);

    // Zero (the default): the frame's own size. Otherwise the picture is
    // scaled to fit inside it, its aspect kept, never enlarged.
    Size maximumSize() const { return m_maximumSize; }
    void setMaximumSize(Size size) { m_maximumSize = size; }
    // True: scaled down only as far as still covering the maximum size
    // (one side may stay longer, for the caller to crop).
    bool scalesToFill() const { return m_scalesToFill; }
    void setScalesToFill(bool fills) { m_scalesToFill = fills; }
    // True: the picture is turned as the track is shown (a portrait movie's
    // upright), and the maximum size holds for it turned. False (the
    // default): the frame as stored.
    bool appliesPreferredTrackTransform() const { return m_appliesPreferredTrackTransform; }
    void setAppliesPreferredTrackTransform(bool applies) { m_appliesPreferredTrackTransform = applies; }

    // Premultiplied BGRA; empty, with `error` set, when the file cannot be
    // read or has no picture. `fullSize`, when given, receives the frame's
    // own size before scaling (turned, when the picture is).
    Image copyImageAtTime(double seconds, Error* error = nullptr, Size* fullSize = nullptr) const;

private:
    std::filesystem::path m_url;
    Size m_maximumSize;
    bool m_scalesToFill { false };
    bool m_appliesPreferredTrackTransform { false };
};

}
