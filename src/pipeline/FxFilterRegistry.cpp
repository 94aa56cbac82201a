/*
 * Holds the catalogue that maps configuration names to filter factories and setters. shared()
 * fills it once, on first use, by calling each family's registration function in turn. After that
 * it is only read, so the entries it hands out stay valid. FxFilterSetter checks and converts
 * setter values before any setter runs.
 */
#include "src/pipeline/FxFilterRegistry.hpp"

#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxExposureFilter.hpp"
#include "src/pipeline/FxGaussianBlurFilter.hpp"
#include "src/pipeline/FxOverlayBlendFilter.hpp"
#include "src/pipeline/FxPixellateFilter.hpp"
#include "src/pipeline/FxSketchFilter.hpp"
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"

#include <cmath>
#include <limits>

std::optional<unsigned> FxFilterSetter::unsignedValue(float number)
{
    // 4294967296 is 2^32, the first value an unsigned cannot hold. For example, 3.7 gives 3, while
    // -1 or NaN give nothing.
    if (!std::isfinite(number) || number < 0 || number >= 4294967296.0f)
        return std::nullopt;
    return static_cast<unsigned>(number);
}

const FxFilterRegistry& FxFilterRegistry::shared()
{
    // Built on the first call only; C++ runs a local static's initializer once, even with
    // concurrent callers.
    static const FxFilterRegistry registry = [] {
        FxFilterRegistry filled;
        fxRegisterLookFilters(filled);
        fxRegisterColorAdjustmentFilters(filled);
        fxRegisterBlendFilters(filled);
        fxRegisterBlurFilters(filled);
        fxRegisterDistortionFilters(filled);
        fxRegisterStylizeFilters(filled);
        // add uses insert_or_assign, so a family that registers a name already present replaces
        // the earlier entry. The order of these calls decides which one wins.
        return filled;
    }();
    return registry;
}

const FxFilterRegistry::Entry* FxFilterRegistry::entry(const std::string& filterName) const
{
    auto found = m_entries.find(filterName);
    // A pointer into the map, valid for as long as the registry lives.
    return found == m_entries.end() ? nullptr : &found->second;
}

void fxRegisterLookFilters(FxFilterRegistry& registry)
{
    // Keys are the "FilterName" values a configuration uses, and setter keys are its "Attributes"
    // keys. A filter registered with no setters accepts no attribute.
    registry.add<FxFilter>("FxFilter", {});
    registry.add<FxExposureFilter>("FxExposureFilter", { { "setExposure:", &FxExposureFilter::setExposure } });
    registry.add<FxOverlayBlendFilter>(
        "FxOverlayBlendFilter", { { "setExposure:", &FxOverlayBlendFilter::setExposure } });
    registry.add<FxCustomColor>("FxCustomColor",
        { { "setIntensity:", &FxCustomColor::setIntensity }, { "setSaturation:", &FxCustomColor::setSaturation },
            { "setBrightness:", &FxCustomColor::setBrightness }, { "setContrast:", &FxCustomColor::setContrast },
            { "setExposure:", &FxCustomColor::setExposure } });
    registry.add<FxGaussianBlurFilter>(
        "FxGaussianBlurFilter", { { "setBlurSize:", &FxGaussianBlurFilter::setBlurSize } });
    registry.add<FxTiltShiftFilter>("FxTiltShiftFilter",
        { { "setBlurSize:", &FxTiltShiftFilter::setBlurSize },
            { "setTopFocusLevel:", &FxTiltShiftFilter::setTopFocusLevel },
            { "setBottomFocusLevel:", &FxTiltShiftFilter::setBottomFocusLevel },
            { "setFocusFallOffRate:", &FxTiltShiftFilter::setFocusFallOffRate } });
    registry.add<FxSobelEdgeDetectionFilter>("FxSobelEdgeDetectionFilter",
        { { "setImageWidthFactor:", &FxSobelEdgeDetectionFilter::setImageWidthFactor },
            { "setImageHeightFactor:", &FxSobelEdgeDetectionFilter::setImageHeightFactor } });
    registry.add<FxSketchFilter>("FxSketchFilter",
        { { "setImageWidthFactor:", &FxSketchFilter::setImageWidthFactor },
            { "setImageHeightFactor:", &FxSketchFilter::setImageHeightFactor } });
    registry.add<FxPixellateFilter>(
        "FxPixellateFilter", { { "setFractionalWidthOfAPixel:", &FxPixellateFilter::setFractionalWidthOfAPixel } });
    registry.add<FxUnsharpMaskFilter>("FxUnsharpMaskFilter",
        { { "setBlurSize:", &FxUnsharpMaskFilter::setBlurSize },
            { "setIntensity:", &FxUnsharpMaskFilter::setIntensity } });
    registry.add<FxCropFilter>("FxCropFilter", {});
}
