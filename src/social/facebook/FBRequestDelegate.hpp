#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URLResponse.hpp"

#include <memory>

class FBRequest;

// The events of one Graph or REST request. A request goes on to parse and
// report a reply only when its delegate handles a result or a failure, so
// those two answer whether they did (false: not implemented).
class FBRequestDelegate {
public:
    virtual ~FBRequestDelegate() = default;

    virtual void requestLoading(FBRequest&) { }
    virtual void fbRequestDidReceiveResponse(FBRequest&, const std::shared_ptr<plat::URLResponse>&) { }
    virtual bool fbRequestDidFailWithError(FBRequest&, const plat::Error&) { return false; }
    // `result` is a dictionary, an array, or the reply text itself.
    virtual bool requestDidLoad(FBRequest&, const plat::Value& /*result*/) { return false; }
    virtual void requestDidLoadRawResponse(FBRequest&, const plat::Data&) { }
};
