/*
 * Runs the session against a local HTTP test server through the platform-backed
 * FBPlatformSessionFactory. Requests travel over real connections, so tests pump the main run loop
 * until replies arrive. The helpers point all three service hosts at the server, read a file's
 * bytes, and split a multipart body into FormPart records. The first test uploads a written movie
 * over HTTPS and checks the multipart parts, the background task and the local notification. The
 * second checks that a token extension goes out beside the request it precedes, that a failed
 * extension is tried again on the next request, and that a fresh token is not extended again.
 */
#include "src/social/facebook/Facebook.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/Application.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// One part of a multipart body as a forgiving server reads it: by its
// name, or by its file name when it has no name.
struct FormPart {
    std::string name;
    // Empty when the part has no filename, which is how file parts are told apart from text parts.
    std::optional<std::string> fileName;
    std::string contentType;
    std::string content;
};

// Returns the text between the quotes of field="...". A match right after a letter is skipped:
// looking for "name" in `filename="x"` first hits the "name" inside "filename", after "e". An
// unclosed quote gives nullopt.
std::optional<std::string> quotedField(const std::string& header, const std::string& field)
{
    // " name=" must not match inside "filename=".
    for (std::size_t at = header.find(field + "=\""); at != std::string::npos; at = header.find(field + "=\"", at + 1)) {
        if (at > 0 && std::isalpha(static_cast<unsigned char>(header[at - 1])))
            continue;
        // Skips the field, "=" and the opening quote: for `name="title"` found at 0, start is 0 +
        // 4 + 2 = 6.
        auto start = at + field.size() + 2;
        auto end = header.find('"', start);
        if (end == std::string::npos)
            return std::nullopt;
        return header.substr(start, end - start);
    }
    return std::nullopt;
}

// Reads parts between boundary lines; the closing "--" line may be missing.
std::vector<FormPart> readMultipart(const std::string& body, const std::string& boundary)
{
    std::vector<FormPart> parts;
    const std::string opening = "--" + boundary + "\r\n";
    const std::string separator = "\r\n--" + boundary;
    // A body that does not open with the boundary line yields no parts.
    if (!body.starts_with(opening))
        return parts;
    std::size_t at = opening.size();
    while (at < body.size()) {
        auto headersEnd = body.find("\r\n\r\n", at);
        auto partEnd = body.find(separator, at);
        // Stops when a part has no blank line or no following boundary, or when its blank line
        // lies past the next boundary (a part without headers). The parts read so far are
        // returned.
        if (headersEnd == std::string::npos || partEnd == std::string::npos || headersEnd > partEnd)
            break;
        FormPart part;
        std::string headers = body.substr(at, headersEnd - at);
        part.name = quotedField(headers, "name").value_or("");
        part.fileName = quotedField(headers, "filename");
        if (auto type = headers.find("Content-Type: "); type != std::string::npos)
            part.contentType = headers.substr(type + 14, headers.find("\r\n", type) - type - 14);
        // +4 skips the blank line; the content ends before the "\r\n" that starts the next
        // boundary line.
        part.content = body.substr(headersEnd + 4, partEnd - headersEnd - 4);
        parts.push_back(std::move(part));
        at = partEnd + separator.size();
        // "--" after the boundary closes the body; anything other than "\r\n" also ends reading.
        if (body.compare(at, 2, "--") == 0)
            break;
        if (body.compare(at, 2, "\r\n") != 0)
            break;
        at += 2;
    }
    return parts;
}

// Records "load" or "fail <code>" in arrival order and keeps the last loaded value.
class UploadRecorder : public FBRequestDelegate {
public:
    std::vector<std::string> events;
    std::optional<plat::Value> result;
    bool requestDidLoad(FBRequest&, const plat::Value& loaded) override
    {
        events.push_back("load");
        result = loaded;
        return true;
    }
    bool fbRequestDidFailWithError(FBRequest&, const plat::Error& error) override
    {
        events.push_back("fail " + std::to_string(error.code));
        return true;
    }
};

void pointServicesAt(const HttpTestServer& server)
{
    // The same server answers Graph, REST and mobile paths, so routes are matched on path alone.
    plat::Dictionary hosts { { plat::ServiceHosts::kFacebookGraph, server.url("") },
        { plat::ServiceHosts::kFacebookREST, server.url("") }, { plat::ServiceHosts::kFacebookMobile, server.url("") } };
    ASSERT_TRUE(plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName));
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode, so the bytes compare exactly with the uploaded part.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}

TEST(FacebookUploadTest, ARecordedClipGoesUpToTheGraphOverHTTPS)
{
    HttpTestServer server(true);
    // Makes the platform accept the test server's certificate for the HTTPS connection.
    plat::CertificateTrust::shared().addAnchorCertificate(server.certificatePEM());
    pointServicesAt(server);
    // The sign-in reload gets recipient 7, checked below once that request is gone.
    server.route("/me/apprequestformerrecipients", [](const HttpTestRequest&) {
        return HttpTestReply::text(R"({"data":[{"recipient_id":"7"}]})");
    });
    server.route("/me/videos", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"10150"})"); });

    auto clip = plat::documentsDirectory() / "Framewick1212174000.m4v";
    ASSERT_TRUE(mediatest::writeTestMovie(clip, {}));
    std::string movie = fileBytes(clip);
    ASSERT_GT(movie.size(), 1000u);

    auto& application = plat::Application::sharedApplication();
    auto sessionDelegate = std::make_shared<fbtest::RecordingSessionDelegate>();
    auto facebook = Facebook::create("240615938107725", sessionDelegate, std::make_shared<FBPlatformSessionFactory>());
    ASSERT_TRUE(facebook->handleOpenURL(*plat::URL::create("fb240615938107725://authorize#access_token=TOKEN&expires_in=3600")));
    ASSERT_TRUE(lctest::pumpUntil([&] { return !facebook->frictionlessRequestSettings()->activeRequest(); }));
    EXPECT_EQ(facebook->frictionlessRequestSettings()->allowedRecipients(), std::vector<std::string> { "7" });

    auto recorder = std::make_shared<UploadRecorder>();
    // A Data value becomes the file part, named by its key "video.mov"; the other values go up as
    // text parts.
    plat::Dictionary params { { "video.mov", plat::Data(movie.begin(), movie.end()) },
        { "user_message_prompt", "Share your clip" }, { "title", "Sunset & sea" }, { "description", "Shot on Lenscrest" },
        { "filter", "Western" }, { "lens", "50mm" }, { "aspect", "2.35:1" } };
    auto request = facebook->requestWithGraphPath("me/videos", params, "POST", recorder);
    ASSERT_TRUE(request);
    std::weak_ptr<FBRequest> kept = request;
    // A running upload holds a background task, which must end once the request finishes.
    auto task = request->backgroundTask();
    EXPECT_TRUE(application.isBackgroundTaskRunning(task));
    request.reset();
    EXPECT_FALSE(kept.expired()) << "the session keeps the running request";

    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->events.empty(); }, 30));
    EXPECT_EQ(recorder->events, std::vector<std::string> { "load" });
    EXPECT_EQ(recorder->result, plat::Value(plat::Dictionary { { "id", "10150" } }));
    EXPECT_TRUE(lctest::pumpUntil([&] { return kept.expired(); })) << "the finished request left the session";
    EXPECT_FALSE(application.isBackgroundTaskRunning(task));
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !application.deliveredLocalNotifications().empty(); }));
    // Runs the loop another 0.1 seconds so any later notification would arrive before the count is
    // checked.
    plat::RunLoop::main().runUntil([] { return false; }, 0.1);
    ASSERT_EQ(application.deliveredLocalNotifications().size(), 1u) << "the session's own requests post no notice";
    EXPECT_EQ(application.deliveredLocalNotifications()[0].alertBody, "Upload to Facebook Succeeded");

    auto sent = server.requests();
    auto upload = std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.path == "/me/videos"; });
    ASSERT_NE(upload, sent.end());
    EXPECT_EQ(upload->method, "POST");
    auto parts = readMultipart(upload->body, FBRequest::kStringBoundary);
    std::map<std::string, std::string> texts;
    const FormPart* file = nullptr;
    for (const auto& part : parts) {
        if (part.fileName)
            file = &part;
        else
            texts[part.name] = part.content;
    }
    EXPECT_EQ(texts, (std::map<std::string, std::string> { { "user_message_prompt", "Share your clip" }, { "title", "Sunset & sea" }, { "description", "Shot on Lenscrest" }, { "filter", "Western" }, { "lens", "50mm" }, { "aspect", "2.35:1" }, { "format", "json" }, { "sdk", "ios" }, { "sdk_version", "2" }, { "access_token", "TOKEN" } }));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "video.mov");
    // The file part goes up with the generic type "content/unknown" rather than a movie type.
    EXPECT_EQ(file->contentType, "content/unknown");
    EXPECT_TRUE(file->content == movie) << "the file part holds the clip's bytes";
    // Text parameters appear in the query as well as in the body; the file bytes do not.
    EXPECT_NE(upload->query.find("title=Sunset%20%26%20sea"), std::string::npos) << "text parameters in the URL too";
    EXPECT_EQ(upload->query.find("video.mov"), std::string::npos);
}

TEST(FacebookUploadTest, ARestoredTokenIsExtendedOverTheNetworkAndAFailedExtensionIsTriedAgain)
{
    HttpTestServer server;
    pointServicesAt(server);
    int extensions = 0;
    // The first extension fails with 503 and the second succeeds, so the retry is driven by the
    // second request.
    server.route("/method/auth.extendSSOAccessToken", [&](const HttpTestRequest&) {
        if (++extensions == 1)
            return HttpTestReply::text("Service Unavailable", 503);
        return HttpTestReply::text(R"({"access_token":"NEWER","expires_at":2000000000})");
    });
    server.route("/me", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"1"})"); });

    auto sessionDelegate = std::make_shared<fbtest::RecordingSessionDelegate>();
    auto facebook = Facebook::create("1", sessionDelegate, std::make_shared<FBPlatformSessionFactory>());
    facebook->setAccessToken("OLD");
    facebook->setExpirationDate(plat::Date::now().addingTimeInterval(86400));

    auto recorder = std::make_shared<UploadRecorder>();
    facebook->requestWithGraphPath("me", recorder);
    // Both answered, and the failed extension's reply taken in.
    ASSERT_TRUE(lctest::pumpUntil([&] {
        // Waits for the "me" reply, both requests at the server, and the failed extension to have
        // been taken in, so the next request sees no extension outstanding.
        return recorder->events.size() == 1 && server.requestCount() == 2 && !facebook->isExtendingAccessToken();
    }));
    EXPECT_EQ(facebook->accessToken(), "OLD") << "the failed extension changed nothing";
    EXPECT_TRUE(sessionDelegate->events.empty());

    facebook->requestWithGraphPath("me", recorder);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !sessionDelegate->events.empty() && recorder->events.size() == 2; }));
    EXPECT_EQ(extensions, 2);
    EXPECT_EQ(sessionDelegate->events, std::vector<std::string> { "extended NEWER" });
    EXPECT_EQ(facebook->accessToken(), "NEWER");
    EXPECT_EQ(sessionDelegate->extendedExpiry, plat::Date::fromTimeIntervalSince1970(2000000000));
    EXPECT_EQ(facebook->expirationDate(), plat::Date::fromTimeIntervalSince1970(2000000000));

    auto sent = server.requests();
    // Two extensions and two "me" requests; both extensions carried the old token.
    ASSERT_EQ(sent.size(), 4u);
    // The extension and the request it went before run side by side.
    std::vector<HttpTestRequest> extensionRequests;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(extensionRequests),
        [](const HttpTestRequest& request) { return request.path == "/method/auth.extendSSOAccessToken"; });
    ASSERT_EQ(extensionRequests.size(), 2u);
    for (const auto& extension : extensionRequests) {
        auto query = plat::parseURLParameters(extension.query);
        EXPECT_EQ(query.get("access_token"), plat::Value("OLD"));
        EXPECT_EQ(query.get("format"), plat::Value("json"));
        EXPECT_EQ(query.get("sdk_version"), plat::Value("2"));
    }

    // Just extended: the next request goes alone, with the new token.
    facebook->requestWithGraphPath("me", recorder);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->events.size() == 3; }));
    EXPECT_EQ(extensions, 2);
    EXPECT_NE(server.requests().back().query.find("access_token=NEWER"), std::string::npos);
    // These runs of "me" requests end with no local notification delivered.
    EXPECT_EQ(plat::Application::sharedApplication().deliveredLocalNotifications().size(), 0u);
}
