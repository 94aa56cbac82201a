/*
 * Keeps the ESSL sources of the look filters as string constants: colour transforms, an overlay
 * blend, and a separable nine-tap blur with the tilt-shift and unsharp passes that mix it with the
 * sharp frame. It also holds luminance and Sobel edge passes built from the header's macro
 * fragments, and pixellation. Fragment shaders read inputImageTexture at textureCoordinate, and
 * the two-input ones also read inputImageTexture2 at textureCoordinate2, so the program linking
 * them must supply those names.
 */
#include "src/pipeline/FxLookShaders.hpp"

// Matrix mix, saturation, brightness, exposure and contrast are all linear
// in the colour and depend only on the filter's values, so the filter folds
// them into one matrix and one offset on the CPU.
// highp throughout: on Mesa's software rasteriser mediump runs slower, not
// faster. Alpha kept, the transform is a 3 × 3 matrix, a third less work.
const char* const kFxCustomColorFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
      "uniform highp mat3 colorMatrix; uniform highp vec3 colorOffset; "
      "void main() { highp vec4 color = texture2D(inputImageTexture, textureCoordinate); "
      "gl_FragColor = vec4(color.rgb * colorMatrix + colorOffset, color.a); }";

// A vec4 times a mat4 in GLSL is a row vector times the matrix, so output channel j is the dot of
// the colour with column j of colorMatrix. The identity with a zero offset leaves each pixel as it
// was. Nothing is clamped here.
const char* const kFxCustomColorWithAlphaFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
      "uniform highp mat4 colorMatrix; uniform highp vec4 colorOffset; "
      "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate) * colorMatrix + colorOffset; }";

// The factor 2^exposure is worked out once, on the CPU, when the exposure is set.
const char* const kFxExposureFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform highp float exposureFactor; "
      "void main() { highp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); "
      "gl_FragColor = vec4(textureColor.rgb * exposureFactor, textureColor.w); }";

// Alpha is multiplied too. With base red 0.4, exposureFactor 2 and overlay red 0.5, red comes out
// 0.4 × 2 × 0.5 = 0.4.
const char* const kFxOverlayBlendFragmentShaderString
    = "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
      "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; uniform highp float exposureFactor; "
      "void main() { highp vec4 base = texture2D(inputImageTexture, textureCoordinate); "
      "highp vec4 exposed = vec4(base.rgb * exposureFactor, base.w); "
      "highp vec4 overlay = texture2D(inputImageTexture2, textureCoordinate2); "
      "gl_FragColor = exposed * overlay; }";

// The taps sit at −4 to +4 steps around the vertex's coordinate; they are worked out per vertex
// and interpolated. The s step comes from texelHeightOffset: with blurSize 1, texelHeightOffset
// 1/640 and texelWidthOffset 0, the taps are 1/640 apart along s only.
const char* const kFxGaussianBlurVertexShaderString
    = "attribute vec4 position; attribute vec4 inputTextureCoordinate; const lowp int GAUSSIAN_SAMPLES = 9; "
      "uniform highp float texelWidthOffset; uniform highp float texelHeightOffset; uniform highp float blurSize; "
      "varying highp vec2 textureCoordinate; varying highp vec2 blurCoordinates[GAUSSIAN_SAMPLES]; "
      "void main() { gl_Position = position; textureCoordinate = inputTextureCoordinate.xy; "
      "int multiplier = 0; highp vec2 blurStep; "
      "highp vec2 singleStepOffset = vec2(texelHeightOffset, texelWidthOffset) * blurSize; "
      "for (lowp int i = 0; i < GAUSSIAN_SAMPLES; i++) { "
      "multiplier = (i - ((GAUSSIAN_SAMPLES - 1) / 2)); blurStep = float(multiplier) * singleStepOffset; "
      "blurCoordinates[i] = inputTextureCoordinate.xy + blurStep; } }";

const char* const kFxGaussianBlurFragmentShaderString
    = "uniform sampler2D inputImageTexture; const lowp int GAUSSIAN_SAMPLES = 9; "
      "varying highp vec2 textureCoordinate; varying highp vec2 blurCoordinates[GAUSSIAN_SAMPLES]; "
      "void main() { lowp vec4 sum = vec4(0.0); "
      "sum += texture2D(inputImageTexture, blurCoordinates[0]) * 0.05; "
      "sum += texture2D(inputImageTexture, blurCoordinates[1]) * 0.09; "
      "sum += texture2D(inputImageTexture, blurCoordinates[2]) * 0.12; "
      "sum += texture2D(inputImageTexture, blurCoordinates[3]) * 0.15; "
      "sum += texture2D(inputImageTexture, blurCoordinates[4]) * 0.18; "
      "sum += texture2D(inputImageTexture, blurCoordinates[5]) * 0.15; "
      "sum += texture2D(inputImageTexture, blurCoordinates[6]) * 0.12; "
      "sum += texture2D(inputImageTexture, blurCoordinates[7]) * 0.09; "
      "sum += texture2D(inputImageTexture, blurCoordinates[8]) * 0.05; "
      "gl_FragColor = sum; }";

// blurIntensity is 1 above topFocusLevel − focusFallOffRate, 0 inside the band, and 1 below
// bottomFocusLevel + focusFallOffRate, with smooth ramps between. With top 0.4, bottom 0.6 and
// fall-off 0.2, y 0.1 gives 1, y 0.5 gives 0 and y 0.9 gives 1.
const char* const kFxTiltShiftFragmentShaderString
    = "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
      "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; "
      "uniform highp float topFocusLevel; uniform highp float bottomFocusLevel; uniform highp float focusFallOffRate; "
      "void main() { lowp vec4 sharpImageColor = texture2D(inputImageTexture, textureCoordinate); "
      "lowp vec4 blurredImageColor = texture2D(inputImageTexture2, textureCoordinate2); "
      "lowp float blurIntensity = 1.0 - smoothstep(topFocusLevel - focusFallOffRate, topFocusLevel, "
      "textureCoordinate2.y); "
      "blurIntensity += smoothstep(bottomFocusLevel, bottomFocusLevel + focusFallOffRate, textureCoordinate2.y); "
      "gl_FragColor = mix(sharpImageColor, blurredImageColor, blurIntensity); }";

// An intensity of 1 returns the sharp frame, and above 1 it pushes away from the blurred one. With
// intensity 2, sharp 0.6 and blurred 0.5, the result is 1.2 − 0.5 = 0.7. Alpha is the sharp
// frame's.
const char* const kFxUnsharpMaskFragmentShaderString
    = "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
      "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; uniform highp float intensity; "
      "void main() { lowp vec4 sharpImageColor = texture2D(inputImageTexture, textureCoordinate); "
      "lowp vec3 blurredImageColor = texture2D(inputImageTexture2, textureCoordinate2).rgb; "
      "gl_FragColor = vec4(sharpImageColor.rgb * intensity + blurredImageColor * (1.0 - intensity), "
      "sharpImageColor.a); }";

// The grey goes to all three channels with alpha 1, so the Sobel passes can read red alone.
const char* const kFxLuminanceFragmentShaderString
    = "precision highp float; varying vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
      "const highp vec3 W = vec3(0.2125, 0.7154, 0.0721); "
      "void main() { float luminance = dot(texture2D(inputImageTexture, textureCoordinate).rgb, W); "
      "gl_FragColor = vec4(vec3(luminance), 1.0); }";

// Each neighbour is one step of imageWidthFactor across and imageHeightFactor down, so 1/width and
// 1/height reach the adjacent texels. Top is −t, and topRight is +s, −t.
const char* const kFxNearbyTexelSamplingVertexShaderString
    = "attribute vec4 position; attribute vec4 inputTextureCoordinate; "
      "uniform highp float imageWidthFactor; uniform highp float imageHeightFactor; "
      "varying vec2 textureCoordinate; varying vec2 leftTextureCoordinate; varying vec2 rightTextureCoordinate; "
      "varying vec2 topTextureCoordinate; varying vec2 topLeftTextureCoordinate; "
      "varying vec2 topRightTextureCoordinate; varying vec2 bottomTextureCoordinate; "
      "varying vec2 bottomLeftTextureCoordinate; varying vec2 bottomRightTextureCoordinate; "
      "void main() { gl_Position = position; "
      "vec2 widthStep = vec2(imageWidthFactor, 0.0); vec2 heightStep = vec2(0.0, imageHeightFactor); "
      "vec2 widthHeightStep = vec2(imageWidthFactor, imageHeightFactor); "
      "vec2 widthNegativeHeightStep = vec2(imageWidthFactor, -imageHeightFactor); "
      "textureCoordinate = inputTextureCoordinate.xy; "
      "leftTextureCoordinate = inputTextureCoordinate.xy - widthStep; "
      "rightTextureCoordinate = inputTextureCoordinate.xy + widthStep; "
      "topTextureCoordinate = inputTextureCoordinate.xy - heightStep; "
      "topLeftTextureCoordinate = inputTextureCoordinate.xy - widthHeightStep; "
      "topRightTextureCoordinate = inputTextureCoordinate.xy + widthNegativeHeightStep; "
      "bottomTextureCoordinate = inputTextureCoordinate.xy + heightStep; "
      "bottomLeftTextureCoordinate = inputTextureCoordinate.xy - widthNegativeHeightStep; "
      "bottomRightTextureCoordinate = inputTextureCoordinate.xy + widthHeightStep; }";

// Flat areas give h = v = 0, which is black. A left column of 0 and a right column of 1 give v = 1
// + 2 + 1 = 4, and h = 0. The shader does not clamp, so what is stored depends on the target's
// format.
const char* const kFxSobelEdgeDetectionFragmentShaderString
    = FX_SOBEL_GRADIENT_SHADER_PREFIX "float mag = length(vec2(h, v)); gl_FragColor = vec4(vec3(mag), 1.0); }";

// Flat areas come out 1, which is white; any magnitude above 1 goes below 0.
const char* const kFxSketchFragmentShaderString
    = FX_SOBEL_GRADIENT_SHADER_PREFIX "float mag = 1.0 - length(vec2(h, v)); gl_FragColor = vec4(vec3(mag), 1.0); }";

// The coordinate is snapped down to a multiple of fractionalWidthOfPixel on both axes: with 0.05,
// a coordinate of 0.123 samples 0.1, so each block shows one texel. Because one fraction serves
// both axes, blocks are square in pixels only on a square frame.
const char* const kFxPixellateFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
      "uniform highp float fractionalWidthOfPixel; "
      "void main() { highp vec2 sampleDivisor = vec2(fractionalWidthOfPixel); "
      "highp vec2 samplePos = textureCoordinate - mod(textureCoordinate, sampleDivisor); "
      "gl_FragColor = texture2D(inputImageTexture, samplePos ); }";
