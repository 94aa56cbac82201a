#pragma once

// The shader sources that several stages share. ESSL 1.00 only.

// The vertex shader of every stage that is given only a fragment shader.
extern const char* const kFxVertexShaderString;
// Copies the input unchanged.
extern const char* const kFxPassthroughFragmentShaderString;
// The vertex shader of two-input stages: a second texture coordinate.
extern const char* const kFxTwoInputVertexShaderString;
// Reads the input with red and blue exchanged, so that RGBA read-back gives
// BGRA bytes.
extern const char* const kFxColorSwizzlingFragmentShaderString;
