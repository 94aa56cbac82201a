/*
 * Maps a stored lens index to the preview zoom by reading the millimetres from its label.
 */
#include "src/camera/LensTable.hpp"

#include "src/camera/AspectTable.hpp"

#include <cstdlib>

namespace LensTable {

const std::vector<std::string>& focalLengthLabels()
{
    static const std::vector<std::string> labels { "32mm", "35mm", "40mm", "50mm", "65mm", "75mm", "100mm",
        "135mm", "150mm", "180mm", "200mm", "300mm" };
    return labels;
}

double focalLength(const std::string& label) { return std::strtod(label.c_str(), nullptr); }

double lensScale(int index)
{
    const auto& labels = focalLengthLabels();
    // The index is clamped first: 3 gives "50mm", 50 × 0.03125 = 1.5625; 20 clamps to 11, "300mm",
    // 9.375.
    return focalLength(labels[AspectTable::clampedIndex(index, int(labels.size()))]) * 0.03125;
}

}
