#pragma once

#include "platform/gl/GL.hpp"
#include "platform/graphics/Size.hpp"
#include "platform/media/MediaTime.hpp"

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
};
