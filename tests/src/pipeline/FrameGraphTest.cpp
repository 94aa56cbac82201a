/*
 * Tests the output side of the frame graph. They cover how a source keeps its list of targets and
 * the texture slot each one holds, and what targets are told when they are added, removed or
 * skipped. They also check how a filter repeats its last frame, how device orientation tags a
 * read-back image, the rotation size helpers, and the shared OpenGL ES context, including its
 * failure when no driver can be loaded. Main-queue dispatch and shader compile and load failures
 * are covered too. RecordingTarget logs each call it receives as a string, so most checks compare
 * those logs in order.
 */
#include "PipelineTestSupport.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/ui/Device.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxRotation.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using pipelinetest::RecordingTarget;
using Calls = std::vector<std::string>;

// A target added twice must appear once, and each target keeps the slot it was built to offer.
TEST(FxOutput, AddingTwiceKeepsOneEntryAtTheSlotTheTargetOffers)
{
    auto picture = std::make_shared<FxPicture>(pipelinetest::distinctColours(2, 2));
    auto first = std::make_shared<RecordingTarget>(0);
    auto second = std::make_shared<RecordingTarget>(1);
    picture->addTarget(first);
    picture->addTarget(second);
    // Adding first again leaves the list and its log unchanged, so it still holds only the texture
    // call from the first add.
    picture->addTarget(first);
    // second is already listed, so asking for slot 0 changes neither its entry nor the slot 1
    // recorded for it, and sends it no new call.
    picture->addTargetAtTextureLocation(second, 0);

    ASSERT_EQ(picture->targets().size(), 2u);
    EXPECT_EQ(picture->targets()[0], first);
    EXPECT_EQ(picture->targetTextureIndices(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ(first->calls, (Calls { "texture @0" }));
    EXPECT_EQ(second->calls, (Calls { "texture @1" }));
    // The texture a target is handed on being added is the picture's current output texture.
    EXPECT_EQ(second->lastTexture, picture->outputTexture());
}

TEST(FxOutput, RemovingTellsSizeZeroThenTextureZeroAtTheTargetsSlot)
{
    auto picture = std::make_shared<FxPicture>(pipelinetest::distinctColours(2, 2));
    auto kept = std::make_shared<RecordingTarget>(0);
    auto removed = std::make_shared<RecordingTarget>(1);
    picture->addTarget(kept);
    picture->addTarget(removed);
    // Clearing the log leaves only the calls caused by removal to compare.
    removed->calls.clear();

    picture->removeTarget(removed);
    // A second removal of the same target, and removal of a target that was never added, send
    // nothing and leave the lists as they were.
    picture->removeTarget(removed);
    picture->removeTarget(std::make_shared<RecordingTarget>());
    EXPECT_EQ(removed->calls, (Calls { "size 0x0 @1", "texture 0 @1" }));
    ASSERT_EQ(picture->targets().size(), 1u);
    // The slot list keeps only kept's 0, so a slot is dropped together with its target.
    EXPECT_EQ(picture->targetTextureIndices(), (std::vector<int> { 0 }));

    kept->calls.clear();
    // Removing all targets also resets rotation, which removing a single target does not.
    picture->removeAllTargets();
    EXPECT_EQ(kept->calls, (Calls { "size 0x0 @0", "texture 0 @0", "rotation 0 @0" }));
    EXPECT_TRUE(picture->targets().empty());
    EXPECT_TRUE(picture->targetTextureIndices().empty());
}

TEST(FxOutput, ATargetThatAsksToBeIgnoredGetsNoFrameFromAFilterAndIsForgottenOnRemoval)
{
    auto picture = std::make_shared<FxPicture>(pipelinetest::distinctColours(2, 2));
    auto filter = std::make_shared<FxFilter>();
    auto told = std::make_shared<RecordingTarget>();
    // The second constructor argument makes this target ask to be ignored, and the filter
    // remembers it as the one to skip for updates.
    auto ignored = std::make_shared<RecordingTarget>(0, true);
    picture->addTarget(filter);
    filter->addTarget(told);
    filter->addTarget(ignored);
    EXPECT_EQ(filter->targetToIgnoreForUpdates(), ignored);

    // told gets size and frame from the filter, while ignored keeps only the texture call from
    // being added.
    picture->processImage();
    // A still picture's frame arrives with an invalid time.
    EXPECT_EQ(told->calls, (Calls { "texture @0", "size 2x2 @0", "frame invalid" }));
    EXPECT_EQ(ignored->calls, (Calls { "texture @0" }));

    // The skip covers frame updates only: ending processing still reaches the ignored target.
    filter->endProcessing();
    EXPECT_EQ(ignored->calls.back(), "end");

    // Removing the target on its own clears the remembered choice.
    filter->removeTarget(ignored);
    EXPECT_EQ(filter->targetToIgnoreForUpdates(), nullptr);

    // removeAllTargets keeps the choice, but only as long as the target lives.
    filter->addTarget(ignored);
    filter->removeAllTargets();
    EXPECT_EQ(filter->targetToIgnoreForUpdates(), ignored);
    ignored.reset();
    EXPECT_EQ(filter->targetToIgnoreForUpdates(), nullptr);
}

TEST(FxOutput, AnAudioEncodingTargetIsToldToExpectAnAudioTrack)
{
    // A stub writer that stores the flag it is handed, so the test can see what the picture
    // passes.
    struct Writer : FxAudioEncodingTarget {
        void setHasAudioTrack(bool value) override { hasAudioTrack = value; }
        bool hasAudioTrack { false };
    };
    auto writer = std::make_shared<Writer>();
    auto picture = std::make_shared<FxPicture>(pipelinetest::distinctColours(1, 1));
    // Setting the audio target tells it to expect an audio track before the call returns.
    picture->setAudioEncodingTarget(writer);
    EXPECT_TRUE(writer->hasAudioTrack);
    EXPECT_EQ(picture->audioEncodingTarget(), writer);
    picture->setAudioEncodingTarget(nullptr);
    EXPECT_EQ(picture->audioEncodingTarget(), nullptr);
}

TEST(FxOutput, TheWayTheDeviceIsHeldPicksTheOrientationOfTheImageReadBack)
{
    using plat::ImageOrientation;
    using Held = plat::Device::Orientation;
    // Unknown and both flat positions fall back to Up, and each other way of holding maps to its
    // own orientation.
    const std::pair<Held, ImageOrientation> cases[] = {
        { Held::Unknown, ImageOrientation::Up },
        { Held::Portrait, ImageOrientation::Up },
        { Held::PortraitUpsideDown, ImageOrientation::Down },
        { Held::LandscapeLeft, ImageOrientation::Left },
        { Held::LandscapeRight, ImageOrientation::Right },
        { Held::FaceUp, ImageOrientation::Up },
        { Held::FaceDown, ImageOrientation::Up },
    };
    auto picture = std::make_shared<FxPicture>(pipelinetest::distinctColours(2, 1));
    auto filter = std::make_shared<FxFilter>();
    picture->addTarget(filter);
    picture->processImage();
    // The frame is processed once before the loop, so the orientation is taken at each read-back,
    // not at processing time.
    for (auto [held, expected] : cases) {
        plat::Device::currentDevice().setOrientation(held);
        auto image = filter->imageFromCurrentlyProcessedOutput();
        ASSERT_TRUE(image);
        // The held value is printed as an int so that a failing case names itself.
        EXPECT_EQ(image->orientation(), expected) << static_cast<int>(held);
        // Only a tag: the pixels stay as rendered.
        EXPECT_EQ(image->pixelAt(1, 0), pipelinetest::distinctColours(2, 1).pixelAt(1, 0));
    }
}

TEST(FxRotation, QuarterTurnsSwapWidthAndHeight)
{
    // Only modes 1, 2 and 5 swap, and every other value from -1 to 7 keeps the size. For example,
    // mode 1 turns 1280×720 into 720×1280.
    for (int mode = -1; mode <= 7; ++mode) {
        bool swaps = mode == 1 || mode == 2 || mode == 5;
        EXPECT_EQ(fxRotationSwapsWidthAndHeight(mode), swaps) << mode;
        plat::Size expected = swaps ? plat::Size { 720, 1280 } : plat::Size { 1280, 720 };
        EXPECT_EQ(fxRotatedSize({ 1280, 720 }, mode), expected);
    }
    // An unknown mode such as 9 gets the same texture coordinates as mode 0.
    EXPECT_EQ(fxFilterTextureCoordinates(9), fxFilterTextureCoordinates(0));
}

TEST(FxOpenGLESContext, SharesOneCurrentOpenGLESContext)
{
    // The accessor returns a reference to one shared object, so two calls must give the same
    // address.
    auto& shared = FxOpenGLESContext::sharedImageProcessingOpenGLESContext();
    EXPECT_EQ(&shared, &FxOpenGLESContext::sharedImageProcessingOpenGLESContext());
    // Clearing the current context first shows that useImageProcessingContext itself makes the
    // shared one current.
    plat::GLContext::setCurrent(nullptr);
    FxOpenGLESContext::useImageProcessingContext();
    EXPECT_EQ(plat::GLContext::current(), shared.context().get());
    // Only lower bounds are checked, since the exact limits depend on the GL driver.
    EXPECT_GE(FxOpenGLESContext::maximumTextureSizeForThisDevice(), 2048);
    EXPECT_GE(FxOpenGLESContext::maximumTextureUnitsForThisDevice(), 8);
    EXPECT_FALSE(FxOpenGLESContext::supportsFastTextureUpload());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST(FxOpenGLESContext, NoOpenGLES2ContextStopsWithTheAssertion)
{
    // Pointing LIBGL_DRIVERS_PATH at an empty directory leaves the GL library no driver to load,
    // so creating a context fails.
    auto empty = lctest::testHome() / "no-drivers";
    std::filesystem::create_directories(empty);
    setenv("LIBGL_DRIVERS_PATH", empty.c_str(), 1);
    plat::LogCapture log;
    try {
        FxOpenGLESContext::useImageProcessingContext();
        FAIL() << "a context without a driver";
    } catch (const plat::FatalError& error) {
        EXPECT_EQ(error.message(),
            "Unable to create an OpenGL ES 2.0 context. The Fx framework requires OpenGL ES 2.0 support to work.");
    }
}

TEST(FxOpenGLESContext, RunSynchronouslyOnMainQueueWaitsForTheMainThread)
{
    bool ranInline = false;
    // Called on the main thread, the block runs inline before the call returns.
    runSynchronouslyOnMainQueue([&] { ranInline = plat::RunLoop::isMainThread(); });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> ranOnMain { false };
    std::atomic<bool> returned { false };
    // From a worker thread the call must wait until the main thread has run the block.
    std::thread worker([&] {
        runSynchronouslyOnMainQueue([&] { ranOnMain = plat::RunLoop::isMainThread(); });
        // Only after the block has run on the main thread.
        returned = ranOnMain.load();
    });
    // The worker's block can only run while the main run loop turns, so the test thread pumps it
    // until the worker has returned.
    EXPECT_TRUE(lctest::pumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(GLProgram, AFragmentShaderThatFailsToCompileLogsTheLogsAndStopsTheFilter)
{
    plat::LogCapture log;
    try {
        // The shader names an undefined identifier, so compilation fails and construction throws.
        std::make_shared<FxFilter>("void main() { gl_FragColor = undefinedThing; }");
        FAIL() << "a filter with a broken shader";
    } catch (const plat::FatalError& error) {
        EXPECT_EQ(error.message(), "Filter shader link failed");
    }
    auto lines = log.lines();
    // Finds the first captured line that begins with the given text, since rfind at position 0 is
    // a starts-with test. It returns -1 when no line matches.
    auto index = [&](const std::string& start) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    int compileLog = index("Shader compile log:\n");
    int compileFailed = index("Failed to compile fragment shader");
    int linkLog = index("Program link log: ");
    int fragmentLog = index("Fragment shader compile log: ");
    int vertexLog = index("Vertex shader compile log: ");
    // Expected order: the compile log naming the bad identifier, then the failure line, then the
    // program link log followed directly by the fragment and vertex logs.
    ASSERT_GE(compileLog, 0) << testing::PrintToString(lines);
    EXPECT_NE(lines[compileLog].find("undefinedThing"), std::string::npos) << lines[compileLog];
    EXPECT_GT(compileFailed, compileLog);
    EXPECT_GT(linkLog, compileFailed);
    EXPECT_EQ(fragmentLog, linkLog + 1);
    EXPECT_EQ(vertexLog, linkLog + 2);
    EXPECT_NE(lines[fragmentLog].find("undefinedThing"), std::string::npos);
    // The vertex shader compiled cleanly, so it has no log.
    EXPECT_EQ(lines[vertexLog], "Vertex shader compile log: (null)");
    // No vertex failure line appears, because only the fragment shader is broken.
    EXPECT_EQ(index("Failed to compile vertex shader"), -1);
}

TEST(GLProgram, FragmentShadersAreReadFromTheShaderResources)
{
    auto resources = lctest::testHome() / "resources";
    std::filesystem::create_directories(resources / "shaders");
    // An inverting fragment shader is written into shaders/ under a fresh resources root.
    ASSERT_TRUE(plat::writeFileAtomically(resources / "shaders" / "Invert.fsh",
        "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture;\n"
        "void main() { lowp vec4 c = texture2D(inputImageTexture, textureCoordinate);"
        " gl_FragColor = vec4(1.0 - c.rgb, c.a); }\n"));
    // With this variable set, the name "Invert" without its extension is expected to find the file
    // just written.
    setenv("LENSCREST_RESOURCES", resources.c_str(), 1);

    auto invert = FxFilter::createWithFragmentShaderFromFile("Invert");
    auto result = invert->imageByFilteringImage(pipelinetest::solidColour(2, 1, { 10, 100, 250, 255 }));
    ASSERT_TRUE(result);
    // Each colour channel becomes 255 minus itself, so 10, 100 and 250 give 245, 155 and 5, and
    // alpha stays 255.
    EXPECT_EQ(result->pixelAt(1, 0), (pipelinetest::Pixel { 245, 155, 5, 255 }));

    plat::LogCapture log;
    EXPECT_THROW(
        {
            try {
                // A shader name with no file behind it fails with the same message as a broken
                // shader.
                FxFilter::createWithFragmentShaderFromFile("NoSuchShader");
            } catch (const plat::FatalError& error) {
                EXPECT_EQ(error.message(), "Filter shader link failed");
                // Rethrowing after the message is checked lets EXPECT_THROW confirm the exception
                // type.
                throw;
            }
        },
        plat::FatalError);
    EXPECT_TRUE(log.contains("Failed to load vertex shader"));
}

TEST(FxOutput, TheLastFrameIsRepeatedToTheOneTargetAskedFor)
{
    auto picture = std::make_shared<FxPicture>(pipelinetest::distinctColours(2, 2));
    auto filter = std::make_shared<FxFilter>();
    auto early = std::make_shared<RecordingTarget>();
    picture->addTarget(filter);
    filter->addTarget(early);
    // Before any frame there is nothing to repeat, so early keeps only the call from being added.
    filter->repeatLastFrameTo(early);
    EXPECT_EQ(early->calls, (Calls { "texture @0" })) << "no frame yet, nothing to repeat";

    picture->processImage();
    auto late = std::make_shared<RecordingTarget>(1);
    filter->addTarget(late);
    early->calls.clear();
    // late gets size and frame, and early, which is not named, gets nothing again.
    filter->repeatLastFrameTo(late);
    EXPECT_EQ(late->calls, (Calls { "texture @1", "size 2x2 @1", "frame invalid" }));
    EXPECT_TRUE(early->calls.empty());

    auto stranger = std::make_shared<RecordingTarget>();
    // A target the filter does not hold gets nothing, even though a frame exists.
    filter->repeatLastFrameTo(stranger);
    EXPECT_TRUE(stranger->calls.empty());
}
