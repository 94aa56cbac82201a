/*
 * Checks how a filter pipeline wires a picture source through its list of filters to an output,
 * and how a pipeline is built from a configuration. The expectChain helper walks from the source
 * along each stage's single target, stepping into a group's terminal filter, to confirm the links
 * match the list after every edit. A configuration is a dictionary whose "Filters" array holds
 * descriptions, each naming a filter and optionally mapping setter names to typed value strings.
 * The tests cover value conversion, failures that must leave the source's targets untouched, and
 * building each listed catalogue filter by name.
 */
#include "LookTestSupport.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/PropertyList.hpp"
#include "src/pipeline/FxColorAdjustmentFilters.hpp"
#include "src/pipeline/FxDistortionFilters.hpp"
#include "src/pipeline/FxFilterGroup.hpp"
#include "src/pipeline/FxFilterPipeline.hpp"
#include "src/pipeline/FxStylizeFilters.hpp"

#include <cstdlib>
#include <filesystem>

using pipelinetest::Pixel;
using pipelinetest::RecordingTarget;
using pipelinetest::solidColour;

namespace {

// The source and every filter have exactly one target, the next stage.
void expectChain(const FxFilterPipeline& pipeline, const std::vector<std::shared_ptr<FxOutput>>& filters)
{
    std::vector<std::shared_ptr<FxInput>> expectedTargets;
    for (const auto& filter : filters)
        expectedTargets.push_back(std::dynamic_pointer_cast<FxInput>(filter));
    expectedTargets.push_back(pipeline.output());
    // The walk starts at the source picture, whose only target must be the first filter, or the
    // output when the list is empty.
    const FxOutput* stage = pipeline.input().get();
    for (std::size_t i = 0; i < expectedTargets.size(); ++i) {
        // A group's targets are its terminal filter's.
        if (auto* group = dynamic_cast<const FxFilterGroup*>(stage))
            stage = group->terminalFilter().get();
        // A failed ASSERT returns from this helper at the first stage with the wrong count, before
        // front() is read.
        ASSERT_EQ(stage->targets().size(), 1u) << "stage " << i;
        EXPECT_EQ(stage->targets().front(), expectedTargets[i]) << "stage " << i;
        // Moves to the filter just checked, so the next iteration looks at its targets.
        if (i < filters.size())
            stage = filters[i].get();
    }
}

// Builds one description: FilterName always, plus an Attributes dictionary mapping each setter
// name to its value string, but only when attributes are given.
plat::Value filterDescription(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes)
{
    plat::Dictionary description;
    description.set("FilterName", plat::Value(name));
    if (!attributes.empty()) {
        plat::Dictionary values;
        for (auto& [key, value] : attributes)
            values.set(key, plat::Value(value));
        description.set("Attributes", plat::Value(std::move(values)));
    }
    return plat::Value(std::move(description));
}

// Wraps the filter descriptions in an array stored under "Filters".
plat::Value configuration(std::vector<plat::Value> filters)
{
    plat::Dictionary dictionary;
    dictionary.set("Filters", plat::Value(plat::Array(std::move(filters))));
    return plat::Value(std::move(dictionary));
}

}

TEST(FxFilterPipeline, EveryChangeLeavesOneTargetPerStageInListOrder)
{
    auto input = std::make_shared<FxPicture>(solidColour(4, 4, { 10, 20, 30, 255 }));
    auto output = std::make_shared<RecordingTarget>();
    // An empty list links the source straight to the output.
    FxFilterPipeline pipeline({}, input, output);
    expectChain(pipeline, {});

    std::shared_ptr<FxOutput> first = std::make_shared<FxColorInvertFilter>();
    std::shared_ptr<FxOutput> second = std::make_shared<FxGammaFilter>();
    std::shared_ptr<FxOutput> third = std::make_shared<FxSmoothToonFilter>();
    pipeline.addFilter(first);
    pipeline.addFilter(second);
    expectChain(pipeline, { first, second });
    // Removing a filter relinks its neighbours and clears the removed filter's own targets.
    pipeline.removeFilterAtIndex(0);
    expectChain(pipeline, { second });
    EXPECT_TRUE(first->targets().empty());
    pipeline.addFilterAtIndex(third, 0);
    expectChain(pipeline, { third, second });
    // Replacing at index 1 detaches second, as the check after the next one confirms.
    pipeline.replaceFilterAtIndex(1, first);
    expectChain(pipeline, { third, first });
    EXPECT_TRUE(second->targets().empty());
    pipeline.replaceAllFilters({ second, first, third });
    expectChain(pipeline, { second, first, third });
    // Index 7 is past the end, and the chain stays as it was.
    pipeline.removeFilterAtIndex(7);
    expectChain(pipeline, { second, first, third });
    pipeline.removeAllFilters();
    expectChain(pipeline, {});
}

TEST(FxFilterPipeline, TheCurrentFilteredFrameIsTheLastFiltersOnceAFrameHasPassed)
{
    auto input = std::make_shared<FxPicture>(solidColour(4, 4, { 51, 102, 153, 255 }));
    auto output = std::make_shared<RecordingTarget>();
    FxFilterPipeline empty({}, input, output);
    // With no filters there is no filtered frame to return.
    EXPECT_FALSE(empty.currentFilteredFrame());

    FxFilterPipeline pipeline(
        { std::make_shared<FxColorInvertFilter>(), std::make_shared<FxSaturationFilter>() }, input, output);
    // Saturation 0 turns the inverted colour grey.
    std::dynamic_pointer_cast<FxSaturationFilter>(pipeline.filters()[1])->setSaturation(0);
    // Even with filters, there is no frame until one has passed.
    EXPECT_FALSE(pipeline.currentFilteredFrame());
    input->processImage();
    auto frame = pipeline.currentFilteredFrame();
    ASSERT_TRUE(frame);
    // Inverted to (204, 153, 102), then its grey.
    EXPECT_NEAR_PIXEL(frame->pixelAt(2, 2), (Pixel { 161, 161, 161, 255 }));
    // The output is told of the frame last.
    EXPECT_EQ(output->calls.back(), "frame invalid");
}

TEST(FxFilterPipeline, AConfigurationMakesItsFiltersAndCallsTheirSettersWithConvertedValues)
{
    auto input = std::make_shared<FxPicture>(solidColour(4, 4, { 51, 102, 153, 255 }));
    auto output = std::make_shared<RecordingTarget>();
    plat::LogCapture log;
    // Setter values arrive as strings that name their type: CGPoint(x, y) for points and float(v)
    // for scalars.
    auto pipeline = FxFilterPipeline::createWithConfiguration(
        configuration({ filterDescription("FxSwirlFilter",
                            { { "setCenter:", "CGPoint(0.5, 0.25)" }, { "setRadius:", "float(1.2)" } }),
            filterDescription("FxKuwaharaFilter", { { "setRadius:", "float(5)" } }),
            filterDescription("FxPosterizeFilter", { { "setColorLevels:", "float(2)" } }) }),
        input, output);
    ASSERT_TRUE(pipeline);
    ASSERT_EQ(pipeline->filters().size(), 3u);
    auto swirl = std::dynamic_pointer_cast<FxSwirlFilter>(pipeline->filters()[0]);
    ASSERT_TRUE(swirl);
    EXPECT_EQ(swirl->center().x, 0.5);
    EXPECT_EQ(swirl->center().y, 0.25);
    EXPECT_EQ(swirl->radius(), 1.2f);
    auto kuwahara = std::dynamic_pointer_cast<FxKuwaharaFilter>(pipeline->filters()[1]);
    ASSERT_TRUE(kuwahara);
    // The float 5 given to setRadius: becomes the unsigned radius 5.
    EXPECT_EQ(kuwahara->radius(), 5u);
    auto posterize = std::dynamic_pointer_cast<FxPosterizeFilter>(pipeline->filters()[2]);
    ASSERT_TRUE(posterize);
    EXPECT_EQ(posterize->colorLevels(), 2u);
    EXPECT_TRUE(log.contains("Ranges: 4"));
    // Filters built from a configuration are chained in the order listed.
    expectChain(*pipeline, pipeline->filters());

    // Two levels: 0.2 and 0.4 round to 0.5 and 0.6 to 0.5 as well.
    input->processImage();
    auto frame = pipeline->currentFilteredFrame();
    ASSERT_TRUE(frame);
    EXPECT_NEAR_PIXEL(frame->pixelAt(1, 1), (Pixel { 0, 128, 128, 255 }));
}

TEST(FxFilterPipeline, AConfigurationThatDoesNotParseMakesNoPipeline)
{
    // A valid one-filter configuration is written to the temporary directory and loaded at the
    // end, to show that the file path works.
    const std::filesystem::path written = std::filesystem::path(std::getenv("TMPDIR")) / "Filters.plist";
    ASSERT_TRUE(plat::PropertyList::writeFile(
        configuration({ filterDescription("FxGammaFilter", { { "setGamma:", "float(2)" } }) }), written));
    // A case carries either a configuration or, when that is empty, a file path to load.
    struct Case {
        const char* name;
        std::optional<plat::Value> configuration;
        std::filesystem::path file;
    };
    const Case cases[] = {
        { "missing file", std::nullopt, "/nonexistent/Filters.plist" },
        { "no Filters list", plat::Value(plat::Dictionary()), {} },
        { "unknown FilterName", configuration({ filterDescription("FxNoSuchFilter", {}) }), {} },
        { "unknown setter", configuration({ filterDescription("FxGammaFilter", { { "setShine:", "float(1)" } }) }),
            {} },
        { "a point for a float",
            configuration({ filterDescription("FxGammaFilter", { { "setGamma:", "CGPoint(1, 2)" } }) }), {} },
        { "a float for a point",
            configuration({ filterDescription("FxSwirlFilter", { { "setCenter:", "float(0.5)" } }) }), {} },
        { "an int value", configuration({ filterDescription("FxGammaFilter", { { "setGamma:", "int(2)" } }) }), {} },
        { "a negative count",
            configuration({ filterDescription("FxKuwaharaFilter", { { "setRadius:", "float(-3)" } }) }), {} },
        { "a later filter fails",
            configuration({ filterDescription("FxGammaFilter", {}), filterDescription("FxNoSuchFilter", {}) }), {} },
    };
    // Each case gets a fresh source that already has one target, so the test can see that a failed
    // build leaves it alone.
    for (const auto& c : cases) {
        auto input = std::make_shared<FxPicture>(solidColour(2, 2, { 0, 0, 0, 255 }));
        auto earlierTarget = std::make_shared<RecordingTarget>();
        input->addTarget(earlierTarget);
        plat::LogCapture log;
        // Cases without a configuration go through the file loader.
        auto pipeline = c.configuration
            ? FxFilterPipeline::createWithConfiguration(*c.configuration, input, std::make_shared<RecordingTarget>())
            : FxFilterPipeline::createWithConfigurationFile(c.file, input, std::make_shared<RecordingTarget>());
        // Each failure gives no pipeline and logs the same message, including the case where a
        // good filter comes before the bad one.
        EXPECT_FALSE(pipeline) << c.name;
        EXPECT_TRUE(log.contains("Sorry, a parsing error occurred.")) << c.name;
        // The source keeps only its earlier target, so nothing from the failed build stays
        // attached.
        ASSERT_EQ(input->targets().size(), 1u) << c.name;
        EXPECT_EQ(input->targets().front(), earlierTarget) << c.name;
    }

    auto fromFile = FxFilterPipeline::createWithConfigurationFile(
        written, std::make_shared<FxPicture>(solidColour(2, 2, { 0, 0, 0, 255 })), std::make_shared<RecordingTarget>());
    ASSERT_TRUE(fromFile);
    ASSERT_EQ(fromFile->filters().size(), 1u);
    // The gamma written as float(2) reads back from the file as 2.0.
    EXPECT_EQ(std::dynamic_pointer_cast<FxGammaFilter>(fromFile->filters()[0])->gamma(), 2.0f);
}

TEST(FxFilterPipeline, EveryFilterOfTheCatalogueCanBeNamedInAConfiguration)
{
    // The filter names this test expects a configuration to accept, each given with no attributes.
    const char* const names[] = { "FxFilter", "FxExposureFilter", "FxOverlayBlendFilter", "FxCustomColor",
        "FxGaussianBlurFilter", "FxTiltShiftFilter", "FxSobelEdgeDetectionFilter", "FxSketchFilter",
        "FxPixellateFilter", "FxUnsharpMaskFilter", "FxCropFilter", "FxSaturationFilter", "FxContrastFilter",
        "FxBrightnessFilter", "FxGammaFilter", "FxColorInvertFilter", "FxGrayscaleFilter", "FxLuminanceThresholdFilter",
        "FxPosterizeFilter", "FxHazeFilter", "FxVignetteFilter", "FxCGAColorspaceFilter", "FxColorMatrixFilter",
        "FxSepiaFilter", "FxDissolveBlendFilter", "FxAlphaBlendFilter", "FxMultiplyBlendFilter", "FxDarkenBlendFilter",
        "FxLightenBlendFilter", "FxColorBurnBlendFilter", "FxColorDodgeBlendFilter", "FxScreenBlendFilter",
        "FxDifferenceBlendFilter", "FxExclusionBlendFilter", "FxSubtractBlendFilter", "FxHardLightBlendFilter",
        "FxSoftLightBlendFilter", "FxChromaKeyBlendFilter", "FxMaskFilter", "FxFastBlurFilter", "FxBoxBlurFilter",
        "FxGaussianSelectiveBlurFilter", "FxSwirlFilter", "FxBulgeDistortionFilter", "FxPinchDistortionFilter",
        "FxStretchDistortionFilter", "FxPolarPixellateFilter", "FxTransformFilter", "FxToonFilter", "FxSharpenFilter",
        "Fx3x3ConvolutionFilter", "FxEmbossFilter", "FxKuwaharaFilter", "FxCrosshatchFilter",
        "FxThresholdEdgeDetection", "FxCannyEdgeDetectionFilter", "FxSmoothToonFilter", "FxAdaptiveThresholdFilter" };
    std::vector<plat::Value> descriptions;
    for (const char* name : names)
        descriptions.push_back(filterDescription(name, {}));
    auto input = std::make_shared<FxPicture>(solidColour(8, 6, { 90, 160, 40, 255 }));
    auto output = std::make_shared<RecordingTarget>();
    auto pipeline = FxFilterPipeline::createWithConfiguration(configuration(std::move(descriptions)), input, output);
    ASSERT_TRUE(pipeline);
    // One pipeline filter per name, and the chain check that follows confirms they are linked in
    // the same order.
    ASSERT_EQ(pipeline->filters().size(), std::size(names));
    expectChain(*pipeline, pipeline->filters());
    // One frame runs through all the filters.
    input->processImage();
    auto frame = pipeline->currentFilteredFrame();
    ASSERT_TRUE(frame);
    // The frame keeps the source's width of 8 through the whole chain.
    EXPECT_EQ(frame->pixelWidth(), 8);
    EXPECT_EQ(output->calls.back(), "frame invalid");
}
