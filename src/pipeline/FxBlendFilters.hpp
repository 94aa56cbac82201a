#pragma once

#include "src/pipeline/FxTwoInputFilter.hpp"

// Two-input blends of the first input c with the second input c2.

// mix(c, c2, mix).
class FxDissolveBlendFilter : public FxTwoInputFilter {
public:
    FxDissolveBlendFilter();
    void setMix(float mix);
    float mix() const { return m_mix; }

private:
    float m_mix { 0 };
};

// c's colour towards c2's by c2's alpha times `mix`; c's alpha.
class FxAlphaBlendFilter : public FxTwoInputFilter {
public:
    FxAlphaBlendFilter();
    void setMix(float mix);
    float mix() const { return m_mix; }

private:
    float m_mix { 0 };
};

// The blends without parameters.
class FxMultiplyBlendFilter : public FxTwoInputFilter {
public:
    FxMultiplyBlendFilter();
};

class FxDarkenBlendFilter : public FxTwoInputFilter {
public:
    FxDarkenBlendFilter();
};

class FxLightenBlendFilter : public FxTwoInputFilter {
public:
    FxLightenBlendFilter();
};

class FxColorBurnBlendFilter : public FxTwoInputFilter {
public:
    FxColorBurnBlendFilter();
};

class FxColorDodgeBlendFilter : public FxTwoInputFilter {
public:
    FxColorDodgeBlendFilter();
};

class FxScreenBlendFilter : public FxTwoInputFilter {
public:
    FxScreenBlendFilter();
};

class FxDifferenceBlendFilter : public FxTwoInputFilter {
public:
    FxDifferenceBlendFilter();
};

class FxExclusionBlendFilter : public FxTwoInputFilter {
public:
    FxExclusionBlendFilter();
};

class FxSubtractBlendFilter : public FxTwoInputFilter {
public:
    FxSubtractBlendFilter();
};

// Multiply where c's luminance is below 0.45, screen above 0.55, and a mix
// of the two between.
class FxHardLightBlendFilter : public FxTwoInputFilter {
public:
    FxHardLightBlendFilter();
};

class FxSoftLightBlendFilter : public FxTwoInputFilter {
public:
    FxSoftLightBlendFilter();
};

// Pixels of the first input near the key colour (in chroma) are replaced by
// the second input; the result is opaque.
class FxChromaKeyBlendFilter : public FxTwoInputFilter {
public:
    FxChromaKeyBlendFilter();
    void setColorToReplaceRed(float red, float green, float blue);
    void setThresholdSensitivity(float thresholdSensitivity);
    float thresholdSensitivity() const { return m_thresholdSensitivity; }
    void setSmoothing(float smoothing);
    float smoothing() const { return m_smoothing; }

private:
    float m_thresholdSensitivity { 0 };
    float m_smoothing { 0 };
};

// The first input with the second input's mean grey times its alpha as its
// alpha. The mask is the second source attached, and is bound like any
// second input, so the shader never reads a texture left bound by another
// stage.
class FxMaskFilter : public FxTwoInputFilter {
public:
    FxMaskFilter();
};
