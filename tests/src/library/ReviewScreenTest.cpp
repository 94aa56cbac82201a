// The review screen of one clip: poster, player, slate, action sheet, mail,
// and the background-task bookkeeping of uploads.

#include "src/library/VideoViewController.hpp"

#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ThumbNailViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/MoviePlayerControlsView.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/ui/TestImages.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// What the recording road writes for a take.
const char* kRecordedSettings = R"({"aspect":"2.40:1","lens":"50mm","filter":"FILTER: PARIS","expMode":"EXP:AUTO",)"
                                R"("focusMode":"AF:TAP","ISO":"ISO 400","fps":"24fps","wbMode":"WB:LOCK","title":"My Framewick Video"})";

// review() builds the library, navigation controller, window and screen, and keeps them in fields
// that the helpers and tests share. TearDown puts mail back to sendable and dismisses any alert
// still up, so the next test starts clean.
class ReviewScreenTest : public ::testing::Test {
protected:
    // The review screen pushed over the library, as a tap in the grid does.
    std::shared_ptr<VideoViewController> review(const std::filesystem::path& clip, bool withItsStill = true)
    {
        // Each call replaces all four fields. This is why one test can call review() a second time
        // and get a fresh stack.
        library = std::make_shared<ThumbNailViewController>();
        navigation = std::make_shared<plat::NavigationController>(library);
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        // The library is shown and settled first, so the push below starts from a visible root.
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        settle(clock);
        // The poster passed in is an empty Image, so what the screen shows must come from decoding
        // the clip.
        screen = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
            ClipFiles::fileURLStringForPath(clip));
        navigation->pushViewController(screen, true);
        settle(clock);
        // A test that holds the still queue passes false, so it can look at the screen before the
        // still arrives.
        if (withItsStill)
            waitForStills();
        return screen;
    }

    void pressSheetButton(int index)
    {
        // The press is made on the bar item directly, without a touch.
        screen->navigationItem()->rightBarButtonItem()->press();
        auto sheet = plat::ActionSheet::topSheet();
        // An ASSERT inside a void helper returns only from the helper, and the calling test goes
        // on.
        ASSERT_TRUE(sheet);
        sheet->pressButtonAtIndex(index);
        settle(clock);
    }

    static std::vector<std::filesystem::path> outbox()
    {
        std::vector<std::filesystem::path> drafts;
        // With an error_code, a missing outbox folder gives an empty list instead of an exception.
        std::error_code error;
        for (std::filesystem::directory_iterator it(plat::MailComposeViewController::outboxDirectory(), error), end;
             !error && it != end; ++it)
            drafts.push_back(it->path());
        return drafts;
    }

    void TearDown() override
    {
        // Undoes the one test that turns mail off.
        plat::MailComposeViewController::setCanSendMail(true);
        // Index 0 is each alert's only or first button, and dismissal is not animated.
        for (auto& alert : plat::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    // Every settle in this fixture moves this clock, not real time.
    lctest::VirtualClock clock;
    std::shared_ptr<ThumbNailViewController> library;
    std::shared_ptr<plat::NavigationController> navigation;
    std::shared_ptr<plat::Window> window;
    std::shared_ptr<VideoViewController> screen;
};

}

TEST_F(ReviewScreenTest, ShowsThePosterAtOneSecondAndPlaysTheClipFullScreen)
{
    // The settings JSON becomes the clip's description item. writeClip writes two seconds of video
    // at 320 × 180.
    auto clip = writeClip("Framewick0101120000.m4v", std::string(kRecordedSettings));
    review(clip);
    // The expected title is "My Video", not the "title" value in the settings JSON.
    EXPECT_EQ(screen->title(), "My Video");
    EXPECT_EQ(screen->videoImage().pixelSize(), (plat::Size { 320, 180 }));
    EXPECT_EQ(screen->videoImageView()->contentMode(), plat::View::ContentMode::ScaleAspectFit);
    // The small image view gets the same full-size still as the main one.
    EXPECT_EQ(screen->smallVideoImageView()->image().pixelSize(), (plat::Size { 320, 180 }));
    // Every sharing road is in place.
    EXPECT_TRUE(screen->filterButton()->isEnabled());
    EXPECT_TRUE(screen->facebookButton()->isEnabled());
    EXPECT_TRUE(screen->twitterButton()->isEnabled());
    EXPECT_TRUE(screen->vimeoButton()->isEnabled());
    EXPECT_TRUE(screen->youTubeButton()->isEnabled());

    // Sending the control event skips hit testing, so only the action itself is under test.
    screen->playButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock, 0.5);
    auto player = std::dynamic_pointer_cast<FramewickMoviePlayerViewController>(screen->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->moviePlayer()->contentURL(), clip);
    EXPECT_TRUE(player->moviePlayer()->allowsAirPlay());
    EXPECT_EQ(player->moviePlayer()->controlStyle(), plat::MoviePlayerController::ControlStyle::Fullscreen);
    EXPECT_EQ(player->moviePlayer()->scalingMode(), plat::MoviePlayerController::ScalingMode::AspectFit);
    // Playing switches the shared audio session to the playback category.
    EXPECT_EQ(plat::AudioSession::sharedInstance().category(), plat::AudioSession::kCategoryPlayback);
    EXPECT_EQ(player->moviePlayer()->playbackState(), plat::MoviePlayerController::PlaybackState::Playing);
    // Decoded off the main loop: it plays from its first frame shown.
    ASSERT_TRUE(lctest::pumpUntil([&] { return player->moviePlayer()->isShowingFrame(); }));
    // The two-second clip ends and the player goes away by itself.
    settle(clock, 4);
    // Four virtual seconds outlast the two-second clip.
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(ReviewScreenTest, TheSlateFlipsInWithTheRecordedSettingsAndFlipsBack)
{
    // The settings JSON supplies every slate field except quality.
    review(writeClip("Framewick0101120000.m4v", std::string(kRecordedSettings)));
    EXPECT_TRUE(screen->slateView()->isHidden());
    screen->slateButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    // Labels are filled the moment the button is pressed, before any animation runs. ISO, aspect
    // and filter show bare, while WB, fps and lens get a prefix.
    EXPECT_EQ(screen->ISOLabel()->text(), "ISO 400");
    EXPECT_EQ(screen->WBLabel()->text(), "White Balance: WB:LOCK");
    EXPECT_EQ(screen->FPSLabel()->text(), "Frame Rate: 24fps");
    // No quality key was recorded, so this label is empty without any prefix.
    EXPECT_EQ(screen->QualityLabel()->text(), "");
    EXPECT_EQ(screen->AspectLabel()->text(), "2.40:1");
    EXPECT_EQ(screen->FilterLabel()->text(), "FILTER: PARIS");
    EXPECT_EQ(screen->LensLabel()->text(), "Lens: 50mm");
    EXPECT_TRUE(screen->noSettingsLabel()->isHidden());
    EXPECT_FALSE(screen->slateView()->isHidden());
    // At 0.45 s the half-second flip has not finished. Four more turns of 0.05 bring it to 0.65 s,
    // past the end.
    clock.advance(0.45);
    plat::RunLoop::main().runOnce();
    EXPECT_FALSE(VideoViewController::isSlateShown()) << "the flip lasts half a second";
    settle(clock, 0.2);
    EXPECT_TRUE(VideoViewController::isSlateShown());
    // Once the slate is shown, the video panel is hidden.
    EXPECT_TRUE(screen->videoView()->isHidden());

    // The same button flips back.
    screen->slateButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    // Flipping back unhides the video panel at once. The slate stays marked as shown until the
    // flip has run.
    EXPECT_FALSE(screen->videoView()->isHidden());
    settle(clock, 0.6);
    EXPECT_FALSE(VideoViewController::isSlateShown());
    EXPECT_TRUE(screen->slateView()->isHidden());
}

TEST_F(ReviewScreenTest, TheSlateReadsOnlyADescriptionThatIsAJsonObject)
{
    // Not an object: skipped, the labels keep what the object gave. A
    // missing key shows empty after its prefix.
    mediatest::TestMovie movie;
    // The frame count is left at the movie's default. Only the metadata matters here.
    movie.audioBuffers = 0;
    // One description item and one "title" item, both holding JSON objects. Only the description
    // should reach the labels.
    movie.metadata = {
        { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, R"({"ISO":"ISO 800","fps":"25fps"})" },
        { plat::kMetadataKeySpaceCommon, "title", R"({"ISO":"from the wrong item"})" },
    };
    const auto clip = plat::documentsDirectory() / "Framewick0101120000.m4v";
    ASSERT_TRUE(mediatest::writeTestMovie(clip, movie));
    // Checking that both items are in the file shows the title item is ignored by the reader, and
    // was not dropped by the writer.
    ASSERT_EQ(plat::Asset::createWithURL(clip)->commonMetadata().size(), 2u) << "both items are in the file";
    review(clip);
    // Called again by hand, on a screen that has already read its slate.
    screen->readSlate();
    EXPECT_EQ(screen->ISOLabel()->text(), "ISO 800");
    EXPECT_EQ(screen->FPSLabel()->text(), "Frame Rate: 25fps");
    EXPECT_EQ(screen->LensLabel()->text(), "Lens: ");
    // No "aspect" key, and aspect has no prefix, so the label is fully empty. Lens keeps its
    // prefix with nothing after it.
    EXPECT_EQ(screen->AspectLabel()->text(), "");

    // A clip whose description is not an object leaves the labels alone.
    mediatest::TestMovie listMovie = movie;
    // A JSON array in the description, with the rest of the movie unchanged.
    listMovie.metadata = { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, R"(["ISO 100"])" } };
    const auto other = plat::documentsDirectory() / "Framewick0101120500.m4v";
    ASSERT_TRUE(mediatest::writeTestMovie(other, listMovie));
    // This screen is never pushed. view() loads it so its labels exist, and readSlate() is then
    // called on it directly.
    auto secondScreen = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
        ClipFiles::fileURLStringForPath(other));
    secondScreen->view();
    // A known text beforehand shows that readSlate() left the label untouched.
    secondScreen->ISOLabel()->setText(std::string("as before"));
    secondScreen->readSlate();
    EXPECT_EQ(secondScreen->ISOLabel()->text(), "as before");
}

TEST_F(ReviewScreenTest, DeleteRemovesClipAndPosterTellsTheLibraryOnceAndGoesBack)
{
    // Runs twice on one fixture. Each pass uses its own clip name, and review() replaces the stack
    // from the earlier pass.
    for (bool posterMade : { true, false }) {
        SCOPED_TRACE(posterMade ? "with a poster" : "without a poster");
        const auto clip = writeClip(posterMade ? "Framewick0101120000.m4v" : "Framewick0101120500.m4v");
        const auto poster = ClipFiles::posterPathForClip(clip);
        if (posterMade)
            writeBytes(poster, "poster");
        review(clip);
        int reloads = 0;
        // The observer ends with each pass, so reloads counts only this pass's notifications.
        plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
            "ReloadThumbs", [&](const plat::Notification&) { ++reloads; }));
        // The comma expression presses the bar item and then reads back the sheet it raised.
        auto sheet = (screen->navigationItem()->rightBarButtonItem()->press(), plat::ActionSheet::topSheet());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Delete This Video");
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Open With...");
        EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Save to camera roll");
        EXPECT_EQ(sheet->buttonTitleAtIndex(3), "Cancel");
        EXPECT_EQ(sheet->actionSheetStyle(), plat::ActionSheet::Style::BlackTranslucent);
        sheet->pressButtonAtIndex(0);
        settle(clock);
        // The library may have been making the clip's poster meanwhile.
        librarytest::waitForPosters();
        // These checks come after the poster queue drains, so a poster written late would show up
        // here as a failure.
        EXPECT_FALSE(std::filesystem::exists(clip));
        EXPECT_FALSE(std::filesystem::exists(poster));
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(navigation->topViewController(), library);
        // The library's list is read again when it reappears, so the deleted clip is gone from it.
        EXPECT_EQ(library->videoNames().size(), 0u) << "the library lists again as it shows";
    }
}

TEST_F(ReviewScreenTest, TapsOnTheActionButtonAndOnTheSheetCancelThenDeleteTheClip)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    const auto poster = ClipFiles::posterPathForClip(clip);
    writeBytes(poster, "poster");
    review(clip);
    int reloads = 0;
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        "ReloadThumbs", [&](const plat::Notification&) { ++reloads; }));
    // Every step in this test goes through real touch positions, not direct calls.
    plat::TouchInjector fingers(*window);
    const auto bar = navigation->navigationBar();
    // Bar button rects are in bar coordinates, converted here to window coordinates for tapping.
    const auto actionButton = bar->convertPointToView(bar->rightButtonRect().center(), nullptr);
    const auto backButton = bar->convertPointToView(bar->leftButtonRect().center(), nullptr);
    auto openSheet = [&] {
        fingers.tap(actionButton);
        settle(clock);
        return plat::ActionSheet::topSheet();
    };
    auto tapButton = [&](const plat::ActionSheet& sheet, int index) {
        // at() throws if the index is past the sheet's buttons, instead of tapping an undefined
        // spot.
        fingers.tap(sheet.convertPointToView(sheet.buttonRects().at(std::size_t(index)).center(), nullptr));
        settle(clock);
    };

    auto sheet = openSheet();
    ASSERT_TRUE(sheet);
    // The screen behind the sheet takes no touch: Back stays where it is.
    fingers.tap(backButton);
    settle(clock);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(sheet->isVisible());
    {
        // The capture is scoped to the cancel tap only.
        plat::LogCapture log;
        tapButton(*sheet, sheet->cancelButtonIndex());
        EXPECT_TRUE(log.contains("Delete sheet cancelled"));
    }
    EXPECT_FALSE(sheet->isVisible());
    // Cancel leaves the clip on disk.
    EXPECT_TRUE(std::filesystem::exists(clip));

    sheet = openSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->buttonTitleAtIndex(0), "Delete This Video");
    tapButton(*sheet, 0);
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_FALSE(std::filesystem::exists(poster));
    // The delete tells the library exactly once, even though the sheet was opened twice.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(navigation->topViewController(), library);
    EXPECT_FALSE(plat::ActionSheet::topSheet());
}

TEST_F(ReviewScreenTest, AnUnreadableClipOpensAndCanBeDeleted)
{
    const auto clip = plat::documentsDirectory() / "Framewick0101120000.m4v";
    // A few text bytes that do not decode as a movie.
    writeBytes(clip, "cut short");
    review(clip);
    // The screen falls back to the library's unreadable-clip picture and keeps its size.
    EXPECT_EQ(screen->videoImage().pixelSize(), ThumbNailViewController::unreadableClipImage().pixelSize());
    const auto slate = screen->slateButton()->convertPointToView(screen->slateButton()->bounds().center(), nullptr);
    plat::TouchInjector(*window).tap(slate);
    // 0.6 s covers the half-second flip.
    settle(clock, 0.6);
    EXPECT_TRUE(VideoViewController::isSlateShown());
    // Not a blank panel: it says there is nothing to show.
    EXPECT_FALSE(screen->noSettingsLabel()->isHidden());
    EXPECT_EQ(screen->noSettingsLabel()->text(), VideoViewController::kNoSettingsText);
    // A snapshot at scale 1 of the window. More than 60 white pixels inside the label's rect show
    // the words were actually drawn.
    const auto shot = plat::Compositor::snapshot(*window, 1);
    const auto words = screen->noSettingsLabel()->convertRectToView(screen->noSettingsLabel()->bounds(), nullptr);
    EXPECT_GT(uitest::pixelsLike(shot, words, plat::Color::whiteColor()), 60);
    // Flips the slate back before the delete goes through the sheet.
    screen->returnView();
    settle(clock, 0.6);
    pressSheetButton(0);
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_EQ(navigation->topViewController(), library);
}

TEST_F(ReviewScreenTest, PlayOnAnUnreadableClipSaysSoInAnAlertAndSitsClearOfTheWord)
{
    const auto clip = plat::documentsDirectory() / "Framewick0101120000.m4v";
    writeBytes(clip, "cut short");
    review(clip);
    // The button stays on the poster, but not over the word "unreadable".
    const auto play = screen->playButton()->frame();
    // The unreadable picture draws its word inside this frame.
    const auto word = ThumbNailViewController::kUnreadableWordFrame;
    // PLAY must lie wholly below the word or wholly above it, and must not overlap it.
    EXPECT_TRUE(play.y() >= word.maxY() || play.maxY() <= word.y()) << play.y() << ".." << play.maxY();
    // Moving PLAY must still keep it inside the video panel.
    EXPECT_LE(play.maxY(), screen->videoView()->bounds().height());

    // A tap where PLAY is drawn: no player, an alert with OK that goes away.
    const auto center = screen->playButton()->convertPointToView(screen->playButton()->bounds().center(), nullptr);
    plat::TouchInjector(*window).tap(center);
    settle(clock, 0.5);
    // No player comes up for a clip that cannot be read.
    EXPECT_FALSE(screen->presentedViewController());
    auto alert = plat::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Cannot Play This Video");
    EXPECT_TRUE(alert->message() && !alert->message()->empty());
    // One button only: OK.
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    alert->pressButtonAtIndex(0);
    settle(clock, 0.5);
    EXPECT_FALSE(plat::AlertView::topAlert());

    // A readable clip keeps PLAY in the middle and plays.
    auto readable = writeClip("Framewick0101130000.m4v");
    // A second review() replaces the whole stack with a readable clip.
    review(readable);
    // For a readable clip, PLAY stays centred on the video panel.
    EXPECT_EQ(screen->playButton()->frame().center(), screen->videoView()->bounds().center());
    screen->playButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock, 0.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<FramewickMoviePlayerViewController>(screen->presentedViewController()));
    EXPECT_FALSE(plat::AlertView::topAlert());
}

TEST_F(ReviewScreenTest, PlayIsLeftByDoneOrByEscapeBeforeTheClipEnds)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    review(clip);
    plat::TouchInjector touches(*window);
    // Done then Escape, both against the same review screen.
    for (bool byEscape : { false, true }) {
        SCOPED_TRACE(byEscape ? "Escape" : "Done");
        touches.tap(screen->playButton()->convertPointToView(screen->playButton()->bounds().center(), nullptr));
        settle(clock, 0.5);
        auto player = std::dynamic_pointer_cast<FramewickMoviePlayerViewController>(screen->presentedViewController());
        ASSERT_TRUE(player);
        const auto& movie = player->moviePlayer();
        std::vector<std::int64_t> reasons;
        // The observer listens only to this player's movie, so another player's notification is
        // not counted.
        plat::ScopedObserver finished(plat::NotificationCenter::defaultCenter().addObserver(
            plat::MoviePlayerController::kPlaybackDidFinishNotification, movie.get(), [&](const plat::Notification& note) {
                reasons.push_back(note.userInfo[plat::MoviePlayerController::kPlaybackDidFinishReasonUserInfoKey].integerValue());
            }));
        if (byEscape) {
            EXPECT_TRUE(plat::pressEscapeKey(*window));
        } else {
            // A tap on the picture shows the controls; Done is where it is drawn.
            touches.tap({ 240, 170 });
            ASSERT_TRUE(movie->controlsView()->isShowing());
            const auto& done = movie->controlsView()->doneButton();
            touches.tap(done->convertPointToView(done->bounds().center(), nullptr));
        }
        // Exactly one UserExited reason arrives synchronously, before any settle.
        EXPECT_EQ(reasons, (std::vector<std::int64_t> { std::int64_t(plat::MoviePlayerController::FinishReason::UserExited) }));
        settle(clock, 0.6);
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_TRUE(screen->isVisible()) << "the review screen is back";
        // Still one after the dismissal has settled, so leaving does not post a second finish.
        EXPECT_EQ(reasons.size(), 1u);
    }
}

TEST_F(ReviewScreenTest, SaveCopiesIntoTheAlbumAndOpenInOffersTheClip)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    review(clip);
    // Sheet index 2 saves, 1 opens with, and 3 cancels, matching the titles checked in the delete
    // test.
    pressSheetButton(2);
    auto items = plat::savedPhotosAlbumItems();
    ASSERT_EQ(items.size(), 1u);
    // The album copy is byte for byte the clip.
    EXPECT_EQ(readBytes(items[0]), readBytes(clip));

    pressSheetButton(1);
    ASSERT_TRUE(screen->interactionController());
    EXPECT_TRUE(screen->interactionController()->isShowingMenu());
    // The offered URL is the clip's own path, not a copy.
    EXPECT_EQ(screen->interactionController()->URL(), clip);

    plat::LogCapture log;
    pressSheetButton(3);
    EXPECT_TRUE(log.contains("Delete sheet cancelled"));
    // Cancel deletes nothing.
    EXPECT_TRUE(std::filesystem::exists(clip));
}

TEST_F(ReviewScreenTest, MailWritesOneDraftWithTheClipAttached)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    review(clip);
    screen->mailButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock, 0.5);
    auto composer = std::dynamic_pointer_cast<plat::MailComposeViewController>(screen->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->subject(), "My Framewick Video");
    EXPECT_EQ(composer->messageBody(), "Checkout this video I shot with Framewick for iOS");
    EXPECT_FALSE(composer->isBodyHTML());
    ASSERT_EQ(composer->attachments().size(), 1u);
    EXPECT_EQ(composer->attachments()[0].fileName, "Framewick.m4v");
    EXPECT_EQ(composer->attachments()[0].mimeType, "video/quicktime");
    // The attachment carries the clip's full bytes, so its size equals the file's.
    EXPECT_EQ(composer->attachments()[0].data.size(), std::filesystem::file_size(clip));
    // The draft opens with no one to send to.
    EXPECT_FALSE(composer->send());
    EXPECT_TRUE(outbox().empty());
    composer->setToRecipients({ "friend@example.com" });
    ASSERT_TRUE(composer->send());
    // A successful send dismisses the composer once things settle.
    settle(clock, 0.5);
    EXPECT_FALSE(screen->presentedViewController());
    const auto drafts = outbox();
    ASSERT_EQ(drafts.size(), 1u);
    const auto draft = readBytes(drafts[0]);
    EXPECT_NE(draft.find("Subject: My Framewick Video"), std::string::npos);
    EXPECT_NE(draft.find("filename=\"Framewick.m4v\""), std::string::npos);
}

// MAIL, an address typed, and then Cancel or Send tapped twice as a person
// double-taps: the screen stays up, the draft goes once, and a double Send
// writes one mail.
TEST_F(ReviewScreenTest, MailsCancelOrSendTappedTwiceEndsTheDraftOnce)
{
    const auto clip = writeClip("Framewick0101120000.m4v");
    review(clip);
    plat::TouchInjector fingers(*window);
    for (bool send : { false, true }) {
        SCOPED_TRACE(send ? "Send" : "Cancel");
        fingers.tap(screen->mailButton()->convertPointToView(screen->mailButton()->bounds().center(), nullptr));
        settle(clock, 0.5);
        auto composer = std::dynamic_pointer_cast<plat::MailComposeViewController>(screen->presentedViewController());
        ASSERT_TRUE(composer);
        auto to = composer->toField();
        fingers.tap(to->convertPointToView(to->bounds().center(), nullptr));
        plat::Keyboard::sharedInstance().typeText("friend@example.com");
        std::shared_ptr<plat::NavigationBar> bar;
        // The composer's bar is found by scanning its subviews. If more than one is found, the
        // last wins.
        for (const auto& view : composer->view()->subviews())
            if (auto found = std::dynamic_pointer_cast<plat::NavigationBar>(view))
                bar = found;
        ASSERT_TRUE(bar);
        const auto button = send ? bar->rightButtonRect() : bar->leftButtonRect();
        // Two taps on the bar button, then a pause and a third, as a person double-tapping and
        // tapping again would.
        fingers.tap(bar->convertPointToView(button.center(), nullptr), 2);
        fingers.wait(0.2);
        fingers.tap(bar->convertPointToView(button.center(), nullptr));
        settle(clock, 1);
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_EQ(navigation->topViewController(), screen) << "the review screen is still there";
        // The outbox is counted across both passes. Cancel wrote nothing, so Send must leave
        // exactly one.
        EXPECT_EQ(outbox().size(), send ? 1u : 0u);
    }
}

TEST_F(ReviewScreenTest, AClipOverTheLimitGetsTheAlertAndNoAccountGetsNothing)
{
    struct Case {
        std::uintmax_t size;
        bool canSend;
        bool composer;
        bool alert;
    };
    // The first two sizes differ by one byte and straddle the mail limit. The third case is a
    // small clip with no mail account.
    const Case cases[] = {
        { 41'900'000, true, true, false },
        { 41'900'001, true, false, true },
        { 1000, false, false, false },
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.size);
        // Sparse files: only their attributes give the size away.
        const auto clip = plat::documentsDirectory() / plat::format("%d.m4v", index++);
        writeBytes(clip, "");
        // resize_file grows the empty file to the case's size without writing any data.
        std::filesystem::resize_file(clip, test.size);
        plat::MailComposeViewController::setCanSendMail(test.canSend);
        review(clip);
        // Calls the mail path directly, with no button press.
        screen->mailVideo();
        settle(clock, 0.5);
        auto composer = std::dynamic_pointer_cast<plat::MailComposeViewController>(screen->presentedViewController());
        EXPECT_EQ(bool(composer), test.composer);
        auto alert = plat::AlertView::topAlert();
        EXPECT_EQ(bool(alert), test.alert);
        if (alert) {
            EXPECT_EQ(alert->title(), "Video Too Large");
            EXPECT_EQ(alert->message(), "Max filesize for email attachments is 40MB");
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
            alert->pressButtonAtIndex(0);
        }
        // Cancelling the composer in the first case ensures no draft is written.
        if (composer)
            composer->cancel();
        settle(clock, 0.5);
        EXPECT_TRUE(outbox().empty());
    }
}

TEST_F(ReviewScreenTest, EachUploadHoldsItsOwnBackgroundTaskUntilItsOutcomeOrExpiry)
{
    review(writeClip("Framewick0101120000.m4v"));
    auto& application = plat::Application::sharedApplication();
    // Before any upload, the current task is the invalid marker.
    EXPECT_EQ(screen->videoUpload(), plat::Application::kBackgroundTaskInvalid);
    const auto first = screen->beginBackgroundUpload();
    const auto second = screen->beginBackgroundUpload();
    EXPECT_NE(first, second);
    // videoUpload follows the latest task begun, not the first.
    EXPECT_EQ(screen->videoUpload(), second);
    EXPECT_TRUE(application.isBackgroundTaskRunning(first));

    // The first upload's outcome ends its own task, not the later one's.
    screen->endBackgroundUpload(first);
    EXPECT_FALSE(application.isBackgroundTaskRunning(first));
    EXPECT_TRUE(application.isBackgroundTaskRunning(second));
    // Ending the same task a second time leaves the other task running.
    screen->endBackgroundUpload(first);
    EXPECT_TRUE(application.isBackgroundTaskRunning(second));

    const auto third = screen->beginBackgroundUpload();
    plat::LogCapture log;
    // Zero tasks are left after expiry, because each handler ends its own task and logs that it
    // did not complete.
    EXPECT_EQ(application.expireBackgroundTasks(), 0u) << "each expiry handler ends its own task";
    EXPECT_TRUE(log.contains("Background task not completed"));
    EXPECT_FALSE(application.isBackgroundTaskRunning(second));
    EXPECT_FALSE(application.isBackgroundTaskRunning(third));
    EXPECT_EQ(screen->videoUpload(), plat::Application::kBackgroundTaskInvalid);
    // After expiry, the screen's current task and running count are both reset.
    EXPECT_EQ(screen->runningUploadCount(), 0u);

    screen->showUploadStartAlert("Facebook");
    auto alert = plat::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Uploading To Facebook");
    EXPECT_EQ(alert->message(), "Your video will upload in the background.  Feel free to leave and we'll notify you when it's done");
    // The alert has a single button.
    EXPECT_EQ(alert->numberOfButtons(), 1);

    screen->notifyUploadOutcome("Your video is on Facebook");
    // Delivery of the local notification needs a turn of the loop, so the clock settles first.
    settle(clock, 0.1);
    const auto& delivered = application.deliveredLocalNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].alertBody, "Your video is on Facebook");
    EXPECT_EQ(delivered[0].repeatInterval, 0);
    // The notification repeats never (interval 0) and uses the default time zone.
    EXPECT_EQ(delivered[0].timeZone, plat::TimeZone::defaultTimeZone());
}

TEST_F(ReviewScreenTest, TheStillIsDecodedOffTheMainLoopAtTheSizeShownAndPlayDoesNotWaitForIt)
{
    // Larger than the panel: the still holds only the pixels shown, and
    // stands for the clip's own size in points.
    mediatest::TestMovie movie;
    // The clip is 1280 × 720, four times the panel's 320 × 180 in each direction.
    movie.width = 1280;
    movie.height = 720;
    movie.frames = 48;
    movie.audioBuffers = 0;
    const auto clip = plat::documentsDirectory() / "Framewick0101120000.m4v";
    ASSERT_TRUE(mediatest::writeTestMovie(clip, movie));

    // A huge clip's frame takes seconds to decode: meanwhile the screen is
    // up and answers, its panel waiting for the still.
    lctest::HeldQueue held(VideoViewController::stillQueue());
    // false, because waiting for stills now would wait on the held queue.
    review(clip, false);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(screen->videoImageView()->image().isEmpty()) << "not decoded on the main loop";
    EXPECT_TRUE(screen->smallVideoImageView()->image().isEmpty());
    screen->playButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    settle(clock, 0.5);
    auto player = std::dynamic_pointer_cast<FramewickMoviePlayerViewController>(screen->presentedViewController());
    // Play does not wait for the still, or for knowing whether the clip is readable.
    ASSERT_TRUE(player) << "PLAY plays at once";
    EXPECT_FALSE(plat::AlertView::topAlert());
    player->moviePlayer()->done();
    settle(clock);

    // Releasing the queue, then waiting, lets the held decode finish and its result reach the main
    // loop.
    held.release();
    waitForStills();
    const auto& still = screen->videoImageView()->image();
    // Decoded at the panel's pixel size, not at the clip's 1280 × 720.
    EXPECT_EQ(still.pixelSize(), (plat::Size { 320, 180 })) << "only the pixels shown";
    // Readability is known only once the still has been decoded.
    EXPECT_TRUE(screen->isClipReadable());
    EXPECT_EQ(screen->smallVideoImageView()->image().pixelSize(), (plat::Size { 320, 180 }));
}
