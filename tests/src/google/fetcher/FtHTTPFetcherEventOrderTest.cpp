// The fetcher's events in their exact order, driven through a connection
// of the test's own made by the fetcher's connection class.

#include "src/google/fetcher/FtHTTPFetcher.hpp"

#include "platform/core/Log.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLError.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using fttest::bytes;
using fttest::FetchRecorder;
using plat::Data;
using plat::Error;

namespace {

// A connection the test drives by hand: start and cancel only set flags, and every credential
// offered for a challenge is collected in answers in call order.
class ScriptedConnection : public plat::URLConnection {
public:
    ScriptedConnection(const plat::URLRequest& request, std::weak_ptr<plat::URLConnectionDelegate> delegate)
        : URLConnection(request, std::move(delegate))
    {
    }
    void start() override { started = true; }
    void cancel() override { cancelled = true; }
    void useCredential(const plat::URLCredential& credential, const plat::AuthenticationChallenge&) override
    {
        answers.push_back(credential);
    }
    void cancelAuthenticationChallenge(const plat::AuthenticationChallenge&) override
    {
        // As the platform does: the cancel ends the load with its own error.
        delegate()->didFailWithError(*this, plat::URLError::make(plat::URLError::kUserCancelledAuthentication));
    }

    // Exposes delegate() publicly, so the test can call the fetcher's connection callbacks
    // directly.
    std::shared_ptr<plat::URLConnectionDelegate> listener() const { return delegate(); }

    bool started { false };
    bool cancelled { false };
    std::vector<plat::URLCredential> answers;
};

// Makes the fetchers' connections scripted for the life of the object.
class ScriptedConnections {
public:
    ScriptedConnections()
    {
        // The factory is used for every connection a fetcher makes. It starts the connection only
        // when asked to, and keeps each one in made in creation order, so a retry shows up as a
        // second entry.
        FtHTTPFetcher::setConnectionClass([this](const plat::URLRequest& request,
                                              std::weak_ptr<plat::URLConnectionDelegate> delegate, bool startImmediately) {
            auto connection = std::make_shared<ScriptedConnection>(request, std::move(delegate));
            if (startImmediately)
                connection->start();
            made.push_back(connection);
            return connection;
        });
    }
    // The factory captures this, so it is cleared before the object goes away.
    ~ScriptedConnections() { FtHTTPFetcher::setConnectionClass(nullptr); }

    std::vector<std::shared_ptr<ScriptedConnection>> made;
};

// An HTTP response with the given status and no header fields.
std::shared_ptr<plat::HTTPURLResponse> httpResponse(const std::string& url, int status)
{
    return std::make_shared<plat::HTTPURLResponse>(*plat::URL::create(url), status, plat::HTTPHeaderFields {});
}

// "(none)" marks a callback that got no data, which keeps it apart from an empty body.
std::string text(const std::optional<Data>& data)
{
    return data ? std::string(data->begin(), data->end()) : "(none)";
}

// Every kind of callback of a fetcher, logged into the recorder's list.
void recordEverything(FtHTTPFetcher& fetcher, FetchRecorder& recorder)
{
    // The callbacks below capture the log by reference, so the recorder must outlive the fetcher's
    // callbacks.
    auto& log = recorder.log;
    // The selector logs the bytes sent this time, the total so far and the total expected; the
    // block logs only the total, which tells the two apart in the log.
    fetcher.setSentDataSelector([&log](FtHTTPFetcher&, std::int64_t now, std::int64_t total, std::int64_t expected) {
        log.push_back(plat::format("sent %lld/%lld/%lld", (long long)now, (long long)total, (long long)expected));
    });
    fetcher.setSentDataBlock([&log](std::int64_t, std::int64_t total, std::int64_t) {
        log.push_back(plat::format("sent block %lld", (long long)total));
    });
    fetcher.setReceivedDataSelector([&log](FtHTTPFetcher&, const std::optional<Data>& data) { log.push_back("received " + text(data)); });
    fetcher.setReceivedDataBlock([&log](const std::optional<Data>& data) { log.push_back("received block " + text(data)); });
    // Both retry callbacks log and then return the fetcher's suggestion unchanged, so they leave
    // its decision as it is.
    fetcher.setRetrySelector([&log](FtHTTPFetcher&, bool suggested, const Error& error) {
        log.push_back(plat::format("retry? %d (%lld)", suggested, (long long)error.code));
        return suggested;
    });
    fetcher.setRetryBlock([&log](bool suggested, const Error&) {
        log.push_back(plat::format("retry block %d", suggested));
        return suggested;
    });
    // The finished selector is passed at begin time, so only the completion block is set here.
    fetcher.setCompletionBlock(recorder.completionHandler());
}

}

TEST(FtHTTPFetcherEventOrder, ProgressComesBetweenStartedAndStoppedSelectorBeforeBlock)
{
    ScriptedConnections connections;
    const std::string url = "https://upload.example/clips";
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(url);
    fetcher->setPostData(bytes("title=Dusk"));
    FetchRecorder recorder(fetcher);
    recordEverything(*fetcher, recorder);
    // A finished selector is passed as well, so both "finished" and "completion" appear in the
    // log.
    ASSERT_TRUE(fetcher->beginFetchWithDelegate(recorder.delegate, recorder.finishedSelector()));
    ASSERT_EQ(connections.made.size(), 1u);
    auto& connection = *connections.made[0];
    EXPECT_TRUE(connection.started);
    EXPECT_EQ(connection.originalRequest().httpMethod(), "POST");
    EXPECT_EQ(connection.originalRequest().httpBody(), bytes("title=Dusk"));

    auto delegate = connection.listener();
    // Without a redirect response, the fetcher is expected to hand back the request with the same
    // URL.
    auto first = delegate->willSendRequest(connection, connection.originalRequest(), nullptr);
    EXPECT_EQ(first->url()->absoluteString(), url);
    // Two send reports of 6 and then 4 out of 10 bytes give the entries 6/6/10 and 4/10/10.
    delegate->didSendBodyData(connection, 6, 6, 10);
    delegate->didSendBodyData(connection, 4, 10, 10);
    delegate->didReceiveResponse(connection, httpResponse(url, 201));
    // The received callbacks get the data gathered so far: after "he" and then "llo" they see "he"
    // and then "hello".
    delegate->didReceiveData(connection, bytes("he"));
    delegate->didReceiveData(connection, bytes("llo"));
    delegate->didFinishLoading(connection);

    // For each progress event the selector comes before the block; "stopped" comes before the
    // finished selector, which comes before the completion block.
    EXPECT_EQ(recorder.log, (std::vector<std::string> {
                                "started",
                                "sent 6/6/10",
                                "sent block 6",
                                "sent 4/10/10",
                                "sent block 10",
                                "received he",
                                "received block he",
                                "received hello",
                                "received block hello",
                                "stopped",
                                "finished",
                                "completion",
                            }));
    EXPECT_EQ(recorder.body(), "hello");
    // 5 bytes: "he" plus "llo".
    EXPECT_EQ(fetcher->downloadedLength(), 5u);
    EXPECT_FALSE(connection.cancelled);
}

TEST(FtHTTPFetcherEventOrder, AFailureAsksTheRetryCallbacksThenWaitsAndBeginsAgain)
{
    lctest::VirtualClock clock;
    ScriptedConnections connections;
    const std::string url = "http://feeds.example/videos";
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(url);
    fetcher->setRetryEnabled(true);
    // A two-second minimum interval; the clock steps below show that the first retry waits exactly
    // that long.
    fetcher->setMinRetryInterval(2);
    FetchRecorder recorder(fetcher);
    recordEverything(*fetcher, recorder);
    ASSERT_TRUE(fetcher->beginFetchWithDelegate(recorder.delegate, recorder.finishedSelector()));
    auto& lost = *connections.made[0];
    // The lost connection ends the first attempt; "stopped" is logged before the retry callbacks
    // are asked.
    lost.listener()->didFailWithError(lost, plat::URLError::make(plat::URLError::kNetworkConnectionLost));

    EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped", "retry? 1 (-1005)", "retry block 1", "retry wait" }));
    // The fetch as a whole is still active during the retry wait.
    EXPECT_TRUE(fetcher->isFetching());
    // At 1.5 seconds no new connection has been made yet.
    clock.advance(1.5);
    EXPECT_EQ(connections.made.size(), 1u);
    // The remaining half second reaches 2 seconds: the retry makes the second connection and
    // retryCount becomes 1.
    clock.advance(0.5);
    ASSERT_EQ(connections.made.size(), 2u);
    EXPECT_EQ(fetcher->retryCount(), 1u);

    // A reply that is not HTTP (status 0) counts as success.
    recorder.log.clear();
    auto& second = *connections.made[1];
    // A plain URLResponse and not an HTTP one, so the fetcher has no HTTP status to read.
    auto plain = std::make_shared<plat::URLResponse>(*plat::URL::create(url), "text/plain", 2, std::nullopt);
    second.listener()->didReceiveResponse(second, plain);
    second.listener()->didReceiveData(second, bytes("ok"));
    second.listener()->didFinishLoading(second);
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "received ok", "received block ok", "stopped", "finished", "completion" }));
    EXPECT_EQ(fetcher->statusCode(), 0);
    EXPECT_FALSE(recorder.error);
}

TEST(FtHTTPFetcherEventOrder, ChallengesGetTheCredentialOfTheirKind)
{
    ScriptedConnections connections;
    auto fetcher = FtHTTPFetcher::fetcherWithURLString("https://upload.example/clips");
    // Separate credentials: each challenge is expected to get the one that matches its protection
    // space's proxy flag.
    fetcher->setCredential(plat::URLCredential("ann", "pw"));
    fetcher->setProxyCredential(plat::URLCredential("proxy", "ppw"));
    FetchRecorder recorder(fetcher);
    ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(recorder.completionHandler()));
    auto connection = connections.made[0];
    // Builds a Basic challenge for the same host with the given proxy flag and earlier failure
    // count; the scripted connection is its sender, so any answer lands in connection->answers.
    auto challenge = [&](bool isProxy, int failures) {
        plat::URLProtectionSpace space("upload.example", 443, "https", "Clips",
            plat::URLProtectionSpace::kAuthenticationMethodHTTPBasic, isProxy);
        return std::make_shared<plat::AuthenticationChallenge>(space, std::nullopt, failures, nullptr,
            std::static_pointer_cast<plat::AuthenticationChallengeSender>(connection));
    };
    // A proxy challenge with no failures gets the proxy credential.
    EXPECT_TRUE(connection->listener()->didReceiveAuthenticationChallenge(*connection, challenge(true, 0)));
    // A server challenge after two failures still gets the server credential.
    EXPECT_TRUE(connection->listener()->didReceiveAuthenticationChallenge(*connection, challenge(false, 2)));
    EXPECT_EQ(connection->answers, (std::vector<plat::URLCredential> { { "proxy", "ppw" }, { "ann", "pw" } }));
    EXPECT_FALSE(recorder.done());

    // The third failure ends the fetch with the fetcher's own error, not the cancel's.
    connection->listener()->didReceiveAuthenticationChallenge(*connection, challenge(false, 3));
    // No third answer was given: the fetcher cancelled the challenge, and that cancel ended the
    // load.
    EXPECT_EQ(connection->answers.size(), 2u);
    // Only "completion" and the two notifications appear, since no finished selector or progress
    // callbacks were set.
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped", "completion" }));
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->code, FtHTTPFetcher::kErrorAuthenticationChallengeFailed);
}

TEST(FtHTTPFetcherEventOrder, AnExpiredBackgroundTaskEndsTheFetchWithItsError)
{
    ScriptedConnections connections;
    auto fetcher = FtHTTPFetcher::fetcherWithURLString("https://upload.example/clips");
    fetcher->setShouldFetchInBackground(true);
    FetchRecorder recorder(fetcher);
    fetcher->setCompletionBlock(recorder.completionHandler());
    ASSERT_TRUE(fetcher->beginFetchWithDelegate(recorder.delegate, recorder.finishedSelector()));
    // Plays the background task running out while the fetch is still in progress.
    fetcher->backgroundFetchExpired();

    // Here the callbacks come before "stopped", the reverse of the order on a normal finish.
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "finished", "completion", "stopped" }));
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, FtHTTPFetcher::kErrorDomain);
    EXPECT_EQ(recorder.error->code, FtHTTPFetcher::kErrorBackgroundExpiration);
    EXPECT_FALSE(recorder.data);
    // Expiry cancels the connection, ends the fetch and lets go of the delegate.
    EXPECT_TRUE(connections.made[0]->cancelled);
    EXPECT_FALSE(fetcher->isFetching());
    EXPECT_FALSE(fetcher->delegate());
}
