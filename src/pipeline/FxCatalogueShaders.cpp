/*
 * GLSL ES source strings for the catalogue's filters, built at compile time by joining literals
 * and a few macros. One-input shaders read textureCoordinate from inputImageTexture. Two-input
 * ones also read textureCoordinate2 from inputImageTexture2. The filter classes bind these names
 * and set the declared uniforms by name, so a uniform renamed here must be renamed where it is
 * set. The Sobel neighbour declarations and gradient statements come from the look shaders; the
 * shaders here use the neighbour coordinates and the h and v gradients they supply.
 */
#include "src/pipeline/FxCatalogueShaders.hpp"

#include "src/pipeline/FxLookShaders.hpp"

// The varying and sampler names in these headers must match what the vertex shader writes and what
// the filter binds. A mismatch leaves the sampler unset rather than failing to compile.
#define FX_ONE_INPUT_HEADER "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
#define FX_TWO_INPUT_HEADER                                                                                           \
    "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "                                  \
    "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; "
// The one-input read uses lowp and the two-input read uses mediump. Every shader that includes
// them gets that precision for c and c2.
#define FX_READ_C "lowp vec4 c = texture2D(inputImageTexture, textureCoordinate); "
#define FX_READ_C_AND_C2                                                                                              \
    "mediump vec4 c = texture2D(inputImageTexture, textureCoordinate); "                                            \
    "mediump vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2); "

// Saturation mixes a grey of the pixel's weighted luminance with its colour. At 0 the result is
// grey, at 1 the colour is unchanged, and above 1 the colour is pushed away from grey. Example:
// luminance 0.5, channel 0.8, saturation 2 gives 0.5 + 2 × 0.3 = 1.1 before output clamping. Alpha
// passes through.
const char* const kFxSaturationFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform lowp float saturation; "
      "const mediump vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721); "
      "void main() { lowp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); "
      "lowp float luminance = dot(textureColor.rgb, luminanceWeighting); "
      "lowp vec3 greyScaleColor = vec3(luminance); "
      "gl_FragColor = vec4(mix(greyScaleColor, textureColor.rgb, saturation), textureColor.w); }";

// Contrast scales each channel about 0.5. Example: 0.7 with contrast 2 becomes (0.2 × 2) + 0.5 =
// 0.9, and 0.5 stays 0.5 at any contrast.
const char* const kFxContrastFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform lowp float contrast; "
    "void main() { " FX_READ_C "gl_FragColor = vec4((c.rgb - vec3(0.5)) * contrast + vec3(0.5), c.w); }";

// Brightness is added to each colour channel; alpha is untouched.
const char* const kFxBrightnessFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform lowp float brightness; "
    "void main() { " FX_READ_C "gl_FragColor = vec4(c.rgb + vec3(brightness), c.w); }";

// Each channel is raised to the power gamma. Gamma 2 turns 0.5 into 0.25; gamma 1 leaves the image
// as it is.
const char* const kFxGammaFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform lowp float gamma; "
    "void main() { " FX_READ_C "gl_FragColor = vec4(pow(c.rgb, vec3(gamma)), c.w); }";

// Colour channels are inverted and alpha is kept.
const char* const kFxColorInvertFragmentShaderString
    = FX_ONE_INPUT_HEADER "void main() { " FX_READ_C "gl_FragColor = vec4(1.0 - c.rgb, c.w); }";

// Step gives 1 where the weighted luminance is at or above the threshold and 0 below it, so the
// colour becomes pure white or black. Alpha is kept.
const char* const kFxLuminanceThresholdFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform highp float threshold; const highp vec3 W = vec3(0.2125, 0.7154, 0.0721); "
    "void main() { " FX_READ_C "highp float luminance = dot(c.rgb, W); "
    "gl_FragColor = vec4(vec3(step(threshold, luminance)), c.w); }";

// All four channels, alpha included, are rounded to the nearest multiple of 1/colorLevels.
// Example: 0.3 at 4 levels gives floor(1.2 + 0.5) / 4 = 0.25.
const char* const kFxPosterizeFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform highp float colorLevels; "
    "void main() { highp vec4 c = texture2D(inputImageTexture, textureCoordinate); "
    "gl_FragColor = floor((c * colorLevels) + vec4(0.5)) / colorLevels; }";

// The amount d varies linearly with y: it is distance at y = 0 and distance + slope at y = 1. It
// is subtracted from all four channels, and the result is rescaled by 1 / (1 − d).
const char* const kFxHazeFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform lowp float distance; uniform highp float slope; "
    "void main() { highp float d = textureCoordinate.y * slope + distance; "
    "highp vec4 c = texture2D(inputImageTexture, textureCoordinate); "
    "gl_FragColor = (c - d) / (1.0 - d); }";

// The colour is scaled by smoothstep of the distance from the texture centre. With vignetteX below
// vignetteY, the factor is 0 up to vignetteX and 1 from vignetteY outward. The output alpha is
// forced to 1.
const char* const kFxVignetteFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform highp float vignetteX; uniform highp float vignetteY; "
    "void main() { " FX_READ_C "highp float d = distance(textureCoordinate, vec2(0.5, 0.5)); "
    "gl_FragColor = vec4(c.rgb * smoothstep(vignetteX, vignetteY, d), 1.0); }";

// Coordinates are snapped down to a grid of 1/200 by 1/320, so each block shows one sample. That
// sample becomes whichever of four fixed colours is nearest in RGBA distance. Comparisons are
// strict, so a tie keeps the colour tested earlier, starting with black.
const char* const kFxCGAColorspaceFragmentShaderString = FX_ONE_INPUT_HEADER
    "void main() { highp vec2 sampleDivisor = vec2(1.0 / 200.0, 1.0 / 320.0); "
    "highp vec2 samplePos = textureCoordinate - mod(textureCoordinate, sampleDivisor); "
    "highp vec4 color = texture2D(inputImageTexture, samplePos); "
    "highp vec4 black = vec4(0.0, 0.0, 0.0, 1.0); highp vec4 white = vec4(1.0, 1.0, 1.0, 1.0); "
    "highp vec4 cyan = vec4(85.0 / 255.0, 1.0, 1.0, 1.0); highp vec4 magenta = vec4(1.0, 85.0 / 255.0, 1.0, 1.0); "
    "highp vec4 endColor = black; highp float nearest = distance(color, black); "
    "highp float d = distance(color, white); if (d < nearest) { nearest = d; endColor = white; } "
    "d = distance(color, cyan); if (d < nearest) { nearest = d; endColor = cyan; } "
    "d = distance(color, magenta); if (d < nearest) { nearest = d; endColor = magenta; } "
    "gl_FragColor = endColor; }";

// The colour is multiplied as a row vector by the matrix, then mixed with the original by
// intensity. Intensity 0 returns the input, and 1 returns the full matrix result.
const char* const kFxColorMatrixFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform lowp mat4 colorMatrix; "
      "uniform lowp float intensity; "
      "void main() { lowp vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); "
      "lowp vec4 outputColor = textureColor * colorMatrix; "
      "gl_FragColor = (intensity * outputColor) + ((1.0 - intensity) * textureColor); }";

// mixturePercent 0 gives the first input, 1 the second, and values between a linear mix of all
// four channels.
const char* const kFxDissolveBlendFragmentShaderString = FX_TWO_INPUT_HEADER
    "uniform lowp float mixturePercent; "
    "void main() { " FX_READ_C_AND_C2 "gl_FragColor = mix(c, c2, mixturePercent); }";

const char* const kFxAlphaBlendFragmentShaderString = FX_TWO_INPUT_HEADER
    "uniform lowp float mixturePercent; "
    "void main() { " FX_READ_C_AND_C2 "gl_FragColor = vec4(mix(c.rgb, c2.rgb, c2.a * mixturePercent), c.a); }";

// Multiply, darken and lighten act per channel on all four channels, alpha included.
const char* const kFxMultiplyBlendFragmentShaderString
    = FX_TWO_INPUT_HEADER "void main() { " FX_READ_C_AND_C2 "gl_FragColor = c * c2; }";

const char* const kFxDarkenBlendFragmentShaderString
    = FX_TWO_INPUT_HEADER "void main() { " FX_READ_C_AND_C2 "gl_FragColor = min(c, c2); }";

const char* const kFxLightenBlendFragmentShaderString
    = FX_TWO_INPUT_HEADER "void main() { " FX_READ_C_AND_C2 "gl_FragColor = max(c, c2); }";

// Colour burn and colour dodge below divide per channel, alpha included, by 1 − c2 terms as
// written.
const char* const kFxColorBurnBlendFragmentShaderString
    = FX_TWO_INPUT_HEADER "void main() { " FX_READ_C_AND_C2 "gl_FragColor = vec4(1.0) - (vec4(1.0) - c) / c2; }";

const char* const kFxColorDodgeBlendFragmentShaderString
    = FX_TWO_INPUT_HEADER "void main() { " FX_READ_C_AND_C2 "gl_FragColor = c / (vec4(1.0) - c2); }";

// Screen per channel: 1 − (1 − c)(1 − c2). Example: 0.5 over 0.5 gives 0.75.
const char* const kFxScreenBlendFragmentShaderString = FX_TWO_INPUT_HEADER
    "void main() { " FX_READ_C_AND_C2 "gl_FragColor = vec4(1.0) - ((vec4(1.0) - c2) * (vec4(1.0) - c)); }";

// Difference, exclusion and subtract below change only the colour and keep the first input's
// alpha.
const char* const kFxDifferenceBlendFragmentShaderString
    = FX_TWO_INPUT_HEADER "void main() { " FX_READ_C_AND_C2 "gl_FragColor = vec4(abs(c2.rgb - c.rgb), c.a); }";

const char* const kFxExclusionBlendFragmentShaderString = FX_TWO_INPUT_HEADER
    "void main() { " FX_READ_C_AND_C2 "gl_FragColor = vec4(c.rgb + c2.rgb - 2.0 * c.rgb * c2.rgb, c.a); }";

const char* const kFxSubtractBlendFragmentShaderString
    = FX_TWO_INPUT_HEADER "void main() { " FX_READ_C_AND_C2 "gl_FragColor = vec4(c.rgb - c2.rgb, c.a); }";

// The 0.45 to 0.55 luminance band is stretched to a 0 to 1 mix weight by × 10. Example: luminance
// 0.5 takes an even mix of the multiply and screen results.
const char* const kFxHardLightBlendFragmentShaderString = FX_TWO_INPUT_HEADER
    "const highp vec3 W = vec3(0.2125, 0.7154, 0.0721); "
    "void main() { " FX_READ_C_AND_C2 "highp float l = dot(c.rgb, W); "
    "mediump vec4 low = 2.0 * c * c2; "
    "mediump vec4 high = vec4(1.0) - 2.0 * (vec4(1.0) - c2) * (vec4(1.0) - c); "
    "if (l < 0.45) { gl_FragColor = low; } else if (l > 0.55) { gl_FragColor = high; } "
    "else { gl_FragColor = mix(low, high, (l - 0.45) * 10.0); } }";

// Soft light per channel on all four channels: 2·c2·c + c² − 2·c²·c2.
const char* const kFxSoftLightBlendFragmentShaderString = FX_TWO_INPUT_HEADER
    "void main() { " FX_READ_C_AND_C2 "gl_FragColor = 2.0 * c2 * c + c * c - 2.0 * c * c * c2; }";

// The key colour and each pixel are turned into Y, Cr and Cb with the same weights, and only the
// Cr and Cb distance is compared. This makes the key ignore brightness. blendValue is 1 (take the
// second input) within thresholdSensitivity and 0 beyond thresholdSensitivity + smoothing. The
// output is opaque.
const char* const kFxChromaKeyBlendFragmentShaderString
    = "precision highp float; varying vec2 textureCoordinate; varying vec2 textureCoordinate2; "
      "uniform float thresholdSensitivity; uniform float smoothing; uniform vec3 colorToReplace; "
      "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; "
      "void main() { vec3 textureColor = texture2D(inputImageTexture, textureCoordinate).rgb; "
      "vec3 textureColor2 = texture2D(inputImageTexture2, textureCoordinate2).rgb; "
      "float maskY = 0.2989 * colorToReplace.r + 0.5866 * colorToReplace.g + 0.1145 * colorToReplace.b; "
      "float maskCr = 0.7132 * (colorToReplace.r - maskY); float maskCb = 0.5647 * (colorToReplace.b - maskY); "
      "float Y = 0.2989 * textureColor.r + 0.5866 * textureColor.g + 0.1145 * textureColor.b; "
      "float Cr = 0.7132 * (textureColor.r - Y); float Cb = 0.5647 * (textureColor.b - Y); "
      "float blendValue = 1.0 - smoothstep(thresholdSensitivity, thresholdSensitivity + smoothing, "
      "distance(vec2(Cr, Cb), vec2(maskCr, maskCb))); "
      "gl_FragColor = vec4(mix(textureColor, textureColor2, blendValue), 1.0); }";

// The mask is sampled at the first input's coordinate, not textureCoordinate2. Its RGB mean times
// its alpha becomes the output alpha. Example: an opaque white mask gives alpha of about 1, and
// black gives 0.
const char* const kFxMaskFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform sampler2D inputImageTexture2; "
    "void main() { " FX_READ_C "lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate); "
    "gl_FragColor = vec4(c.xyz, dot(c2.rgb, vec3(0.33333334, 0.33333334, 0.33333334)) * c2.a); }";

// The five tap coordinates are computed in the vertex shader from one step vector,
// (texelWidthOffset, texelHeightOffset). The filter zeroes one component per pass, so each pass
// blurs along a single axis. The taps sit at the centre and at ±firstStep and ±secondStep steps.
#define FX_FIVE_TAP_VERTEX_SHADER(precision, blurSizeDeclaration, firstStep, secondStep)                            \
    "attribute vec4 position; attribute vec2 inputTextureCoordinate; "                                               \
    "uniform highp float texelWidthOffset; uniform highp float texelHeightOffset; " blurSizeDeclaration            \
    "varying vec2 centerTextureCoordinate; varying vec2 oneStepLeftTextureCoordinate; "                              \
    "varying vec2 twoStepsLeftTextureCoordinate; varying vec2 oneStepRightTextureCoordinate; "                       \
    "varying vec2 twoStepsRightTextureCoordinate; "                                                                  \
    "void main() { gl_Position = position; "                                                                         \
    precision " vec2 step = vec2(texelWidthOffset, texelHeightOffset); "                                             \
    precision " vec2 firstOffset = " firstStep " * step; " precision " vec2 secondOffset = " secondStep " * step; " \
    "centerTextureCoordinate = inputTextureCoordinate; "                                                             \
    "oneStepLeftTextureCoordinate = inputTextureCoordinate - firstOffset; "                                          \
    "twoStepsLeftTextureCoordinate = inputTextureCoordinate - secondOffset; "                                        \
    "oneStepRightTextureCoordinate = inputTextureCoordinate + firstOffset; "                                         \
    "twoStepsRightTextureCoordinate = inputTextureCoordinate + secondOffset; }"

// The centre tap and each symmetric pair of taps get the given weights. Their sum is about 1, so
// overall brightness is kept.
#define FX_FIVE_TAP_FRAGMENT_SHADER(centreWeight, oneStepWeight, twoStepsWeight)                                     \
    "precision highp float; uniform sampler2D inputImageTexture; "                                                    \
    "varying vec2 centerTextureCoordinate; varying vec2 oneStepLeftTextureCoordinate; "                              \
    "varying vec2 twoStepsLeftTextureCoordinate; varying vec2 oneStepRightTextureCoordinate; "                       \
    "varying vec2 twoStepsRightTextureCoordinate; "                                                                  \
    "void main() { lowp vec4 color = texture2D(inputImageTexture, centerTextureCoordinate) * " centreWeight "; "     \
    "color += texture2D(inputImageTexture, oneStepLeftTextureCoordinate) * " oneStepWeight "; "                      \
    "color += texture2D(inputImageTexture, oneStepRightTextureCoordinate) * " oneStepWeight "; "                     \
    "color += texture2D(inputImageTexture, twoStepsLeftTextureCoordinate) * " twoStepsWeight "; "                    \
    "color += texture2D(inputImageTexture, twoStepsRightTextureCoordinate) * " twoStepsWeight "; "                   \
    "gl_FragColor = color; }"

// Offsets scale with blurSize, and the fractional texel offsets sample between texels. Example:
// blurSize 1 on a 640-wide frame puts the near taps 1.3846 / 640 from the centre.
const char* const kFxFastBlurVertexShaderString = FX_FIVE_TAP_VERTEX_SHADER(
    "highp", "uniform highp float blurSize; ", "(1.3846153846 * blurSize)", "(3.2307692308 * blurSize)");
// Weight check: 0.2270 + 2 × 0.3162 + 2 × 0.0703 ≈ 1.0.
const char* const kFxFastBlurFragmentShaderString
    = FX_FIVE_TAP_FRAGMENT_SHADER("0.2270270270", "0.3162162162", "0.0702702703");
// The box blur declares no blurSize and uses fixed offsets of 1.5 and 3.5 steps; its five weights
// of 0.2 sum to 1.
const char* const kFxBoxBlurVertexShaderString = FX_FIVE_TAP_VERTEX_SHADER("mediump", "", "1.5", "3.5");
const char* const kFxBoxBlurFragmentShaderString = FX_FIVE_TAP_FRAGMENT_SHADER("0.2", "0.2", "0.2");

// The sharp image comes from the first input and the blurred one from the second. The mix weight
// rises from 0 at excludeCircleRadius − excludeBlurSize to 1 at excludeCircleRadius. It is
// measured from textureCoordinate2.
const char* const kFxSelectiveFocusFragmentShaderString = FX_TWO_INPUT_HEADER
    "uniform lowp float excludeCircleRadius; uniform lowp vec2 excludeCirclePoint; "
    "uniform lowp float excludeBlurSize; "
    "void main() { lowp vec4 sharpImageColor = texture2D(inputImageTexture, textureCoordinate); "
    "lowp vec4 blurredImageColor = texture2D(inputImageTexture2, textureCoordinate2); "
    "lowp float d = distance(textureCoordinate2, excludeCirclePoint); "
    "gl_FragColor = mix(sharpImageColor, blurredImageColor, "
    "smoothstep(excludeCircleRadius - excludeBlurSize, excludeCircleRadius, d)); }";

// Only pixels closer to center than radius are warped, and the warp works on coordinates relative
// to center. Pixels outside that radius sample their own position. The uniforms argument must
// declare radius and whatever else the warp uses.
#define FX_CENTRED_WARP_SHADER(uniforms, warp)                                                                       \
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform highp vec2 center; "        \
    uniforms "void main() { highp vec2 textureCoordinateToUse = textureCoordinate; "                                 \
             "highp float dist = distance(center, textureCoordinate); "                                              \
             "if (dist < radius) { textureCoordinateToUse -= center; " warp " textureCoordinateToUse += center; } "  \
             "gl_FragColor = texture2D(inputImageTexture, textureCoordinateToUse); }"

// percent is 1 at the centre and 0 at the radius, so the rotation angle fades to none at the edge.
// Example: halfway out with angle 1 gives 0.25 × 8 = 2 radians.
const char* const kFxSwirlFragmentShaderString
    = FX_CENTRED_WARP_SHADER("uniform highp float radius; uniform highp float angle; ",
        "highp float percent = (radius - dist) / radius; highp float theta = percent * percent * angle * 8.0; "
        "highp float s = sin(theta); highp float c = cos(theta); "
        "textureCoordinateToUse = vec2(dot(textureCoordinateToUse, vec2(c, -s)), "
        "dot(textureCoordinateToUse, vec2(s, c)));");

// The scale factor is (1 − (1 − dist / radius) × scale)² and reaches 1 at the radius. Example: at
// the centre with scale 0.5 it is 0.25, so pixels sample nearer the centre.
const char* const kFxBulgeDistortionFragmentShaderString
    = FX_CENTRED_WARP_SHADER("uniform highp float radius; uniform highp float scale; ",
        "highp float percent = 1.0 - ((radius - dist) / radius) * scale; percent = percent * percent; "
        "textureCoordinateToUse = textureCoordinateToUse * percent;");

// The factor is 1 + ((0.5 − dist) / 0.5) × scale, applied only inside radius. Example: at the
// centre with scale 0.5, coordinates are scaled by 1.5.
const char* const kFxPinchDistortionFragmentShaderString
    = FX_CENTRED_WARP_SHADER("uniform highp float radius; uniform highp float scale; ",
        "highp float percent = 1.0 + ((0.5 - dist) / 0.5) * scale; "
        "textureCoordinateToUse = textureCoordinateToUse * percent;");

const char* const kFxStretchDistortionFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform highp vec2 center; "
    "void main() { highp vec2 normCoord = 2.0 * textureCoordinate - 1.0; highp vec2 normCenter = 2.0 * center - 1.0; "
    "normCoord -= normCenter; highp vec2 s = sign(normCoord); normCoord = abs(normCoord); "
    "normCoord = 0.5 * normCoord + 0.5 * smoothstep(0.25, 0.5, normCoord) * normCoord; "
    "normCoord = s * normCoord; normCoord += normCenter; "
    "mediump vec2 textureCoordinateToUse = normCoord / 2.0 + 0.5; "
    "gl_FragColor = texture2D(inputImageTexture, textureCoordinateToUse); }";

// The pixel's offset from center is turned into radius and angle. Each is snapped down to steps of
// pixelSize.x and pixelSize.y, and the result is turned back into a sample coordinate.
const char* const kFxPolarPixellateFragmentShaderString = FX_ONE_INPUT_HEADER
    "uniform highp vec2 center; uniform highp vec2 pixelSize; "
    "void main() { highp vec2 normCoord = 2.0 * textureCoordinate - 1.0; highp vec2 normCenter = 2.0 * center - 1.0; "
    "normCoord -= normCenter; highp float r = length(normCoord); highp float phi = atan(normCoord.y, normCoord.x); "
    "r = r - mod(r, pixelSize.x) + 0.03; phi = phi - mod(phi, pixelSize.y); "
    "normCoord.x = r * cos(phi); normCoord.y = r * sin(phi); normCoord += normCenter; "
    "mediump vec2 textureCoordinateToUse = normCoord / 2.0 + 0.5; "
    "gl_FragColor = texture2D(inputImageTexture, textureCoordinateToUse); }";

// The position is multiplied by transformMatrix on the left and orthographicMatrix on the right,
// in that order. Texture coordinates pass through unchanged.
const char* const kFxTransformVertexShaderString
    = "attribute vec4 position; attribute vec4 inputTextureCoordinate; uniform mat4 transformMatrix; "
      "uniform mat4 orthographicMatrix; varying vec2 textureCoordinate; "
      "void main() { gl_Position = transformMatrix * vec4(position.xyz, 1.0) * orthographicMatrix; "
      "textureCoordinate = inputTextureCoordinate.xy; }";

// Colours are rounded to quantizationLevels steps. Pixels whose Sobel gradient length reaches
// threshold are turned black. Alpha is kept.
const char* const kFxToonFragmentShaderString = FX_SOBEL_NEIGHBOUR_DECLARATIONS
    "uniform highp float threshold; uniform highp float quantizationLevels; "
    "void main() { vec4 textureColor = texture2D(inputImageTexture, textureCoordinate); " FX_SOBEL_GRADIENT_STATEMENTS
    "float mag = length(vec2(h, v)); "
    "vec3 posterizedImageColor = floor((textureColor.rgb * quantizationLevels) + 0.5) / quantizationLevels; "
    "float thresholdTest = 1.0 - step(threshold, mag); "
    "gl_FragColor = vec4(posterizedImageColor * thresholdTest, textureColor.a); }";

// Each neighbour sits one factor away along its axis. The centre weight 1 + 4·sharpness minus the
// four edge weights of sharpness sums to 1. Example: sharpness 0.5 gives a centre weight of 3 and
// edge weights of 0.5.
const char* const kFxSharpenVertexShaderString
    = "attribute vec4 position; attribute vec4 inputTextureCoordinate; "
      "uniform float imageWidthFactor; uniform float imageHeightFactor; uniform float sharpness; "
      "varying vec2 textureCoordinate; varying vec2 leftTextureCoordinate; varying vec2 rightTextureCoordinate; "
      "varying vec2 topTextureCoordinate; varying vec2 bottomTextureCoordinate; "
      "varying float centerMultiplier; varying float edgeMultiplier; "
      "void main() { gl_Position = position; vec2 widthStep = vec2(imageWidthFactor, 0.0); "
      "vec2 heightStep = vec2(0.0, imageHeightFactor); textureCoordinate = inputTextureCoordinate.xy; "
      "leftTextureCoordinate = inputTextureCoordinate.xy - widthStep; "
      "rightTextureCoordinate = inputTextureCoordinate.xy + widthStep; "
      "topTextureCoordinate = inputTextureCoordinate.xy + heightStep; "
      "bottomTextureCoordinate = inputTextureCoordinate.xy - heightStep; "
      "centerMultiplier = 1.0 + 4.0 * sharpness; edgeMultiplier = sharpness; }";

const char* const kFxSharpenFragmentShaderString
    = "precision highp float; varying vec2 textureCoordinate; varying vec2 leftTextureCoordinate; "
      "varying vec2 rightTextureCoordinate; varying vec2 topTextureCoordinate; varying vec2 bottomTextureCoordinate; "
      "varying float centerMultiplier; varying float edgeMultiplier; uniform sampler2D inputImageTexture; "
      "void main() { mediump vec3 textureColor = texture2D(inputImageTexture, textureCoordinate).rgb; "
      "mediump vec3 leftTextureColor = texture2D(inputImageTexture, leftTextureCoordinate).rgb; "
      "mediump vec3 rightTextureColor = texture2D(inputImageTexture, rightTextureCoordinate).rgb; "
      "mediump vec3 topTextureColor = texture2D(inputImageTexture, topTextureCoordinate).rgb; "
      "mediump vec3 bottomTextureColor = texture2D(inputImageTexture, bottomTextureCoordinate).rgb; "
      "gl_FragColor = vec4((textureColor * centerMultiplier - (leftTextureColor * edgeMultiplier "
      "+ rightTextureColor * edgeMultiplier + topTextureColor * edgeMultiplier "
      "+ bottomTextureColor * edgeMultiplier)), texture2D(inputImageTexture, bottomTextureCoordinate).w); }";

// GLSL indexes a mat3 by column first, so convolutionMatrix[0], its first column, weighs the top
// row of neighbours.
const char* const kFx3x3ConvolutionFragmentShaderString = FX_SOBEL_NEIGHBOUR_DECLARATIONS
    "uniform mediump mat3 convolutionMatrix; "
    "void main() { mediump vec4 centerColor = texture2D(inputImageTexture, textureCoordinate); "
    "mediump vec4 topLeftColor = texture2D(inputImageTexture, topLeftTextureCoordinate); "
    "mediump vec4 topColor = texture2D(inputImageTexture, topTextureCoordinate); "
    "mediump vec4 topRightColor = texture2D(inputImageTexture, topRightTextureCoordinate); "
    "mediump vec4 leftColor = texture2D(inputImageTexture, leftTextureCoordinate); "
    "mediump vec4 rightColor = texture2D(inputImageTexture, rightTextureCoordinate); "
    "mediump vec4 bottomLeftColor = texture2D(inputImageTexture, bottomLeftTextureCoordinate); "
    "mediump vec4 bottomColor = texture2D(inputImageTexture, bottomTextureCoordinate); "
    "mediump vec4 bottomRightColor = texture2D(inputImageTexture, bottomRightTextureCoordinate); "
    "mediump vec4 resultColor = topLeftColor * convolutionMatrix[0][0] + topColor * convolutionMatrix[0][1] "
    "+ topRightColor * convolutionMatrix[0][2]; "
    "resultColor += leftColor * convolutionMatrix[1][0] + centerColor * convolutionMatrix[1][1] "
    "+ rightColor * convolutionMatrix[1][2]; "
    "resultColor += bottomLeftColor * convolutionMatrix[2][0] + bottomColor * convolutionMatrix[2][1] "
    "+ bottomRightColor * convolutionMatrix[2][2]; "
    "gl_FragColor = resultColor; }";

// Each window sums colours and squared colours over one quadrant of (radius + 1)² samples. The
// quadrant includes the centre row and column. Steps are in units of 1/src_size.
#define FX_KUWAHARA_WINDOW(k, iFrom, iTo, jFrom, jTo)                                                                \
    "for (int j = " jFrom "; j <= " jTo "; ++j) { for (int i = " iFrom "; i <= " iTo "; ++i) { "                    \
    "vec3 c = texture2D(inputImageTexture, uv + vec2(i, j) / src_size).rgb; m" k " += c; s" k " += c * c; } } "

// Each quadrant's variance is the mean of squares minus the squared mean, summed over channels.
// The quadrant with the lowest variance supplies the output colour. Per-channel variance of 0–1
// colours stays far below 100, so quadrant 0 always sets a colour first. Ties keep the earlier
// quadrant.
#define FX_KUWAHARA_PICK(k)                                                                                           \
    "m" k " /= n; s" k " = abs(s" k " / n - m" k " * m" k "); sigma2 = s" k ".r + s" k ".g + s" k ".b; "           \
    "if (sigma2 < min_sigma2) { min_sigma2 = sigma2; gl_FragColor = vec4(m" k ", 1.0); } "

// With radius 2 each quadrant takes 9 samples. src_size is fixed, so one step across is 1/768 of
// the texture's width and one step down is 1/1024 of its height.
const char* const kFxKuwaharaFragmentShaderString
    = "precision highp float; varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
      "uniform int radius; const vec2 src_size = vec2(768.0, 1024.0); "
      "void main() { vec2 uv = textureCoordinate; float n = float((radius + 1) * (radius + 1)); "
      "vec3 m0 = vec3(0.0); vec3 m1 = vec3(0.0); vec3 m2 = vec3(0.0); vec3 m3 = vec3(0.0); "
      "vec3 s0 = vec3(0.0); vec3 s1 = vec3(0.0); vec3 s2 = vec3(0.0); vec3 s3 = vec3(0.0); "
      FX_KUWAHARA_WINDOW("0", "-radius", "0", "-radius", "0")
      FX_KUWAHARA_WINDOW("1", "0", "radius", "-radius", "0")
      FX_KUWAHARA_WINDOW("2", "0", "radius", "0", "radius")
      FX_KUWAHARA_WINDOW("3", "-radius", "0", "0", "radius")
      "float min_sigma2 = 1e+2; float sigma2 = 0.0; gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); "
      FX_KUWAHARA_PICK("0") FX_KUWAHARA_PICK("1") FX_KUWAHARA_PICK("2") FX_KUWAHARA_PICK("3") "}";

// Brightness here is the length of RGB, which can reach √3. Darker pixels get more diagonal line
// sets every 10 framebuffer pixels, and everything else turns white. Example: 0.6 passes the <
// 1.00 and < 0.75 tests, giving two line sets.
const char* const kFxCrosshatchFragmentShaderString = FX_ONE_INPUT_HEADER
    "void main() { lowp vec4 c = texture2D(inputImageTexture, textureCoordinate); "
    "highp float luminance = length(c.rgb); highp float x = gl_FragCoord.x; highp float y = gl_FragCoord.y; "
    "lowp vec4 colorToDisplay = vec4(1.0, 1.0, 1.0, 1.0); "
    "if (luminance < 1.00 && mod(x + y, 10.0) == 0.0) { colorToDisplay = c; } "
    "if (luminance < 0.75 && mod(x - y, 10.0) == 0.0) { colorToDisplay = c; } "
    "if (luminance < 0.50 && mod(x + y - 5.0, 10.0) == 0.0) { colorToDisplay = c; } "
    "if (luminance < 0.3 && mod(x - y - 5.0, 10.0) == 0.0) { colorToDisplay = c; } "
    "gl_FragColor = colorToDisplay; }";

// mag is 1 minus the gradient length, so weak edges come out white and strong ones black, split at
// threshold.
const char* const kFxThresholdEdgeDetectionFragmentShaderString = FX_SOBEL_NEIGHBOUR_DECLARATIONS
    "uniform lowp float threshold; "
    "void main() { " FX_SOBEL_GRADIENT_STATEMENTS "float mag = 1.0 - length(vec2(h, v)); "
    "gl_FragColor = vec4(vec3(step(threshold, mag)), 1.0); }";

// The output is white where the second input's red channel is at least the first input's red minus
// 0.05, and black otherwise. It is always opaque.
const char* const kFxAdaptiveThresholdFragmentShaderString = FX_TWO_INPUT_HEADER
    "void main() { highp float blurredInput = texture2D(inputImageTexture, textureCoordinate).r; "
    "highp float localLuminance = texture2D(inputImageTexture2, textureCoordinate2).r; "
    "highp float thresholdResult = step(blurredInput - 0.05, localLuminance); "
    "gl_FragColor = vec4(vec3(thresholdResult), 1.0); }";
