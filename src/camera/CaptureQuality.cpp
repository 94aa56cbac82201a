/*
 * Picks quality, capture preset and preview fill mode by checking the device model against fixed
 * model lists.
 */
#include "src/camera/CaptureQuality.hpp"

#include "platform/media/CaptureSession.hpp"
#include "src/pipeline/FxView.hpp"

#include <algorithm>
#include <array>

namespace {

// Models that record at 640 × 480 without quality mode, and with it.
constexpr std::array<const char*, 4> kStandardDefinitionModels { "iPhone 3GS", "iPod touch 3G", "iPod touch 4G", "iPhone 4" };
// Quality mode narrows standard definition to these two, so an iPhone 4 records at 480 without it
// and at 720 with it.
constexpr std::array<const char*, 2> kStandardDefinitionOnlyModels { "iPhone 3GS", "iPod touch 3G" };
constexpr std::array<const char*, 2> kFullHighDefinitionModels { "iPhone 4S", "iPad 3G" };

template<std::size_t N>
bool listed(const std::array<const char*, N>& models, const std::string& model)
{
    return std::any_of(models.begin(), models.end(), [&](const char* name) { return model == name; });
}

}

CaptureQuality CaptureQuality::forModel(const std::string& deviceModel, bool qualityMode)
{
    bool standardDefinition = qualityMode ? listed(kStandardDefinitionOnlyModels, deviceModel)
                                          : listed(kStandardDefinitionModels, deviceModel);
    if (standardDefinition)
        return { 480, plat::kCaptureSessionPreset640x480, FxView::kFillModePreserveAspectRatioAndFill };
    // Full HD needs both quality mode and a listed model: an iPhone 4S gets 1080 with it and 720
    // without; every unlisted model gets 720.
    if (qualityMode && listed(kFullHighDefinitionModels, deviceModel))
        return { 1080, plat::kCaptureSessionPreset1920x1080, std::nullopt };
    return { 720, plat::kCaptureSessionPreset1280x720, std::nullopt };
}
