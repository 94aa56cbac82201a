/*
 * Shared fixture and helpers for YouTube service tests. The fixture trusts a loopback HTTPS test
 * server's certificate and writes a service-hosts property list into the library directory, so
 * both YouTube host keys resolve to that server. makeService builds a service configured as the
 * review screen sets it up and attaches the fixture's authorizer, whose token endpoint is also on
 * the server. Finished records what a service's finished callback received, so a test can pump the
 * run loop and then assert on it.
 */
#pragma once

#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/google/data/GdServiceGoogleYouTube.hpp"
#include "src/google/data/GdYouTubeClasses.hpp"
#include "src/google/signin/FtOAuth2Authentication.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace yttest {

// Views the bytes as text without copying; the view is valid only while data lives unchanged.
inline std::string_view text(const plat::Data& data)
{
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// One HTTPS loopback server playing both YouTube hosts: the service hosts
// name it before their first use in the test's process.
class YouTubeHostTest : public ::testing::Test {
protected:
    YouTubeHostTest()
    {
        registerYouTubeClasses();
        // The destructor removes all anchor certificates, not only this one.
        plat::CertificateTrust::shared().addAnchorCertificate(server.certificatePEM());
        plat::Dictionary hosts;
        // Both hosts get the server's base URL, with an empty path.
        hosts.set(plat::ServiceHosts::kYouTubeData, server.url(""));
        hosts.set(plat::ServiceHosts::kYouTubeUpload, server.url(""));
        plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName);
    }
    ~YouTubeHostTest() override { plat::CertificateTrust::shared().removeAllAnchorCertificates(); }

    // The service as the review screen sets it up.
    std::shared_ptr<GdServiceGoogleYouTube> makeService()
    {
        auto service = GdServiceGoogleYouTube::create();
        service->setShouldCacheResponseData(true);
        service->setServiceShouldFollowNextLinks(true);
        service->setIsServiceRetryEnabled(true);
        service->setAuthorizer(authorizer);
        service->setYouTubeDeveloperKey(std::string("dev-key-1"));
        return service;
    }

    // Delivers the token at once, as after a sign-in.
    std::shared_ptr<FtOAuth2Authentication> makeAuthorizer()
    {
        auto auth = FtOAuth2Authentication::authenticationWithServiceProvider("Google",
            plat::URL::create(server.url("/o/oauth2/token")), std::string("urn:ietf:wg:oauth:2.0:oob"), std::string("client"), std::string("secret"));
        auth->setAccessToken(std::string("ya29.token"));
        auth->setRefreshToken(std::string("refresh"));
        auth->setExpiresIn(3600);
        return auth;
    }

    // Declared before authorizer because members initialise in declaration order, and
    // makeAuthorizer reads server.url.
    lctest::HttpTestServer server { true };
    std::shared_ptr<FtOAuth2Authentication> authorizer { makeAuthorizer() };
};

// The finished callback's arguments.
struct Finished {
    int count { 0 };
    std::shared_ptr<GdObject> object;
    std::optional<plat::Error> error;
    bool onMainThread { false };

    GdServiceFinishedCallback callback()
    {
        // Captures this, so the Finished object must outlive any ticket that could still call
        // back. Each call overwrites object and error with the latest arguments, so a count above
        // 1 shows a repeated callback.
        return [this](GdServiceTicketBase&, const std::shared_ptr<GdObject>& fetched, const std::optional<plat::Error>& failure) {
            ++count;
            object = fetched;
            error = failure;
            onMainThread = plat::RunLoop::isMainThread();
        };
    }
};

}
