/*
 * Provides pipeline test helpers: a RecordingTarget that appends one text line per FxInput call
 * into its public calls vector, builders for RGBA test images, and a pixel formatter. Tests
 * compare calls against expected line sequences, and lastTexture holds the most recent texture
 * handed in. The image builders write four bytes per pixel, row by row, in red, green, blue, alpha
 * order.
 */
#pragma once

#include "platform/core/Log.hpp"
#include "platform/graphics/Image.hpp"
#include "src/pipeline/FxInput.hpp"

#include <functional>
#include <string>
#include <vector>

namespace pipelinetest {

using Pixel = plat::Image::Pixel;

// A consumer at the end of a graph that writes down what it is told, in
// order, as short lines: "size 200x100 @0", "texture @0", "texture 0 @0",
// "rotation 2 @0", "frame invalid", "frame 3/30", "end".
class RecordingTarget : public FxInput {
public:
    // Both settings stay fixed for the object's life: textureIndex is what
    // nextAvailableTextureIndex reports, and ignoreUpdates is what shouldIgnoreUpdatesToThisTarget
    // reports.
    explicit RecordingTarget(int textureIndex = 0, bool ignoreUpdates = false)
        : m_textureIndex(textureIndex)
        , m_ignoreUpdates(ignoreUpdates)
    {
    }

    void newFrameReadyAtTime(const plat::MediaTime& time) override
    {
        // An invalid time records only "frame invalid"; a valid one records the raw value and
        // timescale, so value 3 at timescale 30 gives "frame 3/30".
        calls.push_back(time.isValid() ? plat::format("frame %lld/%d", static_cast<long long>(time.value), time.timescale)
                                       : std::string("frame invalid"));
    }
    void setInputTexture(GLuint texture, int index) override
    {
        lastTexture = texture;
        // A zero texture is recorded as "texture 0 @index" so clearing can be told apart from
        // setting, while lastTexture is updated in both cases.
        calls.push_back(texture ? plat::format("texture @%d", index) : plat::format("texture 0 @%d", index));
    }
    int nextAvailableTextureIndex() const override { return m_textureIndex; }
    void setInputSize(plat::Size size, int index) override
    {
        // %g drops trailing zeros, so a 200.0 by 100.0 size records as "size 200x100 @0".
        calls.push_back(plat::format("size %gx%g @%d", size.width, size.height, index));
    }
    void setInputRotation(int mode, int index) override { calls.push_back(plat::format("rotation %d @%d", mode, index)); }
    plat::Size maximumOutputSize() const override { return plat::Size::zero(); }
    void endProcessing() override { calls.push_back("end"); }
    bool shouldIgnoreUpdatesToThisTarget() const override { return m_ignoreUpdates; }

    std::vector<std::string> calls;
    GLuint lastTexture { 0 };

private:
    int m_textureIndex;
    bool m_ignoreUpdates;
};

// An opaque picture whose every pixel differs from the others.
inline plat::Image distinctColours(int width, int height, double scale = 1)
{
    plat::Data bytes;
    // Each channel is cast to a byte, so values above 255 wrap; for x=1, y=2 the pixel is red 90,
    // green 150, blue (7+26)*9%256 = 41, alpha 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes.insert(bytes.end(),
                { static_cast<std::uint8_t>(40 + 50 * x), static_cast<std::uint8_t>(30 + 60 * y),
                    static_cast<std::uint8_t>((x * 7 + y * 13) * 9 % 256), 255 });
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(bytes), scale);
}

inline plat::Image solidColour(int width, int height, Pixel colour, double scale = 1)
{
    plat::Data bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), { colour.red, colour.green, colour.blue, colour.alpha });
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(bytes), scale);
}

inline std::string describe(const Pixel& p)
{
    return plat::format("(%d, %d, %d, %d)", p.red, p.green, p.blue, p.alpha);
}

}
