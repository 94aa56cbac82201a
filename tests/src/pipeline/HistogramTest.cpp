/*
 * Tests FxHistogramFilter, which samples a frame's pixels and counts each channel value into a 256
 * × 3 strip whose middle row holds the counts. It also tests FxHistogramGenerator, which draws
 * that strip as bars. Helpers push a picture through a fresh source and compare every pixel of the
 * strip. The cases cover each histogram type, the downsampling factor and its clamping, a later
 * frame larger than the first, a sibling filter rendering from the same input, and the generator's
 * bar heights and background colour.
 */
#include "LookTestSupport.hpp"

#include "src/pipeline/FxHistogramFilter.hpp"
#include "src/pipeline/FxHistogramGenerator.hpp"

#include <map>

using pipelinetest::describe;
using pipelinetest::Pixel;
using pipelinetest::RecordingTarget;
using pipelinetest::solidColour;
using Calls = std::vector<std::string>;

namespace {

// The colour of a column with no counts: zero in every colour channel, and opaque.
const Pixel kNothing { 0, 0, 0, 255 };

plat::Image histogramOf(const std::shared_ptr<FxHistogramFilter>& histogram, const plat::Image& picture)
{
    // A fresh source on each call lets one filter be fed frames of different sizes.
    auto source = std::make_shared<FxPicture>(picture);
    source->addTarget(histogram);
    source->processImage();
    auto strip = histogram->imageFromCurrentlyProcessedOutput();
    EXPECT_TRUE(strip);
    // On failure an empty image is returned, so the caller's size check reports it.
    return strip ? *strip : plat::Image();
}

// Every pixel of the strip that is not listed is opaque black.
void expectStrip(const plat::Image& strip, const std::map<int, Pixel>& middleRow)
{
    // The strip has 256 columns, one per channel value, and 3 rows, of which only the middle row
    // carries counts.
    ASSERT_EQ(strip.pixelSize(), (plat::Size { 256, 3 }));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x) {
            auto listed = middleRow.find(x);
            const Pixel want = y == 1 && listed != middleRow.end() ? listed->second : kNothing;
            EXPECT_EQ(describe(strip.pixelAt(x, y)), describe(want)) << x << ", " << y;
        }
}

// `count` pixels of red `first`, the rest red `second`.
plat::Image twoReds(int width, int height, int count, std::uint8_t first, std::uint8_t second)
{
    plat::Data bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), { i < count ? first : second, 0, 0, 255 });
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(bytes));
}

}

TEST(FxHistogramFilter, AFlatFrameCountsInTheColumnsOfItsValuesAndTargetsAreTold256By3)
{
    auto histogram = std::make_shared<FxHistogramFilter>(FxHistogramType::RGB);
    // By default one pixel in 256 is sampled.
    EXPECT_EQ(histogram->downsamplingFactor(), 256u);
    auto end = std::make_shared<RecordingTarget>();
    histogram->addTarget(end);
    // 32 × 32 pixels, every 256th sampled: four points a channel.
    auto strip = histogramOf(histogram, solidColour(32, 32, { 0, 128, 255, 255 }));
    // Each count lands in the column of its value and in that channel's byte. For example, green
    // 128 puts 4 in the green byte of column 128.
    expectStrip(strip, { { 0, { 4, 0, 0, 255 } }, { 128, { 0, 4, 0, 255 } }, { 255, { 0, 0, 4, 255 } } });
    EXPECT_EQ(end->calls, (Calls { "texture @0", "size 256x3 @0", "frame invalid" }));
}

TEST(FxHistogramFilter, EachTypeCountsItsOwnChannel)
{
    struct Case {
        FxHistogramType type;
        Pixel colour;
        std::map<int, Pixel> middleRow;
    };
    const Case cases[] = {
        { FxHistogramType::Red, { 10, 20, 30, 255 }, { { 10, { 4, 0, 0, 255 } } } },
        { FxHistogramType::Green, { 10, 20, 30, 255 }, { { 20, { 0, 4, 0, 255 } } } },
        { FxHistogramType::Blue, { 10, 20, 30, 255 }, { { 30, { 0, 0, 4, 255 } } } },
        { FxHistogramType::Luminance, { 128, 128, 128, 255 }, { { 128, { 4, 4, 4, 255 } } } },
        // 0.2125 × 200 + 0.7154 × 100 + 0.0721 × 0 = 114.04
        { FxHistogramType::Luminance, { 200, 100, 0, 255 }, { { 114, { 4, 4, 4, 255 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.colour));
        auto histogram = std::make_shared<FxHistogramFilter>(c.type);
        EXPECT_EQ(histogram->histogramType(), c.type);
        // Luminance writes its count into all three channels of one column.
        expectStrip(histogramOf(histogram, solidColour(32, 32, c.colour)), c.middleRow);
    }
}

TEST(FxHistogramFilter, FactorOneSamplesEveryPixelAndZeroCountsAsOne)
{
    for (unsigned factor : { 1u, 0u }) {
        SCOPED_TRACE(factor);
        auto histogram = std::make_shared<FxHistogramFilter>(FxHistogramType::Red);
        // Zero is clamped to one, so both settings read every pixel.
        histogram->setDownsamplingFactor(factor);
        EXPECT_EQ(histogram->downsamplingFactor(), 1u);
        // The 8 × 8 frame has 64 pixels, 24 of them at red 50 and 40 at red 60.
        expectStrip(histogramOf(histogram, twoReds(8, 8, 24, 50, 60)),
            { { 50, { 24, 0, 0, 255 } }, { 60, { 40, 0, 0, 255 } } });
    }
}

TEST(FxHistogramFilter, ALargerLaterFrameIsReadWhole)
{
    auto histogram = std::make_shared<FxHistogramFilter>(FxHistogramType::Red);
    histogram->setDownsamplingFactor(1);
    // A 4 × 4 frame comes first, so the filter has already read a smaller frame.
    expectStrip(histogramOf(histogram, solidColour(4, 4, { 90, 0, 0, 255 })), { { 90, { 16, 0, 0, 255 } } });
    // Read into a buffer sized for 4 × 4, this frame would overrun it.
    expectStrip(histogramOf(histogram, twoReds(16, 12, 100, 90, 91)),
        { { 90, { 100, 0, 0, 255 } }, { 91, { 92, 0, 0, 255 } } });
    // The bytes read back are kept four per pixel with red first. Index 99 × 4 is therefore pixel
    // 99's red, the last one at 90, while pixel 100 and the last pixel, 191, are at 91.
    const auto& frame = histogram->vertexSamplingCoordinates();
    ASSERT_GE(frame.size(), 16u * 12 * 4);
    EXPECT_EQ(frame[99 * 4], 90);
    EXPECT_EQ(frame[100 * 4], 91);
    EXPECT_EQ(frame[191 * 4], 91);
}

TEST(FxHistogramFilter, CountsTheFrameItIsHandedEvenAfterASiblingHasRendered)
{
    const char* const kSolidGreen = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";
    auto source = std::make_shared<FxPicture>(solidColour(16, 16, { 40, 0, 0, 255 }));
    auto look = std::make_shared<FxFilter>();
    // The sibling renders solid green from the same input. Had the histogram counted that output,
    // column 255 would show green instead of column 40 showing red.
    auto sibling = std::make_shared<FxFilter>(kSolidGreen);
    auto histogram = std::make_shared<FxHistogramFilter>(FxHistogramType::RGB);
    source->addTarget(look);
    look->addTarget(sibling);
    look->addTarget(histogram);
    source->processImage();
    auto strip = histogram->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(strip);
    // 16 × 16 pixels at factor 256 gives one sample. Its red 40 adds a count in column 40, and its
    // zero green and blue add counts in column 0.
    expectStrip(*strip, { { 0, { 0, 1, 1, 255 } }, { 40, { 1, 0, 0, 255 } } });
}

TEST(FxHistogramGenerator, DrawsEachChannelUpToItsCountOverTheBackground)
{
    // 64 of 256 pixels at red 100 and the rest at 200: a quarter and three
    // quarters of the full count.
    auto source = std::make_shared<FxPicture>(twoReds(16, 16, 64, 100, 200));
    auto histogram = std::make_shared<FxHistogramFilter>(FxHistogramType::Red);
    histogram->setDownsamplingFactor(1);
    auto generator = std::make_shared<FxHistogramGenerator>();
    // A fixed 256 × 100 chart gives one column per value and 100 rows of height.
    generator->forceProcessingAtSize({ 256, 100 });
    source->addTarget(histogram);
    histogram->addTarget(generator);
    source->processImage();
    auto chart = generator->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(chart);

    // Row y stands for the height 1 − (y + 0.5) / 100 above the bottom.
    const Pixel red { 255, 0, 0, 255 };
    const Pixel clear { 0, 0, 0, 0 };
    // Column 100 holds the quarter bar: row 70 is at height 0.295, above the bar, and row 80 at
    // 0.195, inside it.
    EXPECT_EQ(describe(chart->pixelAt(100, 70)), describe(clear));
    EXPECT_EQ(describe(chart->pixelAt(100, 80)), describe(red));
    // Column 200 holds the three-quarter bar: row 20 at 0.795 is above it and row 30 at 0.695 is
    // inside it.
    EXPECT_EQ(describe(chart->pixelAt(200, 20)), describe(clear));
    EXPECT_EQ(describe(chart->pixelAt(200, 30)), describe(red));
    // Column 150 has no count, so even its bottom row shows the default transparent background.
    EXPECT_EQ(describe(chart->pixelAt(150, 99)), describe(clear));

    // An opaque blue background replaces the transparent one in empty areas, while the bars stay
    // red.
    generator->setBackgroundColorRed(0, 0, 1, 1);
    source->processImage();
    chart = generator->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(chart);
    EXPECT_EQ(describe(chart->pixelAt(150, 99)), describe({ 0, 0, 255, 255 }));
    EXPECT_EQ(describe(chart->pixelAt(100, 80)), describe(red));
}
