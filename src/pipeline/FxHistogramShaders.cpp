/*
 * Defines the histogram shaders as plain ESSL strings. Four sampling vertex shaders each place one
 * point per sample in the column of the value they count. A fragment shader gives each point its
 * share of the count, and a bar-chart pair reads the strip's middle row back.
 */
#include "src/pipeline/FxHistogramShaders.hpp"

// Value v is drawn at the middle of column v of the 256-wide strip (v + 0.5
// pixels in): a point on the column's left edge lands in column v − 1, and
// value 0 then falls off the strip.
const char* const kFxRedHistogramSamplingVertexShaderString
    = "attribute vec4 position; varying lowp vec3 colorFactor; "
      "void main() { colorFactor = vec3(1.0, 0.0, 0.0); "
      "gl_Position = vec4(-1.0 + ((position.x + 0.5) * 0.0078125), 0.0, 0.0, 1.0); gl_PointSize = 1.0; }";

// Uses the same point vector as the red shader, with the column taken from its y component and the
// count kept in green only.
const char* const kFxGreenHistogramSamplingVertexShaderString
    = "attribute vec4 position; varying lowp vec3 colorFactor; "
      "void main() { colorFactor = vec3(0.0, 1.0, 0.0); "
      "gl_Position = vec4(-1.0 + ((position.y + 0.5) * 0.0078125), 0.0, 0.0, 1.0); gl_PointSize = 1.0; }";

const char* const kFxBlueHistogramSamplingVertexShaderString
    = "attribute vec4 position; varying lowp vec3 colorFactor; "
      "void main() { colorFactor = vec3(0.0, 0.0, 1.0); "
      "gl_Position = vec4(-1.0 + ((position.z + 0.5) * 0.0078125), 0.0, 0.0, 1.0); gl_PointSize = 1.0; }";

// The weights sum to 1.0, so a grey pixel of value v lands in column v: 200, 200, 200 gives 200.
// The count goes into all three channels.
const char* const kFxLuminanceHistogramSamplingVertexShaderString
    = "attribute vec4 position; varying lowp vec3 colorFactor; const highp vec3 W = vec3(0.2125, 0.7154, 0.0721); "
      "void main() { float luminance = dot(position.xyz, W); colorFactor = vec3(1.0, 1.0, 1.0); "
      "gl_Position = vec4(-1.0 + ((luminance + 0.5) * 0.0078125), 0.0, 0.0, 1.0); gl_PointSize = 1.0; }";

// Each point writes 1/256 in its factor's channels, so 256 points in one column make 1.
const char* const kFxHistogramAccumulationFragmentShaderString
    = "const lowp float scalingFactor = 1.0 / 256.0; varying lowp vec3 colorFactor; "
      "void main() { gl_FragColor = vec4(colorFactor * scalingFactor , 1.0); }";

// Every fragment samples at t = 0.5, the middle of the 3-row strip, and carries height = 1 − t of
// its quad corner.
const char* const kFxHistogramGeneratorVertexShaderString
    = "attribute vec4 position; attribute vec4 inputTextureCoordinate; varying vec2 textureCoordinate; "
      "varying float height; void main() { gl_Position = position; "
      "textureCoordinate = vec2(inputTextureCoordinate.x, 0.5); height = 1.0 - inputTextureCoordinate.y; }";

// step gives 1 for each channel whose strip value is at least the height. With none, the weight is
// 0 and the background shows. With only red, say 0.5 at height 0.3, the result is (1, 0, 0, 1).
const char* const kFxHistogramGeneratorFragmentShaderString
    = "varying highp vec2 textureCoordinate; varying highp float height; uniform sampler2D inputImageTexture; "
      "uniform lowp vec4 backgroundColor; "
      "void main() { lowp vec3 colorChannels = texture2D(inputImageTexture, textureCoordinate).rgb; "
      "lowp vec4 heightTest = vec4(step(height, colorChannels), 1.0); "
      "gl_FragColor = mix(backgroundColor, heightTest, heightTest.r + heightTest.g + heightTest.b); }";
