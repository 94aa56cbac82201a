/*
 * Runs one HTTP fetch on a platform URL connection and reports it through a delegate selector, a
 * completion block, or both. beginFetchMayDelay prepares the request (body, authorization, history
 * validators, cookies, download file) and creates the connection. The connection's delegate
 * methods gather the response and the data. didFinishLoading or handleConnectionFailure then
 * either start a retry timer or invoke the callbacks and stop. m_selfWhileFetching keeps the
 * fetcher alive from begin until stopFetchReleasingCallbacks or failToBeginFetchWithError tears
 * the fetch down. A retry reruns the whole begin path.
 */
#include "src/google/fetcher/FtHTTPFetcher.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/net/AsciiText.hpp"
#include "platform/net/HTTPCookie.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/RunLoopSchedule.hpp"
#include "platform/net/URLError.hpp"
#include "src/google/fetcher/FtCookieStorage.hpp"
#include "src/google/fetcher/FtDownloadFile.hpp"
#include "src/google/fetcher/FtFetcherAuthorizationProtocol.hpp"
#include "src/google/fetcher/FtHTTPFetchHistoryProtocol.hpp"
#include "src/google/fetcher/FtHTTPFetcherLogging.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <random>

using plat::Data;
using plat::Error;
using plat::URLRequest;

namespace {

// Guards the process-wide connection factory, which is read at each begin and may be replaced at
// any time.
std::mutex& connectionClassMutex()
{
    static std::mutex mutex;
    return mutex;
}

plat::URLConnection::Factory& connectionClassStorage()
{
    static plat::URLConnection::Factory factory = plat::URLConnection::defaultFactory();
    return factory;
}

bool sameHostAndPort(const plat::URL& a, const plat::URL& b)
{
    // A missing host compares as an empty string. Hosts are compared ignoring case; ports must be
    // equal.
    return plat::equalsIgnoringAsciiCase(a.host().value_or(""), b.host().value_or("")) && a.port() == b.port();
}

// Static and FetchHistory keep cookies in a jar of the fetcher's own; the
// others leave them to the connection, or drop them.
bool usesOwnJar(FtHTTPFetcher::CookieStorageMethod method)
{
    return method == FtHTTPFetcher::CookieStorageMethod::Static
        || method == FtHTTPFetcher::CookieStorageMethod::FetchHistory;
}

// Builds the userInfo of a failed challenge; "realm" is added only when the protection space has
// one.
plat::Dictionary describeChallenge(const plat::AuthenticationChallenge& challenge)
{
    const plat::URLProtectionSpace& space = challenge.protectionSpace();
    plat::Dictionary description {
        { "host", space.host() },
        { "port", space.port() },
        { "protocol", space.protocol() },
        { "authenticationMethod", space.authenticationMethod() },
        { "isProxy", space.isProxy() },
        { "previousFailureCount", challenge.previousFailureCount() },
    };
    if (space.realm())
        description.set("realm", *space.realm());
    return description;
}

}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcher::fetcherWithRequest(std::optional<URLRequest> request)
{
    return std::shared_ptr<FtHTTPFetcher>(new FtHTTPFetcher(std::move(request)));
}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcher::fetcherWithURL(const plat::URL& url)
{
    return fetcherWithRequest(URLRequest(url));
}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcher::fetcherWithURLString(std::string_view text)
{
    auto url = plat::URL::create(text);
    return fetcherWithRequest(url ? std::optional(URLRequest(*url)) : std::nullopt);
}

FtHTTPFetcher::FtHTTPFetcher(std::optional<URLRequest> request)
{
    // Without a request the fetcher is still made; begin then fails with kErrorBeginFailed.
    if (request)
        m_request = std::make_shared<URLRequest>(std::move(*request));
    // Also sets whether the platform handles cookies on the request, so it runs after m_request is
    // set.
    setCookieStorageMethod(staticCookieStorage() ? CookieStorageMethod::Static : CookieStorageMethod::System);
}

FtHTTPFetcher::~FtHTTPFetcher()
{
    // Any pending retry timer, any connection still open and any temporary file are all cleaned up
    // when the last reference goes.
    if (m_retryTimer)
        m_retryTimer->invalidate();
    if (m_connection && !m_hasConnectionEnded)
        m_connection->cancel();
    removeTemporaryDownloadFile();
}

std::shared_ptr<FtCookieStorage> FtHTTPFetcher::staticCookieStorage()
{
    static const std::shared_ptr<FtCookieStorage> storage = std::make_shared<FtCookieStorage>();
    return storage;
}

plat::URLConnection::Factory FtHTTPFetcher::connectionClass()
{
    std::lock_guard lock(connectionClassMutex());
    return connectionClassStorage();
}

void FtHTTPFetcher::setConnectionClass(plat::URLConnection::Factory factory)
{
    std::lock_guard lock(connectionClassMutex());
    // A null factory restores the platform default, so connectionClass never hands out an empty
    // one.
    connectionClassStorage() = factory ? std::move(factory) : plat::URLConnection::defaultFactory();
}

void FtHTTPFetcher::setMutableRequest(std::optional<URLRequest> request)
{
    // Replaces the request object itself, so a late answer from the authorizer for the old object
    // no longer matches and is ignored.
    m_request = request ? std::make_shared<URLRequest>(std::move(*request)) : nullptr;
}

// Beginning

bool FtHTTPFetcher::beginFetchWithDelegate(Delegate delegate, FinishedSelector didFinish)
{
    // A second begin during a fetch is refused without touching the callbacks of the running one.
    if (isUnderWay()) {
        plat::logf("%s: begin refused, the fetch is under way", description().c_str());
        return false;
    }
    m_delegate = std::move(delegate);
    m_finishedSelector = std::move(didFinish);
    return beginFetchMayDelay(true, true);
}

bool FtHTTPFetcher::beginFetchWithCompletionHandler(CompletionHandler handler)
{
    if (isUnderWay()) {
        plat::logf("%s: begin refused, the fetch is under way", description().c_str());
        return false;
    }
    m_completionBlock = std::move(handler);
    // Passes the current delegate and no finished selector, so only the block hears of the end.
    return beginFetchWithDelegate(m_delegate, nullptr);
}

bool FtHTTPFetcher::beginFetchMayDelay(bool mayDelay, bool mayAuthorize)
{
    // Holds the fetcher so it survives any call below that drops the last outside reference.
    auto self = shared_from_this();
    if (m_connection) {
        plat::logf("%s: begin refused, a connection is live", description().c_str());
        return false;
    }
    if (!m_request) {
        plat::logWarning("beginFetchWithDelegate requires a request");
        return failToBeginFetchWithError(std::nullopt);
    }

    m_downloadedData.reset();
    m_downloadedLength = 0;

    if (mayDelay) {
        // A service that says no keeps the fetcher alive and starts it later; the request is not
        // changed until then.
        if (auto service = m_service.lock(); service && !service->fetcherShouldBeginFetching(self)) {
            // The service starts this fetcher later.
            m_selfWhileFetching = self;
            return true;
        }
    }

    // The override header wins over the request method, and an empty method counts as GET. A POST
    // carrying "X-HTTP-Method-Override: GET" is treated as a GET for validators and retry limits.
    std::string effectiveMethod
        = m_request->valueForHTTPHeaderField("X-HTTP-Method-Override").value_or(m_request->httpMethod());
    bool isEffectiveHTTPGet = effectiveMethod.empty() || effectiveMethod == "GET";

    // A body turns a GET into a POST. Post data takes precedence over a post stream.
    if (m_postData || m_postStream) {
        if (isEffectiveHTTPGet) {
            m_request->setHTTPMethod("POST");
            isEffectiveHTTPGet = false;
        }
        if (m_postData) {
            m_request->setHTTPBody(m_postData);
        } else {
            setupStreamLogging();
            m_request->setHTTPBodyStream(m_postStream);
        }
    }

    if (mayAuthorize && m_authorizer && !m_authorizer->isAuthorizedRequest(*m_request)) {
        // When the authorizer takes the request, its answer reenters through
        // authorizerRequestFinishedWithError. isUnderWay is false if that answer already came and
        // failed.
        if (authorizeRequest(self))
            return isUnderWay();
        plat::logWarning("invalid authorizer for fetch");
    }

    if (m_fetchHistory) {
        // The validator the history added to an earlier attempt is not the
        // caller's own: the history decides afresh (it may have forgotten
        // the body that validator stood for).
        if (m_historyIfNoneMatch && m_request->valueForHTTPHeaderField("If-None-Match") == m_historyIfNoneMatch)
            m_request->setValue(std::nullopt, "If-None-Match");
        // Comparing the header before and after tells whether the history added it. If the caller
        // sent none and the history added one, it is remembered as the history's. If the caller's
        // own stays, nothing is remembered.
        auto callersIfNoneMatch = m_request->valueForHTTPHeaderField("If-None-Match");
        m_fetchHistory->updateRequest(*m_request, isEffectiveHTTPGet);
        auto sentIfNoneMatch = m_request->valueForHTTPHeaderField("If-None-Match");
        m_historyIfNoneMatch = sentIfNoneMatch != callersIfNoneMatch ? sentIfNoneMatch : std::nullopt;
    }

    // Set only while the maximum is not positive: 60 s for GET and HEAD, 600 s otherwise. Later
    // attempts keep the value.
    if (m_isRetryEnabled && m_maxRetryInterval <= 0)
        m_maxRetryInterval = (isEffectiveHTTPGet || effectiveMethod == "HEAD") ? 60 : 600;

    // Runs on every attempt; addCookiesToRequest swaps out the jar's earlier part of the header.
    addCookiesToRequest(*m_request);

    if (m_downloadPath) {
        // Each attempt opens a fresh temporary file; the one from a previous attempt was removed
        // when it stopped.
        m_temporaryDownloadPath = FtDownloadFile::makeTemporaryPath();
        Error error;
        m_downloadFile = FtDownloadFile::create(*m_temporaryDownloadPath, &error);
        if (!m_downloadFile)
            return failToBeginFetchWithError(error);
    }

    auto makeConnection = connectionClass();
    std::weak_ptr<plat::URLConnectionDelegate> weakSelf = self;
    // With run loop modes, the connection is made unstarted, scheduled in each mode of the current
    // run loop, then started. Otherwise the factory is asked to start it itself.
    if (!m_runLoopModes.empty()) {
        m_connection = makeConnection(*m_request, weakSelf, false);
        if (m_connection) {
            applyConnectionLimits(*m_connection);
            for (const std::string& mode : m_runLoopModes)
                m_connection->scheduleInRunLoop(plat::RunLoop::current(), mode);
            m_connection->start();
        }
    } else {
        m_connection = makeConnection(*m_request, weakSelf, true);
        // The platform's connection sends nothing before the run loop turns.
        if (m_connection)
            applyConnectionLimits(*m_connection);
    }
    // A factory may return null; that ends the fetch like any other failure to begin.
    if (!m_connection) {
        plat::logWarning("beginFetchWithDelegate could not create a connection");
        return failToBeginFetchWithError(std::nullopt);
    }

    m_hasConnectionEnded = false;
    // Only in-memory fetches start with an empty buffer; with a download file, m_downloadedData
    // stays unset.
    if (!m_downloadFile)
        m_downloadedData = Data {};
    // This platform offers no background tasks, so shouldFetchInBackground
    // changes nothing here.
    m_selfWhileFetching = self;
    // Set here and cleared by the first sendStopNotificationIfNeeded, so each begin gets one stop
    // notification.
    m_isStopNotificationNeeded = true;
    plat::NotificationCenter::defaultCenter().post(kStartedNotification, this);
    return true;
}

bool FtHTTPFetcher::authorizeRequest(const std::shared_ptr<FtHTTPFetcher>& self)
{
    // Held before asking: an authorizer may answer before it returns.
    m_selfWhileFetching = self;
    // The closure holds a strong reference, so the fetcher also lives as long as the authorizer
    // keeps the closure.
    bool implemented = m_authorizer->authorizeRequest(m_request,
        [self](FtFetcherAuthorizationProtocol&, const std::shared_ptr<URLRequest>& request,
            const std::optional<Error>& error) { self->authorizerRequestFinishedWithError(request, error); });
    if (!implemented)
        m_selfWhileFetching.reset();
    return implemented;
}

void FtHTTPFetcher::authorizerRequestFinishedWithError(const std::shared_ptr<URLRequest>& request,
    const std::optional<Error>& error)
{
    // An answer after the fetch was stopped, or for a request it no longer
    // sends, starts nothing.
    if (!isUnderWay() || m_connection || request != m_request)
        return;
    // A signing error ends the fetch before any connection is made.
    if (error) {
        failToBeginFetchWithError(error);
        return;
    }
    // No delay, since the service already let this fetch through, and no second authorization.
    beginFetchMayDelay(false, false);
}

// Reports the failure through the callbacks, then undoes what begin set up. It always returns
// false, so begin can return its result directly.
bool FtHTTPFetcher::failToBeginFetchWithError(std::optional<Error> error)
{
    auto self = shared_from_this();
    Error failure = error ? std::move(*error) : Error(kErrorDomain, kErrorBeginFailed);
    invokeFetchCallbacksWithData(std::nullopt, failure);
    releaseCallbacks();
    if (auto service = m_service.lock())
        service->fetcherDidStop(self);
    m_authorizer.reset();
    removeTemporaryDownloadFile();
    m_selfWhileFetching.reset();
    return false;
}

// Stopping

bool FtHTTPFetcher::isFetching() const
{
    // A fetch counts as running while connected, while waiting to retry, while the authorizer
    // holds this request object, or while the service is holding it back.
    if (m_connection || m_retryTimer)
        return true;
    if (m_authorizer && m_request && m_authorizer->isAuthorizingRequest(m_request))
        return true;
    if (auto service = m_service.lock()) {
        auto self = std::const_pointer_cast<FtHTTPFetcher>(shared_from_this());
        return service->isDelayingFetcher(self);
    }
    return false;
}

void FtHTTPFetcher::stopFetchReleasingCallbacks(bool shouldReleaseCallbacks)
{
    auto self = shared_from_this();
    destroyRetryTimer();
    // m_connection is cleared before the cancel, so didFailWithError, reporting that cancel, finds
    // no connection and returns.
    if (auto connection = std::move(m_connection)) {
        m_connection = nullptr;
        if (!m_hasConnectionEnded)
            connection->cancel();
    }
    sendStopNotificationIfNeeded();
    // A shared authorizer serves other fetchers too: only a wait for this
    // request is called off.
    if (m_authorizer && m_request && m_authorizer->isAuthorizingRequest(m_request))
        m_authorizer->stopAuthorization();
    // Retries pass false, which keeps the callbacks and the authorizer for the next attempt.
    if (shouldReleaseCallbacks) {
        releaseCallbacks();
        m_authorizer.reset();
    }
    if (auto service = m_service.lock())
        service->fetcherDidStop(self);
    // After a successful move the paths are already cleared; otherwise the partial file is deleted
    // here.
    removeTemporaryDownloadFile();
    m_selfWhileFetching.reset();
}

bool FtHTTPFetcher::waitForCompletionWithTimeout(double seconds)
{
    // Turns the current run loop until the fetch is over and both the block and the delegate are
    // released, or until `seconds` pass.
    return plat::RunLoop::current().runUntil(
        [this] { return !isUnderWay() && !m_completionBlock && !m_delegate; }, seconds);
}

void FtHTTPFetcher::backgroundFetchExpired()
{
    auto self = shared_from_this();
    // The callbacks hear of the expiration while they are still set; stop keeps them, and they are
    // released afterwards.
    invokeFetchCallbacksWithData(std::nullopt, Error(kErrorDomain, kErrorBackgroundExpiration));
    stopFetchReleasingCallbacks(false);
    releaseCallbacks();
    m_authorizer.reset();
}

void FtHTTPFetcher::sendStopNotificationIfNeeded()
{
    // Both the finish path and stop call this, and the flag keeps the notification to one per
    // begin.
    if (!m_isStopNotificationNeeded)
        return;
    m_isStopNotificationNeeded = false;
    plat::NotificationCenter::defaultCenter().post(kStoppedNotification, this);
}

void FtHTTPFetcher::removeTemporaryDownloadFile()
{
    // Closes the descriptor before the file is unlinked. A failed remove is ignored, since the
    // file may already have been moved.
    m_downloadFile.reset();
    if (!m_temporaryDownloadPath)
        return;
    std::error_code ignored;
    std::filesystem::remove(*m_temporaryDownloadPath, ignored);
    m_temporaryDownloadPath.reset();
}

// Connection events

void FtHTTPFetcher::applyConnectionLimits(plat::URLConnection& connection) const
{
    // The body limit is the file limit when saving to disk and the memory limit otherwise. The
    // caller's load duration wins. In-memory fetches keep the connection's own limit. A file
    // download gets at least the time needed to fill its maximum length at
    // kMinimumDownloadBytesPerSecond.
    connection.setMaximumBodyLength(m_downloadFile ? m_maximumDownloadFileLength : m_maximumBodyLength);
    if (m_maximumLoadDuration) {
        connection.setMaximumLoadDuration(*m_maximumLoadDuration);
        return;
    }
    if (!m_downloadFile)
        return;
    const double connectionsOwn = plat::URLConnection::loadDurationLimit(*m_request, std::nullopt);
    // A connection with no limit of its own, or an unlimited file length (negative), gets a
    // duration of 0.
    if (connectionsOwn <= 0 || m_maximumDownloadFileLength < 0) {
        connection.setMaximumLoadDuration(0);
        return;
    }
    // A limit of 1,000,000 bytes gives 1,000,000 divided by the rate in seconds. That is used only
    // when it is longer than the connection's own limit.
    const double filling = double(m_maximumDownloadFileLength) / kMinimumDownloadBytesPerSecond;
    connection.setMaximumLoadDuration(std::max(connectionsOwn, filling));
}

std::optional<URLRequest> FtHTTPFetcher::willSendRequest(plat::URLConnection&, const URLRequest& request,
    const std::shared_ptr<plat::URLResponse>& redirectResponse)
{
    // Only redirects are rewritten; the first send, and anything without URLs, passes as proposed.
    if (!redirectResponse || !m_request || !m_request->url() || !request.url())
        return request;
    auto self = shared_from_this();
    // Cookies set by the redirect reply are stored before addCookiesToRequest picks cookies for
    // the new URL below.
    handleCookiesForResponse(*redirectResponse);

    const plat::URL& currentURL = *m_request->url();
    const plat::URL& proposedURL = *request.url();
    // Never down from https; up from http when the server says so.
    std::string scheme = currentURL.scheme();
    // An https page redirected to http keeps https, with the proposed host and path; an http page
    // redirected to https takes https.
    if (plat::equalsIgnoringAsciiCase(scheme, "http") && plat::equalsIgnoringAsciiCase(proposedURL.scheme(), "https"))
        scheme = proposedURL.scheme();
    auto newURL = plat::URL::create(scheme + ":" + proposedURL.resourceSpecifier());
    if (!newURL)
        return request;

    // Starts from the fetcher's own request, so its method, body and headers carry over. Each
    // header the proposal names is removed and then added with the proposal's value, so it
    // replaces the old one.
    URLRequest next = *m_request;
    next.setURL(*newURL);
    plat::HTTPHeaderFields headers = next.allHTTPHeaderFields();
    for (const auto& [name, value] : request.allHTTPHeaderFields().entries())
        headers.remove(name);
    for (const auto& [name, value] : request.allHTTPHeaderFields().entries())
        headers.add(name, value);
    next.setAllHTTPHeaderFields(std::move(headers));
    // The history's validator stood for the old URL's body.
    if (m_historyIfNoneMatch && next.valueForHTTPHeaderField("If-None-Match") == m_historyIfNoneMatch)
        next.setValue(std::nullopt, "If-None-Match");
    // Credentials meant for one server are not handed to another.
    if (!sameHostAndPort(currentURL, *newURL))
        next.setValue(std::nullopt, "Authorization");
    addCookiesToRequest(next);

    // The redirect reply is logged as a step of its own. The new request then becomes the one that
    // later redirects and retries start from.
    m_response = redirectResponse;
    logFetchWithError(std::nullopt);
    m_request = std::make_shared<URLRequest>(next);
    return next;
}

bool FtHTTPFetcher::didReceiveAuthenticationChallenge(plat::URLConnection& connection,
    const std::shared_ptr<plat::AuthenticationChallenge>& challenge)
{
    auto self = shared_from_this();
    auto sender = challenge->sender();
    // Up to three attempts. A proxy challenge uses the proxy credential when one is set; all
    // others use the plain credential.
    if (sender && challenge->previousFailureCount() < 3) {
        const std::optional<plat::URLCredential>& answer
            = challenge->protectionSpace().isProxy() && m_proxyCredential ? m_proxyCredential : m_credential;
        if (answer) {
            sender->useCredential(*answer, *challenge);
            return true;
        }
    }

    Error error(kErrorDomain, kErrorAuthenticationChallengeFailed,
        plat::Dictionary { { "challenge", describeChallenge(*challenge) } });
    // The connection reports the cancel as a failure of its own; this
    // error is the one that counts.
    m_isCancellingChallenge = true;
    if (sender)
        sender->cancelAuthenticationChallenge(*challenge);
    else
        connection.cancel();
    m_isCancellingChallenge = false;
    // Treated like any connection failure, so a retry policy may still try again.
    handleConnectionFailure(error);
    return true;
}

void FtHTTPFetcher::didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response)
{
    auto self = shared_from_this();
    // Each new response starts the body over, so data from an earlier reply is not mixed in.
    if (m_downloadedData)
        m_downloadedData->clear();
    if (m_downloadFile)
        m_downloadFile->truncate(nullptr);
    m_downloadedLength = 0;
    m_response = response;
    if (response)
        handleCookiesForResponse(*response);
}

void FtHTTPFetcher::didReceiveData(plat::URLConnection& connection, const Data& data)
{
    auto self = shared_from_this();
    if (m_downloadFile) {
        Error writeError;
        if (!m_downloadFile->write(data, &writeError)) {
            // Nothing more can be kept: end the load here.
            connection.cancel();
            // Reported in kStatusDomain with code kErrorFileWriteFailed and the write error's
            // text.
            handleConnectionFailure(Error::withDescription(kStatusDomain, kErrorFileWriteFailed,
                std::strerror(int(writeError.code))));
            return;
        }
        m_downloadedLength = m_downloadFile->offset();
    } else {
        if (!m_downloadedData)
            m_downloadedData = Data {};
        m_downloadedData->insert(m_downloadedData->end(), data.begin(), data.end());
        m_downloadedLength = m_downloadedData->size();
    }

    // Both callbacks get the in-memory buffer, which stays unset for file downloads; a selector
    // also needs its delegate.
    if (m_receivedDataSelector && m_delegate) {
        auto selector = m_receivedDataSelector;
        selector(*this, m_downloadedData);
    }
    if (auto block = m_receivedDataBlock)
        block(m_downloadedData);
}

void FtHTTPFetcher::didSendBodyData(plat::URLConnection&, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
    std::int64_t totalBytesExpectedToWrite)
{
    auto self = shared_from_this();
    invokeSentDataCallback(sentDataSelector(), m_delegate, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
    if (auto block = m_sentDataBlock)
        block(bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
}

void FtHTTPFetcher::didFinishLoading(plat::URLConnection&)
{
    auto self = shared_from_this();
    // Marks the connection as ended, so stop does not cancel it.
    m_hasConnectionEnded = true;
    if (m_fetchHistory && m_request) {
        // A file download's body is never remembered; its history entry is removed instead.
        if (m_downloadFile)
            m_fetchHistory->removeCachedDataForRequest(*m_request);
        else
            m_fetchHistory->updateFetchHistoryWithRequest(*m_request, m_response, m_downloadedData);
    }
    logFetchWithError(std::nullopt);
    // A 304 may come back here as a 200, filled from the history.
    int status = statusAfterHandlingNotModifiedError();
    sendStopNotificationIfNeeded();

    std::optional<Error> error;
    // Casting to unsigned makes any negative status count as a failure; 0 (no HTTP response)
    // counts as success.
    if (unsigned(status) >= 300) {
        if (shouldRetryNowForStatus(status, std::nullopt)) {
            beginRetryTimer();
            return;
        }
        error = statusError(status);
    } else if (m_downloadPath) {
        // A successful download is moved into place. A failed move becomes the error, but the
        // callbacks still run.
        error = moveDownloadIntoPlace();
    }
    invokeFetchCallbacksWithData(m_downloadedData, error);
    stopFetchReleasingCallbacks(shouldReleaseCallbacksUponCompletion());
}

void FtHTTPFetcher::didFailWithError(plat::URLConnection&, const Error& error)
{
    // Ignores failures that arrive after stop has cleared the connection, and the one the
    // challenge path causes by cancelling.
    if (!m_connection || m_isCancellingChallenge)
        return;
    auto self = shared_from_this();
    handleConnectionFailure(error);
}

void FtHTTPFetcher::handleConnectionFailure(const Error& error)
{
    auto self = shared_from_this();
    m_hasConnectionEnded = true;
    logFetchWithError(error);
    sendStopNotificationIfNeeded();
    // Status 0 here, so only the error decides whether to retry.
    if (shouldRetryNowForStatus(0, error)) {
        beginRetryTimer();
        return;
    }
    invokeFetchCallbacksWithData(std::nullopt, error);
    stopFetchReleasingCallbacks(true);
}

int FtHTTPFetcher::statusAfterHandlingNotModifiedError()
{
    int status = statusCode();
    // A 304 becomes a 200 only when the history caches bodies and still has this one; otherwise it
    // stays at 304 and is reported as a status error.
    if (status != 304 || !m_fetchHistory || !m_request || !m_fetchHistory->shouldCacheETaggedData())
        return status;
    auto cached = m_fetchHistory->cachedDataForRequest(*m_request);
    if (!cached)
        return status;
    status = 200;
    if (m_downloadFile) {
        // Rewrites the file from the start; a failed rewrite returns kErrorFileWriteFailed in
        // place of the status.
        if (!m_downloadFile->replaceContents(*cached, nullptr))
            status = kErrorFileWriteFailed;
        m_downloadedLength = m_downloadFile->offset();
    } else {
        m_downloadedData = std::move(*cached);
        m_downloadedLength = m_downloadedData->size();
    }
    return status;
}

Error FtHTTPFetcher::statusError(int status) const
{
    plat::Dictionary userInfo;
    // The body of a failed reply travels in userInfo under "data"; an empty or unset body is left
    // out.
    if (m_downloadedData && !m_downloadedData->empty())
        userInfo.set("data", *m_downloadedData);
    return Error(kStatusDomain, status, std::move(userInfo));
}

std::optional<Error> FtHTTPFetcher::moveDownloadIntoPlace()
{
    if (!m_downloadFile || !m_temporaryDownloadPath)
        return std::nullopt;
    // Closed before moving. On failure the path is kept, so removeTemporaryDownloadFile deletes
    // the file later.
    m_downloadFile->close();
    Error error;
    if (!FtDownloadFile::moveIntoPlace(*m_temporaryDownloadPath, *m_downloadPath, &error))
        return error;
    m_downloadFile.reset();
    m_temporaryDownloadPath.reset();
    return std::nullopt;
}

int FtHTTPFetcher::statusCode() const
{
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(m_response);
    return http ? http->statusCode() : 0;
}

std::optional<plat::HTTPHeaderFields> FtHTTPFetcher::responseHeaders() const
{
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(m_response);
    if (!http)
        return std::nullopt;
    return http->allHeaderFields();
}

// Callbacks

void FtHTTPFetcher::invokeFetchCallback(const FinishedSelector& selector, const Delegate& target,
    const std::optional<Data>& data, const std::optional<Error>& error)
{
    // A selector is called only while its delegate is set.
    if (selector && target)
        selector(*this, data, error);
}

void FtHTTPFetcher::invokeSentDataCallback(const SentDataSelector& selector, const Delegate& target,
    std::int64_t bytesSent, std::int64_t totalBytesSent, std::int64_t totalBytesExpected)
{
    if (selector && target)
        selector(*this, bytesSent, totalBytesSent, totalBytesExpected);
}

bool FtHTTPFetcher::invokeRetryCallback(const RetrySelector& selector, const Delegate& target, bool willRetry,
    const Error& error)
{
    if (selector && target)
        return selector(*this, willRetry, error);
    // Without a selector, the proposed answer stands.
    return willRetry;
}

void FtHTTPFetcher::invokeFetchCallbacksWithData(const std::optional<Data>& data, const std::optional<Error>& error)
{
    auto self = shared_from_this();
    // Copies: a callback may stop the fetch, which releases the originals.
    FinishedSelector selector = m_finishedSelector;
    Delegate target = m_delegate;
    CompletionHandler block = m_completionBlock;
    invokeFetchCallback(selector, target, data, error);
    // The selector is called before the block.
    if (block)
        block(data, error);
}

void FtHTTPFetcher::releaseCallbacks()
{
    // The selectors stay set, but with the delegate gone every selector call is skipped.
    m_delegate.reset();
    m_completionBlock = nullptr;
    m_sentDataBlock = nullptr;
    m_receivedDataBlock = nullptr;
    m_retryBlock = nullptr;
}

// Retry policy

void FtHTTPFetcher::setRetryEnabled(bool flag)
{
    // Enabling resets the policy: a random minimum between 1 and 2 s, a factor of 2, and a maximum
    // chosen at the next begin. Enabling again while already on keeps the settings.
    if (flag && !m_isRetryEnabled) {
        setMinRetryInterval(0);
        m_maxRetryInterval = -1;
        m_retryFactor = 2.0;
        m_lastRetryInterval = 0;
    }
    m_isRetryEnabled = flag;
}

void FtHTTPFetcher::setMinRetryInterval(double seconds)
{
    if (seconds > 0) {
        m_minRetryInterval = seconds;
        return;
    }
    std::uint32_t random = std::random_device {}();
    // The low 16 bits divided by 65535 give a fraction from 0 to 1, so the minimum lies from 1.0
    // to 2.0 s.
    m_minRetryInterval = 1.0 + double(random & 0xFFFF) / 65535.0;
}

double FtHTTPFetcher::nextRetryInterval() const
{
    // With a minimum of 1.5, a factor of 2 and a maximum of 60, the intervals run 1.5, 3, 6, 12,
    // 24, 48, and then 60.
    return std::max(m_minRetryInterval, std::min(m_lastRetryInterval * m_retryFactor, m_maxRetryInterval));
}

bool FtHTTPFetcher::isRetryError(const Error& error) const
{
    if (error.domain == kStatusDomain)
        return error.code == 408 || error.code == 503 || error.code == 504;
    if (error.domain == plat::URLError::kDomain)
        return error.code == plat::URLError::kTimedOut || error.code == plat::URLError::kNetworkConnectionLost;
    return false;
}

bool FtHTTPFetcher::shouldRetryNowForStatus(int status, const std::optional<Error>& error)
{
    bool hasPrimedRefresh = false;
    // Only one refresh per fetch, and only for a 401 when the authorizer says the next signing
    // will fetch a fresh token.
    if (m_authorizer && !m_hasAttemptedAuthRefresh && status == 401) {
        if (m_authorizer->primeForRefresh().value_or(false)) {
            m_hasAttemptedAuthRefresh = true;
            hasPrimedRefresh = true;
            // The stale signature must go, or the retry would carry it again
            // instead of the refreshed token.
            if (m_request)
                m_request->setValue(std::nullopt, "Authorization");
        }
    }
    // Retries stop once the next interval reaches the maximum. In the example above, after 48 s
    // the next interval is 60, which is not below 60, so there is no further retry.
    bool mayRetry = m_isRetryEnabled && nextRetryInterval() < m_maxRetryInterval;
    if (!mayRetry && !hasPrimedRefresh)
        return false;

    Error reason = error ? *error : statusError(status);
    // A primed refresh always proposes a retry, even with retry off. Otherwise only timeouts, lost
    // connections and the statuses 408, 503 and 504 do. The delegate's selector, and then the
    // block, may overrule.
    bool willRetry = hasPrimedRefresh || isRetryError(reason);
    willRetry = invokeRetryCallback(m_retrySelector, m_delegate, willRetry, reason);
    if (auto block = m_retryBlock)
        willRetry = block(willRetry, reason);
    return willRetry;
}

void FtHTTPFetcher::beginRetryTimer()
{
    // Keeps the wait within the maximum.
    primeRetryTimerWithNewTimeInterval(std::min(nextRetryInterval(), m_maxRetryInterval));
}

void FtHTTPFetcher::primeRetryTimerWithNewTimeInterval(double seconds)
{
    destroyRetryTimer();
    m_lastRetryInterval = seconds;
    std::weak_ptr<FtHTTPFetcher> weakSelf = shared_from_this();
    // The timer holds only a weak pointer; m_selfWhileFetching, still set during the wait, keeps
    // the fetcher alive.
    m_retryTimer = plat::Timer::scheduled(std::max(seconds, 0.0), false, [weakSelf](plat::Timer&) {
        if (auto self = weakSelf.lock())
            self->retryTimerFired();
    });
    plat::NotificationCenter::defaultCenter().post(kRetryDelayStartedNotification, this);
}

void FtHTTPFetcher::retryTimerFired()
{
    auto self = shared_from_this();
    destroyRetryTimer();
    // Counted before the attempt, so callbacks during the retry see the new count.
    ++m_retryCount;
    retryFetch();
}

void FtHTTPFetcher::destroyRetryTimer()
{
    if (!m_retryTimer)
        return;
    m_retryTimer->invalidate();
    m_retryTimer.reset();
    plat::NotificationCenter::defaultCenter().post(kRetryDelayStoppedNotification, this);
}

void FtHTTPFetcher::retryFetch()
{
    auto self = shared_from_this();
    // Stops without releasing the callbacks, then runs the whole begin path again, which may be
    // delayed by the service and signed once more.
    stopFetchReleasingCallbacks(false);
    beginFetchMayDelay(true, true);
}

// Cookies

void FtHTTPFetcher::setCookieStorageMethod(CookieStorageMethod method)
{
    m_cookieStorageMethod = method;
    // Only System lets the platform handle cookies; with a jar, this class adds and stores them
    // itself.
    if (m_request)
        m_request->setHTTPShouldHandleCookies(method == CookieStorageMethod::System);
    switch (method) {
    case CookieStorageMethod::Static:
        m_cookieStorage = staticCookieStorage();
        break;
    case CookieStorageMethod::FetchHistory:
        // FetchHistory without a history leaves no jar, so no cookies are handled at all.
        m_cookieStorage = m_fetchHistory ? m_fetchHistory->cookieStorage() : nullptr;
        break;
    case CookieStorageMethod::System:
    case CookieStorageMethod::None:
        m_cookieStorage = nullptr;
        break;
    }
}

void FtHTTPFetcher::setFetchHistory(std::shared_ptr<FtHTTPFetchHistoryProtocol> history)
{
    m_fetchHistory = std::move(history);
    // A history switches cookies to its jar. Removing the history falls back to the static jar
    // only if the history's jar was in use.
    if (m_fetchHistory)
        setCookieStorageMethod(CookieStorageMethod::FetchHistory);
    else if (m_cookieStorageMethod == CookieStorageMethod::FetchHistory)
        setCookieStorageMethod(CookieStorageMethod::Static);
}

void FtHTTPFetcher::addCookiesToRequest(URLRequest& request)
{
    if (!usesOwnJar(m_cookieStorageMethod) || !m_cookieStorage || !request.url())
        return;

    // What the jar added for an earlier URL (or attempt) goes; the caller's
    // own cookies stay.
    auto current = request.valueForHTTPHeaderField("Cookie");
    // Suppose the caller sets "a=1" and the jar adds "b=2", so "a=1; b=2" is remembered. On the
    // next attempt the header still matches, so "a=1" is restored as the caller's part. A header
    // the caller changed since then is taken as the caller's own.
    if (!m_jarCookieHeader || current != m_jarCookieHeader)
        m_callerCookieHeader = current;
    request.setValue(m_callerCookieHeader, "Cookie");
    m_jarCookieHeader.reset();

    auto cookies = m_cookieStorage->cookiesForURL(*request.url());
    if (cookies.empty())
        return;
    // Several cookies become one header value, which is appended to the caller's with "; ".
    auto jarValue = plat::HTTPCookie::requestHeaderFieldsWithCookies(cookies).value("Cookie");
    if (!jarValue)
        return;
    request.setValue(m_callerCookieHeader ? *m_callerCookieHeader + "; " + *jarValue : *jarValue, "Cookie");
    m_jarCookieHeader = request.valueForHTTPHeaderField("Cookie");
}

void FtHTTPFetcher::handleCookiesForResponse(const plat::URLResponse& response)
{
    if (!usesOwnJar(m_cookieStorageMethod) || !m_cookieStorage)
        return;
    auto http = dynamic_cast<const plat::HTTPURLResponse*>(&response);
    if (!http || http->allHeaderFields().empty())
        return;
    // Cookies are parsed for the response's URL, so their default domain and path come from it.
    auto cookies = plat::HTTPCookie::cookiesWithResponseHeaderFields(http->allHeaderFields(), http->url());
    if (!cookies.empty())
        m_cookieStorage->setCookies(cookies);
}

// Properties

void FtHTTPFetcher::setProperty(std::any value, const std::string& key)
{
    // An empty std::any removes the key.
    if (value.has_value())
        m_properties[key] = std::move(value);
    else
        m_properties.erase(key);
}

std::any FtHTTPFetcher::propertyForKey(const std::string& key) const
{
    auto found = m_properties.find(key);
    return found == m_properties.end() ? std::any {} : found->second;
}

void FtHTTPFetcher::addPropertiesFromDictionary(const Properties& properties)
{
    for (const auto& [key, value] : properties)
        m_properties[key] = value;
}

void FtHTTPFetcher::setCommentWithFormat(const char* format, ...)
{
    // A null format clears the comment.
    if (!format) {
        m_comment.reset();
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    m_comment = plat::vformat(format, arguments);
    va_end(arguments);
}

// Traffic log

void FtHTTPFetcher::logFetchWithError(const std::optional<Error>& error)
{
    FtHTTPFetcherLogging::logFetchWithError(*this, error);
}

void FtHTTPFetcher::setupStreamLogging()
{
    FtHTTPFetcherLogging::setupStreamLogging(*this);
}

std::optional<Data> FtHTTPFetcher::loggedStreamData() const
{
    std::lock_guard lock(m_loggedStreamDataMutex);
    return m_loggedStreamData;
}

void FtHTTPFetcher::setLoggedStreamData(std::optional<Data> data)
{
    std::lock_guard lock(m_loggedStreamDataMutex);
    m_loggedStreamData = std::move(data);
}

void FtHTTPFetcher::inputStreamReadIntoBuffer(const std::uint8_t* buffer, std::size_t length)
{
    std::lock_guard lock(m_loggedStreamDataMutex);
    if (!m_loggedStreamData)
        m_loggedStreamData = Data {};
    // Appends under the same lock that the accessors take.
    m_loggedStreamData->insert(m_loggedStreamData->end(), buffer, buffer + length);
}

std::string FtHTTPFetcher::description() const
{
    std::string url = m_request && m_request->url() ? m_request->url()->absoluteString() : "(null)";
    // A fetcher without a request or URL shows "(null)".
    return plat::format("FtHTTPFetcher %p (%s)", static_cast<const void*>(this), url.c_str());
}
