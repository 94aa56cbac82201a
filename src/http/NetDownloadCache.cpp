/*
 * Caches HTTP responses on disk under the MD5 of the URL: a property-list file of headers,
 * extended with a stored expiry and status code, and a body file named by the key plus an
 * extension taken from the URL. Entries go to a session folder, emptied whenever the storage path
 * is set, or to a permanent folder, chosen by the request's storage policy.
 * storeResponseForRequest writes both files to temporary names and renames them in;
 * canUseCachedDataForRequest picks by policy bits and defers to isCachedDataCurrentForRequest for
 * validators and expiry. Methods holding m_accessLock call others that take it again on the same
 * thread.
 */
#include "src/http/NetDownloadCache.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeadersExtension = "cachedheaders";

// The cast to unsigned char keeps tolower defined for bytes above 0x7F.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool isCachedStatus(int status)
{
    // Only 200 and the redirects 301, 302, 303 and 307 are stored; every other status is refused.
    return status == 200 || status == 301 || status == 302 || status == 303 || status == 307;
}

plat::Dictionary dictionaryOfHeaders(const plat::HTTPHeaderFields& fields)
{
    plat::Dictionary dictionary;
    // Repeated header names merge into one string: two Vary fields of A and B become "A, B".
    for (auto& [name, value] : fields.entries()) {
        if (auto* existing = dictionary.find(name); existing && existing->stringIf())
            *existing = plat::Value(*existing->stringIf() + ", " + value);
        else
            dictionary.set(name, plat::Value(value));
    }
    return dictionary;
}

std::optional<std::string> headerText(const plat::Dictionary& headers, std::string_view name)
{
    for (auto& [key, value] : headers) {
        // Case-blind lookup, so a stored "ETag" answers a request for "Etag"; a value that is not
        // a string gives nothing.
        if (lowercased(key) == lowercased(std::string(name)))
            return value.stringIf() ? std::optional<std::string>(*value.stringIf()) : std::nullopt;
    }
    return std::nullopt;
}

// A temporary file beside `path`, so the rename that publishes it stays on
// one file system.
fs::path temporaryPathBeside(const fs::path& path)
{
    static std::atomic<unsigned> counter { 0 };
    // For a body file named abc.html with pid 1234, the first call gives ".abc.html.1234.0.tmp";
    // the pid and the counter keep names apart across processes and calls.
    return path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp");
}

bool copyFileTo(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << in.rdbuf();
    out.flush();
    // False when either file cannot be opened or the copy did not arrive whole.
    return bool(out) && !in.bad();
}

}

NetDownloadCache::NetDownloadCache()
{
    // Goes through the setter so that Default is stored as RevalidateWhenStale.
    setDefaultCachePolicy(NetCachePolicyDefault);
}

NetDownloadCache& NetDownloadCache::sharedCache()
{
    // If setStoragePath throws, the static is not initialized and the next call tries again.
    static NetDownloadCache* shared = [] {
        auto* cache = new NetDownloadCache;
        cache->setStoragePath(plat::cachesDirectory() / "NetHTTPRequestCache");
        return cache;
    }();
    return *shared;
}

std::optional<fs::path> NetDownloadCache::storagePath() const
{
    std::lock_guard lock(m_accessLock);
    return m_storagePath;
}

void NetDownloadCache::setStoragePath(std::optional<fs::path> path)
{
    std::lock_guard lock(m_accessLock);
    // The old session folder is emptied before switching, so session entries never outlive a
    // change of path.
    if (m_storagePath)
        clearFolder(*m_storagePath / kSessionStoreFolder);
    m_storagePath = std::move(path);
    if (!m_storagePath)
        return;
    for (const fs::path& folder :
        { *m_storagePath, *m_storagePath / kSessionStoreFolder, *m_storagePath / kPermanentStoreFolder }) {
        std::error_code ec;
        if (fs::exists(folder, ec)) {
            if (fs::is_directory(folder, ec))
                continue;
            throw plat::Exception("FileExistsAtCachePath",
                "Cannot create a directory for the cache at '" + folder.string() + "', because a file already exists");
        }
        // Missing parents are not made: a cache folder is only ever made
        // where its caller expects one.
        fs::create_directory(folder, ec);
        if (!fs::is_directory(folder, ec))
            throw plat::Exception(
                "FailedToCreateCacheDirectory", "Failed to create a directory for the cache at '" + folder.string() + "'");
    }
    // The new path's session folder is emptied too, so session entries from an earlier run are
    // gone.
    clearFolder(*m_storagePath / kSessionStoreFolder);
}

void NetDownloadCache::clearFolder(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    // Entries are listed in full before any is removed, so deletion never disturbs the directory
    // iteration. A missing folder is left as is.
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, ec);
    if (ec)
        throw plat::Exception("FailedToTraverseCacheDirectory", "Listing cache directory failed at path '" + folder.string() + "'");
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(it->path());
    }
    if (ec)
        throw plat::Exception("FailedToTraverseCacheDirectory", "Listing cache directory failed at path '" + folder.string() + "'");
    for (auto& entry : entries) {
        fs::remove_all(entry, ec);
        if (ec)
            throw plat::Exception("FailedToRemoveCacheFile", "Failed to remove cached data at path '" + folder.string() + "'");
    }
}

std::optional<int> NetDownloadCache::defaultCachePolicy()
{
    std::lock_guard lock(m_accessLock);
    return m_defaultCachePolicy;
}

void NetDownloadCache::setDefaultCachePolicy(int policy)
{
    std::lock_guard lock(m_accessLock);
    // Default is never stored, so callers always see a concrete policy.
    m_defaultCachePolicy = policy == NetCachePolicyDefault ? NetCachePolicyRevalidateWhenStale : policy;
}

bool NetDownloadCache::shouldRespectCacheControlHeaders() const
{
    std::lock_guard lock(m_accessLock);
    return m_shouldRespectCacheControlHeaders;
}

void NetDownloadCache::setShouldRespectCacheControlHeaders(bool respect)
{
    std::lock_guard lock(m_accessLock);
    m_shouldRespectCacheControlHeaders = respect;
}

// ---- keys and paths ----

const std::vector<std::string>& NetDownloadCache::fileExtensionsToHandleAsHTML()
{
    // Server-script pages are stored with the extension html.
    static const std::vector<std::string> extensions { "asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi" };
    return extensions;
}

std::optional<std::string> NetDownloadCache::keyForURL(const plat::URL& url)
{
    std::string text = url.absoluteString();
    if (text.empty())
        return std::nullopt;
    if (text.back() == '/')
        text.pop_back();
    return plat::md5Hex(text, true);
}

std::string NetDownloadCache::fileExtensionForURL(const plat::URL& url)
{
    // Only the part after the last dot counts: "archive.tar.gz" gives "gz", "report" with no dot
    // gives "html", and "page.PHP" gives "html" through the case-blind list check.
    std::string component = url.lastPathComponent();
    auto dot = component.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : component.substr(dot + 1);
    // The extension becomes part of a file name: anything but a plain word
    // (an escaped slash, a NUL, bytes of another script) could lead out of
    // the cache folder or name no file at all, so it counts as none.
    bool plain = std::all_of(extension.begin(), extension.end(), [](unsigned char c) {
        return (c < 0x80 && std::isalnum(c)) || c == '-' || c == '_';
    });
    if (extension.empty() || !plain || extension.size() > 32)
        return "html";
    auto& pages = fileExtensionsToHandleAsHTML();
    if (std::find(pages.begin(), pages.end(), lowercased(extension)) != pages.end())
        return "html";
    return extension;
}

bool NetDownloadCache::holdsFile(const fs::path& path)
{
    std::error_code ec;
    // A directory at the path does not count as a cached file.
    return fs::is_regular_file(path, ec);
}

std::optional<fs::path> NetDownloadCache::pathToFile(const std::string& fileName) const
{
    std::lock_guard lock(m_accessLock);
    if (!m_storagePath)
        return std::nullopt;
    // The session folder is searched first, so a session copy hides a permanent one under the same
    // name.
    for (const char* folder : { kSessionStoreFolder, kPermanentStoreFolder }) {
        fs::path candidate = *m_storagePath / folder / fileName;
        std::error_code ec;
        if (fs::exists(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> NetDownloadCache::pathToCachedResponseHeadersForURL(const plat::URL& url)
{
    auto key = keyForURL(url);
    if (!key)
        return std::nullopt;
    return pathToFile(*key + "." + kHeadersExtension);
}

std::optional<fs::path> NetDownloadCache::pathToCachedResponseDataForURL(const plat::URL& url)
{
    auto key = keyForURL(url);
    if (!key)
        return std::nullopt;
    return pathToFile(*key + "." + fileExtensionForURL(url));
}

std::optional<fs::path> NetDownloadCache::pathToStore(NetHTTPRequest& request, const std::string& extension) const
{
    std::lock_guard lock(m_accessLock);
    auto url = request.url();
    if (!m_storagePath || !url)
        return std::nullopt;
    auto key = keyForURL(*url);
    if (!key)
        return std::nullopt;
    // Anything other than a session storage policy goes to the permanent folder.
    const char* folder = request.cacheStoragePolicy() == NetCacheStorageSession ? kSessionStoreFolder : kPermanentStoreFolder;
    return *m_storagePath / folder / (*key + "." + extension);
}

std::optional<fs::path> NetDownloadCache::pathToStoreCachedResponseHeadersForRequest(NetHTTPRequest& request)
{
    return pathToStore(request, kHeadersExtension);
}

std::optional<fs::path> NetDownloadCache::pathToStoreCachedResponseDataForRequest(NetHTTPRequest& request)
{
    auto url = request.url();
    if (!url)
        return std::nullopt;
    return pathToStore(request, fileExtensionForURL(*url));
}

// ---- reading ----

std::optional<plat::Dictionary> NetDownloadCache::cachedResponseHeadersForURL(const plat::URL& url)
{
    std::lock_guard lock(m_accessLock);
    auto path = pathToCachedResponseHeadersForURL(url);
    if (!path || !holdsFile(*path))
        return std::nullopt;
    // A file that does not parse, or whose root is not a dictionary, counts as no entry.
    auto value = plat::PropertyList::readFile(*path);
    if (!value || !value->dictionaryIf())
        return std::nullopt;
    return *value->dictionaryIf();
}

std::optional<plat::Data> NetDownloadCache::cachedResponseDataForURL(const plat::URL& url)
{
    std::lock_guard lock(m_accessLock);
    auto path = pathToCachedResponseDataForURL(url);
    if (!path || !holdsFile(*path))
        return std::nullopt;
    return plat::readFile(*path);
}

void NetDownloadCache::removeCachedDataForURL(const plat::URL& url)
{
    std::lock_guard lock(m_accessLock);
    std::error_code ec;
    // Removes only the first copy pathToFile finds for each file; errors are ignored.
    if (auto headers = pathToCachedResponseHeadersForURL(url))
        fs::remove(*headers, ec);
    if (auto body = pathToCachedResponseDataForURL(url))
        fs::remove(*body, ec);
}

void NetDownloadCache::removeCachedDataForRequest(NetHTTPRequest& request)
{
    if (auto url = request.url())
        removeCachedDataForURL(*url);
}

bool NetDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy)
{
    std::lock_guard lock(m_accessLock);
    if (!m_storagePath)
        return true;
    // Always answers true; a failure to clear throws from clearFolder instead.
    clearFolder(*m_storagePath / (storagePolicy == NetCacheStorageSession ? kSessionStoreFolder : kPermanentStoreFolder));
    return true;
}

// ---- storing ----

bool NetDownloadCache::serverAllowsResponseCachingForRequest(const NetHTTPRequest& request)
{
    auto headers = request.responseHeaders();
    if (!headers)
        return true;
    if (auto control = headers->value("Cache-Control")) {
        // Only a whole value of no-cache or no-store, in any case, refuses; a value that lists
        // other directives besides them does not match.
        std::string lower = lowercased(*control);
        if (lower == "no-cache" || lower == "no-store")
            return false;
    }
    if (auto pragma = headers->value("Pragma"); pragma && lowercased(*pragma) == "no-cache")
        return false;
    return true;
}

std::optional<plat::Date> NetDownloadCache::expiryDateForRequest(NetHTTPRequest& request, double maxAge)
{
    return NetHTTPRequest::expiryDateForRequest(request, maxAge);
}

bool NetDownloadCache::storeResponseForRequest(NetHTTPRequest& request, double maxAge)
{
    std::lock_guard lock(m_accessLock);
    auto responseHeaders = request.responseHeaders();
    // Refuses when the request failed, has no response headers, or its policy forbids writing.
    if (request.error() || !responseHeaders || (request.cachePolicy() & NetCachePolicyNoWrite))
        return false;
    if (!isCachedStatus(request.responseStatusCode()))
        return false;
    if (m_shouldRespectCacheControlHeaders && !serverAllowsResponseCachingForRequest(request))
        return false;
    auto headersPath = pathToStoreCachedResponseHeadersForRequest(request);
    auto bodyPath = pathToStoreCachedResponseDataForRequest(request);
    if (!headersPath || !bodyPath)
        return false;

    plat::Dictionary headers = dictionaryOfHeaders(*responseHeaders);
    // The body kept is the decoded one.
    if (request.isResponseCompressed())
        headers.remove("Content-Encoding");
    if (auto expires = expiryDateForRequest(request, maxAge))
        headers.set(kExpiresHeader, plat::Value(expires->timeIntervalSince1970()));
    // The status is stored among the headers, and later readers get it from that dictionary.
    headers.set(kStatusCodeHeader, plat::Value(request.responseStatusCode()));
    auto serialized = plat::PropertyList::serialize(plat::Value(headers));
    if (!serialized)
        return false;

    // Both files are written beside their places first and renamed in only
    // when both are whole, so a full disk leaves the older entry (or none),
    // never a body with the wrong headers or half a body.
    std::optional<fs::path> bodyTemporary;
    std::error_code ec;
    auto download = request.downloadDestinationPath();
    bool bodyInPlace = false;
    if (download) {
        // When the download was written straight to the body path, there is nothing to copy or
        // rename. A body path that does not exist yet makes equivalent false, so the file is
        // copied.
        if (fs::equivalent(*download, *bodyPath, ec)) {
            bodyInPlace = true;
        } else {
            bodyTemporary = temporaryPathBeside(*bodyPath);
            if (!copyFileTo(*download, *bodyTemporary)) {
                fs::remove(*bodyTemporary, ec);
                return false;
            }
        }
    } else {
        // An absent body counts as empty.
        plat::Data body = request.responseData().value_or(plat::Data {});
        // A body handed to the delegate as it came is kept nowhere: an empty
        // file would stand in for it.
        if (body.empty() && request.totalBytesRead() > 0)
            return false;
        bodyTemporary = temporaryPathBeside(*bodyPath);
        std::ofstream out(*bodyTemporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
        out.close();
        if (!out) {
            fs::remove(*bodyTemporary, ec);
            return false;
        }
    }
    fs::path headersTemporary = temporaryPathBeside(*headersPath);
    {
        std::ofstream out(headersTemporary, std::ios::binary | std::ios::trunc);
        out << *serialized;
        out.close();
        if (!out) {
            fs::remove(headersTemporary, ec);
            if (bodyTemporary)
                fs::remove(*bodyTemporary, ec);
            return false;
        }
    }
    // The body is renamed in first. If the headers rename then fails, the new body (unless it was
    // in place) and the old headers are both removed, so no body is left beside headers that are
    // not its own.
    if (bodyTemporary) {
        fs::rename(*bodyTemporary, *bodyPath, ec);
        if (ec) {
            fs::remove(*bodyTemporary, ec);
            fs::remove(headersTemporary, ec);
            return false;
        }
    }
    fs::rename(headersTemporary, *headersPath, ec);
    if (ec) {
        fs::remove(headersTemporary, ec);
        if (!bodyInPlace)
            fs::remove(*bodyPath, ec);
        fs::remove(*headersPath, ec);
        return false;
    }
    return true;
}

bool NetDownloadCache::updateExpiryForRequest(NetHTTPRequest& request, double maxAge)
{
    std::lock_guard lock(m_accessLock);
    // Rewrites the expiry of an entry already on disk in the place this request would store it,
    // keeping the other stored headers; there is no entry without a headers file or without an
    // expiry date.
    auto path = pathToStoreCachedResponseHeadersForRequest(request);
    if (!path || !holdsFile(*path))
        return false;
    auto stored = plat::PropertyList::readFile(*path);
    if (!stored || !stored->dictionaryIf())
        return false;
    auto expires = expiryDateForRequest(request, maxAge);
    if (!expires)
        return false;
    plat::Dictionary headers = *stored->dictionaryIf();
    headers.set(kExpiresHeader, plat::Value(expires->timeIntervalSince1970()));
    // Writes the file in place rather than through a temporary name.
    return plat::PropertyList::writeFile(plat::Value(headers), *path);
}

// ---- deciding ----

bool NetDownloadCache::isCachedDataCurrentForRequest(NetHTTPRequest& request)
{
    std::lock_guard lock(m_accessLock);
    auto url = request.url();
    if (!m_storagePath || !url)
        return false;
    auto stored = cachedResponseHeadersForURL(*url);
    auto body = pathToCachedResponseDataForURL(*url);
    if (!stored || !body || !holdsFile(*body))
        return false;
    // A 304 reply confirms the stored copy without any further checks.
    if (request.responseStatusCode() == 304)
        return true;
    // A response of the network's own is judged by its validators alone,
    // finished or not: only equal ones say the stored copy is still the
    // one the server has, so a 200 with a new body is never answered with
    // the old one.
    auto fresh = request.responseHeaders();
    if (fresh && !request.didUseCachedResponse()) {
        for (const char* validator : { "Etag", "Last-Modified" }) {
            auto now = fresh->value(validator);
            auto before = headerText(*stored, validator);
            // Both validators must be present in the new reply and equal to the stored ones: a
            // fresh ETag of "x" with no Last-Modified fails even when the stored ETag is also "x".
            if (!now || now != before)
                return false;
        }
    }
    if (m_shouldRespectCacheControlHeaders) {
        auto* expires = stored->find(kExpiresHeader);
        if (!expires || !expires->isNumber())
            return false;
        // When cache-control headers are respected, an entry with no stored expiry is stale, and
        // one expiring this instant still counts as current.
        return plat::Date::fromTimeIntervalSince1970(expires->doubleValue()).timeIntervalSinceNow() >= 0;
    }
    return true;
}

bool NetDownloadCache::canUseCachedDataForRequest(NetHTTPRequest& request)
{
    int policy = request.cachePolicy();
    // NoRead is checked first and overrides every other bit.
    if (policy & NetCachePolicyNoRead)
        return false;
    // NeverLoad answers yes without checking that a stored copy exists.
    if (policy & NetCachePolicyNeverLoad)
        return true;
    auto url = request.url();
    if (!url)
        return false;
    auto body = pathToCachedResponseDataForURL(*url);
    if (!cachedResponseHeadersForURL(*url) || !body || !holdsFile(*body))
        return false;
    if (policy & NetCachePolicyLoadOnlyIfNotCached)
        return true;
    // Fallback applies only once the request has finished, for example after a network failure.
    if (request.complete() && (policy & NetCachePolicyFallbackToCache))
        return true;
    if (policy & NetCachePolicyRevalidateWhenStale)
        return isCachedDataCurrentForRequest(request);
    if (policy & NetCachePolicyRevalidateAlways) {
        // RevalidateAlways needs the server's reply before judging, so it answers no until
        // response headers exist.
        if (!request.responseHeaders())
            return false;
        return isCachedDataCurrentForRequest(request);
    }
    return false;
}
