/*
 * Holds fixed quads for drawing: the full-frame vertex quad, plus texture coordinates for each
 * rotation mode, one table for filters and one for the view. Modes outside the known range fall
 * back to no rotation.
 */
#include "src/pipeline/FxRotation.hpp"

namespace {

const FxQuadCoordinates kFullFrameQuad { -1, -1, 1, -1, -1, 1, 1, 1 };

const FxQuadCoordinates kFilterCoordinates[7] = {
    { 0, 0, 1, 0, 0, 1, 1, 1 },
    { 1, 0, 1, 1, 0, 0, 0, 1 },
    { 0, 1, 0, 0, 1, 1, 1, 0 },
    { 0, 1, 1, 1, 0, 0, 1, 0 },
    { 1, 0, 0, 0, 1, 1, 0, 1 },
    { 0, 0, 0, 1, 1, 0, 1, 1 },
    { 1, 1, 0, 1, 1, 0, 0, 0 },
};

const FxQuadCoordinates kViewCoordinates[7] = {
    { 0, 1, 1, 1, 0, 0, 1, 0 },
    { 0, 0, 0, 1, 1, 0, 1, 1 },
    { 1, 1, 1, 0, 0, 1, 0, 0 },
    { 0, 0, 1, 0, 0, 1, 1, 1 },
    { 1, 1, 0, 1, 1, 0, 0, 0 },
    { 1, 0, 1, 1, 0, 0, 0, 1 },
    { 1, 0, 0, 0, 1, 1, 0, 1 },
};

int knownMode(int mode)
{
    // Keeps any index into the seven-entry tables below within range.
    return mode >= 0 && mode <= kFxRotate180 ? mode : kFxNoRotation;
}

}

const FxQuadCoordinates& fxFullFrameQuad()
{
    return kFullFrameQuad;
}

bool fxQuadCoversFrame(const float* vertices)
{
    // Corners in the full-frame order, each at or beyond its edge.
    const auto& full = kFullFrameQuad;
    for (std::size_t i = 0; i < full.size(); ++i)
        if (vertices[i] * full[i] < 1.0f)
            return false;
    return true;
}

bool fxRotationSwapsWidthAndHeight(int mode)
{
    // Bits 1, 2 and 5: the quarter turns.
    return mode >= 0 && mode < 32 && ((0x26 >> mode) & 1);
}

plat::Size fxRotatedSize(plat::Size size, int mode)
{
    // For example, a 640×480 size under a mode that swaps becomes 480×640.
    return fxRotationSwapsWidthAndHeight(mode) ? size.swapped() : size;
}

const FxQuadCoordinates& fxFilterTextureCoordinates(int mode)
{
    return kFilterCoordinates[knownMode(mode)];
}

const FxQuadCoordinates& fxViewTextureCoordinates(int mode)
{
    return kViewCoordinates[knownMode(mode)];
}
