/*
 * Exercises NetFormDataRequest against a local HttpTestServer whose /form route answers "ok", and
 * checks the exact bytes the server receives. Each test builds a request with requestWithURL and
 * fills it with values, files or data. It then sends the request through send(), which runs it
 * synchronously and returns the last request the server recorded. The tests cover URL-encoded
 * bodies, multipart bodies with their generated boundary, copying, streaming file parts from disk,
 * and the immediate failure of an upload that cannot be read. The multipart tests read the
 * boundary back out of the received Content-Type with boundaryOf before building the expected
 * body.
 */
#include "src/http/NetFormDataRequest.hpp"
#include "platform/core/Files.hpp"

#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace {

std::optional<plat::URL> formURL(const lctest::HttpTestServer& server)
{
    return plat::URL::create(server.url("/form"));
}

// Sends the form and returns what the server received.
HttpTestRequest send(lctest::HttpTestServer& server, NetFormDataRequest& request)
{
    request.startSynchronous();
    // The streamed description is only evaluated when the expectation fails, that is when error()
    // is set, so it never dereferences an empty error.
    EXPECT_FALSE(request.error()) << request.error()->localizedDescription();
    auto received = server.requests();
    EXPECT_FALSE(received.empty());
    // Falls back to an empty request when nothing arrived, because back() on an empty vector is
    // undefined; the expectation above has already reported that failure.
    return received.empty() ? HttpTestRequest {} : received.back();
}

std::string boundaryOf(const HttpTestRequest& received)
{
    std::string type = received.header("Content-Type").value_or("");
    auto at = type.find("boundary=");
    // Returns everything after "boundary=" (9 characters), so the boundary has to be the header's
    // last parameter; a header without it gives an empty string.
    return at == std::string::npos ? std::string() : type.substr(at + 9);
}

class NetFormDataRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before every test; the tests check what the server recorded, not this reply.
        server.route("/form", [](const HttpTestRequest&) { return HttpTestReply::text("ok"); });
    }
    lctest::HttpTestServer server;
};

}

TEST_F(NetFormDataRequestTest, URLEncodedFieldsEscapeEverythingButUnreservedAndSetReplacesEveryDuplicate)
{
    auto request = NetFormDataRequest::requestWithURL(formURL(server));
    EXPECT_EQ(request->requestMethod(), "POST");
    EXPECT_EQ(request->postFormat(), NetPostFormatURLEncoded);
    // addPostValue takes the value first and the key second, so this adds key "k" with value
    // "one".
    request->addPostValue("one", "k");
    request->addPostValue("1&2", "a b");
    request->addPostValue("two", "k");
    request->addPostValue("three", "k");
    // setPostValue drops all three "k" entries and appends the new one after "a b", so the keys
    // come out as a b, k, x; space becomes %20, & %26, ~ %7E, quote %22 and the two UTF-8 bytes of
    // é %C3%A9.
    request->setPostValue("last ~\"caf\xC3\xA9\"", "k");
    request->addPostValue("y", "x");

    auto received = send(server, *request);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(received.body, "a%20b=1%262&k=last%20%7E%22caf%C3%A9%22&x=y");

    // The charset and the escaping follow the request's encoding.
    auto latin = NetFormDataRequest::requestWithURL(formURL(server));
    latin->setStringEncoding(5);
    latin->addPostValue("caf\xC3\xA9", "name");
    auto latinReceived = send(server, *latin);
    EXPECT_EQ(latinReceived.header("Content-Type"), "application/x-www-form-urlencoded; charset=iso-8859-1");
    // With this encoding the same é goes out as the single byte %E9 instead of two UTF-8 bytes.
    EXPECT_EQ(latinReceived.body, "name=caf%E9");

    // Nothing added: the plain body and none of the form's headers (the
    // platform's own default for a POST carries no charset).
    auto bare = NetFormDataRequest::requestWithURL(formURL(server));
    auto bareReceived = send(server, *bare);
    EXPECT_EQ(bareReceived.header("Content-Type").value_or("").find("charset"), std::string::npos);
    EXPECT_EQ(bareReceived.body, "");
}

TEST_F(NetFormDataRequestTest, MultipartTextOnlyEndsWithTheLastValueThenTheClosing)
{
    auto request = NetFormDataRequest::requestWithURL(formURL(server));
    request->setPostFormat(NetPostFormatMultipart);
    request->addPostValue("v", "k");
    auto received = send(server, *request);
    std::string boundary = boundaryOf(received);
    // rfind from position 0 can only match at the start, so this is a prefix check; the ASSERT
    // stops the test before the body comparison if it fails.
    ASSERT_EQ(boundary.rfind("0xKhTmLbOuNdArY-", 0), 0u) << boundary;
    // 16 characters of fixed prefix plus 36 generated ones.
    EXPECT_EQ(boundary.size(), 16u + 36u);
    EXPECT_EQ(received.header("Content-Type"), "multipart/form-data; charset=utf-8; boundary=" + boundary);
    // A single text part: opening delimiter, headers, blank line, the value, then its CRLF
    // directly followed by the closing delimiter with its trailing "--".
    EXPECT_EQ(received.body,
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--" + boundary + "--\r\n");

    // A copy keeps the form; every build draws a new boundary.
    auto copied = request->copy();
    EXPECT_EQ(copied->postFormat(), NetPostFormatMultipart);
    EXPECT_EQ(copied->requestMethod(), "POST");
    ASSERT_TRUE(copied->postData());
    EXPECT_EQ(copied->postData()->at(0).value, "v");
    auto again = NetFormDataRequest::requestWithURL(formURL(server));
    again->setPostFormat(NetPostFormatMultipart);
    // Reusing the first request's values leaves the boundary as the only thing that can differ
    // between the two bodies.
    again->setPostData(request->postData());
    auto secondReceived = send(server, *again);
    EXPECT_NE(boundaryOf(secondReceived), boundary);
    EXPECT_NE(secondReceived.body.find("name=\"k\"\r\n\r\nv\r\n"), std::string::npos);
}

TEST_F(NetFormDataRequestTest, FilesAndDataForceMultipartAndStreamFromDisk)
{
    fs::path photo = plat::temporaryDirectory() / "form-photo.png";
    // The explicit length of 12 keeps the embedded NUL and the bytes after it, which the plain
    // const char* constructor would drop.
    std::string photoBytes("\x89PNG\r\n\0bytes", 12);
    ASSERT_TRUE(plat::writeFileAtomically(photo, photoBytes));

    auto request = NetFormDataRequest::requestWithURL(formURL(server));
    request->addPostValue("hello", "title");
    request->addPostValue("second", "note");
    request->addFile(photo, "photo");
    request->addData(plat::Data { 'x', 'y' }, "old");
    request->setData(plat::Data { 'a', 'b' }, "blob");
    // setData replaces the earlier "blob" part, so only "cd" is expected, while "old" added with
    // addData stays.
    request->setData(plat::Data { 'c', 'd' }, "blob");
    // The file name and the field name carry a quote and a CRLF; the expected body shows them
    // percent-escaped (%22, %0D%0A), so they cannot end the header line.
    request->addData(plat::Data { 'z' }, std::string("evil\"\r\nX-Injected: 1.txt"), std::string("text/plain"),
        "na\"me");
    ASSERT_FALSE(request->error());

    auto received = send(server, *request);
    EXPECT_EQ(request->postFormat(), NetPostFormatMultipart);
    EXPECT_TRUE(request->shouldStreamPostDataFromDisk());
    std::string b = boundaryOf(received);
    std::string separator = "\r\n--" + b + "\r\n";
    // Text values come first, then files and data in the order they were added; the file part
    // takes the path's last component as its filename and is sent as image/png, while data with no
    // filename gets "file" and application/octet-stream.
    std::string expected = "--" + b + "\r\n"
        + "Content-Disposition: form-data; name=\"title\"\r\n\r\nhello" + separator
        + "Content-Disposition: form-data; name=\"note\"\r\n\r\nsecond" + separator
        + "Content-Disposition: form-data; name=\"photo\"; filename=\"form-photo.png\"\r\nContent-Type: image/png\r\n\r\n"
        + photoBytes + separator
        + "Content-Disposition: form-data; name=\"old\"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\nxy"
        + separator
        + "Content-Disposition: form-data; name=\"blob\"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\ncd"
        + separator
        + "Content-Disposition: form-data; name=\"na%22me\"; filename=\"evil%22%0D%0AX-Injected: 1.txt\"\r\n"
          "Content-Type: text/plain\r\n\r\nz"
        + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(received.body, expected);
    // Content-Length must equal the whole body, including every part and the closing delimiter.
    EXPECT_EQ(received.header("Content-Length"), std::to_string(expected.size()));
}

TEST_F(NetFormDataRequestTest, AMissingFileOrADirectoryFailsAtOnceWithCode6)
{
    fs::path missing = plat::temporaryDirectory() / "no-such-upload.bin";
    // Runs the same checks for a path that does not exist and for the temporary directory itself.
    for (const fs::path& path : { missing, plat::temporaryDirectory() }) {
        auto request = NetFormDataRequest::requestWithURL(formURL(server));
        request->addFile(path, "upload");
        // addFile sets the error at once, before anything is sent.
        ASSERT_TRUE(request->error()) << path;
        EXPECT_EQ(request->error()->domain, "NetHTTPRequestErrorDomain");
        EXPECT_EQ(request->error()->code, 6);
        EXPECT_EQ(request->error()->localizedDescription(), "No file exists at " + path.string());
        // The failed entry is still recorded in fileData.
        ASSERT_TRUE(request->fileData());
        EXPECT_EQ(request->fileData()->size(), 1u);
    }
    // No request in the loop was ever sent, so the server saw nothing.
    EXPECT_EQ(server.requestCount(), 0u);
}
