#pragma once

#include "platform/graphics/Rect.hpp"

#include <string>
#include <vector>

// The aspect ratios the camera screen frames and records, in the order the
// aspect index counts them. The standard list ("aspect_preference" equal to
// "aspect_preference_standard") has three, the full list six.
namespace AspectTable {

inline constexpr const char* kStandardAspectPreference = "aspect_preference_standard";

bool isStandardPreference(const std::string& aspectPreference);

std::vector<std::string> aspectLabels(bool standard);
// Framing pictures by name: "178", or "178_grid" with the grid.
std::vector<std::string> framingPictureNames(bool standard, bool grid);
// The normalised crop rectangle of the camera picture for each aspect, by
// quality (480, 720 or 1080; anything but 480 reads as 720).
std::vector<plat::Rect> aspectRects(int quality, bool standard);
// The movie size in pixels for each aspect, by quality.
std::vector<plat::Size> aspectSizes(int quality, bool standard);

// An index from the settings store made safe for lists of `count` entries.
int clampedIndex(long long index, int count);

}
