/*
 * A URLConnectionDelegate for tests that writes each callback as a short line in log, keeps the
 * response, body, error and send progress, and lets a test steer redirects, challenges and data
 * through optional hooks. done() turns true once loading finishes or fails.
 */
#pragma once

#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLConnection.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lctest {

// A connection delegate that writes down every event, optionally answering
// redirects, challenges and data through hooks.
struct ConnectionRecorder : plat::URLConnectionDelegate {
    std::vector<std::string> log;
    std::shared_ptr<plat::URLResponse> response;
    std::string body;
    std::optional<plat::Error> error;
    bool finished { false };
    // One (bytes, total, expected) triple per didSendBodyData call, in arrival order.
    std::vector<std::array<std::int64_t, 3>> sent;
    std::vector<std::shared_ptr<plat::AuthenticationChallenge>> challenges;

    std::function<std::optional<plat::URLRequest>(const plat::URLRequest&, const std::shared_ptr<plat::URLResponse>&)> onWillSend;
    std::function<bool(plat::URLConnection&, const std::shared_ptr<plat::AuthenticationChallenge>&)> onChallenge;
    // When unset, each request is returned unchanged and each challenge gets false.
    std::function<void(plat::URLConnection&)> onData;

    bool done() const { return finished || error.has_value(); }
    int status() const
    {
        auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
        // 0 until a response arrives, or when it is not an HTTP response.
        return http ? http->statusCode() : 0;
    }
    // The running total from the last report; 0 before any.
    std::int64_t totalSent() const { return sent.empty() ? 0 : sent.back()[1]; }

    std::optional<plat::URLRequest> willSendRequest(plat::URLConnection&, const plat::URLRequest& request,
        const std::shared_ptr<plat::URLResponse>& redirect) override
    {
        // A redirect with an HTTP response logs as "redirect <status> <target>", anything else as
        // "send <target>".
        auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(redirect);
        std::string target = request.url()->requestTarget();
        log.push_back(http ? "redirect " + std::to_string(http->statusCode()) + " " + target : "send " + target);
        if (onWillSend)
            return onWillSend(request, redirect);
        return request;
    }
    bool didReceiveAuthenticationChallenge(plat::URLConnection& connection,
        const std::shared_ptr<plat::AuthenticationChallenge>& challenge) override
    {
        log.push_back("challenge " + std::to_string(challenge->previousFailureCount()));
        challenges.push_back(challenge);
        // Each challenge is kept so a test can answer it later; without a hook this returns false.
        return onChallenge && onChallenge(connection, challenge);
    }
    void didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& received) override
    {
        // Stored before logging, so status() reports this response.
        response = received;
        log.push_back("response " + std::to_string(status()));
    }
    void didReceiveData(plat::URLConnection& connection, const plat::Data& data) override
    {
        // Consecutive chunks log as one "data" line, so the log does not depend on how the body
        // was split.
        if (log.empty() || log.back() != "data")
            log.push_back("data");
        body.append(data.begin(), data.end());
        // The hook runs after the chunk is appended and sees the body so far.
        if (onData)
            onData(connection);
    }
    void didSendBodyData(plat::URLConnection&, std::int64_t bytes, std::int64_t total, std::int64_t expected) override
    {
        sent.push_back({ bytes, total, expected });
    }
    void didFinishLoading(plat::URLConnection&) override
    {
        finished = true;
        log.push_back("finish");
    }
    void didFailWithError(plat::URLConnection&, const plat::Error& failure) override
    {
        error = failure;
        // Setting error makes done() true.
        log.push_back("fail " + std::to_string(failure.code));
    }
};

}
