#pragma once

#include "platform/core/Error.hpp"
#include "src/social/twitvid/TVErrors.hpp"

#include <cstdint>

class TVRequest;

// What a call of the video host reports. Every method has an empty default.
class TVRequestDelegate {
public:
    virtual ~TVRequestDelegate() = default;
    virtual void requestDidFailWithError(TVRequest&, const plat::Error&) { }
    // The reply's "stat" was "ok".
    virtual void requestDidReceiveResponse(TVRequest&, const TVReplyDictionary&) { }
    // File bytes: sent in this upload, held by the host counting the start
    // offset, to send in this upload, and the file's size.
    virtual void requestDidSendBytes(TVRequest&, std::uint64_t /*bytesSent*/, std::uint64_t /*totalBytesSent*/,
        std::uint64_t /*bytesExpected*/, std::uint64_t /*totalBytesExpected*/)
    {
    }
    virtual void requestDidReceiveBytes(TVRequest&, std::uint64_t /*bytesReceived*/, std::uint64_t /*totalExpected*/) { }
};
