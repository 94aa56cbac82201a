#pragma once

#include <optional>
#include <string>

// The capture quality chosen from the device model ("currentDevice") and the
// "quality_mode" setting.
struct CaptureQuality {
    int quality { 720 };
    std::string sessionPreset;
    // Only the 480 rows change the preview's fill mode.
    std::optional<int> previewFillMode;

    static CaptureQuality forModel(const std::string& deviceModel, bool qualityMode);

    bool operator==(const CaptureQuality&) const = default;
};
