#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/graphics/Image.hpp"

#include <optional>
#include <string>

// What a Twitter engine reports for each call, by connection identifier.
// Every method is optional: the defaults do nothing.
class TandleTwitterEngineDelegate {
public:
    virtual ~TandleTwitterEngineDelegate() = default;

    virtual void requestSucceeded(const std::string& /*connectionIdentifier*/) { }
    virtual void requestFailed(const std::string& /*connectionIdentifier*/, const plat::Error&) { }
    virtual void statusesReceived(const plat::Array& /*statuses*/, const std::string& /*connectionIdentifier*/) { }
    virtual void userInfoReceived(const plat::Array& /*userInfo*/, const std::string& /*connectionIdentifier*/) { }
    virtual void directMessagesReceived(const plat::Array& /*messages*/, const std::string& /*connectionIdentifier*/) { }
    virtual void miscInfoReceived(const plat::Array& /*miscInfo*/, const std::string& /*connectionIdentifier*/) { }
    // No image when the reply's bytes are not a picture.
    virtual void imageReceived(const std::optional<plat::Image>&, const std::string& /*connectionIdentifier*/) { }
    // The last word about a connection.
    virtual void connectionFinished(const std::string& /*connectionIdentifier*/) { }
};
