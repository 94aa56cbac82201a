#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/BoundStreamPair.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLConnection.hpp"
#include "src/social/twitvid/TVErrors.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TVConnection;

// What a TVConnection tells the request that owns it.
class TVConnectionDelegate {
public:
    virtual ~TVConnectionDelegate() = default;
    // The final reply arrived with status 200 and parsed (see response()).
    virtual void connectionDidFinishLoading(TVConnection&) { }
    // The call failed for good.
    virtual void connectionDidFailWithError(TVConnection&, const plat::Error&) { }
    virtual void connectionDidSendBytes(TVConnection&, std::uint64_t bytesWritten, std::uint64_t sessionBytesWritten,
        std::uint64_t totalBytesWritten, std::uint64_t bytesExpectedToWrite, std::uint64_t totalBytesExpectedToWrite)
    {
    }
    virtual void connectionDidReceiveBytes(TVConnection&, std::uint64_t bytesReceived, std::uint64_t totalBytesReceived,
        std::uint64_t totalBytesExpectedToReceive)
    {
    }
};

// One call of the video host as a multipart form POST with a streamed body:
// the parameter parts from memory, then the media file read from disk a
// piece at a time through a bound stream pair. Media goes up in chunks (one
// request each) that resume where the host's "last_byte" says it stands; a
// failed request is tried again with half the chunk, three times at most.
class TVConnection : public plat::URLConnectionDelegate,
                     public plat::StreamDelegate,
                     public std::enable_shared_from_this<TVConnection> {
public:
    enum MediaType : int {
        kMovie = 1,
        kPicture = 2
    };
    static constexpr std::size_t kPieceSize = 32768;
    static constexpr std::uint64_t kChunkSize = 5 * 1024 * 1024;
    static constexpr std::uint64_t kCellularChunkSize = 512 * 1024;
    static constexpr unsigned kMaxRetries = 3;

    static std::shared_ptr<TVConnection> create(plat::URL targetURL, std::string connectionId,
        plat::Dictionary parameters);
    TVConnection(plat::URL targetURL, std::string connectionId, plat::Dictionary parameters);
    ~TVConnection() override;
    TVConnection(const TVConnection&) = delete;
    TVConnection& operator=(const TVConnection&) = delete;

    // Both null when the pair cannot be made.
    static plat::BoundStreamPair createBoundStreams(std::size_t bufferSize);

    void setMediaWithFileAtPath(std::string path, MediaType type, std::uint64_t offset);
    void open();
    void close();
    // Moves the media offset on and sends again.
    void nextChunk(std::uint64_t count);

    std::shared_ptr<TVConnectionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TVConnectionDelegate> delegate) { m_delegate = std::move(delegate); }
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    bool sendLength() const { return m_sendLength; }
    void setSendLength(bool send) { m_sendLength = send; }

    const plat::URL& targetURL() const { return m_targetURL; }
    const std::string& connectionId() const { return m_connectionId; }
    const plat::Dictionary& parameters() const { return m_parameters; }
    const TVReplyDictionary& response() const { return m_response; }
    // {"statusCode": number, "statusString": text} of the latest reply; empty before one.
    const plat::Dictionary& httpResponse() const { return m_httpResponse; }
    bool isActive() const { return m_active; }
    unsigned retries() const { return m_retries; }
    std::uint64_t mediaOffset() const { return m_mediaOffset; }
    std::uint64_t mediaChunkSize() const { return m_mediaChunkSize; }
    std::uint64_t mediaSize() const { return m_mediaSize; }
    std::uint64_t localContentLength() const { return m_localContentLength; }
    const std::optional<std::string>& mediaPath() const { return m_mediaPath; }

    // plat::URLConnectionDelegate
    void didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response) override;
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override;
    void didSendBodyData(plat::URLConnection&, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
        std::int64_t totalBytesExpectedToWrite) override;
    void didFinishLoading(plat::URLConnection&) override;
    void didFailWithError(plat::URLConnection&, const plat::Error& error) override;

    // plat::StreamDelegate, for the producing end of the body.
    void handleEvent(plat::Stream& stream, plat::StreamEvent event) override;

private:
    void deploy();
    void appendPart(const std::string& name, const std::string& value);
    bool openMediaFile(plat::Error* error);
    void closeMediaFile();
    void feedProducer();
    // A failed request: tried again with half the chunk, or reported.
    void retryOrFail(const plat::Error& error);
    void finishReply();
    void reportFailure(const plat::Error& error);

    plat::URL m_targetURL;
    plat::Dictionary m_parameters;
    std::string m_connectionId;
    MediaType m_mediaType { kMovie };
    unsigned m_retries { 0 };
    std::uint64_t m_mediaOffset { 0 };
    std::uint64_t m_mediaChunkSize { 0 };
    std::uint64_t m_mediaBytesWritten { 0 };
    std::uint64_t m_mediaSize { 0 };
    std::uint64_t m_bodyWithoutMediaSize { 0 };
    std::uint64_t m_remoteContentLength { 0 };
    std::uint64_t m_localContentLength { 0 };
    std::uint64_t m_currentBytesWritten { 0 };
    std::uint64_t m_sessionBytesWritten { 0 };
    std::uint64_t m_sessionOffset { 0 };
    // Where the current request's file bytes began.
    std::uint64_t m_chunkStart { 0 };
    std::shared_ptr<plat::URLConnection> m_httpConnection;
    plat::Data m_responseData;
    std::uint64_t m_totalBytesReceived { 0 };
    TVReplyDictionary m_response;
    std::weak_ptr<TVConnectionDelegate> m_delegate;
    bool m_active { false };
    std::optional<std::string> m_mediaPath;
    int m_mediaFile { -1 };
    std::shared_ptr<plat::OutputStream> m_producerStream;
    std::shared_ptr<plat::InputStream> m_consumerStream;
    // The piece being written: the prefix, a file piece or the suffix.
    plat::Data m_currentData;
    std::size_t m_bufferOffset { 0 };
    bool m_prefixPending { false };
    plat::Data m_bodyPrefixData;
    plat::Data m_bodySuffixData;
    double m_timeout { 60 };
    plat::Dictionary m_httpResponse;
    int m_statusCode { 0 };
    bool m_sendLength { false };
};
