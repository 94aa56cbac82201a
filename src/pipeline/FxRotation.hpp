#pragma once

#include "platform/graphics/Size.hpp"

#include <array>

// Rotation modes handed with each frame. With the output texture coordinate
// (s, t), the input is sampled at: none (s, t); rotate left (1−t, s);
// rotate right (t, 1−s); flip vertical (s, 1−t); flip horizontal (1−s, t);
// rotate right and flip (t, s); rotate 180 (1−s, 1−t).
enum FxRotationMode : int {
    kFxNoRotation = 0,
    kFxRotateLeft = 1,
    kFxRotateRight = 2,
    kFxFlipVertical = 3,
    kFxFlipHorizontal = 4,
    kFxRotateRightFlipVertical = 5,
    kFxRotate180 = 6,
};

// Four (x, y) pairs for the vertices of the full-frame quad.
using FxQuadCoordinates = std::array<float, 8>;

// The full-frame quad as a triangle strip: (−1, −1), (1, −1), (−1, 1), (1, 1).
const FxQuadCoordinates& fxFullFrameQuad();
// Whether a quad drawn with these corners reaches every pixel of its
// framebuffer, so nothing needs clearing first.
bool fxQuadCoversFrame(const float* vertices);

// Modes 1, 2 and 5 turn the picture a quarter; any other value turns nothing.
bool fxRotationSwapsWidthAndHeight(int mode);
plat::Size fxRotatedSize(plat::Size size, int mode);

// Texture coordinates for the quad's vertices in a stage that renders into a
// framebuffer. Values outside 0 to 6 read as mode 0.
const FxQuadCoordinates& fxFilterTextureCoordinates(int mode);
// The same for an on-screen view, which shows texture row 0 at the top.
const FxQuadCoordinates& fxViewTextureCoordinates(int mode);
