#pragma once

// The shader sources of the filters the looks are built from. ESSL 1.00.

// The colour look: its matrix mixed by intensity, then saturation,
// brightness, exposure and contrast, folded into one affine transform: on
// red, green and blue with alpha kept, or on all four channels for matrices
// that move alpha.
extern const char* const kFxCustomColorFragmentShaderString;
extern const char* const kFxCustomColorWithAlphaFragmentShaderString;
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
// The neighbours' varyings and the Sobel sums h and v over the red channel,
// for every shader that measures edges; each then turns length(h, v) into a
// colour.
#define FX_SOBEL_NEIGHBOUR_DECLARATIONS                                                                               \
    "precision highp float; varying vec2 textureCoordinate; varying vec2 leftTextureCoordinate; "                    \
    "varying vec2 rightTextureCoordinate; varying vec2 topTextureCoordinate; varying vec2 topLeftTextureCoordinate; " \
    "varying vec2 topRightTextureCoordinate; varying vec2 bottomTextureCoordinate; "                                 \
    "varying vec2 bottomLeftTextureCoordinate; varying vec2 bottomRightTextureCoordinate; "                          \
    "uniform sampler2D inputImageTexture; "
#define FX_SOBEL_GRADIENT_STATEMENTS                                                                                  \
    "float bottomLeftIntensity = texture2D(inputImageTexture, bottomLeftTextureCoordinate).r; "                       \
    "float topRightIntensity = texture2D(inputImageTexture, topRightTextureCoordinate).r; "                           \
    "float topLeftIntensity = texture2D(inputImageTexture, topLeftTextureCoordinate).r; "                             \
    "float bottomRightIntensity = texture2D(inputImageTexture, bottomRightTextureCoordinate).r; "                     \
    "float leftIntensity = texture2D(inputImageTexture, leftTextureCoordinate).r; "                                   \
    "float rightIntensity = texture2D(inputImageTexture, rightTextureCoordinate).r; "                                 \
    "float bottomIntensity = texture2D(inputImageTexture, bottomTextureCoordinate).r; "                               \
    "float topIntensity = texture2D(inputImageTexture, topTextureCoordinate).r; "                                     \
    "float h = -topLeftIntensity - 2.0 * topIntensity - topRightIntensity + bottomLeftIntensity "                     \
    "+ 2.0 * bottomIntensity + bottomRightIntensity; "                                                                \
    "float v = -bottomLeftIntensity - 2.0 * leftIntensity - topLeftIntensity + bottomRightIntensity "                 \
    "+ 2.0 * rightIntensity + topRightIntensity; "
#define FX_SOBEL_GRADIENT_SHADER_PREFIX FX_SOBEL_NEIGHBOUR_DECLARATIONS "void main() { " FX_SOBEL_GRADIENT_STATEMENTS
extern const char* const kFxLuminanceFragmentShaderString;
extern const char* const kFxNearbyTexelSamplingVertexShaderString;
extern const char* const kFxSobelEdgeDetectionFragmentShaderString;
// Dark edges on white.
extern const char* const kFxSketchFragmentShaderString;

extern const char* const kFxPixellateFragmentShaderString;
