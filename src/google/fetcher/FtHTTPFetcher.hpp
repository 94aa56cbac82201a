#pragma once

// src/google/fetcher: one HTTP fetch with retries, authorization, cookies and
// history, and resumable uploads (FtHTTPUploadFetcher.hpp). Start here.

#include "platform/core/Error.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/InputStream.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLConnectionDelegate.hpp"
#include "platform/net/URLCredential.hpp"
#include "platform/net/URLRequest.hpp"

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FtCookieStorage;
class FtCookieStorageProtocol;
class FtDownloadFile;
class FtFetcherAuthorizationProtocol;
class FtHTTPFetchHistoryProtocol;
class FtHTTPFetcherServiceProtocol;

// One HTTP fetch over the platform's URL connection, reported once through a
// delegate's finished callback, a completion handler, or both. Around the
// connection it adds an authorizer, a fetcher service that may delay the
// start, a fetch history (ETags), its own cookie jar, redirect and
// challenge handling, progress callbacks, downloads into a file, and
// retries with back-off.
//
// A fetch lives on the run loop of the thread that begins it; every
// callback and notification comes from there. A begun fetch keeps itself
// (and its delegate) alive until its final callback has returned.
class FtHTTPFetcher : public plat::URLConnectionDelegate, public std::enable_shared_from_this<FtHTTPFetcher> {
public:
    // The fetcher's own failures.
    static constexpr const char* kErrorDomain = "org.lenscrest.FtHTTPFetcher";
    // Replies of status 300 and above (and a failed download file write).
    static constexpr const char* kStatusDomain = "org.lenscrest.HTTPStatus";
    static constexpr int kErrorBeginFailed = -1;
    static constexpr int kErrorAuthenticationChallengeFailed = -2;
    static constexpr int kErrorChunkUploadFailed = -3;
    static constexpr int kErrorFileWriteFailed = -4; // in kStatusDomain
    static constexpr int kErrorBackgroundExpiration = -6;

    static constexpr const char* kStartedNotification = "kFtHTTPFetcherStartedNotification";
    static constexpr const char* kStoppedNotification = "kFtHTTPFetcherStoppedNotification";
    static constexpr const char* kRetryDelayStartedNotification = "kFtHTTPFetcherRetryDelayStartedNotification";
    static constexpr const char* kRetryDelayStoppedNotification = "kFtHTTPFetcherRetryDelayStoppedNotification";

    enum class CookieStorageMethod : int {
        Static = 0,       // the process-wide FtCookieStorage
        FetchHistory = 1, // the fetch history's storage
        System = 2,       // the platform's shared store, through the connection
        None = 3,
    };

    // Whoever the selector callbacks belong to; retained while a fetch runs.
    using Delegate = std::shared_ptr<void>;
    using FinishedSelector = std::function<void(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data,
        const std::optional<plat::Error>& error)>;
    using CompletionHandler
        = std::function<void(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)>;
    using SentDataSelector = std::function<void(FtHTTPFetcher& fetcher, std::int64_t bytesSent,
        std::int64_t totalBytesSent, std::int64_t totalBytesExpected)>;
    using SentDataBlock
        = std::function<void(std::int64_t bytesSent, std::int64_t totalBytesSent, std::int64_t totalBytesExpected)>;
    // The data received so far; nullopt while downloading to a file.
    using ReceivedDataSelector = std::function<void(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data)>;
    using ReceivedDataBlock = std::function<void(const std::optional<plat::Data>& data)>;
    // Given the suggested answer, returns whether to retry.
    using RetrySelector = std::function<bool(FtHTTPFetcher& fetcher, bool suggestedWillRetry, const plat::Error& error)>;
    using RetryBlock = std::function<bool(bool suggestedWillRetry, const plat::Error& error)>;
    using Properties = std::map<std::string, std::any>;

    static std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(std::optional<plat::URLRequest> request);
    static std::shared_ptr<FtHTTPFetcher> fetcherWithURL(const plat::URL& url);
    // A fetcher without a request when the text is no URL.
    static std::shared_ptr<FtHTTPFetcher> fetcherWithURLString(std::string_view text);
    ~FtHTTPFetcher() override;
    FtHTTPFetcher(const FtHTTPFetcher&) = delete;
    FtHTTPFetcher& operator=(const FtHTTPFetcher&) = delete;

    // The process-wide jar of fetchers with CookieStorageMethod::Static.
    static std::shared_ptr<FtCookieStorage> staticCookieStorage();
    // How fetchers make their connections; an empty factory restores the platform's.
    static plat::URLConnection::Factory connectionClass();
    static void setConnectionClass(plat::URLConnection::Factory factory);
    // The platform's connection reports body bytes as they are sent.
    static bool doesSupportSentDataCallback() { return true; }

    // Returns true when the fetch started, was delayed by the service or
    // waits for the authorizer. A fetch that cannot begin has already called
    // its callbacks with an error (code -1 unless another applies). A begin
    // while this fetcher is under way is refused: it returns false and
    // changes and calls nothing.
    virtual bool beginFetchWithDelegate(Delegate delegate, FinishedSelector didFinish);
    virtual bool beginFetchWithCompletionHandler(CompletionHandler handler);
    // The service restarts a delayed fetch with (false, true).
    bool beginFetchMayDelay(bool mayDelay, bool mayAuthorize);

    // Cancels the fetch and releases the callbacks; nothing is called after.
    virtual void stopFetching() { stopFetchReleasingCallbacks(true); }
    bool isFetching() const;
    // Runs this thread's run loop until the fetch is over and its callbacks
    // are released, or `seconds` of real time pass. Returns whether it ended.
    bool waitForCompletionWithTimeout(double seconds);
    // The expiry of a background task: callbacks with code -6, then stop.
    void backgroundFetchExpired();

    // The status of an HTTP response, else 0.
    virtual int statusCode() const;
    virtual std::optional<plat::HTTPHeaderFields> responseHeaders() const;
    const std::shared_ptr<plat::URLResponse>& response() const { return m_response; }
    const std::optional<plat::Data>& downloadedData() const { return m_downloadedData; }
    std::uint64_t downloadedLength() const { return m_downloadedLength; }

    // The request being fetched (replaced on every redirect); null when none.
    const std::shared_ptr<plat::URLRequest>& mutableRequest() const { return m_request; }
    void setMutableRequest(std::optional<plat::URLRequest> request);
    const std::optional<plat::URLCredential>& credential() const { return m_credential; }
    void setCredential(std::optional<plat::URLCredential> credential) { m_credential = std::move(credential); }
    const std::optional<plat::URLCredential>& proxyCredential() const { return m_proxyCredential; }
    void setProxyCredential(std::optional<plat::URLCredential> credential) { m_proxyCredential = std::move(credential); }
    const std::optional<plat::Data>& postData() const { return m_postData; }
    void setPostData(std::optional<plat::Data> data) { m_postData = std::move(data); }
    const std::shared_ptr<plat::InputStream>& postStream() const { return m_postStream; }
    void setPostStream(std::shared_ptr<plat::InputStream> stream) { m_postStream = std::move(stream); }

    CookieStorageMethod cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(CookieStorageMethod method);
    const std::shared_ptr<FtCookieStorageProtocol>& cookieStorage() const { return m_cookieStorage; }
    void setCookieStorage(std::shared_ptr<FtCookieStorageProtocol> storage) { m_cookieStorage = std::move(storage); }
    const std::shared_ptr<FtHTTPFetchHistoryProtocol>& fetchHistory() const { return m_fetchHistory; }
    // A history switches the cookie method to FetchHistory; removing it
    // while that method is in use goes back to Static.
    void setFetchHistory(std::shared_ptr<FtHTTPFetchHistoryProtocol> history);
    const std::shared_ptr<FtFetcherAuthorizationProtocol>& authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer) { m_authorizer = std::move(authorizer); }

    std::shared_ptr<FtHTTPFetcherServiceProtocol> service() const { return m_service.lock(); }
    void setService(std::weak_ptr<FtHTTPFetcherServiceProtocol> service) { m_service = std::move(service); }
    const std::optional<std::string>& serviceHost() const { return m_serviceHost; }
    void setServiceHost(std::optional<std::string> host) { m_serviceHost = std::move(host); }
    int servicePriority() const { return m_servicePriority; }
    void setServicePriority(int priority) { m_servicePriority = priority; }
    // The run loop of the thread the service started this fetcher on.
    plat::RunLoop* thread() const { return m_thread; }
    void setThread(plat::RunLoop* thread) { m_thread = thread; }
    const std::vector<std::string>& runLoopModes() const { return m_runLoopModes; }
    void setRunLoopModes(std::vector<std::string> modes) { m_runLoopModes = std::move(modes); }
    bool shouldFetchInBackground() const { return m_shouldFetchInBackground; }
    void setShouldFetchInBackground(bool flag) { m_shouldFetchInBackground = flag; }

    const Delegate& delegate() const { return m_delegate; }
    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    const FinishedSelector& finishedSelector() const { return m_finishedSelector; }
    const CompletionHandler& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(CompletionHandler block) { m_completionBlock = std::move(block); }
    virtual SentDataSelector sentDataSelector() const { return m_sentDataSelector; }
    virtual void setSentDataSelector(SentDataSelector selector) { m_sentDataSelector = std::move(selector); }
    const ReceivedDataSelector& receivedDataSelector() const { return m_receivedDataSelector; }
    void setReceivedDataSelector(ReceivedDataSelector selector) { m_receivedDataSelector = std::move(selector); }
    const SentDataBlock& sentDataBlock() const { return m_sentDataBlock; }
    void setSentDataBlock(SentDataBlock block) { m_sentDataBlock = std::move(block); }
    const ReceivedDataBlock& receivedDataBlock() const { return m_receivedDataBlock; }
    void setReceivedDataBlock(ReceivedDataBlock block) { m_receivedDataBlock = std::move(block); }

    // Retry policy. Turning retry on picks a random minimum of 1 to 2 s,
    // no maximum (60 s for GET and HEAD, 600 s otherwise, set at begin) and
    // a factor of 2.
    bool isRetryEnabled() const { return m_isRetryEnabled; }
    void setRetryEnabled(bool flag);
    const RetrySelector& retrySelector() const { return m_retrySelector; }
    void setRetrySelector(RetrySelector selector) { m_retrySelector = std::move(selector); }
    const RetryBlock& retryBlock() const { return m_retryBlock; }
    void setRetryBlock(RetryBlock block) { m_retryBlock = std::move(block); }
    double minRetryInterval() const { return m_minRetryInterval; }
    // Zero or less picks a random 1 to 2 s.
    void setMinRetryInterval(double seconds);
    double maxRetryInterval() const { return m_maxRetryInterval; }
    // Zero or less means none is set (-1).
    void setMaxRetryInterval(double seconds) { m_maxRetryInterval = seconds > 0 ? seconds : -1; }
    double retryFactor() const { return m_retryFactor; }
    void setRetryFactor(double factor) { m_retryFactor = factor; }
    unsigned retryCount() const { return m_retryCount; }
    double nextRetryInterval() const;
    // HTTP 408, 503, 504; connection time-out and lost connection.
    virtual bool isRetryError(const plat::Error& error) const;

    // The longest body kept in memory (after decoding); a longer one fails
    // the fetch with the URL error kDataLengthExceedsMaximum. A download to
    // a file has a ceiling of its own, maximumDownloadFileLength.
    std::int64_t maximumBodyLength() const { return m_maximumBodyLength; }
    void setMaximumBodyLength(std::int64_t bytes) { m_maximumBodyLength = bytes; }
    // The longest body written to the download file (after decoding), 4 GiB
    // unless set; a longer one fails the fetch as above and leaves no file.
    // Negative: no ceiling.
    static constexpr std::int64_t kDefaultMaximumDownloadFileLength = std::int64_t(4) << 30;
    std::int64_t maximumDownloadFileLength() const { return m_maximumDownloadFileLength; }
    void setMaximumDownloadFileLength(std::int64_t bytes) { m_maximumDownloadFileLength = bytes; }

    // However steadily its body comes, a reply that takes longer than this
    // many seconds from its head to its last byte fails the fetch as timed
    // out (zero or negative: no ceiling). Unless set, a body kept in memory
    // has the connection's own ceiling, 30 times the request's time-out (half
    // an hour at the default 60 s). That would cut off a large file coming at
    // a modest rate, so a download to a file gets as long as filling
    // maximumDownloadFileLength at kMinimumDownloadBytesPerSecond takes (18
    // hours for the default 4 GiB), never less than the connection's own, and
    // none when the file has no ceiling or the request no time-out. The
    // time-out itself still fails a body slower than 64 bytes a second.
    static constexpr double kMinimumDownloadBytesPerSecond = 64 * 1024;
    const std::optional<double>& maximumLoadDuration() const { return m_maximumLoadDuration; }
    void setMaximumLoadDuration(std::optional<double> seconds) { m_maximumLoadDuration = seconds; }

    // Download straight into a file instead of memory.
    const std::optional<std::filesystem::path>& downloadPath() const { return m_downloadPath; }
    void setDownloadPath(std::optional<std::filesystem::path> path) { m_downloadPath = std::move(path); }
    const std::optional<std::filesystem::path>& temporaryDownloadPath() const { return m_temporaryDownloadPath; }

    const std::any& userData() const { return m_userData; }
    void setUserData(std::any data) { m_userData = std::move(data); }
    const Properties& properties() const { return m_properties; }
    void setProperties(Properties properties) { m_properties = std::move(properties); }
    // An empty value removes the key.
    void setProperty(std::any value, const std::string& key);
    std::any propertyForKey(const std::string& key) const;
    void addPropertiesFromDictionary(const Properties& properties);
    const std::optional<std::string>& comment() const { return m_comment; }
    void setComment(std::optional<std::string> comment) { m_comment = std::move(comment); }
    // printf-style; a null format clears the comment.
    void setCommentWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const std::optional<std::string>& log() const { return m_log; }
    // A copy of the streamed body, kept for the traffic log.
    std::optional<plat::Data> loggedStreamData() const;
    void setLoggedStreamData(std::optional<plat::Data> data);
    // The monitoring stream's report of bytes it read; any thread.
    void inputStreamReadIntoBuffer(const std::uint8_t* buffer, std::size_t length);
    void setLog(std::optional<std::string> log) { m_log = std::move(log); }

    // "FtHTTPFetcher 0x... (url)".
    virtual std::string description() const;

    // The connection's events.
    std::optional<plat::URLRequest> willSendRequest(plat::URLConnection& connection, const plat::URLRequest& request,
        const std::shared_ptr<plat::URLResponse>& redirectResponse) override;
    bool didReceiveAuthenticationChallenge(plat::URLConnection& connection,
        const std::shared_ptr<plat::AuthenticationChallenge>& challenge) override;
    void didReceiveResponse(plat::URLConnection& connection, const std::shared_ptr<plat::URLResponse>& response) override;
    void didReceiveData(plat::URLConnection& connection, const plat::Data& data) override;
    void didSendBodyData(plat::URLConnection& connection, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
        std::int64_t totalBytesExpectedToWrite) override;
    void didFinishLoading(plat::URLConnection& connection) override;
    void didFailWithError(plat::URLConnection& connection, const plat::Error& error) override;

protected:
    explicit FtHTTPFetcher(std::optional<plat::URLRequest> request);

    // false: a completed fetch keeps its delegate and blocks.
    virtual bool shouldReleaseCallbacksUponCompletion() const { return true; }
    void stopFetchReleasingCallbacks(bool shouldReleaseCallbacks);
    bool isWaitingToRetry() const { return m_retryTimer != nullptr; }
    void setDownloadedData(std::optional<plat::Data> data)
    {
        m_downloadedLength = data ? data->size() : 0;
        m_downloadedData = std::move(data);
    }

    // A selector callback runs only when both it and the target are set.
    void invokeFetchCallback(const FinishedSelector& selector, const Delegate& target,
        const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    void invokeSentDataCallback(const SentDataSelector& selector, const Delegate& target, std::int64_t bytesSent,
        std::int64_t totalBytesSent, std::int64_t totalBytesExpected);
    // The callback's answer, or `willRetry` when it is skipped.
    bool invokeRetryCallback(const RetrySelector& selector, const Delegate& target, bool willRetry,
        const plat::Error& error);
    // The finished selector, then the completion handler.
    void invokeFetchCallbacksWithData(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    // Drops the delegate and the four blocks.
    void releaseCallbacks();

    // Traffic-logging hooks; they do nothing while logging is off.
    virtual void logFetchWithError(const std::optional<plat::Error>& error);
    virtual void setupStreamLogging();

private:
    bool isUnderWay() const { return m_selfWhileFetching != nullptr; }
    bool authorizeRequest(const std::shared_ptr<FtHTTPFetcher>& self);
    void authorizerRequestFinishedWithError(const std::shared_ptr<plat::URLRequest>& request,
        const std::optional<plat::Error>& error);
    bool failToBeginFetchWithError(std::optional<plat::Error> error);
    void handleConnectionFailure(const plat::Error& error);
    void sendStopNotificationIfNeeded();
    int statusAfterHandlingNotModifiedError();
    plat::Error statusError(int status) const;
    std::optional<plat::Error> moveDownloadIntoPlace();
    // The body and load ceilings of this fetch, on its connection.
    void applyConnectionLimits(plat::URLConnection& connection) const;
    void removeTemporaryDownloadFile();

    bool shouldRetryNowForStatus(int status, const std::optional<plat::Error>& error);
    void beginRetryTimer();
    void primeRetryTimerWithNewTimeInterval(double seconds);
    void retryTimerFired();
    void destroyRetryTimer();
    void retryFetch();

    void addCookiesToRequest(plat::URLRequest& request);
    void handleCookiesForResponse(const plat::URLResponse& response);

    std::shared_ptr<plat::URLRequest> m_request;
    std::shared_ptr<plat::URLConnection> m_connection;
    std::optional<plat::Data> m_downloadedData;
    std::optional<std::filesystem::path> m_downloadPath;
    std::int64_t m_maximumBodyLength { plat::URLConnection::kDefaultMaximumBodyLength };
    std::int64_t m_maximumDownloadFileLength { kDefaultMaximumDownloadFileLength };
    std::optional<double> m_maximumLoadDuration;
    std::optional<std::filesystem::path> m_temporaryDownloadPath;
    std::unique_ptr<FtDownloadFile> m_downloadFile;
    std::uint64_t m_downloadedLength { 0 };
    std::optional<plat::URLCredential> m_credential;
    std::optional<plat::URLCredential> m_proxyCredential;
    std::optional<plat::Data> m_postData;
    std::shared_ptr<plat::InputStream> m_postStream;
    std::shared_ptr<plat::URLResponse> m_response;

    Delegate m_delegate;
    FinishedSelector m_finishedSelector;
    SentDataSelector m_sentDataSelector;
    ReceivedDataSelector m_receivedDataSelector;
    RetrySelector m_retrySelector;
    CompletionHandler m_completionBlock;
    ReceivedDataBlock m_receivedDataBlock;
    SentDataBlock m_sentDataBlock;
    RetryBlock m_retryBlock;

    bool m_hasConnectionEnded { false };
    bool m_isCancellingChallenge { false };
    bool m_isStopNotificationNeeded { false };
    bool m_shouldFetchInBackground { false };
    std::any m_userData;
    Properties m_properties;
    std::vector<std::string> m_runLoopModes;
    std::shared_ptr<FtHTTPFetchHistoryProtocol> m_fetchHistory;
    CookieStorageMethod m_cookieStorageMethod { CookieStorageMethod::Static };
    std::shared_ptr<FtCookieStorageProtocol> m_cookieStorage;
    // The caller's own "Cookie" value, and the value last set from the jar,
    // so each send carries the jar's cookies for its own URL only.
    std::optional<std::string> m_callerCookieHeader;
    std::optional<std::string> m_jarCookieHeader;
    // The "If-None-Match" the fetch history added, told apart from the caller's.
    std::optional<std::string> m_historyIfNoneMatch;
    std::shared_ptr<FtFetcherAuthorizationProtocol> m_authorizer;
    std::weak_ptr<FtHTTPFetcherServiceProtocol> m_service;
    std::optional<std::string> m_serviceHost;
    int m_servicePriority { 0 };
    plat::RunLoop* m_thread { nullptr };

    bool m_isRetryEnabled { false };
    std::shared_ptr<plat::Timer> m_retryTimer;
    unsigned m_retryCount { 0 };
    double m_maxRetryInterval { -1 };
    double m_minRetryInterval { 0 };
    double m_retryFactor { 0 };
    double m_lastRetryInterval { 0 };
    bool m_hasAttemptedAuthRefresh { false };

    std::optional<std::string> m_comment;
    std::optional<std::string> m_log;
    // Filled from the thread that reads the body.
    mutable std::mutex m_loggedStreamDataMutex;
    std::optional<plat::Data> m_loggedStreamData;

    // Held from begin until the fetch stops, since the connection holds
    // its delegate only weakly.
    std::shared_ptr<FtHTTPFetcher> m_selfWhileFetching;
};
