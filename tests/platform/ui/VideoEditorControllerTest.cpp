#include "platform/ui/VideoEditorController.hpp"
#include "platform/core/Files.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoTrimView.hpp"
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::VideoEditorController;

namespace {

class EditRecorder : public plat::VideoEditorControllerDelegate {
public:
    std::optional<std::filesystem::path> saved;
    std::optional<plat::Error> failed;
    int cancelled { 0 };
    void didSaveEditedVideoToPath(VideoEditorController&, const std::filesystem::path& path) override { saved = path; }
    void didFailWithError(VideoEditorController&, const plat::Error& error) override { failed = error; }
    void videoEditorControllerDidCancel(VideoEditorController&) override { ++cancelled; }
};

int videoFrames(const std::filesystem::path& path)
{
    auto asset = plat::Asset::createWithURL(path);
    auto tracks = asset->tracksWithMediaType(plat::MediaType::Video);
    if (tracks.empty())
        return 0;
    auto reader = plat::AssetReader::create(asset);
    auto output = plat::AssetReaderTrackOutput::create(tracks.front(), plat::AssetReaderOutputSettings {});
    reader->addOutput(output);
    reader->startReading();
    int count = 0;
    while (output->copyNextSampleBuffer())
        ++count;
    return count;
}

// The editor presented over a window's root, as a dialog presents it.
struct PresentedEditor {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<plat::ViewController> root = std::make_shared<plat::ViewController>();
    std::shared_ptr<EditRecorder> recorder = std::make_shared<EditRecorder>();
    std::shared_ptr<VideoEditorController> editor = std::make_shared<VideoEditorController>();

    PresentedEditor(const std::filesystem::path& movie, double maximumDuration = 600)
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        editor->setDelegate(recorder);
        editor->setVideoPath(movie);
        editor->setVideoMaximumDuration(maximumDuration);
        root->presentViewController(editor, true);
        settle();
    }
    void settle(double seconds = 1)
    {
        for (double passed = 0; passed < seconds; passed += 0.05) {
            clock.advance(0.05);
            plat::RunLoop::main().runOnce();
        }
        window->layoutIfNeeded();
    }
    plat::VideoTrimView& strip() { return *editor->trimViewController()->trimView(); }
    // A point of the strip, or of the editor's bar, in the window.
    plat::Point onStrip(double x, double y) { return strip().convertPointToView({ x, y }, nullptr); }
    plat::Point centreOf(const plat::Rect& rect, const plat::View& view)
    {
        return view.convertPointToView({ rect.x() + rect.width() / 2, rect.y() + rect.height() / 2 }, nullptr);
    }
    // Drags a handle by finger so that its inner edge lands on `seconds`.
    void dragHandle(bool start, double seconds)
    {
        const plat::Rect handle = start ? strip().startHandleFrame() : strip().endHandleFrame();
        const plat::Point from = centreOf(handle, strip());
        const double edge = start ? handle.maxX() : handle.x();
        const double by = strip().xForTime(seconds) - edge;
        plat::TouchInjector(*window).drag(from, { from.x + by, from.y });
        settle(0.2);
    }
};

}

TEST(VideoEditorController, AFingerDragsTheHandlesWithinTheMaximumAndSaveWritesTheRangeShown)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.frames = 96;
    recipe.audioBuffers = 0;
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    PresentedEditor screen(source, 3.0);
    auto trim = screen.editor->trimViewController();
    ASSERT_TRUE(trim);
    EXPECT_EQ(screen.root->presentedViewController(), screen.editor);
    ASSERT_TRUE(lctest::pumpUntil([&] { return trim->hasAllFrames(); }));
    EXPECT_GE(screen.strip().numberOfFrames(), 4u);
    EXPECT_FALSE(screen.strip().frameImage(0).isEmpty()) << "the strip shows the movie's frames";
    EXPECT_FALSE(trim->previewView()->image().isEmpty());

    // Four seconds of movie, three allowed: the range starts as the first three.
    EXPECT_DOUBLE_EQ(screen.strip().startTime(), 0);
    EXPECT_NEAR(screen.strip().endTime(), 3.0, 1e-9);
    EXPECT_EQ(trim->lengthLabel()->text(), "0:03.0 of 0:04.0");
    // The handles are drawn where they are.
    auto shot = plat::Compositor::snapshot(*screen.window, 1);
    auto handle = screen.centreOf(screen.strip().endHandleFrame(), screen.strip());
    auto pixel = shot.pixelAt(int(handle.x), int(handle.y) - 12);
    EXPECT_GT(pixel.red, 200);
    EXPECT_GT(pixel.green, 150);
    EXPECT_LT(pixel.blue, 80);

    struct Step {
        bool start;
        double to;
        double expectedStart;
        double expectedEnd;
    };
    const Step steps[] = {
        { false, 4.0, 0.0, 3.0 }, // the end held at the maximum length
        { true, 1.5, 1.5, 3.0 },
        { false, 4.0, 1.5, 4.0 },
        { true, 0.0, 1.0, 4.0 }, // the start held at the maximum length
        { false, 2.5, 1.0, 2.5 },
        { true, 2.4, 2.0, 2.5 }, // the start stops short of the end
    };
    const double onePoint = screen.strip().timeForX(screen.strip().trackRect().x() + 1);
    for (const auto& step : steps) {
        screen.dragHandle(step.start, step.to);
        EXPECT_NEAR(screen.strip().startTime(), step.expectedStart, onePoint) << (step.start ? "start to " : "end to ") << step.to;
        EXPECT_NEAR(screen.strip().endTime(), step.expectedEnd, onePoint) << (step.start ? "start to " : "end to ") << step.to;
    }
    EXPECT_EQ(trim->lengthLabel()->text(), "0:00.5 of 0:04.0");
    screen.dragHandle(true, 1.0);
    const double kept = screen.strip().endTime() - screen.strip().startTime();
    EXPECT_NEAR(kept, 1.5, 2 * onePoint);

    // Save, tapped twice, writes the range once.
    auto& bar = *screen.editor->navigationBar();
    plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
    plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
    EXPECT_TRUE(screen.editor->isSaving());
    ASSERT_TRUE(lctest::pumpUntil([&] { return screen.recorder->saved || screen.recorder->failed; }));
    ASSERT_TRUE(screen.recorder->saved);
    screen.settle(0.5);
    std::size_t copies = 0;
    for (auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
        copies += entry.path().extension() == ".MOV";
    EXPECT_EQ(copies, 1u);
    // From the key frame at or before one second to two and a half.
    const double length = plat::Asset::createWithURL(*screen.recorder->saved)->duration().seconds();
    EXPECT_GE(length, kept - 0.1);
    EXPECT_LE(length, 2.6);
}

TEST(VideoEditorController, CancelAndEscapeTakeTheCancelPath)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.audioBuffers = 0;
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    PresentedEditor screen(source);
    auto& bar = *screen.editor->navigationBar();
    EXPECT_EQ(screen.editor->trimViewController()->navigationItem()->title(), "Trim");
    plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.leftButtonRect(), bar));
    EXPECT_EQ(screen.recorder->cancelled, 1);
    EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
    EXPECT_EQ(screen.recorder->cancelled, 2);
    EXPECT_FALSE(screen.recorder->saved);
}

TEST(VideoEditorController, SavingCopiesTheChosenRangeIntoANewMovieWithItsMetadata)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.frames = 72;
    recipe.audioBuffers = 130;
    recipe.metadata = { { plat::kMetadataKeySpaceCommon, "description", "{\"ISO\":\"ISO 400\"}" } };
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    ASSERT_TRUE(VideoEditorController::canEditVideoAtPath(source));

    auto recorder = std::make_shared<EditRecorder>();
    auto editor = std::make_shared<VideoEditorController>();
    editor->setDelegate(recorder);
    editor->setVideoPath(source);
    editor->setTrimRange(2.0, 2.5);
    editor->save();
    EXPECT_FALSE(recorder->saved) << "reported on the run loop";
    lctest::pumpUntil([&] { return recorder->saved || recorder->failed; });
    ASSERT_TRUE(recorder->saved) << (recorder->failed ? recorder->failed->domain : "");
    EXPECT_EQ(recorder->saved->parent_path(), plat::temporaryDirectory());
    EXPECT_EQ(recorder->saved->extension(), ".MOV");

    int frames = videoFrames(*recorder->saved);
    EXPECT_GE(frames, 12) << "the half second asked for";
    EXPECT_LE(frames, 61) << "from the key frame before two seconds to two and a half";
    EXPECT_LT(frames, videoFrames(source));
    auto trimmed = plat::Asset::createWithURL(*recorder->saved);
    EXPECT_LE(trimmed->duration().seconds(), 2.6);
    EXPECT_FALSE(trimmed->tracksWithMediaType(plat::MediaType::Audio).empty());
    auto metadata = trimmed->commonMetadata();
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0].value, "{\"ISO\":\"ISO 400\"}");
    EXPECT_TRUE(std::filesystem::exists(source)) << "the original stays";
}

TEST(VideoEditorController, WhatCannotBeReadFailsThroughTheDelegate)
{
    auto text = lctest::testHome() / "notes.m4v";
    ASSERT_TRUE(plat::writeFileAtomically(text, std::string_view("not a movie")));
    EXPECT_FALSE(VideoEditorController::canEditVideoAtPath(text));
    EXPECT_FALSE(VideoEditorController::canEditVideoAtPath(lctest::testHome() / "gone.m4v"));

    auto recorder = std::make_shared<EditRecorder>();
    auto editor = std::make_shared<VideoEditorController>();
    editor->setDelegate(recorder);
    editor->setVideoPath(text);
    editor->save();
    lctest::pumpUntil([&] { return recorder->saved || recorder->failed; });
    EXPECT_TRUE(recorder->failed);
    EXPECT_FALSE(recorder->saved);
    for (auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
        ADD_FAILURE() << "left behind: " << entry.path();
    editor->cancel();
    EXPECT_EQ(recorder->cancelled, 1);
}
