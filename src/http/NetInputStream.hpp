#pragma once

#include "platform/net/InputStream.hpp"

#include <memory>

class NetThrottledRequest;

// The upload body handed to the network: every call goes through to the
// wrapped stream, but while bandwidth is throttled each read is capped to
// what the budget allows now, and every byte read counts against it.
class NetInputStream : public plat::InputStream {
public:
    // `request` is not owned; it must outlive the stream's reads.
    static std::shared_ptr<NetInputStream> inputStreamWithFileAtPath(const std::filesystem::path& path,
        NetThrottledRequest* request);
    static std::shared_ptr<NetInputStream> inputStreamWithData(plat::Data data, NetThrottledRequest* request);

    NetInputStream(std::shared_ptr<plat::InputStream> stream, NetThrottledRequest* request);

    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;

    void open() override { m_stream->open(); }
    void close() override { m_stream->close(); }
    std::shared_ptr<plat::StreamDelegate> delegate() const override { return m_stream->delegate(); }
    void setDelegate(std::weak_ptr<plat::StreamDelegate> delegate) override { m_stream->setDelegate(std::move(delegate)); }
    void scheduleInRunLoop(plat::RunLoop& loop, const std::string& mode) override { m_stream->scheduleInRunLoop(loop, mode); }
    void removeFromRunLoop(plat::RunLoop& loop, const std::string& mode) override { m_stream->removeFromRunLoop(loop, mode); }
    plat::Value property(const std::string& key) const override { return m_stream->property(key); }
    bool setProperty(plat::Value value, const std::string& key) override { return m_stream->setProperty(std::move(value), key); }
    plat::StreamStatus status() const override { return m_stream->status(); }
    std::optional<plat::Error> error() const override { return m_stream->error(); }
    bool hasBytesAvailable() const override { return m_stream->hasBytesAvailable(); }
    int readinessDescriptor() const override { return m_stream->readinessDescriptor(); }
    // No direct access to buffered bytes: that would bypass the count.

    const std::shared_ptr<plat::InputStream>& stream() const { return m_stream; }
    void setStream(std::shared_ptr<plat::InputStream> stream) { m_stream = std::move(stream); }
    NetThrottledRequest* request() const { return m_request; }
    void setRequest(NetThrottledRequest* request) { m_request = request; }

private:
    std::shared_ptr<plat::InputStream> m_stream;
    NetThrottledRequest* m_request;
};
