/*
 * Keeps ETag validators, and optionally reply bodies, in an FtURLCache keyed by request. Before a
 * fetch, updateRequest adds If-None-Match from the cache. After it, updateFetchHistoryWithRequest
 * stores a successful reply that has an ETag, or forgets the URL. On a 304, the fetcher reads the
 * body back through cachedDataForRequest. Two atomic flags switch remembering and body caching,
 * and switching either off from on empties the cache.
 */
#include "src/google/fetcher/FtHTTPFetchHistory.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/net/HTTPURLResponse.hpp"

namespace {

constexpr const char* kIfNoneMatchHeader = "If-None-Match";
constexpr const char* kETagHeader = "Etag";

}

FtHTTPFetchHistory::FtHTTPFetchHistory(std::size_t memoryCapacity, bool shouldCacheETaggedData)
    : m_etaggedDataCache(memoryCapacity)
    , m_shouldRememberETags(shouldCacheETaggedData)
    , m_shouldCacheETaggedData(shouldCacheETaggedData)
{
}

void FtHTTPFetchHistory::updateRequest(plat::URLRequest& request, bool isHTTPGet)
{
    if (!m_shouldRememberETags)
        return;
    // Only this history revalidates; the platform must not answer from a
    // cache of its own.
    request.setCachePolicy(plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // Requests that are not GET get the cache policy but no validator.
    if (!isHTTPGet)
        return;

    if (request.valueForHTTPHeaderField(kIfNoneMatchHeader)) {
        // A caller validating on its own gets no help.
        removeCachedDataForRequest(request);
        return;
    }
    // Looking up the ETag also reserves the entry until its body is read.
    if (auto cachedETag = cachedETagForRequest(request))
        request.setValue(*cachedETag, kIfNoneMatchHeader);
}

void FtHTTPFetchHistory::updateFetchHistoryWithRequest(const plat::URLRequest& request,
    const std::shared_ptr<plat::URLResponse>& response, const std::optional<plat::Data>& downloadedData)
{
    if (!m_shouldRememberETags)
        return;
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
    // Replies that are not HTTP, or that have no headers, change nothing.
    if (!http || http->allHeaderFields().empty())
        return;
    int status = http->statusCode();
    // A 304 leaves the entry as it is, so the remembered body is still there for the fetcher to
    // read.
    if (status == 304)
        return;
    // A 200 with an Etag is stored; a 200 without one, or a 404, removes the entry. The body is
    // stored only when caching data; otherwise the entry keeps just the response, and with it the
    // ETag.
    if (http->valueForHTTPHeaderField(kETagHeader) && status < 300) {
        std::optional<plat::Data> body = m_shouldCacheETaggedData ? downloadedData : std::nullopt;
        m_etaggedDataCache.storeCachedResponse(std::make_shared<FtCachedURLResponse>(response, std::move(body)), request);
        return;
    }
    removeCachedDataForRequest(request);
}

std::optional<std::string> FtHTTPFetchHistory::cachedETagForRequest(const plat::URLRequest& request)
{
    auto cached = m_etaggedDataCache.cachedResponseForRequest(request);
    if (!cached)
        return std::nullopt;
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(cached->response());
    auto etag = http ? http->valueForHTTPHeaderField(kETagHeader) : std::nullopt;
    // The reservation date marks the entry as in use from the moment its validator is handed out.
    if (etag)
        cached->setReservationDate(plat::Clock::now());
    return etag;
}

std::optional<plat::Data> FtHTTPFetchHistory::cachedDataForRequest(const plat::URLRequest& request)
{
    auto cached = m_etaggedDataCache.cachedResponseForRequest(request);
    if (!cached)
        return std::nullopt;
    // Reading the body ends the reservation.
    cached->setReservationDate(std::nullopt);
    return cached->data();
}

void FtHTTPFetchHistory::removeCachedDataForRequest(const plat::URLRequest& request)
{
    m_etaggedDataCache.removeCachedResponseForRequest(request);
}

void FtHTTPFetchHistory::clearHistory()
{
    clearETaggedDataCache();
    removeAllCookies();
}

void FtHTTPFetchHistory::removeAllCookies()
{
    if (m_cookieStorage)
        m_cookieStorage->removeAllCookies();
}

void FtHTTPFetchHistory::setShouldRememberETags(bool flag)
{
    // exchange reads the old value and sets the new one in one step, so only a real change from on
    // to off empties the cache.
    bool wasRemembering = m_shouldRememberETags.exchange(flag);
    if (wasRemembering && !flag)
        clearETaggedDataCache();
}

void FtHTTPFetchHistory::setShouldCacheETaggedData(bool flag)
{
    bool wasCaching = m_shouldCacheETaggedData.exchange(flag);
    // A remembered body is used only through its ETag, so caching bodies turns remembering on too.
    if (flag)
        m_shouldRememberETags = true;
    if (wasCaching && !flag)
        clearETaggedDataCache();
}
