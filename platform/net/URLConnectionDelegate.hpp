#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/AuthenticationChallenge.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/net/URLResponse.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace plat {

class URLConnection;

// What a connection tells its delegate, on the run loop it is scheduled in,
// in this order: willSendRequest for the first send and for every redirect;
// authentication challenges; one response; data in chunks (and body-sent
// progress while uploading); then didFinishLoading or didFailWithError, after
// which nothing more. A cancelled connection calls nothing more.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // `redirectResponse` is null for the first send. Return the request to
    // send (`request` as proposed, changed, or another one); nullopt refuses
    // a redirect, and its reply then arrives as the response (for the first
    // send, nullopt cancels the load).
    virtual std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& request,
        const std::shared_ptr<URLResponse>& redirectResponse)
    {
        return request;
    }

    // A 401 or 407 asked for a credential. Return true to answer through the
    // challenge's sender (now or later); the default false lets the
    // connection go on without a credential, so the reply arrives as it is.
    virtual bool didReceiveAuthenticationChallenge(URLConnection& connection,
        const std::shared_ptr<AuthenticationChallenge>& challenge)
    {
        return false;
    }

    virtual void didReceiveResponse(URLConnection& connection, const std::shared_ptr<URLResponse>& response) { }
    virtual void didReceiveData(URLConnection& connection, const Data& data) { }
    // The same bytes, handed over for keeping: a delegate that gathers the
    // body takes them here without copying them. Unless overridden they go
    // to didReceiveData.
    virtual void didReceiveOwnedData(URLConnection& connection, Data&& data) { didReceiveData(connection, data); }
    // `totalBytesExpectedToWrite` is -1 when the body's length is unknown.
    virtual void didSendBodyData(URLConnection& connection, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
        std::int64_t totalBytesExpectedToWrite)
    {
    }
    virtual void didFinishLoading(URLConnection& connection) { }
    virtual void didFailWithError(URLConnection& connection, const Error& error) { }
};

}
