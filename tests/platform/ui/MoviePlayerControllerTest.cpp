/*
 * Tests the movie player screen and its controller against small movies written by a test helper.
 * It covers thumbnails at given times, playback that follows a virtual clock while frames decode
 * off the main thread, and on-screen controls that show for a while after a tap. It also checks
 * the finish notification and its reason. PresentedPlayer presents a player over a window's root,
 * records each finish reason in order, and waits for the first frame or a failure before the test
 * continues. Other cases check that a movie ends once however Done and Escape race its end, that
 * an unplayable file leaves with an alert, and that frames arrive scaled to the screen.
 */
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/MoviePlayerControlsView.hpp"
#include "platform/ui/MoviePlayerViewController.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/platform/ui/PresentedScreens.hpp"
#include "tests/platform/ui/TestImages.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

using plat::MoviePlayerController;
using plat::MoviePlayerViewController;

namespace {

// Writes a silent test movie before each test. The tests below expect it to last about one second
// at 320 × 180.
struct MovieFixture : ::testing::Test {
    std::filesystem::path movie = lctest::testHome() / "clip.m4v";
    MovieFixture()
    {
        mediatest::TestMovie recipe;
        recipe.audioBuffers = 0;
        EXPECT_TRUE(mediatest::writeTestMovie(movie, recipe));
    }
};

// Compares every seventh pixel in each direction, which is enough to tell two different frames
// apart. Images of different sizes never match.
bool samePixels(const plat::Image& a, const plat::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    for (int y = 0; y < a.pixelHeight(); y += 7)
        for (int x = 0; x < a.pixelWidth(); x += 7)
            if (!(a.pixelAt(x, y) == b.pixelAt(x, y)))
                return false;
    return true;
}

}

TEST_F(MovieFixture, ThumbnailsAreTheFramesShowingAtTheirTimes)
{
    auto player = std::make_shared<MoviePlayerController>(movie);
    EXPECT_NEAR(player->duration(), 1.0, 0.05);
    EXPECT_EQ(player->naturalSize().width, 320);
    // At time 0 the nearest key frame is taken. At 5 seconds, past the one-second end, the last
    // frame is expected.
    auto start = player->thumbnailImageAtTime(0, MoviePlayerController::TimeOption::NearestKeyFrame);
    auto half = player->thumbnailImageAtTime(0.5, MoviePlayerController::TimeOption::Exact);
    auto past = player->thumbnailImageAtTime(5, MoviePlayerController::TimeOption::NearestKeyFrame);
    ASSERT_EQ(start.pixelWidth(), 320);
    ASSERT_EQ(half.pixelHeight(), 180);
    EXPECT_FALSE(samePixels(start, half));
    EXPECT_FALSE(past.isEmpty()) << "past the end: the last frame";

    // A missing file gives an empty image rather than an error.
    auto missing = std::make_shared<MoviePlayerController>(lctest::testHome() / "none.m4v");
    EXPECT_TRUE(missing->thumbnailImageAtTime(1, MoviePlayerController::TimeOption::NearestKeyFrame).isEmpty());
}

TEST_F(MovieFixture, APresentedPlayerPlaysOnTheClockShowsItsFramesAndLeavesAtTheEnd)
{
    uitest::ScreenWindow scene;
    auto& root = scene.root;
    root->view()->setFrame(scene.window->bounds());
    int finished = 0;
    auto screen = std::make_shared<MoviePlayerViewController>(movie);
    // The observer is scoped, so it is removed when the test ends. Only notifications from this
    // screen's player are counted.
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        MoviePlayerController::kPlaybackDidFinishNotification, screen->moviePlayer().get(), [&](const plat::Notification& note) {
            ++finished;
            // Reason 0 is the movie playing to its end, as opposed to the user leaving.
            EXPECT_EQ(note.userInfo[MoviePlayerController::kPlaybackDidFinishReasonUserInfoKey].integerValue(), 0);
        }));
    root->presentViewController(screen, false);
    auto& player = *screen->moviePlayer();
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Playing);
    // Decoded off the main thread: the clock runs from the first frame shown.
    ASSERT_TRUE(lctest::pumpUntil([&] { return player.isShowingFrame(); }));

    // Runs the scene for the given seconds in steps of 1/48 second, half a frame at 24 frames a
    // second.
    auto advance = [&](double seconds) { scene.run(seconds, 1.0 / 48); };
    advance(0.5);
    // The tolerance allows one frame at 24 frames a second.
    EXPECT_NEAR(player.currentPlaybackTime(), 0.5, 1.0 / 24 + 1e-6);
    auto shown = plat::Compositor::snapshot(*scene.window, 1);
    auto frame = player.thumbnailImageAtTime(player.currentPlaybackTime(), MoviePlayerController::TimeOption::Exact);
    // The 320 × 180 picture fits the 480 × 320 screen at 1.5 times, centred.
    auto onScreen = shown.pixelAt(240, 160);
    auto inFrame = frame.pixelAt(160, 90);
    // A dark pixel would match black bars as well, so the comparison needs a lit one.
    ASSERT_GT(int(inFrame.red) + inFrame.green + inFrame.blue, 60) << "a lit pixel of the pattern";
    EXPECT_NEAR(onScreen.red, inFrame.red, 24);
    EXPECT_NEAR(onScreen.green, inFrame.green, 24);
    EXPECT_NEAR(onScreen.blue, inFrame.blue, 24);
    // y = 5 lies inside the 25-point bar above the picture.
    EXPECT_EQ(shown.pixelAt(240, 5), (plat::Image::Pixel { 0, 0, 0, 255 })) << "black bars above the picture";

    player.pause();
    double pausedAt = player.currentPlaybackTime();
    advance(2);
    // While paused, two seconds of clock leave the playback time exactly where it was.
    EXPECT_EQ(player.currentPlaybackTime(), pausedAt);
    EXPECT_EQ(finished, 0);
    player.play();
    advance(1);
    // Resumed at about 0.5 seconds, one more second passes the end and posts the finish exactly
    // once.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Stopped);
    // A further second gives the screen time to dismiss itself.
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the player went away by itself";
}

namespace {

// A player presented full screen over a plain root, as the review screen
// presents it.
struct PresentedPlayer : uitest::ScreenWindow {
    std::shared_ptr<MoviePlayerViewController> screen;
    std::vector<std::int64_t> reasons;
    plat::ScopedObserver observer;

    explicit PresentedPlayer(const std::filesystem::path& movie)
    {
        root->view()->setFrame(window->bounds());
        screen = std::make_shared<MoviePlayerViewController>(movie);
        // Observes only this player's finish notifications and keeps each reason in the order it
        // came.
        observer = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
            MoviePlayerController::kPlaybackDidFinishNotification, screen->moviePlayer().get(),
            [this](const plat::Notification& note) {
                reasons.push_back(note.userInfo[MoviePlayerController::kPlaybackDidFinishReasonUserInfoKey].integerValue());
            }));
        root->presentViewController(screen, false);
        // Decoded off the main thread: the clock runs from the first frame
        // shown, or from the failure to show one.
        EXPECT_TRUE(lctest::pumpUntil([&] { return screen->moviePlayer()->isShowingFrame() || !reasons.empty(); }));
    }
    void advance(double seconds) { run(seconds, 1.0 / 48); }
    // The centre of a view in window coordinates, where injected touches land.
    plat::Point onScreen(const plat::View& view) const { return view.convertPointToView(view.bounds().center(), nullptr); }
};

// The user-exit reason as the integer carried by the finish notification, for comparison with
// recorded reasons.
constexpr std::int64_t kUserExited = std::int64_t(MoviePlayerController::FinishReason::UserExited);

// Ten seconds: long enough to be left before it ends.
struct LongMovieFixture : ::testing::Test {
    std::filesystem::path movie = lctest::testHome() / "long.m4v";
    LongMovieFixture()
    {
        mediatest::TestMovie recipe;
        recipe.audioBuffers = 0;
        // 240 frames at 24 frames a second make the ten seconds shown as "-0:10".
        recipe.frames = 240;
        EXPECT_TRUE(mediatest::writeTestMovie(movie, recipe));
    }
};

}

TEST_F(LongMovieFixture, ATapShowsTheControlsForAWhileAndDoneEndsPlaybackAsTheUsersChoice)
{
    PresentedPlayer scene(movie);
    auto& player = *scene.screen->moviePlayer();
    ASSERT_EQ(player.controlStyle(), MoviePlayerController::ControlStyle::Fullscreen);
    auto controls = player.controlsView();
    ASSERT_TRUE(controls);
    ASSERT_TRUE(controls->doneButton()) << "full screen: Done";
    EXPECT_FALSE(controls->isShowing());
    plat::TouchInjector touches(*scene.window);

    // A tap on the picture brings the bar and play/pause; they go by themselves.
    scene.advance(0.25);
    // (240, 160) is the screen centre, inside the picture and clear of the control bar.
    touches.tap({ 240, 160 });
    EXPECT_TRUE(controls->isShowing());
    auto shot = plat::Compositor::snapshot(*scene.window, 1);
    const plat::Rect done = controls->doneButton()->convertRectToView(controls->doneButton()->bounds(), nullptr);
    EXPECT_LT(done.maxY(), 50) << "in the bar across the top";
    // At least a third of Done's area must match its fill colour, showing the button was drawn.
    EXPECT_GT(uitest::pixelsLike(shot, done, plat::Color::withRed(0.2, 0.35, 0.7)), int(done.width() * done.height() / 3));
    EXPECT_GT(uitest::pixelsLike(shot, { 0, 0, 480, 44 }, plat::Color::whiteColor()), 60) << "the words and the position";
    EXPECT_EQ(controls->playPauseButton()->titleForState(plat::Control::Normal), "\u275A\u275A") << "playing: pause offered";
    EXPECT_EQ(controls->elapsedLabel()->text(), "0:00");
    EXPECT_EQ(controls->remainingLabel()->text(), "-0:10");
    // One second before the show duration runs out, the controls are still up.
    scene.advance(plat::MoviePlayerControlsView::kShowDuration - 1);
    EXPECT_TRUE(controls->isShowing());

    // Play/pause pauses and keeps the controls up; a tap on the picture hides them.
    touches.tap(scene.onScreen(*controls->playPauseButton()));
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Paused);
    EXPECT_EQ(controls->playPauseButton()->titleForState(plat::Control::Normal), "\u25B6");
    scene.advance(plat::MoviePlayerControlsView::kShowDuration - 1);
    EXPECT_TRUE(controls->isShowing());
    touches.tap({ 240, 160 });
    EXPECT_FALSE(controls->isShowing());
    // Once hidden by a tap, the controls stay hidden, so no timer brings them back.
    scene.advance(plat::MoviePlayerControlsView::kShowDuration + 1);
    EXPECT_FALSE(controls->isShowing());
    EXPECT_TRUE(scene.reasons.empty()) << "paused, the movie has not ended";

    // Shown again, Done leaves: the user's exit, and the screen goes.
    touches.tap({ 240, 160 });
    touches.tap(scene.onScreen(*controls->doneButton()));
    // Done ends playback with the user-exit reason and stops the player.
    EXPECT_EQ(scene.reasons, (std::vector<std::int64_t> { kUserExited }));
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Stopped);
    scene.advance(1);
    EXPECT_EQ(scene.root->presentedViewController(), nullptr);
    // The later dismissal posts no second finish.
    EXPECT_EQ(scene.reasons.size(), 1u);
}

TEST_F(LongMovieFixture, EscapeIsDoneAndAMovieThatCannotPlayIsAnAlertAndLeaves)
{
    {
        PresentedPlayer scene(movie);
        scene.advance(0.25);
        // Escape acts as Done: it returns true and posts the user-exit reason.
        EXPECT_TRUE(plat::pressEscapeKey(*scene.window));
        EXPECT_EQ(scene.reasons, (std::vector<std::int64_t> { kUserExited }));
        scene.advance(1);
        EXPECT_EQ(scene.root->presentedViewController(), nullptr);
        EXPECT_FALSE(plat::pressEscapeKey(*scene.window)) << "nothing in front to leave";
        EXPECT_EQ(plat::AlertView::topAlert(), nullptr);
    }

    auto broken = lctest::testHome() / "broken.m4v";
    // A file of plain text that cannot be read as a movie.
    std::ofstream(broken) << "not a movie";
    // The constructor's wait ends on the failure, since no frame will ever show.
    PresentedPlayer scene(broken);
    scene.advance(1);
    EXPECT_EQ(scene.reasons, (std::vector<std::int64_t> { std::int64_t(MoviePlayerController::FinishReason::PlaybackError) }));
    EXPECT_EQ(scene.root->presentedViewController(), nullptr) << "back where it was started";
    auto alert = plat::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), MoviePlayerViewController::kCannotPlayTitle);
    EXPECT_EQ(alert->message(), MoviePlayerViewController::kCannotPlayMessage);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    // Dismissed without animation, so no alert is left on screen when the test ends.
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(MovieFixture, DoneTappedAsTheMovieEndsEndsItOnceAndTheScreenGoesOnce)
{
    // The one-second movie ends while the controls show; Done is tapped at
    // moments around its end, inside the screen's leaving too.
    for (double late : { 0.0, 0.1, 0.25 }) {
        SCOPED_TRACE(late);
        PresentedPlayer scene(movie);
        auto& player = *scene.screen->moviePlayer();
        auto controls = player.controlsView();
        ASSERT_TRUE(controls);
        plat::TouchInjector touches(*scene.window);
        scene.advance(0.8);
        touches.tap({ 240, 160 });
        ASSERT_TRUE(controls->isShowing());
        const plat::Point done = scene.onScreen(*controls->doneButton());
        // Steps the clock by hand 1/48 second at a time until the finish arrives, so the end is
        // pinned down before Done is tapped.
        ASSERT_TRUE(lctest::pumpUntil([&] {
            scene.clock.advance(1.0 / 48);
            return !scene.reasons.empty();
        }));
        ASSERT_EQ(scene.reasons, (std::vector<std::int64_t> { 0 })) << "the movie has ended";
        scene.advance(late);
        // Done and Escape both come after the end, up to a quarter second into the screen's
        // leaving. Neither may add a reason or dismiss a second time.
        touches.tap(done);
        plat::pressEscapeKey(*scene.window);
        scene.advance(1);
        EXPECT_EQ(scene.reasons, (std::vector<std::int64_t> { 0 })) << "ended once, by the movie";
        EXPECT_EQ(scene.root->presentedViewController(), nullptr);
    }
}

TEST(MoviePlayerController, FramesAreDecodedOffTheMainThreadAndHandedOverAtTheSizeShown)
{
    // Larger than the 480 × 320 screen it plays on.
    const auto movie = lctest::testHome() / "large.m4v";
    mediatest::TestMovie recipe;
    recipe.width = 1280;
    recipe.height = 720;
    recipe.audioBuffers = 0;
    ASSERT_TRUE(mediatest::writeTestMovie(movie, recipe));

    // A huge movie's frame takes most of a second to decode: meanwhile the
    // player is up and the main loop turns.
    lctest::HeldQueue held(MoviePlayerController::decodingQueue());
    uitest::ScreenWindow scene;
    scene.root->view()->setFrame(scene.window->bounds());
    auto screen = std::make_shared<MoviePlayerViewController>(movie);
    scene.root->presentViewController(screen, false);
    auto& player = *screen->moviePlayer();
    scene.run(0.5, 1.0 / 48);
    EXPECT_EQ(scene.root->presentedViewController(), screen);
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Playing);
    EXPECT_FALSE(player.isShowingFrame());
    // An empty layer shows that the main thread did not decode a frame itself while the queue was
    // held.
    EXPECT_TRUE(player.view()->layer()->contents().isEmpty()) << "no frame decoded on the main thread";

    held.release();
    ASSERT_TRUE(lctest::pumpUntil([&] { return player.isShowingFrame(); }));
    // 1280 × 720 fits 480 wide at a scale of 0.375, and 720 × 0.375 = 270, so frames arrive at 480
    // × 270.
    EXPECT_EQ(player.view()->layer()->contents().pixelSize(), (plat::Size { 480, 270 })) << "scaled to the screen";
    // Frames come from another thread: the clock moves on while they do, as
    // long as they keep coming.
    EXPECT_TRUE(lctest::pumpUntil([&] {
        // Each pass moves the clock 1/48 second and pumps, until the player stops at its end.
        scene.clock.advance(1.0 / 48);
        return player.playbackState() == MoviePlayerController::PlaybackState::Stopped;
    })) << "played to its end";
}
