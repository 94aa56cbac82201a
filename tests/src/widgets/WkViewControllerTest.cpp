/*
 * Tests WkViewController's tracking of cancellable requests and its loading strip, the background
 * JSON helpers reached through WkCategory, and WkAppDelegate's launch path. The JSON tests store
 * in a JobRecord what each callback, error handler and processor saw, and which thread ran it.
 * waitForJobs pumps the main run loop until no job is running, then runs one more turn so that
 * posted callbacks arrive. Processors and error handlers are expected to run off the main thread,
 * and success callbacks on it.
 */
#include "src/widgets/WkViewController.hpp"
#include "src/widgets/WkAppDelegate.hpp"
#include "src/widgets/WkBackgroundJSON.hpp"
#include "src/widgets/WkWindow.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Appends its id to a shared log when cancelled, so tests can see which requests were cancelled
// and in what order.
class RecordingRequest : public WkCancellableRequest {
public:
    explicit RecordingRequest(std::vector<int>& log, int id)
        : m_log(log), m_id(id) { }
    void cancel() override { m_log.push_back(m_id); }

private:
    // A reference, so the log must outlive the request.
    std::vector<int>& m_log;
    int m_id;
};

TEST(WkViewControllerTest, CancellingKeepsTheRequestsUntilRemoved)
{
    std::vector<int> cancelled;
    auto first = std::make_shared<RecordingRequest>(cancelled, 1);
    auto second = std::make_shared<RecordingRequest>(cancelled, 2);
    {
        WkViewController controller;
        EXPECT_EQ(controller.activeRequestCount(), 0u);
        controller.addActiveRequest(first);
        controller.addActiveRequest(second);
        // Cancelling calls cancel on each held request in the order they were added, yet keeps
        // holding them.
        controller.cancelActiveRequests();
        EXPECT_EQ(cancelled, (std::vector<int> { 1, 2 }));
        EXPECT_EQ(controller.activeRequestCount(), 2u);
        controller.removeActiveRequest(first.get());
        // Removing the same request twice does no harm; the count drops only once.
        controller.removeActiveRequest(first.get());
        EXPECT_EQ(controller.activeRequestCount(), 1u);
        // Clearing the log here leaves only the cancellations made when the controller is
        // destroyed at the end of the scope.
        cancelled.clear();
    }
    // Going away cancels what is still held.
    EXPECT_EQ(cancelled, (std::vector<int> { 2 }));
}

TEST(WkViewControllerTest, LoadingStripIsBuiltOnceAndDroppedWithTheView)
{
    WkViewController controller;
    controller.setView(std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 460 }));
    // The strip is a clear, view-wide bar 44 points high, holding one animating grey spinner
    // centred at (160, 22).
    auto strip = controller.loadingView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->frame(), (plat::Rect { 0, 0, 320, 44 }));
    EXPECT_EQ(strip->backgroundColor(), plat::Color::clearColor());
    EXPECT_EQ(strip->autoresizingMask(), unsigned(plat::View::FlexibleWidth));
    ASSERT_EQ(strip->subviews().size(), 1u);
    auto spinner = std::dynamic_pointer_cast<plat::ActivityIndicatorView>(strip->subviews()[0]);
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), plat::ActivityIndicatorView::Style::Gray);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->center(), (plat::Point { 160, 22 }));
    EXPECT_EQ(controller.loadingView(), strip);

    // The warning unloads the view, and the next loadingView call builds a new strip.
    controller.didReceiveMemoryWarning();
    EXPECT_FALSE(controller.isViewLoaded());
    EXPECT_NE(controller.loadingView(), strip);
}

// Background JSON: what each hook saw and on which thread.
struct JobRecord {
    // Guards the error list, which handlers fill from background threads.
    std::mutex mutex;
    std::vector<std::optional<plat::Value>> callbacks;
    std::vector<plat::Error> errors;
    std::vector<plat::Value> processed;
    bool callbackOnMain { false };
    // Starts true and is ANDed by each error handler, so a single call on the main thread clears
    // it.
    bool hooksOffMain { true };
};

void waitForJobs()
{
    // Fails the test if the jobs do not all finish within pumpUntil's limit.
    ASSERT_TRUE(lctest::pumpUntil([] { return WkCategory::backgroundJSONJobsRunning() == 0; }));
    // Callbacks are posted before a job ends; one more turn delivers them.
    plat::RunLoop::main().runOnce();
}

// The lambda holds the record by reference, so the record must outlive every job that uses this
// callback.
WkCategory::JSONCallback recordingCallback(JobRecord& record)
{
    return { "didLoad:", [&record](const std::optional<plat::Value>& value) {
                record.callbackOnMain = plat::RunLoop::isMainThread();
                record.callbacks.push_back(value);
            } };
}

// Takes the mutex because error handlers run on a background thread.
WkCategory::JSONErrorHandler recordingErrorHandler(JobRecord& record)
{
    return { "didFail:", [&record](const plat::Error& error) {
                std::lock_guard lock(record.mutex);
                record.hooksOffMain = record.hooksOffMain && !plat::RunLoop::isMainThread();
                record.errors.push_back(error);
            } };
}

plat::Data bytes(std::string_view text)
{
    return plat::Data(text.begin(), text.end());
}

TEST(WkBackgroundJSONTest, JobDictionaryKeepsItsKeys)
{
    JobRecord record;
    // The job is a dictionary of named entries; no processor was passed, so no
    // "backgroundProcessor" key is stored.
    auto job = WkCategory::makeJSONJob(bytes("[]"), 4, recordingCallback(record), {}, recordingErrorHandler(record));
    EXPECT_EQ(job.get("data").asData(), bytes("[]"));
    EXPECT_EQ(job.get("flags").unsignedValue(), 4u);
    EXPECT_EQ(job.get("callback").asString(), "didLoad:");
    // The error hook's name is stored under the key "errroSelector".
    EXPECT_EQ(job.get("errroSelector").asString(), "didFail:");
    EXPECT_FALSE(job.contains("backgroundProcessor"));
}

TEST(WkBackgroundJSONTest, ValidDataReachesTheCallbackOnTheMainThread)
{
    auto controller = std::make_shared<WkViewController>();
    std::weak_ptr<WkViewController> watch = controller;
    JobRecord record;
    // The caller's reference is dropped at once, so only the job keeps the controller alive.
    WkCategory::processJSONDataInBackground(controller, bytes(R"({"a": [1, 2]})"), recordingCallback(record));
    controller.reset();
    waitForJobs();
    ASSERT_EQ(record.callbacks.size(), 1u);
    ASSERT_TRUE(record.callbacks[0]);
    EXPECT_EQ(record.callbacks[0]->asDictionary().get("a").asArray().size(), 2u);
    EXPECT_TRUE(record.callbackOnMain);
    // The job kept the controller alive up to the callback, then let it go.
    EXPECT_TRUE(watch.expired());
}

TEST(WkBackgroundJSONTest, InvalidDataReachesOnlyTheErrorHandler)
{
    auto controller = std::make_shared<WkViewController>();
    JobRecord record;
    WkCategory::processJSONDataInBackground(controller, bytes("{\"a\": "), recordingCallback(record), {},
        recordingErrorHandler(record));
    // Without an error handler a failure reports nothing at all.
    WkCategory::processJSONDataInBackground(controller, bytes("not json"), recordingCallback(record));
    // Reading options the reader refuses are a failure too, not a crash.
    WkCategory::processJSONDataInBackground(controller, bytes("[1]"), recordingCallback(record), {},
        recordingErrorHandler(record), 0xFFFF);
    waitForJobs();
    EXPECT_TRUE(record.callbacks.empty());
    // Of the three failures, only the two that have an error handler are recorded, and none
    // reaches the success callback.
    ASSERT_EQ(record.errors.size(), 2u);
    EXPECT_TRUE(record.hooksOffMain);
    for (const auto& error : record.errors)
        EXPECT_FALSE(error.domain.empty());
}

TEST(WkBackgroundJSONTest, BackgroundProcessorReplacesTheResult)
{
    auto controller = std::make_shared<WkViewController>();
    JobRecord record;
    std::atomic<bool> processorOffMain { false };
    std::atomic<int> processorRuns { 0 };
    // Replaces the parsed array with its length, so the callback receives 3 for "[1, 2, 3]".
    WkCategory::JSONBackgroundProcessor count { "count:", [&](const plat::Value& value) -> std::optional<plat::Value> {
                                                   processorOffMain = !plat::RunLoop::isMainThread();
                                                   ++processorRuns;
                                                   return plat::Value(int(value.asArray().size()));
                                               } };
    // Returning nullopt passes an empty optional on to the callback.
    WkCategory::JSONBackgroundProcessor none { "drop:", [&](const plat::Value&) -> std::optional<plat::Value> {
                                                  ++processorRuns;
                                                  return std::nullopt;
                                              } };
    WkCategory::processJSONDataInBackground(controller, bytes("[1, 2, 3]"), recordingCallback(record), count, 0);
    waitForJobs();
    WkCategory::processJSONDataInBackground(controller, bytes("[1]"), recordingCallback(record), none, 0);
    waitForJobs();
    // A job without a callback still runs its processor and calls nothing else.
    WkCategory::processJSONDataInBackground(controller, bytes("[1]"), {}, none, 0);
    waitForJobs();
    // All three jobs ran a processor, but only the two with a callback recorded a value.
    EXPECT_EQ(processorRuns, 3);
    EXPECT_TRUE(processorOffMain);
    ASSERT_EQ(record.callbacks.size(), 2u);
    EXPECT_EQ(record.callbacks[0], std::optional<plat::Value>(3));
    EXPECT_EQ(record.callbacks[1], std::nullopt);
}

// Counts how often the delegate calls its startup hook.
class StartupCounter : public WkAppDelegate {
public:
    void applicationDidStartup(plat::Application&) override { ++startups; }
    int startups { 0 };
};

TEST(WkAppDelegateTest, MakesAWindowOnlyWhenNoneWasSet)
{
    auto& application = plat::Application::sharedApplication();
    auto previousKey = application.keyWindow();

    StartupCounter delegate;
    // With no window set, launching creates a black WkWindow the size of the main screen, makes it
    // key, and calls the startup hook once.
    EXPECT_TRUE(delegate.applicationDidFinishLaunchingWithOptions(application, {}));
    auto window = std::dynamic_pointer_cast<WkWindow>(delegate.window());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->frame(), plat::Screen::mainScreen().bounds());
    EXPECT_EQ(window->backgroundColor(), plat::Color::blackColor());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(delegate.startups, 1);
    // Each return to the foreground calls the startup hook again: 1 + 2 = 3.
    delegate.applicationWillEnterForeground(application);
    delegate.applicationWillEnterForeground(application);
    EXPECT_EQ(delegate.startups, 3);

    StartupCounter withWindow;
    auto own = std::make_shared<plat::Window>(plat::Rect { 0, 0, 100, 100 });
    withWindow.setWindow(own);
    // With a window already set, launching keeps that window, does not make it key, and still
    // calls the startup hook once.
    EXPECT_TRUE(withWindow.applicationDidFinishLaunchingWithOptions(application, {}));
    EXPECT_EQ(withWindow.window(), own);
    EXPECT_FALSE(own->isKeyWindow());
    EXPECT_EQ(withWindow.startups, 1);

    // Puts back the shared application's key window so later tests find it unchanged.
    application.setKeyWindow(previousKey);
}

}
