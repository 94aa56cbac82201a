#pragma once

// The remote image views' shared memory of downloaded images, keyed by their
// address text, so an avatar seen once is not fetched again while the client
// is open. Bounded by count: the least recently used image goes first.

#include "platform/graphics/Image.hpp"

#include <deque>
#include <map>
#include <optional>
#include <string>

class FdImageCache {
public:
    static constexpr std::size_t kMaxItems = 20;

    // The process's one cache; never released. Main thread only.
    static FdImageCache& sharedInstance();

    // A hit makes the address the most recently used.
    std::optional<plat::Image> imageForURL(const std::string& url);
    void setImage(plat::Image image, const std::string& url);
    void flush();

    std::size_t count() const { return m_cache.size(); }

private:
    void moveToFront(const std::string& url);

    std::map<std::string, plat::Image, std::less<>> m_cache;
    // The cache's keys, most recently used first.
    std::deque<std::string> m_mostRecentlyUsed;
};
