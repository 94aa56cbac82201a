/*
 * Tests the fetcher's debug logging: the per-run folder of text logs and saved bodies, the HTML
 * index page and its newest link, the hiding of secrets, body formatting, and logging of streamed
 * uploads through a read monitor. Further tests cover suffixed run folders and show that logging
 * failures never fail a fetch. LoggingOn turns logging on with a fixed process name and date
 * stamp, so folder and file names are known in advance. fetchTo runs one fetch to completion with
 * cookies off and returns the fetcher, whose log() holds the text of its fetch. Logging settings
 * are static and set through the Logging class.
 */
#include "src/google/fetcher/FtHTTPFetcherLogging.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using fttest::bytes;
using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;
using Logging = FtHTTPFetcherLogging;

namespace fs = std::filesystem;

namespace {

// A short Atom document the tests expect to be saved as it is and logged with its length.
constexpr const char* kAtomFeed = "<?xml version='1.0'?><feed xmlns='http://www.w3.org/2005/Atom'><title>clips</title></feed>";

fs::path logsDirectory()
{
    // The root the logs are expected under; run folders and the newest link live here.
    return plat::documentsDirectory() / "FtHTTPDebugLogs";
}

std::string fileText(const fs::path& path)
{
    auto data = plat::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

unsigned permissions(const fs::path& path)
{
    // If stat fails, the zero-initialized info gives a mode of 0, which no expected permission
    // value matches.
    struct stat info { };
    ::stat(path.c_str(), &info);
    // Keeps only the permission bits, for example 0700 for a folder only its owner may open.
    return info.st_mode & 0777;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Logging on, with a fixed run name.
struct LoggingOn {
    LoggingOn()
    {
        Logging::setLoggingEnabled(true);
        Logging::setLoggingProcessName("lenscrest");
        // A fixed stamp makes the run folder name predictable, as runFolder builds it.
        Logging::setLoggingDateStamp("12-12_05-40-45PM");
    }
    // Only logging is switched off; the name and stamp stay set for later code.
    ~LoggingOn() { Logging::setLoggingEnabled(false); }
    fs::path runFolder(const std::string& suffix = "") const
    {
        // suffix picks a later run with the same stamp, such as "_2".
        return logsDirectory() / ("lenscrest_log_12-12_05-40-45PM" + suffix);
    }
};

std::shared_ptr<FtHTTPFetcher> fetchTo(const std::string& url, const std::function<void(FtHTTPFetcher&)>& prepare = {},
    FetchRecorder** recorderOut = nullptr)
{
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(url);
    // Cookies are off, so a Set-Cookie from one fetch adds no Cookie header to the next and the
    // logged request headers stay fixed.
    fetcher->setCookieStorageMethod(FtHTTPFetcher::CookieStorageMethod::None);
    if (prepare)
        prepare(*fetcher);
    // Recorders are kept in a function-static list, so each outlives its fetcher's callbacks and
    // the pointer handed out through recorderOut stays valid after this returns.
    static std::vector<std::unique_ptr<FetchRecorder>> recorders;
    recorders.push_back(std::make_unique<FetchRecorder>(fetcher));
    FetchRecorder& recorder = *recorders.back();
    fetcher->setCompletionBlock(recorder.completionHandler());
    fetcher->beginFetchWithDelegate(recorder.delegate, nullptr);
    EXPECT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
    if (recorderOut)
        *recorderOut = &recorder;
    return fetcher;
}

}

TEST(FtHTTPFetcherLogging, AFetchAndItsRedirectWriteTheRunFolderLogsPageAndLink)
{
    HttpTestServer server;
    server.route("/start", [&](const HttpTestRequest&) { return HttpTestReply::redirect(302, "/feed"); });
    server.route("/feed", [](const HttpTestRequest&) {
        return HttpTestReply::text(kAtomFeed, 200, "application/atom+xml; charset=UTF-8").header("Set-Cookie", "s=1");
    });
    server.route("/thumb.png", [](const HttpTestRequest&) {
        return HttpTestReply::text(std::string("\x89PNG\r\n\x1a\n\0\xff", 10), 200, "image/png");
    });
    LoggingOn logging;
    plat::LogCapture console;
    // This single fetch writes two numbered logs: fetch_1 for the 302 and fetch_2 for the followed
    // /feed request, whose text is also this fetcher's log; the next two fetches become fetch_3
    // and fetch_4.
    auto fetcher = fetchTo(server.url("/start"), [](FtHTTPFetcher& f) {
        f.setComment("feed of clips");
        f.mutableRequest()->setValue("application/atom+xml", "Accept");
    });
    fetchTo(server.url("/feed"));
    fetchTo(server.url("/thumb.png"));

    fs::path folder = logging.runFolder();
    ASSERT_TRUE(fs::is_directory(folder));
    // Folders are expected to be open to their owner only (0700), and the files below to be 0600.
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(logsDirectory()), 0700u);

    std::string redirectLog = fileText(folder / "fetch_1.txt");
    EXPECT_TRUE(contains(redirectLog, "feed of clips\n\n"));
    EXPECT_TRUE(contains(redirectLog, "Request: GET " + server.url("/start") + "\n"));
    EXPECT_TRUE(contains(redirectLog, "Response: status 302\n"));
    EXPECT_TRUE(contains(redirectLog, "  Location: /feed\n"));

    std::string fetchLog = fileText(folder / "fetch_2.txt");
    ASSERT_TRUE(fetcher->log());
    // The file holds the fetcher's log plus one closing separator line.
    EXPECT_EQ(fetchLog, *fetcher->log() + "-----------------------------------------------------------\n");
    // The sections in their order.
    std::size_t at = 0;
    // Each section must appear after the previous one, and the Set-Cookie value must show as
    // _snip_; on a miss the search position stays put, so the later sections are still checked.
    for (std::string section : { std::string("feed of clips\n\n"), "Request: GET " + server.url("/feed") + "\n",
             std::string("Request headers:\n  Accept: application/atom+xml\n\n"), std::string("Response: status 200\n"),
             std::string("Response headers:\n"), std::string("  Set-Cookie: _snip_\n"),
             plat::format("Response body: (%zu bytes)\n%s\n", std::strlen(kAtomFeed), kAtomFeed) }) {
        std::size_t found = fetchLog.find(section, at);
        EXPECT_NE(found, std::string::npos) << section << " in\n"
                                            << fetchLog;
        at = found == std::string::npos ? at : found + section.size();
    }
    // The XML body is also saved on its own, with a file extension taken from its content type.
    EXPECT_EQ(fileText(folder / "fetch_2_response.xml"), kAtomFeed);
    EXPECT_EQ(permissions(folder / "fetch_2.txt"), 0600u);
    EXPECT_EQ(permissions(folder / "fetch_2_response.xml"), 0600u);
    EXPECT_TRUE(fs::exists(folder / "fetch_3.txt"));

    std::string page = fileText(folder / Logging::kHTMLPageName);
    // The page must begin with this head, with the process name and date stamp in the title.
    EXPECT_EQ(page.find("<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"
                        "<title>lenscrest HTTP fetch log 12-12_05-40-45PM</title>"),
        0u);
    EXPECT_TRUE(contains(page, "feed of clips &nbsp;&nbsp;&nbsp;&nbsp; </b><a href='fetch_1.txt'><i>request/response log</i></a><br>"));
    EXPECT_TRUE(contains(page, "<b>request:</b> GET <code>" + server.url("/start") + "</code><br>\n"));
    EXPECT_TRUE(contains(page, "<FONT COLOR='#990066'><i>redirects</i></FONT>"));
    EXPECT_TRUE(contains(page, "<b>response:</b>&nbsp;&nbsp;status 200<br>\n"));
    EXPECT_TRUE(contains(page, "<FONT COLOR='#990066'><i>sets cookies</i></FONT>"));
    EXPECT_TRUE(contains(page, "<code>application/atom+xml; charset=UTF-8</code> <a href='fetch_2_response.xml'><i>xml</i></a>\n"));
    EXPECT_TRUE(contains(page, "<a href='fetch_3.txt'>"));
    // The image body is saved with all 10 bytes of the literal.
    EXPECT_EQ(fileText(folder / "fetch_4_response.png"), std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
    // Images are shown inline on the page and linked to the saved file.
    EXPECT_TRUE(contains(page, "data: 10 bytes, <code>image/png</code><br><a href='fetch_4_response.png'>"
                               "<img alt='image' style='border:solid thin;max-height:32' src='fetch_4_response.png'></a>\n"));
    EXPECT_EQ(permissions(folder / Logging::kHTMLPageName), 0600u);

    fs::path newest = logsDirectory() / "lenscrest_log_newest.html";
    // The newest link must point at this run's page.
    ASSERT_TRUE(fs::is_symlink(newest));
    EXPECT_EQ(fs::canonical(newest), fs::canonical(folder / Logging::kHTMLPageName));

    int announcements = 0;
    for (const std::string& line : console.lines())
        announcements += line == "FtHTTPFetcher logging to \"" + logsDirectory().string() + "\"";
    EXPECT_EQ(announcements, 1);
}

TEST(FtHTTPFetcherLogging, SecretsInHeadersFormsAndJSONAreSnipped)
{
    HttpTestServer server;
    // Every secret value here contains "-secret", so a single search of each log finds any leak.
    server.route("/token", [](const HttpTestRequest&) {
        return HttpTestReply::text(R"({"access_token":"AT-secret","expires_in":3600,"user":{"id_token":"IT-secret"}})",
            200, "application/json");
    });
    server.route("/login", [](const HttpTestRequest&) {
        return HttpTestReply::text("SID=SID-secret\nLSID=LSID-secret\nAuth=AUTH-secret\n");
    });
    LoggingOn logging;
    auto oauth = fetchTo(server.url("/token"), [](FtHTTPFetcher& fetcher) {
        fetcher.mutableRequest()->setValue(
            R"(OAuth oauth_consumer_key="lenscrest", oauth_token="OT-secret", oauth_signature="sig")", "Authorization");
        fetcher.mutableRequest()->setValue("session=COOKIE-secret", "Cookie");
        fetcher.mutableRequest()->setValue("application/x-www-form-urlencoded", "Content-Type");
        // In the form body client_secret and refresh_token are expected to be hidden and
        // grant_type kept.
        fetcher.setPostData(bytes("client_secret=CS-secret&grant_type=refresh_token&refresh_token=RT-secret"));
    });
    auto bearer = fetchTo(server.url("/login"), [](FtHTTPFetcher& fetcher) {
        fetcher.mutableRequest()->setValue("Bearer BEARER-secret", "Authorization");
        fetcher.setPostData(bytes("Passwd=PW-secret&Email=clips@example.com"));
    });

    for (const auto& fetcher : { oauth, bearer }) {
        ASSERT_TRUE(fetcher->log());
        // No "-secret" may appear in either fetcher's log.
        EXPECT_FALSE(contains(*fetcher->log(), "-secret")) << *fetcher->log();
    }
    std::string oauthLog = fileText(logging.runFolder() / "fetch_1.txt");
    EXPECT_TRUE(contains(oauthLog, "  Authorization: OAuth _snip_\n")) << oauthLog;
    EXPECT_TRUE(contains(oauthLog, "  Cookie: _snip_\n"));
    EXPECT_TRUE(contains(oauthLog, "client_secret=_snip_&grant_type=refresh_token&refresh_token=_snip_\n"));
    // The JSON is logged reformatted, so either spacing around the colon is accepted.
    EXPECT_TRUE(contains(oauthLog, "\"access_token\" : \"_snip_\"") || contains(oauthLog, "\"access_token\": \"_snip_\""))
        << oauthLog;
    // Values that are not secret, such as expires_in, must survive.
    EXPECT_TRUE(contains(oauthLog, "3600"));
    std::string bearerLog = fileText(logging.runFolder() / "fetch_2.txt");
    EXPECT_TRUE(contains(bearerLog, "  Authorization: Bearer _snip_\n"));
    EXPECT_TRUE(contains(bearerLog, "Passwd=_snip_&Email=clips@example.com\n"));
    // A reply of key=value lines has each listed key's value hidden line by line.
    EXPECT_TRUE(contains(bearerLog, "SID=_snip_\nLSID=_snip_\nAuth=_snip_\n"));
    EXPECT_FALSE(contains(fileText(logging.runFolder() / Logging::kHTMLPageName), "-secret"));
}

TEST(FtHTTPFetcherLogging, RedactionKeepsSchemesAndFieldNames)
{
    struct HeaderCase {
        const char* name;
        const char* value;
        const char* logged;
    };
    // Known schemes keep their name and lose the credential, and one keeps its auth= field name
    // too. An unknown value is hidden whole, header names match in any letter case, Set-Cookie is
    // always hidden, and other headers pass through.
    const HeaderCase headers[] = {
        { "Authorization", "OAuth oauth_token=\"t\", oauth_signature=\"s\"", "OAuth _snip_" },
        { "Authorization", "Bearer ya29.token", "Bearer _snip_" },
        { "Authorization", "GoogleLogin auth=DQAAAH", "GoogleLogin auth=_snip_" },
        { "Authorization", "Basic Y2xpcDpzZWNyZXQ=", "Basic _snip_" },
        { "Authorization", "AuthSub token=\"abc\"", "AuthSub _snip_" },
        { "Proxy-Authorization", "Digest username=\"u\", response=\"r\"", "Digest _snip_" },
        { "authorization", "opaque", "_snip_" },
        { "Set-Cookie", "id=1; Path=/", "_snip_" },
        { "Content-Type", "text/plain", "text/plain" },
    };
    for (const HeaderCase& c : headers)
        EXPECT_EQ(Logging::redactedHeaderValue(c.name, c.value), c.logged) << c.value;

    plat::HTTPHeaderFields fields;
    fields.set("X-B", "2");
    fields.set("Authorization", "Bearer x");
    fields.set("A", "1");
    // Headers come out sorted by name, each on its own line indented two spaces, with values
    // hidden as above: the fields were set as X-B, Authorization, A.
    EXPECT_EQ(Logging::headersStringForDictionary(fields), "  A: 1\n  Authorization: Bearer _snip_\n  X-B: 2\n");

    // Only fields whose full name is on the list are hidden: xSID and mypassword stay, oauth_token
    // stays while oauth_token_secret goes, and a repeated field is hidden each time.
    const std::pair<const char*, const char*> bodies[] = {
        { "a=1&client_secret=x&b=2", "a=1&client_secret=_snip_&b=2" },
        { "password=x&user=me", "password=_snip_&user=me" },
        { "Email=me&Passwd=x", "Email=me&Passwd=_snip_" },
        { "oauth_token=t&oauth_token_secret=s", "oauth_token=t&oauth_token_secret=_snip_" },
        { "xSID=1&mypassword=2", "xSID=1&mypassword=2" },
        { "refresh_token=a&refresh_token=b", "refresh_token=_snip_&refresh_token=_snip_" },
    };
    for (auto [body, logged] : bodies)
        EXPECT_EQ(Logging::redactedBodyString(body), logged) << body;

    // The hidden part runs from after the start marker to the end marker, or to the end of the
    // string when no end marker follows; with no start marker nothing changes.
    EXPECT_EQ(Logging::snipSubstringOfString("a=1&key=2&b", "key=", "&"), "a=1&key=_snip_&b");
    EXPECT_EQ(Logging::snipSubstringOfString("key=2", "key=", "&"), "key=_snip_");
    EXPECT_EQ(Logging::snipSubstringOfString("nothing", "key=", "&"), "nothing");
}

TEST(FtHTTPFetcherLogging, BodiesAreShownAsJSONTextOrMultipartParts)
{
    std::optional<plat::Value> json;
    // JSON is pretty-printed over several lines, token fields inside nested arrays and objects are
    // hidden, and the parsed value comes back through the out pointer.
    auto text = Logging::formattedStringFromData(bytes(R"({"a":[{"refresh_token":"r"}],"b":1})"),
        "application/json; charset=utf-8", &json);
    ASSERT_TRUE(text);
    EXPECT_TRUE(contains(*text, "\n")) << *text;
    EXPECT_TRUE(contains(*text, "_snip_"));
    EXPECT_FALSE(contains(*text, "\"r\""));
    ASSERT_TRUE(json);
    // Short or broken JSON is shown as it came.
    EXPECT_EQ(Logging::formattedStringFromData(bytes("{\"a\"}"), "application/json", nullptr), "{\"a\"}");
    EXPECT_EQ(Logging::formattedStringFromData(bytes("{not json at all"), "application/json", nullptr), "{not json at all");
    // Data that is not text gives no string at all.
    EXPECT_FALSE(Logging::formattedStringFromData(plat::Data { 0xff, 0xfe, 0x00 }, "image/png", nullptr));

    std::string multipart = "--END\r\nContent-Type: application/atom+xml\r\n\r\n<entry/>\r\n"
                            "--END\r\nContent-Type: video/mp4\r\n\r\n";
    plat::Data body(multipart.begin(), multipart.end());
    body.insert(body.end(), { 0x00, 0xff, 0x10, 0x80 });
    std::string tail = "\r\n--END--\r\n";
    body.insert(body.end(), tail.begin(), tail.end());
    // Text parts are shown and the binary part becomes a byte-count marker; "<<6 bytes>>" counts
    // the 4 binary bytes plus the CRLF before the closing boundary.
    EXPECT_EQ(Logging::stringFromStreamData(body, "multipart/related"),
        "--END\r\nContent-Type: application/atom+xml\r\n\r\n<entry/>\r\n"
        "--END\r\r\nContent-Type: video/mp4\r\n\r\n\r<<6 bytes>>\r--END--\r\n");
    // With no content type, binary data is summed up by its length, here 2 bytes.
    EXPECT_EQ(Logging::stringFromStreamData(plat::Data { 0xff, 0x00 }, std::nullopt), "<<2 bytes>>");
}

namespace {

// Hands every chunk read on to the log, as the read-monitoring stream does.
class ReadReportingStream : public plat::InputStream {
public:
    ReadReportingStream(std::shared_ptr<plat::InputStream> source, std::function<void(const std::uint8_t*, std::size_t)> didRead)
        : m_source(std::move(source))
        , m_didRead(std::move(didRead))
    {
    }
    void open() override { m_source->open(); }
    void close() override { m_source->close(); }
    plat::StreamStatus status() const override { return m_source->status(); }
    std::optional<plat::Error> error() const override { return m_source->error(); }
    bool hasBytesAvailable() const override { return m_source->hasBytesAvailable(); }
    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        std::int64_t count = m_source->read(buffer, maxLength);
        // Only positive counts are reported; 0 and negative results pass back without a report.
        if (count > 0)
            m_didRead(buffer, std::size_t(count));
        return count;
    }

private:
    std::shared_ptr<plat::InputStream> m_source;
    std::function<void(const std::uint8_t*, std::size_t)> m_didRead;
};

}

TEST(FtHTTPFetcherLogging, AStreamedBodyIsLoggedThroughTheReadMonitor)
{
    HttpTestServer server;
    server.route("/upload", [](const HttpTestRequest& request) { return HttpTestReply::text("got " + request.body); });
    LoggingOn logging;
    auto streamed = [](FtHTTPFetcher& fetcher) {
        fetcher.mutableRequest()->setValue("text/plain", "Content-Type");
        fetcher.setPostStream(plat::InputStream::createWithData(bytes("clip title=Sunset")));
    };

    // With no read monitor, the body shows as the placeholder text, logged with the placeholder's
    // own length.
    Logging::setReadMonitorStreamFactory(nullptr);
    auto unmonitored = fetchTo(server.url("/upload"), streamed);
    EXPECT_TRUE(contains(*unmonitored->log(), std::string("Request body: (") + std::to_string(std::strlen(Logging::kStreamLogUnavailable)) + " bytes)\n" + Logging::kStreamLogUnavailable + "\n"))
        << *unmonitored->log();

    std::vector<std::string> modesSeen;
    // The factory gets the source stream, the fetcher's run loop modes and the read callback;
    // keeping the modes shows that the mode set below reaches it.
    Logging::setReadMonitorStreamFactory([&](std::shared_ptr<plat::InputStream> source,
                                             const std::vector<std::string>& modes, auto didRead) {
        modesSeen = modes;
        return std::make_shared<ReadReportingStream>(std::move(source), std::move(didRead));
    });
    FetchRecorder* recorder = nullptr;
    auto monitored = fetchTo(
        server.url("/upload"), [&](FtHTTPFetcher& fetcher) {
            streamed(fetcher);
            fetcher.setRunLoopModes({ plat::kDefaultRunLoopMode });
        },
        &recorder);
    // Cleared right after this fetch, because the factory captures modesSeen by reference.
    Logging::setReadMonitorStreamFactory(nullptr);
    EXPECT_EQ(recorder->body(), "got clip title=Sunset");
    EXPECT_EQ(modesSeen, std::vector<std::string> { plat::kDefaultRunLoopMode });
    EXPECT_TRUE(contains(*monitored->log(), "Request: POST "));
    // 17 is the length of "clip title=Sunset".
    EXPECT_TRUE(contains(*monitored->log(), "Request body: (17 bytes)\nclip title=Sunset\n")) << *monitored->log();
    EXPECT_TRUE(contains(fileText(logging.runFolder() / Logging::kHTMLPageName), "data: 17 bytes, <code>text/plain</code>"));

    // The default monitor: the body is read on the network thread, and every
    // byte reaches the log on this one before the fetch ends.
    Logging::setReadMonitorStreamFactory(Logging::defaultReadMonitorStreamFactory());
    auto byDefault = fetchTo(server.url("/upload"), streamed);
    EXPECT_TRUE(contains(*byDefault->log(), "Request body: (17 bytes)\nclip title=Sunset\n")) << *byDefault->log();
}

TEST(FtHTTPFetcherLogging, ASecondRunTakesASuffixAndKeepsItForEveryLog)
{
    HttpTestServer server;
    server.route("/clip", [](const HttpTestRequest&) { return HttpTestReply::text("clip"); });
    LoggingOn logging;
    // An earlier run of the same second left its folder.
    ASSERT_TRUE(Logging::makeDirectoryUpToPath(logging.runFolder()));
    fetchTo(server.url("/clip"));
    fetchTo(server.url("/clip"));
    // The suffix is chosen once per run: both fetches log into "_2", no "_3" is made, and the
    // older folder stays empty.
    EXPECT_TRUE(fs::is_empty(logging.runFolder()));
    EXPECT_TRUE(fs::exists(logging.runFolder("_2") / "fetch_1.txt"));
    EXPECT_TRUE(fs::exists(logging.runFolder("_2") / "fetch_2.txt"));
    EXPECT_FALSE(fs::exists(logging.runFolder("_3")));
    EXPECT_EQ(fs::canonical(logsDirectory() / "lenscrest_log_newest.html"),
        fs::canonical(logging.runFolder("_2") / Logging::kHTMLPageName));
}

TEST(FtHTTPFetcherLogging, OffByDefaultAndNeverInTheWayOfTheFetch)
{
    HttpTestServer server;
    server.route("/clip", [](const HttpTestRequest&) { return HttpTestReply::text("clip", 200, "image/png"); });
    // Defaults: logging is off and file logging is on.
    EXPECT_FALSE(Logging::isLoggingEnabled());
    EXPECT_TRUE(Logging::isLoggingToFileEnabled());
    FetchRecorder* recorder = nullptr;
    auto quiet = fetchTo(server.url("/clip"), {}, &recorder);
    EXPECT_EQ(recorder->body(), "clip");
    EXPECT_FALSE(quiet->log());
    // With logging off nothing is written, not even the logs folder.
    EXPECT_FALSE(fs::exists(logsDirectory()));

    LoggingOn logging;
    {
        // A full disk: every log write fails, the fetch does not.
        lctest::FileSizeLimit full(0);
        // Catches console output so the reported write error can be checked.
        plat::LogCapture console;
        auto fetcher = fetchTo(server.url("/clip"), {}, &recorder);
        EXPECT_EQ(recorder->body(), "clip");
        EXPECT_FALSE(recorder->error);
        EXPECT_TRUE(console.contains("logging write error:")) << (console.lines().empty() ? "" : console.lines()[0]);
        // The fetcher's own log is still kept when the file writes fail.
        ASSERT_TRUE(fetcher->log());
    }

    // A logging directory that cannot be made: nothing is logged.
    fs::path blocker = lctest::testHome() / "not-a-folder";
    // A plain file where a folder is needed, so blocker/logs cannot be made.
    ASSERT_TRUE(plat::writeFileAtomically(blocker, std::string_view("x")));
    Logging::setLoggingDirectory(blocker / "logs");
    // A new stamp, so this run does not reuse the earlier run folder; the last check looks for
    // this name.
    Logging::setLoggingDateStamp("another-run");
    auto fetcher = fetchTo(server.url("/clip"), {}, &recorder);
    EXPECT_EQ(recorder->body(), "clip");
    EXPECT_FALSE(recorder->error);
    // With no folder to log into, the fetcher keeps no log either.
    EXPECT_FALSE(fetcher->log());

    // Without file logging only the fetcher's log is kept.
    Logging::setLoggingDirectory(lctest::testHome() / "text-only");
    // With file logging off, the text log stays in memory only, and no run folder appears in the
    // new folder.
    Logging::setLoggingToFileEnabled(false);
    fetcher = fetchTo(server.url("/clip"), {}, &recorder);
    ASSERT_TRUE(fetcher->log());
    EXPECT_TRUE(contains(*fetcher->log(), "Response: status 200\n"));
    EXPECT_FALSE(fs::exists(lctest::testHome() / "text-only" / "lenscrest_log_another-run"));
}
