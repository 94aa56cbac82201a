/*
 * A memory cache of images keyed by strings, backed by files in a folder under the caches
 * directory and by downloads on its own network queue. A lookup answers at once only from memory.
 * For a disk hit it queues a read on m_cacheQueue, and for a miss or a stale file it queues a
 * download whose destination is the key's file. Either way the image comes back through
 * deliverFromFile, which reads the file off the main thread. Back on the main thread it stores the
 * image in memory and posts m_notificationName. m_requestKeys keeps one download per key in
 * flight, and m_diskFileNames mirrors the folder's listing so existence checks need no filesystem
 * call.
 */
#include "src/widgets/net/WkImageCache.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/FileDates.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/TextEscaping.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace {

// Spreads a burst of disk reads out over the main thread's turns.
constexpr auto kPauseBetweenDiskReads = std::chrono::microseconds(10000);

// Nullopt when the path is missing or not a regular file (filesystem errors count as "not there");
// otherwise whatever Image::fromFile makes of it.
std::optional<plat::Image> imageFromFile(const std::filesystem::path& path)
{
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code))
        return std::nullopt;
    return plat::Image::fromFile(path);
}

// Seconds between the file's creation date and now. The absolute value keeps the age positive even
// for a date in the future; nullopt when no creation date can be had.
std::optional<double> fileAge(const std::filesystem::path& path)
{
    auto created = plat::fileCreationDate(path);
    if (!created)
        return std::nullopt;
    return std::fabs(created->timeIntervalSinceNow());
}

}

WkImageCache::WkImageCache()
    : WkImageCache("imagecache")
{
}

// Sets the memory limit to kMemoryCountLimit (20), then builds the folder path, creating the
// folder and listing it through setCacheDirectoryName.
WkImageCache::WkImageCache(std::string cacheDirectoryName)
    : m_imagesQueue(WkNetworkQueue::networkQueue())
    , m_cacheQueue(std::make_unique<plat::DispatchQueue>("org.lenscrest.widgets.imagecache"))
{
    setCountLimit(kMemoryCountLimit);
    setCacheDirectoryName(std::move(cacheDirectoryName));
}

WkImageCache::~WkImageCache()
{
    m_imagesQueue->reset();
}

std::string WkImageCache::fileNameForKey(const std::string& key)
{
    std::string name = plat::percentEncodeUnreserved(key);
    // "." and ".." are folders, and a leading dot hides a file.
    if (!name.empty() && name.front() == '.')
        name.replace(0, 1, "%2E");
    // The limit is tested on the escaped name, so a short key can still be hashed: a key of 80 "/"
    // escapes to 240 bytes ("%2F" each) and becomes "#" plus 40 hex digits, 41 characters.
    if (name.size() > kMaxPlainFileNameLength)
        return "#" + plat::sha1Hex(key);
    return name;
}

bool WkImageCache::isCacheFileName(const std::string& name)
{
    // Exactly 41 characters matches "#" plus the 40 hex digits of a SHA-1; isupper rejects
    // "A"–"F", so only lowercase hex passes.
    if (name.size() == 41 && name.front() == '#')
        return std::all_of(name.begin() + 1, name.end(), [](char c) { return plat::hexDigitValue(c) >= 0 && !std::isupper(static_cast<unsigned char>(c)); });
    return keyForFileName(name).has_value();
}

// Accepts a name only if re-encoding the decoded key gives the very same name. For example, "%2E."
// decodes to "..", which fileNameForKey turns back into "%2E.", so the key is "..". "%61" decodes
// to "a", but "a" encodes as plain "a", so that name is rejected. A hashed name fails too, because
// its "#" would re-encode as an escape.
std::optional<std::string> WkImageCache::keyForFileName(const std::string& name)
{
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            key += name[i];
            continue;
        }
        // Fewer than two characters after the "%": "ab%4" is cut short and rejected.
        if (i + 2 >= name.size())
            return std::nullopt;
        int high = plat::hexDigitValue(name[i + 1]);
        int low = plat::hexDigitValue(name[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two hex digits make one byte: "%2F" gives 2 × 16 + 15 = 47, a "/".
        key += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Only names this cache writes count as its files.
    if (key.empty() || fileNameForKey(key) != name)
        return std::nullopt;
    return key;
}

std::filesystem::path WkImageCache::filePathWithKey(const std::string& key) const
{
    return m_cacheDirectoryPath / fileNameForKey(key);
}

void WkImageCache::setCacheDirectoryName(std::string name)
{
    m_cacheDirectoryName = std::move(name);
    m_cacheDirectoryPath = plat::cachesDirectory() / m_cacheDirectoryName;
    setupFolderDirectory();
}

// Whatever sits at the path and is not a directory is removed and a folder is created in its
// place; errors from either step are ignored. The set is rebuilt only from a successful listing,
// and only names isCacheFileName accepts go in, so stray files are never counted as cached images.
void WkImageCache::setupFolderDirectory()
{
    std::error_code code;
    if (!std::filesystem::is_directory(m_cacheDirectoryPath, code)) {
        std::filesystem::remove(m_cacheDirectoryPath, code);
        std::filesystem::create_directories(m_cacheDirectoryPath, code);
    }
    std::set<std::string> names;
    std::filesystem::directory_iterator listing(m_cacheDirectoryPath, code);
    if (code)
        return; // the table stays as it was
    for (const auto& entry : listing) {
        std::string name = entry.path().filename().string();
        if (isCacheFileName(name))
            names.insert(std::move(name));
    }
    m_diskFileNames = std::move(names);
}

bool WkImageCache::imageExistsOnDiskWithKey(const std::string& key) const
{
    // With a listing, the answer comes from the set alone; files written into the folder by
    // anything else are not seen until the folder is listed again.
    if (m_diskFileNames)
        return m_diskFileNames->contains(fileNameForKey(key));
    std::error_code code;
    return std::filesystem::exists(filePathWithKey(key), code);
}

// Returns an image only from memory; every other path returns nullopt and any image arrives later
// by notification. A disk hit is always read. It is also downloaded again when refreshing is on
// (m_timeTillRefreshCache > 0) and the file is at least that old or has no known age. For example,
// with a refresh time of 3600 and a file 7200 seconds old, the file is delivered and a new copy is
// requested as well. The default of -1 never refreshes.
std::optional<plat::Image> WkImageCache::imageForKey(const std::string& key, const std::optional<plat::URL>& url,
    bool queueIfNeeded, std::uint32_t tag)
{
    if (key.empty())
        return std::nullopt;
    if (auto image = objectForKey(key))
        return image;
    if (imageExistsOnDiskWithKey(key)) {
        readImageFromDiskWithKey(key, tag);
        if (m_timeTillRefreshCache <= 0)
            return std::nullopt;
        auto age = fileAge(filePathWithKey(key));
        if (age && m_timeTillRefreshCache > *age)
            return std::nullopt;
    }
    if (queueIfNeeded && url)
        sendRequest(*url, key, tag);
    return std::nullopt;
}

void WkImageCache::sendRequest(const plat::URL& url, const std::string& key, std::uint32_t tag)
{
    // One download per key: a second request for a key still in m_requestKeys is dropped, whatever
    // its URL or tag.
    if (key.empty() || m_requestKeys.contains(key))
        return;
    m_requestKeys.insert(key);
    auto request = std::make_shared<WkImageRequest>(url);
    request->setTag(tag);
    request->setKey(key);
    std::weak_ptr<WkImageCache> weakSelf = weak_from_this();
    // The delegate is the cache, held weakly, so the request stops sending its selectors once the
    // cache is gone; the lambdas lock the same weak pointer again before calling into it.
    request->setDelegate(weakSelf);
    request->setDidFinishSelector([weakSelf](WkHTTPRequest& finished) {
        if (auto self = weakSelf.lock())
            self->requestDidFinish(finished);
    });
    request->setDidFailSelector([weakSelf](WkHTTPRequest& failed) {
        if (auto self = weakSelf.lock())
            self->requestDidFail(failed);
    });
    request->setDownloadDestinationPath(filePathWithKey(key));
    m_imagesQueue->addOperation(request);
}

void WkImageCache::requestDidFinish(WkHTTPRequest& request)
{
    auto& imageRequest = static_cast<WkImageRequest&>(request);
    std::string key = imageRequest.key();
    std::weak_ptr<WkImageCache> weakSelf = weak_from_this();
    // The key is cleared on a later main-thread turn, so until then a new sendRequest for the same
    // key is still dropped.
    plat::dispatchAsyncMain([weakSelf, key] {
        if (auto self = weakSelf.lock())
            self->m_requestKeys.erase(key);
    });
    std::error_code code;
    // Only a 200 finishes, and the file was then moved into place by this
    // very request; anything else was never written under the key.
    if (request.statusCode() == 200 && std::filesystem::exists(filePathWithKey(key), code))
        deliverFromFile(key, request.tag(), true);
}

void WkImageCache::requestDidFail(WkHTTPRequest& request)
{
    // A failure only frees the key: nothing is delivered, and the next imageForKey with
    // queueIfNeeded may try again.
    std::string key = static_cast<WkImageRequest&>(request).key();
    std::weak_ptr<WkImageCache> weakSelf = weak_from_this();
    plat::dispatchAsyncMain([weakSelf, key] {
        if (auto self = weakSelf.lock())
            self->m_requestKeys.erase(key);
    });
}

void WkImageCache::readImageFromDiskWithKey(const std::string& key, std::uint32_t tag)
{
    deliverFromFile(key, tag, false);
}

// The file is read and passed through adjustImageRecieved on m_cacheQueue; then, on the main
// thread, a missing image ends the delivery. Otherwise the image is stored in memory under the key
// and posted as a pointer to a WkCachedImage on the stack, valid only while the post runs.
// addDiskKey is true only for downloads, whose file was not in the listing before.
void WkImageCache::deliverFromFile(const std::string& key, std::uint32_t tag, bool addDiskKey)
{
    std::weak_ptr<WkImageCache> weakSelf = weak_from_this();
    auto path = filePathWithKey(key);
    m_cacheQueue->async([weakSelf, key, tag, addDiskKey, path] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::optional<plat::Image> image;
        if (auto read = imageFromFile(path))
            image = self->adjustImageRecieved(std::move(*read));
        // The last hold on the cache is always let go on the main thread, never
        // here, where its destructor would wait for this very queue.
        plat::dispatchAsyncMain([self = std::move(self), key, tag, addDiskKey, image = std::move(image)] {
            if (!image)
                return;
            if (addDiskKey && self->m_diskFileNames)
                self->m_diskFileNames->insert(fileNameForKey(key));
            self->setObject(*image, key);
            WkCachedImage delivery { key, *image, tag };
            plat::NotificationCenter::defaultCenter().post(self->m_notificationName, &delivery);
        });
        // Only disk reads pause, holding back the next task on m_cacheQueue by 10 ms; downloaded
        // files are handed on at once.
        if (!addDiskKey)
            std::this_thread::sleep_for(kPauseBetweenDiskReads);
    });
}

// Bypasses the memory cache and does not store what it reads.
std::optional<plat::Image> WkImageCache::cachedImageForKey(const std::string& key) const
{
    if (key.empty())
        return std::nullopt;
    return imageFromFile(filePathWithKey(key));
}

// Says nothing about freshness or about a download still in flight.
bool WkImageCache::imageExistsWithKey(const std::string& key)
{
    if (key.empty())
        return false;
    return objectForKey(key).has_value() || imageExistsOnDiskWithKey(key);
}

void WkImageCache::cancelOperations()
{
    m_imagesQueue->reset();
    // Clearing the keys lets the same keys be requested again at once.
    m_requestKeys.clear();
}

// Memory and the name set are emptied now, but the files are removed later, in order with the work
// already queued on m_cacheQueue; waitUntilDiskWorkIsDone waits for that removal.
void WkImageCache::clearCachedImages()
{
    removeAllObjects();
    if (m_diskFileNames)
        m_diskFileNames->clear();
    auto folder = m_cacheDirectoryPath;
    m_cacheQueue->async([folder] {
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator(folder, code))
            std::filesystem::remove_all(entry.path(), code);
    });
}

// Runs on the calling thread. Any entry older than `seconds` is removed, whether or not it is a
// cache file; an entry with no creation date, or exactly `seconds` old, is kept. With 86400, a
// file two days old goes and one an hour old stays.
void WkImageCache::removeCachedImagesFromDiskOlderThanTime(double seconds)
{
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(m_cacheDirectoryPath, code)) {
        auto age = fileAge(entry.path());
        if (!age || *age <= seconds)
            continue;
        std::error_code removeCode;
        std::filesystem::remove(entry.path(), removeCode);
        if (m_diskFileNames)
            m_diskFileNames->erase(entry.path().filename().string());
    }
}

// Logs the folder's entry names one per line, each quoted and followed by a comma, inside
// parentheses.
void WkImageCache::printAllCaching() const
{
    std::string listing = "(";
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(m_cacheDirectoryPath, code))
        listing += "\n    \"" + entry.path().filename().string() + "\",";
    listing += "\n)";
    plat::log(listing);
}

void WkImageCache::waitUntilDiskWorkIsDone()
{
    // An empty synchronous task returns only after everything queued before it has run, including
    // the main-thread deliveries those tasks posted.
    m_cacheQueue->sync([] {});
    // Then runs the main run loop without waiting until runOnce reports that nothing was left to
    // do, so those deliveries have been made by the time this returns.
    while (plat::RunLoop::main().runOnce(0)) { }
}
