/*
 * Drives a web view end to end. The view sits in a visible window and loads pages from a loopback
 * test server or from strings. It is worked with injected taps, typing and long presses, while the
 * main run loop is pumped until the delegate has reported enough finishes or failures. WebRecorder
 * turns each delegate call into one text line without the port, so whole navigation sequences
 * compare as lists. The tests cover form sign-in with cookies and history, GET forms, refused
 * links and redirects, cancellation and network errors, charsets, very large pages under memory
 * and per-turn work bounds, script evaluation and its limits, copying, and drawing without styles.
 */
#include "platform/ui/WebView.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/net/CurlTransfer.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/ScriptSandbox.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/HTMLDocument.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/WebPageLayout.hpp"
#include "platform/ui/WebScriptEvaluator.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/ui/TestImages.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;
using plat::URL;
using plat::URLRequest;
using plat::WebView;
using plat::WebViewNavigationType;

namespace {

// Every event the web view reports, as one line each.
class WebRecorder : public plat::WebViewDelegate {
public:
    // One line per delegate call, in order. Tests clear it before the step they check.
    std::vector<std::string> events;
    // Every request offered for approval, refused ones included.
    std::vector<URLRequest> asked;
    std::vector<plat::Error> errors;
    // Refuses requests whose URL contains this.
    std::string refuse;

    // Records the request first. It then allows the request unless refuse is set and appears in
    // the URL; an empty refuse allows everything. The line holds the navigation type as a number,
    // the method and the path, so a refusal reads back as one string like "should 1 POST /session
    // refused".
    bool shouldStartLoadWithRequest(WebView&, const URLRequest& request, WebViewNavigationType type) override
    {
        asked.push_back(request);
        // A request without a URL is recorded, and matched, as an empty string.
        std::string url = request.url() ? request.url()->absoluteString() : "";
        bool allowed = refuse.empty() || url.find(refuse) == std::string::npos;
        events.push_back("should " + std::to_string(int(type)) + " " + request.httpMethod() + " " + path(url)
            + (allowed ? "" : " refused"));
        return allowed;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override
    {
        events.push_back("finish");
        // A running total for the whole test, which is why later waits pass 2, 3 and so on.
        ++finished;
    }
    void didFailLoadWithError(WebView&, const plat::Error& error) override
    {
        events.push_back("fail " + error.domain + " " + std::to_string(error.code));
        errors.push_back(error);
    }

    int finished { 0 };

private:
    // The path and query of loopback URLs, so lines do not carry the port.
    static std::string path(const std::string& url)
    {
        auto host = url.find("127.0.0.1:");
        if (host == std::string::npos)
            return url;
        auto slash = url.find('/', host);
        return slash == std::string::npos ? "/" : url.substr(slash);
    }
};

// Has two entry fields, a hidden token whose value holds a space and an ampersand to test form
// encoding, and two submit buttons, of which only the tapped one is sent.
const char* kLoginPage = R"(<html><head><title>Sign in</title></head><body>
<h1>Sign in</h1>
<form method="post" action="/session">
<p>Name</p><input type="text" name="name">
<p>Password</p><input type="password" name="password">
<input type="hidden" name="token" value="a b&c">
<input type="submit" name="commit" value="Sign in">
<input type="submit" name="other" value="Not this one">
</form>
<p><a href="/help">Help</a></p>
</body></html>)";

struct Scene {
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 }) };
    std::shared_ptr<WebView> webView { std::make_shared<WebView>(plat::Rect { 0, 0, 320, 480 }) };
    std::shared_ptr<WebRecorder> recorder { std::make_shared<WebRecorder>() };

    // Puts the web view in a visible key window so that injected touches and typing reach it. The
    // recorder becomes the delegate before any load starts.
    Scene()
    {
        window->addSubview(webView);
        window->makeKeyAndVisible();
        webView->setDelegate(recorder);
    }

    // Waits for the running total of finishes, not for new ones, and for loading to stop. It
    // returns false after the timeout so the caller can assert on it.
    bool waitForEnd(int finishes = 1, double seconds = 10)
    {
        return lctest::pumpUntil([&] { return recorder->finished >= finishes && !webView->isLoading(); }, seconds);
    }
    bool waitForFailure()
    {
        // Relies on the caller clearing errors between failures, as the tests below do.
        return lctest::pumpUntil([&] { return !recorder->errors.empty() && !webView->isLoading(); });
    }
    // Converts to window coordinates, which the touch injector takes, and aims at the middle of
    // the view.
    plat::Point centerInWindow(const plat::View& view) const
    {
        auto frame = view.convertRectToView(view.bounds(), nullptr);
        return frame.center();
    }
};

// Wraps a URL string in a request. Each use here comes out as a GET, as the recorded lines show.
URLRequest get(const std::string& url)
{
    return URLRequest(*URL::create(url));
}

}

TEST(WebView, SignsInThroughAFormOverLoopback)
{
    HttpTestServer server;
    server.route("/login", [](const HttpTestRequest&) { return HttpTestReply::text(kLoginPage, 200, "text/html; charset=utf-8"); });
    server.route("/session", [](const HttpTestRequest&) {
        // The redirect also sets a session cookie, so the hop to /callback tests that a cookie
        // from a redirect reply goes out on the very next request.
        return HttpTestReply::redirect(302, "/callback?code=42").header("Set-Cookie", "session=abc123; Path=/");
    });
    server.route("/callback", [](const HttpTestRequest& request) {
        // Echoes the Cookie header it got into the title, or "none" if there was none.
        std::string cookie = request.header("Cookie").value_or("none");
        return HttpTestReply::text("<html><head><title>Signed in (" + cookie + ")</title></head><body><p>Welcome</p></body></html>", 200, "text/html");
    });

    Scene scene;
    scene.webView->loadRequest(get(server.url("/login")));
    ASSERT_TRUE(scene.waitForEnd());
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Sign in");

    // The form's text and password inputs become native fields, and its two submit inputs become
    // native buttons. The hidden input gets neither.
    auto fields = scene.webView->textFields();
    auto buttons = scene.webView->buttons();
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_FALSE(fields[0]->isSecureTextEntry());
    EXPECT_TRUE(fields[1]->isSecureTextEntry());
    // Stacked down the page in order, inside the margin.
    EXPECT_EQ(fields[0]->frame().x(), 8);
    EXPECT_GT(fields[0]->frame().y(), 40) << "below the heading and the label";
    EXPECT_GT(fields[1]->frame().y(), fields[0]->frame().maxY());
    EXPECT_GT(buttons[0]->frame().y(), fields[1]->frame().maxY());
    EXPECT_EQ(buttons[0]->currentTitle(), "Sign in");

    auto shot = lctest::testHome() / "web-view-sign-in.png";
    plat::Error error;
    ASSERT_TRUE(plat::Compositor::writePNG(*scene.window, shot, 1, &error)) << error.code;
    // Keeps the screenshot among the test artifacts for a person to look at.
    std::filesystem::copy_file(shot, lctest::artifactsDir() / "web-view-sign-in.png", std::filesystem::copy_options::overwrite_existing);
    auto image = plat::Image::fromFile(shot);
    ASSERT_TRUE(image);
    plat::Rect heading { 8, 8, 150, 40 };
    // Counts of colours in regions stand in for exact pixels: dark where the heading is drawn,
    // white to its right.
    EXPECT_GT(uitest::pixelsLike(*image, heading, plat::Color::blackColor()), 100) << "the heading's letters";
    EXPECT_GT(uitest::pixelsLike(*image, { 200, 8, 100, 30 }, plat::Color::whiteColor()), 2500) << "white beside it";
    plat::Rect firstField = fields[0]->frame();
    // Fewer than half the pixels in the field's top row are white. That shows a border drawn along
    // the frame the layout gave the field.
    EXPECT_LT(uitest::pixelsLike(*image, { firstField.x(), firstField.y(), firstField.width(), 1 }, plat::Color::whiteColor()),
        int(firstField.width()) / 2)
        << "the field's border where the layout put it";

    plat::TouchInjector touches(*scene.window);
    touches.tap(scene.centerInWindow(*fields[0]));
    // A tap on a field makes it first responder, so typed text goes into it.
    ASSERT_TRUE(fields[0]->isFirstResponder());
    plat::Keyboard::sharedInstance().typeText("ann lee");
    touches.tap(scene.centerInWindow(*fields[1]));
    plat::Keyboard::sharedInstance().typeText("s3cret&=");
    EXPECT_EQ(fields[1]->text(), "s3cret&=");

    scene.recorder->events.clear();
    touches.tap(scene.centerInWindow(*buttons[0]));
    // Loading the sign-in page was finish 1; the submission must bring finish 2.
    ASSERT_TRUE(scene.waitForEnd(2));

    // The submission is reported as type 1 and the redirect hop as type 5. The redirect adds a
    // "should" line but no second start, and the chain ends with one finish.
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "should 1 POST /session", "start", "should 5 GET /callback?code=42", "finish" }));
    auto posted = server.requests();
    // The requests, in order, are GET /login, POST /session and GET /callback.
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted[1].method, "POST");
    EXPECT_EQ(posted[1].path, "/session");
    // Fields go in document order, with a space as "+", "&" as %26 and "=" as %3D. Only the submit
    // button that was tapped adds its name and value.
    EXPECT_EQ(posted[1].body, "name=ann+lee&password=s3cret%26%3D&token=a+b%26c&commit=Sign+in");
    EXPECT_EQ(posted[1].header("Content-Type"), "application/x-www-form-urlencoded");

    // The cookie from the redirect reply is kept in the shared storage for the server's host.
    auto cookies = plat::HTTPCookieStorage::sharedStorage()->cookiesForURL(*URL::create(server.url("/")));
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name(), "session");
    EXPECT_EQ(cookies[0].value(), "abc123");
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Signed in (session=abc123)");
    EXPECT_EQ(scene.webView->request()->url()->path(), "/callback");

    ASSERT_TRUE(scene.webView->canGoBack());
    scene.recorder->events.clear();
    scene.webView->goBack();
    ASSERT_TRUE(scene.waitForEnd(3));
    // Going back is reported as type 2 and fetches /login from the server again, this time
    // carrying the cookie.
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "should 2 GET /login", "start", "finish" }));
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Sign in");
    // After going back, the callback page is the forward entry.
    EXPECT_TRUE(scene.webView->canGoForward());
    EXPECT_EQ(server.requests().back().header("Cookie"), "session=abc123") << "the next request carries the cookie";
}

TEST(WebView, TheReturnKeySubmitsAGetFormWithTheFirstSubmitButton)
{
    HttpTestServer server;
    server.route("/search", [](const HttpTestRequest&) {
        return HttpTestReply::text(R"(<form action="results"><input name="q" value="x"><input type="submit" name="go" value="Go"></form>)", 200, "text/html");
    });
    server.route("/results", [](const HttpTestRequest&) { return HttpTestReply::text("<title>Results</title>", 200, "text/html"); });

    Scene scene;
    scene.webView->loadRequest(get(server.url("/search")));
    ASSERT_TRUE(scene.waitForEnd());
    auto field = scene.webView->textFields().at(0);
    // The input's value attribute fills the native field.
    EXPECT_EQ(field->text(), "x");
    plat::TouchInjector(*scene.window).tap(scene.centerInWindow(*field));
    // Typing goes after the existing value, giving "xy z".
    plat::Keyboard::sharedInstance().typeText("y z");
    // Return in a field submits its form as a GET, along with the first submit button's name and
    // value.
    plat::Keyboard::sharedInstance().pressReturn();
    ASSERT_TRUE(scene.waitForEnd(2));
    EXPECT_EQ(scene.recorder->events.at(3), "should 1 GET /results?q=xy+z&go=Go");
    EXPECT_EQ(server.requests().back().target, "/results?q=xy+z&go=Go");
}

TEST(WebView, ATappedLinkAsksFirstAndARefusedOneSendsNothing)
{
    HttpTestServer server;
    const std::string page = "<html><body><p>Read the <a href=\"/help\">help page</a> now.</p></body></html>";
    server.route("/", [&](const HttpTestRequest&) { return HttpTestReply::text(page, 200, "text/html"); });
    server.route("/help", [](const HttpTestRequest&) { return HttpTestReply::text("<title>Help</title>", 200, "text/html"); });

    Scene scene;
    scene.webView->loadRequest(get(server.url("/")));
    ASSERT_TRUE(scene.waitForEnd());
    plat::TouchInjector touches(*scene.window);
    // The first line reads "Read the help page now."; the link starts after "Read the ".
    plat::Point onLink { 8 + 90, 8 + 9 };

    scene.recorder->refuse = "/help";
    scene.recorder->events.clear();
    touches.tap(onLink);
    // A refused link is asked about and goes no further: no start, and no loading.
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "should 0 GET /help refused" }));
    EXPECT_FALSE(scene.webView->isLoading());
    // Runs the loop for 0.2 seconds, so any request that had gone out would reach the server
    // before the count.
    plat::RunLoop::main().runUntil([] { return false; }, 0.2);
    // The one request counted is the page load itself.
    EXPECT_EQ(server.requestCount(), 1u) << "nothing went out for the refused link";

    scene.recorder->refuse.clear();
    scene.recorder->events.clear();
    // A tap on "Read", at x 18, which is outside the link.
    touches.tap({ 8 + 10, 8 + 9 });
    EXPECT_TRUE(scene.recorder->events.empty()) << "plain text leads nowhere";
    touches.tap(onLink);
    ASSERT_TRUE(scene.waitForEnd(2));
    // A tapped link is reported as type 0.
    EXPECT_EQ(scene.recorder->events.front(), "should 0 GET /help");
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Help");
}

TEST(WebView, ASecondLoadFailsTheFirstWithCancelled)
{
    HttpTestServer server;
    server.route("/slow", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text("<title>Slow</title>", 200, "text/html");
        // The server holds this reply for two seconds, so the first load is still running when the
        // second one starts.
        reply.delay = 2;
        return reply;
    });
    server.route("/fast", [](const HttpTestRequest&) { return HttpTestReply::text("<title>Fast</title>", 200, "text/html"); });

    Scene scene;
    scene.webView->loadRequest(get(server.url("/slow")));
    // Waits until the slow request has reached the server before starting the second load.
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() >= 1; }));
    scene.webView->loadRequest(get(server.url("/fast")));
    ASSERT_TRUE(scene.waitForEnd());
    // The second load is approved before the first one fails with -999. Only after that does the
    // second load start and finish.
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "should 5 GET /slow", "start", "should 5 GET /fast", "fail NSURLErrorDomain -999", "start", "finish" }));
    // The cancelled load's error names the URL it was fetching.
    EXPECT_EQ(scene.recorder->errors[0].userInfo.get(plat::URLError::kFailingURLStringKey).stringValue(), server.url("/slow"));
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Fast");

    scene.recorder->events.clear();
    scene.webView->loadRequest(get(server.url("/slow")));
    // stopLoading fails the load at once, with no pumping of the run loop, and the view stops
    // loading.
    scene.webView->stopLoading();
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "should 5 GET /slow", "start", "fail NSURLErrorDomain -999" }));
    EXPECT_FALSE(scene.webView->isLoading());
}

TEST(WebView, ARefusedRedirectAndAReplyThatIsNoPageFailWithFrameLoadInterrupted)
{
    HttpTestServer server;
    server.route("/go", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "/callback?oauth_verifier=v"); });
    server.route("/callback", [](const HttpTestRequest&) { return HttpTestReply::text("<title>Callback</title>", 200, "text/html"); });
    server.route("/movie", [](const HttpTestRequest&) { return HttpTestReply::text("not a page", 200, "video/mp4"); });

    Scene scene;
    scene.recorder->refuse = "/callback";
    scene.webView->loadRequest(get(server.url("/go")));
    ASSERT_TRUE(scene.waitForFailure());
    // Refusing the redirect hop fails the load with WebKitErrorDomain 102, and no finish follows.
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "should 5 GET /go", "start", "should 5 GET /callback?oauth_verifier=v refused", "fail WebKitErrorDomain 102" }));
    // The failing URL is the refused redirect target, not the URL first loaded.
    EXPECT_EQ(scene.recorder->errors[0].userInfo.get(plat::URLError::kFailingURLStringKey).stringValue(),
        server.url("/callback?oauth_verifier=v"));
    // The one request is /go; the refused hop was never sent.
    EXPECT_EQ(server.requestCount(), 1u) << "the refused hop was never sent";

    scene.recorder->errors.clear();
    // A reply that is not a page, here video/mp4, fails with the same error.
    scene.webView->loadRequest(get(server.url("/movie")));
    ASSERT_TRUE(scene.waitForFailure());
    EXPECT_EQ(scene.recorder->events.back(), "fail WebKitErrorDomain 102");
}

TEST(WebView, NetworkAndTransferFailuresCarryTheURLErrorAndFailingURL)
{
    HttpTestServer server;
    server.route("/cut", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text(std::string(5000, 'x'), 200, "text/html");
        // The server cuts the connection after 400 of the 5000 body bytes.
        reply.closeAfterBytes = 400;
        return reply;
    });

    Scene scene;
    // A URL on a port where nothing listens, so the connection is refused.
    std::string refused = lctest::closedPortURL("/page");
    scene.webView->loadRequest(get(refused));
    ASSERT_TRUE(scene.waitForFailure());
    EXPECT_EQ(scene.recorder->errors[0].domain, plat::URLError::kDomain);
    // A refused connection maps to the cannot-connect-to-host URL error.
    EXPECT_EQ(scene.recorder->errors[0].code, plat::URLError::kCannotConnectToHost);
    EXPECT_EQ(scene.recorder->errors[0].userInfo.get(plat::URLError::kFailingURLStringKey).stringValue(), refused);

    scene.recorder->errors.clear();
    scene.webView->loadRequest(get(server.url("/cut")));
    ASSERT_TRUE(scene.waitForFailure());
    EXPECT_EQ(scene.recorder->errors[0].domain, plat::URLError::kDomain);
    EXPECT_EQ(scene.recorder->errors[0].userInfo.get(plat::URLError::kFailingURLStringKey).stringValue(), server.url("/cut"));
    // Neither load finished; each ended in a failure.
    EXPECT_EQ(scene.recorder->finished, 0);
}

TEST(WebView, PagesInTheirCharsetAndLargePagesLoad)
{
    HttpTestServer server;
    server.route("/latin", [](const HttpTestRequest&) {
        // The title is sent as ISO-8859-1 bytes and must come back decoded by the declared
        // charset.
        return HttpTestReply::text("<title>Caf\xe9 \xfc"
                                   "ber</title>",
            200, "text/html; charset=ISO-8859-1");
    });
    server.route("/unknown", [](const HttpTestRequest&) {
        // An unknown charset name does not stop the page from loading.
        return HttpTestReply::text("<title>Plain</title><p>text</p>", 200, "text/html; charset=x-no-such-charset");
    });
    std::string big = "<html><head><title>Big</title></head><body>";
    // 50000 short paragraphs make a page of over 3 MB, which is checked below.
    for (int i = 0; i < 50000; ++i)
        big += "<p>Paragraph " + std::to_string(i) + " of a long page, with <b>some</b> words in it.</p>\n";
    big += "<div id=\"last\">end</div></body></html>";
    server.route("/big", [&](const HttpTestRequest&) { return HttpTestReply::text(big, 200, "text/html; charset=utf-8"); });

    Scene scene;
    scene.webView->loadRequest(get(server.url("/latin")));
    ASSERT_TRUE(scene.waitForEnd(1));
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Caf\u00e9 \u00fcber");
    scene.webView->loadRequest(get(server.url("/unknown")));
    ASSERT_TRUE(scene.waitForEnd(2));
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Plain");

    ASSERT_GT(big.size(), 3'000'000u);
    scene.webView->loadRequest(get(server.url("/big")));
    // Allows up to 120 seconds for the big page, which is the third finish in this test.
    ASSERT_TRUE(scene.waitForEnd(3, 120));
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.getElementById('last').innerHTML"), "end");
    EXPECT_GT(scene.webView->scrollView()->contentSize().height, 100000);
    // A scroll far past the end is clamped: the offset stops at the content height minus the
    // view's 480-point height.
    scene.webView->stringByEvaluatingJavaScriptFromString("window.scrollBy(0, 1e9)");
    auto scrollView = scene.webView->scrollView();
    EXPECT_EQ(scrollView->contentOffset().y, scrollView->contentSize().height - 480) << "scrolled to the end, no further";
    auto image = plat::Compositor::snapshot(*scene.window, 1);
    // Dark pixels in the lower part of the window show the end of the page drawn there.
    EXPECT_GT(uitest::pixelsLike(image, { 0, 300, 320, 180 }, plat::Color::blackColor()), 50) << "the end of the page shows";
    // Only what shows is drawn: the page's canvas spans the visible part.
    auto canvas = scrollView->subviews().front();
    EXPECT_EQ(canvas->frame(), scrollView->bounds());
}

#if defined(__SANITIZE_ADDRESS__)
// Address-sanitizer builds are detected through the GCC macro or, where the preprocessor knows
// __has_feature, through the Clang feature test. The nested #if keeps __has_feature away from
// preprocessors that lack it.
#define LENSCREST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LENSCREST_UNDER_SANITIZER 1
#endif
#endif
#ifndef LENSCREST_UNDER_SANITIZER
// Any other build counts as a plain one.
#define LENSCREST_UNDER_SANITIZER 0
#endif

namespace {

// A field of /proc/self/status, in MB.
double processMegabytes(const std::string& field)
{
    // Lines read like "VmRSS:    123456 kB". The field must start the line and be followed by a
    // colon; stod skips the spaces and stops at " kB", and the kilobyte count is divided by 1024.
    // A field that is not found gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

double threadProcessorSeconds()
{
    timespec now {};
    // Counts only the calling thread's processor time, so other threads' work and any waiting do
    // not add to it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Starts the peak resident size afresh from the current one.
void resetPeakMemory()
{
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string hugePage(std::size_t bytes)
{
    std::string page = "<html><head><title>Huge</title></head><body>\n";
    // Reserving the size plus room for the closing markup keeps the string from growing its buffer
    // while the page is built.
    page.reserve(bytes + 256);
    // Adds paragraphs until the size is reached, each with its own link target, so the page ends
    // slightly over the requested size.
    for (int i = 0; page.size() < bytes; ++i)
        page += "<p>Paragraph " + std::to_string(i) + " of a huge page, with <b>bold</b> words and <a href=\"/p" + std::to_string(i)
            + "\">a link</a> in it.</p>\n";
    // A closing element that a check can look up to prove the whole page arrived.
    page += "<div id=\"last\">end</div></body></html>";
    return page;
}

}

TEST(WebView, AHugePageLoadsInBoundedSlicesWithinAMemoryBound)
{
    // Under the 64 MB a page may be, over the loopback server and set
    // directly; the second is one paragraph of plain text, which no
    // element breaks up.
    // Resident growth while loading: the page's own tree and libxml2's
    // while it parses; the layout itself stays near its ceiling. The
    // sanitizers' own memory makes the bound meaningless there, and their
    // speed calls for a smaller page, still well past the layout's ceiling.
#if LENSCREST_UNDER_SANITIZER
    constexpr std::size_t kPageBytes = std::size_t(8) << 20;
    // A bound this large turns the memory check into no check.
    constexpr double kMemoryBoundMB = 1e9;
#else
    // 50 << 20 is 50 MiB, against 8 MiB under the sanitizer.
    constexpr std::size_t kPageBytes = std::size_t(50) << 20;
    constexpr double kMemoryBoundMB = 1200;
#endif
    const std::string page = hugePage(kPageBytes);
    std::string words;
    words.reserve(kPageBytes);
    // words is one run of plain text with no markup at all.
    while (words.size() < kPageBytes)
        words += "lorem ipsum dolor sit amet consectetur ";

    HttpTestServer server;
    server.route("/huge", [&](const HttpTestRequest&) { return HttpTestReply::text(page, 200, "text/html; charset=utf-8"); });

    Scene scene;
    // Between two firings of a short timer: the longest gap and the main
    // thread's own processor time, shown for a person. Neither is asserted:
    // a busy machine stretches both (its host takes processors away mid-turn,
    // and contended caches slow the work itself), so what bounds a turn's
    // work is counted below instead.
    int turns = 0;
    double longestGap = 0;
    std::vector<double> works;
    auto last = std::chrono::steady_clock::now();
    double lastWork = threadProcessorSeconds();
    // A repeating 10 ms timer. At each firing it samples the wall-clock gap since the last firing
    // and the main thread's processor time spent in between.
    auto tick = plat::Timer::create(0.01, true, [&](plat::Timer&) {
        auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        double work = threadProcessorSeconds();
        works.push_back(work - lastWork);
        lastWork = work;
        ++turns;
    });
    plat::RunLoop::main().addTimer(tick);

    // Runs one load and checks it. The road argument names how the page is given, for the trace
    // and the printed line.
    auto loadAndCheck = [&](const std::function<void()>& start, const char* road) {
        SCOPED_TRACE(road);
        // Resident size is read before the peak is reset, so growth means the peak during the load
        // minus the resident size at its start.
        const double before = processMegabytes("VmRSS");
        resetPeakMemory();
        // finished is cumulative, so the wait compares against the count from before this load.
        int finishedBefore = scene.recorder->finished;
        // Restarts the counters so the figures cover only this load.
        turns = 0;
        longestGap = 0;
        works.clear();
        last = std::chrono::steady_clock::now();
        lastWork = threadProcessorSeconds();
        start();
        ASSERT_TRUE(lctest::pumpUntil(
            [&] { return scene.recorder->finished > finishedBefore && !scene.webView->isLoading(); }, 900));
        // Peak resident size after the load, minus the size before it, in MB.
        const double grown = processMegabytes("VmHWM") - before;
        // The four heaviest turns are set aside for the printed figure. With the list sorted
        // heaviest first, works[4] is the fifth heaviest, so at least five samples are needed.
        constexpr std::size_t kSetAside = 4;
        ASSERT_GT(works.size(), kSetAside);
        std::sort(works.begin(), works.end(), std::greater<>());
        std::printf("%s: %d timer turns, longest gap %.0f ms, main-thread work between two at most %.0f ms, "
                    "%.0f ms setting aside the %zu longest, peak resident growth %.0f MB\n",
            road, turns, longestGap * 1000, works[0] * 1000, works[kSetAside] * 1000, kSetAside, grown);

        // What bounds each turn's work, counted rather than timed: the body
        // bytes handed over, and the text laid out.
        EXPECT_LE(scene.webView->largestBodyPiece(),
            plat::CurlTransfer::Inbox::kRunLoopBackPressureLimit + std::size_t(plat::CurlTransfer::kReceiveBufferSize));

        const auto& layout = scene.webView->pageLayout();
        EXPECT_TRUE(layout.isComplete());
        EXPECT_EQ(layout.retiredParagraphs(), 0u) << "the page before was released, a slice at a time";
        EXPECT_TRUE(layout.wasCut()) << "a page this large is laid out up to the ceiling";
        // The laid-out text stops near the ceiling: at most two paragraph pieces beyond it, and
        // more than half of it.
        EXPECT_LE(layout.laidOutAmount(), plat::WebPageLayout::kMaximumLaidOutText + 2 * plat::WebPageLayout::kParagraphPieceBytes);
        EXPECT_GT(layout.laidOutAmount(), plat::WebPageLayout::kMaximumLaidOutText / 2);
        // No turn of the loop laid out more than a slice's worth of text.
        EXPECT_LE(layout.largestSliceText(), plat::WebPageLayout::kSliceWork + 2 * plat::WebPageLayout::kParagraphPieceBytes);
        EXPECT_GT(scene.webView->scrollView()->contentSize().height, 10000);
        EXPECT_LT(grown, kMemoryBoundMB);
    };

    loadAndCheck([&] { scene.webView->loadRequest(get(server.url("/huge"))); }, "over loopback");
    // Even though layout stops at its ceiling, the document holds the whole page, including the
    // closing div.
    EXPECT_TRUE(scene.webView->document().elementById("last")) << "the whole page is there for scripts";

    // The words string is moved in and not used afterwards.
    loadAndCheck([&] { scene.webView->loadHTMLString(std::move(words), std::nullopt); }, "set directly");
    // Stops the sampling timer, whose callback refers to this test's locals by reference.
    tick->invalidate();
    // What shows is drawn: the top of the page has its text.
    auto image = plat::Compositor::snapshot(*scene.window, 1);
    EXPECT_GT(uitest::pixelsLike(image, { 0, 0, 320, 100 }, plat::Color::blackColor()), 50);
}

TEST(WebView, ScriptsOfTheSignInScreensAnswerFromThePage)
{
    Scene scene;
    // The title has spaces and a line break to trim and collapse. The PIN sits in a div whose id
    // uses an underscore, which the scripts below reach through their fallback.
    std::string page = "<html><head><title> PIN \n page </title></head><body class=\"plain\">"
                       "<div id=\"oauth_pin\">\n  <p>Your PIN:</p> <code>1234567</code>\n</div>"
                       "<form action=\"/a\"></form><form action=\"/b\"></form>";
    // Sixty paragraphs make the page tall enough to scroll by 200 points.
    for (int i = 0; i < 60; ++i)
        page += "<p>line " + std::to_string(i) + "</p>";
    page += "</body></html>";
    scene.webView->loadHTMLString(page, std::nullopt);
    // loadHTMLString returns before the load ends, with the view still loading.
    EXPECT_TRUE(scene.webView->isLoading());
    ASSERT_TRUE(scene.waitForEnd());
    // Markup set directly is reported as a type 5 load of about:blank.
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "should 5 GET about:blank", "start", "finish" }));

    auto run = [&](const std::string& script) { return scene.webView->stringByEvaluatingJavaScriptFromString(script); };
    // innerHTML returns the markup between the tags as written, whitespace included.
    EXPECT_EQ(run("var d = document.getElementById('oauth-pin'); if (d == null) d = document.getElementById('oauth_pin'); if (d) d = d.innerHTML; d;"),
        "\n  <p>Your PIN:</p> <code>1234567</code>\n");
    // A script's answer is the value of the last statement it evaluated, here the code element's
    // contents inside the if.
    EXPECT_EQ(run("var d = document.getElementById('oauth-pin'); if (d == null) d = document.getElementById('oauth_pin'); if (d) { var d2 = d.getElementsByTagName('code'); if (d2.length > 0) d2[0].innerHTML; }"),
        "1234567");
    EXPECT_EQ(run("document.forms.length"), "2");
    // Leading and trailing spaces are removed, and the inner whitespace collapses to one space.
    EXPECT_EQ(run("document.title"), "PIN page");
    // A null result comes back as an empty string.
    EXPECT_EQ(run("document.getElementById('missing')"), "");

    run("document.body.setAttribute('style', 'background: red')");
    EXPECT_EQ(run("document.body.getAttribute('style')"), "background: red");
    // Attribute changes made by script reach the document that native code reads.
    EXPECT_NE(scene.webView->document().body()->outerHTML().find("style=\"background: red\""), std::string::npos);
    run("document.body.removeAttribute('class')");
    EXPECT_FALSE(scene.webView->document().body()->hasAttribute("class"));

    EXPECT_EQ(scene.webView->scrollView()->contentOffset().y, 0);
    // scrollBy answers nothing but moves the scroll view's content offset.
    EXPECT_EQ(run("window.scrollBy(0,200)"), "");
    EXPECT_EQ(scene.webView->scrollView()->contentOffset().y, 200);
    EXPECT_EQ(scene.webView->scrollView()->contentOffset().x, 0);
}

TEST(WebView, AScriptThatThrowsLoopsOrAllocatesWithoutEndAnswersNothing)
{
    Scene scene;
    scene.webView->loadHTMLString("<title>T</title>", std::nullopt);
    ASSERT_TRUE(scene.waitForEnd());
    auto run = [&](const std::string& script) { return scene.webView->stringByEvaluatingJavaScriptFromString(script); };
    // A script that throws, or does not parse, answers with an empty string.
    EXPECT_EQ(run("throw new Error('no')"), "");
    EXPECT_EQ(run("this is not a script"), "");
    // An endless loop is cut off at the time limit.
    EXPECT_EQ(run("while (true) {}"), "");
    EXPECT_EQ(run("var s = 'x'; while (true) s = s + s;"), "") << "stopped at the memory cap";
    EXPECT_EQ(run("var a = []; while (true) a.push(new Array(100000).join('x') + a.length);"), "")
        << "stopped by the time limit inside native work";
    // undefined and null also come back empty.
    EXPECT_EQ(run("undefined"), "");
    EXPECT_EQ(run("null"), "");
    EXPECT_EQ(run("1 + 1"), "2") << "the view still answers afterwards";
    EXPECT_EQ(run("var kept = 1; kept"), "1");
    // A variable declared in one evaluation is gone in the next.
    EXPECT_EQ(run("typeof kept"), "undefined") << "each evaluation starts afresh";
}

TEST(WebView, HostileScriptsEndWithinTwiceTheLimitKeepingTheChangesMadeBefore)
{
    Scene scene;
    scene.webView->loadHTMLString("<title>T</title><body><p id=\"p\">text</p></body>", std::nullopt);
    ASSERT_TRUE(scene.waitForEnd());
    const char* scripts[] = {
        // Catches its time-out at every level and starts again, filling the heap as it goes.
        "document.getElementById('p').setAttribute('data-seen', 'yes');"
        "var keep = [];"
        "function level(n) {"
        "  for (;;) {"
        "    try { if (n < 50) level(n + 1); for (;;) keep.push({ a: n, b: [1, 2, 3] }); }"
        "    catch (e) { keep = []; }"
        "    finally { try { level(n + 1); } catch (e2) {} }"
        "  }"
        "}"
        "level(0);",
        // A million-object chain handed to JSON.stringify.
        "var head = {}, o = head;"
        "for (var i = 0; i < 1000000; i++) { o.n = {}; o = o.n; }"
        "JSON.stringify(head);",
    };
    // The time limit of default-constructed Limits, which the bound below doubles after converting
    // it to processor seconds.
    const double limit = plat::WebScriptEvaluator::Limits {}.seconds;
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        // Read before and after, so the difference is the processor time of children that ended
        // during the call.
        double processorBefore = lctest::endedChildrenProcessorSeconds();
        EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString(script), "");
        // The script ran in a child of ours: its work, not the machine's load.
        EXPECT_LT(lctest::endedChildrenProcessorSeconds() - processorBefore, 2 * plat::ScriptSandbox::processorSeconds(limit));
    }
    EXPECT_EQ(scene.webView->document().elementById("p")->attribute("data-seen"), "yes")
        << "a change made before the stop stays, as it would in the page";
    // The page still answers normally after both scripts.
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "T");
}

TEST(WebView, ALongPressCopiesTheTextRunToThePasteboard)
{
    lctest::VirtualClock clock;
    Scene scene;
    scene.webView->loadHTMLString("<p>Your PIN is <b>7654321</b> today.</p>", std::nullopt);
    ASSERT_TRUE(scene.waitForEnd());
    std::vector<plat::Value> added;
    // Collects the types that each pasteboard change reports as added.
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(plat::Pasteboard::kChangedNotification,
        [&](const plat::Notification& note) { added.push_back(note.userInfo[plat::Pasteboard::kChangedTypesAddedKey]); }));

    // "Your PIN is " is about 90 points wide at 16 points; the bold run follows.
    plat::TouchInjector(*scene.window).press({ 8 + 120, 8 + 9 }, 1.0);
    // One press makes exactly one change, adding only plain UTF-8 text.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], plat::Value(plat::Array { "public.utf8-plain-text" }));
    // Only the pressed run, the bold element's text, is copied, not the whole paragraph.
    EXPECT_EQ(plat::Pasteboard::general().string(), "7654321");
}

TEST(WebView, TheHistoryGoesBackAndForwardOverMarkupToo)
{
    Scene scene;
    scene.webView->loadHTMLString("<title>One</title>", std::nullopt);
    ASSERT_TRUE(scene.waitForEnd(1));
    // The second load has a base URL, which then stands for that entry in the history.
    scene.webView->loadHTMLString("<title>Two</title>", URL::create("http://example.invalid/base/"));
    ASSERT_TRUE(scene.waitForEnd(2));
    // A new load at the end leaves nothing forward.
    EXPECT_FALSE(scene.webView->canGoForward());
    scene.webView->goBack();
    ASSERT_TRUE(scene.waitForEnd(3));
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "One");
    // Back at the first entry, there is nothing further back.
    EXPECT_FALSE(scene.webView->canGoBack());
    scene.webView->goForward();
    ASSERT_TRUE(scene.waitForEnd(4));
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "Two");
    scene.webView->reload();
    ASSERT_TRUE(scene.waitForEnd(5));
    // A reload is reported as type 3, with the base URL as the request's URL. Its "should" line is
    // third from the end, before start and finish.
    EXPECT_EQ(scene.recorder->events[scene.recorder->events.size() - 3], "should 3 GET http://example.invalid/base/");
}

TEST(WebView, DrawsImagesAsPlaceholdersAndLinksUnderlinedWithoutAnyStyle)
{
    Scene scene;
    scene.webView->loadHTMLString("<html><head><style>body { background: red }</style></head>"
                                  "<body style=\"background: red\"><p style=\"color: red\">Plain text</p>"
                                  "<img src=\"logo.png\" alt=\"Logo\" width=\"100\" height=\"50\">"
                                  "<p><a href=\"http://example.invalid/\">A link</a></p><script>document.title = 'ran'</script></body></html>",
        std::nullopt);
    ASSERT_TRUE(scene.waitForEnd());
    // The inline script did not run, and nothing else sets a title, so the title stays empty.
    EXPECT_EQ(scene.webView->stringByEvaluatingJavaScriptFromString("document.title"), "");
    auto image = plat::Compositor::snapshot(*scene.window, 1);
    // Counts the pixels in the area, edges cut to whole numbers, for which wanted returns true.
    auto count = [&](plat::Rect area, auto wanted) {
        int found = 0;
        for (int y = int(area.y()); y < int(area.maxY()); ++y)
            for (int x = int(area.x()); x < int(area.maxX()); ++x)
                found += wanted(image.pixelAt(x, y));
        return found;
    };
    // There is no red anywhere: neither the style element nor the inline styles apply.
    EXPECT_EQ(count({ 0, 0, 320, 480 }, [](auto p) { return p.red > 200 && p.green < 80 && p.blue < 80; }), 0) << "no style applies";
    EXPECT_GT(count({ 8, 8, 100, 20 }, [](auto p) { return p.red < 80 && p.green < 80 && p.blue < 80; }), 30) << "the text in black";

    // The paragraph's top margin, its line, its bottom margin, then the box.
    double boxTop = 8 + 8 + 19 + 8;
    // Near-grey pixels inside the 100 × 50 box, inset 20 points from its edge, show the
    // placeholder's fill.
    int grey = count({ 20, boxTop + 20, 80, 20 }, [](auto p) { return std::abs(p.red - 240) < 6 && std::abs(p.green - 240) < 6; });
    EXPECT_GT(grey, 1000) << "the placeholder's fill";
    // Dark pixels inside the box are its alt text.
    EXPECT_GT(count({ 8, boxTop, 100, 50 }, [](auto p) { return p.red < 120 && p.green < 120 && p.blue < 120; }), 10) << "its alt text";
    // The link's paragraph comes below the 50-point box, drawn in blue.
    EXPECT_GT(count({ 8, boxTop + 50, 100, 60 }, [](auto p) { return p.blue > 200 && p.red < 60 && p.green < 60; }), 30) << "the link in blue";
}
