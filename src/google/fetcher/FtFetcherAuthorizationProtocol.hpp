#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URLRequest.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class FtHTTPFetcherServiceProtocol;

// An object that signs a fetcher's requests (the sign-in results). Every
// method has a default: an authorizer that does not implement one answers
// "not implemented" (false from authorizeRequest and setFetcherService,
// nullopt from the others), and the fetcher checks before relying on it.
class FtFetcherAuthorizationProtocol {
public:
    // Called once the request is signed (or signing failed), with the very
    // request object that was handed in.
    using AuthorizationHandler = std::function<void(FtFetcherAuthorizationProtocol& authorizer,
        const std::shared_ptr<plat::URLRequest>& request, const std::optional<plat::Error>& error)>;

    virtual ~FtFetcherAuthorizationProtocol() = default;

    // Signs `request` in place, now or later, then calls `didFinish` on the
    // thread that asked. Returns whether this authorizer implements signing.
    virtual bool authorizeRequest(const std::shared_ptr<plat::URLRequest>& request, AuthorizationHandler didFinish)
    {
        return false;
    }
    virtual void stopAuthorization() { }
    // Whether this very request waits to be signed.
    virtual bool isAuthorizingRequest(const std::shared_ptr<plat::URLRequest>& request) const { return false; }
    virtual bool isAuthorizedRequest(const plat::URLRequest& request) const { return false; }
    virtual std::optional<std::string> userEmail() const { return std::nullopt; }

    // true: the next authorization fetches a fresh token.
    virtual std::optional<bool> primeForRefresh() { return std::nullopt; }
    // The service through which it makes its own fetchers (may be null).
    virtual std::optional<std::shared_ptr<FtHTTPFetcherServiceProtocol>> fetcherService() { return std::nullopt; }
    virtual bool setFetcherService(std::weak_ptr<FtHTTPFetcherServiceProtocol> service) { return false; }
};
