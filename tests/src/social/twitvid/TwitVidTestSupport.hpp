/*
 * Shared fixtures for the video-client tests: a delegate that records each callback, helpers for
 * seeded random bytes and test files, and a fixture that points the client at a fake host under
 * chosen reachability. Tests pass every request through keep and wait on the delegate's cumulative
 * outcome count. Teardown waits for the kept requests before the host is destroyed.
 */
#pragma once

#include "platform/core/Files.hpp"
#include "platform/net/NetworkReachability.hpp"
#include "src/social/twitvid/TwitVid.hpp"
#include "tests/platform/graphics/ExifTestSupport.hpp"
#include "tests/src/social/twitvid/FakeVideoHost.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace twitvidtest {

// The four counts of one requestDidSendBytes callback, in the order they were passed.
struct SentProgress {
    std::uint64_t bytesSent, totalBytesSent, bytesExpected, totalBytesExpected;
};

class RecordingDelegate : public TVRequestDelegate {
public:
    void requestDidFailWithError(TVRequest&, const plat::Error& error) override { failures.push_back(error); }
    void requestDidReceiveResponse(TVRequest&, const TVReplyDictionary& reply) override { replies.push_back(reply); }
    void requestDidSendBytes(TVRequest&, std::uint64_t bytesSent, std::uint64_t totalBytesSent,
        std::uint64_t bytesExpected, std::uint64_t totalBytesExpected) override
    {
        progress.push_back({ bytesSent, totalBytesSent, bytesExpected, totalBytesExpected });
    }
    void requestDidReceiveBytes(TVRequest&, std::uint64_t bytesReceived, std::uint64_t) override
    {
        received.push_back(bytesReceived);
    }
    // Replies and failures together; waitForOutcome compares this running total, which only drops
    // when a test clears the vectors.
    std::size_t outcomes() const { return failures.size() + replies.size(); }

    std::vector<plat::Error> failures;
    std::vector<TVReplyDictionary> replies;
    std::vector<SentProgress> progress;
    std::vector<std::uint64_t> received;
};

// The same seed always gives the same bytes; each byte is the low eight bits of one generator
// output.
inline std::string randomBytes(std::size_t count, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

inline std::filesystem::path writeTestFile(const std::string& name, const std::string& bytes)
{
    // Written in binary mode into the documents directory, replacing any file of the same name.
    auto path = plat::documentsDirectory() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string readWholeFile(const std::filesystem::path& path)
{
    auto data = plat::readFile(path);
    // A file that cannot be read gives an empty string, the same as an empty file.
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// A fake host on loopback with the reachability a test chooses.
class TwitVidHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host entries and reachability flags are set before create, so the client starts with
        // them in place.
        host.writeServiceHosts();
        useFlags(kWiFiFlags);
        client = TwitVid::create("Framewick", delegate);
    }
    void TearDown() override
    {
        // Whatever a test left running ends before the host goes.
        lctest::pumpUntil([&] { return std::all_of(started.begin(), started.end(), [](auto& request) { return !request->isRunning(); }); }, 60);
        // Clearing the flag source keeps the fixed flags from reaching later tests.
        plat::NetworkReachability::setFlagSource(nullptr);
    }
    void useFlags(std::uint32_t flags)
    {
        plat::NetworkReachability::setFlagSource(std::make_shared<FixedReachability>(flags));
    }
    std::shared_ptr<TVRequest> keep(std::shared_ptr<TVRequest> request)
    {
        // Holding the shared pointer keeps the request alive until teardown has waited for it.
        started.push_back(request);
        return request;
    }
    bool waitForOutcome(std::size_t count = 1)
    {
        // count is a total over the whole test, not a number of new outcomes.
        return lctest::pumpUntil([&] { return delegate->outcomes() >= count; }, 120);
    }
    // The 15-argument upload as the review screen makes it.
    std::shared_ptr<TVRequest> uploadClip(const std::filesystem::path& path, std::uint64_t offset = 0,
        const TwitVid::Text& authorization = std::string("OAuth oauth_consumer_key=\"k\""))
    {
        // The default authorization is non-empty, so the echo fields are sent rather than the
        // token.
        return keep(client->uploadWithMediaFileAtPath(path.string(), offset, "A clip", std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, "framewick", std::nullopt, "Shot on Framewick",
            "Evening", authorization, std::string("https://api.twitter.com/1/account/verify_credentials.json")));
    }

    // Declared first, the host is destroyed last, after the client and the kept requests.
    FakeVideoHost host;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<TwitVid> client;
    std::vector<std::shared_ptr<TVRequest>> started;
};

}

namespace twitvidtest {

inline std::filesystem::path writeTestJpeg(const std::string& name, int width, int height,
    std::optional<int> exifOrientation = std::nullopt)
{
    // The JPEG comes from the graphics test helper, optionally tagged with an EXIF orientation,
    // and is written through writeTestFile.
    auto jpeg = graphicstest::quarteredJpeg(width, height, exifOrientation);
    return writeTestFile(name, std::string(jpeg.begin(), jpeg.end()));
}

}
