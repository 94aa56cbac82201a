/*
 * Checks that a web page request fetches a page and every resource it refers to, at every depth,
 * and rewrites the saved markup. The fixture serves a fixed site from a local test server. The run
 * helper starts a page request asynchronously and pumps the run loop until it finishes.
 * requestedPaths then reads the server log, keeping only GETs. Rewritten output is checked by
 * parsing it back with XPath and decoding Base64 data URIs. Further tests cover saving to disk
 * through a download cache, resource failures, malformed responses, the CSS-scanning and
 * relative-path helpers, and the encoding-name table.
 */
#include "src/http/NetWebPageRequest.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/HTMLTree.hpp"
#include "platform/core/TextEncoding.hpp"
#include "platform/core/TextEscaping.hpp"
#include "src/http/NetDownloadCache.hpp"

#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::pumpUntil;

namespace {

// Mixes references that must be fetched and rewritten with ones that must stay as written: a plain
// link, an icon, a webm source of which only the mp4 sibling is fetched, and data: and file: URIs.
// The second img src has surrounding spaces but names the same image as the first.
const char* kPage = R"PAGE(<html><head>
<link rel="stylesheet" href="css/style.css">
<link rel="icon" href="favicon.ico">
<style>body { background: url('img/bg.png'); }</style>
<script src="js/app.js"></script>
</head><body>
<img src="img/a.png"><img src=" img/a.png ">
<div style="background-image: url(img/div.png)">x</div>
<a href="other.html">link</a>
<video poster="img/poster.png"><source src="media/clip.webm"><source src="media/clip.mp4"></video>
<audio src="media/sound.ogg"></audio>
<img src="data:image/png;base64,AAAA"><img src="DATA:x">
<img src="file:///etc/passwd">
<iframe src="frame.html"></iframe>
</body></html>)PAGE";

// What a page's fetch must ask for, and nothing else.
const std::set<std::string> kFetched { "/site/page.html", "/site/css/style.css", "/site/img/bg.png", "/site/js/app.js",
    "/site/img/a.png", "/site/img/div.png", "/site/img/poster.png", "/site/media/clip.mp4", "/site/frame.html",
    "/site/img/fromcss.png", "/site/img/inframe.png" };

// Gives each image path its own content, so a decoded data URI shows exactly which file was
// inlined.
std::string bytesOf(const std::string& path)
{
    return "\x89PNG bytes of " + path;
}

// The Base64 of a data: URI in `text` that follows `prefix`.
std::optional<std::string> dataURIPayload(const std::string& text, const std::string& prefix)
{
    // Returns nullopt when the prefix is absent. The payload runs to the next quote or closing
    // parenthesis; if none follows, end is npos and substr clamps to the end of the text.
    auto at = text.find(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    at += prefix.size();
    auto end = text.find_first_of("\"')", at);
    auto decoded = plat::base64DecodeSkippingWhitespaceAndPadding(text.substr(at, end - at));
    return decoded ? std::optional<std::string>(std::string(decoded->begin(), decoded->end())) : std::nullopt;
}

// The value of the first attribute `name` of an element `element` whose value is not `unless`.
std::vector<std::string> attributeValues(const std::string& html, const std::string& expression)
{
    // Parses the text as UTF-8 HTML and returns the content of every node the XPath expression
    // selects. Text that cannot be parsed, or a query that fails, gives an empty list.
    auto tree = plat::HTMLTree::parse(html, std::string("UTF-8"));
    std::vector<std::string> values;
    if (!tree)
        return values;
    for (auto& node : tree->evaluateXPath(expression).value_or(std::vector<plat::HTMLTree::Node> {}))
        values.push_back(node.content());
    return values;
}

// Records the path of every request it is told has finished; the tests expect resource requests at
// every depth here, not only the page.
struct PageDelegate : NetHTTPRequestDelegate {
    std::vector<std::string> finished;
    bool requestFinished(NetHTTPRequest& request) override
    {
        finished.push_back(request.url()->path());
        return true;
    }
};

class NetWebPageRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // style.css refers to ../img/fromcss.png and frame.html to img/inframe.png, so both nested
        // images are fetched only if the stylesheet and the frame are scanned in turn. The webm
        // source, the icon and other.html have no route.
        server.route("/site/page.html", [](const HttpTestRequest&) { return HttpTestReply::text(kPage, 200, "text/html; charset=utf-8"); });
        server.route("/site/css/style.css", [](const HttpTestRequest&) {
            return HttpTestReply::text("h1 { background: URL( \"../img/fromcss.png\" ) }", 200, "text/css");
        });
        server.route("/site/frame.html", [](const HttpTestRequest&) {
            return HttpTestReply::text("<p><img src='img/inframe.png'></p>", 200, "text/html");
        });
        server.route("/site/js/app.js", [](const HttpTestRequest&) { return HttpTestReply::text("var a = 1;", 200, "text/javascript"); });
        for (std::string image : { "bg", "a", "div", "poster", "fromcss", "inframe" }) {
            std::string path = "/site/img/" + image + ".png";
            server.route(path, [path](const HttpTestRequest&) { return HttpTestReply::text(bytesOf(path), 200, "image/png"); });
        }
        server.route("/site/media/clip.mp4", [](const HttpTestRequest&) { return HttpTestReply::text("mp4", 200, "video/mp4"); });
    }

    // configure runs before the start, so settings such as the replacement mode are in place when
    // the request runs. If the wait times out, that is recorded as a test failure, but the request
    // is still returned.
    std::shared_ptr<NetWebPageRequest> run(const std::string& path, const std::function<void(NetWebPageRequest&)>& configure = {})
    {
        auto page = NetWebPageRequest::requestWithURL(plat::URL::create(server.url(path)));
        page->setDelegate(delegate);
        if (configure)
            configure(*page);
        page->startAsynchronous();
        EXPECT_TRUE(pumpUntil([&] { return page->isFinished(); }));
        return page;
    }

    std::multiset<std::string> requestedPaths() const
    {
        std::multiset<std::string> paths;
        // Each GET is measured by a HEAD request first (accurate progress).
        for (auto& request : server.requests())
            if (request.method == "GET")
                paths.insert(request.path);
        return paths;
    }

    lctest::HttpTestServer server;
    std::shared_ptr<PageDelegate> delegate { std::make_shared<PageDelegate>() };
};

}

TEST_F(NetWebPageRequestTest, DataURIModeInlinesEveryResourceAtEveryDepth)
{
    auto page = run("/site/page.html", [](NetWebPageRequest& request) { request.setUrlReplacementMode(NetURLReplacementDataURI); });
    ASSERT_FALSE(page->error()) << page->error()->localizedDescription();
    EXPECT_EQ(page->webContentType(), NetWebContentHTML);
    auto requested = requestedPaths();
    // Set equality shows that nothing outside kFetched was requested. The size check on the
    // multiset then shows that no path was requested twice, even img/a.png, which the page names
    // twice.
    EXPECT_EQ(std::set<std::string>(requested.begin(), requested.end()), kFetched);
    EXPECT_EQ(requested.size(), kFetched.size()) << "each resource once";

    std::string saved = *page->responseString();
    // Serializing added no XML declaration.
    EXPECT_EQ(saved.find("<?xml"), std::string::npos);
    auto images = attributeValues(saved, "//img/@src");
    // Five img elements: a.png twice, two data: URIs and the file: URI.
    ASSERT_EQ(images.size(), 5u);
    for (int i : { 0, 1 })
        EXPECT_EQ(dataURIPayload(images[i], "data:image/png;base64,"), bytesOf("/site/img/a.png"));
    // Left as written: data:, a scheme not fetched.
    EXPECT_EQ(images[2], "data:image/png;base64,AAAA");
    EXPECT_EQ(images[4], "file:///etc/passwd");
    EXPECT_EQ(dataURIPayload(attributeValues(saved, "//div/@style").at(0), "data:image/png;base64,"), bytesOf("/site/img/div.png"));
    EXPECT_EQ(dataURIPayload(attributeValues(saved, "//style").at(0), "data:image/png;base64,"), bytesOf("/site/img/bg.png"));
    // In this mode, links, the icon and the unfetched webm source are left as written.
    EXPECT_EQ(attributeValues(saved, "//a/@href"), std::vector<std::string> { "other.html" });
    EXPECT_EQ(attributeValues(saved, "//link[@rel='icon']/@href"), std::vector<std::string> { "favicon.ico" });
    EXPECT_EQ(attributeValues(saved, "//source/@src").at(0), "media/clip.webm");

    // The stylesheet was rewritten before it was inlined: its own image is in it.
    auto css = dataURIPayload(attributeValues(saved, "//link[@rel='stylesheet']/@href").at(0), "data:text/css;base64,");
    ASSERT_TRUE(css);
    EXPECT_EQ(dataURIPayload(*css, "data:image/png;base64,"), bytesOf("/site/img/fromcss.png"));
    auto frame = dataURIPayload(attributeValues(saved, "//iframe/@src").at(0), "data:text/html;base64,");
    ASSERT_TRUE(frame);
    EXPECT_EQ(dataURIPayload(*frame, "data:image/png;base64,"), bytesOf("/site/img/inframe.png"));

    // The top page's delegate hears of every request at every depth.
    std::set<std::string> heard(delegate->finished.begin(), delegate->finished.end());
    EXPECT_EQ(heard, kFetched);
}

TEST_F(NetWebPageRequestTest, LocalPathModeSavesAPageThatOpensFromDisk)
{
    NetDownloadCache cache;
    // The cache and the saved page sit in sibling folders under the temporary directory, so the
    // page's references climb one level into the cache.
    fs::path cacheFolder = plat::temporaryDirectory() / "cache";
    fs::create_directory(cacheFolder);
    cache.setStoragePath(cacheFolder);
    fs::path saved = plat::temporaryDirectory() / "saved" / "page.html";
    fs::create_directories(saved.parent_path());
    auto page = run("/site/page.html", [&](NetWebPageRequest& request) {
        request.setUrlReplacementMode(NetURLReplacementLocalPath);
        request.setDownloadCache(&cache);
        request.setDownloadDestinationPath(saved);
    });
    ASSERT_FALSE(page->error()) << page->error()->localizedDescription();
    auto requested = requestedPaths();
    EXPECT_EQ(std::set<std::string>(requested.begin(), requested.end()), kFetched);

    auto html = plat::readFile(saved);
    ASSERT_TRUE(html);
    std::string text(html->begin(), html->end());
    auto resolve = [&](const std::string& relative) { return saved.parent_path() / relative; };
    auto contents = [&](const fs::path& path) {
        auto data = plat::readFile(path);
        return data ? std::string(data->begin(), data->end()) : std::string("<missing " + path.string() + ">");
    };
    auto images = attributeValues(text, "//img/@src");
    ASSERT_EQ(images.size(), 5u);
    // Resources are stored under the cache's SessionStore folder with their extensions kept, and
    // the page refers to them by paths relative to its own folder.
    EXPECT_EQ(images[0].rfind("../cache/SessionStore/", 0), 0u) << images[0];
    EXPECT_EQ(fs::path(images[0]).extension(), ".png");
    EXPECT_EQ(contents(resolve(images[0])), bytesOf("/site/img/a.png"));
    // Links point back at the site; what was not fetched keeps its address.
    EXPECT_EQ(attributeValues(text, "//a/@href"), std::vector<std::string> { server.url("/site/other.html") });
    EXPECT_EQ(attributeValues(text, "//source/@src").at(0), "media/clip.webm");
    EXPECT_EQ(images[4], "file:///etc/passwd");

    // The stylesheet on disk points at its image beside it.
    fs::path css = resolve(attributeValues(text, "//link[@rel='stylesheet']/@href").at(0));
    EXPECT_EQ(css.extension(), ".css");
    std::string cssText = contents(css);
    // The original URL( spelling survives; only the address inside it is replaced.
    auto open = cssText.find("URL(");
    ASSERT_NE(open, std::string::npos) << cssText;
    // The first reference in the saved CSS is relative to the CSS file's own folder, not the
    // page's.
    auto reference = NetWebPageRequest::CSSURLsFromString(cssText).at(0);
    EXPECT_EQ(contents(css.parent_path() / reference), bytesOf("/site/img/fromcss.png"));

    // Saved again in the cache, rewritten.
    auto stored = cache.cachedResponseDataForURL(*plat::URL::create(server.url("/site/page.html")));
    ASSERT_TRUE(stored);
    // The cache holds the rewritten page under the page's original URL, byte for byte the same as
    // the file on disk.
    EXPECT_EQ(std::string(stored->begin(), stored->end()), text);
}

TEST_F(NetWebPageRequestTest, AFailingResourceFailsThePageOnlyWhenErrorsAreNotIgnored)
{
    std::string broken = lctest::closedPortURL("/broken.png");
    // One image is on a closed port and one is reachable.
    server.route("/site/broken.html", [broken](const HttpTestRequest&) {
        return HttpTestReply::text("<img src='" + broken + "'><img src='img/a.png'>", 200, "text/html");
    });
    // With default settings, the unreachable image fails the whole page with a connection failure.
    auto failing = run("/site/broken.html");
    ASSERT_TRUE(failing->error());
    EXPECT_EQ(failing->error()->code, NetConnectionFailureErrorType);

    // With this flag set to false, the page finishes without error: the unreachable image keeps
    // its address and the reachable one is still inlined.
    auto tolerant = run("/site/broken.html", [](NetWebPageRequest& request) {
        request.setShouldIgnoreExternalResourceErrors(false);
        request.setUrlReplacementMode(NetURLReplacementDataURI);
    });
    ASSERT_FALSE(tolerant->error());
    auto images = attributeValues(*tolerant->responseString(), "//img/@src");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], broken);
    EXPECT_EQ(dataURIPayload(images[1], "data:image/png;base64,"), bytesOf("/site/img/a.png"));
}

TEST_F(NetWebPageRequestTest, OddResponsesEndInAnErrorOrAPlainFinish)
{
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        std::optional<std::int64_t> code;
    };
    // code is the page's expected error code, or nullopt for a plain finish. An empty stylesheet,
    // an undecodable stylesheet and an empty page end in an error; an unterminated or empty url(),
    // binary or broken markup, and a non-HTML type finish without one.
    std::vector<Case> cases {
        { "empty stylesheet", "", "text/css", 100 },
        { "stylesheet not in its charset", "a { background: url(x.png) } \xFF\xFE", "text/css; charset=utf-8", 100 },
        { "unterminated url", "a { background: url(img/a.png", "text/css", std::nullopt },
        { "empty url stops the scan", "a { b: url() } c { d: url(img/a.png) }", "text/css", std::nullopt },
        { "empty page", "", "text/html", 101 },
        { "binary page", std::string("\0\x01\x02<<<&&&\xFF", 10), "text/html", std::nullopt },
        { "broken markup", "<html><img src='x'<div><<</p></td>&bogus;", "text/html", std::nullopt },
        { "image", "\x89PNG", "image/png", std::nullopt },
    };
    int index = 0;
    for (auto& entry : cases) {
        // Each case gets its own route, /site/odd0 and upward, so the cases do not share a
        // response.
        std::string path = "/site/odd" + std::to_string(index++);
        server.route(path, [entry](const HttpTestRequest&) { return HttpTestReply::text(entry.body, 200, entry.contentType); });
        auto page = run(path, [](NetWebPageRequest& request) { request.setUrlReplacementMode(NetURLReplacementDataURI); });
        EXPECT_TRUE(page->isFinished()) << entry.name;
        EXPECT_EQ(page->error() ? std::optional<std::int64_t>(page->error()->code) : std::nullopt, entry.code) << entry.name;
    }
    // The empty url() ended the scan before the image; the unterminated one was fetched.
    auto requested = requestedPaths();
    // Exactly one GET for a.png across all cases; a fetch from the empty-url case would have made
    // it two.
    EXPECT_EQ(requested.count("/site/img/a.png"), 1u);
}

TEST(NetWebPageRequestHelpersTest, StylesheetReferencesAndRelativePaths)
{
    // url( is matched in any letter case, and quotes and surrounding whitespace, including
    // newlines, are stripped.
    EXPECT_EQ(NetWebPageRequest::CSSURLsFromString("a{b:url( 'x.png' )} c{d:URL(\"y.gif\")} e{f:uRl(\n z.css \n)}"),
        (std::vector<std::string> { "x.png", "y.gif", "z.css" }));
    // An empty url() ends the scan, so references after it are not returned.
    EXPECT_EQ(NetWebPageRequest::CSSURLsFromString("a{b:url(one)} c{d:url()} e{f:url(two)}"), std::vector<std::string> { "one" });
    EXPECT_TRUE(NetWebPageRequest::CSSURLsFromString("no references").empty());

    struct Case {
        std::optional<fs::path> target;
        std::optional<fs::path> from;
        const char* expected;
    };
    // Paths are relative to the folder of from. The same folder gives a bare path, a sibling
    // folder adds ../, and from /x/y the path climbs two levels to the root before descending. The
    // same file, or a missing path on either side, gives an empty string.
    for (auto& entry : std::vector<Case> { { "/folder/res/x.css", "/folder/page.html", "res/x.css" },
             { "/folder/res/x.css", "/folder/sub/page.html", "../res/x.css" },
             { "/a/b/c/d.png", "/x/y/page.html", "../../a/b/c/d.png" }, { "/folder/page.html", "/folder/page.html", "" },
             { std::nullopt, "/folder/page.html", "" }, { "/folder/x.png", std::nullopt, "" } })
        EXPECT_EQ(NetWebPageRequest::relativePathTo(entry.target, entry.from), entry.expected);
}

TEST(XmlEncodingNamesTest, PlatformEncodingsMapToLibxmlNames)
{
    struct Case {
        unsigned encoding;
        std::optional<std::string> name;
    };
    // Each platform encoding maps to the libxml name, or to nullopt where the table has none, as
    // for 1, 12 and 0.
    for (auto& entry : std::vector<Case> { { 1, std::nullopt }, { 3, "EUC-JP" }, { 4, "UTF-8" }, { 5, "ISO-8859-1" },
             { 8, "Shift-JIS" }, { 9, "ISO-8859-2" }, { 21, "ISO-2022-JP" }, { plat::TextEncoding::kUTF16BigEndian, "UTF-16BE" },
             { plat::TextEncoding::kUTF16LittleEndian, "UTF-16LE" }, { plat::TextEncoding::kUTF32BigEndian, "UCS-4BE" },
             { plat::TextEncoding::kUTF32LittleEndian, "UCS-4LE" }, { 12, std::nullopt }, { 0, std::nullopt } })
        EXPECT_EQ(plat::xmlEncodingNameForStringEncoding(entry.encoding), entry.name) << entry.encoding;
}

TEST_F(NetWebPageRequestTest, ASynchronousPageWaitsForItsResources)
{
    server.route("/site/small.html", [](const HttpTestRequest&) {
        return HttpTestReply::text("<img src='img/a.png'>", 200, "text/html");
    });
    auto page = NetWebPageRequest::requestWithURL(plat::URL::create(server.url("/site/small.html")));
    page->setUrlReplacementMode(NetURLReplacementDataURI);
    // The test expects startSynchronous to return only after the page and its image are done, so
    // nothing is pumped before the inlined data is checked.
    page->startSynchronous();
    ASSERT_FALSE(page->error());
    EXPECT_TRUE(page->isFinished());
    EXPECT_EQ(dataURIPayload(attributeValues(*page->responseString(), "//img/@src").at(0), "data:image/png;base64,"),
        bytesOf("/site/img/a.png"));
}
