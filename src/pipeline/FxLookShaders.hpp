#pragma once

// The shader sources of the filters the looks are built from. ESSL 1.00.

// Colour matrix mixed by intensity, then saturation, brightness, exposure
// and contrast.
extern const char* const kFxCustomColorFragmentShaderString;
extern const char* const kFxExposureFragmentShaderString;
// The first input scaled by the exposure, times the second.
extern const char* const kFxOverlayBlendFragmentShaderString;

// Nine taps along one direction; the step is (texelHeightOffset,
// texelWidthOffset) × blurSize.
extern const char* const kFxGaussianBlurVertexShaderString;
extern const char* const kFxGaussianBlurFragmentShaderString;
// Sharp first input, blurred second input, mixed outside the focus band.
extern const char* const kFxTiltShiftFragmentShaderString;
extern const char* const kFxUnsharpMaskFragmentShaderString;

// Sobel edges: a luminance pass, then a pass over the eight neighbours.
extern const char* const kFxLuminanceFragmentShaderString;
extern const char* const kFxNearbyTexelSamplingVertexShaderString;
extern const char* const kFxSobelEdgeDetectionFragmentShaderString;
// Dark edges on white.
extern const char* const kFxSketchFragmentShaderString;

extern const char* const kFxPixellateFragmentShaderString;
