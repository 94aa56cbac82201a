#include "src/social/facebook/FBRequest.hpp"

#include "platform/core/Log.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FBRequestTest, SerializesTextParametersIntoTheURL)
{
    struct Case {
        const char* base;
        plat::Dictionary params;
        const char* method;
        const char* expected;
    } cases[] = {
        { "https://graph.facebook.com/me", { { "a", "x y" } }, "GET", "https://graph.facebook.com/me?a=x%20y" },
        { "https://graph.facebook.com/me?fields=id", { { "a", "x y" } }, "GET",
            "https://graph.facebook.com/me?fields=id&a=x%20y" },
        { "fbauth://authorize", { { "redirect_uri", "fbconnect://success" }, { "scope", "a,b" }, { "n", 3 } }, "GET",
            "fbauth://authorize?redirect_uri=fbconnect%3A%2F%2Fsuccess&scope=a%2Cb&n=3" },
        { "https://graph.facebook.com/me", {}, "GET", "https://graph.facebook.com/me?" },
        { "https://graph.facebook.com/me/videos", { { "video.mov", plat::Data { 1, 2 } }, { "title", "é!*" } }, "POST",
            "https://graph.facebook.com/me/videos?title=%C3%A9%21%2A" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FBRequest::serializeURL(c.base, c.params, c.method), c.expected) << c.base;
}

TEST(FBRequestTest, AFileOnAGetIsLeftOutAndLogged)
{
    plat::LogCapture log;
    EXPECT_EQ(FBRequest::serializeURL("https://x/me", { { "file", plat::Data { 1 } } }), "https://x/me?");
    EXPECT_TRUE(log.contains("can not use GET to upload a file"));
}

TEST(FBRequestTest, ObserversHearStateChangesAndMayStopListeningMeanwhile)
{
    auto request = std::make_shared<fbtest::RecordedRequest>(plat::Dictionary {}, "GET",
        std::weak_ptr<FBRequestDelegate>(), "https://x/me");
    std::vector<std::string> heard;
    FBRequest::ObservationToken second = 0;
    auto first = request->addStateObserver([&](FBRequest& changed) {
        heard.push_back("first " + std::to_string(unsigned(changed.state())));
        request->removeStateObserver(second);
    });
    second = request->addStateObserver([&](FBRequest&) { heard.push_back("second"); });

    request->connect();
    request->removeStateObserver(first);
    request->finish();
    EXPECT_EQ(heard, std::vector<std::string> { "first 1" });
}

TEST(FBRequestTest, AnObserverMayLetGoOfTheLastReference)
{
    auto request = std::make_shared<fbtest::RecordedRequest>(plat::Dictionary {}, "GET",
        std::weak_ptr<FBRequestDelegate>(), "https://x/me");
    std::weak_ptr<FBRequest> weak = request;
    auto* raw = request.get();
    bool heardAfterRelease = false;
    request->addStateObserver([&](FBRequest&) { request.reset(); });
    raw->addStateObserver([&](FBRequest& changed) { heardAfterRelease = changed.state() == FBRequest::State::Finished; });
    raw->finish();
    EXPECT_TRUE(heardAfterRelease);
    EXPECT_TRUE(weak.expired());
}

}
