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

void FxCropFilter::calculateCropTextureCoordinates()
{
    const auto x = static_cast<float>(m_cropRegion.x());
    const auto y = static_cast<float>(m_cropRegion.y());
    const auto maxX = static_cast<float>(m_cropRegion.maxX());
    const auto maxY = static_cast<float>(m_cropRegion.maxY());
    switch (m_inputRotation) {
    case kFxNoRotation:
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

plat::Size FxCropFilter::outputFrameSize() const
{
    return { m_cropRegion.width() * m_inputTextureSize.width, m_cropRegion.height() * m_inputTextureSize.height };
}

void FxCropFilter::newFrameReadyAtTime(const plat::MediaTime& frameTime)
{
    renderFrameAtTime(m_cropTextureCoordinates.data(), frameTime);
}
