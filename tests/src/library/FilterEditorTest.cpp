// The clip filter editor: the wheel's preview and label, renders into new
// clip files, undo, and the commit that puts the newest version in the
// clip's place when the screen goes away.

#include "src/library/CarouselExampleViewController.hpp"

#include "src/camera/CameraPictures.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/pipeline/FxMovie.hpp"
#include "src/pipeline/FxMovieRender.hpp"
#include "src/pipeline/FxOutput.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxView.hpp"
#include "src/widgets/WkProgressCircleView.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/media/DishonestMovies.hpp"
#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/platform/media/TurnedMovie.hpp"
#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

using namespace librarytest;

namespace {

// Tests the clip filter editor end to end through the real screens. Each test writes a clip into
// the documents folder and uses open() to push the library, the review screen and the editor. It
// then drives the wheel, APPLY, UNDO and Back by firing button actions or injecting touches, while
// a virtual clock settles the animations. Renders finish off the main loop, so tests call
// pumpUntil until isRendering() is false, then check filteredVideos(), the files on disk and the
// metadata probed from them. The helpers read box headers, decode frames and snapshot views so
// that pictures become numbers to compare. The fixture's navigation, window, review, editor and
// held still queue last from open() until TearDown.
constexpr const char* kClipName = "Framewick0101120000.m4v";

// What the recording road writes for a take.
const char* kRecordedSettings = R"({"aspect":"2.40:1","lens":"50mm","filter":"FILTER: OFF","expMode":"EXP:AUTO",)"
                                R"("focusMode":"AF:TAP","ISO":"ISO 400","fps":"24fps","wbMode":"WB:LOCK","title":"My Framewick Video"})";

// Two seconds of the camera's test pattern at 320 × 180 with a tone;
// `description` becomes its "description" item.
std::filesystem::path writeToneClip(std::optional<std::string> description = std::nullopt)
{
    mediatest::TestMovie movie;
    // At two seconds, 48 frames are 24 a second; render tests expect exactly 48 video packets
    // back.
    movie.frames = 48;
    // The render tests need a non-empty audio track, since they require the source's audio packets
    // to reappear unchanged in each version.
    movie.audioBuffers = 86;
    // A description item is written only when one is given, so a default clip carries no settings
    // and its render's description holds the look alone.
    if (description)
        movie.metadata.push_back({ plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, *description });
    auto path = plat::documentsDirectory() / kClipName;
    // EXPECT, not ASSERT: gtest's fatal assertions can only be used in functions returning void,
    // and this helper returns the path.
    EXPECT_TRUE(mediatest::writeTestMovie(path, movie)) << path;
    // The poster goes at the path ClipFiles derives from this clip, so the screens and the
    // leftover counts find it where they look.
    writeBytes(ClipFiles::posterPathForClip(path), "poster");
    return path;
}

// Overwrites what every media data box of the movie at `path` holds, in
// place: the movie still opens, with its tracks and lengths, but no sample
// in it decodes.
void garbleMediaData(const std::filesystem::path& path)
{
    auto bytes = readBytes(path);
    // Reads four bytes at `at` as a big-endian unsigned number, the byte order of box sizes in
    // this file format.
    auto word = [&](std::size_t at) {
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < 4; ++index)
            value = value << 8 | std::uint8_t(bytes[at + index]);
        return value;
    };
    int garbled = 0;
    // Walks the top-level boxes, each opening with a four-byte size and a four-byte type; the loop
    // ends when fewer than eight bytes remain.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = word(at);
        std::size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, so the header is 16 bytes: size bytes
        // 00 00 00 01, type, then eight size bytes.
        if (size == 1) {
            size = word(at + 8) << 32 | word(at + 12);
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of the file: at offset 1000 in a 5000-byte
            // file, that is 4000.
            size = bytes.size() - at;
        }
        // The walk stops on a size smaller than its own header or one running past the end, either
        // of which would stall or overrun it; only boxes before that point get garbled.
        if (size < header || at + size > bytes.size())
            break;
        // Only payloads are overwritten, and each header is kept, so the walk and the movie's
        // sample offsets still line up.
        if (bytes.compare(at + 4, 4, "mdat") == 0) {
            // Filling in place keeps the file length, so every offset recorded elsewhere in the
            // file stays true.
            std::fill(bytes.begin() + std::ptrdiff_t(at + header), bytes.begin() + std::ptrdiff_t(at + size), '\xff');
            ++garbled;
        }
        at += size;
    }
    // A fatal assertion here returns from this helper only; the calling test carries on, already
    // marked failed, rather than spoiling nothing and passing.
    ASSERT_GT(garbled, 0) << path;
    writeBytes(path, bytes);
}

// Lists every entry of the documents folder, hidden files and posters included.
std::vector<std::filesystem::path> documents()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(plat::documentsDirectory()))
        files.push_back(entry.path());
    // Sorted because directory iteration order is unspecified; tests compare whole vectors before
    // and after an action.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::vector<std::uint8_t>> audioPackets(const std::filesystem::path& path)
{
    auto stream = mediatest::probeFirstStream(path, AVMEDIA_TYPE_AUDIO);
    // With no audio stream the result is empty, so two clips without sound compare equal.
    return stream ? stream->packets : std::vector<std::vector<std::uint8_t>> {};
}

// How far the picture is from grey: the largest channel spread of any pixel.
int colourfulness(const mediatest::DecodedFrame& frame)
{
    int spread = 0;
    // Samples every fourth pixel in each direction: a 320 × 180 frame gives 80 × 45 = 3600
    // samples.
    for (int y = 0; y < frame.height; y += 4) {
        for (int x = 0; x < frame.width; x += 4) {
            auto rgb = frame.pixel(x, y);
            // A pixel's spread is its largest channel minus its smallest: pure grey gives 0, a
            // saturated bar comes near 255.
            spread = std::max(spread, *std::max_element(rgb.begin(), rgb.end()) - *std::min_element(rgb.begin(), rgb.end()));
        }
    }
    return spread;
}

bool samePixels(const plat::Image& a, const plat::Image& b)
{
    // Layout is compared as well as bytes, so equal buffers read with different row layouts don't
    // count as the same picture.
    return a.pixelSize() == b.pixelSize() && a.layout() == b.layout() && a.pixels() == b.pixels();
}

class FilterEditorTest : public ::testing::Test {
protected:
    // The editor pushed from the review screen's FILTER button, its wheel
    // at rest on "Normal"; with `holdStills`, before the stills come, as a
    // huge clip's come late (heldStills->release() lets them come).
    void open(const std::filesystem::path& clip, bool holdStills = false)
    {
        // Each call builds a fresh library, navigation and window, replacing the last, so tests
        // looping over open() start from the library each time.
        auto library = std::make_shared<ThumbNailViewController>();
        navigation = std::make_shared<plat::NavigationController>(library);
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        settle(clock);
        // The library's posters are waited for before the review screen is pushed, so their work
        // does not overlap the stills.
        waitForPosters();
        // A hold left by an earlier loop round is released first; otherwise work queued behind it
        // would never run.
        heldStills.reset();
        if (holdStills)
            heldStills.emplace(VideoViewController::stillQueue());
        // The review screen is built straight from the clip's file URL with an empty image, not by
        // tapping a library cell.
        review = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
            ClipFiles::fileURLStringForPath(clip));
        navigation->pushViewController(review, true);
        settle(clock);
        // The FILTER button is checked as enabled only once the stills are in; with stills held
        // the tap goes ahead anyway, as the early-editor tests need.
        if (!holdStills) {
            waitForStills();
            ASSERT_TRUE(review->filterButton()->isEnabled());
        }
        review->filterButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
        settle(clock);
        // The cast gives null if the tap pushed something else; the ASSERT then returns from
        // open() only, leaving `editor` null for the caller.
        editor = std::dynamic_pointer_cast<CarouselExampleViewController>(navigation->topViewController());
        ASSERT_TRUE(editor);
    }

    void turnTo(int look)
    {
        // An animated scroll; 0.6 s of virtual time lets it come to rest before the index is
        // checked.
        editor->carousel()->scrollToItemAtIndex(look, true);
        settle(clock, 0.6);
        ASSERT_EQ(editor->carousel()->currentItemIndex(), look);
    }

    // Applies the look under the wheel and waits for the render to end.
    void render()
    {
        editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
        // pumpUntil turns the real main loop for up to 60 s, because the render ends on another
        // thread; then 0.1 s of clock for what the screen does on hearing of the end.
        ASSERT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
        settle(clock, 0.1);
    }

    void leave()
    {
        // Pops whichever screen is on top, so two calls go from the editor back to the library.
        navigation->popViewControllerAnimated(true);
        settle(clock);
    }

    void TearDown() override
    {
        // Work still queued behind a hold is let go so it cannot outlive the test.
        heldStills.reset();
        // A null provider puts the real clock back after a test that froze the date.
        plat::Date::setNowProvider(nullptr);
        // Alerts are process-wide, and later tests count them, so any left open are dismissed
        // here.
        for (auto& alert : plat::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    // Virtual time that settle() advances to finish animations without waiting on the wall clock.
    lctest::VirtualClock clock;
    // Set only when open() held the stills; tests check it to know whether they must release them.
    std::optional<lctest::HeldQueue> heldStills;
    std::shared_ptr<plat::NavigationController> navigation;
    std::shared_ptr<plat::Window> window;
    std::shared_ptr<VideoViewController> review;
    std::shared_ptr<CarouselExampleViewController> editor;
};

}

TEST_F(FilterEditorTest, TheWheelPreviewsAndLabelsTheLookItRestsOn)
{
    const auto clip = writeToneClip();
    open(clip);
    const auto& still = editor->thumbImage();
    // The still has the clip's own picture size.
    EXPECT_EQ(still.pixelSize(), (plat::Size { 320, 180 }));
    // The wheel holds one item for each look in the catalogue.
    EXPECT_EQ(editor->items().size(), std::size_t(LookCatalogue::kLookCount));
    EXPECT_EQ(editor->items()[4], "So Cal");
    EXPECT_EQ(editor->filterLabel()->text(), "FILTER: OFF");
    EXPECT_EQ(editor->videoPreview()->frame(), (plat::Rect { 140, 10, 320, 180 }));
    EXPECT_EQ(editor->carousel()->numberOfVisibleItems(), 19);
    EXPECT_EQ(editor->carousel()->indexesForVisibleItems().size(), 19u);
    // The idiom is process-wide and TearDown does not reset it, so it is put back to Phone right
    // after the check.
    plat::Device::currentDevice().setUserInterfaceIdiom(plat::Device::UserInterfaceIdiom::Pad);
    EXPECT_EQ(editor->numberOfVisibleItemsInCarousel(*editor->carousel()), 12);
    plat::Device::currentDevice().setUserInterfaceIdiom(plat::Device::UserInterfaceIdiom::Phone);

    struct Case {
        int look;
        const char* label;
    };
    for (const Case& expected : { Case { 2, "FILTER: PARIS" }, Case { 7, "FILTER: KAUAI" }, Case { 13, "FILTER: ND GRAD" },
             Case { 22, "FILTER: WAKING LIFE" } }) {
        // Each label is "FILTER: " and the look's title in capitals.
        SCOPED_TRACE(expected.label);
        turnTo(expected.look);
        EXPECT_EQ(editor->filterLabel()->text(), expected.label);
        LookCatalogue::BuildOptions options;
        // The look is built separately here, filtering after attaching, and the preview must match
        // it byte for byte.
        options.pictureProcessing = LookCatalogue::PictureProcessing::AfterAttaching;
        auto own = LookCatalogue::buildLook(expected.look, options);
        auto catalogued = own.filter->imageByFilteringImage(still);
        ASSERT_TRUE(catalogued);
        EXPECT_TRUE(samePixels(editor->videoPreview()->image(), *catalogued));
        // Also checks that it differs from the raw still, so an unfiltered preview cannot pass.
        EXPECT_FALSE(samePixels(editor->videoPreview()->image(), still));
    }

    // An overlay look always takes its first picture, whatever the camera's wheel says.
    turnTo(6);
    // Look 6 is an overlay; its source picture must be the named bundled picture.
    ASSERT_TRUE(editor->sourcePicture());
    EXPECT_TRUE(samePixels(editor->sourcePicture()->imageSource(), CameraPictures::pictureNamed("fiji0.jpg")));
    EXPECT_EQ(editor->filterLabel()->text(), "FILTER: FIJI");
}

// The white drawn into a snapshot: the sum of every pixel's red.
long inkOf(plat::View& view)
{
    // A snapshot at scale 2; white on black has equal channels, so summing red alone measures the
    // white drawn.
    const auto image = plat::Compositor::snapshot(view, 2);
    long ink = 0;
    for (int y = 0; y < int(image.pixelSize().height); ++y)
        for (int x = 0; x < int(image.pixelSize().width); ++x)
            ink += image.pixelAt(x, y).red;
    return ink;
}

TEST_F(FilterEditorTest, EveryLookNameShowsWholeOnTheWheel)
{
    open(writeToneClip());
    for (int look = 0; look < LookCatalogue::kLookCount; ++look) {
        const auto& caption = editor->items()[std::size_t(look)];
        SCOPED_TRACE(caption);
        // A null reuse view makes a fresh item; value_or(nullptr) lets a missing view fail the
        // ASSERT rather than throw.
        auto item = std::dynamic_pointer_cast<plat::ImageView>(
            editor->carouselViewForItemAtIndex(*editor->carousel(), look, nullptr).value_or(nullptr));
        ASSERT_TRUE(item);
        // The caption label is taken to be the item's last subview.
        auto label = std::dynamic_pointer_cast<plat::Label>(item->subviews().back());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), caption);
        // On black, the white the caption puts into its round picture is the
        // white of the whole name drawn freely in the same font: nothing cut
        // short with an ellipsis, nothing clipped by the circle.
        item->setImage(plat::Image {});
        // The picture is cleared and the background made black, so only the caption draws white.
        item->setBackgroundColor(plat::Color::blackColor());
        const long withCaption = inkOf(*item);
        label->setHidden(true);
        // The difference between the two snapshots isolates the caption: 900000 with it and 300000
        // without gives 600000.
        const long captionInk = withCaption - inkOf(*item);

        // The name is drawn in a 400 × 100 view with the same font; its white is the yardstick for
        // a complete caption.
        auto wide = std::make_shared<plat::View>(plat::Rect { 0, 0, 400, 100 });
        wide->setBackgroundColor(plat::Color::blackColor());
        auto whole = std::make_shared<plat::Label>(wide->bounds());
        whole->setFont(label->fontForDrawing());
        whole->setTextColor(plat::Color::whiteColor());
        whole->setBackgroundColor(plat::Color::clearColor());
        whole->setText(caption);
        wide->addSubview(whole);
        const long wholeInk = inkOf(*wide);
        ASSERT_GT(wholeInk, 0);
        // Within 6 percent: 600000 against 620000 is 0.968 and passes, while letters lost to an
        // ellipsis or the circle push the ratio below 0.94.
        EXPECT_NEAR(double(captionInk) / double(wholeInk), 1.0, 0.06) << captionInk << " of " << wholeInk;
        // Stops the ratio test from passing because the font shrank until the name fitted.
        EXPECT_GE(label->fontForDrawing().pointSize(), 10) << "still readable";
    }
}

TEST_F(FilterEditorTest, ApplyingRendersTheClipThroughTheLookIntoANewClipFile)
{
    const auto clip = writeToneClip();
    const auto original = readBytes(clip);
    open(clip);
    turnTo(2);
    plat::LogCapture log;
    // The button is fired directly, not through render(), so the state during the render can be
    // checked.
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    ASSERT_TRUE(editor->isRendering());
    // Both the editor and the navigation bar refuse touches while the render runs.
    EXPECT_FALSE(editor->view()->isUserInteractionEnabled());
    EXPECT_FALSE(navigation->navigationBar()->isUserInteractionEnabled());
    ASSERT_TRUE(editor->progressCircle());
    EXPECT_TRUE(editor->progressCircle()->superview());
    EXPECT_TRUE(editor->progressCircle()->isTwirling());
    // Where it was told, but raised to show whole above the bottom of the screen.
    const auto circle = editor->progressCircle()->frame();
    EXPECT_EQ(circle.x(), 73);
    EXPECT_EQ(circle.size, (plat::Size { 40, 40 }));
    // The circle's bottom sits the editor's margin above the bottom of its view.
    EXPECT_EQ(circle.maxY(), editor->view()->bounds().height() - CarouselExampleViewController::kProgressCircleMargin);
    const auto circleOnScreen = editor->progressCircle()->convertRectToView(editor->progressCircle()->bounds(), nullptr);
    // The screen here is 480 × 320 points; the circle must fall wholly inside it.
    EXPECT_TRUE(circleOnScreen.x() >= 0 && circleOnScreen.y() >= 0 && circleOnScreen.maxX() <= 480 && circleOnScreen.maxY() <= 320)
        << circleOnScreen.x() << "," << circleOnScreen.y();
    // Its ring is drawn all round, the bottom of it too.
    const auto screenShot = plat::Compositor::snapshot(*window, 1);
    // Samples 4 pixels above the circle's bottom at its centre; a sum above 600 means near white,
    // so the ring is drawn there.
    const auto ringBottom = screenShot.pixelAt(int(circleOnScreen.center().x), int(circleOnScreen.maxY()) - 4);
    EXPECT_GT(ringBottom.red + ringBottom.green + ringBottom.blue, 3 * 200);
    EXPECT_EQ(editor->navigationItem()->leftBarButtonItem()->title(), "Save Changes");
    // The version's path is known from the tap on; filteredVideos() lists versions newest first,
    // the clip last.
    const auto version = editor->currentVideoURL();
    EXPECT_EQ(editor->filteredVideos(), (std::vector<std::filesystem::path> { version, clip }));
    EXPECT_EQ(editor->videoURL(), version);

    ASSERT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
    EXPECT_FALSE(editor->progressCircle()->superview());
    // The filter view is taken away once the render ends.
    EXPECT_FALSE(editor->filterView()->superview());
    EXPECT_TRUE(log.contains("started recording and processing: cross your fingers"));
    EXPECT_TRUE(log.contains("finished applying the new filter"));

    EXPECT_EQ(version.parent_path(), plat::documentsDirectory());
    // rfind with position 0 matches only at the start, so this tests that the version's name
    // shares the clip's prefix.
    EXPECT_EQ(version.filename().string().rfind("Framewick", 0), 0u);
    EXPECT_EQ(version.extension(), ".m4v");
    // A clip without settings (one from the album, say) gets the look alone.
    EXPECT_EQ(mediatest::probeMovie(version).metadataValue("description"), R"({"filter":"FILTER: PARIS"})");
    auto video = mediatest::probeFirstStream(version, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 180);
    // One packet for each of the source's 48 frames.
    EXPECT_EQ(video->packets.size(), 48u);
    const auto sourceAudio = audioPackets(clip);
    ASSERT_FALSE(sourceAudio.empty());
    // The audio is carried over packet for packet, not encoded again.
    EXPECT_EQ(audioPackets(version), sourceAudio);
    // "Paris" takes the colour out: the source's bars are bright, the render grey.
    auto sourceFrames = mediatest::decodeVideoFrames(clip);
    auto renderedFrames = mediatest::decodeVideoFrames(version);
    ASSERT_FALSE(renderedFrames.empty());
    // Frame 24 is the middle of the 48.
    EXPECT_GT(colourfulness(sourceFrames.at(24)), 150);
    EXPECT_LT(colourfulness(renderedFrames.at(24)), 12);
    // The source clip's bytes are unchanged by the render.
    EXPECT_EQ(readBytes(clip), original);
}

// However large the clip, no turn of the main loop waits on the render:
// its frames are drawn, read back and encoded, and its file finished, with
// the main thread not turning at all. It hears of the end once it turns.
TEST_F(FilterEditorTest, TheRenderDrawsEncodesAndFinishesItsFileWithoutTheMainLoop)
{
    const auto clip = writeToneClip();
    open(clip);
    turnTo(2);
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    ASSERT_TRUE(editor->isRendering());
    const auto version = editor->currentVideoURL();
    // Wall-clock time, not virtual: the main loop is never turned here, only slept beside.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(version) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(version)) << "the render waited for the main loop";
    // The file exists, but the screen has not turned its loop to hear of the end.
    EXPECT_TRUE(editor->isRendering()) << "the screen hears of it on the main loop";
    auto video = mediatest::probeFirstStream(version, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->packets.size(), 48u);
    EXPECT_EQ(audioPackets(version), audioPackets(clip));

    ASSERT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 30));
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    EXPECT_FALSE(editor->filterView()->superview());
    EXPECT_EQ(editor->filteredVideos(), (std::vector<std::filesystem::path> { version, clip }));
}

TEST_F(FilterEditorTest, ApplyingNormalWritesNothing)
{
    const auto clip = writeToneClip();
    open(clip);
    // A snapshot of the folder, to show that nothing is written.
    const auto before = documents();
    // The wheel rests on Normal, index 0, after open().
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    auto alerts = plat::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Nothing to undo");
    EXPECT_FALSE(alerts[0]->message());
    EXPECT_FALSE(editor->isRendering());
    EXPECT_EQ(documents(), before);
    // Only the clip itself is listed.
    EXPECT_EQ(editor->filteredVideos().size(), 1u);
}

TEST_F(FilterEditorTest, RendersStackAndLeavingKeepsTheNewestInTheClipsPlace)
{
    const auto clip = writeToneClip();
    open(clip);
    // Both renders in the same second: the second name moves on a second.
    const auto moment = plat::Date::now();
    // Every call to now() returns the same moment, so both renders ask for a name in the same
    // second; TearDown puts the clock back.
    plat::Date::setNowProvider([moment] { return moment; });
    turnTo(2);
    render();
    const auto first = editor->currentVideoURL();
    turnTo(16);
    render();
    const auto second = editor->currentVideoURL();
    EXPECT_NE(first, second);
    // Each render takes the newest version as its source, not the original clip.
    EXPECT_EQ(editor->renderSource(), first) << "the second render filters the first";
    EXPECT_EQ(editor->filteredVideos(), (std::vector<std::filesystem::path> { second, first, clip }));
    // Pixellating keeps colours, so a grey second render was made from the first.
    auto frames = mediatest::decodeVideoFrames(second);
    ASSERT_FALSE(frames.empty());
    // Colour gone from the second render shows it was made from the grey first one.
    EXPECT_LT(colourfulness(frames.at(24)), 40);
    const auto newest = readBytes(second);

    plat::LogCapture log;
    leave();
    // On leaving, the newest version's bytes are in the clip's place.
    EXPECT_EQ(readBytes(clip), newest);
    // Every other version is gone; only the clip stays.
    EXPECT_EQ(documents(), (std::vector<std::filesystem::path> { clip }));
    EXPECT_TRUE(log.contains("Renamed video successfully"));
    EXPECT_TRUE(log.contains("Removed video successfully"));
    EXPECT_TRUE(log.contains("Deleted thumb successfully"));
    EXPECT_EQ(editor->filteredVideos(), (std::vector<std::filesystem::path> { clip }));
}

// The review screen's poster panel as drawn on screen: how far its middle
// row (the slate's empty quality line) is from the slate's plain grey, which
// the poster (the test pattern's bars) is far from.
int distanceFromSlateGrey(plat::Window& window, VideoViewController& review)
{
    // The poster panel is the video view while that is on screen, otherwise the slate view.
    const auto image = plat::Compositor::snapshot(window, 1);
    const auto panel = review.videoView()->superview()
        ? review.videoView()->convertRectToView(review.videoView()->bounds(), nullptr)
        : review.slateView()->convertRectToView(review.slateView()->bounds(), nullptr);
    // 0.12 × 255 = 30.6, rounded to 31.
    const int slateGrey = int(std::lround(0.12 * 255));
    int farthest = 0;
    // Steps 2 pixels at a time along the panel's middle row, 4 in from each edge, keeping the
    // largest channel distance.
    for (int x = int(panel.x()) + 4; x < int(panel.maxX()) - 4; x += 2) {
        const auto pixel = image.pixelAt(x, int(panel.center().y));
        farthest = std::max({ farthest, std::abs(pixel.red - slateGrey), std::abs(pixel.green - slateGrey),
            std::abs(pixel.blue - slateGrey) });
    }
    return farthest;
}

TEST_F(FilterEditorTest, SaveChangesKeepsTheShotSettingsUnderTheNewLookAndTheReviewScreenShowsThem)
{
    // This clip carries a full set of recorded settings.
    const auto clip = writeToneClip(std::string(kRecordedSettings));
    open(clip);
    // A person had the slate up when they opened the editor.
    leave();
    review->slateButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock, 0.6);
    // Leaving pops only the editor; the slate is turned up on the review screen before the editor
    // is opened again.
    ASSERT_TRUE(VideoViewController::isSlateShown());
    // The review screen shows the filter as recorded.
    EXPECT_EQ(review->FilterLabel()->text(), "FILTER: OFF");
    review->filterButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock);
    editor = std::dynamic_pointer_cast<CarouselExampleViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);

    // Kauai: the clip names the look as the camera does ("FILTER: Kauai"),
    // not as the editor's label writes it.
    turnTo(7);
    render();
    ASSERT_EQ(editor->navigationItem()->leftBarButtonItem()->title(), "Save Changes");
    // Save Changes pops back to the review screen.
    editor->navigationItem()->leftBarButtonItem()->press();
    settle(clock);
    ASSERT_EQ(navigation->topViewController(), review);

    // Back on the poster, which SLATE flips to the slate and back again.
    EXPECT_FALSE(VideoViewController::isSlateShown());
    // After saving, the poster shows even though the slate was up before.
    EXPECT_TRUE(review->videoView()->superview());
    EXPECT_FALSE(review->videoView()->isHidden());
    EXPECT_TRUE(review->slateView()->isHidden());
    EXPECT_GT(distanceFromSlateGrey(*window, *review), 60) << "the poster shows";
    // Two rounds check that the flip works both ways more than once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        review->slateButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
        settle(clock, 0.6);
        EXPECT_TRUE(VideoViewController::isSlateShown());
        EXPECT_EQ(review->FilterLabel()->text(), "FILTER: Kauai");
        EXPECT_EQ(review->ISOLabel()->text(), "ISO 400");
        EXPECT_EQ(review->LensLabel()->text(), "Lens: 50mm");
        EXPECT_LT(distanceFromSlateGrey(*window, *review), 3) << "the slate shows";
        review->slateButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
        settle(clock, 0.6);
        EXPECT_FALSE(VideoViewController::isSlateShown());
        EXPECT_GT(distanceFromSlateGrey(*window, *review), 60) << "the poster shows again";
    }

    // The clip in its place holds the nine settings, the new look among them.
    auto description = mediatest::probeMovie(clip).metadataValue("description");
    // The description is read back from the file now in the clip's place.
    ASSERT_TRUE(description);
    auto parsed = objectFromJSONString(*description);
    ASSERT_TRUE(parsed && parsed->isDictionary()) << *description;
    // The expectation is the recorded settings with only the filter replaced; comparing
    // dictionaries makes key order in the JSON text irrelevant.
    auto recorded = objectFromJSONString(kRecordedSettings)->asDictionary();
    recorded.set("filter", plat::Value("FILTER: Kauai"));
    EXPECT_EQ(parsed->asDictionary(), recorded) << *description;
}

TEST_F(FilterEditorTest, UndoAndLeavingWithoutARenderKeepTheClipAsItWas)
{
    const auto clip = writeToneClip();
    const auto original = readBytes(clip);
    open(clip);
    plat::LogCapture log;

    // Nothing to undo yet.
    turnTo(5);
    // Turned but not rendered: UNDO has nothing to undo.
    editor->undoButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    ASSERT_EQ(plat::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(plat::AlertView::visibleAlerts()[0]->title(), "Nothing to undo");
    plat::AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    settle(clock, 0.6);
    // Once the alert is dismissed, the wheel goes back to Normal.
    EXPECT_EQ(editor->carousel()->currentItemIndex(), 0);

    turnTo(5);
    render();
    const auto version = editor->currentVideoURL();
    ASSERT_TRUE(std::filesystem::exists(version));
    // UNDO deletes the version's file and drops it from the list.
    editor->undoButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    EXPECT_FALSE(std::filesystem::exists(version));
    EXPECT_EQ(editor->filteredVideos(), (std::vector<std::filesystem::path> { clip }));
    EXPECT_EQ(editor->videoURL(), clip);
    // The preview is back to the still's size.
    EXPECT_EQ(editor->videoPreview()->image().pixelSize(), (plat::Size { 320, 180 }));
    settle(clock, 0.6);
    EXPECT_EQ(editor->carousel()->currentItemIndex(), 0);
    EXPECT_EQ(editor->filterLabel()->text(), "FILTER: OFF");

    leave();
    // With nothing rendered, leaving keeps the clip's bytes.
    EXPECT_EQ(readBytes(clip), original);
    EXPECT_EQ(documents(), (std::vector<std::filesystem::path> { clip }));
    EXPECT_TRUE(log.contains("Deleted thumb successfully"));
    // No rename is logged, since there was no version to move into place.
    EXPECT_FALSE(log.contains("Renamed video"));
}

TEST_F(FilterEditorTest, AnUnreadableClipUnlocksTheScreenDropsTheVersionAndSaysSo)
{
    // The clip goes bad after the review screen made its poster: it is no
    // movie any more, or its pictures cannot be decoded.
    const struct {
        // Each way names a case and a function that spoils the file at a path.
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
    } ways[] = {
        { "not a movie", [](const std::filesystem::path& clip) { writeBytes(clip, "not a movie"); } },
        { "undecodable frames", garbleMediaData },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // The same path every round; it is removed first so writeToneClip makes a fresh clip.
        const auto clip = plat::documentsDirectory() / kClipName;
        std::filesystem::remove(clip);
        writeToneClip();
        open(clip);
        turnTo(3);
        // Spoilt after open(), so the review screen and the editor got their stills from the good
        // clip.
        way.spoil(clip);
        const auto spoilt = readBytes(clip);
        editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
        // The version is named at the tap and must not exist once the render has failed.
        const auto version = editor->currentVideoURL();
        ASSERT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 30));
        EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
        EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
        EXPECT_FALSE(editor->progressCircle()->superview());
        EXPECT_FALSE(std::filesystem::exists(version));
        EXPECT_EQ(editor->filteredVideos(), (std::vector<std::filesystem::path> { clip }));
        EXPECT_EQ(editor->videoURL(), clip);
        ASSERT_EQ(plat::AlertView::visibleAlerts().size(), 1u);
        const auto alert = plat::AlertView::visibleAlerts()[0];
        EXPECT_EQ(alert->title(), "Unable to apply the filter");
        // The clip by its name, in our words; the decoder's mean nothing here.
        const auto said = alert->message().value_or("");
        // The message starts with the clip's file name and this wording.
        EXPECT_TRUE(said.starts_with(std::string(kClipName) + " cannot be read: it is damaged")) << said;
        // It carries neither the full path nor the decoder's own text.
        EXPECT_EQ(said.find(plat::documentsDirectory().string()), std::string::npos) << said;
        EXPECT_EQ(said.find("decode a video frame"), std::string::npos) << said;
        EXPECT_EQ(said.find("Invalid data"), std::string::npos) << said;
        // The alert's first button is tapped by an injected touch at its centre, in window
        // coordinates.
        plat::TouchInjector(*window).tap(alert->convertPointToView(alert->buttonRects().at(0).center(), nullptr));
        settle(clock);
        EXPECT_TRUE(plat::AlertView::visibleAlerts().empty());
        leave();
        // The clip is left as it was spoilt: neither restored nor replaced.
        EXPECT_EQ(readBytes(clip), spoilt);
    }
}

TEST_F(FilterEditorTest, LeavingMidRenderDropsTheVersionAndKeepsTheClip)
{
    const auto clip = writeToneClip();
    const auto original = readBytes(clip);
    open(clip);
    turnTo(4);
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    ASSERT_TRUE(editor->isRendering());
    leave();
    // Leaving stops the render at once and unlocks the bar.
    EXPECT_FALSE(editor->isRendering());
    EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
    // Whatever the reading thread still hands over changes nothing.
    lctest::pumpUntil([] { return false; }, 0.5);
    // The always-false predicate just turns the loop for 0.5 s; its result is ignored.
    EXPECT_EQ(readBytes(clip), original);
    EXPECT_EQ(documents(), (std::vector<std::filesystem::path> { clip }));
    EXPECT_TRUE(plat::AlertView::visibleAlerts().empty());
}

namespace {

// The files a kill leaves in `documents` at this moment, copied into a home
// of their own as the next start finds them.
std::filesystem::path homeAsAKillLeavesIt(const std::filesystem::path& documents, const std::string& name)
{
    // Only regular files are copied, hidden ones included; folders and links are skipped, and tmp
    // starts empty.
    const auto home = lctest::testHome() / name;
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(home / "tmp");
    for (const auto& entry : std::filesystem::directory_iterator(documents))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), home / "Documents" / entry.path().filename());
    return home;
}

}

// A render killed a second in, with other leftovers of a kill beside it:
// after the next start the library lists the clip alone, and only what was
// half made is gone.
TEST_F(FilterEditorTest, AfterAKillMidRenderTheNextStartListsTheClipAloneAndClearsWhatWasHalfMade)
{
    // Long enough that the render, on a thread of its own, is still under
    // way when its first whole fragment is found.
    mediatest::TestMovie movie;
    // 1200 frames at 24 a second is 50 seconds of picture, with no audio track.
    movie.frames = 1200;
    movie.audioBuffers = 0;
    const auto clip = plat::documentsDirectory() / kClipName;
    ASSERT_TRUE(mediatest::writeTestMovie(clip, movie));
    open(clip);
    turnTo(4);
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    ASSERT_TRUE(editor->isRendering());
    // A second or more of it written: what a kill would find playable.
    auto playableHalf = [] {
        // The half-made render is a hidden file whose name starts with a dot; it counts once it is
        // playable.
        for (const auto& entry : std::filesystem::directory_iterator(plat::documentsDirectory()))
            if (entry.path().filename().string().starts_with(".") && plat::movieFileIsPlayable(entry.path()))
                return true;
        return false;
    };
    ASSERT_TRUE(lctest::pumpUntil(playableHalf, 30));
    ASSERT_TRUE(editor->isRendering());
    // The copy is taken while the render still runs, as a kill would leave it; leave() then drops
    // the live render in this test's own folder.
    const auto home = homeAsAKillLeavesIt(plat::documentsDirectory(), "after-kill");
    leave();

    // An import and a trim cut off, the picker's copy, a link named like a
    // part (not ours to follow), and hidden files of the user's.
    const auto documents = home / "Documents";
    // The link's target lies outside the home; its unchanged bytes show the start-up did not write
    // through the link.
    const auto outside = lctest::testHome() / "outside.bin";
    writeBytes(outside, "someone else's");
    writeBytes(documents / ".import-0A1B.part", "half an import");
    writeBytes(home / "tmp" / "trim.0A1B.MOV.part", "half a trim");
    writeBytes(home / "tmp" / "pick.0A1B.m4v", "the picker's copy");
    writeBytes(home / "tmp" / "245DF830-1EC7-4914-B141-DABE875A8D30.m4v", "an earlier version's copy");
    writeBytes(home / "tmp" / "245DF830-1EC7-4914-B141-DABE875A8D30", "a download");
    std::filesystem::create_symlink(outside, documents / ".import-link.part");
    writeBytes(documents / ".notes.part", "the user's");
    writeBytes(home / "tmp" / "upload.part", "not ours");

    ::setenv("LENSCREST_HOME", home.c_str(), 1);
    cameratest::useSteppedCameras();
    plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", plat::Value("NO"));
    // The app launches with its home set to the copied folder, so its start finds the kill's
    // leftovers there.
    auto delegate = std::make_shared<LenscrestAppDelegate>();
    plat::Application::sharedApplication().setDelegate(delegate);
    ASSERT_TRUE(plat::Application::sharedApplication().launch());
    settle(clock);

    // The library lists the clip alone, not the half-made render.
    EXPECT_EQ(ClipFiles::listClips(documents), (std::vector<std::filesystem::path> { documents / kClipName }));
    std::set<std::string> left;
    for (const auto& folder : { documents, home / "tmp" })
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            left.insert(entry.path().filename().string());
    const auto poster = ClipFiles::posterPathForClip(kClipName).string();
    // Staying: the clip, its poster, the link, the user's hidden file, upload.part and the tmp
    // file without an extension. Gone: the half render, the import and trim parts, the picker's
    // copy and the tmp .m4v.
    EXPECT_EQ(left, (std::set<std::string> { kClipName, poster, ".import-link.part", ".notes.part", "upload.part", "245DF830-1EC7-4914-B141-DABE875A8D30" }));
    EXPECT_TRUE(std::filesystem::is_symlink(documents / ".import-link.part"));
    EXPECT_EQ(readBytes(outside), "someone else's");
}

TEST_F(FilterEditorTest, APortraitClipShowsUprightInTheLibraryAndTheEditorAndItsRenderShowsUprightInFFmpegAndGStreamer)
{
    // Skipped when any of the three tools is not installed.
    if (!mediatest::commandExists("ffmpeg") || !mediatest::commandExists("gst-launch-1.0") || !mediatest::commandExists("gst-discoverer-1.0"))
        GTEST_SKIP() << "ffmpeg and GStreamer's tools are not installed (scripts/setup installs them)";
    // A phone's portrait movie (a quarter turn either way) and one filmed upside down.
    for (const int rotation : { -90, 90, 180 }) {
        // The same path is used each round; it is removed at the end of the round.
        SCOPED_TRACE(rotation);
        const auto clip = plat::documentsDirectory() / kClipName;
        ASSERT_TRUE(mediatest::makeTurnedMovie(clip, rotation));
        std::error_code ignored;
        // The poster is removed so the library's thumbnail must come from the movie itself.
        std::filesystem::remove(ClipFiles::posterPathForClip(clip), ignored);
        // redAboveBlue is how these tests tell upright from turned.
        EXPECT_TRUE(mediatest::redAboveBlue(ThumbNailViewController::thumbnailForClip(clip))) << "the library's thumbnail";

        open(clip);
        const auto still = editor->thumbImage();
        EXPECT_EQ(still.pixelSize(), (plat::Size { mediatest::kTurnedMovieShownWidth, mediatest::kTurnedMovieShownHeight }));
        EXPECT_TRUE(mediatest::redAboveBlue(still)) << "the review screen's and the editor's still";
        turnTo(16);
        render();
        const auto version = editor->currentVideoURL();
        // Drawn upright, the render needs no turn.
        EXPECT_FALSE(mediatest::ffprobeRotation(version));
        // GStreamer also reports no orientation.
        EXPECT_EQ(mediatest::gstreamerOrientation(version), "");
        // Each decoder's first frame has the still's size and is upright.
        for (const auto& shown : { mediatest::firstFrameShownByFFmpeg(version), mediatest::firstFrameShownByGStreamer(version) }) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->pixelSize(), still.pixelSize());
            EXPECT_TRUE(mediatest::redAboveBlue(*shown));
        }
        // Two leaves pop the editor and then the review screen, back to the library.
        leave();
        leave();
        std::filesystem::remove(clip, ignored);
    }
}

TEST_F(FilterEditorTest, FramesLargerThanTheEncoderTakesAreRefusedInOneAlertNamingTheClipWhichStaysAsItWas)
{
    if (!mediatest::commandExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    // 513 × 272 macroblocks: one column more than H.264's highest level holds.
    const auto clip = plat::documentsDirectory() / kClipName;
    // 8208 / 16 = 513 and 4352 / 16 = 272; one second of blue at 10 frames a second.
    ASSERT_TRUE(mediatest::ffmpegMakes("-f lavfi -i color=c=blue:s=8208x4352:r=10:d=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", clip));
    const auto original = readBytes(clip);
    open(clip);
    // A clip this large gets its stills late, so they are waited for again.
    waitForStills();
    EXPECT_EQ(editor->clipSize(), (plat::Size { 8208, 4352 }));
    // The still is scaled down to at most 320 pixels wide.
    EXPECT_LE(editor->thumbImage().pixelWidth(), 320) << "the still holds only the pixels shown";
    const auto before = documents();
    turnTo(2);
    // A double tap too: one alert.
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    // A second tap straight after the first.
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock, 0.5);
    // Refused before any render starts; nothing is written.
    EXPECT_FALSE(editor->isRendering());
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    ASSERT_EQ(plat::AlertView::visibleAlerts().size(), 1u);
    const auto alert = plat::AlertView::visibleAlerts()[0];
    EXPECT_EQ(alert->title(), CarouselExampleViewController::kApplyFailedTitle);
    const auto said = alert->message().value_or("");
    EXPECT_NE(said.find(std::string(kClipName) + " cannot be filtered: its picture, 8208 \u00d7 4352, is larger than H.264 allows."),
        std::string::npos)
        << said;
    EXPECT_EQ(said.find(plat::documentsDirectory().string()), std::string::npos) << "the name, not the path: " << said;
    EXPECT_EQ(documents(), before);
    leave();
    EXPECT_EQ(readBytes(clip), original);
    EXPECT_TRUE(std::filesystem::exists(clip));
}

TEST_F(FilterEditorTest, OpenedBeforeTheStillCameTheEditorDecodesItsOwnOffTheMainLoopAndAppliesOnceItIsIn)
{
    const auto clip = writeToneClip();
    // The screens are built as in open(), but with the still queue held by a local that lasts the
    // whole test.
    auto library = std::make_shared<ThumbNailViewController>();
    navigation = std::make_shared<plat::NavigationController>(library);
    window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle(clock);
    // The stills take as long as a huge clip's would: the screens answer
    // meanwhile.
    lctest::HeldQueue held(VideoViewController::stillQueue());
    review = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
        ClipFiles::fileURLStringForPath(clip));
    navigation->pushViewController(review, true);
    settle(clock);
    review->filterButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock);
    editor = std::dynamic_pointer_cast<CarouselExampleViewController>(navigation->topViewController());
    ASSERT_TRUE(editor) << "the editor opens without its still";
    // The editor opens with an empty still.
    EXPECT_TRUE(editor->thumbImage().isEmpty());
    turnTo(3);
    editor->applyButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock, 0.5);
    // APPLY is kept waiting: no render starts without the still, and no alert shows.
    EXPECT_FALSE(editor->isRendering()) << "the render's size is the still's";
    EXPECT_TRUE(plat::AlertView::visibleAlerts().empty());

    // Letting the stills through is enough; APPLY goes ahead by itself.
    held.release();
    waitForStills();
    EXPECT_EQ(editor->thumbImage().pixelSize(), (plat::Size { 320, 180 }));
    EXPECT_FALSE(editor->videoPreview()->image().isEmpty());
    EXPECT_TRUE(editor->isRendering()) << "APPLY goes ahead once the still is in";
    ASSERT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
    settle(clock, 0.1);
    // The clip plus one version.
    EXPECT_EQ(editor->filteredVideos().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(editor->currentVideoURL()));
}

namespace {

std::string upperCase(std::string text)
{
    // Converting to unsigned char keeps toupper defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The look a render carries, as its label would name it.
std::string renderedLook(const std::filesystem::path& version)
{
    // Gives "none" when there is no description, it is not a JSON dictionary, or its filter is not
    // a string.
    const auto description = mediatest::probeMovie(version).metadataValue("description");
    const auto parsed = description ? objectFromJSONString(*description) : std::nullopt;
    if (!parsed || !parsed->isDictionary())
        return "none";
    const auto* look = parsed->asDictionary().get("filter").stringIf();
    // Capitals, so "FILTER: Kauai" reads "FILTER: KAUAI", as the label writes it.
    return look ? upperCase(*look) : "none";
}

}

// APPLY tapped while the wheel still turns stops it: the look rendered is
// the one the label names from the tap on, and the wheel rests on it.
TEST_F(FilterEditorTest, ApplyWhileTheWheelTurnsRendersTheLookTheLabelNamesAndTheWheelStaysOnIt)
{
    open(writeToneClip());
    // x = 65 in the wheel's coordinates, turned into window coordinates for the injector.
    const auto onWheel = [&](double y) { return editor->carousel()->convertPointToView(plat::Point { 65, y }, nullptr); };
    const auto apply = editor->applyButton()->convertPointToView(editor->applyButton()->bounds().center(), nullptr);
    for (const bool fingerStays : { false, true }) {
        SCOPED_TRACE(fingerStays ? "a finger still on the wheel" : "the wheel turning on after a flick");
        plat::TouchInjector fingers(*window);
        // A quick flick up, one finger, while another taps APPLY.
        fingers.touchDown(1, onWheel(200));
        // Finger 1 goes from y 200 to 80 in four 30-point steps 0.02 s apart: 120 points in 0.08
        // s.
        for (int step = 1; step <= 4; ++step) {
            fingers.wait(0.02);
            fingers.touchMove(1, onWheel(200 - 30 * step));
        }
        if (!fingerStays) {
            // The finger lifts and the wheel keeps turning on its own.
            fingers.touchUp(1);
            fingers.wait(0.1);
            ASSERT_TRUE(editor->carousel()->isDecelerating());
        }
        const auto before = editor->filteredVideos().size();
        // APPLY is tapped by another touch while finger 1 is down or the wheel still turns.
        fingers.tap(apply);
        ASSERT_TRUE(editor->isRendering());
        // The label at the moment of the tap is what the render must carry.
        const auto named = editor->filterLabel()->text();
        if (fingerStays) {
            // The finger keeps dragging after APPLY, to y -40, then lifts; the wheel must not move
            // off the look.
            for (int step = 1; step <= 4; ++step) {
                fingers.wait(0.02);
                fingers.touchMove(1, onWheel(80 - 30 * step));
            }
            fingers.touchUp(1);
        }
        ASSERT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
        settle(clock);
        ASSERT_EQ(editor->filteredVideos().size(), before + 1);
        EXPECT_EQ(renderedLook(editor->currentVideoURL()), named);
        EXPECT_EQ(editor->filterLabel()->text(), named);
        // The title at the wheel's resting index, in capitals, must equal the label.
        EXPECT_EQ(upperCase(LookCatalogue::titleOf(editor->carousel()->currentItemIndex())), named)
            << "the wheel rests on the look rendered";
    }
}

// From the APPLY tap to the render's end, the wait for the still included,
// UNDO and Back are tapped in vain: nothing undone, nothing left.
TEST_F(FilterEditorTest, UndoAndBackTappedDuringARenderDoNothing)
{
    const struct {
        const char* what;
        bool stillPending;
        bool fingersFirst; // on UNDO and Back before APPLY, lifted after it
    } ways[] = {
        { "the render under way", false, false },
        { "the still not in yet", true, false },
        { "fingers already on them", false, true },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const auto clip = plat::documentsDirectory() / kClipName;
        std::filesystem::remove(clip);
        writeToneClip();
        open(clip, way.stillPending);
        turnTo(2);
        // Holding the render queue keeps the render from ending, so every tap below falls inside
        // it.
        lctest::HeldQueue heldRender(FxMovieRender::renderingQueue());
        const auto centre = [](plat::View& view, const plat::Rect& rect) { return view.convertPointToView(rect.center(), nullptr); };
        const auto apply = centre(*editor->applyButton(), editor->applyButton()->bounds());
        const auto undo = centre(*editor->undoButton(), editor->undoButton()->bounds());
        // Back is tapped at the centre of the bar's left button.
        const auto back = centre(*navigation->navigationBar(), navigation->navigationBar()->leftButtonRect());
        plat::TouchInjector fingers(*window);
        if (way.fingersFirst) {
            fingers.touchDown(1, undo);
            fingers.touchDown(2, back);
        }
        fingers.tap(apply);
        // The list just after the tap; the taps below must leave it as it is.
        const auto versions = editor->filteredVideos();
        if (way.fingersFirst) {
            // Fingers put on UNDO and Back before APPLY lift now, where a lift would fire them.
            fingers.touchUp(1, undo);
            fingers.touchUp(2, back);
        } else {
            fingers.tap(undo);
            fingers.tap(back);
        }
        settle(clock, 1);
        EXPECT_TRUE(plat::AlertView::visibleAlerts().empty());
        EXPECT_EQ(navigation->topViewController().get(), editor.get()) << "still on the editor";
        EXPECT_EQ(editor->filteredVideos(), versions);
        // The label stays on look 2 throughout.
        EXPECT_EQ(editor->filterLabel()->text(), "FILTER: PARIS");

        // Set only in the case where open() held the stills.
        if (heldStills) {
            heldStills->release();
            waitForStills();
        }
        heldRender.release();
        ASSERT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
        settle(clock, 0.1);
        // The clip plus the one render.
        EXPECT_EQ(editor->filteredVideos().size(), 2u) << "rendered once, nothing undone";
        EXPECT_EQ(renderedLook(editor->currentVideoURL()), "FILTER: PARIS");
        EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
        EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
        for (auto& alert : plat::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        leave();
    }
}
