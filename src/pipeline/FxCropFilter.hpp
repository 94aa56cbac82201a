#pragma once

#include "platform/graphics/Rect.hpp"
#include "src/pipeline/FxFilter.hpp"

// Shows one region of the picture (in 0-1 units of the input) and tells its
// targets the region's size in pixels. The framebuffer keeps the input's
// size and the region fills it.
class FxCropFilter : public FxFilter {
public:
    explicit FxCropFilter(const plat::Rect& cropRegion = plat::Rect(0, 0, 1, 1));

    void setCropRegion(const plat::Rect& cropRegion);
    const plat::Rect& cropRegion() const { return m_cropRegion; }

    void setInputRotation(int rotationMode, int textureIndex) override;
    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    // The region's share of the rotated input size.
    plat::Size outputFrameSize() const override;

private:
    void calculateCropTextureCoordinates();

    plat::Rect m_cropRegion;
    FxQuadCoordinates m_cropTextureCoordinates {};
};
