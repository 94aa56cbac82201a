#pragma once

// src/http: the general HTTP request engine, with its download cache, queue
// and form requests; json/ holds the JSON codecs. Start here.

#include "platform/core/Date.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Operation.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/HTTPAuthorization.hpp"
#include "platform/net/HTTPCookie.hpp"
#include "platform/net/HTTPHeaderFields.hpp"
#include "platform/net/HTTPReadStream.hpp"
#include "platform/net/OutputStream.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLRequest.hpp"
#include "src/http/NetBandwidthThrottle.hpp"
#include "src/http/NetDataCompressor.hpp"
#include "src/http/NetHTTPRequestErrors.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NetHTTPRequest;

// What a request tells its delegate (and its queue), always on the main
// thread. Every method has a default answering false, "not implemented".
// The two answers that change what the request does are asked before it
// relies on them: confirmsRedirects (the delegate decides each redirect and
// calls redirectToURL) and takesReceivedData (the body goes to the delegate
// and is kept nowhere).
class NetHTTPRequestDelegate {
public:
    virtual ~NetHTTPRequestDelegate() = default;
    virtual bool requestStarted(NetHTTPRequest&) { return false; }
    virtual bool requestDidReceiveResponseHeaders(NetHTTPRequest&, const plat::Dictionary&) { return false; }
    virtual bool requestWillRedirectToURL(NetHTTPRequest&, const plat::URL&) { return false; }
    virtual bool requestFinished(NetHTTPRequest&) { return false; }
    virtual bool requestFailed(NetHTTPRequest&) { return false; }
    virtual bool requestRedirected(NetHTTPRequest&) { return false; }
    virtual bool requestDidReceiveData(NetHTTPRequest&, const plat::Data&) { return false; }
    virtual bool authenticationNeededForRequest(NetHTTPRequest&) { return false; }
    virtual bool proxyAuthenticationNeededForRequest(NetHTTPRequest&) { return false; }

    virtual bool confirmsRedirects() const { return false; }
    virtual bool takesReceivedData() const { return false; }
};

// Progress indicators and objects that count bytes.
class NetProgressDelegate {
public:
    virtual ~NetProgressDelegate() = default;
    virtual bool setProgress(float) { return false; }
    virtual bool requestDidReceiveBytes(NetHTTPRequest&, std::int64_t) { return false; }
    virtual bool requestDidSendBytes(NetHTTPRequest&, std::int64_t) { return false; }
    virtual bool requestIncrementDownloadSizeBy(NetHTTPRequest&, std::int64_t) { return false; }
    virtual bool requestIncrementUploadSizeBy(NetHTTPRequest&, std::int64_t) { return false; }
};

// The download cache a request may answer from.
class NetCacheDelegate {
public:
    virtual ~NetCacheDelegate() = default;
    virtual std::optional<int> defaultCachePolicy() { return std::nullopt; }
    virtual bool canUseCachedDataForRequest(NetHTTPRequest&) { return false; }
    virtual std::optional<plat::Dictionary> cachedResponseHeadersForURL(const plat::URL&) { return std::nullopt; }
    virtual std::optional<std::filesystem::path> pathToCachedResponseDataForURL(const plat::URL&) { return std::nullopt; }
    virtual std::optional<plat::Data> cachedResponseDataForURL(const plat::URL&) { return std::nullopt; }
    virtual bool updateExpiryForRequest(NetHTTPRequest&, double) { return false; }
    virtual bool storeResponseForRequest(NetHTTPRequest&, double) { return false; }
    virtual bool clearCachedResponsesForStoragePolicy(int) { return false; }
    virtual std::optional<plat::Date> expiryDateForRequest(NetHTTPRequest&, double) { return std::nullopt; }
    virtual bool isCachedDataCurrentForRequest(NetHTTPRequest&) { return false; }
    virtual void removeCachedDataForURL(const plat::URL&) { }
    virtual void removeCachedDataForRequest(NetHTTPRequest&) { }
    virtual std::optional<std::filesystem::path> pathToCachedResponseHeadersForURL(const plat::URL&) { return std::nullopt; }
    virtual std::optional<std::filesystem::path> pathToStoreCachedResponseHeadersForRequest(NetHTTPRequest&) { return std::nullopt; }
    virtual std::optional<std::filesystem::path> pathToStoreCachedResponseDataForRequest(NetHTTPRequest&) { return std::nullopt; }
};

// Credentials a request applied in this process, found again by later
// requests to the same server (or proxy). The credential is shared so a
// record is found by the very object that was applied.
struct NetSessionCredentials {
    // Without one (a Basic record stored before any challenge) the
    // credential is sent as a Basic header.
    std::optional<plat::HTTPAuthorization> authentication;
    std::shared_ptr<const plat::URLCredential> credentials;
    std::optional<plat::URL> url;       // server records
    std::optional<std::string> host;    // proxy records
    int port { 0 };                     // proxy records
    std::string authenticationScheme;
    std::optional<std::string> authenticationRealm;
};

// A queue that hears of every event of its requests, besides their delegates.
class NetRequestQueueDelegate : public NetHTTPRequestDelegate, public NetProgressDelegate { };

// One HTTP request, run as an operation: the message is built from the
// request's fields, sent on an HTTP read stream on the one request thread
// (or on the caller's thread for startSynchronous), and the reply read into
// memory, a file or the delegate. Start, headers, redirects, data, success
// and failure are reported on the main thread to the delegate, the queue and
// the block hooks. Fails at most once, with an error of
// "NetHTTPRequestErrorDomain".
class NetHTTPRequest : public plat::Operation, public NetThrottledRequest {
public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const plat::Dictionary&)>;
    using ProgressBlock = std::function<void(std::uint64_t, std::uint64_t)>;
    using SizeBlock = std::function<void(std::int64_t)>;
    using DataBlock = std::function<void(const plat::Data&)>;

    static constexpr const char* kSynchronousRunLoopMode = "NetHTTPRequestRunLoopMode";
    // Redirects followed; the next one fails with code 9.
    static constexpr int kMaxRedirects = 5;
    static constexpr double kStatusTimerInterval = 0.25;

    static std::shared_ptr<NetHTTPRequest> requestWithURL(std::optional<plat::URL> url);
    static std::shared_ptr<NetHTTPRequest> requestWithURL(std::optional<plat::URL> url, NetCacheDelegate* cache,
        int cachePolicy = 0);
    ~NetHTTPRequest() override;

    // --- running ---
    void startAsynchronous();
    void start() override;
    void startSynchronous();
    void cancel() override;
    void clearDelegatesAndCancel();
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return m_inProgress; }
    bool isFinished() const override { return m_finished; }
    bool isCancelled() const override { return m_cancelled; }
    // The delegate's answer to a redirect it was asked about.
    void redirectToURL(const plat::URL& url);

    // The queue of 4 that startAsynchronous uses.
    static plat::OperationQueue& sharedQueue();
    // The one thread every asynchronous request runs on.
    static plat::RunLoop& requestThreadRunLoop();

    // --- building ---
    void addRequestHeader(const std::string& name, const std::string& value);
    void appendPostData(const plat::Data& data);
    void appendPostDataFromFile(const std::filesystem::path& path);

    // --- class services used by the wire ---
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static std::optional<std::string> defaultUserAgentString();
    static void setDefaultUserAgentString(std::optional<std::string> userAgent);
    static std::vector<plat::HTTPCookie> sessionCookies();
    static void setSessionCookies(std::vector<plat::HTTPCookie> cookies);
    static void addSessionCookie(const plat::HTTPCookie& cookie);
    // MIME type and charset of a "Content-Type" value; the encoding is left
    // as given when no known charset is named.
    static void parseMimeType(std::string* mimeType, unsigned* encoding, const std::string& contentType);
    static bool isNetworkInUse();
    static void setDefaultCache(NetCacheDelegate* cache);
    static NetCacheDelegate* defaultCache();
    // Forgets the server credentials, the session cookies and what the
    // default cache keeps for the session.
    static void clearSession();
    static void setShouldUpdateNetworkActivityIndicator(bool updates);
    static void showNetworkActivityIndicator();
    static void hideNetworkActivityIndicator();
    // Hides the indicator half a second from now unless a stream is
    // scheduled again by then, so back-to-back requests do not flicker it.
    static void hideNetworkActivityIndicatorAfterDelay();
    static void hideNetworkActivityIndicatorIfNeeeded();
    static constexpr double kActivityIndicatorHideDelay = 0.5;
    // Nothing when no file is there; "application/octet-stream" when its
    // extension is unknown.
    static std::optional<std::string> mimeTypeForFileAtPath(const std::filesystem::path& path);
    static std::string base64forData(const plat::Data& data);
    // From "Cache-Control: max-age" (unless `maxAge` is given) or "Expires".
    static std::optional<plat::Date> expiryDateForRequest(const NetHTTPRequest& request, double maxAge);
    static std::optional<plat::Date> dateFromRFC1123String(const std::string& text);

    // A HEAD request for the same URL that answers for this one.
    std::shared_ptr<NetHTTPRequest> HEADRequest();
    // A fresh request with this one's settings (not its blocks, queue or
    // state).
    std::shared_ptr<NetHTTPRequest> copy() const;
    std::shared_ptr<NetHTTPRequest> mainRequest() const;
    // Closes idle pooled connections whose time is up.
    static void expirePersistentConnections();
    static std::size_t connectionPoolSize();

    // --- authentication ---
    // Sends the pair as a Basic "Authorization" header before any challenge.
    void addBasicAuthenticationHeader(const std::string& username, const std::string& password);
    // The asked party's answers, from any thread: try again with the
    // username and password now set, or give up (code 3).
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    int authenticationRetryCount() const { return m_authenticationRetryCount; }
    int proxyAuthenticationRetryCount() const { return m_proxyAuthenticationRetryCount; }
    // Permanent credentials in the platform's credential storage.
    static void saveCredentials(const plat::URLCredential& credentials, const std::string& host, int port,
        const std::string& protocol, const std::optional<std::string>& realm);
    static void saveCredentialsForProxy(const plat::URLCredential& credentials, const std::string& host, int port,
        const std::optional<std::string>& realm);
    static std::optional<plat::URLCredential> savedCredentials(const std::string& host, int port,
        const std::string& protocol, const std::optional<std::string>& realm);
    static std::optional<plat::URLCredential> savedCredentialsForProxy(const std::string& host, int port,
        const std::optional<std::string>& realm);
    static void removeCredentials(const std::string& host, int port, const std::string& protocol,
        const std::optional<std::string>& realm);
    static void removeCredentialsForProxy(const std::string& host, int port, const std::optional<std::string>& realm);
    static std::vector<NetSessionCredentials> sessionCredentialsStore();
    static std::vector<NetSessionCredentials> sessionProxyCredentialsStore();
    // Storing replaces the record holding the same credential object.
    static void storeAuthenticationCredentialsInSessionStore(NetSessionCredentials record);
    static void storeProxyAuthenticationCredentialsInSessionStore(NetSessionCredentials record);
    static void removeAuthenticationCredentialsFromSessionStore(const std::shared_ptr<const plat::URLCredential>& credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(
        const std::shared_ptr<const plat::URLCredential>& credentials);
    // The best server record for this request: one for its very URL, else
    // one for the same scheme, host and port; realm and user must agree.
    std::optional<NetSessionCredentials> findSessionAuthenticationCredentials() const;
    std::optional<NetSessionCredentials> findSessionProxyAuthenticationCredentials() const;

    // --- throttling ---
    void performThrottling() override;

    // --- reading the reply ---
    std::optional<std::string> responseString() const;
    bool isResponseCompressed() const;
    std::optional<plat::Data> responseData() const;

    // --- properties ---
    std::optional<plat::URL> url() const;
    void setURL(std::optional<plat::URL> url);
    std::string requestMethod() const;
    void setRequestMethod(std::string method);
    std::optional<plat::URL> originalURL() const;
    std::optional<plat::URL> redirectURL() const;
    std::shared_ptr<NetHTTPRequestDelegate> delegate() const;
    void setDelegate(std::weak_ptr<NetHTTPRequestDelegate> delegate);
    std::shared_ptr<NetRequestQueueDelegate> queue() const;
    void setQueue(std::shared_ptr<NetRequestQueueDelegate> queue);
    std::shared_ptr<NetProgressDelegate> uploadProgressDelegate() const;
    void setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);
    std::shared_ptr<NetProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);

    void setStartedBlock(Block block);
    void setHeadersReceivedBlock(HeadersBlock block);
    void setCompletionBlock(Block block);
    void setFailedBlock(Block block);
    void setBytesReceivedBlock(ProgressBlock block);
    void setBytesSentBlock(ProgressBlock block);
    void setDownloadSizeIncrementedBlock(SizeBlock block);
    void setUploadSizeIncrementedBlock(SizeBlock block);
    void setDataReceivedBlock(DataBlock block);
    void setAuthenticationNeededBlock(Block block);
    void setProxyAuthenticationNeededBlock(Block block);
    void setRequestRedirectedBlock(Block block);

#define NET_PROPERTY(Type, name, Setter)       \
    Type name() const                          \
    {                                          \
        std::lock_guard lock(m_propertyMutex); \
        return m_##name;                       \
    }                                          \
    void Setter(Type value)                    \
    {                                          \
        std::lock_guard lock(m_propertyMutex); \
        m_##name = std::move(value);           \
    }
    NET_PROPERTY(std::int64_t, tag, setTag)
    NET_PROPERTY(plat::Dictionary, userInfo, setUserInfo)
    NET_PROPERTY(std::optional<std::int64_t>, requestID, setRequestID)
    NET_PROPERTY(plat::HTTPHeaderFields, requestHeaders, setRequestHeaders)
    NET_PROPERTY(std::optional<std::string>, userAgentString, setUserAgentString)
    NET_PROPERTY(std::vector<plat::HTTPCookie>, requestCookies, setRequestCookies)
    NET_PROPERTY(bool, useCookiePersistence, setUseCookiePersistence)
    NET_PROPERTY(std::vector<plat::HTTPCookie>, responseCookies, setResponseCookies)
    NET_PROPERTY(std::optional<plat::Data>, postBody, setPostBody)
    NET_PROPERTY(std::uint64_t, postLength, setPostLength)
    NET_PROPERTY(bool, shouldStreamPostDataFromDisk, setShouldStreamPostDataFromDisk)
    NET_PROPERTY(std::optional<std::filesystem::path>, postBodyFilePath, setPostBodyFilePath)
    NET_PROPERTY(bool, didCreateTemporaryPostDataFile, setDidCreateTemporaryPostDataFile)
    NET_PROPERTY(bool, shouldCompressRequestBody, setShouldCompressRequestBody)
    NET_PROPERTY(std::optional<std::string>, username, setUsername)
    NET_PROPERTY(std::optional<std::string>, password, setPassword)
    NET_PROPERTY(std::optional<std::string>, domain, setDomain)
    NET_PROPERTY(std::optional<std::string>, authenticationScheme, setAuthenticationScheme)
    NET_PROPERTY(std::optional<std::string>, authenticationRealm, setAuthenticationRealm)
    NET_PROPERTY(int, authenticationNeeded, setAuthenticationNeeded)
    NET_PROPERTY(bool, useKeychainPersistence, setUseKeychainPersistence)
    NET_PROPERTY(bool, useSessionPersistence, setUseSessionPersistence)
    NET_PROPERTY(bool, shouldPresentAuthenticationDialog, setShouldPresentAuthenticationDialog)
    NET_PROPERTY(bool, shouldPresentCredentialsBeforeChallenge, setShouldPresentCredentialsBeforeChallenge)
    NET_PROPERTY(std::optional<std::string>, proxyHost, setProxyHost)
    NET_PROPERTY(int, proxyPort, setProxyPort)
    NET_PROPERTY(std::optional<std::string>, proxyType, setProxyType)
    NET_PROPERTY(bool, shouldPresentProxyAuthenticationDialog, setShouldPresentProxyAuthenticationDialog)
    NET_PROPERTY(std::optional<plat::URL>, PACurl, setPACurl)
    NET_PROPERTY(bool, isPACFileRequest, setIsPACFileRequest)
    NET_PROPERTY(std::optional<std::string>, proxyUsername, setProxyUsername)
    NET_PROPERTY(std::optional<std::string>, proxyPassword, setProxyPassword)
    NET_PROPERTY(std::optional<std::string>, proxyDomain, setProxyDomain)
    NET_PROPERTY(std::optional<std::string>, proxyAuthenticationScheme, setProxyAuthenticationScheme)
    NET_PROPERTY(std::optional<std::string>, proxyAuthenticationRealm, setProxyAuthenticationRealm)
    NET_PROPERTY(int, responseStatusCode, setResponseStatusCode)
    NET_PROPERTY(std::optional<std::string>, responseStatusMessage, setResponseStatusMessage)
    NET_PROPERTY(std::optional<plat::HTTPHeaderFields>, responseHeaders, setResponseHeaders)
    NET_PROPERTY(std::optional<plat::Data>, rawResponseData, setRawResponseData)
    NET_PROPERTY(std::uint64_t, contentLength, setContentLength)
    NET_PROPERTY(std::uint64_t, partialDownloadSize, setPartialDownloadSize)
    NET_PROPERTY(std::uint64_t, totalBytesRead, setTotalBytesRead)
    NET_PROPERTY(std::uint64_t, totalBytesSent, setTotalBytesSent)
    NET_PROPERTY(std::uint64_t, uploadBufferSize, setUploadBufferSize)
    NET_PROPERTY(unsigned, defaultResponseEncoding, setDefaultResponseEncoding)
    NET_PROPERTY(unsigned, responseEncoding, setResponseEncoding)
    NET_PROPERTY(bool, allowCompressedResponse, setAllowCompressedResponse)
    NET_PROPERTY(bool, shouldWaitToInflateCompressedResponses, setShouldWaitToInflateCompressedResponses)
    NET_PROPERTY(std::optional<plat::Error>, error, setError)
    NET_PROPERTY(bool, complete, setComplete)
    NET_PROPERTY(std::optional<std::filesystem::path>, downloadDestinationPath, setDownloadDestinationPath)
    NET_PROPERTY(std::optional<std::filesystem::path>, temporaryFileDownloadPath, setTemporaryFileDownloadPath)
    NET_PROPERTY(std::optional<std::filesystem::path>, temporaryUncompressedDataDownloadPath,
        setTemporaryUncompressedDataDownloadPath)
    NET_PROPERTY(bool, allowResumeForFileDownloads, setAllowResumeForFileDownloads)
    NET_PROPERTY(bool, showAccurateProgress, setShowAccurateProgress)
    NET_PROPERTY(bool, shouldResetDownloadProgress, setShouldResetDownloadProgress)
    NET_PROPERTY(bool, shouldResetUploadProgress, setShouldResetUploadProgress)
    NET_PROPERTY(double, timeOutSeconds, setTimeOutSeconds)
    NET_PROPERTY(int, numberOfTimesToRetryOnTimeout, setNumberOfTimesToRetryOnTimeout)
    NET_PROPERTY(int, retryCount, setRetryCount)
    NET_PROPERTY(bool, willRetryRequest, setWillRetryRequest)
    NET_PROPERTY(bool, shouldAttemptPersistentConnection, setShouldAttemptPersistentConnection)
    NET_PROPERTY(double, persistentConnectionTimeoutSeconds, setPersistentConnectionTimeoutSeconds)
    NET_PROPERTY(bool, connectionCanBeReused, setConnectionCanBeReused)
    NET_PROPERTY(bool, useHTTPVersionOne, setUseHTTPVersionOne)
    NET_PROPERTY(bool, validatesSecureCertificate, setValidatesSecureCertificate)
    NET_PROPERTY(std::string, clientCertificateIdentity, setClientCertificateIdentity)
    NET_PROPERTY(bool, shouldRedirect, setShouldRedirect)
    NET_PROPERTY(bool, shouldUseRFC2616RedirectBehaviour, setShouldUseRFC2616RedirectBehaviour)
    NET_PROPERTY(int, redirectCount, setRedirectCount)
    NET_PROPERTY(NetCacheDelegate*, downloadCache, setDownloadCache)
    NET_PROPERTY(int, cachePolicy, setCachePolicy)
    NET_PROPERTY(int, cacheStoragePolicy, setCacheStoragePolicy)
    NET_PROPERTY(bool, didUseCachedResponse, setDidUseCachedResponse)
    NET_PROPERTY(double, secondsToCache, setSecondsToCache)
    NET_PROPERTY(bool, shouldContinueWhenAppEntersBackground, setShouldContinueWhenAppEntersBackground)
    NET_PROPERTY(std::string, runLoopMode, setRunLoopMode)
#undef NET_PROPERTY
    bool inProgress() const
    {
        return m_inProgress;
    }
    bool isSynchronous() const { return m_isSynchronous; }
    // The pooled connection this request last used ("id"), 0 without one.
    std::int64_t connectionID() const;

protected:
    // The queue builds bodies to learn upload sizes before requests start.
    friend class NetNetworkQueue;
    explicit NetHTTPRequest(std::optional<plat::URL> url);
    // Subclasses fill the body here and call this last.
    virtual void buildPostBody();
    // A new request of the same class, as made by requestWithURL.
    virtual std::shared_ptr<NetHTTPRequest> makeRequestOfSameClass(std::optional<plat::URL> url) const;
    bool haveBuiltPostBody() const;
    void failWithError(const plat::Error& error);
    // The completion step and the end of the operation; a page request
    // finishes only once what its page needs has been fetched.
    virtual void requestFinished();
    virtual void markAsFinished();

private:
    class StreamEvents;
    struct ConnectionRecord;
    // The pool of persistent connections, guarded by the pool lock.
    static std::vector<std::shared_ptr<ConnectionRecord>>& connectionRecords();

    void mainOnThread();
    void runMain();
    // With shouldContinueWhenAppEntersBackground on, a background task is
    // held from main to the end: its expiry cancels the request.
    void beginBackgroundTaskIfNeeded();
    void endBackgroundTaskIfHeld();
    void buildRequestHeaders();
    void applyCookieHeader();
    void updatePartialDownloadSize();
    void startRequest();
    void setupPostBody();
    void scheduleReadStream();
    void unscheduleReadStream();
    void destroyReadStream();
    void cancelLoad();
    void cancelOnRequestThread();
    void checkRequestStatus();
    bool shouldTimeOut() const;
    void startStatusTimer();
    void stopStatusTimer();

    void handleNetworkEvent(plat::StreamEvent event);
    void readResponseHeaders();
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void handleBytesAvailable();
    void handleStreamComplete();
    void handleStreamError();
    bool retryUsingNewConnection();
    void useDataFromCache();
    void writeBodyBytes(const plat::Data& raw, const std::optional<plat::Data>& inflated);
    bool finishFileDownload(std::optional<plat::Error>* fileError);

    // Credentials: before sending, and after a challenge ended an attempt.
    void applyAuthorizationHeader();
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume();
    bool applyProxyCredentials(std::shared_ptr<const plat::URLCredential> credentials);
    std::shared_ptr<const plat::URLCredential> findProxyCredentials() const;
    bool willAskDelegateForProxyCredentials();
    bool applyCredentials(std::shared_ptr<const plat::URLCredential> credentials);
    std::shared_ptr<const plat::URLCredential> findCredentials() const;
    bool applySessionCredentials();
    bool willAskDelegateForCredentials();
    void failAuthentication();
    void storeCredentialsPresentedUnchallenged();

    // Decides the proxy; false when the request cannot start now.
    bool configureProxies();
    // Reads the auto-configuration script from a file or over HTTP; the
    // request starts once it is evaluated, or without proxy when it cannot be.
    void fetchPACFile();
    void handlePACFileEvent(plat::StreamEvent event);
    void timeOutPACRead();
    void runPACScript(const std::string& script);
    void finishedDownloadingPACFile(NetHTTPRequest& scriptRequest);
    void stopFetchingPACFile();
    class PACFileEvents;
    class PACFileRequestDelegate;

    void requestStarted();
    void requestRedirected();
    void requestReceivedResponseHeaders(const plat::Dictionary& headers);
    void requestWillRedirectToURL(const plat::URL& url);
    void reportFinished();
    void reportFailure();
    void passOnReceivedData(const plat::Data& data);
    void incrementDownloadSizeBy(std::int64_t amount);
    void incrementUploadSizeBy(std::int64_t amount);
    // Progress of the current attempt, computed here and delivered on the
    // main thread to whatever the fields hold by then.
    enum class ProgressIndicator {
        upload,
        download
    };
    void updateProgressIndicators();
    void updateDownloadProgress();
    void updateUploadProgress();
    void removeUploadProgressSoFar();
    void updateProgressIndicator(ProgressIndicator which, std::uint64_t progress, std::uint64_t total);
    void releaseBlocksOnMainThread();
    // Runs on the main thread: inline when already there, else later.
    void performOnMainThread(std::function<void()> task);
    void performReport(std::function<void()> task);
    static std::recursive_mutex& connectionPoolLock();
    // Removes a temporary file; false (and the request failed) when it stays.
    bool removeTemporaryFile(std::optional<std::filesystem::path> path);
    static bool removeFileAtPath(const std::filesystem::path& path, plat::Error* error);
    static std::filesystem::path newTemporaryPath();

    mutable std::recursive_mutex m_cancelledLock;
    mutable std::mutex m_propertyMutex;
    std::recursive_mutex m_progressIndicatorLock;

    // Guarded by m_cancelledLock.
    std::optional<plat::URL> m_url;
    std::string m_requestMethod { "GET" };
    std::weak_ptr<NetHTTPRequestDelegate> m_delegate;
    std::shared_ptr<NetRequestQueueDelegate> m_queue;
    std::weak_ptr<NetProgressDelegate> m_uploadProgressDelegate;
    std::weak_ptr<NetProgressDelegate> m_downloadProgressDelegate;
    std::weak_ptr<NetHTTPRequest> m_mainRequest;
    std::optional<plat::URL> m_originalURL;
    std::optional<plat::URL> m_redirectURL;

    struct Blocks {
        Block completion, failure, started;
        HeadersBlock headersReceived;
        ProgressBlock bytesReceived, bytesSent;
        SizeBlock downloadSizeIncremented, uploadSizeIncremented;
        DataBlock dataReceived;
        Block proxyAuthenticationNeeded, authenticationNeeded, requestRedirected;
    };
    Blocks m_blocks; // guarded by m_propertyMutex

    std::atomic<bool> m_inProgress { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_isSynchronous { false };

    std::int64_t m_tag { 0 };
    plat::Dictionary m_userInfo;
    std::optional<std::int64_t> m_requestID;
    plat::HTTPHeaderFields m_requestHeaders;
    bool m_haveBuiltRequestHeaders { false };
    std::optional<std::string> m_userAgentString;
    std::vector<plat::HTTPCookie> m_requestCookies;
    bool m_useCookiePersistence { true };
    std::vector<plat::HTTPCookie> m_responseCookies;
    std::optional<plat::Data> m_postBody;
    std::uint64_t m_postLength { 0 };
    bool m_haveBuiltPostBody { false };
    bool m_shouldStreamPostDataFromDisk { false };
    std::optional<std::filesystem::path> m_postBodyFilePath;
    bool m_didCreateTemporaryPostDataFile { false };
    std::shared_ptr<plat::OutputStream> m_postBodyWriteStream;
    std::shared_ptr<plat::InputStream> m_postBodyReadStream;
    bool m_shouldCompressRequestBody { false };
    std::optional<plat::Data> m_compressedPostBody;
    std::optional<std::filesystem::path> m_compressedPostBodyFilePath;
    std::optional<std::string> m_username, m_password, m_domain, m_authenticationScheme;
    std::optional<std::string> m_authenticationRealm;
    int m_authenticationNeeded { 0 };
    bool m_useKeychainPersistence { false };
    bool m_useSessionPersistence { true };
    bool m_shouldPresentAuthenticationDialog { false };
    bool m_shouldPresentCredentialsBeforeChallenge { true };
    std::optional<std::string> m_proxyHost;
    int m_proxyPort { 0 };
    std::optional<std::string> m_proxyType;
    std::optional<plat::URL> m_PACurl;
    bool m_isPACFileRequest { false };
    // The script being fetched for this request: over HTTP, or read from a
    // file under a time limit.
    std::shared_ptr<NetHTTPRequest> m_PACFileRequest;
    std::shared_ptr<PACFileRequestDelegate> m_PACFileRequestDelegate;
    std::shared_ptr<plat::InputStream> m_PACFileReadStream;
    std::shared_ptr<PACFileEvents> m_PACFileEvents;
    std::optional<plat::Data> m_PACFileData;
    std::shared_ptr<plat::Timer> m_PACReadTimer;
    std::optional<std::string> m_proxyUsername, m_proxyPassword, m_proxyDomain;
    std::optional<std::string> m_proxyAuthenticationScheme, m_proxyAuthenticationRealm;
    bool m_shouldPresentProxyAuthenticationDialog { true };
    int m_responseStatusCode { 0 };
    std::optional<std::string> m_responseStatusMessage;
    std::optional<plat::HTTPHeaderFields> m_responseHeaders;
    std::optional<plat::Data> m_rawResponseData;
    std::uint64_t m_contentLength { 0 };
    std::uint64_t m_partialDownloadSize { 0 };
    std::uint64_t m_totalBytesRead { 0 };
    std::uint64_t m_totalBytesSent { 0 };
    std::uint64_t m_lastBytesRead { 0 };
    std::uint64_t m_lastBytesSent { 0 };
    std::uint64_t m_uploadBufferSize { 0 };
    // The single step of inaccurate progress was reported.
    bool m_updatedProgress { false };
    unsigned m_defaultResponseEncoding { 5 };
    unsigned m_responseEncoding { 0 };
    bool m_allowCompressedResponse { true };
    bool m_shouldWaitToInflateCompressedResponses { true };
    std::unique_ptr<NetDataDecompressor> m_dataDecompressor;
    std::optional<plat::Error> m_error;
    bool m_complete { false };
    bool m_downloadComplete { false };
    bool m_headersRead { false };
    std::optional<std::filesystem::path> m_downloadDestinationPath;
    std::optional<std::filesystem::path> m_temporaryFileDownloadPath;
    std::optional<std::filesystem::path> m_temporaryUncompressedDataDownloadPath;
    bool m_allowResumeForFileDownloads { false };
    std::shared_ptr<plat::OutputStream> m_fileDownloadOutputStream;
    std::shared_ptr<plat::OutputStream> m_inflatedFileDownloadOutputStream;
    bool m_showAccurateProgress { true };
    bool m_shouldResetDownloadProgress { true };
    bool m_shouldResetUploadProgress { true };
    double m_timeOutSeconds { 10 };
    std::optional<double> m_lastActivityTime;
    int m_numberOfTimesToRetryOnTimeout { 0 };
    int m_retryCount { 0 };
    bool m_willRetryRequest { false };
    bool m_shouldAttemptPersistentConnection { true };
    double m_persistentConnectionTimeoutSeconds { 60 };
    bool m_connectionCanBeReused { false };
    std::shared_ptr<ConnectionRecord> m_connectionInfo;
    std::shared_ptr<plat::HTTPReadStream> m_readStream;
    std::shared_ptr<StreamEvents> m_streamEvents;
    bool m_readStreamIsScheduled { false };
    plat::RunLoop* m_runLoop { nullptr };
    std::shared_ptr<plat::Timer> m_statusTimer;
    bool m_useHTTPVersionOne { false };
    bool m_validatesSecureCertificate { true };
    std::string m_clientCertificateIdentity;
    bool m_shouldRedirect { true };
    bool m_shouldUseRFC2616RedirectBehaviour { false };
    bool m_needsRedirect { false };
    int m_redirectCount { 0 };
    NetCacheDelegate* m_downloadCache { nullptr };
    int m_cachePolicy { 0 };
    int m_cacheStoragePolicy { 0 };
    bool m_didUseCachedResponse { false };
    double m_secondsToCache { 0 };
    bool m_shouldContinueWhenAppEntersBackground { false };
    // The background task held while the request runs (0: none), shared
    // with its expiry handler, which may outlive the request.
    std::shared_ptr<std::atomic<std::uint64_t>> m_backgroundTask { std::make_shared<std::atomic<std::uint64_t>>(0) };
    std::string m_runLoopMode;
    bool m_sentRange { false };
    // The server's challenge being answered, and whether the message of
    // the attempt that ended carried an answer made from it.
    std::optional<plat::HTTPAuthorization> m_requestAuthentication;
    bool m_requestAuthenticationSent { false };
    std::shared_ptr<const plat::URLCredential> m_requestCredentials;
    std::atomic<int> m_authenticationRetryCount { 0 };
    std::optional<plat::HTTPAuthorization> m_proxyAuthentication;
    bool m_proxyAuthenticationSent { false };
    std::shared_ptr<const plat::URLCredential> m_proxyCredentials;
    std::atomic<int> m_proxyAuthenticationRetryCount { 0 };
    // The message of the current attempt.
    std::optional<plat::URLRequest> m_message;
};
