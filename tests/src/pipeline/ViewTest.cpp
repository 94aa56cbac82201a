/*
 * Tests the view that ends a filter chain: its starting state, the quad it computes from fill
 * mode, input rotation and input size, and the pixels it presents from a still picture or from
 * stepped camera frames. redOverBlue gives a 64 x 36 picture whose two halves make placement and
 * turning visible. rows cuts a band out of a presented image. expectExtents reads the quad's
 * half-width and half-height from imageVertices. Pixels are read from presentedContent, or from a
 * compositor snapshot of a parent view.
 */
#include "CameraTestSupport.hpp"
#include "PipelineTestSupport.hpp"

#include "platform/core/Exception.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Screen.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxView.hpp"

#include <gtest/gtest.h>

using pipelinetest::Pixel;
using pipelinetest::stepFrame;
using pipelinetest::steppedCamera;

namespace {

const Pixel kRed { 255, 0, 0, 255 };
const Pixel kBlue { 0, 0, 255, 255 };
const Pixel kGreen { 0, 255, 0, 255 };
const Pixel kBlack { 0, 0, 0, 255 };

// 16:9, red above, blue below.
plat::Image redOverBlue()
{
    plat::Data bytes;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            const Pixel p = y < 18 ? kRed : kBlue;
            bytes.insert(bytes.end(), { p.red, p.green, p.blue, p.alpha });
        }
    // Bytes go row by row, four per pixel, in the RGBA order the layout argument names.
    return plat::Image(64, 36, plat::PixelLayout::RGBA, std::move(bytes));
}

// Rows [top, bottom) of a picture.
plat::Image rows(const plat::Image& picture, int top, int bottom)
{
    plat::Data bytes;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < picture.pixelWidth(); ++x) {
            const Pixel p = picture.pixelAt(x, y);
            bytes.insert(bytes.end(), { p.red, p.green, p.blue, p.alpha });
        }
    return plat::Image(picture.pixelWidth(), bottom - top, plat::PixelLayout::RGBA, std::move(bytes));
}

// Checks that the quad is centred on the origin with half-extents x and y. The first corner is
// (-x, -y) and the last is (x, y); the second corner's x and the third corner's y match. v[3] and
// v[4] are not checked.
void expectExtents(const FxView& view, double x, double y, const char* what)
{
    const auto& v = view.imageVertices();
    EXPECT_NEAR(v[2], x, 1e-6) << what;
    EXPECT_NEAR(v[5], y, 1e-6) << what;
    EXPECT_EQ(v[0], -v[2]) << what;
    EXPECT_EQ(v[1], -v[5]) << what;
    EXPECT_EQ(v[6], v[2]) << what;
    EXPECT_EQ(v[7], v[5]) << what;
}

}

TEST(FxView, StartsFittingWithABlackBackgroundAtTheScreensScale)
{
    // The screen scale is global state, so the view picks up 2 at construction and its 160 x 120
    // points become 320 x 240 pixels.
    plat::Screen::mainScreen().setScale(2);
    auto view = std::make_shared<FxView>(plat::Rect(0, 0, 160, 120));
    EXPECT_EQ(view->className(), "FxView");
    EXPECT_EQ(view->contentScaleFactor(), 2);
    EXPECT_EQ(view->fillMode(), FxView::kFillModePreserveAspectRatio);
    EXPECT_EQ(view->inputRotation(), 0);
    EXPECT_EQ(view->maximumOutputSize(), (plat::Size { 320, 240 }));
    EXPECT_EQ(view->sizeInPixels(), (plat::Size { 320, 240 }));
    EXPECT_EQ(view->nextAvailableTextureIndex(), 0);
    EXPECT_FALSE(view->shouldIgnoreUpdatesToThisTarget());
    EXPECT_TRUE(view->presentedContent().isEmpty());
    EXPECT_TRUE(view->isOpaque());
}

TEST(FxView, GeometryOfA720pFrameInA1024By768ViewByFillModeAndRotation)
{
    struct Case {
        int rotation;
        int fillMode;
        double x, y;
    };
    // For 1280 x 720 in 1024 x 768, fitting keeps the full width and scales the height to 576 /
    // 768 = 0.75. Filling keeps the full height and widens to 1365.3 / 1024 = 4/3. Turned, 720 x
    // 1280 fits as 768 x 720 / 1280 = 432 wide, giving 432 / 1024, and fills as 1024 / 432 tall.
    const Case cases[] = {
        { 0, FxView::kFillModeStretch, 1, 1 },
        { 0, FxView::kFillModePreserveAspectRatio, 1, 0.75 },
        { 0, FxView::kFillModePreserveAspectRatioAndFill, 4.0 / 3, 1 },
        // Turned a quarter, the frame is taken as 720 x 1280.
        { 2, FxView::kFillModeStretch, 1, 1 },
        { 2, FxView::kFillModePreserveAspectRatio, 432.0 / 1024, 1 },
        { 2, FxView::kFillModePreserveAspectRatioAndFill, 1, 1024.0 / 432 },
    };
    for (const auto& c : cases) {
        auto view = std::make_shared<FxView>(plat::Rect(0, 0, 1024, 768));
        view->setFillMode(c.fillMode);
        // The rotation is set first; with a quarter turn, the stored input size is the swapped 720
        // x 1280.
        view->setInputRotation(c.rotation, 0);
        view->setInputSize({ 1280, 720 }, 0);
        EXPECT_EQ(view->inputImageSize(), c.rotation ? (plat::Size { 720, 1280 }) : (plat::Size { 1280, 720 }));
        expectExtents(*view, c.x, c.y, plat::format("rotation %d mode %d", c.rotation, c.fillMode).c_str());
    }

    // Geometry follows the fill mode and the frame size, not the view's
    // frame: a frame of the same size after a resize keeps the old quad.
    auto view = std::make_shared<FxView>(plat::Rect(0, 0, 1024, 768));
    // Fit is the default, so this first size gives extents of 1 by 0.75 for the 1024 x 768 frame.
    view->setInputSize({ 1280, 720 }, 0);
    view->setFrame(plat::Rect(0, 0, 1280, 720));
    view->setInputSize({ 1280, 720 }, 0);
    // Setting the same size again after the resize does not recompute, so the quad keeps its old
    // 0.75 even though the new frame matches 16:9.
    expectExtents(*view, 1, 0.75, "same size");
    view->setFillMode(FxView::kFillModePreserveAspectRatio);
    // Setting the fill mode recomputes against the 1280 x 720 frame, where the picture fills
    // exactly.
    expectExtents(*view, 1, 1, "fill mode set again");
}

TEST(FxView, APictureRedOnTopStaysRedOnTopWithBarsOfTheBackgroundColour)
{
    auto picture = std::make_shared<FxPicture>(redOverBlue());
    auto view = std::make_shared<FxView>(plat::Rect(0, 0, 160, 120));
    view->setBackgroundColorRed(0, 1, 0, 1);
    picture->addTarget(view);
    picture->processImage();

    // 160 x 90 of picture in the middle, 15 rows of green above and below.
    auto shown = view->presentedContent();
    ASSERT_EQ(shown.pixelSize(), (plat::Size { 160, 120 }));
    EXPECT_EQ(shown.pixelAt(80, 5), kGreen);
    EXPECT_EQ(shown.pixelAt(80, 25), kRed);
    EXPECT_EQ(shown.pixelAt(80, 100), kBlue);
    EXPECT_EQ(shown.pixelAt(80, 115), kGreen);

    // The compositor shows the presented frame where the view sits.
    auto window = std::make_shared<plat::View>(plat::Rect(0, 0, 200, 140));
    // Centred at (100, 70) in a 200 x 140 window, the 160 x 120 view starts at (20, 10), which
    // gives the 10-row offset below.
    view->setCenter({ 100, 70 });
    window->addSubview(view);
    picture->processImage();
    auto composed = plat::Compositor::snapshot(*window);
    EXPECT_EQ(composed.pixelAt(100, 10 + 5), kGreen);
    EXPECT_EQ(composed.pixelAt(100, 10 + 25), kRed);
    EXPECT_EQ(composed.pixelAt(100, 10 + 100), kBlue);

    // Turned right, the top of the picture is on the right: a 9:16 column of
    // 67.5 points in the middle.
    view->setInputRotation(kFxRotateRight, 0);
    picture->processImage();
    shown = view->presentedContent();
    // The turned picture is 36 x 64, so it fits 120 tall and 120 x 36 / 64 = 67.5 wide, from x =
    // 46.25 to 113.75, with blue left of 80 and red right of it.
    EXPECT_EQ(shown.pixelAt(20, 60), kGreen);
    EXPECT_EQ(shown.pixelAt(60, 60), kBlue);
    EXPECT_EQ(shown.pixelAt(100, 60), kRed);
    EXPECT_EQ(shown.pixelAt(140, 60), kGreen);

    // Turned half round, blue is on top.
    view->setInputRotation(kFxRotate180, 0);
    picture->processImage();
    shown = view->presentedContent();
    EXPECT_EQ(shown.pixelAt(80, 25), kBlue);
    EXPECT_EQ(shown.pixelAt(80, 100), kRed);
}

TEST(FxView, ResizingMakesANewDrawableOfTheNewPixelSizeAtOnce)
{
    plat::Screen::mainScreen().setScale(2);
    auto picture = std::make_shared<FxPicture>(redOverBlue());
    auto view = std::make_shared<FxView>(plat::Rect(0, 0, 160, 120));
    view->setFillMode(FxView::kFillModeStretch);
    picture->addTarget(view);
    picture->processImage();
    EXPECT_EQ(view->sizeInPixels(), (plat::Size { 320, 240 }));
    EXPECT_EQ(view->presentedContent().pixelSize(), (plat::Size { 320, 240 }));
    EXPECT_EQ(view->presentedContent().scale(), 2);

    // A frame of 100 x 50 points at scale 2 gives 200 x 100 pixels, which also becomes the maximum
    // output size.
    view->setFrame(plat::Rect(10, 10, 100, 50));
    EXPECT_EQ(view->sizeInPixels(), (plat::Size { 200, 100 }));
    EXPECT_EQ(view->maximumOutputSize(), (plat::Size { 200, 100 }));
    // What was presented stays until the next frame.
    EXPECT_EQ(view->presentedContent().pixelSize(), (plat::Size { 320, 240 }));
    EXPECT_EQ(view->presentedContent().pixelAt(10, 10), kRed);

    picture->processImage();
    auto shown = view->presentedContent();
    ASSERT_EQ(shown.pixelSize(), (plat::Size { 200, 100 }));
    // Stretched into 200 x 100, red fills rows 0-49 and blue fills rows 50-99.
    EXPECT_EQ(shown.pixelAt(100, 10), kRed);
    EXPECT_EQ(shown.pixelAt(100, 90), kBlue);
}

TEST(FxView, AViewWithoutPixelsDrawsNothingUntilItHasASize)
{
    auto picture = std::make_shared<FxPicture>(redOverBlue());
    auto view = std::make_shared<FxView>();
    picture->addTarget(view);
    picture->processImage();
    // A zero width leaves no pixels to draw into, so nothing is presented even after processing.
    view->setFrame(plat::Rect(0, 0, 0, 40));
    picture->processImage();
    EXPECT_TRUE(view->presentedContent().isEmpty());

    view->setFrame(plat::Rect(0, 0, 64, 36));
    picture->processImage();
    EXPECT_EQ(view->presentedContent().pixelAt(32, 5), kRed);
}

TEST(FxView, CameraFramesRunThroughAFilterIntoTheViewInEachFillMode)
{
    auto camera = steppedCamera(plat::kCaptureSessionPreset1280x720);
    auto filter = std::make_shared<FxFilter>();
    auto view = std::make_shared<FxView>(plat::Rect(0, 0, 512, 384));
    camera->addTarget(filter);
    filter->addTarget(view);
    camera->setOutputImageOrientation(FxVideoCamera::kLandscapeLeft);
    camera->startCameraCapture();

    view->setFillMode(FxView::kFillModeStretch);
    ASSERT_TRUE(stepFrame(*camera));
    EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(view->presentedContent()), 0u);

    // Fit: 512 x 288 of picture between bars of 48 rows.
    view->setFillMode(FxView::kFillModePreserveAspectRatio);
    ASSERT_TRUE(stepFrame(*camera));
    auto shown = view->presentedContent();
    // 512 x 720 / 1280 = 288 rows of picture leave (384 - 288) / 2 = 48 black rows above and
    // below. rows cuts out rows 48 to 335 to read the frame number, which is 1 for the second
    // frame.
    EXPECT_EQ(shown.pixelAt(256, 20), kBlack);
    EXPECT_EQ(shown.pixelAt(256, 370), kBlack);
    EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(rows(shown, 48, 336)), 1u);

    // Fill: the middle three quarters of the frame's width cover the view.
    view->setFillMode(FxView::kFillModePreserveAspectRatioAndFill);
    ASSERT_TRUE(stepFrame(*camera));
    shown = view->presentedContent();
    // Filled, the frame is 384 x 1280 / 720 = 682.7 pixels wide, so the 512 view pixels cover 960
    // of its 1280 columns, starting at 160; x = 8 maps to column 175. Columns whose computed
    // offset lies within six of a bar edge are skipped, so blending at the edges does not fail the
    // colour check.
    for (int x = 8; x < 512; x += 24) {
        const int column = 160 + x * 960 / 512;
        const int intoBar = (column + 8 * 2) % 160;
        if (intoBar < 6 || intoBar > 154)
            continue;
        EXPECT_EQ(shown.pixelAt(x, 300), plat::CameraTestPattern::barColourAt(column, 1280, 2)) << x;
    }

    // Held upright, the camera turns the frame and the view sees it tall.
    camera->setOutputImageOrientation(FxVideoCamera::kPortrait);
    view->setFillMode(FxView::kFillModePreserveAspectRatio);
    ASSERT_TRUE(stepFrame(*camera));
    EXPECT_EQ(view->inputImageSize(), (plat::Size { 720, 1280 }));
    // Portrait delivers 720 x 1280, which fits into 384 rows as 216 pixels wide, from x = 148 to
    // 364; x = 20 therefore falls in the black bar.
    expectExtents(*view, 216.0 / 512, 1, "portrait");
    EXPECT_EQ(view->presentedContent().pixelAt(20, 192), kBlack);
}

TEST(FxView, TheCameraHandsTheViewItsRotationDirectly)
{
    auto camera = steppedCamera(plat::kCaptureSessionPreset1280x720);
    auto view = std::make_shared<FxView>(plat::Rect(0, 0, 1024, 768));
    camera->addTarget(view);
    camera->setOutputImageOrientation(FxVideoCamera::kPortrait);
    // The rotation reaches the view as soon as the orientation is set, before any frame arrives.
    EXPECT_EQ(view->inputRotation(), kFxRotateRight);
    camera->startCameraCapture();
    ASSERT_TRUE(stepFrame(*camera));
    EXPECT_EQ(view->inputImageSize(), (plat::Size { 720, 1280 }));
    // 720 x 1280 fitted into 1024 x 768 is 432 pixels wide, matching the rotated fit case in the
    // geometry test.
    expectExtents(*view, 432.0 / 1024, 1, "fit");
    EXPECT_EQ(view->presentedContent().pixelSize(), (plat::Size { 1024, 768 }));
}
