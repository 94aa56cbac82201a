/*
 * Tests HostScript in two halves: parse turns script text into steps or a "name:line: message"
 * error, and run drives the launched application through those steps. A run returns false with the
 * same kind of error at the first failing step. The run tests launch the shared application with
 * the SceneDelegate, whose pad at (100, 100, 100, 100) journals touches in its own coordinates,
 * then check that journal, screenshots, dialog button presses and HTTP requests. Tests with a
 * VirtualClock let waits pass on the run loop's clock; the others run in real time. Touch steps
 * are expected to wait for animations, presented screens and loads to settle unless the script
 * says settle off.
 */
#include "platform/host/HostScript.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLConnectionDelegate.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/WebView.hpp"
#include "tests/platform/host/HostTestScene.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using plat::HostScript;

TEST(HostScriptTest, ReadsEveryStepAndItsNumbers)
{
    // Twelve lines give ten steps: the comment line and the blank line make none, and a trailing #
    // comment is dropped from the line it ends.
    auto script = HostScript::parse("# a comment\n"
                                    "tap 10 20\n"
                                    "tap 10 20 3   # a triple tap\n"
                                    "\n"
                                    "drag 1 2 3 4 0.5\n"
                                    "swipe 0 0 100 0\n"
                                    "press 5 6 1.5\n"
                                    "wait 0.25\n"
                                    "button 1\n"
                                    "screenshot out/shot.png\n"
                                    "type ann  lee   # a comment\n"
                                    "key escape\n",
        "demo");
    ASSERT_TRUE(script);
    using Kind = HostScript::Step::Kind;
    const auto& steps = script->steps();
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[0].kind, Kind::Tap);
    // numbers holds every number of the step in order, the optional tap count included.
    EXPECT_EQ(steps[1].numbers, (std::vector<double> { 10, 20, 3 }));
    EXPECT_EQ(steps[1].line, 3);
    EXPECT_EQ(steps[2].kind, Kind::Drag);
    EXPECT_EQ(steps[2].numbers.back(), 0.5);
    EXPECT_EQ(steps[3].kind, Kind::Swipe);
    EXPECT_EQ(steps[4].kind, Kind::Press);
    EXPECT_EQ(steps[5].kind, Kind::Wait);
    EXPECT_EQ(steps[6].kind, Kind::Button);
    // For screenshot, type and key steps, the rest of the line is kept in file rather than in
    // numbers.
    EXPECT_EQ(steps[7].file, "out/shot.png");
    EXPECT_EQ(steps[8].kind, Kind::Type);
    EXPECT_EQ(steps[8].file, "ann  lee") << "inner spaces kept, the comment and trailing blanks gone";
    EXPECT_EQ(steps[9].kind, Kind::Key);
    EXPECT_EQ(steps[9].file, "escape");
}

TEST(HostScriptTest, AWrongLineIsNamedWithItsNumber)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Each case gives the exact error: the script name, then the number of the bad line, which in
    // the swipe case counts two blank lines first. A wrong count of arguments prints the step's
    // usage, a value that does not fit is quoted along with the usage, and negative and nan values
    // are both refused. An empty type, a key other than escape or return, and settle or strict
    // without on or off are also errors.
    const Case cases[] = {
        { "tap 1 2\nfly 3 4\n", "demo:2: unknown step \"fly\"" },
        { "tap 1\n", "demo:1: expected tap X Y [COUNT]" },
        { "tap 1 2 3 4\n", "demo:1: expected tap X Y [COUNT]" },
        { "tap 1 two\n", "demo:1: \"two\" is not a fitting number (tap X Y [COUNT])" },
        { "wait -1\n", "demo:1: \"-1\" is not a fitting number (wait SECONDS)" },
        { "wait nan\n", "demo:1: \"nan\" is not a fitting number (wait SECONDS)" },
        { "press 1 2 -3\n", "demo:1: \"-3\" is not a fitting number (press X Y SECONDS)" },
        { "screenshot\n", "demo:1: expected screenshot FILE" },
        { "\n\nswipe 1 2 3\n", "demo:3: expected swipe X1 Y1 X2 Y2" },
        { "button -1\n", "demo:1: \"-1\" is not a fitting number (button INDEX)" },
        { "type   \n", "demo:1: expected type TEXT" },
        { "key tab\n", "demo:1: expected key escape|return" },
        { "key\n", "demo:1: expected key escape|return" },
        { "settle maybe\n", "demo:1: expected settle on|off" },
        { "strict\n", "demo:1: expected strict on|off" },
    };
    for (const auto& test : cases) {
        std::string error;
        EXPECT_FALSE(HostScript::parse(test.text, "demo", &error)) << test.text;
        EXPECT_EQ(error, test.error) << test.text;
    }

    std::string error;
    // A file that cannot be read makes load fail; only this phrase of the error is checked.
    EXPECT_FALSE(HostScript::load(lctest::testHome() / "missing.script", &error));
    EXPECT_NE(error.find("cannot read the script"), std::string::npos);
}

TEST(HostScriptTest, DrivesATapAndTakesScreenshots)
{
    lctest::VirtualClock clock;
    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch();

    auto before = lctest::testHome() / "before.png";
    auto after = lctest::testHome() / "after.png";
    // The screenshots are taken before and after the tap; tap (150, 160) falls inside the pad and
    // reaches it as (50, 60).
    auto script = HostScript::parse("screenshot " + before.string() + "\n"
                                                                      "tap 150 160\n"
                                                                      "wait 2\n"
                                                                      "screenshot "
            + after.string() + "\n",
        "tap.script");
    ASSERT_TRUE(script);
    const double start = clock.now();
    std::string error;
    ASSERT_TRUE(script->run(&error)) << error;

    EXPECT_EQ(delegate->pad->journal, (std::vector<std::string> { "began 50,60", "ended 50,60" }));
    EXPECT_DOUBLE_EQ(clock.now() - start, 2) << "the wait passes on the run loop's clock";
    auto first = plat::Image::fromFile(before);
    auto second = plat::Image::fromFile(after);
    ASSERT_TRUE(first && second);
    // The screenshots are 480 by 320 pixels, so a pixel here is one point of the window.
    EXPECT_EQ(first->pixelWidth(), 480);
    EXPECT_EQ(first->pixelHeight(), 320);
    // Pixel (150, 150) lies inside the pad: red before the touch and green after it ended, while
    // (20, 20) is the black window outside the pad.
    EXPECT_EQ(first->pixelAt(150, 150), (plat::Image::Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(second->pixelAt(150, 150), (plat::Image::Pixel { 0, 255, 0, 255 }));
    EXPECT_EQ(second->pixelAt(20, 20), (plat::Image::Pixel { 0, 0, 0, 255 }));
}

TEST(HostScriptTest, StopsAtAStepThatFails)
{
    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);

    // The delegate is set but launch has not run, so no key window exists yet for the tap to go
    // to.
    auto script = HostScript::parse("tap 150 150\n", "early.script");
    std::string error;
    EXPECT_FALSE(script->run(&error)) << "nothing launched, no key window";
    EXPECT_EQ(error, "early.script:1: there is no key window to touch");

    application.launch();
    auto shot = lctest::testHome() / "no-such-folder" / "shot.png";
    script = HostScript::parse("screenshot " + shot.string() + "\ntap 150 150\n", "bad.script");
    EXPECT_FALSE(script->run(&error));
    EXPECT_EQ(error, "bad.script:1: cannot write the screenshot " + shot.string());
    EXPECT_TRUE(delegate->pad->journal.empty()) << "the steps after a failure do not run";
}

TEST(HostScriptTest, AScreenshotWrittenOffTheMainThreadIsOnDiskOrItsFailureSaidWhenTheRunEnds)
{
    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    plat::Application::sharedApplication().setDelegate(delegate);
    plat::Application::sharedApplication().launch();
    const auto folder = lctest::testHome() / "shots";
    // A directory made at taken.png's path keeps the second screenshot from being written as a
    // file.
    std::filesystem::create_directories(folder / "taken.png");
    std::string error;
    auto script = HostScript::parse("screenshot " + (folder / "first.png").string() + "\nscreenshot "
            + (folder / "taken.png").string() + "\ntap 150 150\n",
        "late.script");
    EXPECT_FALSE(script->run(&error));
    EXPECT_EQ(error, "late.script:2: cannot write the screenshot " + (folder / "taken.png").string());
    EXPECT_GT(std::filesystem::file_size(folder / "first.png"), 0u) << "written before the run returned";
    EXPECT_FALSE(delegate->pad->journal.empty()) << "the steps after it ran";
}

namespace {

// Records which dialog had which button index clicked, so one log shows the order across alerts
// and sheets.
struct Presses : plat::AlertViewDelegate, plat::ActionSheetDelegate {
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(plat::AlertView&, int index) override { log.push_back("alert " + std::to_string(index)); }
    void actionSheetClickedButtonAtIndex(plat::ActionSheet&, int index) override { log.push_back("sheet " + std::to_string(index)); }
};

}

TEST(HostScriptTest, PressesTheButtonsOfTheAlertOnTopThenOfTheSheet)
{
    lctest::VirtualClock clock;
    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch();
    auto presses = std::make_shared<Presses>();
    auto sheet = std::make_shared<plat::ActionSheet>(std::string("Share"), presses, std::string("Cancel"), std::nullopt,
        std::vector<std::string> { "Mail", "Open In" });
    sheet->showInView(*delegate->window);
    auto alert = std::make_shared<plat::AlertView>(std::string("Delete?"), std::nullopt, presses, std::string("No"),
        std::vector<std::string> { "Yes" });
    // The alert is shown after the sheet, so it is on top and the first button step goes to it.
    alert->show();

    // Button 1 presses the alert's second button and then button 0 presses the sheet's; each wait
    // lets a dismissal pass on the virtual clock before the next step looks for what is showing.
    auto script = HostScript::parse("button 1\nwait 1\nbutton 0\nwait 1\n", "dialogs.script");
    ASSERT_TRUE(script);
    std::string error;
    ASSERT_TRUE(script->run(&error)) << error;
    EXPECT_EQ(presses->log, (std::vector<std::string> { "alert 1", "sheet 0" }));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(sheet->isVisible());

    // With both dialogs dismissed, a button step has nothing to press.
    EXPECT_FALSE(HostScript::parse("button 0\n", "none.script")->run(&error));
    EXPECT_EQ(error, "none.script:1: no alert or action sheet is showing");
    alert->show();
    // The alert has two buttons, No at 0 and Yes at 1, so index 2 is out of range.
    EXPECT_FALSE(HostScript::parse("button 2\n", "range.script")->run(&error));
    EXPECT_EQ(error, "range.script:1: the alert showing has no button 2");
    EXPECT_FALSE(HostScript::parse("button 0.5\n", "whole.script")->run(&error));
    EXPECT_EQ(error, "whole.script:1: a button index is a whole number");
    // None of the three failing runs pressed anything.
    EXPECT_EQ(presses->log.size(), 2u);
    // Closes the alert that was shown again, without animation, so it does not stay up for the
    // tests that follow.
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST(HostScriptTest, ATapClosesAnAlertAtItsButtonsPlaceAndKeysAnswerWhatIsInFront)
{
    lctest::VirtualClock clock;
    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch();
    auto presses = std::make_shared<Presses>();
    auto sheet = std::make_shared<plat::ActionSheet>(std::string("Share"), presses, std::string("Cancel"), std::nullopt,
        std::vector<std::string> { "Mail", "Open In" });
    sheet->showInView(*delegate->window);
    auto alert = std::make_shared<plat::AlertView>(std::string("Delete?"), std::nullopt, presses, std::string("No"),
        std::vector<std::string> { "Yes" });
    alert->show();
    // This alert is shown last, on top of the first alert and the sheet.
    auto second = std::make_shared<plat::AlertView>(std::string("Sure?"), std::nullopt, presses, std::string("OK"));
    second->show();

    // The pad behind takes no touch; "No" at its drawn place closes the
    // first alert, Return the second, Escape the sheet.
    const auto no = alert->convertPointToView(alert->buttonRects()[0].center(), nullptr);
    // std::to_string prints the window coordinates of No with six decimals, and the tap step reads
    // them as numbers.
    auto script = HostScript::parse(
        "tap 150 150\ntap " + std::to_string(no.x) + " " + std::to_string(no.y) + "\nwait 1\nkey return\nwait 1\nkey escape\nwait 1\n",
        "keys.script");
    ASSERT_TRUE(script);
    std::string error;
    ASSERT_TRUE(script->run(&error)) << error;
    // There are two "alert 0" entries: the tap on No, then Return on the second alert's only
    // button. Escape then reached the sheet as index 2.
    EXPECT_EQ(presses->log, (std::vector<std::string> { "alert 0", "alert 0", "sheet 2" }));
    EXPECT_TRUE(delegate->pad->journal.empty());
    EXPECT_FALSE(alert->isVisible() || second->isVisible() || sheet->isVisible());

    // With nothing in front, both keys fail, since a script starts strict.
    EXPECT_FALSE(HostScript::parse("key escape\n", "escape.script")->run(&error));
    EXPECT_EQ(error, "escape.script:1: nothing in front took the Escape key");
    EXPECT_FALSE(HostScript::parse("key return\n", "return.script")->run(&error));
    EXPECT_EQ(error, "return.script:1: no alert shows and nothing is being edited to press Return in");

    // Not strict, they do nothing, as in the window, and the script goes on
    // to its tap; strict again, the same key is a mistake.
    auto loose = HostScript::parse("strict off\nkey escape\nkey return\nreturn\ntype x\nbutton 0\ntap 150 150\nstrict on\nkey escape\n",
        "loose.script");
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->run(&error));
    EXPECT_EQ(error, "loose.script:9: nothing in front took the Escape key");
    EXPECT_EQ(delegate->pad->journal, (std::vector<std::string> { "began 50,50", "ended 50,50" }));
}

TEST(HostScriptTest, TypesIntoTheFieldBeingEditedSoAScriptFillsAndSubmitsAForm)
{
    // The server serves a two-field login form at /login and answers its POST to /session.
    lctest::HttpTestServer server;
    server.route("/login", [](const lctest::HttpTestRequest&) {
        return lctest::HttpTestReply::text(R"(<html><body><form method="post" action="/session">
<input type="text" name="name"><input type="password" name="password">
<input type="submit" name="commit" value="Sign in"></form></body></html>)",
            200, "text/html");
    });
    server.route("/session", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("<p>Welcome</p>", 200, "text/html"); });

    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch();
    auto webView = std::make_shared<plat::WebView>(delegate->window->bounds());
    delegate->window->addSubview(webView);
    webView->loadRequest(plat::URLRequest(*plat::URL::create(server.url("/login"))));
    // Scripting only starts once the page has loaded and its one submit button exists.
    ASSERT_TRUE(lctest::pumpUntil([&] { return webView->buttons().size() == 1 && !webView->isLoading(); }));

    std::string error;
    // No field has been tapped yet, so nothing is being edited and both type and return fail.
    auto typing = HostScript::parse("type nobody\n", "early.script");
    EXPECT_FALSE(typing->run(&error));
    EXPECT_EQ(error, "early.script:1: nothing is being edited to type into");
    EXPECT_FALSE(HostScript::parse("return\n", "early.script")->run(&error));
    EXPECT_EQ(error, "early.script:1: nothing is being edited to press Return in");

    // Gives the centre of a view in window coordinates, as text for a tap step.
    auto centre = [](const plat::View& view) {
        auto point = view.convertRectToView(view.bounds(), nullptr).center();
        return std::to_string(point.x) + " " + std::to_string(point.y);
    };
    auto fields = webView->textFields();
    ASSERT_EQ(fields.size(), 2u);
    // Tapping a field's centre starts editing it, the type step fills it, and tapping the form's
    // one button submits it.
    auto script = HostScript::parse("tap " + centre(*fields[0]) + "\ntype ann lee\n"
                                                                  "tap "
            + centre(*fields[1]) + "\ntype s3cret&=\n"
                                   "tap "
            + centre(*webView->buttons()[0]) + "\n",
        "sign-in.script");
    ASSERT_TRUE(script);
    ASSERT_TRUE(script->run(&error)) << error;
    // The POST is the second request, after the GET of /login.
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requests().size() >= 2 && !webView->isLoading(); }));
    EXPECT_EQ(server.requests()[1].method, "POST");
    // Form encoding turns spaces into + and turns & and = into %26 and %3D, so the typed text
    // reached the fields unchanged.
    EXPECT_EQ(server.requests()[1].body, "name=ann+lee&password=s3cret%26%3D&commit=Sign+in");
}

namespace {

// Journals load outcomes into the journal it is given, here the pad's, so they can be ordered
// against touches; that journal must outlive the connection.
struct LoadJournal : plat::URLConnectionDelegate {
    explicit LoadJournal(std::vector<std::string>& journal)
        : journal(journal)
    {
    }
    void didFinishLoading(plat::URLConnection&) override { journal.push_back("loaded"); }
    void didFailWithError(plat::URLConnection&, const plat::Error&) override { journal.push_back("failed"); }
    std::vector<std::string>& journal;
};

}

TEST(HostScriptTest, ATouchWaitsUntilNoAnimationRunsNoScreenMovesAndNoLoadIsInFlight)
{
    lctest::HttpTestServer server;
    server.route("/slow", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("done"); });
    // The reply to /slow is held back one second, longer than the half-second animation.
    server.delayRoute("/slow", 1.0);

    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch();
    auto& journal = delegate->pad->journal;

    auto loads = std::make_shared<LoadJournal>(journal);
    auto connection = plat::URLConnection::create(plat::URLRequest(*plat::URL::create(server.url("/slow"))), loads);
    ASSERT_TRUE(connection);
    plat::ViewAnimation::animate(
        0.5, [&] { delegate->pad->setAlpha(0.5); }, [&](bool) { journal.push_back("animated"); });

    // A script written for a quick machine: it taps at once.
    std::string error;
    ASSERT_TRUE(HostScript::parse("tap 150 160\n", "quick.script")->run(&error)) << error;
    // Gives the position of an entry in the journal; an entry that is missing gives the journal's
    // size.
    const auto at = [&](const std::string& entry) { return std::find(journal.begin(), journal.end(), entry) - journal.begin(); };
    // Four entries are expected: the finished load, the end of the animation and the two touch
    // phases.
    ASSERT_EQ(journal.size(), 4u) << ::testing::PrintToString(journal);
    EXPECT_LT(at("loaded"), at("began 50,60"));
    EXPECT_LT(at("animated"), at("began 50,60"));
    EXPECT_EQ(journal.back(), "ended 50,60");
    // No load is left running once the tap has been made.
    EXPECT_EQ(plat::URLConnection::runningCount(), 0u);

    // In a hurry it touches in the middle of both, and settles again when
    // told to.
    journal.clear();
    connection = plat::URLConnection::create(plat::URLRequest(*plat::URL::create(server.url("/slow"))), loads);
    ASSERT_TRUE(connection);
    plat::ViewAnimation::animate(
        0.5, [&] { delegate->pad->setAlpha(1); }, [&](bool) { journal.push_back("animated"); });
    // With settle off, the first tap comes before the load and the animation end. Settle on makes
    // the second tap, at (60, 60) on the pad, wait for both.
    ASSERT_TRUE(HostScript::parse("settle off\ntap 150 160\nsettle on\ntap 160 160\n", "hurried.script")->run(&error)) << error;
    ASSERT_EQ(journal.size(), 6u) << ::testing::PrintToString(journal);
    EXPECT_EQ(journal[0], "began 50,60");
    EXPECT_EQ(journal[1], "ended 50,60");
    EXPECT_LT(at("loaded"), at("began 60,60"));
    EXPECT_LT(at("animated"), at("began 60,60"));

    // A screen moving takes no touch: the tap waits until it is in.
    journal.clear();
    auto corner = std::make_shared<plat::ViewController>();
    corner->view()->setFrame({ 0, 0, 50, 50 });
    delegate->window->addSubview(corner->view());
    // The tap waits for this animated presentation to finish, and the pad still gets the touch at
    // (50, 60).
    corner->presentViewController(std::make_shared<plat::ViewController>(), true);
    ASSERT_TRUE(HostScript::parse("tap 150 160\n", "moving.script")->run(&error)) << error;
    EXPECT_EQ(journal, (std::vector<std::string> { "began 50,60", "ended 50,60" }));
}

TEST(HostScriptTest, ADragCountsEachOfItsTouchesAsATurnNotTheLoopItRunsBetweenThem)
{
    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch();

    // Real time: the drag runs the main loop for a fifth of a second
    // between its moves, which holds nothing up.
    std::string error;
    // The points (120, 160) and (180, 160) reach the pad as (20, 60) and (80, 60).
    ASSERT_TRUE(HostScript::parse("drag 120 160 180 160\n", "drag.script")->run(&error)) << error;
    EXPECT_EQ(delegate->pad->journal, (std::vector<std::string> { "began 20,60", "ended 80,60" }));
    // The main loop run between the drag's moves is not counted as a single turn, so the longest
    // turn stays under a fifth of a second.
    EXPECT_LT(plat::RunLoop::longestMainTurn(), 0.2);
}
