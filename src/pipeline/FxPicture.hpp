#pragma once

#include "platform/graphics/Image.hpp"
#include "src/pipeline/FxOutput.hpp"

// A still picture as a frame source: uploaded once into the output texture,
// then announced to the targets each time processImage is called.
class FxPicture : public FxOutput {
public:
    // With smooth scaling the texture is stretched to powers of two and
    // mipmapped, for pictures that are shown much smaller than they are.
    explicit FxPicture(const plat::Image& image, bool smoothlyScaleOutput = false);

    // Tells every target, the ignored one too, the picture's size in pixels
    // and then a frame with the invalid time.
    void processImage();

    const plat::Image& imageSource() const { return m_imageSource; }

private:
    plat::Image m_imageSource;
};
