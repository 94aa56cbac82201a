/*
 * Keeps the reachabilities watching one flag source and tells them to re-read their flags; the
 * first one added starts the source's monitoring and removing the last stops it.
 */
#include "platform/net/ReachabilityFlagSource.hpp"

#include "platform/net/NetworkReachability.hpp"

#include <algorithm>

namespace plat {

void ReachabilityFlagSource::notifyChanged()
{
    std::vector<std::shared_ptr<NetworkReachability>> watchers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [address, weak] : m_watchers) {
            if (auto watcher = weak.lock())
                watchers.push_back(std::move(watcher));
        }
    }
    // refresh runs without the lock held, so it may add or remove watchers itself.
    for (const auto& watcher : watchers)
        watcher->refresh();
}

void ReachabilityFlagSource::addWatcher(const std::shared_ptr<NetworkReachability>& reachability)
{
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_watchers.empty();
        // Keyed by raw pointer so removeWatcher can find an entry after its weak reference has
        // expired.
        m_watchers.emplace_back(reachability.get(), reachability);
    }
    if (first)
        startMonitoring();
}

void ReachabilityFlagSource::removeWatcher(const NetworkReachability* reachability)
{
    bool last = false;
    {
        std::lock_guard lock(m_mutex);
        auto removed = std::erase_if(m_watchers, [&](const auto& entry) { return entry.first == reachability; });
        last = removed > 0 && m_watchers.empty();
    }
    if (last)
        stopMonitoring();
}

}
