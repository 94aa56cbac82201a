/*
 * Shared helpers for the look tests: a per-channel pixel comparison with a tolerance, plus a gtest
 * macro that prints both pixels when the comparison fails. There is also a one-shot render that
 * pushes a still picture through any filter or group and reads the result back, and a generator
 * for vertical black-and-white stripes.
 */
#pragma once

#include "PipelineTestSupport.hpp"

#include "src/pipeline/FxOutput.hpp"
#include "src/pipeline/FxPicture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace pipelinetest {

// 8-bit results of low-precision shaders are compared within 2/255.
inline bool nearPixel(const Pixel& got, const Pixel& want, int tolerance = 2)
{
    // All four channels, alpha included, must fall within the tolerance. With the default of 2, a
    // red of 100 against 102 passes and against 103 fails.
    return std::abs(got.red - want.red) <= tolerance && std::abs(got.green - want.green) <= tolerance
        && std::abs(got.blue - want.blue) <= tolerance && std::abs(got.alpha - want.alpha) <= tolerance;
}

// The lambda is wrapped in parentheses so that its commas do not split the macro arguments.
#define EXPECT_NEAR_PIXEL(got, want)                                                                                         \
    EXPECT_PRED2(([](const pipelinetest::Pixel& g, const pipelinetest::Pixel& w) { return pipelinetest::nearPixel(g, w); }), \
        got, want)                                                                                                           \
        << "got " << pipelinetest::describe(got) << ", want " << pipelinetest::describe(want)

// Runs `picture` once through `stage` (a filter or a group) and reads its result.
inline plat::Image renderOnce(const std::shared_ptr<FxOutput>& stage, const plat::Image& picture)
{
    auto source = std::make_shared<FxPicture>(picture);
    // The stage is connected through its FxInput side, so whatever is passed in has to be an input
    // as well as an output.
    source->addTarget(std::dynamic_pointer_cast<FxInput>(stage));
    source->processImage();
    // The result is read straight after processImage, with no run-loop turn in between.
    auto result = stage->imageFromCurrentlyProcessedOutput();
    EXPECT_TRUE(result);
    // Detaching the temporary source lets the same stage be rendered again from a fresh source, as
    // the Sobel size-factor test does.
    source->removeTarget(std::dynamic_pointer_cast<FxInput>(stage));
    // A missing result has already been recorded as a failure above; an empty image is returned so
    // that callers can carry on.
    return result ? *result : plat::Image();
}

// Vertical stripes `width` pixels wide, black and white by turns.
inline plat::Image verticalStripes(int pictureWidth, int pictureHeight, int width)
{
    plat::Data bytes;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            // With width 4, columns 0–3 are black, 4–7 are white and 8–11 are black again.
            const std::uint8_t value = (x / width) % 2 ? 255 : 0;
            bytes.insert(bytes.end(), { value, value, value, 255 });
        }
    return plat::Image(pictureWidth, pictureHeight, plat::PixelLayout::RGBA, std::move(bytes));
}

}
