#pragma once

#include "platform/core/Cache.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/net/URL.hpp"
#include "src/widgets/net/WkHTTPRequest.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

// What the delivery notification's object points at while it is posted.
struct WkCachedImage {
    std::string key;
    plat::Image image;
    std::uint32_t tag { 0 };
};

// Images by key from memory, from a folder under the caches directory, or
// from the network. A lookup never blocks: what is not in memory arrives
// later by a notification on the main thread. Use from the main thread;
// make it with std::make_shared.
class WkImageCache : public plat::Cache<std::string, plat::Image>, public std::enable_shared_from_this<WkImageCache> {
public:
    static constexpr std::size_t kMemoryCountLimit = 20;

    WkImageCache();
    explicit WkImageCache(std::string cacheDirectoryName);
    ~WkImageCache() override;

    std::optional<plat::Image> imageForKey(const std::string& key, const std::optional<plat::URL>& url,
        bool queueIfNeeded, std::uint32_t tag = 0);
    // Reads the key's file now, on the calling thread.
    std::optional<plat::Image> cachedImageForKey(const std::string& key) const;
    bool imageExistsWithKey(const std::string& key);

    void cancelOperations();
    void clearCachedImages();
    void removeCachedImagesFromDiskOlderThanTime(double seconds);
    void printAllCaching() const;

    // Sees every image read from a file before it is kept or delivered;
    // nullopt drops the delivery.
    virtual std::optional<plat::Image> adjustImageRecieved(plat::Image image) { return image; }

    const std::string& cacheDirectoryName() const { return m_cacheDirectoryName; }
    void setCacheDirectoryName(std::string name);
    const std::filesystem::path& cacheDirectoryPath() const { return m_cacheDirectoryPath; }
    const std::string& notificationName() const { return m_notificationName; }
    void setNotificationName(std::string name) { m_notificationName = std::move(name); }
    double timeTillRefreshCache() const { return m_timeTillRefreshCache; }
    void setTimeTillRefreshCache(double seconds) { m_timeTillRefreshCache = seconds; }
    WkNetworkQueue& imagesQueue() { return *m_imagesQueue; }

    // Waits for the file work queued so far, then runs what it handed to
    // the main thread (call on the main thread).
    void waitUntilDiskWorkIsDone();

    // The file name a key is kept under: the key itself when it is plain,
    // else percent-escaped so that no key names a path outside the folder.
    // A name that would be longer than kMaxPlainFileNameLength bytes (file
    // systems stop at 255) is "#" and the SHA-1 of the key in hexadecimal
    // instead: escaping never writes a "#", so no plain name is one.
    static constexpr std::size_t kMaxPlainFileNameLength = 200;
    static std::string fileNameForKey(const std::string& key);
    // The key of a plain name; nullopt for a hashed name and for names this
    // cache does not write.
    static std::optional<std::string> keyForFileName(const std::string& name);
    static bool isCacheFileName(const std::string& name);

private:
    void sendRequest(const plat::URL& url, const std::string& key, std::uint32_t tag);
    void requestDidFinish(WkHTTPRequest& request);
    void requestDidFail(WkHTTPRequest& request);
    void readImageFromDiskWithKey(const std::string& key, std::uint32_t tag);
    void deliverFromFile(const std::string& key, std::uint32_t tag, bool addDiskKey);
    bool imageExistsOnDiskWithKey(const std::string& key) const;
    std::filesystem::path filePathWithKey(const std::string& key) const;
    void setupFolderDirectory();

    std::string m_cacheDirectoryName;
    std::filesystem::path m_cacheDirectoryPath;
    // The names of the cache's files on disk, when the folder could be listed.
    std::optional<std::set<std::string>> m_diskFileNames;
    std::set<std::string> m_requestKeys;
    std::unique_ptr<WkNetworkQueue> m_imagesQueue;
    std::unique_ptr<plat::DispatchQueue> m_cacheQueue;
    std::string m_notificationName { "NewCachedImageFile" };
    double m_timeTillRefreshCache { -1.0 };
};
