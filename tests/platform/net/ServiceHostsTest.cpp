/*
 * Checks how ServiceHosts picks the base URL for each named service. With no services file, each
 * service gets its public host. A property-list file in the library directory can point a service
 * elsewhere or add "host:port" connect-to routes. The later tests write that file before their
 * first call to sharedInstance, so the single instance reads it on that first use. Entries it
 * cannot use are logged, and the service keeps its public host.
 */
#include "platform/net/ServiceHosts.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/URLConnection.hpp"

#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace plat;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// This is where ServiceHosts looks for its file; a test must write it before the first
// sharedInstance call for it to take effect.
std::filesystem::path servicesFile()
{
    return libraryDirectory() / ServiceHosts::kFileName;
}

std::string urlText(const std::optional<URL>& url)
{
    // Turning a missing URL into "(none)" lets EXPECT_EQ compare results as text and print an
    // absent result readably.
    return url ? url->absoluteString() : "(none)";
}

}

// Each test runs in a process of its own, so the file is read afresh.

TEST(ServiceHostsTest, WithoutAFileEveryServiceHasItsPublicHost)
{
    auto& hosts = ServiceHosts::sharedInstance();
    EXPECT_EQ(urlText(hosts.baseURL(ServiceHosts::kYouTubeUpload)), "https://uploads.gdata.youtube.com");
    EXPECT_EQ(urlText(hosts.url(ServiceHosts::kGoogleAccounts, "/o/oauth2/token")),
        "https://accounts.google.com/o/oauth2/token");
    EXPECT_EQ(urlText(hosts.url(ServiceHosts::kGoogleAPIs, "/userinfo/email")), "https://www.googleapis.com/userinfo/email");
    // The path is joined with a single slash whether or not it starts with one, as this and the
    // accounts case show.
    EXPECT_EQ(urlText(hosts.url(ServiceHosts::kFacebookGraph, "me/videos")), "https://graph.facebook.com/me/videos");
    EXPECT_EQ(hosts.host(ServiceHosts::kTwitterAPI), "api.twitter.com");
    EXPECT_FALSE(hosts.baseURL("NoSuchService"));
    EXPECT_FALSE(hosts.url("NoSuchService", "/"));
}

TEST(ServiceHostsTest, TheServicesFileSendsAServiceToALoopbackServer)
{
    HttpTestServer server;
    server.route("/prefix/api/rest/v2", [](const HttpTestRequest& request) {
        return HttpTestReply::text("vimeo here: " + request.query);
    });
    // One usable override with a path, and one given as scheme and host:port only. Three are
    // rejected: an ftp scheme, a number instead of text, and text with no host. The last entry has
    // a name ServiceHosts does not define, which is still taken.
    Dictionary entries {
        { ServiceHosts::kVimeo, server.url("/prefix/") },
        { ServiceHosts::kTwitterAPI, "http://127.0.0.1:" + std::to_string(server.port()) },
        { ServiceHosts::kYouTubeData, "ftp://127.0.0.1/" },
        { ServiceHosts::kYouTubeUpload, 42 },
        { ServiceHosts::kGoogleAccounts, "no host" },
        { "Ideawell", "https://127.0.0.1:8443" },
    };
    ASSERT_TRUE(PropertyList::writeFile(entries, servicesFile()));

    LogCapture log;
    auto& hosts = ServiceHosts::sharedInstance();
    // The base "/prefix/" plus this path must reach the route "/prefix/api/rest/v2", so the base's
    // path is kept and the query is passed through unchanged.
    auto url = hosts.url(ServiceHosts::kVimeo, "/api/rest/v2?format=json&method=vimeo.test.echo");
    ASSERT_TRUE(url);
    Error error;
    auto body = URLConnection::sendSynchronousRequest(URLRequest(*url), nullptr, &error);
    ASSERT_TRUE(body) << error.localizedDescription();
    EXPECT_EQ(std::string(body->begin(), body->end()), "vimeo here: format=json&method=vimeo.test.echo");

    // host() gives host and port, without scheme.
    EXPECT_EQ(hosts.host(ServiceHosts::kTwitterAPI), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(urlText(hosts.baseURL("Ideawell")), "https://127.0.0.1:8443");
    // Entries that are no http(s) URL with a host leave the public host.
    EXPECT_EQ(urlText(hosts.baseURL(ServiceHosts::kYouTubeData)), "https://gdata.youtube.com");
    EXPECT_EQ(urlText(hosts.baseURL(ServiceHosts::kYouTubeUpload)), "https://uploads.gdata.youtube.com");
    EXPECT_EQ(urlText(hosts.baseURL(ServiceHosts::kGoogleAccounts)), "https://accounts.google.com");
    EXPECT_TRUE(log.contains("\"YouTubeData\" needs an http or https URL"));
}

TEST(ServiceHostsTest, AnUnreadableFileLeavesThePublicHosts)
{
    // A plist cut off inside its dict cannot be parsed, so the file is logged as unreadable and
    // nothing is overridden.
    std::ofstream(servicesFile()) << "<plist><dict><key>Vimeo</key>";
    LogCapture log;
    EXPECT_EQ(urlText(ServiceHosts::sharedInstance().baseURL(ServiceHosts::kVimeo)), "http://vimeo.com");
    EXPECT_TRUE(log.contains("cannot read"));
}

TEST(ServiceHostsTest, ConnectToRoutesANamedSiteToLoopback)
{
    HttpTestServer server;
    server.route("/where", [](const HttpTestRequest& request) { return HttpTestReply::text(request.header("Host").value_or("?")); });
    Dictionary routes {
        { "feedback.invalid:80", Value("127.0.0.1:" + std::to_string(server.port())) },
        { "no-port", Value("127.0.0.1:1") },
        { "bad.invalid:81", Value("127.0.0.1") },
    };
    // Each route maps "host:port" to "host:port". Only the first entry has both sides in that
    // form.
    PropertyList::writeFile(Dictionary { { ServiceHosts::kConnectTo, Value(routes) } }, servicesFile());
    LogCapture log;
    EXPECT_EQ(ServiceHosts::sharedInstance().connectTo(), (std::vector<std::string> { "feedback.invalid:80:127.0.0.1:" + std::to_string(server.port()) }));
    EXPECT_TRUE(log.contains("connect-to \"no-port\" needs \"host:port\" on both sides"));
    EXPECT_TRUE(log.contains("connect-to \"bad.invalid:81\" needs"));

    Error error;
    // No port in the URL means port 80, which matches the route, so the request reaches the
    // loopback server.
    auto body = URLConnection::sendSynchronousRequest(URLRequest(*URL::create("http://feedback.invalid/where")), nullptr, &error);
    ASSERT_TRUE(body) << error.localizedDescription();
    // The request keeps the site's name.
    EXPECT_EQ(std::string(body->begin(), body->end()), "feedback.invalid");
}
