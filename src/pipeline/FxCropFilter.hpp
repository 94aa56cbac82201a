#pragma once

#include "platform/graphics/Rect.hpp"
#include "src/pipeline/FxFilter.hpp"

// Shows one region of the picture (in 0-1 units of the input) and tells its
// targets the region's size in pixels. The framebuffer keeps the input's
// size and the region fills it. When every target draws regions itself
// (another crop, the movie writer) and the picture comes upright, nothing
// is drawn here: the targets get this crop's own input and the region in
// it, so a chain of crops costs one pass, in the stage at its end.
class FxCropFilter : public FxFilter {
public:
    explicit FxCropFilter(const plat::Rect& cropRegion = plat::Rect(0, 0, 1, 1));

    void setCropRegion(const plat::Rect& cropRegion);
    const plat::Rect& cropRegion() const { return m_cropRegion; }

    void setInputRotation(int rotationMode, int textureIndex) override;
    void setInputTexture(GLuint texture, int textureIndex) override;
    bool takesInputRegions() const override;
    void setInputRegion(GLuint texture, const FxTextureRegion& region, int textureIndex) override;
    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    // The region's share of the rotated input size.
    plat::Size outputFrameSize() const override;

protected:
    void informTargetsAboutNewFrameAtTime(const plat::MediaTime& frameTime) override;

private:
    void calculateCropTextureCoordinates();
    // The crop region in the input texture's coordinates, upright.
    FxTextureRegion uprightRegion() const;
    bool handsOnRegions() const;

    plat::Rect m_cropRegion;
    FxQuadCoordinates m_cropTextureCoordinates {};
    // Where the input's picture lies in the texture handed in.
    FxTextureRegion m_inputRegion;
};
