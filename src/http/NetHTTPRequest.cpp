#include "src/http/NetHTTPRequest.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Locale.hpp"
#include "platform/core/TextEncoding.hpp"
#include "platform/core/Log.hpp"
#include "platform/net/FileInputStream.hpp"
#include "platform/net/FileOutputStream.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/ProxySettings.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "src/http/NetInputStream.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using plat::StreamEvent;

// ---- class-level state ----

namespace {

struct ClassState {
    std::recursive_mutex poolLock;
    std::int64_t connectionCounter { 0 };
    std::int64_t requestCounter { 0 };
    std::size_t scheduledStreamCount { 0 };

    std::mutex defaultsMutex;
    double defaultTimeOutSeconds { 10 };
    std::optional<std::string> defaultUserAgent;
    bool defaultUserAgentMade { false };

    std::recursive_mutex cookieStoreLock;
    std::vector<plat::HTTPCookie> sessionCookies;

    std::mutex credentialStoreLock;
    std::vector<NetSessionCredentials> sessionCredentials;
    std::vector<NetSessionCredentials> sessionProxyCredentials;

    NetCacheDelegate* defaultCache { nullptr };
    bool updatesActivityIndicator { true };
};

ClassState& classState()
{
    static ClassState* shared = new ClassState;
    return *shared;
}

plat::Error readyError(NetHTTPRequestErrorCode code)
{
    switch (code) {
    case NetRequestTimedOutErrorType: return netRequestError(code, "The request timed out");
    case NetAuthenticationErrorType: return netRequestError(code, "Authentication needed");
    case NetRequestCancelledErrorType: return netRequestError(code, "The request was cancelled");
    case NetUnableToCreateRequestErrorType: return netRequestError(code, "Unable to create request (bad url?)");
    case NetTooMuchRedirectionErrorType:
        return netRequestError(code, "The request failed because it redirected too many times");
    default: return netRequestError(code, "");
    }
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "Content-Length" is a decimal count: anything else is not a length.
std::optional<std::uint64_t> decimalLength(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (start == std::string::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = start; i <= end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        std::uint64_t digit = std::uint64_t(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

plat::Dictionary headerDictionary(const plat::HTTPHeaderFields& fields)
{
    plat::Dictionary dictionary;
    for (auto& [name, value] : fields.entries()) {
        if (auto* existing = dictionary.find(name); existing && existing->stringIf())
            *existing = plat::Value(*existing->stringIf() + ", " + value);
        else
            dictionary.set(name, plat::Value(value));
    }
    return dictionary;
}

bool sameOrigin(const plat::URL& a, const plat::URL& b)
{
    return lowercased(a.scheme()) == lowercased(b.scheme()) && lowercased(a.host().value_or("")) == lowercased(b.host().value_or(""))
        && a.port() == b.port();
}

}

// A pooled connection: one request uses it at a time.
struct NetHTTPRequest::ConnectionRecord {
    std::int64_t id { 0 };
    std::string host;
    int port { 0 };
    std::string scheme;
    std::optional<std::int64_t> request;
    std::shared_ptr<plat::HTTPReadStream> stream;
    std::optional<double> expires;
};

// Hands the read stream's events to the request on the thread it runs on.
class NetHTTPRequest::StreamEvents : public plat::StreamDelegate {
public:
    explicit StreamEvents(std::weak_ptr<NetHTTPRequest> request) : m_request(std::move(request)) { }
    void handleEvent(plat::Stream& stream, StreamEvent event) override
    {
        if (auto request = m_request.lock()) {
            std::unique_lock lock(request->m_cancelledLock);
            // Events of a stream the request has let go are stale.
            if (request->m_readStream.get() == &stream)
                request->handleNetworkEvent(event);
        }
    }

private:
    std::weak_ptr<NetHTTPRequest> m_request;
};

std::vector<std::shared_ptr<NetHTTPRequest::ConnectionRecord>>& NetHTTPRequest::connectionRecords()
{
    static auto* list = new std::vector<std::shared_ptr<NetHTTPRequest::ConnectionRecord>>;
    return *list;
}

// ---- creation ----

NetHTTPRequest::NetHTTPRequest(std::optional<plat::URL> url)
    : m_url(std::move(url))
{
    m_runLoopMode = plat::kDefaultRunLoopMode;
    m_timeOutSeconds = defaultTimeOutSeconds();
    m_downloadCache = defaultCache();
}

NetHTTPRequest::~NetHTTPRequest()
{
    stopStatusTimer();
    if (m_readStream)
        m_readStream->close();
    // Files the request made for its body are its own.
    if (m_didCreateTemporaryPostDataFile && m_postBodyFilePath) {
        std::error_code ec;
        fs::remove(*m_postBodyFilePath, ec);
    }
    if (m_compressedPostBodyFilePath) {
        std::error_code ec;
        fs::remove(*m_compressedPostBodyFilePath, ec);
    }
    releaseBlocksOnMainThread();
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::requestWithURL(std::optional<plat::URL> url)
{
    return std::shared_ptr<NetHTTPRequest>(new NetHTTPRequest(std::move(url)));
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::requestWithURL(std::optional<plat::URL> url, NetCacheDelegate* cache,
    int cachePolicy)
{
    auto request = requestWithURL(std::move(url));
    request->setDownloadCache(cache);
    request->setCachePolicy(cachePolicy);
    return request;
}

// ---- class services ----

double NetHTTPRequest::defaultTimeOutSeconds()
{
    std::lock_guard lock(classState().defaultsMutex);
    return classState().defaultTimeOutSeconds;
}

void NetHTTPRequest::setDefaultTimeOutSeconds(double seconds)
{
    std::lock_guard lock(classState().defaultsMutex);
    classState().defaultTimeOutSeconds = seconds;
}

namespace {

// "Name version (model; system version; locale)" from the main bundle; none
// without a name.
std::optional<std::string> makeDefaultUserAgent()
{
    auto& bundle = plat::Bundle::main();
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (auto* value = bundle.objectForInfoDictionaryKey(key).stringIf(); value && !value->empty())
            return *value;
        return std::nullopt;
    };
    auto name = text("CFBundleDisplayName");
    if (!name)
        name = text("CFBundleName");
    if (!name)
        return std::nullopt;
    // The name's UTF-8 bytes read back as ISO Latin 1, as the platform did.
    std::string latin1Name;
    for (unsigned char c : *name) {
        if (c < 0x80) {
            latin1Name += char(c);
        } else {
            latin1Name += char(0xC0 | (c >> 6));
            latin1Name += char(0x80 | (c & 0x3F));
        }
    }
    auto shortVersion = text("CFBundleShortVersionString");
    auto buildVersion = text("CFBundleVersion");
    std::string version = shortVersion ? *shortVersion : buildVersion.value_or("");
    if (shortVersion && buildVersion && *shortVersion != *buildVersion)
        version = *shortVersion + " rv:" + *buildVersion;
    auto& device = plat::Device::currentDevice();
    return plat::format("%s %s (%s; %s %s; %s)", latin1Name.c_str(), version.c_str(), device.model().c_str(),
        device.systemName().c_str(), device.systemVersion().c_str(), plat::Locale::currentLocaleIdentifier().c_str());
}

}

std::optional<std::string> NetHTTPRequest::defaultUserAgentString()
{
    std::lock_guard lock(classState().defaultsMutex);
    if (!classState().defaultUserAgentMade) {
        classState().defaultUserAgent = makeDefaultUserAgent();
        classState().defaultUserAgentMade = true;
    }
    return classState().defaultUserAgent;
}

void NetHTTPRequest::setDefaultUserAgentString(std::optional<std::string> userAgent)
{
    std::lock_guard lock(classState().defaultsMutex);
    classState().defaultUserAgent = std::move(userAgent);
    classState().defaultUserAgentMade = true;
}

std::vector<plat::HTTPCookie> NetHTTPRequest::sessionCookies()
{
    std::lock_guard lock(classState().cookieStoreLock);
    return classState().sessionCookies;
}

void NetHTTPRequest::setSessionCookies(std::vector<plat::HTTPCookie> cookies)
{
    std::lock_guard lock(classState().cookieStoreLock);
    auto storage = plat::HTTPCookieStorage::sharedStorage();
    for (auto& cookie : classState().sessionCookies)
        storage->deleteCookie(cookie);
    classState().sessionCookies = std::move(cookies);
}

void NetHTTPRequest::addSessionCookie(const plat::HTTPCookie& cookie)
{
    std::lock_guard lock(classState().cookieStoreLock);
    auto& list = classState().sessionCookies;
    auto same = std::find_if(list.begin(), list.end(), [&](const plat::HTTPCookie& stored) {
        return stored.domain() == cookie.domain() && stored.path() == cookie.path() && stored.name() == cookie.name();
    });
    if (same != list.end())
        list.erase(same);
    list.push_back(cookie);
}

void NetHTTPRequest::parseMimeType(std::string* mimeType, unsigned* encoding, const std::string& contentType)
{
    if (contentType.empty())
        return;
    auto trim = [](std::string text) {
        std::size_t start = text.find_first_not_of(" \t\r\n");
        std::size_t end = text.find_last_not_of(" \t\r\n");
        return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
    };
    std::size_t semicolon = contentType.find(';');
    if (mimeType)
        *mimeType = trim(contentType.substr(0, semicolon));
    if (semicolon == std::string::npos || !encoding)
        return;
    std::size_t charset = contentType.find("charset=", semicolon);
    if (charset == std::string::npos)
        return;
    std::string name = lowercased(trim(contentType.substr(charset + 8, contentType.find(';', charset) - charset - 8)));
    if (!name.empty() && name.front() == '"' && name.back() == '"' && name.size() >= 2)
        name = name.substr(1, name.size() - 2);
    if (auto known = plat::TextEncoding::encodingForIANAName(name))
        *encoding = *known;
}

void NetHTTPRequest::setDefaultCache(NetCacheDelegate* cache)
{
    std::lock_guard lock(classState().defaultsMutex);
    classState().defaultCache = cache;
}

NetCacheDelegate* NetHTTPRequest::defaultCache()
{
    std::lock_guard lock(classState().defaultsMutex);
    return classState().defaultCache;
}

void NetHTTPRequest::clearSession()
{
    {
        // Proxy credentials stay: the proxy is the machine's, not the session's.
        std::lock_guard lock(classState().credentialStoreLock);
        classState().sessionCredentials.clear();
    }
    setSessionCookies({});
    if (auto* cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(0);
}

// ---- session credentials ----

namespace {

void storeRecord(std::vector<NetSessionCredentials>& store, NetSessionCredentials record)
{
    auto same = std::find_if(store.begin(), store.end(),
        [&](const NetSessionCredentials& held) { return held.credentials == record.credentials; });
    if (same != store.end())
        store.erase(same);
    store.push_back(std::move(record));
}

void removeRecord(std::vector<NetSessionCredentials>& store, const std::shared_ptr<const plat::URLCredential>& credentials)
{
    auto same = std::find_if(store.begin(), store.end(),
        [&](const NetSessionCredentials& held) { return held.credentials == credentials; });
    if (same != store.end())
        store.erase(same);
}

}

std::vector<NetSessionCredentials> NetHTTPRequest::sessionCredentialsStore()
{
    std::lock_guard lock(classState().credentialStoreLock);
    return classState().sessionCredentials;
}

std::vector<NetSessionCredentials> NetHTTPRequest::sessionProxyCredentialsStore()
{
    std::lock_guard lock(classState().credentialStoreLock);
    return classState().sessionProxyCredentials;
}

void NetHTTPRequest::storeAuthenticationCredentialsInSessionStore(NetSessionCredentials record)
{
    std::lock_guard lock(classState().credentialStoreLock);
    storeRecord(classState().sessionCredentials, std::move(record));
}

void NetHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(NetSessionCredentials record)
{
    std::lock_guard lock(classState().credentialStoreLock);
    storeRecord(classState().sessionProxyCredentials, std::move(record));
}

void NetHTTPRequest::removeAuthenticationCredentialsFromSessionStore(
    const std::shared_ptr<const plat::URLCredential>& credentials)
{
    std::lock_guard lock(classState().credentialStoreLock);
    removeRecord(classState().sessionCredentials, credentials);
}

void NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(
    const std::shared_ptr<const plat::URLCredential>& credentials)
{
    std::lock_guard lock(classState().credentialStoreLock);
    removeRecord(classState().sessionProxyCredentials, credentials);
}

std::optional<NetSessionCredentials> NetHTTPRequest::findSessionAuthenticationCredentials() const
{
    auto requestURL = url();
    if (!requestURL)
        return std::nullopt;
    auto realm = authenticationRealm();
    auto user = username();
    auto pass = password();
    auto sameOrigin = [&](const plat::URL& other) {
        return lowercased(other.scheme()) == lowercased(requestURL->scheme()) && other.host() == requestURL->host()
            && other.port() == requestURL->port();
    };
    std::lock_guard lock(classState().credentialStoreLock);
    const NetSessionCredentials* close = nullptr;
    for (auto& record : classState().sessionCredentials) {
        if (!record.url || !record.credentials)
            continue;
        bool exact = *record.url == *requestURL;
        if (!exact && (close || !sameOrigin(*record.url)))
            continue;
        if (realm && record.authenticationRealm != realm)
            continue;
        if (user && pass && (record.credentials->user() != *user || record.credentials->password() != *pass))
            continue;
        if (exact)
            return record;
        close = &record;
    }
    if (close)
        return *close;
    return std::nullopt;
}

std::optional<NetSessionCredentials> NetHTTPRequest::findSessionProxyAuthenticationCredentials() const
{
    auto host = proxyHost();
    int port = proxyPort();
    std::lock_guard lock(classState().credentialStoreLock);
    for (auto& record : classState().sessionProxyCredentials)
        if (record.host == host && record.port == port)
            return record;
    return std::nullopt;
}

std::recursive_mutex& NetHTTPRequest::connectionPoolLock()
{
    return classState().poolLock;
}

void NetHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool updates)
{
    std::lock_guard lock(classState().poolLock);
    classState().updatesActivityIndicator = updates;
}

void NetHTTPRequest::showNetworkActivityIndicator()
{
    plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
}

void NetHTTPRequest::hideNetworkActivityIndicator()
{
    plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void NetHTTPRequest::hideNetworkActivityIndicatorAfterDelay()
{
    auto timer = plat::Timer::create(kActivityIndicatorHideDelay, false,
        [](plat::Timer&) { hideNetworkActivityIndicatorIfNeeeded(); });
    plat::RunLoop::main().addTimer(timer);
}

void NetHTTPRequest::hideNetworkActivityIndicatorIfNeeeded()
{
    std::lock_guard lock(classState().poolLock);
    if (classState().scheduledStreamCount == 0)
        hideNetworkActivityIndicator();
}

bool NetHTTPRequest::isNetworkInUse()
{
    std::lock_guard lock(classState().poolLock);
    return classState().scheduledStreamCount > 0;
}

void NetHTTPRequest::expirePersistentConnections()
{
    std::lock_guard lock(classState().poolLock);
    double now = plat::Clock::now();
    std::erase_if(connectionRecords(), [&](const std::shared_ptr<ConnectionRecord>& record) {
        if (record->request || !record->expires || *record->expires > now)
            return false;
        if (record->stream)
            record->stream->close();
        return true;
    });
}

std::size_t NetHTTPRequest::connectionPoolSize()
{
    std::lock_guard lock(classState().poolLock);
    return connectionRecords().size();
}

std::int64_t NetHTTPRequest::connectionID() const
{
    std::lock_guard lock(classState().poolLock);
    return m_connectionInfo ? m_connectionInfo->id : 0;
}

plat::OperationQueue& NetHTTPRequest::sharedQueue()
{
    static auto* queue = new plat::OperationQueue(4);
    return *queue;
}

plat::RunLoop& NetHTTPRequest::requestThreadRunLoop()
{
    static plat::RunLoop* loop = [] {
        std::promise<plat::RunLoop*> made;
        auto future = made.get_future();
        std::thread([&made] {
            plat::RunLoop& own = plat::RunLoop::current();
            made.set_value(&own);
            for (;;)
                own.run();
        }).detach();
        return future.get();
    }();
    return *loop;
}

// ---- guarded properties ----

std::optional<plat::URL> NetHTTPRequest::url() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_url;
}

void NetHTTPRequest::setURL(std::optional<plat::URL> url)
{
    std::lock_guard lock(m_cancelledLock);
    if (url == m_url)
        return;
    m_url = std::move(url);
    m_message.reset();
    m_redirectURL.reset();
}

std::string NetHTTPRequest::requestMethod() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_requestMethod;
}

void NetHTTPRequest::setRequestMethod(std::string method)
{
    std::lock_guard lock(m_cancelledLock);
    if (method == m_requestMethod)
        return;
    m_requestMethod = std::move(method);
    bool hasBody = (m_postBody && !m_postBody->empty()) || m_postBodyFilePath;
    if (m_requestMethod == "POST" || m_requestMethod == "PUT" || hasBody)
        setShouldAttemptPersistentConnection(false);
}

std::optional<plat::URL> NetHTTPRequest::originalURL() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_originalURL;
}

std::optional<plat::URL> NetHTTPRequest::redirectURL() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_redirectURL;
}

std::shared_ptr<NetHTTPRequestDelegate> NetHTTPRequest::delegate() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_delegate.lock();
}

void NetHTTPRequest::setDelegate(std::weak_ptr<NetHTTPRequestDelegate> delegate)
{
    std::lock_guard lock(m_cancelledLock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<NetRequestQueueDelegate> NetHTTPRequest::queue() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_queue;
}

void NetHTTPRequest::setQueue(std::shared_ptr<NetRequestQueueDelegate> queue)
{
    std::lock_guard lock(m_cancelledLock);
    m_queue = std::move(queue);
}

std::shared_ptr<NetProgressDelegate> NetHTTPRequest::uploadProgressDelegate() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_uploadProgressDelegate.lock();
}

void NetHTTPRequest::setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    std::lock_guard lock(m_cancelledLock);
    m_uploadProgressDelegate = std::move(delegate);
}

std::shared_ptr<NetProgressDelegate> NetHTTPRequest::downloadProgressDelegate() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_downloadProgressDelegate.lock();
}

void NetHTTPRequest::setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    std::lock_guard lock(m_cancelledLock);
    m_downloadProgressDelegate = std::move(delegate);
}

#define NET_BLOCK_SETTER(Setter, Type, field)                                                                          \
    void NetHTTPRequest::Setter(Type block)                                                                            \
    {                                                                                                                  \
        Type previous;                                                                                                 \
        {                                                                                                              \
            std::lock_guard lock(m_propertyMutex);                                                                     \
            previous = std::move(m_blocks.field);                                                                      \
            m_blocks.field = std::move(block);                                                                         \
        }                                                                                                              \
    }
NET_BLOCK_SETTER(setStartedBlock, Block, started)
NET_BLOCK_SETTER(setHeadersReceivedBlock, HeadersBlock, headersReceived)
NET_BLOCK_SETTER(setCompletionBlock, Block, completion)
NET_BLOCK_SETTER(setFailedBlock, Block, failure)
NET_BLOCK_SETTER(setBytesReceivedBlock, ProgressBlock, bytesReceived)
NET_BLOCK_SETTER(setBytesSentBlock, ProgressBlock, bytesSent)
NET_BLOCK_SETTER(setDownloadSizeIncrementedBlock, SizeBlock, downloadSizeIncremented)
NET_BLOCK_SETTER(setUploadSizeIncrementedBlock, SizeBlock, uploadSizeIncremented)
NET_BLOCK_SETTER(setDataReceivedBlock, DataBlock, dataReceived)
NET_BLOCK_SETTER(setAuthenticationNeededBlock, Block, authenticationNeeded)
NET_BLOCK_SETTER(setProxyAuthenticationNeededBlock, Block, proxyAuthenticationNeeded)
NET_BLOCK_SETTER(setRequestRedirectedBlock, Block, requestRedirected)
#undef NET_BLOCK_SETTER

void NetHTTPRequest::releaseBlocksOnMainThread()
{
    auto held = std::make_shared<Blocks>();
    {
        std::lock_guard lock(m_propertyMutex);
        *held = std::move(m_blocks);
        m_blocks = {};
    }
    // What the blocks captured is let go on the main thread.
    if (plat::RunLoop::isMainThread())
        held.reset();
    else
        plat::RunLoop::main().post([held]() mutable { held.reset(); });
}

// ---- running ----

void NetHTTPRequest::startAsynchronous()
{
    sharedQueue().addOperation(std::static_pointer_cast<NetHTTPRequest>(shared_from_this()));
}

void NetHTTPRequest::start()
{
    m_inProgress = true;
    didChangeValueForKey("isExecuting");
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    plat::RunLoop& loop = requestThreadRunLoop();
    loop.post([self, &loop] {
        {
            std::lock_guard lock(self->m_cancelledLock);
            self->m_runLoop = &loop;
        }
        self->runMain();
    });
}

void NetHTTPRequest::startSynchronous()
{
    m_isSynchronous = true;
    setRunLoopMode(kSynchronousRunLoopMode);
    m_inProgress = true;
    if (!isCancelled() && !complete()) {
        {
            std::lock_guard lock(m_cancelledLock);
            m_runLoop = &plat::RunLoop::current();
        }
        runMain();
        while (!complete())
            plat::RunLoop::current().runOnce(0.05);
    }
    m_inProgress = false;
}

void NetHTTPRequest::beginBackgroundTaskIfNeeded()
{
    if (!plat::Device::currentDevice().isMultitaskingSupported() || !shouldContinueWhenAppEntersBackground()
        || m_backgroundTask->load() != plat::Application::kBackgroundTaskInvalid)
        return;
    std::weak_ptr<NetHTTPRequest> weakSelf = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    auto held = m_backgroundTask;
    auto task = plat::Application::sharedApplication().beginBackgroundTaskWithExpirationHandler([weakSelf, held] {
        auto expire = [weakSelf, held] {
            auto task = held->exchange(plat::Application::kBackgroundTaskInvalid);
            if (task == plat::Application::kBackgroundTaskInvalid)
                return;
            plat::Application::sharedApplication().endBackgroundTask(task);
            if (auto self = weakSelf.lock())
                self->cancel();
        };
        // Ended before the handler returns, so the task is not taken as overrun.
        if (plat::RunLoop::isMainThread())
            expire();
        else
            plat::RunLoop::main().post(std::move(expire));
    });
    // The handler may already have run (the time was up): it found nothing to end.
    held->store(task);
}

void NetHTTPRequest::endBackgroundTaskIfHeld()
{
    if (!plat::Device::currentDevice().isMultitaskingSupported() || !shouldContinueWhenAppEntersBackground())
        return;
    auto held = m_backgroundTask;
    performOnMainThread([held] {
        auto task = held->exchange(plat::Application::kBackgroundTaskInvalid);
        if (task != plat::Application::kBackgroundTaskInvalid)
            plat::Application::sharedApplication().endBackgroundTask(task);
    });
}

void NetHTTPRequest::runMain()
{
    std::lock_guard lock(m_cancelledLock);
    try {
        beginBackgroundTaskIfNeeded();
        if (error()) {
            setComplete(true);
            markAsFinished();
            return;
        }
        setComplete(false);
        setDidUseCachedResponse(false);
        // What an earlier attempt (a redirect) received says nothing about
        // this URL's stored copy.
        setResponseHeaders(std::nullopt);
        setResponseStatusCode(0);
        if (!m_url) {
            failWithError(readyError(NetUnableToCreateRequestErrorType));
            return;
        }
        buildPostBody();
        if (error())
            return;
        if (m_requestMethod != "GET")
            setDownloadCache(nullptr);

        std::string scheme = lowercased(m_url->scheme());
        if ((scheme != "http" && scheme != "https") || !m_url->host() || m_url->host()->empty()) {
            failWithError(readyError(NetUnableToCreateRequestErrorType));
            return;
        }
        m_message = plat::URLRequest(*m_url);
        m_message->setHTTPMethod(m_requestMethod);

        buildRequestHeaders();
        if (error())
            return;

        if (auto* cache = downloadCache()) {
            if (cachePolicy() == 0)
                setCachePolicy(cache->defaultCachePolicy().value_or(0));
            if (cache->canUseCachedDataForRequest(*this)) {
                useDataFromCache();
                return;
            }
            if ((cachePolicy() & (4 | 8)) != 0) {
                if (auto headers = cache->cachedResponseHeadersForURL(*m_url)) {
                    // Stored names are spelled as the server sent them.
                    plat::HTTPHeaderFields stored;
                    for (auto& [name, value] : *headers)
                        if (auto* text = value.stringIf())
                            stored.add(name, *text);
                    if (auto etag = stored.value("Etag"))
                        addRequestHeader("If-None-Match", *etag);
                    if (auto modified = stored.value("Last-Modified"))
                        addRequestHeader("If-Modified-Since", *modified);
                }
            }
        }

        auto headers = requestHeaders();
        for (auto& [name, value] : headers.entries())
            m_message->setValue(value, name);
        applyAuthorizationHeader();

        if (configureProxies())
            startRequest();
    } catch (const std::exception& exception) {
        plat::Error underlying(kNetHTTPRequestErrorDomain, NetUnhandledExceptionError,
            plat::Dictionary { { plat::Error::kLocalizedDescriptionKey, plat::Value("std::exception") },
                { plat::Error::kLocalizedFailureReasonKey, plat::Value(std::string(exception.what())) } });
        plat::Error error(kNetHTTPRequestErrorDomain, NetUnhandledExceptionError,
            plat::Dictionary { { plat::Error::kLocalizedDescriptionKey, plat::Value("std::exception") },
                { plat::Error::kLocalizedFailureReasonKey, plat::Value(std::string(exception.what())) },
                { plat::Error::kUnderlyingErrorKey,
                    plat::Value(plat::Dictionary { { "domain", plat::Value(underlying.domain) },
                        { "code", plat::Value(underlying.code) } }) } });
        failWithError(error);
    }
}

void NetHTTPRequest::cancel()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    requestThreadRunLoop().post([self] { self->cancelOnRequestThread(); });
}

void NetHTTPRequest::cancelOnRequestThread()
{
    std::lock_guard lock(m_cancelledLock);
    if (m_cancelled || complete())
        return;
    failWithError(readyError(NetRequestCancelledErrorType));
    setComplete(true);
    cancelLoad();
    auto keep = shared_from_this();
    m_cancelled = true;
    didChangeValueForKey("isCancelled");
}

void NetHTTPRequest::clearDelegatesAndCancel()
{
    {
        std::lock_guard lock(m_cancelledLock);
        m_delegate.reset();
        m_queue.reset();
        m_uploadProgressDelegate.reset();
        m_downloadProgressDelegate.reset();
        releaseBlocksOnMainThread();
    }
    cancel();
}

void NetHTTPRequest::markAsFinished()
{
    auto keep = shared_from_this();
    m_message.reset();
    m_requestAuthentication.reset();
    m_proxyAuthentication.reset();
    bool wasInProgress = m_inProgress.exchange(false);
    m_finished = true;
    if (wasInProgress)
        didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
    endBackgroundTaskIfHeld();
}

void NetHTTPRequest::failWithError(const plat::Error& failure)
{
    setComplete(true);
    if (failure.code != NetAuthenticationErrorType && failure.code != NetTooMuchRedirectionErrorType) {
        {
            std::lock_guard lock(classState().poolLock);
            if (m_connectionInfo) {
                m_connectionInfo->request.reset();
                std::erase(connectionRecords(), m_connectionInfo);
            }
            m_connectionInfo.reset();
        }
        destroyReadStream();
    }
    if (connectionCanBeReused() && m_connectionInfo) {
        std::lock_guard lock(classState().poolLock);
        m_connectionInfo->expires = plat::Clock::now() + persistentConnectionTimeoutSeconds();
    }
    if (m_cancelled || error())
        return;
    // A cancelled request stays cancelled, whatever the cache holds.
    if (auto* cache = downloadCache(); cache && failure.code != NetRequestCancelledErrorType && (cachePolicy() & 64)
        && m_url && cache->canUseCachedDataForRequest(*this) && cache->cachedResponseHeadersForURL(*m_url)
        && cache->pathToCachedResponseDataForURL(*m_url)) {
        useDataFromCache();
        return;
    }
    setError(failure);
    // A HEAD request made for another one fails that one instead.
    if (auto main = mainRequest()) {
        main->setError(failure);
        main->reportFailure();
    } else {
        reportFailure();
    }
    if (m_inProgress)
        markAsFinished();
}

// ---- reporting, always on the main thread ----

void NetHTTPRequest::performOnMainThread(std::function<void()> task)
{
    if (plat::RunLoop::isMainThread())
        task();
    else
        plat::RunLoop::main().post(std::move(task));
}

// A script request reports its end where it runs: the request waiting for
// the script continues on that thread.
void NetHTTPRequest::performReport(std::function<void()> task)
{
    if (isPACFileRequest())
        task();
    else
        performOnMainThread(std::move(task));
}

void NetHTTPRequest::requestStarted()
{
    // A HEAD request made for another one is silent.
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self] {
        if (auto delegate = self->delegate())
            delegate->requestStarted(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.started;
        }
        if (block)
            block();
        if (auto queue = self->queue())
            queue->requestStarted(*self);
    });
}

void NetHTTPRequest::requestRedirected()
{
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self] {
        if (auto delegate = self->delegate())
            delegate->requestRedirected(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.requestRedirected;
        }
        if (block)
            block();
    });
}

void NetHTTPRequest::requestReceivedResponseHeaders(const plat::Dictionary& headers)
{
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, headers] {
        if (auto delegate = self->delegate())
            delegate->requestDidReceiveResponseHeaders(*self, headers);
        HeadersBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.headersReceived;
        }
        if (block)
            block(headers);
        if (auto queue = self->queue())
            queue->requestDidReceiveResponseHeaders(*self, headers);
    });
}

void NetHTTPRequest::requestWillRedirectToURL(const plat::URL& target)
{
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, target] {
        if (auto delegate = self->delegate())
            delegate->requestWillRedirectToURL(*self, target);
        if (auto queue = self->queue())
            queue->requestWillRedirectToURL(*self, target);
    });
}

void NetHTTPRequest::requestFinished()
{
    if (error() || mainRequest())
        return;
    reportFinished();
}

void NetHTTPRequest::reportFinished()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performReport([self] {
        if (auto delegate = self->delegate())
            delegate->requestFinished(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.completion;
        }
        if (block)
            block();
        if (auto queue = self->queue())
            queue->requestFinished(*self);
    });
}

void NetHTTPRequest::reportFailure()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performReport([self] {
        if (auto delegate = self->delegate())
            delegate->requestFailed(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.failure;
        }
        if (block)
            block();
        if (auto queue = self->queue())
            queue->requestFailed(*self);
    });
}

void NetHTTPRequest::passOnReceivedData(const plat::Data& data)
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, data] {
        if (auto delegate = self->delegate())
            delegate->requestDidReceiveData(*self, data);
        DataBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.dataReceived;
        }
        if (block)
            block(data);
    });
}

void NetHTTPRequest::incrementDownloadSizeBy(std::int64_t amount)
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, amount] {
        if (auto queue = self->queue())
            queue->requestIncrementDownloadSizeBy(*self, amount);
        if (auto progress = self->downloadProgressDelegate())
            progress->requestIncrementDownloadSizeBy(*self, amount);
        SizeBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.downloadSizeIncremented;
        }
        if (block)
            block(amount);
    });
}

void NetHTTPRequest::incrementUploadSizeBy(std::int64_t amount)
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, amount] {
        if (auto queue = self->queue())
            queue->requestIncrementUploadSizeBy(*self, amount);
        if (auto progress = self->uploadProgressDelegate())
            progress->requestIncrementUploadSizeBy(*self, amount);
        SizeBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.uploadSizeIncremented;
        }
        if (block)
            block(amount);
    });
}

void NetHTTPRequest::updateProgressIndicator(ProgressIndicator which, std::uint64_t progress, std::uint64_t total)
{
    // An empty total has no meaningful ratio.
    if (total == 0)
        return;
    auto ratio = static_cast<float>(double(progress) / double(total));
    std::lock_guard lock(m_progressIndicatorLock);
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, which, ratio] {
        // Read again here: an indicator cleared meanwhile is not called.
        auto indicator
            = which == ProgressIndicator::upload ? self->uploadProgressDelegate() : self->downloadProgressDelegate();
        if (indicator)
            indicator->setProgress(ratio);
    });
}

void NetHTTPRequest::updateProgressIndicators()
{
    // A HEAD request made for another request reports nothing of its own.
    if (mainRequest())
        return;
    if (!showAccurateProgress() && !(complete() && !m_updatedProgress))
        return;
    updateUploadProgress();
    updateDownloadProgress();
}

void NetHTTPRequest::updateDownloadProgress()
{
    if (!m_headersRead || m_needsRedirect)
        return;
    if (contentLength() == 0 && !complete())
        return;
    std::uint64_t soFar = totalBytesRead() + partialDownloadSize();
    std::int64_t step = 1;
    if (showAccurateProgress() && contentLength() > 0)
        step = std::int64_t(soFar) - std::int64_t(m_lastBytesRead);
    else
        m_updatedProgress = true;
    if (step == 0)
        return;
    std::uint64_t total = contentLength() + partialDownloadSize();
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, step, total] {
        if (auto queue = self->queue())
            queue->requestDidReceiveBytes(*self, step);
        if (auto progress = self->downloadProgressDelegate())
            progress->requestDidReceiveBytes(*self, step);
        ProgressBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.bytesReceived;
        }
        if (block)
            block(std::uint64_t(step), total);
    });
    updateProgressIndicator(ProgressIndicator::download, soFar, total);
    m_lastBytesRead = soFar;
}

void NetHTTPRequest::updateUploadProgress()
{
    if (m_cancelled)
        return;
    std::uint64_t sent = totalBytesSent();
    if (sent == 0)
        return;
    std::uint64_t length = postLength();
    // The first count short of the whole body is the platform's send
    // buffer: it is written at once and says nothing about the network.
    if (m_uploadBufferSize == 0 && sent != length) {
        m_uploadBufferSize = sent;
        incrementUploadSizeBy(-std::int64_t(sent));
    }
    std::int64_t step = 1;
    if (showAccurateProgress()) {
        if (sent != length && m_lastBytesSent == 0)
            return;
        step = std::int64_t(sent) - std::int64_t(m_lastBytesSent);
    } else {
        m_updatedProgress = true;
    }
    if (step == 0)
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, step, length] {
        if (auto queue = self->queue())
            queue->requestDidSendBytes(*self, step);
        if (auto progress = self->uploadProgressDelegate())
            progress->requestDidSendBytes(*self, step);
        ProgressBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.bytesSent;
        }
        if (block)
            block(std::uint64_t(step), length);
    });
    std::uint64_t buffer = std::min(m_uploadBufferSize, length);
    updateProgressIndicator(ProgressIndicator::upload, sent > buffer ? sent - buffer : 0, length - buffer);
}

void NetHTTPRequest::removeUploadProgressSoFar()
{
    std::int64_t step = -std::int64_t(totalBytesSent());
    std::uint64_t length = postLength();
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, step, length] {
        if (auto queue = self->queue())
            queue->requestDidSendBytes(*self, step);
        if (auto progress = self->uploadProgressDelegate())
            progress->requestDidSendBytes(*self, step);
        ProgressBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.bytesSent;
        }
        // The block's step is unsigned; it carries the withdrawal as the
        // two's complement of the amount.
        if (block)
            block(std::uint64_t(step), length);
    });
    updateProgressIndicator(ProgressIndicator::upload, 0, length);
}

// ---- building the message ----

void NetHTTPRequest::addRequestHeader(const std::string& name, const std::string& value)
{
    std::lock_guard lock(m_propertyMutex);
    m_requestHeaders.set(name, value);
}

fs::path NetHTTPRequest::newTemporaryPath()
{
    // An owner-only folder, and a file made there by mkstemp: nobody else
    // can read a body or guess its name.
    fs::path folder = plat::temporaryDirectory() / "NetHTTPRequest";
    ::mkdir(folder.c_str(), 0700);
    std::string pattern = (folder / "request-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0)
        ::close(fd);
    return pattern;
}

void NetHTTPRequest::setupPostBody()
{
    if (shouldStreamPostDataFromDisk()) {
        if (!postBodyFilePath()) {
            setPostBodyFilePath(newTemporaryPath());
            setDidCreateTemporaryPostDataFile(true);
        }
        if (!m_postBodyWriteStream) {
            m_postBodyWriteStream = plat::FileOutputStream::toFile(*postBodyFilePath(), false);
            m_postBodyWriteStream->open();
        }
    } else {
        std::lock_guard lock(m_propertyMutex);
        if (!m_postBody)
            m_postBody = plat::Data();
    }
}

void NetHTTPRequest::appendPostData(const plat::Data& data)
{
    setupPostBody();
    if (data.empty())
        return;
    if (shouldStreamPostDataFromDisk()) {
        m_postBodyWriteStream->write(data.data(), data.size());
    } else {
        std::lock_guard lock(m_propertyMutex);
        m_postBody->insert(m_postBody->end(), data.begin(), data.end());
    }
}

void NetHTTPRequest::appendPostDataFromFile(const fs::path& path)
{
    setupPostBody();
    plat::FileInputStream input(path);
    input.open();
    std::vector<std::uint8_t> buffer(NetDataCompressor::kFileChunkSize);
    for (;;) {
        std::int64_t count = input.read(buffer.data(), buffer.size());
        if (count < 0) {
            // A body missing part of its file must never go out as complete.
            failWithError(netRequestError(NetFileManagementError,
                plat::format("Failed to read file at path '%s'", path.c_str()), input.error()));
            return;
        }
        if (count == 0)
            break;
        appendPostData(plat::Data(buffer.begin(), buffer.begin() + count));
    }
    input.close();
}

void NetHTTPRequest::buildPostBody()
{
    if (m_haveBuiltPostBody)
        return;
    if (shouldStreamPostDataFromDisk() && postBodyFilePath()) {
        if (m_postBodyWriteStream) {
            m_postBodyWriteStream->close();
            m_postBodyWriteStream.reset();
        }
        fs::path bodyPath = *postBodyFilePath();
        if (shouldCompressRequestBody() && !m_compressedPostBodyFilePath) {
            fs::path compressed = newTemporaryPath();
            plat::Error compressionError;
            if (!NetDataCompressor::compressDataFromFile(bodyPath, compressed, &compressionError)) {
                std::error_code ec;
                fs::remove(compressed, ec);
                failWithError(compressionError);
                return;
            }
            m_compressedPostBodyFilePath = compressed;
        }
        if (m_compressedPostBodyFilePath)
            bodyPath = *m_compressedPostBodyFilePath;
        std::error_code ec;
        auto size = fs::file_size(bodyPath, ec);
        if (ec) {
            failWithError(netRequestError(NetFileManagementError,
                plat::format("Failed to get attributes for file at path '%s'", bodyPath.c_str()),
                plat::posixError(ec.value(), bodyPath)));
            return;
        }
        setPostLength(size);
    } else if (auto body = postBody(); body && !body->empty()) {
        if (shouldCompressRequestBody()) {
            plat::Error compressionError;
            m_compressedPostBody = NetDataCompressor::compressData(*body, &compressionError);
            if (!m_compressedPostBody) {
                failWithError(compressionError);
                return;
            }
            setPostLength(m_compressedPostBody->size());
        } else {
            setPostLength(body->size());
        }
    }
    if (postLength() > 0) {
        if (m_requestMethod == "GET" || m_requestMethod == "DELETE" || m_requestMethod == "HEAD")
            setRequestMethod("POST");
        addRequestHeader("Content-Length", plat::format("%llu", static_cast<unsigned long long>(postLength())));
    }
    m_haveBuiltPostBody = true;
}

void NetHTTPRequest::applyCookieHeader()
{
    if (useCookiePersistence()) {
        auto stored = plat::HTTPCookieStorage::sharedStorage()->cookiesForURL(*m_url);
        std::lock_guard lock(m_propertyMutex);
        m_requestCookies.insert(m_requestCookies.end(), stored.begin(), stored.end());
    }
    auto cookies = requestCookies();
    if (cookies.empty())
        return;
    std::string header;
    for (auto& cookie : cookies) {
        if (!header.empty())
            header += "; ";
        header += cookie.name() + "=" + cookie.value();
    }
    addRequestHeader("Cookie", header);
}

void NetHTTPRequest::buildRequestHeaders()
{
    if (m_haveBuiltRequestHeaders)
        return;
    applyCookieHeader();
    if (!requestHeaders().contains("User-Agent")) {
        if (auto agent = userAgentString())
            addRequestHeader("User-Agent", *agent);
        else if (auto fallback = defaultUserAgentString())
            addRequestHeader("User-Agent", *fallback);
    }
    if (allowCompressedResponse())
        addRequestHeader("Accept-Encoding", "gzip");
    if (shouldCompressRequestBody())
        addRequestHeader("Content-Encoding", "gzip");
    updatePartialDownloadSize();
    m_sentRange = false;
    if (partialDownloadSize() > 0) {
        addRequestHeader("Range", plat::format("bytes=%llu-", static_cast<unsigned long long>(partialDownloadSize())));
        m_sentRange = true;
    }
    m_haveBuiltRequestHeaders = true;
}

void NetHTTPRequest::updatePartialDownloadSize()
{
    auto temporary = temporaryFileDownloadPath();
    if (!allowResumeForFileDownloads() || !downloadDestinationPath() || !temporary)
        return;
    std::error_code ec;
    if (!fs::exists(*temporary, ec))
        return;
    auto size = fs::file_size(*temporary, ec);
    if (ec) {
        failWithError(netRequestError(NetFileManagementError,
            plat::format("Failed to get attributes for file at path '%s'", temporary->c_str()),
            plat::posixError(ec.value(), *temporary)));
        return;
    }
    setPartialDownloadSize(size);
}

// ---- sending ----

void NetHTTPRequest::startRequest()
{
    if (m_cancelled)
        return;
    requestStarted();

    m_downloadComplete = false;
    m_headersRead = false;
    setComplete(false);
    setTotalBytesRead(0);
    m_lastBytesRead = 0;
    if (redirectCount() == 0)
        m_originalURL = m_url;
    if (m_lastBytesSent > 0)
        removeUploadProgressSoFar();
    m_lastBytesSent = 0;
    setContentLength(0);
    setResponseHeaders(std::nullopt);
    if (!downloadDestinationPath())
        setRawResponseData(plat::Data());
    m_readStreamIsScheduled = false;
    m_connectionCanBeReused = false;

    plat::URLRequest message = *m_message;
    std::shared_ptr<plat::InputStream> body;
    if (shouldStreamPostDataFromDisk() && postBodyFilePath() && fs::exists(*postBodyFilePath())) {
        fs::path path = m_compressedPostBodyFilePath && fs::exists(*m_compressedPostBodyFilePath)
            ? *m_compressedPostBodyFilePath
            : *postBodyFilePath();
        body = NetInputStream::inputStreamWithFileAtPath(path, this);
    } else if (auto plain = postBody(); plain && !plain->empty()) {
        body = NetInputStream::inputStreamWithData(
            shouldCompressRequestBody() && m_compressedPostBody ? *m_compressedPostBody : *plain, this);
    }
    if (body) {
        message.setHTTPBodyStream(body);
        m_postBodyReadStream = body;
    }

    plat::CurlTransfer::Options options;
    options.decodeContent = false;
    options.useHTTPVersionOne = useHTTPVersionOne();
    options.validatesCertificateChain = validatesSecureCertificate();
    options.clientIdentityPEM = clientCertificateIdentity();
    options.attemptPersistentConnection = shouldAttemptPersistentConnection();
    if (auto host = proxyHost(); host && !host->empty() && proxyPort() > 0) {
        std::string type = proxyType().value_or("HTTP");
        if (lowercased(type).find("socks") != std::string::npos)
            options.proxyKind = plat::CurlTransfer::ProxyKind::SOCKS;
        else if (lowercased(m_url->scheme()) == "https")
            options.proxyKind = plat::CurlTransfer::ProxyKind::HTTPS;
        else
            options.proxyKind = plat::CurlTransfer::ProxyKind::HTTP;
        options.proxyHost = *host;
        options.proxyPort = proxyPort();
    }
    auto stream = std::make_shared<plat::HTTPReadStream>(message, options);

    std::shared_ptr<plat::HTTPReadStream> oldStream;
    expirePersistentConnections();
    {
        std::lock_guard lock(classState().poolLock);
        auto host = m_url->host();
        if (!host || host->empty() || m_url->scheme().empty()) {
            m_connectionInfo.reset();
            setShouldAttemptPersistentConnection(false);
        }
        if (shouldAttemptPersistentConnection()) {
            std::string scheme = lowercased(m_url->scheme());
            int port = m_url->port().value_or(0);
            auto matches = [&](const ConnectionRecord& record) {
                return record.host == *host && record.scheme == scheme && record.port == port;
            };
            if (m_connectionInfo) {
                if (!matches(*m_connectionInfo)) {
                    m_connectionInfo.reset();
                } else if (m_connectionInfo->expires && *m_connectionInfo->expires <= plat::Clock::now()) {
                    std::erase(connectionRecords(), m_connectionInfo);
                    m_connectionInfo.reset();
                } else if (m_connectionInfo->request && m_connectionInfo->request != m_requestID) {
                    m_connectionInfo.reset();
                }
            }
            if (!m_connectionInfo) {
                for (auto& record : connectionRecords()) {
                    if (!record->request && matches(*record))
                        m_connectionInfo = record; // the last match wins
                }
            }
            if (m_connectionInfo)
                oldStream = m_connectionInfo->stream;
            if (!m_connectionInfo) {
                m_connectionInfo = std::make_shared<ConnectionRecord>();
                m_connectionInfo->id = ++classState().connectionCounter;
                m_connectionInfo->host = *host;
                m_connectionInfo->port = port;
                m_connectionInfo->scheme = scheme;
                connectionRecords().push_back(m_connectionInfo);
            }
            if (!requestID())
                setRequestID(++classState().requestCounter);
            m_connectionInfo->request = requestID();
            m_connectionInfo->stream = stream;
            stream->setProperty(plat::Value(m_connectionInfo->id), "NetStreamID");
        }
    }

    m_readStream = stream;
    m_streamEvents = std::make_shared<StreamEvents>(std::static_pointer_cast<NetHTTPRequest>(shared_from_this()));
    stream->setDelegate(m_streamEvents);
    auto resume = NetBandwidthThrottle::resumeReadingAt();
    if (!NetBandwidthThrottle::isBandwidthThrottled() || !resume || *resume <= plat::Clock::now())
        scheduleReadStream();
    stream->open();
    if (oldStream && oldStream != stream)
        oldStream->close();
    if (!stream->exchangeStarted()) {
        setConnectionCanBeReused(false);
        destroyReadStream();
        failWithError(netRequestError(NetInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
        return;
    }
    if (shouldResetUploadProgress()) {
        if (postLength() > 0)
            incrementUploadSizeBy(showAccurateProgress() ? std::int64_t(postLength()) : 1);
        updateProgressIndicator(ProgressIndicator::upload, 0, 1);
    }
    if (shouldResetDownloadProgress() && partialDownloadSize() == 0)
        updateProgressIndicator(ProgressIndicator::download, 0, 1);

    m_lastActivityTime = plat::Clock::now();
    startStatusTimer();
}

void NetHTTPRequest::startStatusTimer()
{
    stopStatusTimer();
    std::weak_ptr<NetHTTPRequest> weakSelf = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    m_statusTimer = plat::Timer::create(kStatusTimerInterval, true, [weakSelf](plat::Timer& timer) {
        auto self = weakSelf.lock();
        if (!self) {
            timer.invalidate();
            return;
        }
        self->checkRequestStatus();
        if (!self->m_inProgress)
            timer.invalidate();
    });
    (m_runLoop ? *m_runLoop : plat::RunLoop::current()).addTimer(m_statusTimer);
}

void NetHTTPRequest::stopStatusTimer()
{
    if (m_statusTimer) {
        m_statusTimer->invalidate();
        m_statusTimer.reset();
    }
}

void NetHTTPRequest::scheduleReadStream()
{
    if (!m_readStream || m_readStreamIsScheduled)
        return;
    {
        std::lock_guard lock(classState().poolLock);
        if (++classState().scheduledStreamCount == 1 && classState().updatesActivityIndicator)
            performOnMainThread([] { showNetworkActivityIndicator(); });
    }
    m_lastActivityTime = plat::Clock::now();
    m_readStream->scheduleInRunLoop(m_runLoop ? *m_runLoop : plat::RunLoop::current(), m_runLoopMode);
    m_readStreamIsScheduled = true;
}

void NetHTTPRequest::unscheduleReadStream()
{
    if (!m_readStream || !m_readStreamIsScheduled)
        return;
    {
        std::lock_guard lock(classState().poolLock);
        if (--classState().scheduledStreamCount == 0 && classState().updatesActivityIndicator)
            performOnMainThread([] { hideNetworkActivityIndicatorAfterDelay(); });
    }
    m_readStream->removeFromRunLoop(m_runLoop ? *m_runLoop : plat::RunLoop::current(), m_runLoopMode);
    m_readStreamIsScheduled = false;
}

void NetHTTPRequest::destroyReadStream()
{
    if (!m_readStream)
        return;
    unscheduleReadStream();
    // A finished exchange leaves its connection to the network layer's
    // pool; closing only stops an exchange still under way.
    m_readStream->setDelegate({});
    m_readStream->close();
    m_readStream.reset();
}

void NetHTTPRequest::performThrottling()
{
    if (!m_readStream)
        return;
    NetBandwidthThrottle::measureBandwidthUsage();
    if (NetBandwidthThrottle::isBandwidthThrottled()) {
        auto resume = NetBandwidthThrottle::resumeReadingAt();
        if (resume && *resume > plat::Clock::now())
            unscheduleReadStream();
        else
            scheduleReadStream();
    } else {
        scheduleReadStream();
    }
}

bool NetHTTPRequest::shouldTimeOut() const
{
    if (!m_readStream || !m_readStreamIsScheduled || !m_lastActivityTime)
        return false;
    double limit = timeOutSeconds();
    double idle = plat::Clock::now() - *m_lastActivityTime;
    if (limit <= 0 || idle <= limit)
        return false;
    if (postLength() == 0)
        return true;
    if (m_uploadBufferSize > 0 && totalBytesSent() > m_uploadBufferSize)
        return true;
    // The first buffer of an upload is not tracked, so the rule is looser there.
    return idle > limit * 1.5;
}

void NetHTTPRequest::checkRequestStatus()
{
    std::unique_lock lock(m_cancelledLock);
    if (m_cancelled || complete())
        return;
    performThrottling();
    if (shouldTimeOut()) {
        if (retryCount() < numberOfTimesToRetryOnTimeout()) {
            updatePartialDownloadSize();
            if (partialDownloadSize() > 0 && m_message) {
                m_message->setValue(plat::format("bytes=%llu-", static_cast<unsigned long long>(partialDownloadSize())),
                    "Range");
                m_sentRange = true;
            }
            setRetryCount(retryCount() + 1);
            // The stalled exchange is abandoned and its connection with it.
            {
                std::lock_guard poolLock(classState().poolLock);
                if (m_connectionInfo) {
                    m_connectionInfo->request.reset();
                    std::erase(connectionRecords(), m_connectionInfo);
                    m_connectionInfo.reset();
                }
            }
            if (m_fileDownloadOutputStream) {
                m_fileDownloadOutputStream->close();
                m_fileDownloadOutputStream.reset();
            }
            destroyReadStream();
            startRequest();
            return;
        }
        failWithError(readyError(NetRequestTimedOutErrorType));
        cancelLoad();
        setComplete(true);
        return;
    }
    if (m_readStream && postLength() > 0) {
        m_lastBytesSent = totalBytesSent();
        auto written = static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_readStream->requestBytesWritten()));
        setTotalBytesSent(written);
        if (written > m_lastBytesSent) {
            m_lastActivityTime = plat::Clock::now();
            NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(written - m_lastBytesSent);
        }
    }
    updateProgressIndicators();
}

bool NetHTTPRequest::removeFileAtPath(const fs::path& path, plat::Error* error)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return true;
    if (fs::remove(path, ec) && !ec)
        return true;
    if (error)
        *error = netRequestError(NetFileManagementError,
            plat::format("Failed to delete file at path '%s'", path.c_str()), plat::posixError(ec.value(), path));
    return false;
}

bool NetHTTPRequest::removeTemporaryFile(std::optional<fs::path> path)
{
    if (!path)
        return true;
    plat::Error removalError;
    if (!removeFileAtPath(*path, &removalError)) {
        failWithError(removalError);
        return false;
    }
    return true;
}

void NetHTTPRequest::cancelLoad()
{
    stopFetchingPACFile();
    destroyReadStream();
    if (m_postBodyReadStream) {
        m_postBodyReadStream->close();
        m_postBodyReadStream.reset();
    }
    if (!downloadDestinationPath()) {
        if (!complete())
            setRawResponseData(std::nullopt);
    } else {
        for (auto* stream : { &m_fileDownloadOutputStream, &m_inflatedFileDownloadOutputStream }) {
            if (*stream) {
                (*stream)->close();
                stream->reset();
            }
        }
        if (!complete()) {
            if (!allowResumeForFileDownloads() && removeTemporaryFile(temporaryFileDownloadPath()))
                setTemporaryFileDownloadPath(std::nullopt);
            if (removeTemporaryFile(temporaryUncompressedDataDownloadPath()))
                setTemporaryUncompressedDataDownloadPath(std::nullopt);
        }
    }
    if (!authenticationNeeded() && !willRetryRequest()) {
        if (didCreateTemporaryPostDataFile() && removeTemporaryFile(postBodyFilePath())) {
            setPostBodyFilePath(std::nullopt);
            setDidCreateTemporaryPostDataFile(false);
        }
        if (m_compressedPostBodyFilePath && removeTemporaryFile(m_compressedPostBodyFilePath))
            m_compressedPostBodyFilePath.reset();
    }
}

// ---- reading the reply ----

bool NetHTTPRequest::isResponseCompressed() const
{
    auto headers = responseHeaders();
    if (!headers)
        return false;
    auto encoding = headers->value("Content-Encoding");
    return encoding && lowercased(*encoding).find("gzip") != std::string::npos;
}

std::optional<plat::Data> NetHTTPRequest::responseData() const
{
    auto raw = rawResponseData();
    if (raw && isResponseCompressed() && shouldWaitToInflateCompressedResponses()) {
        if (raw->empty())
            return raw;
        return NetDataDecompressor::uncompressData(*raw, nullptr);
    }
    return raw;
}

std::optional<std::string> NetHTTPRequest::responseString() const
{
    auto data = responseData();
    if (!data)
        return std::nullopt;
    return plat::TextEncoding::decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()),
        responseEncoding());
}

void NetHTTPRequest::handleNetworkEvent(StreamEvent event)
{
    std::unique_lock lock(m_cancelledLock);
    if (complete() || m_cancelled)
        return;
    auto keep = shared_from_this();
    switch (event) {
    case StreamEvent::EndEncountered: handleStreamComplete(); break;
    case StreamEvent::ErrorOccurred: handleStreamError(); break;
    case StreamEvent::HasBytesAvailable: handleBytesAvailable(); break;
    default: break;
    }
    performThrottling();
    if (!m_downloadComplete)
        return;
    if (m_needsRedirect) {
        if (!willAskDelegateToConfirmRedirect())
            performRedirect();
    } else if (authenticationNeeded() && !error()) {
        attemptToApplyCredentialsAndResume();
    }
}

void NetHTTPRequest::readResponseHeaders()
{
    setAuthenticationNeeded(0);
    auto head = m_readStream ? m_readStream->responseHead() : std::nullopt;
    if (!head)
        return;
    m_headersRead = true;
    setResponseHeaders(head->fields);
    setResponseStatusCode(head->statusCode);
    setResponseStatusMessage(head->statusLine);

    if (auto* cache = downloadCache(); cache && cache->canUseCachedDataForRequest(*this)) {
        cache->updateExpiryForRequest(*this, secondsToCache());
        useDataFromCache();
        return;
    }

    if (head->statusCode == 401)
        setAuthenticationNeeded(1);
    else if (head->statusCode == 407)
        setAuthenticationNeeded(2);
    else
        storeCredentialsPresentedUnchallenged();

    unsigned encoding = defaultResponseEncoding();
    if (auto contentType = head->fields.value("Content-Type"))
        parseMimeType(nullptr, &encoding, *contentType);
    setResponseEncoding(encoding);

    auto cookies = plat::HTTPCookie::cookiesWithResponseHeaderFields(head->fields, *m_url);
    setResponseCookies(cookies);
    if (useCookiePersistence() && !cookies.empty()) {
        plat::HTTPCookieStorage::sharedStorage()->setCookies(cookies, *m_url);
        for (auto& cookie : cookies)
            addSessionCookie(cookie);
    }

    if (!willRedirect()) {
        auto lengthText = head->fields.value("Content-Length");
        auto length = lengthText ? decimalLength(*lengthText) : std::nullopt;
        if (length) {
            setContentLength(*length);
            if (showAccurateProgress() && shouldResetDownloadProgress())
                incrementDownloadSizeBy(std::int64_t(*length + partialDownloadSize()));
        } else if (showAccurateProgress() && shouldResetDownloadProgress()) {
            setShowAccurateProgress(false);
            incrementDownloadSizeBy(1);
        }
    }

    if (shouldAttemptPersistentConnection()) {
        auto connection = head->fields.value("Connection");
        std::string connectionValue = connection ? lowercased(*connection) : "";
        bool reusable = !(head->httpVersion == "HTTP/1.0" && connectionValue != "keep-alive")
            && connectionValue != "close";
        if (reusable) {
            if (auto keepAlive = head->fields.value("Keep-Alive")) {
                std::string text = lowercased(*keepAlive);
                long timeout = -1, max = -1;
                if (auto at = text.find("timeout="); at != std::string::npos)
                    timeout = std::strtol(text.c_str() + at + 8, nullptr, 10);
                if (auto at = text.find("max="); at != std::string::npos)
                    max = std::strtol(text.c_str() + at + 4, nullptr, 10);
                if (max > 5) {
                    setConnectionCanBeReused(true);
                    if (timeout >= 0)
                        setPersistentConnectionTimeoutSeconds(double(timeout));
                }
            } else {
                setConnectionCanBeReused(true);
            }
        }
    }

    requestReceivedResponseHeaders(headerDictionary(head->fields));
}

bool NetHTTPRequest::willRedirect()
{
    auto headers = responseHeaders();
    auto location = headers ? headers->value("Location") : std::nullopt;
    if (!shouldRedirect() || !location)
        return false;
    int status = responseStatusCode();
    if (status != 301 && status != 302 && status != 303 && status != 307)
        return false;
    requestRedirected();
    bool keepMethod = status == 307 || ((status == 301 || status == 302) && shouldUseRFC2616RedirectBehaviour());
    if (!keepMethod) {
        m_requestMethod = "GET";
        setPostBody(std::nullopt);
        m_compressedPostBody.reset();
        setPostLength(0);
        setShouldStreamPostDataFromDisk(false);
        m_haveBuiltPostBody = false;
        plat::HTTPHeaderFields kept;
        for (const char* name : { "User-Agent", "Accept" }) {
            if (auto value = requestHeaders().value(name))
                kept.set(name, *value);
        }
        setRequestHeaders(kept);
        m_haveBuiltRequestHeaders = false;
    }
    auto target = plat::URL::create(*location, *m_url);
    m_redirectURL = target;
    if (target && !sameOrigin(*target, *m_url)) {
        // Credentials meant for one origin never follow a redirect to another.
        auto headersNow = requestHeaders();
        headersNow.remove("Authorization");
        setRequestHeaders(headersNow);
        setShouldPresentCredentialsBeforeChallenge(false);
    }
    m_needsRedirect = true;
    setRequestCookies({});
    return true;
}

bool NetHTTPRequest::willAskDelegateToConfirmRedirect()
{
    std::lock_guard lock(m_cancelledLock);
    // A synchronous request asks its delegate nothing; a HEAD request made
    // for another one is never heard, so it must not wait for an answer.
    if (m_isSynchronous || mainRequest())
        return false;
    auto target = m_delegate.lock();
    bool asks = (target && target->confirmsRedirects()) || (m_queue && m_queue->confirmsRedirects());
    if (!asks || !m_redirectURL)
        return false;
    plat::URL copy = *m_redirectURL;
    m_redirectURL.reset();
    requestWillRedirectToURL(copy);
    return true;
}

void NetHTTPRequest::redirectToURL(const plat::URL& target)
{
    {
        std::lock_guard lock(m_cancelledLock);
        m_redirectURL = target;
    }
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    plat::RunLoop& loop = m_runLoop ? *m_runLoop : requestThreadRunLoop();
    loop.post([self] {
        std::lock_guard lock(self->m_cancelledLock);
        if (self->m_cancelled || self->error())
            return;
        self->performRedirect();
    });
}

void NetHTTPRequest::performRedirect()
{
    auto target = m_redirectURL;
    m_url = target;
    m_message.reset();
    setComplete(true);
    m_needsRedirect = false;
    setRedirectCount(redirectCount() + 1);
    if (redirectCount() > kMaxRedirects) {
        failWithError(readyError(NetTooMuchRedirectionErrorType));
        setComplete(true);
        return;
    }
    if (!target) {
        failWithError(readyError(NetUnableToCreateRequestErrorType));
        return;
    }
    if (m_haveBuiltRequestHeaders) {
        // The method was kept: only the cookies belong to the new URL.
        auto headers = requestHeaders();
        headers.remove("Cookie");
        setRequestHeaders(headers);
        applyCookieHeader();
    }
    m_redirectURL.reset();
    runMain();
}

void NetHTTPRequest::handleBytesAvailable()
{
    if (!m_headersRead) {
        readResponseHeaders();
        if (complete())
            return;
    }
    if (!m_readStream || !m_readStream->hasBytesAvailable())
        return;
    std::uint64_t bufferSize = 16384;
    if (contentLength() > 262144)
        bufferSize = 262144;
    else if (contentLength() > 65536)
        bufferSize = 65536;
    if (NetBandwidthThrottle::isBandwidthThrottled())
        bufferSize = NetBandwidthThrottle::readAllowance(bufferSize);

    plat::Data raw(bufferSize);
    std::int64_t count = m_readStream->read(raw.data(), raw.size());
    if (count < 0) {
        handleStreamError();
        return;
    }
    if (count == 0)
        return;
    raw.resize(static_cast<std::size_t>(count));

    std::optional<plat::Data> inflated;
    if (isResponseCompressed() && !shouldWaitToInflateCompressedResponses()) {
        if (!m_dataDecompressor)
            m_dataDecompressor = NetDataDecompressor::decompressor();
        plat::Error inflateError;
        inflated = m_dataDecompressor->uncompressBytes(raw.data(), raw.size(), &inflateError);
        if (!inflated) {
            failWithError(inflateError);
            return;
        }
    }
    setTotalBytesRead(totalBytesRead() + std::uint64_t(count));
    m_lastActivityTime = plat::Clock::now();
    NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(std::uint64_t(count));

    // The body of a redirect reply is nobody's.
    if (m_needsRedirect && shouldRedirect())
        return;
    writeBodyBytes(raw, inflated);
}

void NetHTTPRequest::writeBodyBytes(const plat::Data& raw, const std::optional<plat::Data>& inflated)
{
    bool hasDataBlock;
    {
        std::lock_guard lock(m_propertyMutex);
        hasDataBlock = static_cast<bool>(m_blocks.dataReceived);
    }
    auto target = m_delegate.lock();
    if (hasDataBlock || (target && target->takesReceivedData())) {
        passOnReceivedData(inflated ? *inflated : raw);
        return;
    }
    if (downloadDestinationPath()) {
        if (!m_fileDownloadOutputStream) {
            bool append = false;
            if (temporaryFileDownloadPath()) {
                auto headers = responseHeaders();
                bool hasContentRange = headers && headers->contains("Content-Range");
                append = allowResumeForFileDownloads() && m_sentRange && hasContentRange;
                if (m_sentRange && !hasContentRange) {
                    incrementDownloadSizeBy(-std::int64_t(partialDownloadSize()));
                    setPartialDownloadSize(0);
                }
            } else {
                setTemporaryFileDownloadPath(newTemporaryPath());
            }
            m_fileDownloadOutputStream = plat::FileOutputStream::toFile(*temporaryFileDownloadPath(), append);
            m_fileDownloadOutputStream->open();
            if (inflated) {
                if (!temporaryUncompressedDataDownloadPath())
                    setTemporaryUncompressedDataDownloadPath(newTemporaryPath());
                m_inflatedFileDownloadOutputStream
                    = plat::FileOutputStream::toFile(*temporaryUncompressedDataDownloadPath(), append);
                m_inflatedFileDownloadOutputStream->open();
            }
        }
        auto writeTo = [&](const std::shared_ptr<plat::OutputStream>& stream, const plat::Data& bytes,
                           const fs::path& path) {
            if (bytes.empty() || (stream && stream->write(bytes.data(), bytes.size()) == std::int64_t(bytes.size())))
                return true;
            failWithError(netRequestError(NetFileManagementError,
                plat::format("Failed to write to file at path '%s'", path.c_str()),
                stream ? stream->error() : std::nullopt));
            return false;
        };
        if (!writeTo(m_fileDownloadOutputStream, raw, *temporaryFileDownloadPath()))
            return;
        if (inflated)
            writeTo(m_inflatedFileDownloadOutputStream, *inflated, *temporaryUncompressedDataDownloadPath());
        return;
    }
    std::lock_guard lock(m_propertyMutex);
    if (!m_rawResponseData)
        m_rawResponseData = plat::Data();
    const plat::Data& bytes = inflated ? *inflated : raw;
    m_rawResponseData->insert(m_rawResponseData->end(), bytes.begin(), bytes.end());
}

bool NetHTTPRequest::finishFileDownload(std::optional<plat::Error>* fileError)
{
    auto destination = *downloadDestinationPath();
    auto temporary = temporaryFileDownloadPath();
    auto moveFailed = [&](const fs::path& from, const std::error_code& ec) {
        *fileError = netRequestError(NetFileManagementError,
            plat::format("Failed to move file from '%s' to '%s'", from.c_str(), destination.c_str()),
            plat::posixError(ec.value(), from));
    };
    if (!temporary) {
        // An empty body: the destination is an empty file.
        temporary = newTemporaryPath();
        setTemporaryFileDownloadPath(temporary);
    }
    std::error_code ec;
    if (isResponseCompressed()) {
        if (shouldWaitToInflateCompressedResponses()) {
            // Inflated beside the destination, then renamed over it: the
            // destination is never seen half written.
            fs::path inflating = newTemporaryPath();
            plat::Error inflateError;
            if (!NetDataDecompressor::uncompressDataFromFile(*temporary, inflating, &inflateError)) {
                *fileError = inflateError;
                fs::remove(inflating, ec);
            } else {
                fs::rename(inflating, destination, ec);
                if (ec) {
                    moveFailed(inflating, ec);
                    fs::remove(inflating, ec);
                }
            }
        } else if (auto inflatedPath = temporaryUncompressedDataDownloadPath()) {
            fs::rename(*inflatedPath, destination, ec);
            if (ec) {
                moveFailed(*inflatedPath, ec);
                fs::remove(*inflatedPath, ec);
            }
            setTemporaryUncompressedDataDownloadPath(std::nullopt);
        }
        fs::remove(*temporary, ec);
        setTemporaryFileDownloadPath(std::nullopt);
    } else {
        // rename replaces the destination in one step.
        fs::rename(*temporary, destination, ec);
        if (ec) {
            moveFailed(*temporary, ec);
            fs::remove(*temporary, ec);
        }
        setTemporaryFileDownloadPath(std::nullopt);
    }
    return !fileError->has_value();
}

void NetHTTPRequest::handleStreamComplete()
{
    stopStatusTimer();
    m_downloadComplete = true;
    if (!m_headersRead) {
        readResponseHeaders();
        if (complete())
            return;
    }
    std::optional<plat::Error> fileError;
    {
        std::lock_guard progressLock(m_progressIndicatorLock);
        m_lastBytesSent = totalBytesSent();
        if (m_readStream)
            setTotalBytesSent(std::uint64_t(std::max<std::int64_t>(0, m_readStream->requestBytesWritten())));
        setComplete(true);
        if (contentLength() == 0)
            setContentLength(totalBytesRead());
        updateProgressIndicators();
        if (m_postBodyReadStream) {
            m_postBodyReadStream->close();
            m_postBodyReadStream.reset();
        }
        m_dataDecompressor.reset();
        if (!authenticationNeeded()) {
            if (didCreateTemporaryPostDataFile() && removeTemporaryFile(postBodyFilePath())) {
                setPostBodyFilePath(std::nullopt);
                setDidCreateTemporaryPostDataFile(false);
            }
            if (m_compressedPostBodyFilePath && removeTemporaryFile(m_compressedPostBodyFilePath))
                m_compressedPostBodyFilePath.reset();
        }
        if (downloadDestinationPath()) {
            for (auto* stream : { &m_fileDownloadOutputStream, &m_inflatedFileDownloadOutputStream }) {
                if (*stream) {
                    (*stream)->close();
                    stream->reset();
                }
            }
            if (!m_needsRedirect && !authenticationNeeded())
                finishFileDownload(&fileError);
        }
    }
    if (auto* cache = downloadCache(); cache && !didUseCachedResponse() && !m_needsRedirect)
        cache->storeResponseForRequest(*this, secondsToCache());
    {
        std::lock_guard lock(classState().poolLock);
        if (!connectionCanBeReused())
            unscheduleReadStream();
        if (m_connectionInfo) {
            m_connectionInfo->request.reset();
            m_connectionInfo->expires = plat::Clock::now() + persistentConnectionTimeoutSeconds();
            // A connection the server closes is gone: its record must not
            // name the next request's connection.
            if (!connectionCanBeReused())
                std::erase(connectionRecords(), m_connectionInfo);
        }
    }
    if (!authenticationNeeded())
        destroyReadStream();
    if (m_needsRedirect || authenticationNeeded())
        return;
    if (fileError)
        failWithError(*fileError);
    else
        requestFinished();
    markAsFinished();
}

bool NetHTTPRequest::retryUsingNewConnection()
{
    if (retryCount() != 0)
        return false;
    setWillRetryRequest(true);
    cancelLoad();
    setWillRetryRequest(false);
    {
        std::lock_guard lock(classState().poolLock);
        if (m_connectionInfo) {
            m_connectionInfo->request.reset();
            std::erase(connectionRecords(), m_connectionInfo);
            m_connectionInfo.reset();
        }
    }
    setRetryCount(retryCount() + 1);
    startRequest();
    return true;
}

void NetHTTPRequest::handleStreamError()
{
    auto streamError = m_readStream ? m_readStream->error() : std::nullopt;
    if (error()) {
        cancelLoad();
        return;
    }
    if (streamError) {
        bool posixLost = streamError->domain == plat::HTTPReadStream::kPOSIXErrorDomain
            && (streamError->code == 57 || streamError->code == 32);
        bool connectionLost = streamError->domain == plat::HTTPReadStream::kCFNetworkErrorDomain && streamError->code == -1005;
        if ((posixLost || connectionLost) && retryUsingNewConnection())
            return;
    }
    std::string text = "A connection failure occurred";
    if (streamError && streamError->domain == plat::HTTPReadStream::kOSStatusErrorDomain && streamError->code >= -9818
        && streamError->code <= -9800)
        text += ": SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong date)";
    cancelLoad();
    failWithError(netRequestError(NetConnectionFailureErrorType, text, streamError));
}

void NetHTTPRequest::useDataFromCache()
{
    auto* cache = downloadCache();
    auto headers = cache ? cache->cachedResponseHeadersForURL(*m_url) : std::nullopt;
    auto dataPath = cache ? cache->pathToCachedResponseDataForURL(*m_url) : std::nullopt;
    // The body is read before anything is taken from the entry, so a body
    // that cannot be read counts as nothing stored.
    std::optional<plat::Data> cachedData;
    if (headers && dataPath && !downloadDestinationPath())
        cachedData = cache->cachedResponseDataForURL(*m_url);
    if (headers && dataPath && (downloadDestinationPath() || cachedData)) {
        plat::HTTPHeaderFields fields;
        for (auto& [name, value] : *headers) {
            if (auto* text = value.stringIf())
                fields.add(name, *text);
        }
        if (auto* status = headers->get("X-NetHTTPRequest-Response-Status-Code").stringIf())
            setResponseStatusCode(int(std::strtol(status->c_str(), nullptr, 10)));
        else if (auto* number = headers->get("X-NetHTTPRequest-Response-Status-Code").intIf())
            setResponseStatusCode(int(*number));
        setDidUseCachedResponse(true);
        setResponseHeaders(fields);
        if (downloadDestinationPath())
            setDownloadDestinationPath(*dataPath);
        else
            setRawResponseData(std::move(cachedData));
        auto length = fields.value("Content-Length");
        std::uint64_t cachedLength = length ? decimalLength(*length).value_or(0) : 0;
        setContentLength(cachedLength);
        setTotalBytesRead(cachedLength);
        unsigned encoding = defaultResponseEncoding();
        if (auto contentType = fields.value("Content-Type"))
            parseMimeType(nullptr, &encoding, *contentType);
        setResponseEncoding(encoding);
        setResponseCookies(plat::HTTPCookie::cookiesWithResponseHeaderFields(fields, *m_url));
        if (willRedirect()) {
            destroyReadStream();
            if (!willAskDelegateToConfirmRedirect())
                performRedirect();
            return;
        }
    } else {
        // A policy that never loads promises a stored copy it may not have:
        // with nothing stored the request fails as if it could not connect,
        // never succeeds with no data.
        destroyReadStream();
        failWithError(netRequestError(NetConnectionFailureErrorType, "A connection failure occurred"));
        return;
    }
    destroyReadStream();
    setComplete(true);
    m_downloadComplete = true;
    if (redirectCount() == 0)
        m_originalURL = m_url;
    updateProgressIndicators();
    requestFinished();
    markAsFinished();
}
