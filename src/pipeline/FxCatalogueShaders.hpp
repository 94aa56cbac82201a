#pragma once

// The shader sources of the filter catalogue beyond the looks. ESSL 1.00.

// Colour adjustments.
extern const char* const kFxSaturationFragmentShaderString;
extern const char* const kFxContrastFragmentShaderString;
extern const char* const kFxBrightnessFragmentShaderString;
extern const char* const kFxGammaFragmentShaderString;
extern const char* const kFxColorInvertFragmentShaderString;
extern const char* const kFxLuminanceThresholdFragmentShaderString;
extern const char* const kFxPosterizeFragmentShaderString;
extern const char* const kFxHazeFragmentShaderString;
extern const char* const kFxVignetteFragmentShaderString;
extern const char* const kFxCGAColorspaceFragmentShaderString;
extern const char* const kFxColorMatrixFragmentShaderString;

// Blends of a first input c and a second input c2.
extern const char* const kFxDissolveBlendFragmentShaderString;
extern const char* const kFxAlphaBlendFragmentShaderString;
extern const char* const kFxMultiplyBlendFragmentShaderString;
extern const char* const kFxDarkenBlendFragmentShaderString;
extern const char* const kFxLightenBlendFragmentShaderString;
extern const char* const kFxColorBurnBlendFragmentShaderString;
extern const char* const kFxColorDodgeBlendFragmentShaderString;
extern const char* const kFxScreenBlendFragmentShaderString;
extern const char* const kFxDifferenceBlendFragmentShaderString;
extern const char* const kFxExclusionBlendFragmentShaderString;
extern const char* const kFxSubtractBlendFragmentShaderString;
extern const char* const kFxHardLightBlendFragmentShaderString;
extern const char* const kFxSoftLightBlendFragmentShaderString;
extern const char* const kFxChromaKeyBlendFragmentShaderString;
// The second input's mean grey times its alpha becomes the first's alpha.
extern const char* const kFxMaskFragmentShaderString;

// Separable five-tap blurs: the centre and two taps either side of it.
extern const char* const kFxFastBlurVertexShaderString;
extern const char* const kFxFastBlurFragmentShaderString;
extern const char* const kFxBoxBlurVertexShaderString;
extern const char* const kFxBoxBlurFragmentShaderString;
// Sharp inside the exclusion circle, blurred outside it.
extern const char* const kFxSelectiveFocusFragmentShaderString;

// Coordinate warps.
extern const char* const kFxSwirlFragmentShaderString;
extern const char* const kFxBulgeDistortionFragmentShaderString;
extern const char* const kFxPinchDistortionFragmentShaderString;
extern const char* const kFxStretchDistortionFragmentShaderString;
extern const char* const kFxPolarPixellateFragmentShaderString;

extern const char* const kFxTransformVertexShaderString;

// Neighbourhood filters.
extern const char* const kFxToonFragmentShaderString;
extern const char* const kFxSharpenVertexShaderString;
extern const char* const kFxSharpenFragmentShaderString;
extern const char* const kFx3x3ConvolutionFragmentShaderString;
extern const char* const kFxKuwaharaFragmentShaderString;
extern const char* const kFxCrosshatchFragmentShaderString;
extern const char* const kFxThresholdEdgeDetectionFragmentShaderString;
// White where the local luminance reaches the blurred luminance less 0.05.
extern const char* const kFxAdaptiveThresholdFragmentShaderString;
