// Every button that makes, writes or sends something, tapped a second time
// at once (a double tap) or 0.05, 0.15 or 0.3 s after the first, as a
// double click or a tap while the screen leaves: the clip, copy, mail,
// request or render is made once. Each button is driven by taps on the
// launched application (the feedback client on a window of its own),
// against loopback servers.

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/feedback/screens/FdFormScreens.hpp"
#include "src/library/CarouselExampleViewController.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/UploadDialogViewController.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/library/carousel/Carousel.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/FBSessionDefaults.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "platform/ui/VideoTrimView.hpp"
#include "platform/ui/VideoTrimViewController.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/feedback/FdScreensTestSupport.hpp"
#include "tests/src/library/LaunchedApp.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

using App = LaunchedApp;

// Each value names one button whose second tap is tested. prepare turns it into an open screen and
// a counter, and nameOf turns it into the test-name prefix.
enum class Button {
    ChooseWhole, // the album picker's Choose, the movie kept whole
    ChooseTrimmed, // the same with a range kept
    TrimSave, // the trimming screen's Save, on a clip's way to Facebook
    MailSend,
    Post, // the upload dialog's POST
    Apply, // the filter editor's APPLY
    SaveChanges, // the filter editor's back button after a render
    Delete, // the review screen's action sheet
    SaveToCameraRoll, // the same sheet
    CreateIdea, // the feedback client's new idea
    SaveComment, // the feedback client's comment
};

// Gives the prefix that the instance names are built from. gtest accepts only letters, digits and
// underscores in these names, so each string keeps to those.
const char* nameOf(Button button)
{
    switch (button) {
    case Button::ChooseWhole: return "ChooseWhole";
    case Button::ChooseTrimmed: return "ChooseTrimmed";
    case Button::TrimSave: return "TrimmingScreensSave";
    case Button::MailSend: return "MailSend";
    case Button::Post: return "UploadDialogsPost";
    case Button::Apply: return "FilterEditorsApply";
    case Button::SaveChanges: return "SaveChanges";
    case Button::Delete: return "Delete";
    case Button::SaveToCameraRoll: return "SaveToCameraRoll";
    case Button::CreateIdea: return "FeedbacksCreateIdea";
    case Button::SaveComment: return "FeedbacksSaveComment";
    }
    // Reached only for a value outside the listed cases.
    return "?";
}

// Counts every entry of any kind directly inside folder. The error_code overloads never throw, so
// a missing or unreadable folder counts as whatever was seen before the error, usually 0.
std::size_t filesIn(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

// A two-second movie in the album, as holiday.m4v.
void albumMovie()
{
    // Creating the album folder first matters because rename fails when the target's directory
    // does not exist. The rename then moves the written clip rather than copying it.
    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    std::filesystem::rename(writeClip("source.m4v"), plat::savedPhotosAlbumDirectory() / "holiday.m4v");
}

// A recorded clip of `frames` frames at 24 a second.
std::filesystem::path recordedClip(int frames = 48)
{
    // 48 frames at 24 a second make the two-second default, and 240 make ten seconds.
    mediatest::TestMovie movie;
    movie.frames = frames;
    // With no audio buffers, the movie is video only.
    movie.audioBuffers = 0;
    movie.metadata.push_back({ plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, R"({"ISO":"ISO 400"})" });
    const auto clip = plat::documentsDirectory() / "Framewick0101120000.m4v";
    // This check is non-fatal, so the path is returned even when writing failed. The test then
    // stops at its HasFailure assertion before any tap.
    EXPECT_TRUE(mediatest::writeTestMovie(clip, movie));
    return clip;
}

std::shared_ptr<plat::Button> buttonTitled(plat::View& view, const std::string& title)
{
    // The search is depth-first and checks the view itself before its children. It returns the
    // first button in that order whose current title matches exactly, and nullptr when none does.
    if (auto button = std::dynamic_pointer_cast<plat::Button>(view.shared_from_this()); button && button->currentTitle() == title)
        return button;
    for (const auto& child : view.subviews())
        if (auto found = buttonTitled(*child, title))
            return found;
    return nullptr;
}

std::size_t feedbackPostsTo(const fdscreens::Client& client, const std::string& path)
{
    std::size_t count = 0;
    for (const auto& form : client.service.forms())
        count += form.method == "POST" && form.path == path;
    return count;
}

// What each case does, once its screen is open.
struct Prepared {
    // One tap where the button is drawn.
    std::function<void()> tap;
    // Lets what the first tap began run to its end without the clock
    // moving, so that the second tap comes after it: the case in which a
    // guard that lasts only while the work runs no longer holds.
    std::function<void()> finish = [] {};
    // Lets everything under way end, the clock moving.
    std::function<void()> drain;
    // How many times the button's work was done.
    std::function<std::size_t()> count;
};

// The parameter pairs a button with the seconds between its two taps. In those seconds the first
// tap's work is finished and the loop turns.
class ButtonsThatMakeWriteOrSend : public ::testing::TestWithParam<std::tuple<Button, double>> {
protected:
    // Every case builds its own application or feedback client, opens the button's screen and
    // returns closures that capture this. The fixture therefore has to outlive the returned
    // Prepared, which it does within one test.
    Prepared prepare(Button button)
    {
        switch (button) {
        case Button::ChooseWhole:
        case Button::ChooseTrimmed: {
            albumMovie();
            app.emplace();
            auto library = app->openLibrary();
            // Opens the album picker from the library's bar and then taps the first row. In the
            // picker that row holds holiday.m4v, the only movie albumMovie placed.
            app->tapAndSettle(App::barButton(*library->navigationController()->navigationBar(), true));
            auto picker = library->imagePickerController();
            EXPECT_TRUE(picker);
            auto table = picker->albumTableView();
            app->tapAndSettle(centreInWindow(*table, table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0))));
            auto trim = picker->trimViewController();
            // Waits until the trimmer has read the movie's length, so the strip can map times to
            // positions before any drag or Choose.
            EXPECT_TRUE(trim && lctest::pumpUntil([&] { return !trim->isReadingLength(); }));
            settle(app->clock, 0.1);
            if (button == Button::ChooseTrimmed) {
                app->delegate->window()->layoutIfNeeded();
                auto& strip = *trim->trimView();
                const auto handle = centreInWindow(strip, strip.endHandleFrame());
                // Moves the end handle by xForTime(1.0) minus the handle frame's x. For example,
                // with the frame at x 300 and 1 s at x 160, the drag is 140 points to the left,
                // leaving the handle at 1 s within the 0.05 s the next check allows.
                plat::TouchInjector(*app->delegate->window()).drag(handle, { handle.x + strip.xForTime(1.0) - strip.endHandleFrame().x(), handle.y });
                settle(app->clock, 0.2);
                EXPECT_NEAR(strip.endTime(), 1.0, 0.05);
            }
            const auto choose = App::barButton(*picker->navigationBar(), true);
            // finish waits on the writing queue with an empty block, then pumps until the picker
            // stops handing out. The second tap therefore meets a picker that is done with the
            // first.
            return { [this, choose] { app->tap(choose); },
                [picker] {
                    plat::VideoEditorController::writingQueue().sync([] {});
                    lctest::pumpUntil([&] { return !picker->isHandingOut(); });
                },
                [this] {
                    // Two rounds let work that the writing queue hands to the loop, and work the
                    // loop hands back, also finish before the temporary folder is checked.
                    for (int round = 0; round < 2; ++round) {
                        plat::VideoEditorController::writingQueue().sync([] {});
                        settle(app->clock);
                    }
                    EXPECT_EQ(filesIn(plat::temporaryDirectory()), 0u) << "no copy is left behind";
                },
                [] { return ClipFiles::listClips(plat::documentsDirectory()).size(); } };
        }
        case Button::TrimSave:
        case Button::Post: {
            recordedClip();
            app.emplace();
            auto review = app->openClip();
            auto dialog = app->openFacebookDialog(*review);
            // For Post this tap is used as it stands. For TrimSave it is replaced below by the
            // editor's Save.
            std::function<void()> tap = [this, dialog] { app->tap(centreInWindow(*dialog->postButton())); };
            if (button == Button::TrimSave) {
                // With the editing switch on, the POST tap opens a video editor instead of
                // posting, and the test then waits for its trimmer to read the length.
                app->tapAndSettle(centreInWindow(*dialog->editing()), 0.3);
                EXPECT_TRUE(dialog->editing()->isOn());
                app->tapAndSettle(centreInWindow(*dialog->postButton()), 0.5);
                auto editor = std::dynamic_pointer_cast<plat::VideoEditorController>(dialog->presentedViewController());
                EXPECT_TRUE(editor && lctest::pumpUntil([&] { return !editor->trimViewController()->isReadingLength(); }));
                settle(app->clock, 0.2);
                const auto save = App::barButton(*editor->navigationBar(), true);
                tap = [this, save] { app->tap(save); };
            }
            return { tap,
                [this] {
                    plat::VideoEditorController::writingQueue().sync([] {});
                    // Waits for the first upload to reach the loopback server before the clock
                    // moves.
                    lctest::pumpUntil([&] { return app->posts() > 0; });
                },
                [this] {
                    plat::VideoEditorController::writingQueue().sync([] {});
                    // turnFor is given 50 here, so later posts from a second tap have time to
                    // arrive before counting.
                    app->turnFor(50);
                },
                [this] { return app->posts(); } };
        }
        case Button::MailSend: {
            recordedClip();
            app.emplace();
            auto review = app->openClip();
            app->tapAndSettle(centreInWindow(*review->mailButton()), 0.5);
            auto composer = std::dynamic_pointer_cast<plat::MailComposeViewController>(review->presentedViewController());
            EXPECT_TRUE(composer);
            app->tapAndSettle(centreInWindow(*composer->toField()), 0.2);
            plat::Keyboard::sharedInstance().typeText("friend@example.com");
            std::shared_ptr<plat::NavigationBar> bar;
            // Keeps the last navigation bar among the composer's direct subviews, which is the one
            // whose bar button is tapped.
            for (const auto& view : composer->view()->subviews())
                if (auto found = std::dynamic_pointer_cast<plat::NavigationBar>(view))
                    bar = found;
            EXPECT_TRUE(bar);
            const auto send = App::barButton(*bar, true);
            return { [this, send] { app->tap(send); }, [] {}, [this] { settle(app->clock); },
                [] { return filesIn(plat::MailComposeViewController::outboxDirectory()); } };
        }
        case Button::Apply:
        case Button::SaveChanges: {
            // Long enough that its render outlasts the taps.
            const auto clip = recordedClip(button == Button::Apply ? 240 : 48);
            app.emplace();
            auto review = app->openClip();
            auto editor = app->openEditor(*review);
            if (button == Button::Apply) {
                const auto apply = centreInWindow(*editor->applyButton());
                return { [this, apply] { app->tap(apply); }, [] {},
                    [this, editor] {
                        // The second argument gives the wait a larger limit than the default, to
                        // cover the long render.
                        EXPECT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
                        settle(app->clock);
                    },
                    [editor] { return editor->filteredVideos().size() - 1; } };
            }
            // One render is done first, so that the back button has changes to save. The original
            // bytes are read after it, before the save can overwrite the clip.
            app->tap(centreInWindow(*editor->applyButton()));
            EXPECT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
            settle(app->clock, 0.1);
            EXPECT_EQ(editor->filteredVideos().size(), 2u);
            const auto original = readBytes(clip);
            const auto back = App::barButton(*review->navigationController()->navigationBar(), false);
            // Counted once when the render has taken the clip's place: one
            // clip in Documents/, under the clip's name, not the bytes it had.
            return { [this, back] { app->tap(back); }, [] {}, [this] { settle(app->clock); },
                [clip, original] {
                    const auto clips = ClipFiles::listClips(plat::documentsDirectory());
                    // Yields 0 or 1. It is 1 only when Documents/ holds exactly the original clip
                    // path and its bytes differ from before.
                    return std::size_t(clips.size() == 1 && clips[0] == clip && readBytes(clip) != original); } };
        }
        case Button::Delete:
        case Button::SaveToCameraRoll: {
            recordedClip();
            app.emplace();
            auto review = app->openClip();
            auto sheet = app->openSheet(*review);
            // In the sheet's button rectangles, index 0 is Delete and index 2 is Save to Camera
            // Roll. at() throws if the sheet has fewer.
            const int index = button == Button::Delete ? 0 : 2;
            const auto where = centreInWindow(*sheet, sheet->buttonRects().at(std::size_t(index)));
            if (button == Button::Delete) {
                // The observer is kept in the fixture's member, so it outlives prepare. Each
                // thumbnail-reload notification counts as one deletion.
                reloads = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
                    std::string(VideoViewController::kReloadThumbsNotification), [this](const plat::Notification&) { ++deletions; }));
                return { [this, where] { app->tap(where); }, [] {}, [this] { settle(app->clock); }, [this] { return deletions; } };
            }
            // Copied in at the tap; the completion comes on the loop.
            return { [this, where] { app->tap(where); }, [] {}, [this] { settle(app->clock); },
                [] { return plat::savedPhotosAlbumItems().size(); } };
        }
        case Button::CreateIdea:
        case Button::SaveComment: {
            // The feedback client lives in the fixture, so the client reference captured by these
            // closures stays valid for the whole test.
            feedback = std::make_unique<fdscreens::Client>();
            auto& client = *feedback;
            client.open();
            EXPECT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
            client.drain();
            fdscreens::signInAsAnn();
            // Each closure built by tapAt injects one tap into the client's own window at the
            // given point.
            auto tapAt = [&client](plat::Point point) { return [&client, point] { plat::TouchInjector(*client.window).tap(point); }; };
            if (button == Button::CreateIdea) {
                auto form = std::make_shared<FdNewSuggestionViewController>(FdSession::currentSession().clientConfig()->forum(), std::string("Zebra look"));
                // The suggestion form is pushed without animation, then settled before its button
                // is looked up.
                client.navigation()->pushViewController(form, false);
                client.settle();
                auto create = buttonTitled(*form->tableView(), "Create idea");
                EXPECT_TRUE(create);
                // finish waits for the alert that follows creation. The count is the POSTs to the
                // forum's suggestions path.
                return { tapAt(centreInWindow(*create)), [&client] { lctest::pumpUntil([&] { return client.alert() != nullptr; }); },
                    [&client] { client.drain(); }, [&client] { return feedbackPostsTo(client, "/api/v1/forums/12/suggestions.json"); } };
            }
            // After this helper, a typed comment waits to be saved. finish waits until the comment
            // list is non-empty, and the count is the POSTs to that idea's comments path.
            auto comments = fdscreens::typeACommentOnAnIdea(client);
            const auto save = App::barButton(*client.navigation()->navigationBar(), true);
            return { tapAt(save), [comments] { lctest::pumpUntil([&] { return comments->comments() && !comments->comments()->empty(); }); },
                [&client] { client.drain(); }, [&client] { return feedbackPostsTo(client, "/api/v1/forums/12/suggestions/2/comments.json"); } };
        }
        }
        // Reached only for a value outside the listed cases.
        return {};
    }

    // Turns the loop through `seconds` of the clock, a turn each 0.05 s.
    void run(double seconds)
    {
        // Each turn advances the clock 0.05 s and runs the main loop once. The small epsilon stops
        // a sum that lands a hair below seconds from taking an extra turn, so 0.05 takes one turn,
        // 0.15 three and 0.3 six.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            plat::Clock::advance(0.05);
            plat::RunLoop::main().runOnce();
        }
    }

    // Left empty by the feedback cases, which drive their own client instead.
    std::optional<App> app;
    std::unique_ptr<fdscreens::Client> feedback;
    plat::ScopedObserver reloads;
    // Bumped by the Delete observer and read by that case's count.
    std::size_t deletions { 0 };
};

TEST_P(ButtonsThatMakeWriteOrSend, ActOnceWhenTappedAgainWithinThreeTenthsOfASecond)
{
    // At 0 s apart, the second tap follows at once, with no finish and no clock movement.
    const auto [button, apart] = GetParam();
    auto row = prepare(button);
    // Stops before tapping when setting up the screen already failed.
    ASSERT_FALSE(HasFailure());
    row.tap();
    if (apart > 0) {
        row.finish();
        run(apart);
    }
    row.tap();
    row.drain();
    EXPECT_EQ(row.count(), 1u);
}

// Eleven buttons by four gaps make 44 cases.
INSTANTIATE_TEST_SUITE_P(EachButton, ButtonsThatMakeWriteOrSend,
    ::testing::Combine(::testing::Values(Button::ChooseWhole, Button::ChooseTrimmed, Button::TrimSave, Button::MailSend, Button::Post,
                           Button::Apply, Button::SaveChanges, Button::Delete, Button::SaveToCameraRoll, Button::CreateIdea,
                           Button::SaveComment),
        ::testing::Values(0.0, 0.05, 0.15, 0.3)),
    [](const ::testing::TestParamInfo<std::tuple<Button, double>>& info) {
        // The gap is rounded to whole milliseconds, so a product a hair under a whole number does
        // not truncate. For example, Post at 0.15 becomes UploadDialogsPost_After150ms.
        return std::string(nameOf(std::get<0>(info.param))) + "_After" + std::to_string(int(std::get<1>(info.param) * 1000 + 0.5)) + "ms";
    });

}
