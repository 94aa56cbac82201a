// Every button that moves to another screen, clicked twice 0.05 or 0.15 s
// apart as a double click does: the application ends on the screen one
// click shows, the second click landing on no screen. Each button is
// reached and clicked by taps where it is drawn, on the launched
// application (the feedback client on a window of its own, against the
// loopback service).

#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/camera/settings/InAppSettingsPSMultiValueSpecifierTable.hpp"
#include "src/camera/settings/InAppSettingsViewController.hpp"
#include "src/feedback/screens/FdConnectScreens.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"

#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/MoviePlayerControlsView.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"

#include "tests/src/feedback/FdScreensTestSupport.hpp"
#include "tests/src/library/LaunchedApp.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace librarytest;

namespace {

// The screen in front: what the window's root presents, the top of a stack,
// and so on.
plat::ViewController* screenInFront(plat::Window& window)
{
    // The walk starts at the window's root and moves forward until neither rule below applies.
    plat::ViewController* front = window.rootViewController().get();
    while (front) {
        // A presented screen is followed first. The identity check stops the walk from looping
        // when a controller reports itself as its own presented controller.
        if (auto presented = front->presentedViewController(); presented && presented.get() != front) {
            front = presented.get();
            continue;
        }
        // Only navigation stacks are descended. Any other controller, or a stack with no top, is
        // itself the front.
        auto* stack = dynamic_cast<plat::NavigationController*>(front);
        if (!stack || !stack->topViewController())
            break;
        front = stack->topViewController().get();
    }
    return front;
}

plat::Point rowCentre(plat::TableView& table, int section, int row)
{
    // The row is scrolled into view without animation, and the window is laid out, before its rect
    // is read. That way the returned centre is where the row is drawn when the tap comes.
    table.scrollToRowAtIndexPath(plat::IndexPath::forRow(row, section), plat::TableView::ScrollPosition::None, false);
    table.window()->layoutIfNeeded();
    return centreInWindow(table, table.rectForRowAtIndexPath(plat::IndexPath::forRow(row, section)));
}

// The launched application, or the feedback client over a screen of its own.
struct ClickScene {
    // Only one of these is set per scene. window() and clock() prefer the application when it was
    // launched.
    std::optional<LaunchedApp> app;
    std::unique_ptr<fdscreens::Client> feedback;

    LaunchedApp& launch()
    {
        // One clip is written before launch, so the library has a first tile and a clip for
        // openClip to show.
        writeClip("Framewick0101120000.m4v", std::string(R"({"ISO":"ISO 400"})"));
        return app.emplace();
    }
    fdscreens::Client& openFeedback()
    {
        // The client is opened fresh, and the call waits until its welcome screen is on top. It is
        // drained before being returned, so reach functions start from a quiet client.
        feedback = std::make_unique<fdscreens::Client>();
        feedback->open();
        EXPECT_TRUE(feedback->waitFor([&] { return feedback->top<FdWelcomeViewController>() != nullptr; }));
        feedback->drain();
        return *feedback;
    }
    plat::Window& window() { return app ? *app->delegate->window() : *feedback->window; }
    lctest::VirtualClock& clock() { return app ? app->clock : feedback->clock; }
    void tap(plat::Point point) { plat::TouchInjector(window()).tap(point); }
    // After the tap, the scene's clock is moved by the given seconds, then the feedback client, if
    // any, is drained. Each step of a reach function therefore finishes before the next tap.
    void tapAndSettle(plat::Point point, double seconds = 1)
    {
        tap(point);
        settle(clock(), seconds);
        if (feedback)
            feedback->drain();
    }

    // Settings over the camera screen, by its help button.
    std::shared_ptr<InAppSettingsViewController> openSettings()
    {
        // Settings are reached only through the camera screen's help button, as a person would
        // reach them.
        tapAndSettle(centreInWindow(*LenscrestViewController::sharedInstance()->helpButton()));
        auto settings = std::dynamic_pointer_cast<InAppSettingsViewController>(screenInFront(window())->shared_from_this());
        EXPECT_TRUE(settings);
        return settings;
    }
    // Its child pane of frame rates and aspects, by its row.
    std::shared_ptr<InAppSettingsViewController> openFormats()
    {
        auto settings = openSettings();
        tapAndSettle(rowCentre(*settings->settingsTableView(), 2, 0));
        auto formats = std::dynamic_pointer_cast<InAppSettingsViewController>(screenInFront(window())->shared_from_this());
        EXPECT_TRUE(formats && formats->file() == "Formats");
        return formats;
    }
    // The feedback client's idea list, by the welcome screen's first row.
    std::shared_ptr<FdSuggestionListViewController> openIdeas()
    {
        auto& client = openFeedback();
        tapAndSettle(rowCentre(*client.top<FdWelcomeViewController>()->tableView(), 0, 0));
        auto ideas = client.top<FdSuggestionListViewController>();
        EXPECT_TRUE(ideas);
        return ideas;
    }
    // An idea's comments, a comment typed in, signed in as Ann.
    std::shared_ptr<FdCommentListViewController> editComment()
    {
        auto& client = openFeedback();
        // Signing in comes before the comment is typed, so the bar's right button on that screen
        // saves rather than asking to sign in.
        fdscreens::signInAsAnn();
        return fdscreens::typeACommentOnAnIdea(client);
    }
    std::size_t commentsPosted() const
    {
        // This counts only POSTs whose path ends in /comments.json. The comment rows use it to
        // tell one save from two, or from none.
        const auto forms = feedback->service.forms();
        return std::count_if(forms.begin(), forms.end(), [](const auto& form) {
            return form.method == "POST" && form.path.ends_with("/comments.json");
        });
    }
    // Nothing can be reached from now on.
    void offline()
    {
        // The forced source is marked offline before it is installed, so no reachability check
        // sees it online.
        m_offline->online = false;
        plat::NetworkReachability::setFlagSource(m_offline);
    }
    // The forced source is removed whenever the scene ends, whether or not offline() ran, so it
    // never carries into the next test.
    ~ClickScene() { plat::NetworkReachability::setFlagSource(nullptr); }

    static plat::Point barButton(plat::NavigationController& stack, bool right)
    {
        return LaunchedApp::barButton(*stack.navigationBar(), right);
    }

private:
    // Created with the scene, so offline() only has to flip it and install it.
    std::shared_ptr<fdscreens::ForcedReachability> m_offline { std::make_shared<fdscreens::ForcedReachability>() };
};

// This is a plain type test on the front screen. The scene argument is unused and exists only to
// match ClickRow's signature.
template<typename Screen>
bool showing(ClickScene&, plat::ViewController* front)
{
    return dynamic_cast<Screen*>(front) != nullptr;
}

// A template parameter of type const char* cannot take a string literal. The pane names are
// therefore arrays with static storage, declared below.
template<const char* File>
bool showingPane(ClickScene&, plat::ViewController* front)
{
    auto* settings = dynamic_cast<InAppSettingsViewController*>(front);
    return settings && settings->file() == File;
}
constexpr char kRootPane[] = "Root";
constexpr char kFormatsPane[] = "Formats";

LenscrestViewController& cameraScreen() { return *LenscrestViewController::sharedInstance(); }

struct ClickRow {
    const char* name;
    // Opens the button's screen; answers where the button is drawn.
    std::function<plat::Point(ClickScene&)> reach;
    // Whether the screen in front is the one a single click shows.
    std::function<bool(ClickScene&, plat::ViewController*)> showsAfterOneClick;
};

// Each row builds its state from scratch in reach, through launch or openFeedback. Its position in
// this array is the test parameter, and its name is the stem of the test name.
const ClickRow kClickRows[] = {
    { "Clips",
        [](ClickScene& s) {
            s.launch();
            return centreInWindow(*cameraScreen().galleryButton());
        },
        showing<ThumbNailViewController> },
    { "LibraryDone", [](ClickScene& s) { return ClickScene::barButton(*s.launch().openLibrary()->navigationController(), false); },
        showing<LenscrestViewController> },
    { "LibraryTile",
        [](ClickScene& s) {
            auto& grid = *s.launch().openLibrary()->gridView();
            return centreInWindow(grid, grid.rectForItemAtIndex(0));
        },
        showing<VideoViewController> },
    { "ReviewBack", [](ClickScene& s) { return ClickScene::barButton(*s.launch().openClip()->navigationController(), false); },
        showing<ThumbNailViewController> },
    { "Filter", [](ClickScene& s) { return centreInWindow(*s.launch().openClip()->filterButton()); }, showing<CarouselExampleViewController> },
    { "Play", [](ClickScene& s) { return centreInWindow(*s.launch().openClip()->playButton()); }, showing<FramewickMoviePlayerViewController> },
    { "PlayersDone",
        [](ClickScene& s) {
            auto review = s.launch().openClip();
            s.tapAndSettle(centreInWindow(*review->playButton()), 0.5);
            // The player is presented by the review screen itself, so it is found as that screen's
            // presented controller.
            auto player = std::dynamic_pointer_cast<FramewickMoviePlayerViewController>(review->presentedViewController());
            EXPECT_TRUE(player);
            // A tap on the picture shows the controls.
            s.tap({ 240, 170 });
            const auto& done = player->moviePlayer()->controlsView()->doneButton();
            EXPECT_TRUE(player->moviePlayer()->controlsView()->isShowing() && done);
            return centreInWindow(*done);
        },
        showing<VideoViewController> },
    { "Mail", [](ClickScene& s) { return centreInWindow(*s.launch().openClip()->mailButton()); }, showing<plat::MailComposeViewController> },
    { "MailCancel",
        [](ClickScene& s) {
            auto review = s.launch().openClip();
            s.tapAndSettle(centreInWindow(*review->mailButton()), 0.5);
            auto composer = review->presentedViewController();
            EXPECT_TRUE(composer);
            std::shared_ptr<plat::NavigationBar> bar;
            // The composer's bar is found among its view's subviews. If there are several, the
            // last one found is used.
            for (const auto& view : composer->view()->subviews())
                if (auto found = std::dynamic_pointer_cast<plat::NavigationBar>(view))
                    bar = found;
            EXPECT_TRUE(bar);
            return LaunchedApp::barButton(*bar, false);
        },
        showing<VideoViewController> },
    { "Facebook", [](ClickScene& s) { return centreInWindow(*s.launch().openClip()->facebookButton()); }, showing<UploadDialogViewController> },
    { "FacebookCancel",
        [](ClickScene& s) {
            auto review = s.launch().openClip();
            s.tapAndSettle(centreInWindow(*review->facebookButton()), 0.5);
            // The upload dialog is presented by the navigation controller, not by the review
            // screen, so it is looked up there.
            auto dialog = std::dynamic_pointer_cast<UploadDialogViewController>(review->navigationController()->presentedViewController());
            EXPECT_TRUE(dialog);
            return centreInWindow(*dialog->cancelButton());
        },
        showing<VideoViewController> },
    { "EditorBack",
        [](ClickScene& s) {
            auto review = s.launch().openClip();
            s.app->openEditor(*review);
            return ClickScene::barButton(*review->navigationController(), false);
        },
        showing<VideoViewController> },
    { "SaveChanges",
        [](ClickScene& s) {
            auto review = s.launch().openClip();
            auto editor = s.app->openEditor(*review);
            s.tap(centreInWindow(*editor->applyButton()));
            EXPECT_TRUE(lctest::pumpUntil([&] { return !editor->isRendering(); }, 60));
            settle(s.clock(), 0.1);
            EXPECT_EQ(editor->navigationItem()->leftBarButtonItem()->title(), CarouselExampleViewController::kSaveChanges);
            return ClickScene::barButton(*review->navigationController(), false);
        },
        showing<VideoViewController> },
    { "Help",
        [](ClickScene& s) {
            s.launch();
            return centreInWindow(*cameraScreen().helpButton());
        },
        showingPane<kRootPane> },
    { "SettingsBack",
        [](ClickScene& s) {
            s.launch();
            return ClickScene::barButton(*s.openSettings()->navigationController(), false);
        },
        showing<LenscrestViewController> },
    { "SettingsPaneRow",
        [](ClickScene& s) {
            s.launch();
            // This is the same row that openFormats taps, here as the button under test.
            return rowCentre(*s.openSettings()->settingsTableView(), 2, 0);
        },
        showingPane<kFormatsPane> },
    { "FormatsRow",
        [](ClickScene& s) {
            s.launch();
            // The first row of the Formats pane opens a multi-value list of its choices.
            return rowCentre(*s.openFormats()->settingsTableView(), 0, 0);
        },
        showing<InAppSettingsPSMultiValueSpecifierTable> },
    { "FormatsBack",
        [](ClickScene& s) {
            s.launch();
            return ClickScene::barButton(*s.openFormats()->navigationController(), false);
        },
        showingPane<kRootPane> },
    { "Support",
        [](ClickScene& s) {
            s.launch();
            auto settings = s.openSettings();
            // Offline, the client's connecting screen stays.
            s.offline();
            return ClickScene::barButton(*settings->navigationController(), true);
        },
        showing<FdRootViewController> },
    { "FeedbackRow",
        [](ClickScene& s) {
            auto& client = s.openFeedback();
            return rowCentre(*client.top<FdWelcomeViewController>()->tableView(), 0, 0);
        },
        showing<FdSuggestionListViewController> },
    { "FeedbackClose", [](ClickScene& s) { return ClickScene::barButton(*s.openFeedback().navigation(), true); },
        [](ClickScene& s, plat::ViewController* front) { return front == s.feedback->host.get(); } },
    { "IdeaRow", [](ClickScene& s) { return rowCentre(*s.openIdeas()->tableView(), 0, 0); }, showing<FdSuggestionDetailsViewController> },
    { "IdeaListBack",
        [](ClickScene& s) {
            s.openIdeas();
            return ClickScene::barButton(*s.feedback->navigation(), false);
        },
        showing<FdWelcomeViewController> },
    { "CommentSave", [](ClickScene& s) { return s.editComment(), ClickScene::barButton(*s.feedback->navigation(), true); },
        [](ClickScene& s, plat::ViewController* front) { return showing<FdCommentListViewController>(s, front) && s.commentsPosted() == 1; } },
    { "CommentCancel", [](ClickScene& s) { return s.editComment(), ClickScene::barButton(*s.feedback->navigation(), false); },
        [](ClickScene& s, plat::ViewController* front) { return showing<FdCommentListViewController>(s, front) && s.commentsPosted() == 0; } },
};

// Each parameter is a row index and the number of seconds between the two clicks.
class ADoubleClick : public ::testing::TestWithParam<std::tuple<std::size_t, double>> {
protected:
    ClickScene scene;
};

TEST_P(ADoubleClick, EndsOnTheScreenOneClickShows)
{
    const auto [index, apart] = GetParam();
    const ClickRow& row = kClickRows[index];
    const plat::Point at = row.reach(scene);
    // If reach recorded any failure, the test stops before clicking, since the button's position
    // cannot be relied on.
    ASSERT_FALSE(HasFailure());
    scene.tap(at);
    // Between the clicks both clocks move, and loopback replies come in.
    for (double passed = 0; passed < apart - 1e-9; passed += 0.05) {
        scene.clock().advance(0.05);
        // The predicate is never true, so the run loop turns for the full 0.05 limit, letting
        // timers and loopback replies arrive between the clicks.
        lctest::pumpUntil([] { return false; }, 0.05);
    }
    scene.tap(at);
    settle(scene.clock());
    if (scene.feedback)
        scene.feedback->drain();
    // The front screen is found the same way as during reach. The failure message names its class,
    // or "nothing".
    plat::ViewController* front = screenInFront(scene.window());
    EXPECT_TRUE(front && row.showsAfterOneClick(scene, front)) << "in front: " << (front ? front->className() : "nothing");
}

INSTANTIATE_TEST_SUITE_P(EachButton, ADoubleClick,
    ::testing::Combine(::testing::Range(std::size_t(0), std::size(kClickRows)), ::testing::Values(0.05, 0.15)),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, double>>& info) {
        return std::string(kClickRows[std::get<0>(info.param)].name) + "_" + std::to_string(int(std::get<1>(info.param) * 1000 + 0.5)) + "msApart";
    });

}
