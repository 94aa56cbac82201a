// The clip library: listing, thumbnails made beside the clips, import from
// the album, and the way in from the camera screen and back out.

#include "src/library/ThumbNailViewController.hpp"

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ThumbNailViewCell.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/net/URL.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "platform/ui/VideoTrimView.hpp"
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/support/SmallTmpfs.hpp"

#include <algorithm>
#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// Declared ahead because the fixture's helper calls it. Its ASSERTs end only this function, so a
// failure there is recorded but the calling helper still goes on.
void waitForLength(plat::ImagePickerController& picker);

// Each test builds its own library with showLibrary. The fields keep the window, navigation stack
// and library alive for the whole test, and the clock is passed to every settle call so each UI
// step runs to rest before the next check.
class ClipLibraryTest : public ::testing::Test {
protected:
    // Tests that pin the current time install a now provider; clearing it here keeps a fixed time
    // from carrying into the next test.
    void TearDown() override { plat::Date::setNowProvider(nullptr); }

    // The library at the root of a navigation stack in the key window, as
    // the camera screen presents it.
    std::shared_ptr<ThumbNailViewController> showLibrary()
    {
        // A fresh controller on every call. Tests that call this once per loop case replace the
        // fields, so the previous library, stack and window lose the fixture's hold.
        library = std::make_shared<ThumbNailViewController>();
        navigation = std::make_shared<plat::NavigationController>(library);
        // The window covers the main screen's bounds, so the window points that taps and snapshots
        // use are screen points.
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Settling lets the appearance calls, the listing and the grid's first layout run, so a
        // test may read videoNames or the tiles right after this returns.
        settle(clock);
        return library;
    }

    void tapRightButton(plat::NavigationBar& bar, plat::TouchInjector& finger)
    {
        // A null target view converts the button's centre into window coordinates, which is where
        // the injector delivers the touch.
        finger.tap(bar.convertPointToView(bar.rightButtonRect().center(), nullptr));
        settle(clock);
    }

    // "+" tapped and the album's first movie opened in the trimming screen,
    // its length read; nothing when no picker came.
    std::shared_ptr<plat::ImagePickerController> openFirstAlbumMovie(plat::TouchInjector& finger)
    {
        // The library's right bar item is Add, which presents the album picker.
        tapRightButton(*navigation->navigationBar(), finger);
        auto picker = library->imagePickerController();
        // With no picker the helper returns null, so the caller's ASSERT fails in the test body
        // and stops the test there.
        if (!picker)
            return nullptr;
        auto table = picker->albumTableView();
        // Row 0 of section 0 is the album's first movie; each test using this helper puts exactly
        // one movie in the album.
        finger.tap(table->convertPointToView(table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)).center(), nullptr));
        settle(clock);
        // Waiting for the length means a later Choose acts on a ready trimming screen. If the wait
        // fails, the failure is recorded and the picker is still returned.
        waitForLength(*picker);
        return picker;
    }

    // Asks the controller in its data-source role, so a cell is built or fetched anew and may
    // start making a poster. tile, by contrast, only reads what the grid already holds. Either
    // returns null if the cell is of another class.
    std::shared_ptr<ThumbNailViewCell> cellAt(std::uint32_t index)
    {
        return std::dynamic_pointer_cast<ThumbNailViewCell>(library->cellForItemAtIndex(*library->gridView(), index));
    }

    // The tile the grid shows for that item, as it is, without asking anew.
    std::shared_ptr<ThumbNailViewCell> tile(std::uint32_t index)
    {
        return std::dynamic_pointer_cast<ThumbNailViewCell>(library->gridView()->cellForItemAtIndex(index));
    }

    FixedTimeZone zone;
    // The one clock handed to settle throughout the fixture's tests.
    lctest::VirtualClock clock;
    std::shared_ptr<ThumbNailViewController> library;
    std::shared_ptr<plat::NavigationController> navigation;
    std::shared_ptr<plat::Window> window;
};

// The trimming screen reads the movie's length off the main loop.
void waitForLength(plat::ImagePickerController& picker)
{
    auto trim = picker.trimViewController();
    // Fails when no trimming screen was pushed, for example when the row tap missed.
    ASSERT_TRUE(trim);
    // pumpUntil runs the main loop until the length has been read; if it gives up, the assert
    // fails.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !trim->isReadingLength(); }));
    // A layout pass once the length is known places the trim strip's handles and time scale before
    // any drag reads them.
    trim->view()->window()->layoutIfNeeded();
}

// How far apart two pictures of one size are: their channels' mean
// difference, 0 to 255; 255 for pictures of different sizes.
double distance(const plat::Image& a, const plat::Image& b)
{
    // Different sizes, or both empty (the sizes are equal here, so checking one suffices), give
    // the largest distance. A missing or wrongly sized picture therefore never passes a less-than
    // check.
    if (a.pixelSize() != b.pixelSize() || a.isEmpty())
        return 255;
    // Absolute differences of red, green and blue are summed; alpha is not compared.
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const auto p = a.pixelAt(x, y);
            const auto q = b.pixelAt(x, y);
            sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
        }
    // The sum is divided by three channels times the pixel count. Worked: a 2 × 1 pair differing
    // only by 30 in one pixel's red gives 30 / (3 · 2 · 1) = 5.
    return sum / (3.0 * a.pixelWidth() * a.pixelHeight());
}

// A picture of one known colour at a given size. Written as a poster, it lets a tile that shows it
// be told apart from the blank picture and from a decoded clip.
plat::Image filledPicture(plat::Size size, plat::Color color)
{
    plat::ImageContext context(size, true, 1);
    context.context().setFillColor(color);
    context.context().fillRect({ { 0, 0 }, size });
    return context.makeImage();
}

// True for an empty picture, since no pixel fails the test; callers assert the size first.
bool allPixels(const plat::Image& image, const std::function<bool(const plat::Image::Pixel&)>& test)
{
    for (int y = 0; y < int(image.pixelSize().height); ++y)
        for (int x = 0; x < int(image.pixelSize().width); ++x)
            if (!test(image.pixelAt(x, y)))
                return false;
    return true;
}

}

TEST_F(ClipLibraryTest, ListsOnlyTheClipsNewestNameFirstUnderItsTitleAndButtons)
{
    showLibrary();
    // Nothing has been written yet, so the grid starts with no items.
    EXPECT_EQ(library->numberOfItemsInGridView(*library->gridView()), 0u);
    EXPECT_EQ(library->title(), "My Framewick Reel");
    // The portrait size is fixed and differs from the 320 × 180 thumbnail size used by tiles
    // below.
    EXPECT_EQ(library->portraitSize(), (plat::Size { 240, 145 }));
    EXPECT_EQ(library->navigationItem()->leftBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Done);
    EXPECT_EQ(library->navigationItem()->rightBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Add);
    EXPECT_FALSE(library->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));
    EXPECT_TRUE(library->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeLeft));

    // Two takes of 1 January, 12:00 and 12:05; written in that order and
    // also the other way round, the listing must not depend on it.
    const auto noon = writeClip("Framewick0101120000.m4v");
    // The expected order is descending by name, so the take whose stamp sorts later comes first,
    // whichever order the files were written in.
    const auto later = writeClip("Framewick0101120500.m4v");
    // A poster shares the clip's stem with a .jpg extension; it must not become a grid item.
    writeBytes(plat::documentsDirectory() / "Framewick0101120500.jpg", "not listed");
    writeBytes(plat::documentsDirectory() / "notes.txt", "not listed");
    // A directory whose name ends in .m4v, with a clip inside, checks that listing skips non-files
    // and does not descend into folders.
    std::filesystem::create_directory(plat::documentsDirectory() / "folder.m4v");
    writeClip("folder.m4v/Framewick0101130000.m4v");

    // The list is read again on appearance, so files written after the library was shown come in
    // only through this call.
    library->viewDidAppear(false);
    // Only the two top-level .m4v files are listed, the later name first; the grid count agrees.
    EXPECT_EQ(library->videoNames(), (std::vector<std::filesystem::path> { later, noon }));
    EXPECT_EQ(library->gridView()->numberOfItems(), 2u);
}

TEST_F(ClipLibraryTest, AnEmptyLibrarySaysNoClipsYetUntilTheFirstClipIsThere)
{
    showLibrary();
    // The words are drawn on the otherwise black page under the bar.
    const auto shot = plat::Compositor::snapshot(*window, 1);
    int light = 0;
    for (int y = 80; y < int(shot.pixelSize().height); ++y)
        for (int x = 0; x < int(shot.pixelSize().width); ++x)
            light += shot.pixelAt(x, y).green > 100;
    EXPECT_GT(light, 50) << "something readable on the empty page";
    std::shared_ptr<plat::Label> empty;
    // The search recurses because the label may sit at any depth of the library's view tree; if
    // several match, the last one found wins.
    std::function<void(const std::shared_ptr<plat::View>&)> find = [&](const std::shared_ptr<plat::View>& view) {
        if (auto label = std::dynamic_pointer_cast<plat::Label>(view); label && label->text() == "No clips yet")
            empty = label;
        for (const auto& subview : view->subviews())
            find(subview);
    };
    find(library->view());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isHidden());

    // The label is kept and only hidden or shown, so the same pointer reports the state after each
    // appearance.
    writeClip("Framewick0101120000.m4v");
    library->viewDidAppear(false);
    EXPECT_TRUE(empty->isHidden());
    // And back when the last clip is gone.
    std::filesystem::remove(plat::documentsDirectory() / "Framewick0101120000.m4v");
    library->viewDidAppear(false);
    EXPECT_FALSE(empty->isHidden());
}

TEST_F(ClipLibraryTest, AClipGetsItsPosterOnFirstDisplayAndTheNextDisplayReadsIt)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    const auto poster = plat::documentsDirectory() / "Framewick0101120000.jpg";
    showLibrary();
    ASSERT_EQ(library->videoNames().size(), 1u);
    // waitForPosters drains the poster work started by the first display, which is expected to
    // have written the poster.
    waitForPosters();
    ASSERT_TRUE(std::filesystem::exists(poster)) << "the grid displayed the clip";
    // Removing the poster makes the next cell request make it again, so the file read below comes
    // from that request.
    std::filesystem::remove(poster);

    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    waitForPosters();
    auto written = plat::Image::fromFile(poster);
    ASSERT_TRUE(written);
    // The poster, the cell's image and the cell's frame all share the 320 × 180 thumbnail size;
    // item 0 sits at the grid's origin.
    EXPECT_EQ(written->pixelSize(), (plat::Size { 320, 180 }));
    EXPECT_EQ(cell->image().pixelSize(), (plat::Size { 320, 180 }));
    EXPECT_EQ(cell->frame(), (plat::Rect { 0, 0, 320, 180 }));
    EXPECT_EQ(cell->selectionGlowColor(), plat::Color::darkGrayColor());

    // With the movie no longer readable, only the poster can give the picture.
    const auto posterBytes = readBytes(poster);
    // With the movie overwritten, a picture can come only from the poster file. Unchanged poster
    // bytes together with a non-black centre show that the poster was read and not made again.
    writeBytes(clip, "no longer a movie");
    auto again = cellAt(0);
    EXPECT_EQ(readBytes(poster), posterBytes);
    EXPECT_EQ(again->image().pixelSize(), (plat::Size { 320, 180 }));
    EXPECT_NE(again->image().pixelAt(160, 90).red + again->image().pixelAt(160, 90).green, 0) << "the pattern, not black";
}

TEST_F(ClipLibraryTest, AnUnreadableClipShowsOurPictureWithoutAPosterAndAnUnreadablePosterIsMadeAgain)
{
    const auto broken = plat::documentsDirectory() / "Framewick0101120000.m4v";
    // This broken file's name sorts after the readable clip's, so it is item 0.
    writeBytes(broken, "truncated: not a movie");
    const auto clip = writeClip("Framewick0101110000.m4v");
    const auto badPoster = plat::documentsDirectory() / "Framewick0101110000.jpg";
    writeBytes(badPoster, "damaged jpeg");
    showLibrary();
    ASSERT_EQ(library->videoNames(), (std::vector<std::filesystem::path> { broken, clip }));
    waitForPosters();

    auto brokenCell = cellAt(0);
    EXPECT_EQ(brokenCell->frame().size, (plat::Size { 320, 180 }));
    // Same size and zero distance mean the cell holds the built-in unreadable picture itself, not
    // something decoded.
    EXPECT_EQ(brokenCell->image().pixelSize(), ThumbNailViewController::unreadableClipImage().pixelSize());
    EXPECT_EQ(distance(brokenCell->image(), ThumbNailViewController::unreadableClipImage()), 0);
    // No poster is written for a clip that cannot be decoded.
    EXPECT_FALSE(std::filesystem::exists(plat::documentsDirectory() / "Framewick0101120000.jpg"));

    // Displaying the readable clip replaces its damaged poster with one that decodes at the
    // thumbnail size.
    cellAt(1);
    auto remade = plat::Image::fromFile(badPoster);
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->pixelSize(), (plat::Size { 320, 180 }));
}

TEST_F(ClipLibraryTest, ScaleAndCropFillsTheTargetCentredAndCutsTheOverflow)
{
    // 640 × 480 with red bands of 60 pixels at top and bottom: scaled by a
    // half to 320 × 240 and centred in 180 rows, the bands fall outside.
    plat::ImageContext context({ 640, 480 }, true, 1);
    context.context().setFillColor(plat::Color::greenColor());
    context.context().fillRect({ 0, 0, 640, 480 });
    context.context().setFillColor(plat::Color::redColor());
    context.context().fillRect({ 0, 0, 640, 60 });
    context.context().fillRect({ 0, 420, 640, 60 });
    // Every pixel can be green only if 640 × 480 is scaled by 0.5 to 320 × 240 and the middle 180
    // rows are kept. That cuts 30 rows at top and bottom, exactly the two 60-row bands at half
    // scale.
    auto result = ThumbNailViewController::imageByScalingAndCroppingForSize({ 320, 180 }, context.makeImage());
    ASSERT_EQ(result.pixelSize(), (plat::Size { 320, 180 }));
    // The thresholds allow for filtering at the picture's edges.
    EXPECT_TRUE(allPixels(result, [](const plat::Image::Pixel& p) { return p.green > 200 && p.red < 40; }));

    // A tall picture is cut at the sides instead; one of the target size passes as it is.
    plat::ImageContext tall({ 100, 400 }, true, 1);
    tall.context().setFillColor(plat::Color::blueColor());
    tall.context().fillRect({ 0, 0, 100, 400 });
    // For 100 × 400 into 320 × 180, filling the width needs a scale of 3.2, giving 320 × 1280,
    // from which 180 middle rows are kept; the blue corner shows the fill reaches the edges.
    auto fitted = ThumbNailViewController::imageByScalingAndCroppingForSize({ 320, 180 }, tall.makeImage());
    EXPECT_EQ(fitted.pixelSize(), (plat::Size { 320, 180 }));
    EXPECT_GT(fitted.pixelAt(0, 0).blue, 200);
    // An empty source gives an empty result, not a picture of the target size.
    EXPECT_TRUE(ThumbNailViewController::imageByScalingAndCroppingForSize({ 320, 180 }, plat::Image {}).isEmpty());
}

TEST_F(ClipLibraryTest, TheCellCoversItsContentOnlyWithALargerThumbnail)
{
    struct Case {
        plat::Size image;
        plat::Rect expected;
    };
    // In a 200 × 116 cell: for 400 × 100, the scale 1.16 gives 464 × 116 at x = (200 − 464) / 2 =
    // −132; for 100 × 400, the scale 2 gives 200 × 800 at y = (116 − 800) / 2 = −342. The smaller
    // picture leaves the image view's frame at the zero rect.
    const Case cases[] = {
        { { 100, 50 }, { 0, 0, 0, 0 } },            // smaller: the frame stays
        { { 400, 100 }, { -132, 0, 464, 116 } },    // wider: height fills, centred across
        { { 100, 400 }, { 0, -342, 200, 800 } },    // taller: width fills, centred down
    };
    for (const auto& test : cases) {
        // A fresh cell for each case, so one case's layout does not carry over to the next.
        ThumbNailViewCell cell({ 0, 0, 200, 116 }, std::string("Cell"));
        plat::ImageContext picture(test.image, true, 1);
        cell.setImage(picture.makeImage());
        // layoutSubviews is called directly because the cell is in no window.
        cell.layoutSubviews();
        EXPECT_EQ(cell.imageView()->frame(), test.expected) << test.image.width << "x" << test.image.height;
    }
}

TEST_F(ClipLibraryTest, AnImportIsCopiedUnderTheNextSecondsStampAndCancelWritesNothing)
{
    // The fixed now makes the stamped names below predictable: the import tries the stamp of the
    // next second and moves on while that name is taken.
    plat::Date::setNowProvider([] { return localDate("2026-03-04 10:20:30"); });
    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    const auto album = plat::savedPhotosAlbumDirectory() / "holiday.m4v";
    // The album movie is written as a clip and moved out, so it is a real movie but not part of
    // the listing.
    std::filesystem::rename(writeClip("source.m4v"), album);
    // One clip is already present, so the counts show whether an import added another.
    writeClip("Framewick0101120000.m4v");
    showLibrary();
    ASSERT_EQ(library->gridView()->numberOfItems(), 1u);

    plat::TouchInjector finger(*window);
    auto tapBar = [&](plat::NavigationBar& bar, bool right) {
        const auto rect = right ? bar.rightButtonRect() : bar.leftButtonRect();
        finger.tap(bar.convertPointToView(rect.center(), nullptr));
        settle(clock);
    };
    tapBar(*navigation->navigationBar(), true);
    auto picker = library->imagePickerController();
    ASSERT_TRUE(picker);
    EXPECT_EQ(library->presentedViewController(), picker);
    EXPECT_EQ(picker->sourceType(), plat::ImagePickerController::SourceType::SavedPhotosAlbum);
    EXPECT_EQ(picker->mediaTypes(), (std::vector<std::string> { plat::ImagePickerController::kMediaTypeMovie }));
    EXPECT_TRUE(picker->allowsEditing());
    // The picker's Cancel, then Escape, each only close it.
    tapBar(*picker->navigationBar(), true);
    EXPECT_FALSE(library->presentedViewController());
    tapBar(*navigation->navigationBar(), true);
    ASSERT_TRUE(library->presentedViewController());
    EXPECT_TRUE(plat::pressEscapeKey(*window));
    settle(clock);
    EXPECT_FALSE(library->presentedViewController());
    // Still one clip: closing the picker either way imports nothing.
    EXPECT_EQ(ClipFiles::listClips(plat::documentsDirectory()).size(), 1u);

    // Choose, then Escape back to the list and Cancel while the copy is
    // still being written: the copy is dropped, and nothing comes in.
    tapBar(*navigation->navigationBar(), true);
    picker = library->imagePickerController();
    ASSERT_TRUE(picker);
    {
        std::promise<void> release;
        // A task waiting on the promise occupies the writing queue, so work queued after it, the
        // copy started by Choose, cannot complete until the promise is set.
        plat::VideoEditorController::writingQueue().async([held = release.get_future().share()] { held.wait(); });
        finger.tap(picker->albumTableView()->convertPointToView(picker->albumTableView()->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)).center(), nullptr));
        settle(clock);
        ASSERT_TRUE(picker->trimViewController());
        waitForLength(*picker);
        // Choose starts the hand-out; with the queue held, it is still in progress.
        tapBar(*picker->navigationBar(), true);
        EXPECT_TRUE(picker->isHandingOut());
        // Escape leaves the trimming screen for the album list, where the right button is the
        // picker's Cancel.
        EXPECT_TRUE(plat::pressEscapeKey(*window));
        settle(clock);
        tapBar(*picker->navigationBar(), true);
        // The promise is set only after Cancel, so the copy finishes for a picker that has already
        // been cancelled.
        release.set_value();
    }
    // An empty sync task returns once the queue has run it, so the held work and the copy have had
    // their turn before the checks.
    plat::VideoEditorController::writingQueue().sync([] {});
    settle(clock);
    EXPECT_FALSE(library->presentedViewController());
    EXPECT_EQ(ClipFiles::listClips(plat::documentsDirectory()).size(), 1u);
    // The temporary directory must be empty: the dropped copy is deleted.
    EXPECT_TRUE(std::filesystem::is_empty(plat::temporaryDirectory())) << "the dropped copy is removed";

    // 10:20:31 is taken, so the import moves on to the next second. The
    // movie goes through the trimming screen; Choose keeps it whole.
    writeBytes(plat::documentsDirectory() / "0304102031.m4v", "taken");
    tapBar(*navigation->navigationBar(), true);
    picker = library->imagePickerController();
    ASSERT_TRUE(picker);
    auto table = picker->albumTableView();
    // Exactly one movie is in the album, so row 0 is it.
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    finger.tap(table->convertPointToView(table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)).center(), nullptr));
    settle(clock);
    ASSERT_TRUE(picker->trimViewController());
    waitForLength(*picker);
    tapBar(*picker->navigationBar(), true);
    // Copied off the main loop, then brought in.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !picker->isHandingOut(); }));
    settle(clock);
    const auto imported = plat::documentsDirectory() / "0304102032.m4v";
    ASSERT_TRUE(std::filesystem::exists(imported));
    // The imported file holds the album movie's bytes, and the placeholder that took the first
    // stamp is left untouched.
    EXPECT_EQ(readBytes(imported), readBytes(album));
    EXPECT_EQ(readBytes(plat::documentsDirectory() / "0304102031.m4v"), "taken");
    // Three items: the first clip, the taken placeholder (also a .m4v file) and the import.
    EXPECT_EQ(library->gridView()->numberOfItems(), 3u);
    EXPECT_FALSE(library->presentedViewController());
    for (const auto& entry : std::filesystem::directory_iterator(plat::documentsDirectory()))
        EXPECT_EQ(entry.path().filename().string().find(".import-"), std::string::npos) << "no temporary file is left";
}

// A picker hands out one pick; were its pick handed over again once the
// import is done, the ended picker's second copy brings nothing in and is
// not left in tmp/.
TEST_F(ClipLibraryTest, APickHandedOverAgainByAPickerThatHasEndedBringsNothingIn)
{
    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    const auto album = plat::savedPhotosAlbumDirectory() / "holiday.m4v";
    std::filesystem::rename(writeClip("source.m4v"), album);
    showLibrary();
    plat::TouchInjector finger(*window);
    auto picker = openFirstAlbumMovie(finger);
    ASSERT_TRUE(picker);
    // Choose on the trimming screen ends this picker's one pick with a finished import.
    tapRightButton(*picker->navigationBar(), finger);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !picker->isHandingOut(); }));
    settle(clock);
    ASSERT_EQ(ClipFiles::listClips(plat::documentsDirectory()).size(), 1u);

    // A second file in tmp stands for the movie a picker hands over with its pick.
    const auto again = plat::temporaryDirectory() / "picked-again.m4v";
    std::filesystem::copy_file(album, again);
    // The dictionary mirrors a movie pick: the reference, the movie media type, and the
    // handed-over file's path under the media key.
    plat::Dictionary info;
    info.set(plat::ImagePickerController::kReferenceURLKey, album.string());
    info.set(plat::ImagePickerController::kMediaTypeKey, plat::ImagePickerController::kMediaTypeMovie);
    info.set(plat::ImagePickerController::kMediaURLKey, again.string());
    // Calls the delegate method directly, with the picker whose hand-out has already ended.
    library->didFinishPickingMediaWithInfo(*picker, plat::Value(std::move(info)));
    settle(clock);
    EXPECT_EQ(ClipFiles::listClips(plat::documentsDirectory()).size(), 1u);
    EXPECT_EQ(library->gridView()->numberOfItems(), 1u);
    // The handed-over file is removed even though nothing is imported.
    EXPECT_FALSE(std::filesystem::exists(again)) << "the copy handed over is the library's to remove";
    // No alert is raised for this second hand-over.
    EXPECT_TRUE(plat::AlertView::visibleAlerts().empty());
}

TEST_F(ClipLibraryTest, AnImportedClipsPosterIsMadeOffTheMainLoopItsCellBlankMeanwhile)
{
    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    std::filesystem::rename(writeClip("source.m4v"), plat::savedPhotosAlbumDirectory() / "holiday.m4v");
    showLibrary();
    plat::TouchInjector finger(*window);
    auto picker = openFirstAlbumMovie(finger);
    ASSERT_TRUE(picker);

    // A very large picture takes a second to decode: the poster is not
    // made while the list is shown again.
    std::promise<void> release;
    // Sets the promise at most once. The destructor releases it too, so an assert that leaves the
    // test early does not leave the poster queue blocked after the test.
    struct Release {
        std::promise<void>& promise;
        bool done { false };
        void now()
        {
            if (!std::exchange(done, true))
                promise.set_value();
        }
        ~Release() { now(); }
    } released { release };
    // Blocks the poster queue, so the imported clip's poster cannot be made until now() is called.
    ThumbNailViewController::posterQueue().async([held = release.get_future().share()] { held.wait(); });
    tapRightButton(*picker->navigationBar(), finger);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !picker->isHandingOut(); }));
    settle(clock);
    const auto clips = ClipFiles::listClips(plat::documentsDirectory());
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_EQ(library->gridView()->numberOfItems(), 1u);
    const auto poster = ClipFiles::posterPathForClip(clips[0]);
    EXPECT_FALSE(std::filesystem::exists(poster)) << "not made on the main loop";
    // The blank picture's centre pixel; the new tile must show exactly this value while it waits.
    const auto blank = ThumbNailViewController::blankClipImage().pixelAt(160, 90);
    EXPECT_EQ(cellAt(0)->image().pixelAt(160, 90), blank);

    // Unblocking lets the queued poster making run.
    released.now();
    ASSERT_TRUE(lctest::pumpUntil([&] { return std::filesystem::exists(poster); }));
    // The file is written on the poster queue a moment before the main loop
    // hears that it is made.
    EXPECT_TRUE(lctest::pumpUntil([&] { return cellAt(0)->image().pixelAt(160, 90) != blank; }))
        << "the clip's own picture once made";
}

// A clip copied into Documents/, a take recovered after a kill, every clip
// after a re-render: none has a poster, and making one decodes the clip (a
// very large one takes seconds). Its tile holds its place, blank, while the
// poster is made off the main loop, and the library answers meanwhile.
TEST_F(ClipLibraryTest, TilesOfClipsWithoutPostersStayBlankWhileThePostersAreMadeOffTheMainLoop)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    const auto broken = plat::documentsDirectory() / "Framewick0101110000.m4v";
    writeBytes(broken, "truncated: not a movie");
    const auto poster = ClipFiles::posterPathForClip(clip);
    const auto blank = ThumbNailViewController::blankClipImage();

    // The poster queue is held before the library is shown, so the first display cannot make any
    // poster.
    lctest::HeldQueue held(ThumbNailViewController::posterQueue());
    showLibrary();
    ASSERT_EQ(library->videoNames(), (std::vector<std::filesystem::path> { clip, broken }));
    for (const std::uint32_t index : { 0u, 1u }) {
        ASSERT_TRUE(tile(index)) << index;
        // Both tiles are blank, the broken one too, because learning that a clip is unreadable
        // also waits for the poster queue.
        EXPECT_EQ(distance(tile(index)->image(), blank), 0) << "not made on the main loop: " << index;
    }
    EXPECT_FALSE(std::filesystem::exists(poster));

    // A tap opens the clip and Back comes back to the grid, still waiting.
    plat::TouchInjector finger(*window);
    // The tile's frame is converted from grid coordinates to window coordinates before the tap.
    finger.tap(library->gridView()->convertRectToView(tile(0)->frame(), nullptr).center());
    settle(clock);
    ASSERT_TRUE(std::dynamic_pointer_cast<VideoViewController>(navigation->topViewController()));
    const auto bar = navigation->navigationBar();
    // On the review screen the bar's left button is Back.
    finger.tap(bar->convertPointToView(bar->leftButtonRect().center(), nullptr));
    settle(clock);
    ASSERT_EQ(navigation->topViewController(), library);
    const auto waiting = tile(0);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(distance(waiting->image(), blank), 0);

    // Then each tile shown gets its own picture, and the clip its poster.
    held.release();
    waitForPosters();
    const auto written = plat::Image::fromFile(poster);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pixelSize(), (plat::Size { 320, 180 }));
    // The same pointer shows that the picture was put into the existing tile rather than the grid
    // being reloaded.
    EXPECT_EQ(tile(0), waiting) << "the same tile, not a reload";
    EXPECT_LT(distance(waiting->image(), *written), 10) << "the clip's picture";
    // A distance above 40 from blank rules out a near-blank picture passing as the clip's.
    EXPECT_GT(distance(waiting->image(), blank), 40);
    EXPECT_EQ(distance(tile(1)->image(), ThumbNailViewController::unreadableClipImage()), 0);
    // The broken clip still gets no poster file.
    EXPECT_FALSE(std::filesystem::exists(ClipFiles::posterPathForClip(broken)));
}

// While posters are made the list changes under the grid (a newer clip
// comes first) and the grid asks for every tile again: each picture goes to
// the tile of its own clip, and each clip is decoded once.
TEST_F(ClipLibraryTest, APictureMadeLaterGoesToItsOwnClipsTileAndEachClipIsDecodedOnce)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    const auto broken = plat::documentsDirectory() / "Framewick0101110000.m4v";
    writeBytes(broken, "truncated: not a movie");
    const auto blank = ThumbNailViewController::blankClipImage();
    const auto unreadable = ThumbNailViewController::unreadableClipImage();
    // Captures log lines so the test can count how many times each clip's thumbnail was made.
    plat::LogCapture log;
    // Counts the lines announcing a thumbnail for that clip's file URL; the test treats each such
    // line as one decode.
    auto makings = [&](const std::filesystem::path& of) {
        const auto lines = log.lines();
        const auto line = "thumb is at: " + ClipFiles::fileURLStringForPath(of);
        return std::count(lines.begin(), lines.end(), line);
    };

    lctest::HeldQueue held(ThumbNailViewController::posterQueue());
    showLibrary();
    ASSERT_EQ(library->videoNames(), (std::vector<std::filesystem::path> { clip, broken }));
    // The newer clip has a poster of its own, green, read at once.
    const auto newer = writeClip("Framewick0101130000.m4v");
    const auto green = filledPicture(ThumbNailViewController::kThumbnailSize, plat::Color::greenColor());
    // The newer clip's poster is written whole before the library looks, so it is read straight
    // away and never made.
    ASSERT_TRUE(plat::writeFileAtomically(ClipFiles::posterPathForClip(newer), *green.jpegRepresentation(0.9)));
    // Appearance re-reads the list, putting the newer clip first; reloadData then asks the grid
    // for every tile again while the older posters are still held.
    library->viewDidAppear(false);
    settle(clock);
    library->gridView()->reloadData();
    settle(clock);
    ASSERT_EQ(library->videoNames(), (std::vector<std::filesystem::path> { newer, clip, broken }));
    for (const std::uint32_t index : { 0u, 1u, 2u })
        ASSERT_TRUE(tile(index)) << index;
    // Below 8 allows for JPEG loss on the green poster.
    EXPECT_LT(distance(tile(0)->image(), green), 8);
    EXPECT_EQ(distance(tile(1)->image(), blank), 0);
    EXPECT_EQ(distance(tile(2)->image(), blank), 0);

    held.release();
    waitForPosters();
    // After release, the picture made for the clip once shown at index 0 must not land on the tile
    // now showing the newer clip.
    EXPECT_LT(distance(tile(0)->image(), green), 8) << "the clip shown there first has not landed on it";
    const auto made = plat::Image::fromFile(ClipFiles::posterPathForClip(clip));
    ASSERT_TRUE(made);
    EXPECT_LT(distance(tile(1)->image(), *made), 10);
    EXPECT_EQ(distance(tile(2)->image(), unreadable), 0);
    // One making each for the two older clips, and none for the clip whose poster already existed.
    EXPECT_EQ(makings(clip), 1);
    EXPECT_EQ(makings(broken), 1);
    EXPECT_EQ(makings(newer), 0);

    // Shown again: the poster is read, and the unreadable clip shows as
    // such at once without being tried again, until its file changes.
    library->viewDidAppear(false);
    settle(clock);
    waitForPosters();
    EXPECT_LT(distance(tile(1)->image(), *made), 10);
    EXPECT_EQ(distance(tile(2)->image(), unreadable), 0);
    EXPECT_EQ(makings(clip), 1);
    EXPECT_EQ(makings(broken), 1);
    // Replacing the broken file with a real clip changes the file, so the library tries it again.
    std::filesystem::remove(broken);
    writeClip("Framewick0101110000.m4v");
    library->viewDidAppear(false);
    settle(clock);
    // While the new poster is made, the tile is blank, not the unreadable picture.
    EXPECT_EQ(distance(tile(2)->image(), blank), 0);
    waitForPosters();
    const auto mended = plat::Image::fromFile(ClipFiles::posterPathForClip(broken));
    ASSERT_TRUE(mended);
    EXPECT_LT(distance(tile(2)->image(), *mended), 10);
    // The broken clip's count rises to two: one decode before the change and one after.
    EXPECT_EQ(makings(broken), 2);
}

namespace {

// Lists the file names in a folder, sorted so they can be compared to a fixed list.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error-code overloads make a missing or unreadable folder give an empty or partial list
    // instead of throwing.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}

// The home on a small disk of the test's own (a tmpfs), a grainy movie in
// the album, and the disk filled to leave a given room; "+", the movie,
// then Choose, whole or trimmed to its first second.
TEST_F(ClipLibraryTest, AnImportTheDiskCannotHoldAddsNothingLeavesNothingAndSaysTheDiskIsFull)
{
    struct Case {
        const char* what;
        double roomInMovies;
        bool trimmed;
        bool imported;
    };
    // roomInMovies is the free space left, in multiples of the movie's size. Worked: for a
    // 600,000-byte movie, 1.5 leaves 900,000 bytes, enough for one whole copy, while 0.5 leaves
    // 300,000.
    const Case cases[] = {
        { "room for one copy, not two", 1.5, false, true },
        { "no room for the copy", 0.5, false, false },
        { "no room for the trimmed copy", 0.1, true, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        lctest::SmallTmpfs disk(16 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.whyNotMounted();
        plat::Date::setNowProvider([] { return localDate("2026-03-04 10:20:30"); });
        std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
        const auto album = plat::savedPhotosAlbumDirectory() / "harbour.m4v";
        mediatest::TestMovie recipe;
        recipe.width = 640;
        recipe.height = 360;
        recipe.frames = 48;
        recipe.audioBuffers = 0;
        recipe.grainSeed = 7;
        ASSERT_TRUE(mediatest::writeTestMovie(album, recipe));
        const auto movieSize = std::filesystem::file_size(album);
        // The check guarantees that the movie is large enough for the room fractions to matter.
        ASSERT_GT(movieSize, 500'000u);
        showLibrary();
        // The disk is filled after the library is shown, so only the import meets the shortage.
        disk.leaveFree(std::size_t(double(movieSize) * test.roomInMovies));
        // Taken before the import, so the test can check that the room used by a failed attempt is
        // given back.
        const auto freeBefore = disk.freeBytes();

        plat::TouchInjector finger(*window);
        auto tapBar = [&](plat::NavigationBar& bar, bool right) {
            const auto rect = right ? bar.rightButtonRect() : bar.leftButtonRect();
            finger.tap(bar.convertPointToView(rect.center(), nullptr));
            settle(clock);
        };
        tapBar(*navigation->navigationBar(), true);
        auto picker = library->imagePickerController();
        ASSERT_TRUE(picker);
        auto table = picker->albumTableView();
        finger.tap(table->convertPointToView(table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)).center(), nullptr));
        settle(clock);
        auto trim = picker->trimViewController();
        ASSERT_TRUE(trim);
        waitForLength(*picker);
        if (test.trimmed) {
            window->layoutIfNeeded();
            auto& strip = *trim->trimView();
            const auto handle = strip.endHandleFrame();
            const auto from = strip.convertPointToView(handle.center(), nullptr);
            // Dragging by the one-second x minus the handle's x moves the handle's left edge to
            // the one-second point while the finger keeps its offset inside the handle.
            finger.drag(from, { from.x + strip.xForTime(1.0) - handle.x(), from.y });
            settle(clock, 0.2);
            // The trimmed end must be within 0.05 of one second before Choose.
            ASSERT_NEAR(strip.endTime(), 1.0, 0.05);
        }
        tapBar(*picker->navigationBar(), true);
        // Not asserted: the hand-out ends whether or not the copy fits, and the checks below tell
        // the two apart.
        lctest::pumpUntil([&] { return !picker->isHandingOut(); });
        settle(clock);

        EXPECT_FALSE(library->presentedViewController()) << "the picker is gone either way";
        // On success as well as failure, nothing from the import remains in tmp.
        EXPECT_EQ(namesIn(plat::temporaryDirectory()), std::vector<std::string> {}) << "nothing of the import stays in tmp/";
        const auto clips = ClipFiles::listClips(plat::documentsDirectory());
        const auto alerts = plat::AlertView::visibleAlerts();
        if (test.imported) {
            ASSERT_EQ(clips.size(), 1u);
            // Same size and same bytes as the album movie: a whole copy, not a cut-off one.
            EXPECT_EQ(std::filesystem::file_size(clips[0]), movieSize) << "the whole movie, not a truncated one";
            EXPECT_TRUE(readBytes(clips[0]) == readBytes(album));
            EXPECT_EQ(library->gridView()->numberOfItems(), 1u);
            EXPECT_TRUE(alerts.empty());
        } else {
            // A failed import leaves Documents with no files at all, partial ones included.
            EXPECT_EQ(namesIn(plat::documentsDirectory()), std::vector<std::string> {}) << "no clip and no part of one";
            EXPECT_EQ(library->gridView()->numberOfItems(), 0u);
            // Free space must come back to its earlier value, allowing a small slack.
            EXPECT_GE(disk.freeBytes() + 64 * 1024, freeBefore) << "the room it had is given back";
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), ThumbNailViewController::kImportFailedTitle);
            EXPECT_EQ(alerts[0]->message(), ThumbNailViewController::kImportDiskFullMessage);
        }
        // Dismissing the alerts and dropping the fixture's holds lets the next case start with no
        // alert and a new library.
        for (auto& alert : alerts)
            alert->dismissWithClickedButtonIndex(0, false);
        settle(clock);
        window.reset();
        navigation.reset();
        library.reset();
    }
}

TEST_F(ClipLibraryTest, ClipsTravelAsPercentEncodedFileURLsAndPostersReplaceTheExtensionOnly)
{
    const std::filesystem::path paths[] = {
        "/var/mobile/Documents/Framewick0101120000.m4v",
        "/home/a user/m4v clips/#1 100% 'take'?.m4v",
        "/tmp/Caf\xc3\xa9/clip.m4v",
    };
    for (const auto& path : paths) {
        // Each path must become a valid file URL and convert back to the same path.
        const auto url = ClipFiles::fileURLStringForPath(path);
        EXPECT_TRUE(plat::URL::create(url)) << url;
        EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
        EXPECT_EQ(ClipFiles::pathForFileURLString(url), path) << url;
    }
    // A space is encoded as %20.
    EXPECT_EQ(ClipFiles::fileURLStringForPath("/var/a b.m4v"), "file:///var/a%20b.m4v");
    // A non-file scheme and a bare path both give no path.
    EXPECT_FALSE(ClipFiles::pathForFileURLString("http://example.com/a.m4v"));
    EXPECT_FALSE(ClipFiles::pathForFileURLString("/var/a.m4v"));
    // Only the final extension changes; folders named m4v and the stem stay as they are.
    EXPECT_EQ(ClipFiles::posterPathForClip("/home/m4v/m4v.m4v"), std::filesystem::path("/home/m4v/m4v.jpg"));
}

TEST_F(ClipLibraryTest, ATapOpensTheClipsReviewScreen)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    writeClip("Framewick0101120500.m4v");
    showLibrary();
    // Index 1 is the older clip, because the newer name comes first.
    library->didSelectItemAtIndex(*library->gridView(), 1);
    settle(clock);
    auto review = std::dynamic_pointer_cast<VideoViewController>(navigation->topViewController());
    ASSERT_TRUE(review);
    EXPECT_EQ(library->currentViewed(), 1u);
    EXPECT_EQ(review->videoFilePath(), clip);
    // The review screen gets the file path and that path's file URL.
    EXPECT_EQ(review->videoPath(), ClipFiles::fileURLStringForPath(clip));
}

// However a person comes back to the library from a clip they opened, one
// tap on that clip opens it again.
TEST_F(ClipLibraryTest, TheClipOpenedBeforeOpensAgainAtTheFirstTapOnceTheLibraryIsBack)
{
    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    std::filesystem::rename(writeClip("source.m4v"), plat::savedPhotosAlbumDirectory() / "holiday.m4v");
    writeClip("Framewick0101120000.m4v");
    auto tapAt = [&](const plat::View& view, plat::Rect area) {
        // A new injector for each tap, on the fixture's current window.
        plat::TouchInjector(*window).tap(view.convertRectToView(area, nullptr).center());
        settle(clock);
    };
    auto tapBar = [&](const plat::NavigationBar& bar, bool right) { tapAt(bar, right ? bar.rightButtonRect() : bar.leftButtonRect()); };
    // How the Vimeo road ends: its alert over the library it goes back to.
    auto uploadComplete = [&] {
        // An alert with no delegate stands for the one shown when that flow ends; popping the
        // stack returns to the library beneath it.
        auto alert = std::make_shared<plat::AlertView>("Upload complete", "Your movie was uploaded to Vimeo.", std::weak_ptr<plat::AlertViewDelegate> {}, "OK");
        alert->show();
        navigation->popViewControllerAnimated(true);
        settle(clock);
        return alert;
    };
    struct Way {
        const char* what;
        std::function<void()> back;
    };
    const Way ways[] = {
        { "the back button", [&] { tapBar(*navigation->navigationBar(), false); } },
        { "an alert closed by Return", [&] {
             uploadComplete();
             EXPECT_TRUE(plat::pressReturnKey(*window));
             settle(clock);
         } },
        { "an alert closed by a tap on OK", [&] {
             auto alert = uploadComplete();
             tapAt(*alert, alert->buttonRects().at(0));
         } },
        { "an import through the picker's Choose", [&] {
             // Back to the library first with the bar's left button, then Add on the library's
             // bar.
             tapBar(*navigation->navigationBar(), false);
             tapBar(*navigation->navigationBar(), true);
             auto picker = library->imagePickerController();
             ASSERT_TRUE(picker);
             auto table = picker->albumTableView();
             tapAt(*table, table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
             ASSERT_TRUE(picker->trimViewController());
             waitForLength(*picker);
             tapBar(*picker->navigationBar(), true);
             EXPECT_TRUE(lctest::pumpUntil([&] { return !picker->isHandingOut(); }));
             settle(clock);
             EXPECT_FALSE(library->presentedViewController());
         } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        showLibrary();
        // The first tile's frame is read once and reused for the second tap, so both taps hit the
        // same spot.
        const plat::Rect clip = library->gridView()->cellForItemAtIndex(0)->frame();
        tapAt(*library->gridView(), clip);
        ASSERT_TRUE(std::dynamic_pointer_cast<VideoViewController>(navigation->topViewController()));
        way.back();
        ASSERT_EQ(navigation->topViewController(), library);
        // Each way must end at the library with no alert left up.
        ASSERT_TRUE(plat::AlertView::visibleAlerts().empty());

        tapAt(*library->gridView(), clip);
        EXPECT_TRUE(std::dynamic_pointer_cast<VideoViewController>(navigation->topViewController())) << "one tap opens it";
    }
}

TEST_F(ClipLibraryTest, InSelectionModeATapOnlyMarksAFreshCell)
{
    writeClip("Framewick0101120000.m4v");
    showLibrary();
    // Called for its effect: afterwards the title and buttons are those of selection mode.
    library->isTakingAction();
    EXPECT_EQ(library->title(), "Select Items");
    EXPECT_FALSE(library->navigationItem()->leftBarButtonItem());
    auto first = cellAt(0);
    // Two requests for the same item give two different cells.
    EXPECT_NE(cellAt(0), first) << "cells are not reused while selecting";
    library->didSelectItemAtIndex(*library->gridView(), 0);
    settle(clock);
    // A selection does not push a review screen; only the library is on the stack.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The right button ends selection mode, bringing back the library's title and an Action item.
    library->navigationItem()->rightBarButtonItem()->press();
    EXPECT_FALSE(library->takingAction());
    EXPECT_EQ(library->title(), "My Framewick Reel");
    EXPECT_EQ(library->navigationItem()->rightBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Action);
}

// The way in from the camera screen and back.
class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Swaps in the stepped test cameras before the app launches.
        cameratest::useSteppedCameras();
        // The camera screen gets a fresh library from this factory each time the gallery opens.
        LenscrestViewController::setGalleryFactory([] { return std::make_shared<ThumbNailViewController>(); });
        // Defaults are set before launch, so the delegate finds them already in place.
        plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", plat::Value("NO"));
        plat::UserDefaults::standardUserDefaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
        delegate = std::make_shared<LenscrestAppDelegate>();
        plat::Application::sharedApplication().setDelegate(delegate);
        ASSERT_TRUE(plat::Application::sharedApplication().launch());
        settle(clock);
        // The camera screen made by the launch.
        camera = LenscrestViewController::sharedInstance();
    }

    lctest::VirtualClock clock;
    std::shared_ptr<LenscrestAppDelegate> delegate;
    std::shared_ptr<LenscrestViewController> camera;
};

TEST_F(GalleryTest, TheGalleryButtonShowsTheLibraryWithCaptureStoppedAndDoneRestartsIt)
{
    auto session = camera->videoCamera()->captureSession();
    ASSERT_TRUE(session->isRunning());
    camera->galleryButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock);
    // The library is presented inside a navigation controller with a black bar.
    auto navigation = std::dynamic_pointer_cast<plat::NavigationController>(camera->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->navigationBar()->barStyle(), plat::BarStyle::Black);
    auto library = std::dynamic_pointer_cast<ThumbNailViewController>(navigation->topViewController());
    ASSERT_TRUE(library);
    EXPECT_EQ(camera->thumbNailViewController(), library);
    // Capture stops while the library is shown.
    EXPECT_FALSE(session->isRunning());

    // Done dismisses the library and restarts capture, unpaused.
    library->navigationItem()->leftBarButtonItem()->press();
    settle(clock);
    EXPECT_FALSE(camera->presentedViewController());
    EXPECT_TRUE(session->isRunning());
    EXPECT_FALSE(camera->videoCamera()->capturePaused());
}

// Done before the posters are made, and the library opened again
// meanwhile: the posters are still written, and a picture reaches only the
// library shown, not one that left (its grid dropped, or itself gone).
TEST_F(GalleryTest, PostersOfALibraryLeftBeforeTheyAreMadeStillComeAndReachOnlyTheLibraryShown)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    const auto poster = ClipFiles::posterPathForClip(clip);
    auto window = camera->view()->window();
    ASSERT_TRUE(window);
    plat::TouchInjector finger(*window);
    auto open = [&] {
        const auto& button = *camera->galleryButton();
        finger.tap(button.convertPointToView(button.bounds().center(), nullptr));
        settle(clock);
        auto navigation = std::dynamic_pointer_cast<plat::NavigationController>(camera->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<ThumbNailViewController>(navigation->topViewController()) : nullptr;
    };
    auto done = [&](ThumbNailViewController& library) {
        const auto bar = library.navigationController()->navigationBar();
        finger.tap(bar->convertPointToView(bar->leftButtonRect().center(), nullptr));
        settle(clock);
        EXPECT_FALSE(camera->presentedViewController());
    };
    auto tileImage = [](ThumbNailViewController& library) {
        auto cell = std::dynamic_pointer_cast<ThumbNailViewCell>(library.gridView()->cellForItemAtIndex(0));
        return cell ? cell->image() : plat::Image {};
    };
    const auto blank = ThumbNailViewController::blankClipImage();

    // Left with its grid dropped, kept by the camera screen.
    auto firstHeld = std::make_unique<lctest::HeldQueue>(ThumbNailViewController::posterQueue());
    auto first = open();
    ASSERT_TRUE(first);
    EXPECT_EQ(distance(tileImage(*first), blank), 0);
    done(*first);
    // The library that has left keeps no grid, so a late picture has no tile to reach.
    EXPECT_FALSE(first->gridView());
    // The second hold is taken before the first is released, so the next library's poster work
    // stays blocked.
    lctest::HeldQueue secondHeld(ThumbNailViewController::posterQueue());
    firstHeld->release();
    ASSERT_TRUE(lctest::pumpUntil([&] { return std::filesystem::exists(poster); }));
    settle(clock);
    // A weak pointer checks that a library dropped by the test is gone, once the camera screen has
    // replaced it.
    std::weak_ptr<ThumbNailViewController> left = first;
    first.reset();

    // Left and gone, with the library opened anew asking for the same poster.
    std::filesystem::remove(poster);
    auto second = open();
    ASSERT_TRUE(second);
    // Opening a new library drops the camera screen's hold on the old one.
    EXPECT_TRUE(left.expired());
    EXPECT_EQ(distance(tileImage(*second), blank), 0);
    done(*second);
    left = second;
    second.reset();
    auto third = open();
    ASSERT_TRUE(third);
    EXPECT_TRUE(left.expired());
    EXPECT_EQ(distance(tileImage(*third), blank), 0);

    secondHeld.release();
    waitForPosters();
    ASSERT_TRUE(std::filesystem::exists(poster));
    const auto written = plat::Image::fromFile(poster);
    ASSERT_TRUE(written);
    // The poster's picture reaches only the library now shown.
    EXPECT_LT(distance(tileImage(*third), *written), 10);
    done(*third);
}

TEST_F(GalleryTest, TheGalleryIsIgnoredWhileRecording)
{
    // With recording on, the request to show the gallery presents nothing and capture keeps
    // running.
    camera->setIsRecording(true);
    camera->showGallery();
    settle(clock);
    EXPECT_FALSE(camera->presentedViewController());
    EXPECT_TRUE(camera->videoCamera()->captureSession()->isRunning());
    // Recording is turned off again, so later steps see the camera idle.
    camera->setIsRecording(false);
}
