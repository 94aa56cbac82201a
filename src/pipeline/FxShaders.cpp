/*
 * GLSL ES source strings that several stages share: vertex shaders that pass position and texture
 * coordinates straight through, a fragment shader that copies its input, and one that exchanges
 * red and blue.
 */
#include "src/pipeline/FxShaders.hpp"

const char* const kFxVertexShaderString
    = "attribute vec4 position; attribute vec4 inputTextureCoordinate; varying vec2 textureCoordinate; "
      "void main() { gl_Position = position; textureCoordinate = inputTextureCoordinate.xy; }";

const char* const kFxPassthroughFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
      "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }";

// Each coordinate is a separate attribute, so a two-input fragment shader can read its second
// texture with coordinates of its own.
const char* const kFxTwoInputVertexShaderString
    = "attribute vec4 position; attribute vec4 inputTextureCoordinate; attribute vec4 inputTextureCoordinate2; "
      "varying vec2 textureCoordinate; varying vec2 textureCoordinate2; "
      "void main() { gl_Position = position; textureCoordinate = inputTextureCoordinate.xy; "
      "textureCoordinate2 = inputTextureCoordinate2.xy; }";

// The .bgra swizzle exchanges channels 0 and 2; green and alpha stay in place.
const char* const kFxColorSwizzlingFragmentShaderString
    = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
      "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate).bgra; }";
