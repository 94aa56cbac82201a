/*
 * Implements the process-wide services and guarded properties of an HTTP request. Class-level
 * defaults (timeout, user agent, cache), session cookies and the two session credential stores
 * live in one ClassState, each guarded by its own mutex. The persistent-connection pool and the
 * activity-indicator counter share the recursive pool lock. Asynchronous requests get a lazily
 * started dedicated run-loop thread. Per-request URL, method and delegates are read and written
 * under m_cancelledLock, while the block hooks sit under m_propertyMutex and are released on the
 * main thread.
 */
#include "src/http/NetHTTPRequest.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Locale.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEncoding.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "src/http/NetHTTPRequestInternal.hpp"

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
using namespace NetHTTPRequestInternal;

// ---- class-level state ----

namespace NetHTTPRequestInternal {

ClassState& classState()
{
    // The state is allocated and never deleted, so requests destroyed during static teardown can
    // still lock its mutexes.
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
    // Codes without a fixed message get an empty description.
    default: return netRequestError(code, "");
    }
}

std::string lowercased(std::string text)
{
    // Each byte goes through unsigned char because std::tolower on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "Content-Length" is a decimal count: anything else is not a length.
std::optional<std::uint64_t> decimalLength(const std::string& text)
{
    // Only blanks and tabs at either end are skipped. " 42 " gives start 1 and end 2, so it reads
    // 42. "4 2" fails at the inner space, and an empty or all-blank value gives no length.
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (start == std::string::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = start; i <= end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        std::uint64_t digit = std::uint64_t(text[i] - '0');
        // This rejects a digit that would push value*10+digit past UINT64_MAX. For
        // "18446744073709551616", value is 1844674407370955161 before the last digit; (MAX-6)/10
        // is 1844674407370955160, so it fails. A last digit of 5 passes and yields UINT64_MAX.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

plat::Dictionary headerDictionary(const plat::HTTPHeaderFields& fields)
{
    plat::Dictionary dictionary;
    // Repeated header names are folded into one value in entry order. Two "Accept" entries "a" and
    // "b" become "a, b". An existing non-string value is overwritten instead.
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
    // Scheme and host compare case-insensitively, a missing host counts as empty, and ports must
    // be equal as returned by port().
    return lowercased(a.scheme()) == lowercased(b.scheme()) && lowercased(a.host().value_or("")) == lowercased(b.host().value_or(""))
        && a.port() == b.port();
}

}

std::vector<std::shared_ptr<NetHTTPRequest::ConnectionRecord>>& NetHTTPRequest::connectionRecords()
{
    // Leaked for the same reason as the class state; callers hold the pool lock while using it.
    static auto* list = new std::vector<std::shared_ptr<NetHTTPRequest::ConnectionRecord>>;
    return *list;
}

// ---- creation ----

NetHTTPRequest::NetHTTPRequest(std::optional<plat::URL> url)
    : m_url(std::move(url))
{
    // Timeout and cache are copied from the class defaults now, so later default changes affect
    // only requests created afterwards.
    m_runLoopMode = plat::kDefaultRunLoopMode;
    m_timeOutSeconds = defaultTimeOutSeconds();
    m_downloadCache = defaultCache();
}

NetHTTPRequest::~NetHTTPRequest()
{
    // The timer and stream are stopped before any file is removed, so nothing still reads the body
    // files.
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
    // Plain new is needed because the constructor is protected and make_shared cannot reach it.
    return std::shared_ptr<NetHTTPRequest>(new NetHTTPRequest(std::move(url)));
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::requestWithURL(std::optional<plat::URL> url, NetCacheDelegate* cache,
    int cachePolicy)
{
    auto request = requestWithURL(std::move(url));
    // The given cache replaces the default cache copied in by the constructor.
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
    // Empty bundle strings count as absent. The display name wins over the bundle name.
    auto name = text("CFBundleDisplayName");
    if (!name)
        name = text("CFBundleName");
    if (!name)
        return std::nullopt;
    // The name's UTF-8 bytes read back as ISO Latin 1, as the platform did.
    std::string latin1Name;
    // Each byte at or above 0x80 becomes the two-byte UTF-8 form of that Latin-1 code point. "é"
    // (C3 A9) turns into C3 83 C2 A9.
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
    // Short "1.2" with build "345" gives "1.2 rv:345". Equal values give "1.2", only a build gives
    // the build, and neither gives an empty version.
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
    // Built once, on first use. A missing result is remembered too, so the bundle is not read
    // again.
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
    // Setting the flag means an explicit value, even an empty optional, is never replaced by the
    // built one.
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
    // Every cookie held until now is deleted from the shared storage. The new list is only
    // remembered here and is not added to storage.
    auto storage = plat::HTTPCookieStorage::sharedStorage();
    for (auto& cookie : classState().sessionCookies)
        storage->deleteCookie(cookie);
    classState().sessionCookies = std::move(cookies);
}

void NetHTTPRequest::addSessionCookie(const plat::HTTPCookie& cookie)
{
    std::lock_guard lock(classState().cookieStoreLock);
    auto& list = classState().sessionCookies;
    // A cookie with the same domain, path and name replaces the older one, and the newest always
    // goes to the end.
    auto same = std::find_if(list.begin(), list.end(), [&](const plat::HTTPCookie& stored) {
        return stored.domain() == cookie.domain() && stored.path() == cookie.path() && stored.name() == cookie.name();
    });
    if (same != list.end())
        list.erase(same);
    list.push_back(cookie);
}

void NetHTTPRequest::parseMimeType(std::string* mimeType, unsigned* encoding, const std::string& contentType)
{
    // An empty value leaves both outputs untouched.
    if (contentType.empty())
        return;
    auto trim = [](std::string text) {
        std::size_t start = text.find_first_not_of(" \t\r\n");
        std::size_t end = text.find_last_not_of(" \t\r\n");
        return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
    };
    std::size_t semicolon = contentType.find(';');
    // The MIME type keeps its case. "Text/HTML; charset=\"UTF-8\"" gives "Text/HTML", and the
    // charset name becomes "utf-8" after lowercasing and unquoting.
    if (mimeType)
        *mimeType = trim(contentType.substr(0, semicolon));
    if (semicolon == std::string::npos || !encoding)
        return;
    // The search starts after the first semicolon and matches "charset=" only in lower case.
    std::size_t charset = contentType.find("charset=", semicolon);
    if (charset == std::string::npos)
        return;
    // Without a later ';' the length wraps to a huge count, and substr then takes the rest of the
    // string.
    std::string name = lowercased(trim(contentType.substr(charset + 8, contentType.find(';', charset) - charset - 8)));
    // The size test rejects a lone quote, whose front and back are the same character.
    if (!name.empty() && name.front() == '"' && name.back() == '"' && name.size() >= 2)
        name = name.substr(1, name.size() - 2);
    if (auto known = plat::TextEncoding::encodingForIANAName(name))
        *encoding = *known;
}

void NetHTTPRequest::setDefaultCache(NetCacheDelegate* cache)
{
    std::lock_guard lock(classState().defaultsMutex);
    // The cache is only pointed to, not owned; whoever sets it must keep it alive.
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
    // Storage policy 0 is what this call asks the default cache to drop.
    if (auto* cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(0);
}

// ---- session credentials ----

namespace {

void storeRecord(std::vector<NetSessionCredentials>& store, NetSessionCredentials record)
{
    // Records match by credential object identity, not by user or password; the replacing record
    // moves to the end.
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
    // Only the first match is removed, and storeRecord keeps at most one record per object.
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
    // Every property is read before the credential lock is taken, so it never nests with
    // m_cancelledLock or m_propertyMutex.
    auto requestURL = url();
    if (!requestURL)
        return std::nullopt;
    auto realm = authenticationRealm();
    auto user = username();
    auto pass = password();
    // Unlike sameOrigin above, the host compares exactly as stored, case included.
    auto sameOrigin = [&](const plat::URL& other) {
        return lowercased(other.scheme()) == lowercased(requestURL->scheme()) && other.host() == requestURL->host()
            && other.port() == requestURL->port();
    };
    std::lock_guard lock(classState().credentialStoreLock);
    // Holds the first same-origin candidate. Once it is set, only exact-URL records are still
    // examined.
    const NetSessionCredentials* close = nullptr;
    for (auto& record : classState().sessionCredentials) {
        if (!record.url || !record.credentials)
            continue;
        bool exact = *record.url == *requestURL;
        if (!exact && (close || !sameOrigin(*record.url)))
            continue;
        // The realm filters only when the request has one; records are otherwise accepted whatever
        // their realm.
        if (realm && record.authenticationRealm != realm)
            continue;
        // The user and password filter applies only when both are set on the request.
        if (user && pass && (record.credentials->user() != *user || record.credentials->password() != *pass))
            continue;
        // An exact match wins at once. With records [same host, other path] then [exact URL], the
        // second is returned.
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
    // The first record with equal host and port wins; realm and user are not checked. An unset
    // host matches records without a host.
    for (auto& record : classState().sessionProxyCredentials)
        if (record.host == host && record.port == port)
            return record;
    return std::nullopt;
}

std::recursive_mutex& NetHTTPRequest::connectionPoolLock()
{
    // Recursive, so code holding the pool lock can call pool helpers that lock it again.
    return classState().poolLock;
}

void NetHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool updates)
{
    std::lock_guard lock(classState().poolLock);
    classState().updatesActivityIndicator = updates;
}

void NetHTTPRequest::showNetworkActivityIndicator()
{
    // Shows the indicator whatever updatesActivityIndicator says; callers decide.
    plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
}

void NetHTTPRequest::hideNetworkActivityIndicator()
{
    plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void NetHTTPRequest::hideNetworkActivityIndicatorAfterDelay()
{
    // One-shot timer on the main run loop. After 0.5 s it hides the indicator only if no stream is
    // scheduled by then.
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
        // A record is kept while a request uses it, when it has no expiry, or while its expiry is
        // still ahead. Expiry 100.0 at now 100.5 closes the stream and drops the record.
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
    // Runs at most four operations at once, and like the pool it is never freed.
    static auto* queue = new plat::OperationQueue(4);
    return *queue;
}

plat::RunLoop& NetHTTPRequest::requestThreadRunLoop()
{
    // Static initialisation runs once even with concurrent callers, so only one thread is ever
    // started. The first caller blocks until that thread has published its run loop.
    static plat::RunLoop* loop = [] {
        std::promise<plat::RunLoop*> made;
        auto future = made.get_future();
        // The thread touches `made` only up to set_value, and future.get keeps the caller's frame
        // alive until then.
        std::thread([&made] {
            plat::RunLoop& own = plat::RunLoop::current();
            made.set_value(&own);
            // run is called again whenever it returns, so the thread keeps serving requests for
            // the life of the process.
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
    // An equal URL is a no-op. A change drops the built message and the redirect, so the next
    // attempt is built from the new URL.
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
    // POST, PUT or any body turns persistent connections off, and returning to GET does not turn
    // them back on. This takes m_propertyMutex inside m_cancelledLock, which fixes that lock
    // order.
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
    // The delegate is weak and yields null once its owner has released it; the queue, by contrast,
    // is held strongly.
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

// The old block is moved into `previous` and destroyed only after the lock is released. That way
// its captures are destroyed without m_propertyMutex held.
#define NET_BLOCK_SETTER(Setter, Type, field)      \
    void NetHTTPRequest::Setter(Type block)        \
    {                                              \
        Type previous;                             \
        {                                          \
            std::lock_guard lock(m_propertyMutex); \
            previous = std::move(m_blocks.field);  \
            m_blocks.field = std::move(block);     \
        }                                          \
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
    // Shared so the posted task can own the blocks until it runs.
    auto held = std::make_shared<Blocks>();
    {
        std::lock_guard lock(m_propertyMutex);
        *held = std::move(m_blocks);
        // A moved-from std::function has an unspecified state, so the member is emptied
        // explicitly.
        m_blocks = {};
    }
    // What the blocks captured is let go on the main thread.
    if (plat::RunLoop::isMainThread())
        held.reset();
    else
        plat::RunLoop::main().post([held]() mutable { held.reset(); });
}
