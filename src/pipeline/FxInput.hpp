#pragma once

#include "platform/gl/GL.hpp"
#include "platform/graphics/Size.hpp"
#include "platform/media/MediaTime.hpp"

#include <array>

// A rectangle of a texture in texture coordinates, (s0, t0) to (s1, t1):
// where a crop's picture lies in the texture it was cut from.
struct FxTextureRegion {
    float s0 { 0 };
    float t0 { 0 };
    float s1 { 1 };
    float t1 { 1 };

    bool isWhole() const { return s0 == 0 && t0 == 0 && s1 == 1 && t1 == 1; }
    // `inner`, given in this region's own 0-1 units, in the texture's.
    FxTextureRegion within(const FxTextureRegion& inner) const
    {
        const float width = s1 - s0;
        const float height = t1 - t0;
        return { s0 + inner.s0 * width, t0 + inner.t0 * height, s0 + inner.s1 * width, t0 + inner.t1 * height };
    }
    // Texture coordinates for the full-frame quad's corners, upright.
    std::array<float, 8> quadCoordinates() const { return { s0, t0, s1, t0, s0, t1, s1, t1 }; }
    bool operator==(const FxTextureRegion&) const = default;
};

// Every consumer of frames. Before each frame a producer tells its consumer
// the size at its slot, then (where it changes) the texture, then the frame's
// time; the consumer renders or consumes the frame inside newFrameReadyAtTime.
class FxInput {
public:
    virtual ~FxInput() = default;

    // A new frame is in the texture handed earlier.
    virtual void newFrameReadyAtTime(const plat::MediaTime& frameTime) = 0;
    virtual void setInputTexture(GLuint texture, int textureIndex) = 0;
    // The slot the next producer attached to this consumer uses.
    virtual int nextAvailableTextureIndex() const = 0;
    // The size in pixels of the frames that will arrive at that slot; a zero
    // size means the consumer has been detached.
    virtual void setInputSize(plat::Size size, int textureIndex) = 0;
    virtual void setInputRotation(int rotationMode, int textureIndex) = 0;
    // A limit on the output size; zero means none.
    virtual plat::Size maximumOutputSize() const = 0;
    // The source has no more frames.
    virtual void endProcessing() = 0;
    // Asks a producer to stop telling this consumer about new frames once it
    // has been added.
    virtual bool shouldIgnoreUpdatesToThisTarget() const = 0;

    // Whether this consumer draws a region of a texture itself, upright: a
    // crop in front of it then hands on its own input and the region it
    // stands for, rather than drawing that region into a framebuffer for
    // it to read again.
    virtual bool takesInputRegions() const { return false; }
    // Before a frame, instead of the texture handed earlier: the frame is
    // `region` of `texture`. A texture handed by setInputTexture is whole.
    virtual void setInputRegion(GLuint texture, const FxTextureRegion& region, int textureIndex)
    {
        setInputTexture(texture, textureIndex);
    }
};
