/*
 * One table of aspects feeds four parallel lists: labels, framing picture names, crop rectangles
 * and movie sizes. Each list keeps the table's order and, for the standard list, only the rows
 * marked inStandardList, so one aspect index picks matching entries in all four.
 */
#include "src/camera/AspectTable.hpp"

#include <algorithm>

namespace AspectTable {

namespace {

struct AspectEntry {
    const char* label;
    const char* picture;
    bool inStandardList;
    // Crop shape as factors of q (width, height) when q is 720 or 1080; the
    // factors are not the exact ratios to 16:9, the movie sizes are.
    double cropWidth;
    double cropHeight;
    double movieWidth;
    double movieHeight;
    // At 480 the camera gives 640 × 480: crop shape and movie size in pixels.
    double cropWidth480;
    double cropHeight480;
    double movieWidth480;
    double movieHeight480;
};

// Row order is the aspect index order; the standard rows are 16:9, 4:3 and 2.40:1.
constexpr AspectEntry kAspects[] {
    { "16:9", "178", true, 1, 1, 1.7777778, 1, 480, 360, 640, 360 },
    { "3:2", "3by2", false, 0.8147, 1, 1.5, 1, 480, 426, 640, 426 },
    { "4:3", "4by3", true, 0.75, 1, 1.3333333, 1, 480, 480, 640, 480 },
    { "1.85:1", "185", false, 1, 0.9361, 1.7777778, 0.95, 480, 346, 640, 346 },
    { "2:1", "2by1", false, 1, 0.8, 1.7777778, 0.888888889, 480, 320, 640, 320 },
    { "2.40:1", "240", true, 1, 0.7222, 1.7777778, 0.740741, 480, 266, 640, 267 },
};

// Builds a vector of whatever `make` returns for each row, skipping rows outside the standard list
// only when `standard` is set.
template<typename Make>
auto collect(bool standard, Make make)
{
    std::vector<decltype(make(kAspects[0]))> result;
    for (const auto& entry : kAspects) {
        if (!standard || entry.inStandardList)
            result.push_back(make(entry));
    }
    return result;
}

// Kept as the platform keeps them: single-precision floats.
float single(double value) { return static_cast<float>(value); }

plat::Rect singleRect(const plat::Rect& rect)
{
    return { single(rect.origin.x), single(rect.origin.y), single(rect.size.width), single(rect.size.height) };
}

}

bool isStandardPreference(const std::string& aspectPreference) { return aspectPreference == kStandardAspectPreference; }

std::vector<std::string> aspectLabels(bool standard)
{
    return collect(standard, [](const AspectEntry& entry) { return std::string(entry.label); });
}

std::vector<std::string> framingPictureNames(bool standard, bool grid)
{
    return collect(standard, [grid](const AspectEntry& entry) { return std::string(entry.picture) + (grid ? "_grid" : ""); });
}

std::vector<plat::Rect> aspectRects(int quality, bool standard)
{
    return collect(standard, [quality](const AspectEntry& entry) {
        // Away from 480 both factors scale by quality, e.g. 2.40:1 at 720 is 720 × 519.984 (0.7222
        // × 720); aspectFit then places that shape in the unit rectangle.
        plat::Size shape = quality == 480
            ? plat::Size { entry.cropWidth480, entry.cropHeight480 }
            : plat::Size { single(entry.cropWidth * quality), single(entry.cropHeight * quality) };
        return singleRect(plat::Rect::aspectFit(shape, { 0, 0, 1, 1 }));
    });
}

std::vector<plat::Size> aspectSizes(int quality, bool standard)
{
    return collect(standard, [quality](const AspectEntry& entry) {
        if (quality == 480)
            return plat::Size { entry.movieWidth480, entry.movieHeight480 };
        // Any quality but 1080 is sized as 720; e.g. 2.40:1 at 1080 is about 1920 × 800 (1.7777778
        // × 1080 and 0.740741 × 1080, rounded through float).
        int q = quality == 1080 ? 1080 : 720;
        return plat::Size { single(entry.movieWidth * q), single(entry.movieHeight * q) };
    });
}

int clampedIndex(long long index, int count)
{
    // An empty list still gets index 0; otherwise the index is pinned to [0, count − 1], so −3
    // becomes 0 and 9 with count 6 becomes 5.
    if (count <= 0)
        return 0;
    return static_cast<int>(std::clamp<long long>(index, 0, count - 1));
}

}
