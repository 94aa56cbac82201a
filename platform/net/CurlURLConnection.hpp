#pragma once

#include "platform/net/CurlTransfer.hpp"
#include "platform/net/HTTPAuthorization.hpp"
#include "platform/net/URLConnection.hpp"

#include <deque>
#include <functional>

namespace plat {

class InputStream;
class Timer;

// The platform's URL connection on libcurl. Each send (the first, every
// followed redirect, every retry with a credential) is one CurlTransfer;
// this class decides about redirects and challenges with the delegate,
// and fails the load after the request's time-out without progress, measured
// on the run loop's clock.
class CurlURLConnection final : public URLConnection {
public:
    CurlURLConnection(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate);
    ~CurlURLConnection() override;

    void start() override;
    void cancel() override;
    void scheduleInRunLoop(RunLoop& loop, const std::string& mode) override;

    // The most body bytes that waited for this connection's run loop at any
    // one time.
    std::size_t largestBacklog() const { return m_largestBacklog; }

    void useCredential(const URLCredential& credential, const AuthenticationChallenge& challenge) override;
    void continueWithoutCredential(const AuthenticationChallenge& challenge) override;
    void cancelAuthenticationChallenge(const AuthenticationChallenge& challenge) override;

private:
    enum class State {
        Idle,
        Running,
        Done
    };

    // A credential given for a protection space, sent on later sends there.
    struct Answer {
        URLProtectionSpace space;
        URLCredential credential;
        HTTPAuthorization scheme;
        int failures;
    };
    struct PendingChallenge {
        std::shared_ptr<AuthenticationChallenge> challenge;
        HTTPAuthorization scheme;
        bool isProxy;
        std::shared_ptr<URLResponse> response;
        Data heldData;
        bool transferEnded { false };
        std::optional<Error> transferError;
    };

    void begin();
    void send(URLRequest request);
    // Decides which of the answers to earlier challenges go with a request to `url`.
    bool sendsCredentials(const URL& url);
    void addCredentials(URLRequest& wire);
    void drain(const std::shared_ptr<CurlTransfer::Inbox>& inbox, CurlTransfer* transfer);
    void receive(CurlTransfer* transfer, CurlTransfer::Event&& event);
    void handleResponse(const std::shared_ptr<HTTPURLResponse>& response, URLConnectionDelegate& delegate);
    bool raiseChallenge(const std::shared_ptr<HTTPURLResponse>& response, URLConnectionDelegate& delegate);
    void releaseHeldReply();
    void runWhenScheduled(std::function<void()> work);

    void succeed();
    void failWith(Error error);
    void end();
    void resetTimer();
    void stopTimer();

    State m_state { State::Idle };
    std::shared_ptr<URLConnection> m_keepAlive;
    RunLoop* m_homeLoop { nullptr };
    std::shared_ptr<CurlTransfer> m_transfer;
    std::shared_ptr<CurlTransfer::Inbox> m_inbox;
    std::size_t m_largestBacklog { 0 };
    std::shared_ptr<Timer> m_timer;
    std::deque<std::function<void()>> m_heldWork;
    int m_redirects { 0 };
    std::int64_t m_lastBytesSent { 0 };
    std::shared_ptr<InputStream> m_sentBodyStream;

    std::optional<PendingChallenge> m_pending;
    std::optional<Answer> m_serverAnswer;
    std::optional<Answer> m_proxyAnswer;
    bool m_sentServerAnswer { false };
    bool m_sentProxyAnswer { false };
};

}
