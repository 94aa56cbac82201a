#pragma once

#include "platform/net/CurlTransfer.hpp"
#include "platform/net/HTTPHeaderFields.hpp"
#include "platform/net/InputStream.hpp"
#include "platform/net/URLRequest.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace plat {

// The response message of an HTTP read stream, once its head has arrived.
struct HTTPResponseHead {
    int statusCode { 0 };
    std::string statusLine;  // "HTTP/1.1 200 OK"
    std::string httpVersion; // "HTTP/1.0" or "HTTP/1.1"
    HTTPHeaderFields fields;
};

// One HTTP exchange read as a stream: the request message (method, URL,
// fields and a body in memory or from a stream) goes out on the network
// thread when the stream opens; the reply's body bytes are what read()
// returns, and its head is there once complete. Nothing is done for the
// caller: no redirects, no credentials, compressed bodies come up as sent.
// A scheduled stream tells its delegate HasBytesAvailable, EndEncountered
// or ErrorOccurred. Errors: a connection lost (-1005 in the CFNetwork
// domain), a socket no longer connected or a broken pipe (POSIX 57 and 32),
// TLS failures as security statuses from -9818 to -9800, others as POSIX
// or CFNetwork errors.
class HTTPReadStream : public InputStream {
public:
    static constexpr const char* kCFNetworkErrorDomain = "kCFErrorDomainCFNetwork";
    static constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
    static constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

    HTTPReadStream(URLRequest message, CurlTransfer::Options options);
    ~HTTPReadStream() override;

    void open() override;
    void close() override;
    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;

    // Any key is kept; the stream reads none of them.
    Value property(const std::string& key) const override;
    bool setProperty(Value value, const std::string& key) override;

    // The reply's head once complete; nullopt before.
    std::optional<HTTPResponseHead> responseHead() const;
    // Request body bytes the network has taken so far.
    std::int64_t requestBytesWritten() const;
    // Whether open() got the exchange under way (it may have failed since:
    // see status() and error()).
    bool exchangeStarted() const { return m_transfer != nullptr; }
    // Names the connection the reply came on; empty before the head.
    std::string connectionIdentity() const;

    // The stream error for a finished transfer's result.
    static Error errorForTransfer(CURLcode result, long osError, const std::optional<Error>& transferError);

protected:
    StreamEvent pendingEventOnSchedule() const override;

private:
    void handle(CurlTransfer::Event event);

    URLRequest m_message;
    CurlTransfer::Options m_options;
    std::shared_ptr<CurlTransfer> m_transfer;

    mutable std::mutex m_bufferMutex;
    std::deque<Data> m_chunks;
    std::size_t m_offsetInFront { 0 };
    std::optional<HTTPResponseHead> m_head;
    std::string m_connectionIdentity;
    std::int64_t m_bytesWritten { 0 };
    bool m_transferEnded { false };
    Dictionary m_properties;
};

}
