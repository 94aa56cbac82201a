/*
 * Checks the lookup tables behind capture by calling them directly with fixed inputs, with no
 * screen, camera or stored defaults involved. It covers the quality and session preset each device
 * model gets with and without quality mode, and the aspect labels and framing pictures for each
 * preference. It also covers the crop rectangles and movie sizes for each quality, the clamping of
 * stored indexes, and the lens scale table.
 */
#include "src/camera/AspectTable.hpp"
#include "src/camera/CaptureQuality.hpp"
#include "src/camera/LensTable.hpp"

#include "platform/media/CaptureSession.hpp"

#include <gtest/gtest.h>

TEST(CaptureQualityTest, QualityByModelAndQualityMode)
{
    // One row of expectations: fillsPreview is true exactly when the choice carries a preview fill
    // mode, which must then be 2.
    struct Case {
        const char* model;
        bool qualityMode;
        int quality;
        const char* preset;
        bool fillsPreview;
    };
    // Models not in the table fall back to 720 in both modes: the simulator, an empty name and the
    // lowercase "iphone 4", so matching is exact and case-sensitive. Quality mode raises iPod
    // touch 4G and iPhone 4 from 480 to 720, and iPhone 4S and iPad 3G from 720 to 1080, but
    // leaves 3GS and iPod touch 3G at 480.
    const Case cases[] {
        { "iPhone 3GS", false, 480, plat::kCaptureSessionPreset640x480, true },
        { "iPod touch 3G", false, 480, plat::kCaptureSessionPreset640x480, true },
        { "iPod touch 4G", false, 480, plat::kCaptureSessionPreset640x480, true },
        { "iPhone 4", false, 480, plat::kCaptureSessionPreset640x480, true },
        { "iPhone 4S", false, 720, plat::kCaptureSessionPreset1280x720, false },
        { "iPad 3G", false, 720, plat::kCaptureSessionPreset1280x720, false },
        { "iPhone 3GS", true, 480, plat::kCaptureSessionPreset640x480, true },
        { "iPod touch 3G", true, 480, plat::kCaptureSessionPreset640x480, true },
        { "iPod touch 4G", true, 720, plat::kCaptureSessionPreset1280x720, false },
        { "iPhone 4", true, 720, plat::kCaptureSessionPreset1280x720, false },
        { "iPhone 4S", true, 1080, plat::kCaptureSessionPreset1920x1080, false },
        { "iPad 3G", true, 1080, plat::kCaptureSessionPreset1920x1080, false },
        { "iPhone Simulator", false, 720, plat::kCaptureSessionPreset1280x720, false },
        { "iPhone Simulator", true, 720, plat::kCaptureSessionPreset1280x720, false },
        { "", false, 720, plat::kCaptureSessionPreset1280x720, false },
        { "", true, 720, plat::kCaptureSessionPreset1280x720, false },
        { "iphone 4", false, 720, plat::kCaptureSessionPreset1280x720, false },
    };
    for (const auto& c : cases) {
        auto choice = CaptureQuality::forModel(c.model, c.qualityMode);
        EXPECT_EQ(choice.quality, c.quality) << c.model << " " << c.qualityMode;
        EXPECT_EQ(choice.sessionPreset, c.preset) << c.model << " " << c.qualityMode;
        // Both checks are needed: this one pins a present fill mode to 2, the next pins its
        // absence when the preview is not filled.
        EXPECT_EQ(choice.previewFillMode == std::optional<int>(2), c.fillsPreview) << c.model << " " << c.qualityMode;
        EXPECT_EQ(choice.previewFillMode.has_value(), c.fillsPreview);
    }
}

namespace {

// ASSERT on the sizes stops the test before indexing past the shorter list; each field is compared
// within 1e-4 and the index is streamed so a failure names the entry.
void expectRects(const std::vector<plat::Rect>& rects, const std::vector<plat::Rect>& expected)
{
    ASSERT_EQ(rects.size(), expected.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_NEAR(rects[i].origin.x, expected[i].origin.x, 1e-4) << i;
        EXPECT_NEAR(rects[i].origin.y, expected[i].origin.y, 1e-4) << i;
        EXPECT_NEAR(rects[i].size.width, expected[i].size.width, 1e-4) << i;
        EXPECT_NEAR(rects[i].size.height, expected[i].size.height, 1e-4) << i;
    }
}

}

TEST(AspectTableTest, LabelsAndFramingPicturesFollowThePreference)
{
    using namespace AspectTable;
    EXPECT_TRUE(isStandardPreference("aspect_preference_standard"));
    EXPECT_FALSE(isStandardPreference("aspect_preference_full"));
    // The standard list is a three-entry subset of the full six, so positions differ: 4:3 is index
    // 1 in the standard list but index 2 in the full one.
    EXPECT_EQ(aspectLabels(true), (std::vector<std::string> { "16:9", "4:3", "2.40:1" }));
    EXPECT_EQ(aspectLabels(false), (std::vector<std::string> { "16:9", "3:2", "4:3", "1.85:1", "2:1", "2.40:1" }));
    // The first argument picks the standard list, the second the grid pictures, whose names add
    // "_grid".
    EXPECT_EQ(framingPictureNames(true, false), (std::vector<std::string> { "178", "4by3", "240" }));
    EXPECT_EQ(framingPictureNames(false, true),
        (std::vector<std::string> { "178_grid", "3by2_grid", "4by3_grid", "185_grid", "2by1_grid", "240_grid" }));
}

TEST(AspectTableTest, CropRectanglesByQuality)
{
    using namespace AspectTable;
    // Rectangles are normalised to the frame and centred on the cropped axis, e.g. the 4:3 entry
    // is 0.75 wide and starts at (1 − 0.75) / 2 = 0.125; 720 and 1080 share the same list.
    const std::vector<plat::Rect> highDefinition { { 0, 0, 1, 1 }, { 0.09265, 0, 0.8147, 1 }, { 0.125, 0, 0.75, 1 },
        { 0, 0.03195, 1, 0.9361 }, { 0, 0.1, 1, 0.8 }, { 0, 0.1389, 1, 0.7222 } };
    expectRects(aspectRects(720, false), highDefinition);
    expectRects(aspectRects(1080, false), highDefinition);
    // A 480 source is 4:3, so the 4:3 entry is the whole frame and 16:9 crops height instead:
    // (4/3)/(16/9) = 0.75 tall, starting at 0.125.
    expectRects(aspectRects(480, false), { { 0, 0.125, 1, 0.75 }, { 0, 0.05625, 1, 0.8875 }, { 0, 0, 1, 1 }, { 0, 0.13958, 1, 0.72083 }, { 0, 0.16667, 1, 0.66667 }, { 0, 0.22292, 1, 0.55417 } });
    // The standard list keeps the 16:9, 4:3 and 2.40:1 entries with the same values as positions
    // 0, 2 and 5 of the full list.
    expectRects(aspectRects(480, true), { { 0, 0.125, 1, 0.75 }, { 0, 0, 1, 1 }, { 0, 0.22292, 1, 0.55417 } });
}

TEST(AspectTableTest, MovieSizesByQuality)
{
    using namespace AspectTable;
    auto sizes720 = aspectSizes(720, false);
    // Worked values: 3:2 at height 720 gives width 720 × 1.5 = 1080, and 2.40:1 at width 1280
    // gives height 1280 / 2.4 ≈ 533.33, hence the 0.01 tolerance.
    const double expected720[][2] { { 1280, 720 }, { 1080, 720 }, { 960, 720 }, { 1280, 684 }, { 1280, 640 }, { 1280, 533.33 } };
    auto sizes1080 = aspectSizes(1080, false);
    const double expected1080[][2] { { 1920, 1080 }, { 1620, 1080 }, { 1440, 1080 }, { 1920, 1026 }, { 1920, 960 }, { 1920, 800 } };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(sizes720[i].width, expected720[i][0], 0.01) << i;
        EXPECT_NEAR(sizes720[i].height, expected720[i][1], 0.01) << i;
        EXPECT_NEAR(sizes1080[i].width, expected1080[i][0], 0.01) << i;
        EXPECT_NEAR(sizes1080[i].height, expected1080[i][1], 0.01) << i;
    }
    // At 480 every size keeps width 640 and whole-number heights, so plat::Size is compared
    // exactly.
    EXPECT_EQ(aspectSizes(480, false),
        (std::vector<plat::Size> { { 640, 360 }, { 640, 426 }, { 640, 480 }, { 640, 346 }, { 640, 320 }, { 640, 267 } }));
    EXPECT_EQ(aspectSizes(480, true), (std::vector<plat::Size> { { 640, 360 }, { 640, 480 }, { 640, 267 } }));
}

TEST(AspectTableTest, StoredIndexesAreClamped)
{
    // Below zero gives 0, at or past the count gives count − 1, and a count of 0 gives 0 instead
    // of −1.
    EXPECT_EQ(AspectTable::clampedIndex(-3, 3), 0);
    EXPECT_EQ(AspectTable::clampedIndex(2, 3), 2);
    EXPECT_EQ(AspectTable::clampedIndex(5, 3), 2);
    // A value far beyond int range still clamps to the last index, 5.
    EXPECT_EQ(AspectTable::clampedIndex(1LL << 40, 6), 5);
    EXPECT_EQ(AspectTable::clampedIndex(4, 0), 0);
}

TEST(LensTableTest, FocalLengthsAndPreviewScale)
{
    const auto& labels = LensTable::focalLengthLabels();
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[5], "75mm");
    // Index 0 is no magnification; an index past the last entry (12) gives the same 9.375 as index
    // 11.
    EXPECT_DOUBLE_EQ(LensTable::lensScale(0), 1.0);
    EXPECT_DOUBLE_EQ(LensTable::lensScale(3), 1.5625);
    EXPECT_DOUBLE_EQ(LensTable::lensScale(11), 9.375);
    EXPECT_DOUBLE_EQ(LensTable::lensScale(12), 9.375);
}
