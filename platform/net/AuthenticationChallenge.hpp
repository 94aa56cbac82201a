#pragma once

#include "platform/net/URLCredential.hpp"
#include "platform/net/URLProtectionSpace.hpp"
#include "platform/net/URLResponse.hpp"

#include <memory>
#include <optional>

namespace plat {

class AuthenticationChallenge;

// Whoever raised a challenge and waits for its answer (the connection).
// Exactly one answer counts; later ones are ignored.
class AuthenticationChallengeSender {
public:
    virtual ~AuthenticationChallengeSender() = default;
    virtual void useCredential(const URLCredential& credential, const AuthenticationChallenge& challenge) = 0;
    virtual void continueWithoutCredential(const AuthenticationChallenge& challenge) = 0;
    virtual void cancelAuthenticationChallenge(const AuthenticationChallenge& challenge) = 0;
};

// A server's (401) or proxy's (407) demand for a credential.
class AuthenticationChallenge {
public:
    AuthenticationChallenge(URLProtectionSpace protectionSpace, std::optional<URLCredential> proposedCredential,
        int previousFailureCount, std::shared_ptr<URLResponse> failureResponse,
        std::weak_ptr<AuthenticationChallengeSender> sender)
        : m_protectionSpace(std::move(protectionSpace))
        , m_proposedCredential(std::move(proposedCredential))
        , m_previousFailureCount(previousFailureCount)
        , m_failureResponse(std::move(failureResponse))
        , m_sender(std::move(sender))
    {
    }

    const URLProtectionSpace& protectionSpace() const { return m_protectionSpace; }
    // The credential that was tried last for this space, if any.
    const std::optional<URLCredential>& proposedCredential() const { return m_proposedCredential; }
    // How many credentials this space has already refused on this connection.
    int previousFailureCount() const { return m_previousFailureCount; }
    const std::shared_ptr<URLResponse>& failureResponse() const { return m_failureResponse; }
    // nullptr once the sender is gone.
    std::shared_ptr<AuthenticationChallengeSender> sender() const { return m_sender.lock(); }

private:
    URLProtectionSpace m_protectionSpace;
    std::optional<URLCredential> m_proposedCredential;
    int m_previousFailureCount;
    std::shared_ptr<URLResponse> m_failureResponse;
    std::weak_ptr<AuthenticationChallengeSender> m_sender;
};

}
