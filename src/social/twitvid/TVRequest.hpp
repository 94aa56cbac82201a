#pragma once

#include "platform/core/Date.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"
#include "src/social/twitvid/TVConnection.hpp"
#include "src/social/twitvid/TVRequestDelegate.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// One call of the video host: its name, its request id (also the multipart
// boundary), its endpoint and the connection that sends it. A started
// request keeps itself alive until it finishes, then reports to its
// delegate. Picture uploads send a scaled JPEG copy made for the call.
class TVRequest : public TVConnectionDelegate, public std::enable_shared_from_this<TVRequest> {
public:
    static std::shared_ptr<TVRequest> create(std::string callName, plat::Dictionary params, bool secure,
        bool feed = false);
    static std::shared_ptr<TVRequest> createFeed(std::string callName, plat::Dictionary params, bool secure)
    {
        return create(std::move(callName), std::move(params), secure, true);
    }
    // A plain call sending the movie from `offset` on.
    static std::shared_ptr<TVRequest> createWithMovie(std::string callName, plat::Dictionary params,
        const std::string& moviePath, std::uint64_t offset);
    // A plain call sending a copy of the picture scaled to at most 640 pixels.
    static std::shared_ptr<TVRequest> createWithImage(std::string callName, plat::Dictionary params,
        const std::string& imagePath);

    // Eight characters from a-z, A-Z and 0-8.
    static std::string sequence();
    // Makes the ids that follow repeatable (the generator is seeded from the
    // time on first use otherwise).
    static void seedSequence(unsigned seed);
    // "<base>/api/<path>" for the four configured bases; "getAccountInfo"
    // is sent to the path of "authenticate".
    static plat::URL endpointURL(const std::string& callName, bool secure, bool feed);
    // Writes the picture at `source`, upright and at most 640 pixels on its
    // longer side, as a JPEG of quality 0.9 at `destination`. False when the
    // picture cannot be read or the file cannot be written.
    static bool resizeImageFromFileAtPath(const std::filesystem::path& source, const std::filesystem::path& destination);

    ~TVRequest() override;
    TVRequest(const TVRequest&) = delete;
    TVRequest& operator=(const TVRequest&) = delete;

    void start();
    void stop();

    const std::string& requestID() const { return m_requestID; }
    double timeout() const { return m_connection->timeout(); }
    void setTimeout(double seconds) { m_connection->setTimeout(seconds); }
    const std::optional<plat::Date>& startDate() const { return m_startDate; }
    const TVReplyDictionary& response() const { return m_response; }
    const std::string& callName() const { return m_callName; }
    const plat::Dictionary& callParams() const { return m_callParams; }
    std::uint64_t bytesSent() const { return m_bytesSent; }
    std::uint64_t totalBytesSent() const { return m_totalBytesSent; }
    std::uint64_t bytesExpectedToSend() const { return m_bytesExpectedToSend; }
    std::uint64_t totalBytesExpectedToSend() const { return m_totalBytesExpectedToSend; }
    std::uint64_t bytesReceived() const { return m_bytesReceived; }
    std::uint64_t bytesExpectedToReceive() const { return m_bytesExpectedToReceive; }
    std::shared_ptr<TVRequestDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TVRequestDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isSecure() const { return m_secure; }
    bool isFeed() const { return m_feed; }
    bool isRunning() const { return m_running; }
    const std::optional<std::filesystem::path>& tmpFilePath() const { return m_tmpFilePath; }
    const std::shared_ptr<TVConnection>& connection() const { return m_connection; }

    // TVConnectionDelegate
    void connectionDidFinishLoading(TVConnection&) override;
    void connectionDidFailWithError(TVConnection&, const plat::Error& error) override;
    void connectionDidSendBytes(TVConnection&, std::uint64_t bytesWritten, std::uint64_t sessionBytesWritten,
        std::uint64_t totalBytesWritten, std::uint64_t bytesExpectedToWrite,
        std::uint64_t totalBytesExpectedToWrite) override;
    void connectionDidReceiveBytes(TVConnection&, std::uint64_t bytesReceived, std::uint64_t totalBytesReceived,
        std::uint64_t totalBytesExpectedToReceive) override;

private:
    struct Token { };

public:
    TVRequest(Token, std::string callName, plat::Dictionary params, bool secure, bool feed);

private:
    void finish();
    void cleanup();

    TVReplyDictionary m_response;
    std::uint64_t m_bytesSent { 0 };
    std::uint64_t m_totalBytesSent { 0 };
    std::uint64_t m_bytesExpectedToSend { 0 };
    std::uint64_t m_totalBytesExpectedToSend { 0 };
    std::uint64_t m_bytesReceived { 0 };
    std::uint64_t m_bytesExpectedToReceive { 0 };
    std::weak_ptr<TVRequestDelegate> m_delegate;
    std::string m_callName;
    plat::Dictionary m_callParams;
    std::string m_requestID;
    std::optional<std::filesystem::path> m_tmpFilePath;
    std::optional<plat::Date> m_startDate;
    bool m_running { false };
    bool m_secure { false };
    bool m_feed { false };
    std::shared_ptr<TVConnection> m_connection;
    // Held from start() to finish(), so a caller may drop the request.
    std::shared_ptr<TVRequest> m_selfHold;
};
