/*
 * Crops the input to a region given in fractions of the input, either by drawing with chosen
 * texture coordinates or, where possible, by not drawing at all and handing the source texture and
 * a sub-region on to its targets. The region, the input rotation and any region received from
 * upstream together decide which path newFrameReadyAtTime takes. setCropRegion and
 * setInputRotation both recompute the rotated coordinates, so they may be called in either order.
 * When the crop draws itself, informTargetsAboutNewFrameAtTime points the region-taking targets
 * back at its own output texture.
 */
#include "src/pipeline/FxCropFilter.hpp"

FxCropFilter::FxCropFilter(const plat::Rect& cropRegion)
{
    setCropRegion(cropRegion);
}

void FxCropFilter::setCropRegion(const plat::Rect& cropRegion)
{
    m_cropRegion = cropRegion;
    calculateCropTextureCoordinates();
}

void FxCropFilter::setInputRotation(int rotationMode, int textureIndex)
{
    FxFilter::setInputRotation(rotationMode, textureIndex);
    calculateCropTextureCoordinates();
}

void FxCropFilter::setInputTexture(GLuint texture, int textureIndex)
{
    FxFilter::setInputTexture(texture, textureIndex);
    // A plain texture replaces any region set earlier through setInputRegion, so a stale region is
    // not applied to the new texture.
    m_inputRegion = {};
}

bool FxCropFilter::takesInputRegions() const
{
    // A turned picture, or one drawn at a forced size, is drawn as it comes.
    return m_inputRotation == kFxNoRotation && !m_overrideInputSize && !preventRendering();
}

void FxCropFilter::setInputRegion(GLuint texture, const FxTextureRegion& region, int textureIndex)
{
    FxFilter::setInputTexture(texture, textureIndex);
    m_inputRegion = region;
}

void FxCropFilter::calculateCropTextureCoordinates()
{
    const auto x = static_cast<float>(m_cropRegion.x());
    const auto y = static_cast<float>(m_cropRegion.y());
    const auto maxX = static_cast<float>(m_cropRegion.maxX());
    const auto maxY = static_cast<float>(m_cropRegion.maxY());
    switch (m_inputRotation) {
    case kFxNoRotation:
        // Example: a region at x 0.25, y 0 with size 0.5 by 0.5 has maxX 0.75 and maxY 0.5, giving
        // (0.25,0.5) (0.75,0.5) (0.25,1) (0.75,1); t is flipped, so the region's y = 0 edge maps
        // to t = 1.
        m_cropTextureCoordinates = { x, 1 - maxY, maxX, 1 - maxY, x, 1 - y, maxX, 1 - y };
        break;
    case kFxRotateLeft:
        m_cropTextureCoordinates = { maxX, y, maxX, maxY, x, y, x, maxY };
        break;
    case kFxRotateRight:
        m_cropTextureCoordinates = { y, 1 - x, y, 1 - maxX, maxY, 1 - x, maxY, 1 - maxX };
        break;
    case kFxFlipVertical:
        m_cropTextureCoordinates = { x, maxY, maxX, maxY, x, y, maxX, y };
        break;
    case kFxFlipHorizontal:
        m_cropTextureCoordinates = { maxX, y, x, y, maxX, maxY, x, maxY };
        break;
    case kFxRotateRightFlipVertical:
        m_cropTextureCoordinates = { y, 1 - maxX, y, 1 - x, maxY, 1 - maxX, maxY, 1 - x };
        break;
    default:
        // Other modes leave the coordinates as they were.
        break;
    }
}

// Places the crop inside any region received from upstream, so that crops chained one after
// another combine into a single sub-region.
FxTextureRegion FxCropFilter::uprightRegion() const
{
    // As the upright coordinates above: the region's top is at t = 1.
    return m_inputRegion.within({ static_cast<float>(m_cropRegion.x()), static_cast<float>(1 - m_cropRegion.maxY()),
        static_cast<float>(m_cropRegion.maxX()), static_cast<float>(1 - m_cropRegion.y()) });
}

plat::Size FxCropFilter::outputFrameSize() const
{
    // Example: a region width of 0.5 on an input 640 pixels wide gives an output 320 pixels wide.
    return { m_cropRegion.width() * m_inputTextureSize.width, m_cropRegion.height() * m_inputTextureSize.height };
}

bool FxCropFilter::handsOnRegions() const
{
    // With no targets there is nothing to hand a region to, so the crop draws instead.
    if (!takesInputRegions() || targets().empty())
        return false;
    for (const auto& target : targets())
        if (!target->takesInputRegions())
            return false;
    return true;
}

void FxCropFilter::newFrameReadyAtTime(const plat::MediaTime& frameTime)
{
    if (handsOnRegions()) {
        // A region narrower or shorter than one pixel is not handed on, and nothing is drawn for
        // that frame either.
        if (outputFrameSize().width >= 1 && outputFrameSize().height >= 1)
            informTargetsAboutNewRegion(m_filterSourceTexture, uprightRegion(), outputFrameSize(), frameTime, true);
        return;
    }
    // An upstream region with no rotation is drawn by mapping the crop inside it, because the
    // precomputed coordinates are built for the whole texture and not for a sub-region.
    if (m_inputRotation == kFxNoRotation && !m_inputRegion.isWhole()) {
        const auto coordinates = uprightRegion().quadCoordinates();
        renderFrameAtTime(coordinates.data(), frameTime);
        return;
    }
    // Rotated input, or a whole input texture, uses the coordinates precomputed for the current
    // rotation.
    renderFrameAtTime(m_cropTextureCoordinates.data(), frameTime);
}

void FxCropFilter::informTargetsAboutNewFrameAtTime(const plat::MediaTime& frameTime)
{
    // Targets that were handed regions read this crop's own picture again.
    const auto targets = this->targets();
    // Targets and their texture indices are paired by position, and both lists are copies taken
    // before any target is changed.
    const auto indices = targetTextureIndices();
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i]->takesInputRegions())
            targets[i]->setInputTexture(m_outputTexture, indices[i]);
    // Targets are redirected first, so they already read the new output texture when they are told
    // about the frame.
    FxFilter::informTargetsAboutNewFrameAtTime(frameTime);
}
