#pragma once

// platform/net: URLs, requests and their loading on libcurl, cookies,
// credentials, proxies and the service hosts. Start here, then URLRequest.hpp
// and CurlTransfer.hpp.

#include "platform/core/Error.hpp"
#include "platform/net/AuthenticationChallenge.hpp"
#include "platform/net/RunLoopSchedule.hpp"
#include "platform/net/URLConnectionDelegate.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/net/URLResponse.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace plat {

// An asynchronous load of one request. The delegate (held weakly) hears the
// events on the run loop the connection is scheduled in; a running
// connection keeps itself alive until it finishes, fails or is cancelled.
//
// This class is also the seam for callers that let their connection class
// be replaced: they make connections through a Factory, and a test's factory
// returns a subclass that scripts the delegate's events.
class URLConnection : public AuthenticationChallengeSender, public std::enable_shared_from_this<URLConnection> {
public:
    using Factory = std::function<std::shared_ptr<URLConnection>(const URLRequest& request,
        std::weak_ptr<URLConnectionDelegate> delegate, bool startImmediately)>;

    // The platform's connection, on libcurl; nullptr when the request has no
    // URL. Started at once on the current run loop in the default mode unless
    // `startImmediately` is false.
    static std::shared_ptr<URLConnection> create(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate,
        bool startImmediately = true);
    static Factory defaultFactory();

    // Blocks the calling thread until the reply is complete, following
    // redirects and answering no challenge; the time-out counts real seconds
    // without progress. Returns the body (empty when there is none), or
    // nullopt with `error` set. `response` receives the final reply, if any.
    // A body longer than `maximumBodyLength` fails with
    // URLError::kDataLengthExceedsMaximum (negative: no ceiling); a reply
    // that takes longer than `maximumLoadDuration` fails as timed out
    // (nullopt: the default below).
    static std::optional<Data> sendSynchronousRequest(const URLRequest& request, std::shared_ptr<URLResponse>* response,
        Error* error, std::int64_t maximumBodyLength = kDefaultMaximumBodyLength,
        std::optional<double> maximumLoadDuration = std::nullopt);

    // The ceiling on a reply's body, counted after decoding, unless changed.
    static constexpr std::int64_t kDefaultMaximumBodyLength = std::int64_t(256) << 20;

    ~URLConnection() override = default;

    // Starts on the run loop it is scheduled in; when unscheduled, on the
    // current run loop in the default mode. Nothing happens a second time.
    virtual void start() = 0;
    // The delegate hears nothing more.
    virtual void cancel() = 0;
    // Events wait while the connection is in no mode of its run loop.
    virtual void scheduleInRunLoop(RunLoop& loop, const std::string& mode);
    virtual void unscheduleFromRunLoop(RunLoop& loop, const std::string& mode);

    // A body longer than this fails the load with
    // URLError::kDataLengthExceedsMaximum. Negative: no ceiling, for a
    // delegate that writes the body to a file. Set before the load starts.
    void setMaximumBodyLength(std::int64_t bytes) { m_maximumBodyLength = bytes; }
    std::int64_t maximumBodyLength() const { return m_maximumBodyLength; }

    // However steadily its body arrives, a reply that takes longer than
    // this many seconds from its head to its end fails the load with
    // URLError::kTimedOut. The time-out alone cannot end it: a body coming at
    // 64 bytes a second or more is progress. Unless the caller sets one, the
    // ceiling is kLoadDurationPerTimeout times the request's time-out (half
    // an hour at the default 60 s); a request without a time-out gets none.
    // Zero or negative: no ceiling. Sending the request does not count.
    void setMaximumLoadDuration(double seconds) { m_maximumLoadDuration = seconds; }
    static constexpr double kLoadDurationPerTimeout = 30;
    // The ceiling a load of `request` runs under; 0 for none.
    static double loadDurationLimit(const URLRequest& request, std::optional<double> maximumLoadDuration);

    // Connections of this process started and not yet finished, failed or
    // cancelled, on any thread: zero when no load is in flight.
    static std::size_t runningCount();

    const URLRequest& originalRequest() const { return m_originalRequest; }
    // The request of the latest send (after redirects).
    const URLRequest& currentRequest() const { return m_currentRequest; }
    std::shared_ptr<URLConnectionDelegate> delegate() const { return m_delegate.lock(); }

    // A connection that raised no challenge ignores answers.
    void useCredential(const URLCredential&, const AuthenticationChallenge&) override { }
    void continueWithoutCredential(const AuthenticationChallenge&) override { }
    void cancelAuthenticationChallenge(const AuthenticationChallenge&) override { }

protected:
    URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate);

    // Why this layer cannot send `request` (no host, not http or https).
    static std::optional<Error> unsendableRequestError(const URLRequest& request);

    RunLoopSchedule& schedule() { return m_schedule; }
    void setCurrentRequest(URLRequest request) { m_currentRequest = std::move(request); }
    // What the caller set, if anything.
    std::optional<double> maximumLoadDuration() const { return m_maximumLoadDuration; }
    // A subclass tells when a load begins and ends, once each, for runningCount().
    static void countLoadStarted();
    static void countLoadEnded();

private:
    URLRequest m_originalRequest;
    URLRequest m_currentRequest;
    std::weak_ptr<URLConnectionDelegate> m_delegate;
    RunLoopSchedule m_schedule;
    std::int64_t m_maximumBodyLength { kDefaultMaximumBodyLength };
    std::optional<double> m_maximumLoadDuration;
};

}
