/*
 * Checks ImagePickerController over the saved photos album, and the album helpers beside it.
 * Picking copies the chosen movie into the temporary directory off the main loop and hands its
 * info to the delegate on the main loop. With editing, a trimming screen comes first, and the copy
 * is a trimmed one written on VideoEditorController's writing queue. PickRecorder records what the
 * delegate hears. PresentedPicker adds taps that settle the run loop and wait out a trimming
 * screen's length reading. HeldQueue and HeldWriter block a dispatch queue with a promise, so a
 * test can look at the screen while work waits. The album lists newest first, so tests set
 * modification times.
 */
#include "platform/ui/ImagePickerController.hpp"
#include "platform/core/Files.hpp"
#include "platform/media/Asset.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "platform/ui/VideoTrimView.hpp"
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/media/DishonestMovies.hpp"
#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/platform/media/NumberedMovie.hpp"
#include "tests/platform/ui/PresentedScreens.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <optional>

#include <gtest/gtest.h>

using plat::ImagePickerController;

namespace {

// Keeps every info value handed out, counts cancels and failures, and holds the last failure's
// error.
class PickRecorder : public plat::ImagePickerControllerDelegate {
public:
    std::vector<plat::Value> picked;
    int cancelled { 0 };
    int failed { 0 };
    std::optional<plat::Error> failure;
    void didFinishPickingMediaWithInfo(ImagePickerController&, const plat::Value& info) override { picked.push_back(info); }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
    void didFailToPickMediaWithError(ImagePickerController&, const plat::Error& error) override
    {
        ++failed;
        failure = error;
    }
};

// On failure the ASSERT returns only from this helper, but it still marks the running test failed.
void put(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(plat::writeFileAtomically(path, bytes));
}

// Makes `path` look `minutes` old.
void age(const std::filesystem::path& path, int minutes)
{
    // The album lists newest first by modification time. Aged 10 and 5 minutes, b.m4v lists after
    // a.mov.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutes));
}

// The picker presented over a window's root, as the library presents it.
struct PresentedPicker : uitest::PresentedAlbumPicker<PickRecorder> {
    using PresentedAlbumPicker::PresentedAlbumPicker;
    void tap(plat::Point point)
    {
        // Each tap goes through a fresh injector on the window and is followed by a settle of the
        // run loop.
        plat::TouchInjector(*window).tap(point);
        settle();
        // A trimming screen opened reads the movie's length off the main loop.
        if (auto trim = picker->trimViewController(); trim && trim->isReadingLength()) {
            // Fails the expectation if reading the length does not finish within pumpUntil's wait.
            // The settle after it lets the screen redraw with the length.
            EXPECT_TRUE(lctest::pumpUntil([&] { return !trim->isReadingLength(); }));
            settle(0.1);
        }
    }
    void tapRow(int row)
    {
        auto table = picker->albumTableView();
        // The row's rectangle is in the table's coordinates, so centreOf is given the table along
        // with it.
        tap(centreOf(table->rectForRowAtIndexPath(plat::IndexPath::forRow(row, 0)), *table));
    }
    void tapBar(bool right)
    {
        auto& bar = *picker->navigationBar();
        // When right is true, the bar's right button is tapped: Cancel on the list and Choose on
        // the trimming screen in these tests. Otherwise the left one is tapped, which on the
        // trimming screen goes back to the list.
        tap(centreOf(right ? bar.rightButtonRect() : bar.leftButtonRect(), bar));
    }
    // Gives the cell showing a row, so tests can read its labels and image.
    plat::TableViewCell& row(int index)
    {
        auto table = picker->albumTableView();
        auto cell = table->cellForRowAtIndexPath(plat::IndexPath::forRow(index, 0));
        EXPECT_TRUE(cell);
        return *cell;
    }
};

// Two movies in the album: "harbour" (4 s, the newest) and "beach" (2 s).
void fillAlbum()
{
    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    // No sound buffers. At 48 and 96 frames the two movies come out 2 and 4 seconds long, 24
    // frames a second.
    mediatest::TestMovie recipe;
    recipe.audioBuffers = 0;
    recipe.frames = 48;
    ASSERT_TRUE(mediatest::writeTestMovie(plat::savedPhotosAlbumDirectory() / "beach.m4v", recipe));
    recipe.frames = 96;
    ASSERT_TRUE(mediatest::writeTestMovie(plat::savedPhotosAlbumDirectory() / "harbour.mov", recipe));
    // Beach is made older than harbour, so harbour is row 0 and beach is row 1.
    age(plat::savedPhotosAlbumDirectory() / "beach.m4v", 10);
    age(plat::savedPhotosAlbumDirectory() / "harbour.mov", 5);
}

}

TEST(ImagePickerController, OffersTheAlbumsMoviesAndHandsOutACopyOfThePickedOne)
{
    auto album = plat::savedPhotosAlbumDirectory();
    put(album / "b.m4v", "second movie");
    put(album / "a.mov", "first movie");
    put(album / "c.jpg", "picture");
    put(album / "notes.txt", "not media");
    // b.m4v is the older of the two movies, so a.mov is item 0 and b.m4v is item 1.
    age(album / "b.m4v", 10);
    age(album / "a.mov", 5);

    auto recorder = std::make_shared<PickRecorder>();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setDelegate(recorder);
    picker->setSourceType(ImagePickerController::SourceType::SavedPhotosAlbum);
    picker->setMediaTypes({ ImagePickerController::kMediaTypeMovie });
    // Only the .m4v and .mov files count as movies; the picture and the text file are left out.
    auto items = picker->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].filename(), "a.mov");
    // Index 2 is past the two items, so nothing is picked.
    EXPECT_FALSE(picker->pickItemAtIndex(2));

    ASSERT_TRUE(picker->pickItemAtIndex(1));
    // The pick returns before the delegate hears of it. The copy is made off the main loop and
    // reported on it, so the run loop must be pumped.
    EXPECT_TRUE(recorder->picked.empty()) << "copied off the main loop, handed out on it";
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->picked.empty(); }));
    ASSERT_EQ(recorder->picked.size(), 1u);
    auto& info = recorder->picked[0];
    EXPECT_EQ(info[ImagePickerController::kMediaTypeKey].stringValue(), "public.movie");
    // The handed-out path is a copy in the temporary directory holding b.m4v's bytes, not the
    // album file.
    std::filesystem::path copy = *info[ImagePickerController::kMediaURLKey].stringValue();
    EXPECT_EQ(copy.parent_path(), plat::temporaryDirectory());
    auto bytes = plat::readFile(copy);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second movie");

    picker->setMediaTypes({ ImagePickerController::kMediaTypeImage, ImagePickerController::kMediaTypeMovie });
    // With images asked for too, c.jpg joins the two movies; notes.txt stays out.
    EXPECT_EQ(picker->items().size(), 3u);
    picker->cancel();
    EXPECT_EQ(recorder->cancelled, 1);
    // The camera source is reported unavailable.
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
}

TEST(SavedPhotosAlbum, SavingAVideoCopiesItInUnderANewNameAndReportsLater)
{
    auto clip = plat::documentsDirectory() / "clip.m4v";
    put(clip, "movie bytes");
    std::vector<std::string> outcomes;
    auto completion = [&](const std::filesystem::path& path, const std::optional<plat::Error>& error) {
        outcomes.push_back(path.filename().string() + (error ? " failed" : " saved"));
    };
    // Saves the same clip twice and then a missing file. Each outcome comes later on the run loop,
    // in the order of the calls.
    plat::saveVideoAtPathToSavedPhotosAlbum(clip, completion);
    plat::saveVideoAtPathToSavedPhotosAlbum(clip, completion);
    plat::saveVideoAtPathToSavedPhotosAlbum(plat::documentsDirectory() / "gone.m4v", completion);
    EXPECT_TRUE(outcomes.empty()) << "reported on the run loop";
    lctest::pumpUntil([&] { return outcomes.size() == 3; });
    // The second save of clip.m4v does not overwrite the first; it lands as clip-1.m4v, which the
    // album lists first.
    EXPECT_EQ(outcomes, (std::vector<std::string> { "clip.m4v saved", "clip.m4v saved", "gone.m4v failed" }));
    auto items = plat::savedPhotosAlbumItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].filename(), "clip-1.m4v");
    EXPECT_EQ(items[1].filename(), "clip.m4v");
    auto bytes = plat::readFile(items[0]);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "movie bytes");
}

TEST(ImagePickerController, TheAlbumIsListedNewestFirstWithLengthsAndATapHandsOutThatMovie)
{
    fillAlbum();
    // Held until the rows have been seen without their lengths: a quick
    // reading could otherwise fill them in while the picker slides up.
    std::optional<lctest::HeldQueue> reading(std::in_place, plat::VideoTrimViewController::decodingQueue());
    PresentedPicker screen(false);
    EXPECT_EQ(screen.root->presentedViewController(), screen.picker);
    EXPECT_EQ(screen.picker->topViewController()->navigationItem()->title(), "Saved Photos");
    EXPECT_TRUE(screen.picker->emptyAlbumLabel()->isHidden());
    ASSERT_EQ(screen.picker->albumTableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(screen.row(0).textLabel()->text(), "harbour");
    EXPECT_EQ(screen.row(1).textLabel()->text(), "beach");
    // A movie's length and picture are read off the main loop, which a
    // very large or slow movie would otherwise hold up for seconds: the
    // rows show at once with their names, and fill in when read.
    const auto unread = screen.row(1).imageView()->image();
    EXPECT_EQ(screen.row(0).detailTextLabel()->text().value_or(""), "");
    // Ending the hold lets the rows' lengths and pictures be read.
    reading.reset();
    ASSERT_TRUE(lctest::pumpUntil([&] {
        return !screen.row(0).detailTextLabel()->text().value_or("").empty() && !screen.row(1).detailTextLabel()->text().value_or("").empty();
    }));
    screen.settle(0.1);
    // Lengths show as minutes and seconds: 96 frames at 24 a second is 0:04.
    EXPECT_EQ(screen.row(0).detailTextLabel()->text(), "0:04");
    EXPECT_EQ(screen.row(1).detailTextLabel()->text(), "0:02");
    EXPECT_FALSE(screen.row(1).imageView()->image().isEmpty());
    EXPECT_NE(screen.row(1).imageView()->image().pixels(), unread.pixels()) << "the movie's picture replaced the grey";

    // Row 1 is beach. The reference URL names the album file itself, while the media URL is a copy
    // with the same bytes.
    screen.tapRow(1);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !screen.recorder->picked.empty(); }));
    ASSERT_EQ(screen.recorder->picked.size(), 1u);
    const auto& info = screen.recorder->picked[0];
    EXPECT_EQ(info[ImagePickerController::kReferenceURLKey].stringValue(), (plat::savedPhotosAlbumDirectory() / "beach.m4v").string());
    EXPECT_EQ(plat::readFile(*info[ImagePickerController::kMediaURLKey].stringValue()),
        plat::readFile(plat::savedPhotosAlbumDirectory() / "beach.m4v"));
}

TEST(ImagePickerController, AnEmptyAlbumSaysSoAndCancelOrEscapeLeaves)
{
    PresentedPicker screen(true);
    EXPECT_EQ(screen.picker->albumTableView()->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(screen.picker->emptyAlbumLabel());
    EXPECT_FALSE(screen.picker->emptyAlbumLabel()->isHidden());
    EXPECT_EQ(screen.picker->emptyAlbumLabel()->text(), "No Videos");
    // On the album list the right bar button cancels the picker.
    screen.tapBar(true);
    EXPECT_EQ(screen.recorder->cancelled, 1);
    // Escape cancels too, a second time, and nothing is picked.
    EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
    EXPECT_EQ(screen.recorder->cancelled, 2);
    EXPECT_TRUE(screen.recorder->picked.empty());
}

TEST(ImagePickerController, WithEditingAMovieIsTrimmedByHandBeforeItIsHandedOut)
{
    fillAlbum();
    PresentedPicker screen(true);
    // Row 0 is harbour, the newer movie.
    screen.tapRow(0);
    auto trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim) << "the trimming screen comes first";
    EXPECT_TRUE(screen.recorder->picked.empty());

    // Its Cancel and Escape go back to the list, not out of the picker.
    screen.tapBar(false);
    EXPECT_FALSE(screen.picker->trimViewController());
    screen.tapRow(0);
    ASSERT_TRUE(screen.picker->trimViewController());
    EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
    screen.settle();
    EXPECT_FALSE(screen.picker->trimViewController());
    // The picker's delegate hears no cancel from either.
    EXPECT_EQ(screen.recorder->cancelled, 0);

    // The end handle dragged to one second, then Choose.
    screen.tapRow(0);
    trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    auto& strip = *trim->trimView();
    // Drags the end handle, not the start, to one second. The settle lets the strip finish
    // updating.
    screen.dragHandle(strip, false, 1.0);
    screen.settle(0.2);
    EXPECT_NEAR(strip.endTime(), 1.0, 0.05);
    screen.tapBar(true);
    // Choose writes the trimmed copy off the main loop, so the pick arrives only after pumping.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !screen.recorder->picked.empty(); }));
    ASSERT_EQ(screen.recorder->picked.size(), 1u);
    std::filesystem::path copy = *screen.recorder->picked[0][ImagePickerController::kMediaURLKey].stringValue();
    EXPECT_EQ(copy.parent_path(), plat::temporaryDirectory());
    const double length = plat::Asset::createWithURL(copy)->duration().seconds();
    // A copy of roughly one second; the range of 0.9 to 1.2 allows for where the cut falls.
    EXPECT_GT(length, 0.9);
    EXPECT_LT(length, 1.2);
    EXPECT_TRUE(std::filesystem::exists(plat::savedPhotosAlbumDirectory() / "harbour.mov")) << "the album keeps its movie";

    // A movie that cannot be read says so, and cannot be chosen.
    put(plat::savedPhotosAlbumDirectory() / "broken.m4v", "not a movie");
    screen.tapBar(false);
    // Written now and not aged, broken.m4v is the newest file and becomes row 0 once the list is
    // back.
    ASSERT_EQ(screen.row(0).textLabel()->text(), "broken");
    screen.tapRow(0);
    trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    EXPECT_EQ(trim->lengthLabel()->text(), "This movie cannot be read.");
    // Choose on the unreadable movie hands nothing out: there is still only one pick.
    screen.tapBar(true);
    EXPECT_EQ(screen.recorder->picked.size(), 1u);
    screen.tapBar(false);
    EXPECT_FALSE(screen.picker->trimViewController());
}

namespace {

// Pixels of the bar's right button that are near white: its letters.
int whiteLettersOfRightButton(PresentedPicker& screen)
{
    // Lays the window out first so the button's rectangle and the snapshot agree.
    screen.window->layoutIfNeeded();
    auto& bar = *screen.picker->navigationBar();
    // The button's rectangle, converted to window coordinates, is where the snapshot's pixels are
    // read.
    const auto rect = bar.convertRectToView(bar.rightButtonRect(), nullptr);
    const auto shot = plat::Compositor::snapshot(*screen.window, 1);
    int white = 0;
    for (int y = int(rect.y()); y < int(rect.maxY()); ++y)
        for (int x = int(rect.x()); x < int(rect.maxX()); ++x) {
            const auto pixel = shot.pixelAt(x, y);
            // Counts a pixel when all three channels exceed 235, adding the comparison's true as
            // one.
            white += pixel.red > 235 && pixel.green > 235 && pixel.blue > 235;
        }
    return white;
}

}

TEST(ImagePickerController, ChooseLooksDisabledWhenItIsAndEnabledWhenItIs)
{
    fillAlbum();
    put(plat::savedPhotosAlbumDirectory() / "broken.m4v", "not a movie");
    PresentedPicker screen(true);
    ASSERT_EQ(screen.row(0).textLabel()->text(), "broken");
    screen.tapRow(1);
    ASSERT_TRUE(screen.picker->trimViewController());
    ASSERT_TRUE(screen.picker->trimViewController()->confirmItem()->isEnabled());
    // An enabled Choose draws more than 20 near-white pixels; a disabled one draws none.
    EXPECT_GT(whiteLettersOfRightButton(screen), 20) << "an enabled Choose has white letters";
    // Turned off while showing, it is drawn again.
    screen.picker->trimViewController()->confirmItem()->setEnabled(false);
    screen.settle(0.1);
    EXPECT_EQ(whiteLettersOfRightButton(screen), 0);
    screen.tapBar(false);

    // Row 0 is broken.m4v, the newest; its Choose is off from the start.
    screen.tapRow(0);
    auto trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    EXPECT_EQ(trim->lengthLabel()->text(), "This movie cannot be read.");
    EXPECT_FALSE(trim->confirmItem()->isEnabled());
    EXPECT_EQ(whiteLettersOfRightButton(screen), 0) << "a disabled Choose is faded into the bar";
}

namespace {

// Holds a queue until released, so that a test sees its work waiting for
// as long as it needs.
class HeldQueue {
public:
    // Queues a task that waits on the promise's shared future. The tests rely on this to keep
    // later tasks on the same queue waiting until release.
    explicit HeldQueue(plat::DispatchQueue& queue)
        : m_queue(queue)
    {
        // The task holds its own copy of the shared future, so its wait stays valid whatever
        // happens to the HeldQueue.
        queue.async([held = m_release.get_future().share()] { held.wait(); });
    }
    // Releasing on destruction keeps a test that ends, or stops at a failed ASSERT, from leaving
    // the queue blocked for the next test.
    ~HeldQueue() { release(); }
    HeldQueue(const HeldQueue&) = delete;
    HeldQueue& operator=(const HeldQueue&) = delete;
    void release()
    {
        // A promise's value can be set only once; the flag makes repeated releases, including the
        // destructor's, do nothing.
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }
    // Returns once everything queued so far has run.
    void finish()
    {
        // Blocks until the queue reaches an empty task, so call it only after the hold has been
        // released.
        m_queue.sync([] {});
    }

private:
    plat::DispatchQueue& m_queue;
    std::promise<void> m_release;
    bool m_released { false };
};

// The queue movies are written on.
struct HeldWriter : HeldQueue {
    // Holds the queue that trimmed copies are written on.
    HeldWriter()
        : HeldQueue(plat::VideoEditorController::writingQueue())
    {
    }
    // Static, unlike the inherited finish, so tests can wait for the writing queue after the
    // HeldWriter is gone.
    static void finish()
    {
        plat::VideoEditorController::writingQueue().sync([] {});
    }
};

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // Errors go into an error_code, so a missing folder yields no names instead of throwing.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

bool busyWheelShows(PresentedPicker& screen)
{
    const auto& wheel = screen.picker->activityIndicator();
    // The wheel counts as shown only if it exists, is animating, and has a superview that is not
    // hidden.
    return wheel && wheel->isAnimating() && wheel->superview() && !wheel->superview()->isHidden();
}

}

TEST(ImagePickerController, WhileTheTrimmedCopyIsWrittenTheScreenKeepsTurningWithChooseOffAndAWheelTurning)
{
    fillAlbum();
    PresentedPicker screen(true);
    screen.tapRow(0);
    auto trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    auto& strip = *trim->trimView();
    // End handle to one second, so Choose writes a trimmed copy rather than copying the whole
    // movie.
    screen.dragHandle(strip, false, 1.0);
    screen.settle(0.2);
    EXPECT_FALSE(busyWheelShows(screen));
    {
        // Holds the writing queue so the copy stays waiting while the screen is examined.
        HeldWriter writer;
        screen.tapBar(true);
        EXPECT_TRUE(screen.picker->isHandingOut());
        bool posted = false;
        plat::RunLoop::main().post([&] { posted = true; });
        // The posted task runs in one turn of the main loop, so waiting for the copy does not
        // block it.
        plat::RunLoop::main().runOnce();
        EXPECT_TRUE(posted) << "the main loop turns while the copy is written";
        EXPECT_TRUE(screen.recorder->picked.empty());
        EXPECT_FALSE(trim->confirmItem()->isEnabled());
        EXPECT_EQ(whiteLettersOfRightButton(screen), 0) << "Choose is drawn off";
        ASSERT_TRUE(busyWheelShows(screen));
        // The wheel's phase before 0.2 s of settling; a different phase afterwards shows it
        // animating.
        const int phase = screen.picker->activityIndicator()->phase();
        screen.settle(0.2);
        EXPECT_NE(screen.picker->activityIndicator()->phase(), phase) << "the wheel turns";
        // Another Choose, or another pick, starts no second copy.
        screen.tapBar(true);
        // pickItemAtIndex refuses while a copy is under way.
        EXPECT_FALSE(screen.picker->pickItemAtIndex(1));
        writer.release();
        ASSERT_TRUE(lctest::pumpUntil([&] { return !screen.recorder->picked.empty(); }));
    }
    // The writer was released on leaving the block. Waiting on its queue lets any work still
    // queued finish before the final checks.
    HeldWriter::finish();
    screen.settle(0.2);
    ASSERT_EQ(screen.recorder->picked.size(), 1u);
    // Only one file is in the temporary directory, so the second Choose made no copy.
    EXPECT_EQ(namesIn(plat::temporaryDirectory()).size(), 1u) << "one copy";
    const double length = plat::Asset::createWithURL(*screen.recorder->picked[0][ImagePickerController::kMediaURLKey].stringValue())->duration().seconds();
    EXPECT_NEAR(length, 1.0, 0.1);
    EXPECT_FALSE(screen.picker->isHandingOut());
    EXPECT_FALSE(busyWheelShows(screen));
    // Handing out ends without closing the picker, so Choose comes back on.
    EXPECT_TRUE(trim->confirmItem()->isEnabled()) << "the screen is there until the delegate closes the picker";
    EXPECT_GT(whiteLettersOfRightButton(screen), 20);
}

namespace {

// Closes the picker on a pick, as the library does.
struct ClosingRecorder : PickRecorder {
    // Records the pick first, so it is counted even though the dismissal starts at once.
    void didFinishPickingMediaWithInfo(ImagePickerController& picker, const plat::Value& info) override
    {
        PickRecorder::didFinishPickingMediaWithInfo(picker, info);
        picker.dismissViewControllerAnimated(true);
    }
};

}

// A second tap on Choose, at once (a double tap) or up to 0.3 s later as
// the picker leaves, once the first pick has been handed out: one movie,
// whole or trimmed.
TEST(ImagePickerController, ChooseTappedTwiceHandsOutOneMovieWholeOrTrimmedWhileThePickerLeaves)
{
    fillAlbum();
    for (const bool trimmed : { false, true }) {
        // Second taps at once and at 0.05, 0.15 and 0.3 s, both with the whole movie and with a
        // one-second trim.
        for (const double apart : { 0.0, 0.05, 0.15, 0.3 }) {
            SCOPED_TRACE(std::string(trimmed ? "trimmed" : "whole") + ", " + std::to_string(apart) + " s apart");
            // A fresh screen each round, with a recorder that closes the picker on its pick.
            uitest::PresentedAlbumPicker<ClosingRecorder> screen(true);
            auto table = screen.picker->albumTableView();
            plat::TouchInjector fingers(*screen.window);
            fingers.tap(screen.centreOf(table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)), *table));
            screen.settle();
            auto trim = screen.picker->trimViewController();
            ASSERT_TRUE(trim);
            // Waits for the length so that Choose is on before it is tapped.
            ASSERT_TRUE(lctest::pumpUntil([&] { return !trim->isReadingLength(); }));
            screen.settle(0.1);
            if (trimmed) {
                screen.dragHandle(*trim->trimView(), false, 1.0);
                screen.settle(0.2);
            }
            auto& bar = *screen.picker->navigationBar();
            const auto choose = screen.centreOf(bar.rightButtonRect(), bar);
            fingers.tap(choose);
            if (apart > 0) {
                // The worst case: the copy written and handed out before the
                // second tap comes.
                HeldWriter::finish();
                // Runs the clock on for the gap; by then the first pick must already have been
                // handed out.
                screen.run(apart);
                ASSERT_EQ(screen.recorder->picked.size(), 1u);
            }
            fingers.tap(choose);
            // Waiting on the writing queue and settling twice lets any second copy be written and
            // handed out before the counts are checked.
            HeldWriter::finish();
            screen.settle();
            HeldWriter::finish();
            screen.settle();
            EXPECT_EQ(screen.recorder->picked.size(), 1u);
            EXPECT_EQ(namesIn(plat::temporaryDirectory()).size(), 1u) << "one copy";
            // The closing recorder's dismissal has finished, so nothing is presented over the
            // root.
            EXPECT_FALSE(screen.root->presentedViewController()) << "the picker has gone";
            // Empties the temporary directory so the next round's one-copy check counts only its
            // own file.
            for (const auto& name : namesIn(plat::temporaryDirectory()))
                std::filesystem::remove(plat::temporaryDirectory() / name);
        }
    }
}

TEST(ImagePickerController, CancelWhileTheCopyIsWrittenHandsNothingOutAndLeavesNothing)
{
    fillAlbum();
    PresentedPicker screen(true);
    // Cancelled while the copy waits to be written, and once it is written
    // but before it is handed out; the trimming screen's Cancel, then Escape.
    struct Case {
        const char* what;
        bool written;
        bool escape;
    };
    const Case cases[] = {
        { "waiting, Cancel", false, false },
        { "written, Cancel", true, false },
        { "written, Escape", true, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case starts from the list, so tapping row 0 opens the trimming screen again.
        screen.tapRow(0);
        ASSERT_TRUE(screen.picker->trimViewController());
        // Holds the writing queue, so the copy waits until the case releases it.
        HeldWriter writer;
        screen.tapBar(true);
        ASSERT_TRUE(screen.picker->isHandingOut());
        if (test.written) {
            writer.release();
            // In the written cases the copy exists before cancelling, so its removal afterwards is
            // what gets checked.
            HeldWriter::finish();
            EXPECT_EQ(namesIn(plat::temporaryDirectory()).size(), 1u) << "the copy is made, not yet handed out";
        }
        if (test.escape) {
            EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
        } else {
            auto& bar = *screen.picker->navigationBar();
            plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.leftButtonRect(), bar));
        }
        // Cancelling ends the handing out at once, before the writing queue has finished.
        EXPECT_FALSE(screen.picker->isHandingOut());
        // Releases the hold in the waiting case; in the written cases this second release does
        // nothing.
        writer.release();
        HeldWriter::finish();
        screen.settle();
        EXPECT_FALSE(screen.picker->trimViewController()) << "back at the list";
        EXPECT_FALSE(busyWheelShows(screen));
        EXPECT_TRUE(screen.recorder->picked.empty());
        EXPECT_EQ(screen.recorder->failed, 0);
        EXPECT_EQ(screen.recorder->cancelled, 0);
        // Whether cancelled before or after writing, the copy file is removed.
        EXPECT_EQ(namesIn(plat::temporaryDirectory()), std::vector<std::string> {}) << "nothing of the copy is left";
    }
    // The list's Cancel while a copy is under way leaves the picker, with
    // nothing handed out either.
    screen.picker->setAllowsEditing(false);
    {
        HeldWriter writer;
        // Editing was turned off just before, so the tap on row 0 starts the copy at once, while
        // the held writer keeps it waiting.
        screen.tapRow(0);
        ASSERT_TRUE(screen.picker->isHandingOut());
        // The list's right button cancels the picker while the copy is under way.
        screen.tapBar(true);
        EXPECT_EQ(screen.recorder->cancelled, 1);
    }
    // The writer was released on leaving the block. Once its queue drains, neither a pick nor a
    // copy remains.
    HeldWriter::finish();
    screen.settle();
    EXPECT_TRUE(screen.recorder->picked.empty());
    EXPECT_EQ(namesIn(plat::temporaryDirectory()), std::vector<std::string> {});
}

TEST(ImagePickerController, TheTrimmingScreenShowsAtOnceAndItsLengthAndFramesFillInFromOffTheMainLoop)
{
    fillAlbum();
    PresentedPicker screen(true);
    std::shared_ptr<plat::VideoTrimViewController> trim;
    {
        // Holding the decoding queue keeps the movie unopened while the screen is checked.
        HeldQueue decoder(plat::VideoTrimViewController::decodingQueue());
        auto table = screen.picker->albumTableView();
        plat::TouchInjector(*screen.window).tap(screen.centreOf(table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)), *table));
        screen.settle();
        trim = screen.picker->trimViewController();
        ASSERT_TRUE(trim) << "the screen shows before the movie is opened";
        EXPECT_TRUE(trim->isReadingLength());
        EXPECT_FALSE(trim->duration());
        EXPECT_EQ(trim->lengthLabel()->text().value_or(""), "");
        EXPECT_TRUE(trim->trimView()->frameImage(0).isEmpty()) << "no frame is decoded on the main loop";
        EXPECT_TRUE(trim->previewView()->image().isEmpty());
        EXPECT_TRUE(trim->isDecoding());
        EXPECT_FALSE(trim->confirmItem()->isEnabled()) << "nothing to choose before the length is known";
    }
    // The hold ends with the block; pumping until decoding stops lets the length and frames
    // arrive.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !trim->isDecoding(); }));
    // The length text reads as the chosen span of the whole, here all 4.0 seconds of 4.0.
    EXPECT_EQ(trim->lengthLabel()->text(), "0:04.0 of 0:04.0");
    EXPECT_TRUE(trim->confirmItem()->isEnabled()) << "Choose waits for no frame";
    // At least four frames fill the strip, and each must be decoded.
    ASSERT_GE(trim->trimView()->numberOfFrames(), 4u);
    for (std::size_t index = 0; index < trim->trimView()->numberOfFrames(); ++index)
        EXPECT_FALSE(trim->trimView()->frameImage(index).isEmpty()) << index;
    EXPECT_FALSE(trim->previewView()->image().isEmpty());
}

TEST(ImagePickerController, AMovieShowsTheLengthItsFileHoldsAndOneWithoutAPictureCannotBeChosen)
{
    // Skipped where ffmpeg is missing, since every movie here is made with it.
    if (!mediatest::commandExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    const auto album = plat::savedPhotosAlbumDirectory();
    std::filesystem::create_directories(album);
    const auto whole = lctest::testHome() / "whole.mov";
    // A six-second numbered movie from which the others are made.
    ASSERT_TRUE(mediatest::makeNumberedMovie(whole, 6, "0"));
    // Six seconds stated as sixty; six cut to about half its bytes; sound
    // only; six cut before its first frame's bytes.
    std::filesystem::copy_file(whole, album / "lying.mov");
    // The header states ten times the six seconds held: sixty.
    ASSERT_TRUE(mediatest::stateLongerThanHeld(album / "lying.mov", 10));
    ASSERT_TRUE(mediatest::cutShort(whole, album / "cut.mov", 0.5));
    ASSERT_TRUE(mediatest::ffmpegMakes("-f lavfi -i sine=d=3 -c:a aac", album / "sound.mov"));
    {
        // Whole, header first; then cut a few bytes into its data.
        ASSERT_TRUE(mediatest::cutShort(whole, album / "headless.mov", 1.0));
        // Reads the whole file to find the tag of its media data box.
        std::ifstream in(album / "headless.mov", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto data = bytes.find("mdat");
        ASSERT_NE(data, std::string::npos);
        // Truncated 16 bytes past the end of the "mdat" tag. The header survives, but the first
        // frame's data does not.
        std::filesystem::resize_file(album / "headless.mov", data + 4 + 16);
    }
    // Truncating the data leaves the header's stated six seconds intact.
    ASSERT_GT(plat::Asset::createWithURL(album / "headless.mov")->duration().seconds(), 5.0) << "its header still says six";
    // Ages set the rows: sound (1 minute) is row 0, cut is row 1, lying is row 2 and headless (4
    // minutes) is row 3.
    age(album / "headless.mov", 4);
    age(album / "lying.mov", 3);
    age(album / "cut.mov", 2);
    age(album / "sound.mov", 1);
    PresentedPicker screen(true);
    ASSERT_EQ(screen.picker->albumTableView()->numberOfRowsInSection(0), 4);
    // Waits until the lying movie's row has a length.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !screen.row(2).detailTextLabel()->text().value_or("").empty(); }));
    // Each row is read in turn: by the last, every one is.
    plat::VideoTrimViewController::decodingQueue().sync([] {});
    screen.settle(0.1);
    EXPECT_EQ(screen.row(2).detailTextLabel()->text(), "0:06") << "the list says what the file holds too";
    // What the trimming screen calls unreadable shows no length, as a file
    // that is no movie at all.
    EXPECT_EQ(screen.row(0).detailTextLabel()->text().value_or(""), "") << "sound only";
    EXPECT_EQ(screen.row(3).detailTextLabel()->text().value_or(""), "") << "no frame inside the file";
    screen.tapRow(3);
    ASSERT_TRUE(screen.picker->trimViewController());
    EXPECT_EQ(screen.picker->trimViewController()->lengthLabel()->text(), "This movie cannot be read.");
    screen.tapBar(false);

    screen.tapRow(2);
    auto trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    EXPECT_EQ(trim->lengthLabel()->text(), "0:06.0 of 0:06.0") << "not the minute the header states";
    EXPECT_TRUE(trim->confirmItem()->isEnabled());
    screen.tapBar(false);

    screen.tapRow(1);
    trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    // The cut movie's length is what its samples hold: more than one second, and less than 4.5 of
    // the six stated.
    ASSERT_TRUE(trim->duration());
    EXPECT_GT(*trim->duration(), 1.0);
    EXPECT_LT(*trim->duration(), 4.5) << "only the samples inside the file";
    // For the whole movie, the label shows the length as both span and total.
    EXPECT_EQ(trim->lengthLabel()->text(), plat::VideoTrimViewController::lengthText(*trim->duration(), *trim->duration()));
    // Its last second, as far as it holds, comes out that long.
    const double end = *trim->duration();
    // writeTrimmedCopy returns the copy's path or an error. This asks for the last second of the
    // held samples, from end − 1 to end.
    auto [copy, error] = plat::VideoEditorController::writeTrimmedCopy(album / "cut.mov", end - 1, end);
    ASSERT_TRUE(copy) << (error ? error->localizedDescription() : "");
    EXPECT_NEAR(plat::Asset::createWithURL(*copy)->duration().seconds(), 1.0, 0.1);
    // Removed so the temporary directory holds nothing from this check.
    std::filesystem::remove(*copy);
    screen.tapBar(false);

    screen.tapRow(0);
    trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    EXPECT_EQ(trim->lengthLabel()->text(), "This movie cannot be read.") << "a movie without a picture has nothing to trim";
    EXPECT_FALSE(trim->confirmItem()->isEnabled());
    EXPECT_EQ(whiteLettersOfRightButton(screen), 0);
    // Choose on the sound-only movie is off, so tapping it hands nothing out.
    screen.tapBar(true);
    EXPECT_TRUE(screen.recorder->picked.empty());
}

TEST(ImagePickerController, AFrameLargerThanTheEncoderTakesIsRefusedATrimNamingTheFileButComesInWhole)
{
    if (!mediatest::commandExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    const auto album = plat::savedPhotosAlbumDirectory();
    std::filesystem::create_directories(album);
    // 513 × 272 macroblocks: one column more than H.264's highest level holds.
    ASSERT_TRUE(mediatest::ffmpegMakes("-f lavfi -i color=c=blue:s=8208x4352:r=10:d=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p",
        album / "huge.mov"));
    PresentedPicker screen(true);
    screen.tapRow(0);
    auto trim = screen.picker->trimViewController();
    ASSERT_TRUE(trim);
    ASSERT_TRUE(trim->duration());
    // Half the movie, so Choose must encode a trimmed copy, which cannot be done at this frame
    // size.
    trim->setRange(0, *trim->duration() / 2);
    screen.tapBar(true);
    // Pumping ends when handing out stops, which here comes with the failure.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !screen.picker->isHandingOut(); }, 60));
    screen.settle(0.1);
    // The trim fails: the delegate hears one failure and no pick.
    EXPECT_TRUE(screen.recorder->picked.empty());
    ASSERT_EQ(screen.recorder->failed, 1);
    const auto said = screen.recorder->failure->localizedDescription();
    EXPECT_NE(said.find("huge.mov cannot be trimmed"), std::string::npos) << said;
    // The error names the file, not the folder it sits in.
    EXPECT_EQ(said.find(album.string()), std::string::npos) << "the file by its name, not its path: " << said;
    // No partial copy is left behind.
    EXPECT_EQ(namesIn(plat::temporaryDirectory()), std::vector<std::string> {});

    // Chosen whole, it is copied, not encoded.
    trim->setRange(0, *trim->duration());
    screen.tapBar(true);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !screen.recorder->picked.empty(); }, 60));
    EXPECT_EQ(plat::readFile(*screen.recorder->picked[0][ImagePickerController::kMediaURLKey].stringValue()), plat::readFile(album / "huge.mov"));
}
