#pragma once

#include <string>
#include <vector>

// The simulated focal lengths, 32 mm to 300 mm; "currentLens" indexes them.
namespace LensTable {

const std::vector<std::string>& focalLengthLabels();
// The focal length in millimetres of a label such as "75mm".
double focalLength(const std::string& label);
// The preview's zoom for a lens: focal length × 0.03125 (32 mm is 1).
double lensScale(int index);

}
