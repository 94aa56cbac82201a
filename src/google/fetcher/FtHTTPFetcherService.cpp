/*
 * Keeps every tracked fetcher in one of two host-keyed maps, m_runningHosts or m_delayedHosts,
 * both guarded by m_mutex. configuredFetcher gives each new fetcher the service's settings. A
 * fetcher asks fetcherShouldBeginFetching before it starts and is queued when its host is at the
 * limit. fetcherDidStop removes it and promotes waiting fetchers of that host by priority,
 * starting them on their recorded run loop. The destructor and stopAllFetchers empty the maps
 * under the lock, then stop the fetchers outside it.
 */
#include "src/google/fetcher/FtHTTPFetcherService.hpp"

#include "platform/core/RunLoop.hpp"
#include "src/google/fetcher/FtFetcherAuthorizationProtocol.hpp"

#include <algorithm>

namespace {

// Erases every copy of that exact pointer from the host's list; an unknown host is a no-op, and a
// list left empty stays for the caller to prune.
void removeFetcher(FtHTTPFetcherService::HostFetchers& hosts, const std::string& host,
    const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    auto found = hosts.find(host);
    if (found != hosts.end())
        std::erase(found->second, fetcher);
}

// True only when the host has a list holding that very pointer; fetchers are matched by identity,
// not by their requests.
bool holdsFetcher(const FtHTTPFetcherService::HostFetchers& hosts, const std::string& host,
    const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    auto found = hosts.find(host);
    return found != hosts.end() && std::find(found->second.begin(), found->second.end(), fetcher) != found->second.end();
}

// On the fetcher's recorded thread: now when that is this thread, else
// posted to its run loop.
void performOnFetcherThread(const std::shared_ptr<FtHTTPFetcher>& fetcher, std::function<void()> work)
{
    // A null thread means none is recorded, as after fetcherDidStop, so the work then runs at
    // once.
    plat::RunLoop* thread = fetcher->thread();
    if (!thread || thread == &plat::RunLoop::current())
        work();
    else
        thread->post(std::move(work));
}

}

std::shared_ptr<FtHTTPFetcherService> FtHTTPFetcherService::create()
{
    // Plain new because the constructor is private; create is the only way to make one, so the
    // service is always owned by a shared_ptr and weak_from_this works.
    return std::shared_ptr<FtHTTPFetcherService>(new FtHTTPFetcherService());
}

FtHTTPFetcherService::~FtHTTPFetcherService()
{
    // With the delayed map emptied under the lock, a fetcherDidStop set off by these stops finds
    // no waiting fetcher to promote.
    HostFetchers delayed;
    {
        std::lock_guard lock(m_mutex);
        delayed.swap(m_delayedHosts);
    }
    // A held-back fetcher keeps itself alive waiting for this service.
    for (auto& [host, fetchers] : delayed) {
        for (auto& fetcher : fetchers)
            performOnFetcherThread(fetcher, [fetcher] { stopFetcherOnCurrentThread(fetcher); });
    }
    if (m_authorizer) {
        // This service can no longer be named: an authorizer pointing at no
        // live service points at this one.
        auto current = m_authorizer->fetcherService();
        // An authorizer that names another live service is left alone.
        if (current && (!*current || current->get() == this))
            m_authorizer->setFetcherService({});
    }
}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcherService::fetcherWithRequest(std::optional<plat::URLRequest> request,
    const FetcherClass& fetcherClass)
{
    return configuredFetcher(std::move(request), fetcherClass);
}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcherService::configuredFetcher(std::optional<plat::URLRequest> request,
    const FetcherClass& fetcherClass)
{
    auto fetcher = fetcherClass(std::move(request));
    // A factory that yields null gets no configuration, and the caller receives nullptr.
    if (!fetcher)
        return nullptr;
    fetcher->setFetchHistory(m_fetchHistory);
    fetcher->setRunLoopModes(m_runLoopModes);
    fetcher->setCookieStorageMethod(m_cookieStorageMethod);
    fetcher->setCredential(m_credential);
    fetcher->setProxyCredential(m_proxyCredential);
    fetcher->setShouldFetchInBackground(m_shouldFetchInBackground);
    fetcher->setAuthorizer(m_authorizer);
    // A weak reference, so a fetcher never keeps its service alive.
    fetcher->setService(weak_from_this());

    // A fetcher without a request gets neither setting. The user agent is added only when
    // non-empty and the request has none of its own; the time-out only when positive, so 0 keeps
    // the request's own.
    if (auto& fetcherRequest = fetcher->mutableRequest()) {
        if (m_userAgent && !m_userAgent->empty() && !fetcherRequest->valueForHTTPHeaderField("User-Agent"))
            fetcherRequest->setValue(*m_userAgent, "User-Agent");
        if (m_timeout > 0)
            fetcherRequest->setTimeoutInterval(m_timeout);
    }
    return fetcher;
}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcherService::fetcherWithRequest(const plat::URLRequest& request)
{
    return fetcherWithRequest(request, &FtHTTPFetcher::fetcherWithRequest);
}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcherService::fetcherWithURL(const plat::URL& url)
{
    return fetcherWithRequest(plat::URLRequest(url));
}

std::shared_ptr<FtHTTPFetcher> FtHTTPFetcherService::fetcherWithURLString(std::string_view text)
{
    auto url = plat::URL::create(text);
    // Unparsable text still yields a configured fetcher, only without a request.
    if (!url)
        return configuredFetcher(std::nullopt, &FtHTTPFetcher::fetcherWithRequest);
    return fetcherWithURL(*url);
}

std::optional<std::string> FtHTTPFetcherService::hostOfFetcher(const FtHTTPFetcher& fetcher)
{
    const auto& request = fetcher.mutableRequest();
    // A missing request, URL or host, or an empty host, gives nullopt, and such a fetcher is
    // neither counted nor limited.
    if (!request || !request->url())
        return std::nullopt;
    auto host = request->url()->host();
    if (!host || host->empty())
        return std::nullopt;
    return host;
}

bool FtHTTPFetcherService::fetcherShouldBeginFetching(const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    std::lock_guard lock(m_mutex);
    auto host = hostOfFetcher(*fetcher);
    // Without a host the fetcher begins untracked and is never held back.
    if (!host)
        return true;
    // Asking again while running answers true without adding a second entry.
    if (holdsFetcher(m_runningHosts, *host, fetcher))
        return true;

    // fetcherDidStop relies on this recorded host, not the request's, and startFetcher posts to
    // this run loop. Both are recorded only for tracked fetchers.
    fetcher->setServiceHost(*host);
    fetcher->setThread(&plat::RunLoop::current());

    // For example, with a limit of 2 and two fetchers running against one host, a third goes to
    // the delayed list and is told not to begin.
    auto& running = m_runningHosts[*host];
    if (m_maxRunningFetchersPerHost > 0 && running.size() >= m_maxRunningFetchersPerHost) {
        if (running.empty())
            m_runningHosts.erase(*host);
        m_delayedHosts[*host].push_back(fetcher);
        return false;
    }
    running.push_back(fetcher);
    return true;
}

bool FtHTTPFetcherService::isDelayingFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    std::lock_guard lock(m_mutex);
    auto host = hostOfFetcher(*fetcher);
    return host && holdsFetcher(m_delayedHosts, *host, fetcher);
}

void FtHTTPFetcherService::fetcherDidStop(const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    std::vector<std::shared_ptr<FtHTTPFetcher>> toStart;
    {
        std::lock_guard lock(m_mutex);
        auto host = fetcher->serviceHost();
        // A fetcher with no recorded host was never tracked, so there is nothing to remove or
        // promote.
        if (!host)
            return;
        // Removed from both lists, since a fetcher may be stopped while still waiting.
        removeFetcher(m_runningHosts, *host, fetcher);
        removeFetcher(m_delayedHosts, *host, fetcher);

        auto delayed = m_delayedHosts.find(*host);
        if (delayed != m_delayedHosts.end()) {
            auto& running = m_runningHosts[*host];
            auto& waiting = delayed->second;
            // Promotes while below the limit. For example, with a limit of 2, one running and
            // waiting priorities [5, 1, 1], the first 1 is moved and the loop stops at two
            // running. Each promoted fetcher joins the running list before it starts, so counts
            // and startFetcher's check already see it.
            while (!waiting.empty()
                && (m_maxRunningFetchersPerHost == 0 || running.size() < m_maxRunningFetchersPerHost)) {
                // Lowest priority number first; min_element keeps arrival
                // order among equals.
                auto next = std::min_element(waiting.begin(), waiting.end(),
                    [](const auto& a, const auto& b) { return a->servicePriority() < b->servicePriority(); });
                running.push_back(*next);
                toStart.push_back(*next);
                waiting.erase(next);
            }
        }
        // Empty lists are dropped, so neither map keeps a host with nothing in it.
        if (auto found = m_runningHosts.find(*host); found != m_runningHosts.end() && found->second.empty())
            m_runningHosts.erase(found);
        if (auto found = m_delayedHosts.find(*host); found != m_delayedHosts.end() && found->second.empty())
            m_delayedHosts.erase(found);

        // Cleared so that a later begin of this fetcher is treated as a new one.
        fetcher->setServiceHost(std::nullopt);
        fetcher->setThread(nullptr);
    }
    // Outside the lock: a fetcher that starts may call back into the
    // service, from this thread or its own.
    for (const auto& next : toStart)
        startFetcher(next);
}

void FtHTTPFetcherService::startFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    // Weak, so a posted start does not keep the service alive.
    std::weak_ptr<FtHTTPFetcherService> weakSelf = weak_from_this();
    performOnFetcherThread(fetcher, [weakSelf, fetcher] {
        // Stopped, or its service gone, while the start was on its way.
        auto self = weakSelf.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_mutex);
            auto host = fetcher->serviceHost();
            // Rechecked under the lock, because stopAllFetchers or another stop may have removed
            // the fetcher after the post.
            if (!host || !holdsFetcher(self->m_runningHosts, *host, fetcher))
                return;
        }
        startFetcherOnCurrentThread(fetcher);
    });
}

void FtHTTPFetcherService::stopFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    performOnFetcherThread(fetcher, [fetcher] { stopFetcherOnCurrentThread(fetcher); });
}

void FtHTTPFetcherService::startFetcherOnCurrentThread(const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    // If the fetcher asks the service again here, it is already in the running list, so
    // fetcherShouldBeginFetching returns true at once.
    fetcher->beginFetchMayDelay(false, true);
}

void FtHTTPFetcherService::stopFetcherOnCurrentThread(const std::shared_ptr<FtHTTPFetcher>& fetcher)
{
    fetcher->stopFetching();
}

// The caller must hold m_mutex.
std::size_t FtHTTPFetcherService::countLocked(const HostFetchers& hosts) const
{
    std::size_t count = 0;
    for (const auto& [host, fetchers] : hosts)
        count += fetchers.size();
    return count;
}

std::size_t FtHTTPFetcherService::numberOfFetchers() const
{
    std::lock_guard lock(m_mutex);
    return countLocked(m_runningHosts) + countLocked(m_delayedHosts);
}

std::size_t FtHTTPFetcherService::numberOfRunningFetchers() const
{
    std::lock_guard lock(m_mutex);
    return countLocked(m_runningHosts);
}

std::size_t FtHTTPFetcherService::numberOfDelayedFetchers() const
{
    std::lock_guard lock(m_mutex);
    return countLocked(m_delayedHosts);
}

void FtHTTPFetcherService::stopAllFetchers()
{
    HostFetchers delayed;
    HostFetchers running;
    {
        std::lock_guard lock(m_mutex);
        delayed.swap(m_delayedHosts);
        // After these swaps every count reads 0 at once, and each fetcherDidStop that follows
        // finds nothing to remove or promote.
        running.swap(m_runningHosts);
    }
    // Delayed ones first, so no stop below starts one of them.
    for (auto* hosts : { &delayed, &running }) {
        for (auto& [host, fetchers] : *hosts) {
            for (auto& fetcher : fetchers)
                stopFetcher(fetcher);
        }
    }
}

bool FtHTTPFetcherService::waitForCompletionOfAllFetchersWithTimeout(double seconds)
{
    // Captures this, so it only runs for the length of this call; returns the run loop's answer on
    // whether the condition was met within the time.
    return plat::RunLoop::current().runUntil([this] { return numberOfFetchers() == 0; }, seconds);
}

void FtHTTPFetcherService::setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer)
{
    // The same authorizer again changes nothing, so it is not detached and then attached again.
    if (authorizer == m_authorizer)
        return;
    detachAuthorizer();
    m_authorizer = std::move(authorizer);
    if (m_authorizer)
        m_authorizer->setFetcherService(weak_from_this());
}

void FtHTTPFetcherService::detachAuthorizer()
{
    if (!m_authorizer)
        return;
    auto current = m_authorizer->fetcherService();
    // Cleared only when it names this service, so an authorizer now attached to another service
    // keeps that link.
    if (current && current->get() == this)
        m_authorizer->setFetcherService({});
}

FtHTTPFetcherService::HostFetchers FtHTTPFetcherService::runningHosts() const
{
    std::lock_guard lock(m_mutex);
    return m_runningHosts;
}

void FtHTTPFetcherService::setRunningHosts(HostFetchers hosts)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole map: no fetcher is started or stopped, and no recorded host or thread is
    // updated.
    m_runningHosts = std::move(hosts);
}

FtHTTPFetcherService::HostFetchers FtHTTPFetcherService::delayedHosts() const
{
    std::lock_guard lock(m_mutex);
    return m_delayedHosts;
}

void FtHTTPFetcherService::setDelayedHosts(HostFetchers hosts)
{
    std::lock_guard lock(m_mutex);
    m_delayedHosts = std::move(hosts);
}
