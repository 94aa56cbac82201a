/*
 * Builds each two-input blend filter from its fragment shader and registers every one under its
 * class name. Filters with parameters keep each value in a member for their getter and pass it to
 * a shader uniform by name. Constructors set their defaults through those setters, so member and
 * shader start out equal. Each registration lists the one-float setters that can be called by
 * name; a filter with none gets an empty list.
 */
#include "src/pipeline/FxBlendFilters.hpp"

#include "src/pipeline/FxCatalogueShaders.hpp"
#include "src/pipeline/FxFilterRegistry.hpp"
#include "src/pipeline/FxShaders.hpp"

FxDissolveBlendFilter::FxDissolveBlendFilter()
    : FxTwoInputFilter(kFxDissolveBlendFragmentShaderString)
{
    // The default is an even mix of both inputs.
    setMix(0.5f);
}

void FxDissolveBlendFilter::setMix(float mix)
{
    m_mix = mix;
    setFloat(mix, "mixturePercent");
}

FxAlphaBlendFilter::FxAlphaBlendFilter()
    : FxTwoInputFilter(kFxAlphaBlendFragmentShaderString)
{
    // Example: with mix 0.5 and c2 alpha 0.8, c's colour moves 40% toward c2's.
    setMix(0.5f);
}

void FxAlphaBlendFilter::setMix(float mix)
{
    m_mix = mix;
    setFloat(mix, "mixturePercent");
}

FxMultiplyBlendFilter::FxMultiplyBlendFilter()
    : FxTwoInputFilter(kFxMultiplyBlendFragmentShaderString)
{
}

FxDarkenBlendFilter::FxDarkenBlendFilter()
    : FxTwoInputFilter(kFxDarkenBlendFragmentShaderString)
{
}

FxLightenBlendFilter::FxLightenBlendFilter()
    : FxTwoInputFilter(kFxLightenBlendFragmentShaderString)
{
}

FxColorBurnBlendFilter::FxColorBurnBlendFilter()
    : FxTwoInputFilter(kFxColorBurnBlendFragmentShaderString)
{
}

FxColorDodgeBlendFilter::FxColorDodgeBlendFilter()
    : FxTwoInputFilter(kFxColorDodgeBlendFragmentShaderString)
{
}

FxScreenBlendFilter::FxScreenBlendFilter()
    : FxTwoInputFilter(kFxScreenBlendFragmentShaderString)
{
}

FxDifferenceBlendFilter::FxDifferenceBlendFilter()
    : FxTwoInputFilter(kFxDifferenceBlendFragmentShaderString)
{
}

FxExclusionBlendFilter::FxExclusionBlendFilter()
    : FxTwoInputFilter(kFxExclusionBlendFragmentShaderString)
{
}

FxSubtractBlendFilter::FxSubtractBlendFilter()
    : FxTwoInputFilter(kFxSubtractBlendFragmentShaderString)
{
}

FxHardLightBlendFilter::FxHardLightBlendFilter()
    : FxTwoInputFilter(kFxHardLightBlendFragmentShaderString)
{
}

FxSoftLightBlendFilter::FxSoftLightBlendFilter()
    : FxTwoInputFilter(kFxSoftLightBlendFragmentShaderString)
{
}

FxChromaKeyBlendFilter::FxChromaKeyBlendFilter()
    : FxTwoInputFilter(kFxChromaKeyBlendFragmentShaderString)
{
    // The defaults are a pure green key. A chroma distance up to 0.4 replaces the pixel fully,
    // from 0.5 the first input is kept, and values between are blended.
    setThresholdSensitivity(0.4f);
    setSmoothing(0.1f);
    setColorToReplaceRed(0.0f, 1.0f, 0.0f);
}

void FxChromaKeyBlendFilter::setColorToReplaceRed(float red, float green, float blue)
{
    // The key colour goes only to the shader. No member keeps it, and it has no getter or registry
    // entry.
    const float colorToReplace[3] = { red, green, blue };
    setFloatVec3(colorToReplace, "colorToReplace");
}

void FxChromaKeyBlendFilter::setThresholdSensitivity(float thresholdSensitivity)
{
    m_thresholdSensitivity = thresholdSensitivity;
    setFloat(thresholdSensitivity, "thresholdSensitivity");
}

void FxChromaKeyBlendFilter::setSmoothing(float smoothing)
{
    m_smoothing = smoothing;
    setFloat(smoothing, "smoothing");
}

// Unlike the other blends, this one names the two-input vertex shader explicitly alongside the
// mask fragment shader.
FxMaskFilter::FxMaskFilter()
    : FxTwoInputFilter(kFxTwoInputVertexShaderString, kFxMaskFragmentShaderString)
{
}

void fxRegisterBlendFilters(FxFilterRegistry& registry)
{
    // Each setter key is the setter's name followed by a colon.
    registry.add<FxDissolveBlendFilter>("FxDissolveBlendFilter", { { "setMix:", &FxDissolveBlendFilter::setMix } });
    registry.add<FxAlphaBlendFilter>("FxAlphaBlendFilter", { { "setMix:", &FxAlphaBlendFilter::setMix } });
    registry.add<FxMultiplyBlendFilter>("FxMultiplyBlendFilter", {});
    registry.add<FxDarkenBlendFilter>("FxDarkenBlendFilter", {});
    registry.add<FxLightenBlendFilter>("FxLightenBlendFilter", {});
    registry.add<FxColorBurnBlendFilter>("FxColorBurnBlendFilter", {});
    registry.add<FxColorDodgeBlendFilter>("FxColorDodgeBlendFilter", {});
    registry.add<FxScreenBlendFilter>("FxScreenBlendFilter", {});
    registry.add<FxDifferenceBlendFilter>("FxDifferenceBlendFilter", {});
    registry.add<FxExclusionBlendFilter>("FxExclusionBlendFilter", {});
    registry.add<FxSubtractBlendFilter>("FxSubtractBlendFilter", {});
    registry.add<FxHardLightBlendFilter>("FxHardLightBlendFilter", {});
    registry.add<FxSoftLightBlendFilter>("FxSoftLightBlendFilter", {});
    // Only the threshold and smoothing setters are reachable by name; the key colour must be set
    // in code.
    registry.add<FxChromaKeyBlendFilter>("FxChromaKeyBlendFilter",
        { { "setThresholdSensitivity:", &FxChromaKeyBlendFilter::setThresholdSensitivity },
            { "setSmoothing:", &FxChromaKeyBlendFilter::setSmoothing } });
    registry.add<FxMaskFilter>("FxMaskFilter", {});
}
