/*
 * Drives the shared Application through launch, activation, background, termination, background
 * tasks, local notifications, status-bar orientation, URLs, remote-control events and the screen
 * frame, and checks what it tells its delegate and posts. SetUp installs a JournalDelegate and a
 * notification observer that append to one vector, so each test compares the interleaving of
 * delegate calls and notifications with a single expected list. Advancing the fixture's virtual
 * clock fires the run loop's timers, such as background expiry and banner dismissal, while
 * lctest::pumpUntil turns the loop for work that is queued asynchronously. The last test
 * composites the key window to watch a delivered notification's banner appear and then go.
 */
#include "platform/ui/Application.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LocalNotificationBanner.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"
#include "tests/platform/ui/TestImages.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using plat::Application;

namespace {

// Writes every callback into one journal shared with the notification
// observers, so the order of the two is checked together.
class JournalDelegate : public plat::ApplicationDelegate {
public:
    // Holds only a reference, so the vector must outlive the delegate; the fixture's journal does,
    // since it is declared before m_delegate.
    explicit JournalDelegate(std::vector<std::string>& journal)
        : m_journal(journal) { }

    bool applicationDidFinishLaunchingWithOptions(Application&, const plat::Dictionary& options) override
    {
        // Records only how many launch options arrived, so the life-cycle test's single URL option
        // journals as "launch 1".
        m_journal.push_back("launch " + std::to_string(options.size()));
        // Becomes launch()'s result, which is why the field is public: a test can flip it before
        // launching.
        return launchAnswer;
    }
    void applicationDidBecomeActive(Application&) override { m_journal.push_back("active"); }
    void applicationWillResignActive(Application&) override { m_journal.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { m_journal.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { m_journal.push_back("foreground"); }
    void applicationWillTerminate(Application&) override { m_journal.push_back("terminate"); }
    void applicationDidReceiveMemoryWarning(Application&) override { m_journal.push_back("memory"); }
    std::optional<bool> applicationHandleOpenURL(Application&, const std::string& url) override
    {
        m_journal.push_back("url " + url);
        // Answers true only for the prefix this delegate claims; even the "no" is an engaged
        // optional, which tells it apart from a delegate that gives no answer at all.
        return url.starts_with("fblenscrest:");
    }
    void applicationDidReceiveLocalNotification(Application&, const plat::LocalNotification& notification) override
    {
        // A notification without an alert body journals as "notification " with nothing after it.
        m_journal.push_back("notification " + notification.alertBody.value_or(""));
    }
    void remoteControlReceivedWithEvent(const plat::Event& event) override
    {
        // The subtype is journaled as its integer value, so the remote-control test expects a
        // number.
        m_journal.push_back("remote " + std::to_string(int(event.subtype())));
    }

    bool launchAnswer { true };

private:
    // Non-owning reference to the fixture's journal.
    std::vector<std::string>& m_journal;
};

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_delegate = std::make_shared<JournalDelegate>(journal);
        app.setDelegate(m_delegate);
        // Observes every notification name (nullopt) whose sender is the application and writes
        // each name into the same journal the delegate writes to.
        m_observer = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
            std::nullopt, &app, [this](const plat::Notification& note) { journal.push_back(note.name); }));
    }

    // A process-wide singleton, so every test works on the same instance.
    Application& app { Application::sharedApplication() };
    std::vector<std::string> journal;
    lctest::VirtualClock clock;
    std::shared_ptr<JournalDelegate> m_delegate;
    // Declared last, so it is destroyed first, before journal, which its callback writes to
    // through this; members are destroyed in reverse order of declaration.
    plat::ScopedObserver m_observer;
};

TEST_F(ApplicationTest, LifeCycleTellsTheDelegateThenPostsInThePlatformsOrder)
{
    // Before launch the state is Inactive.
    EXPECT_EQ(app.applicationState(), Application::State::Inactive);
    // One launch option, so the delegate journals "launch 1"; the true result is the delegate's
    // answer.
    EXPECT_TRUE(app.launch(plat::Dictionary { { "UIApplicationLaunchOptionsURLKey", "fblenscrest://x" } }));
    EXPECT_EQ(app.applicationState(), Application::State::Active);
    // The refused launch adds nothing: the expected list holds one launch entry.
    EXPECT_FALSE(app.launch()) << "a second launch is refused";

    app.enterForeground(); // not in the background: nothing
    // From Active this resigns first, so the journal gets a resign pair and then a background
    // pair.
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), Application::State::Background);
    // Already in the background, so nothing is journaled.
    app.enterBackground();
    // Journals foreground and then active, each followed by its notification.
    app.enterForeground();
    EXPECT_EQ(app.applicationState(), Application::State::Active);
    app.resignActive();
    app.becomeActive();
    app.receiveMemoryWarning();
    // Only the first terminate is journaled, and the becomeActive after it adds nothing.
    app.terminate();
    app.terminate();
    app.becomeActive();

    // Each delegate entry comes just before the notification of the same step.
    std::vector<std::string> expected {
        "launch 1",
        Application::kDidFinishLaunchingNotification,
        "active",
        Application::kDidBecomeActiveNotification,
        "resign",
        Application::kWillResignActiveNotification,
        "background",
        Application::kDidEnterBackgroundNotification,
        "foreground",
        Application::kWillEnterForegroundNotification,
        "active",
        Application::kDidBecomeActiveNotification,
        "resign",
        Application::kWillResignActiveNotification,
        "active",
        Application::kDidBecomeActiveNotification,
        "memory",
        Application::kDidReceiveMemoryWarningNotification,
        "terminate",
        Application::kWillTerminateNotification,
    };
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(app.isTerminated());
}

TEST_F(ApplicationTest, LaunchAnswersWhatTheDelegateAnswers)
{
    m_delegate->launchAnswer = false;
    EXPECT_FALSE(app.launch());
    // Even when the delegate answers false the application becomes Active; only launch()'s return
    // value carries the answer.
    EXPECT_EQ(app.applicationState(), Application::State::Active);
}

TEST_F(ApplicationTest, BackgroundTaskIdentifiersAreFreshAndEndingIsIdempotent)
{
    auto first = app.beginBackgroundTaskWithExpirationHandler([] {});
    // A null expiration handler is accepted and still gets a fresh identifier.
    auto second = app.beginBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_NE(first, Application::kBackgroundTaskInvalid);
    EXPECT_NE(second, Application::kBackgroundTaskInvalid);
    EXPECT_NE(first, second);
    EXPECT_EQ(app.backgroundTaskCount(), 2u);

    // Ending a task twice, ending the invalid identifier and ending one never handed out all leave
    // second running and raise nothing.
    app.endBackgroundTask(first);
    app.endBackgroundTask(first);
    app.endBackgroundTask(Application::kBackgroundTaskInvalid);
    app.endBackgroundTask(second + 100);
    EXPECT_FALSE(app.isBackgroundTaskRunning(first));
    EXPECT_TRUE(app.isBackgroundTaskRunning(second));
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
}

TEST_F(ApplicationTest, ExpiryHandlersRunWhenTheTestExpiresTheTasks)
{
    // The upload roads' shape: the handler logs and ends its own task.
    auto upload = Application::kBackgroundTaskInvalid;
    // The handler reads upload by reference when it runs, by which time it holds the identifier
    // returned here.
    upload = app.beginBackgroundTaskWithExpirationHandler([&] {
        plat::log("Background task not completed");
        app.endBackgroundTask(upload);
        upload = Application::kBackgroundTaskInvalid;
    });
    auto forgetful = app.beginBackgroundTaskWithExpirationHandler([&] { journal.push_back("forgetful expired"); });

    // Captures log output from here on; both handlers run inside expireBackgroundTasks below.
    plat::LogCapture log;
    // Counts the tasks still running after their handlers ran: upload ended itself and forgetful
    // did not, giving 1.
    EXPECT_EQ(app.expireBackgroundTasks(), 1u) << "one handler left its task running";
    EXPECT_EQ(upload, Application::kBackgroundTaskInvalid);
    EXPECT_FALSE(app.isBackgroundTaskRunning(forgetful)) << "the system ends what a handler leaves";
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_TRUE(log.contains("Background task not completed"));
    // The task ended on its handler's behalf is logged with its identifier.
    EXPECT_TRUE(log.contains(plat::format("Background task %lu expired", forgetful)));
    EXPECT_EQ(journal, std::vector<std::string> { "forgetful expired" });
}

TEST_F(ApplicationTest, BackgroundTimeRunsOutOnTheRunLoopClock)
{
    // Outside the background there is no limit, reported as the largest double.
    EXPECT_EQ(app.backgroundTimeRemaining(), std::numeric_limits<double>::max());
    app.launch();
    bool expired = false;
    auto task = app.beginBackgroundTaskWithExpirationHandler([&] { expired = true; });
    // Entering the background starts the countdown on the virtual clock, and the task begun
    // earlier is covered by it.
    app.enterBackground();
    clock.advance(Application::kBackgroundTimeAllowed - 1);
    EXPECT_FALSE(expired);
    // kBackgroundTimeAllowed - 1 seconds elapsed leaves exactly 1 remaining.
    EXPECT_DOUBLE_EQ(app.backgroundTimeRemaining(), 1);
    // The last second fires expiry on the run loop: the handler runs and the task is ended.
    clock.advance(1);
    EXPECT_TRUE(expired);
    EXPECT_FALSE(app.isBackgroundTaskRunning(task));
    // Once time has run out, the remaining time reads 0.
    EXPECT_EQ(app.backgroundTimeRemaining(), 0);

    // Back in the foreground, time no longer runs out.
    expired = false;
    app.enterForeground();
    app.enterBackground();
    auto later = app.beginBackgroundTaskWithExpirationHandler([&] { expired = true; });
    // Returning to the foreground stops the countdown, so twice the allowed time passes without
    // expiring the task begun in the background.
    app.enterForeground();
    clock.advance(Application::kBackgroundTimeAllowed * 2);
    EXPECT_FALSE(expired);
    EXPECT_TRUE(app.isBackgroundTaskRunning(later));
}

TEST_F(ApplicationTest, ABackgroundTaskEndsFromAnotherThread)
{
    // Entering the background the application delegate's way: the task is
    // ended again from a block on a global queue.
    auto task = app.beginBackgroundTaskWithExpirationHandler([] {});
    // task is captured by value, and the end call runs on a global-queue thread while pumpUntil
    // turns the main loop until the count reaches 0.
    plat::DispatchQueue::global().async([this, task] { app.endBackgroundTask(task); });
    EXPECT_TRUE(lctest::pumpUntil([&] { return app.backgroundTaskCount() == 0; }));
}

TEST_F(ApplicationTest, LocalNotificationsFireAtTheirDateAndAreRecorded)
{
    app.launch();
    // Drops the launch entries so only what delivery adds is compared.
    journal.clear();

    plat::LocalNotification now;
    now.fireDate = plat::Date::now();
    now.timeZone = plat::TimeZone::defaultTimeZone();
    now.alertBody = "Upload to Facebook Succeeded";
    // A fire date of now is already due, yet delivery waits for the next turn of the run loop.
    app.scheduleLocalNotification(now);
    EXPECT_TRUE(app.deliveredLocalNotifications().empty()) << "fires on the loop's next turn, not inside the call";
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 1u);
    EXPECT_TRUE(lctest::pumpUntil([&] { return app.deliveredLocalNotifications().size() == 1; }));
    EXPECT_EQ(app.deliveredLocalNotifications()[0].alertBody, "Upload to Facebook Succeeded");
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    // While the application is active the delegate is told, and it journals the alert body.
    EXPECT_EQ(journal, std::vector<std::string> { "notification Upload to Facebook Succeeded" });

    // Later ones wait for their date; in the background the delegate is not
    // told, the user sees the notice.
    plat::Date::setNowProvider([&] { return plat::Date(clock.now()); });
    plat::LocalNotification later;
    // Date::now now follows the virtual clock, so this fire date is 30 clock seconds ahead and
    // clock.advance decides when it comes due.
    later.fireDate = plat::Date::now().addingTimeInterval(30);
    later.alertBody = "Upload to Twitter Failed";
    app.scheduleLocalNotification(later);
    // Entering the background journals resign and background; the clear after it removes them so
    // that the check below sees only what delivery adds.
    app.enterBackground();
    journal.clear();
    // At 29 of the 30 seconds the notification is still pending; the 30th second delivers it.
    clock.advance(29);
    EXPECT_EQ(app.deliveredLocalNotifications().size(), 1u);
    clock.advance(1);
    // Restores the default source of the current date.
    plat::Date::setNowProvider({});
    ASSERT_EQ(app.deliveredLocalNotifications().size(), 2u);
    EXPECT_EQ(app.deliveredLocalNotifications()[1].alertBody, "Upload to Twitter Failed");
    // Delivered in the background, the notification is recorded but the delegate hears nothing.
    EXPECT_TRUE(journal.empty());

    plat::LocalNotification cancelled;
    cancelled.alertBody = "never";
    // No fire date is set, and cancelAllLocalNotifications removes it before the loop can deliver
    // it; the 0.05 pump, with a predicate that is never met, gives any due work a chance to run.
    app.scheduleLocalNotification(cancelled);
    app.cancelAllLocalNotifications();
    clock.advance(1);
    lctest::pumpUntil([] { return false; }, 0.05);
    EXPECT_EQ(app.deliveredLocalNotifications().size(), 2u);

    // presentLocalNotificationNow delivers inside the call, even a notification that was cancelled
    // while scheduled.
    app.presentLocalNotificationNow(cancelled);
    EXPECT_EQ(app.deliveredLocalNotifications().size(), 3u);
}

TEST_F(ApplicationTest, StatusBarOrientationChangePostsTheNewThenTheOldValue)
{
    using plat::InterfaceOrientation;
    std::vector<std::pair<std::string, std::int64_t>> seen;
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        std::nullopt, &app, [&](const plat::Notification& note) {
            // Reads the orientation from each notification's userInfo as an integer.
            seen.emplace_back(note.name, note.userInfo[Application::kStatusBarOrientationUserInfoKey].integerValue());
        }));
    EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    // Setting the orientation it already has posts nothing.
    app.setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    app.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft, true);
    EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // The will-change note carries 4 and the did-change note carries 3: two different
    // orientations, in the order the test's name gives, the new one first and then the old.
    std::vector<std::pair<std::string, std::int64_t>> expected {
        { Application::kWillChangeStatusBarOrientationNotification, 4 },
        { Application::kDidChangeStatusBarOrientationNotification, 3 },
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ApplicationTest, URLsOutAreRecordedAndURLsInGoToTheDelegate)
{
    // With no handler for its scheme, openURL returns false, yet the URL is still recorded in
    // openedURLs.
    EXPECT_FALSE(app.openURL("mailto:someone@example.com"));
    std::vector<std::string> handled;
    // Registered with capital letters, yet it receives lower-case scheme URLs, so scheme matching
    // ignores case; the handler's bool becomes openURL's result.
    app.setURLHandler("FBAuth", [&](const std::string& url) {
        handled.push_back(url);
        return url.find("taken") != std::string::npos;
    });
    EXPECT_TRUE(app.openURL("fbauth://authorize?taken"));
    EXPECT_FALSE(app.openURL("fbauth://authorize?declined"));
    // A string with no scheme reaches no handler and returns false.
    EXPECT_FALSE(app.openURL("no scheme"));
    // A null handler removes the registration, here named in lower case.
    app.setURLHandler("fbauth", nullptr);
    EXPECT_FALSE(app.openURL("fbauth://authorize?taken"));
    EXPECT_EQ(handled, (std::vector<std::string> { "fbauth://authorize?taken", "fbauth://authorize?declined" }));
    // Every call is recorded in order, whether it was handled or not.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string> { "mailto:someone@example.com", "fbauth://authorize?taken", "fbauth://authorize?declined", "no scheme", "fbauth://authorize?taken" }));

    // handleOpenURL is the inbound path: it passes the URL to the delegate and returns the
    // delegate's answer.
    EXPECT_TRUE(app.handleOpenURL("fblenscrest://authorize#access_token=T"));
    EXPECT_FALSE(app.handleOpenURL("other://x"));
    // Dropping the test's only owning pointer leaves the application with no delegate, so the
    // application does not keep it alive; the journal gets no entry for the next URL.
    m_delegate.reset();
    EXPECT_FALSE(app.handleOpenURL("fblenscrest://again")) << "no delegate, nobody handles it";
    EXPECT_EQ(journal, (std::vector<std::string> { "url fblenscrest://authorize#access_token=T", "url other://x" }));

    // Overrides nothing, leaving applicationHandleOpenURL at its default, which the assertion
    // shows counts as not handled.
    class Silent : public plat::ApplicationDelegate { };
    auto silent = std::make_shared<Silent>();
    app.setDelegate(silent);
    EXPECT_FALSE(app.handleOpenURL("fblenscrest://x")) << "a delegate that does not answer handles nothing";
}

TEST_F(ApplicationTest, RemoteControlEventsArriveOnlyWhileReceived)
{
    using plat::Event;
    Event play(Event::Type::RemoteControl, Event::Subtype::RemoteControlPlay, clock.now());
    // Before the begin call and after the end call the event is dropped; only the middle delivery
    // reaches the delegate.
    app.receiveRemoteControlEvent(play);
    app.beginReceivingRemoteControlEvents();
    app.receiveRemoteControlEvent(play);
    app.endReceivingRemoteControlEvents();
    app.receiveRemoteControlEvent(play);
    EXPECT_EQ(journal, std::vector<std::string> { "remote 100" });
}

TEST_F(ApplicationTest, ApplicationFrameLeavesOutTheStatusBarWhileItShows)
{
    auto& screen = plat::Screen::mainScreen();
    // The main screen here is 480 by 320 points and the visible status bar takes the top 20,
    // leaving an origin at y 20 and a height of 300.
    EXPECT_EQ(screen.applicationFrame(), plat::Rect(0, 20, 480, 300));
    app.setStatusBarHidden(true);
    EXPECT_EQ(screen.applicationFrame(), plat::Rect(0, 0, 480, 320));
    // The application frame follows the screen's bounds.
    screen.setBounds({ 0, 0, 1024, 768 });
    EXPECT_EQ(screen.applicationFrame(), plat::Rect(0, 0, 1024, 768));
}

}

TEST_F(ApplicationTest, AFiredNotificationShowsABannerAcrossTheTopOfTheWindowForAWhile)
{
    app.launch();
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    auto root = std::make_shared<plat::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setBackgroundColor(plat::Color::whiteColor());
    // The strip across the top of the window that the banner covers.
    const plat::Rect top { 0, 0, 480, plat::LocalNotificationBanner::kHeight };
    auto pixelsOf = [&](const plat::Color& color) {
        // Counts the pixels in the top strip that are close to the given colour, in a 1x snapshot
        // of the whole window.
        return uitest::pixelsLike(plat::Compositor::snapshot(*window, 1), top, color);
    };
    const int white = pixelsOf(plat::Color::whiteColor());
    // More than 20 rows' worth of white before the banner appears; this is the baseline for the
    // later counts.
    ASSERT_GT(white, 480 * 20) << "the screen beneath, before";

    plat::LocalNotification done;
    done.alertBody = "Upload to Facebook Succeeded";
    // With no fire date it is delivered on the next turn of the run loop, which adds the banner.
    app.scheduleLocalNotification(done);
    ASSERT_TRUE(lctest::pumpUntil([&] { return app.deliveredLocalNotifications().size() == 1; }));
    // The banner is installed as the window's overlay view.
    auto banner = std::dynamic_pointer_cast<plat::LocalNotificationBanner>(window->overlayView());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->messageLabel()->text(), "Upload to Facebook Succeeded");
    EXPECT_EQ(banner->titleLabel()->text(), "Lenscrest") << "the application's name";
    // More than half of the strip's pixels are dark grey.
    EXPECT_GT(pixelsOf(plat::Color::withWhite(0.1)), 480 * plat::LocalNotificationBanner::kHeight / 2) << "dark across the top";
    EXPECT_GT(pixelsOf(plat::Color::whiteColor()), 60) << "its words";
    // Some white remains for the text, but much less than the strip held before.
    EXPECT_LT(pixelsOf(plat::Color::whiteColor()), white / 4);
    EXPECT_TRUE(plat::Compositor::writePNG(*window, lctest::artifactsDir() / "notification-banner.png", 1));

    // A screen presented after it goes beneath it; a tap there reaches the screen.
    auto presented = std::make_shared<plat::ViewController>();
    root->presentViewController(presented, false);
    presented->view()->setBackgroundColor(plat::Color::whiteColor());
    // After the presentation the banner is still the window's last subview, so it is drawn above
    // the new screen.
    EXPECT_EQ(window->subviews().back(), banner);
    EXPECT_GT(pixelsOf(plat::Color::withWhite(0.1)), 480 * plat::LocalNotificationBanner::kHeight / 2);
    // A point inside the banner's strip still hits the presented view, so the banner takes no
    // touches.
    EXPECT_EQ(window->hitTest({ 240, 20 }, nullptr), presented->view());

    // Half a second before kShowDuration ends the banner is still shown; one second later it has
    // been removed from the window and the strip is white again.
    clock.advance(plat::LocalNotificationBanner::kShowDuration - 0.5);
    EXPECT_EQ(window->overlayView(), banner);
    clock.advance(1);
    EXPECT_EQ(window->overlayView(), nullptr);
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_GT(pixelsOf(plat::Color::whiteColor()), white - 10) << "gone again";
    // Clears the key window so that the shared application no longer holds this test's window.
    app.setKeyWindow(nullptr);
}
