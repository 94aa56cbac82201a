#pragma once

#include "platform/net/URLCredential.hpp"
#include "src/google/fetcher/FtHTTPFetchHistory.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FtFetcherAuthorizationProtocol;

// Makes fetchers that share one configuration (fetch history with its
// cookies and ETags, run-loop modes, credentials, authorizer, user agent,
// time-out) and lets at most `maxRunningFetchersPerHost` of them run against
// one host, holding the rest back and starting them by priority as others
// stop. A held-back fetcher is started on the thread that asked to begin it.
class FtHTTPFetcherService : public FtHTTPFetcherServiceProtocol,
                             public std::enable_shared_from_this<FtHTTPFetcherService> {
public:
    // Makes a fetcher of some kind of FtHTTPFetcher for a request.
    using FetcherClass = std::function<std::shared_ptr<FtHTTPFetcher>(std::optional<plat::URLRequest> request)>;
    using HostFetchers = std::map<std::string, std::vector<std::shared_ptr<FtHTTPFetcher>>>;

    static std::shared_ptr<FtHTTPFetcherService> create();
    // Held-back fetchers are stopped, so none waits for ever.
    ~FtHTTPFetcherService() override;
    FtHTTPFetcherService(const FtHTTPFetcherService&) = delete;
    FtHTTPFetcherService& operator=(const FtHTTPFetcherService&) = delete;

    // A fetcher of that kind; the request may be absent (an upload resumed at its location has none).
    std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(std::optional<plat::URLRequest> request,
        const FetcherClass& fetcherClass);
    std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(const plat::URLRequest& request) override;
    std::shared_ptr<FtHTTPFetcher> fetcherWithURL(const plat::URL& url);
    // A fetcher without a request when the text is no URL.
    std::shared_ptr<FtHTTPFetcher> fetcherWithURLString(std::string_view text);

    bool fetcherShouldBeginFetching(const std::shared_ptr<FtHTTPFetcher>& fetcher) override;
    bool isDelayingFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher) override;
    void fetcherDidStop(const std::shared_ptr<FtHTTPFetcher>& fetcher) override;

    // On the fetcher's recorded thread: now when that is this thread, else
    // posted to its run loop.
    void startFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher);
    void stopFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher);

    // Running plus delayed.
    std::size_t numberOfFetchers() const;
    std::size_t numberOfRunningFetchers() const;
    std::size_t numberOfDelayedFetchers() const;
    // Every count is 0 at once; the fetchers stop on their own threads.
    void stopAllFetchers();
    // Runs this thread's run loop while any fetcher is counted, up to
    // `seconds` of real time. Returns whether none is left.
    bool waitForCompletionOfAllFetchersWithTimeout(double seconds);

    // The fetch history's settings.
    bool shouldCacheETaggedData() const { return m_fetchHistory->shouldCacheETaggedData(); }
    void setShouldCacheETaggedData(bool flag) { m_fetchHistory->setShouldCacheETaggedData(flag); }
    std::size_t ETaggedDataCacheCapacity() const { return m_fetchHistory->memoryCapacity(); }
    void setETaggedDataCacheCapacity(std::size_t bytes) { m_fetchHistory->setMemoryCapacity(bytes); }
    bool shouldRememberETags() const { return m_fetchHistory->shouldRememberETags(); }
    void setShouldRememberETags(bool flag) { m_fetchHistory->setShouldRememberETags(flag); }
    void clearETaggedDataCache() { m_fetchHistory->clearETaggedDataCache(); }
    // The remembered replies and every cookie of the history.
    void clearHistory() { m_fetchHistory->clearHistory(); }

    const std::shared_ptr<FtFetcherAuthorizationProtocol>& authorizer() const { return m_authorizer; }
    // The authorizer learns which service it makes its own fetchers through;
    // one it replaces forgets this service.
    void setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer);

    HostFetchers runningHosts() const;
    void setRunningHosts(HostFetchers hosts);
    HostFetchers delayedHosts() const;
    void setDelayedHosts(HostFetchers hosts);
    unsigned maxRunningFetchersPerHost() const { return m_maxRunningFetchersPerHost; }
    // 0: no limit.
    void setMaxRunningFetchersPerHost(unsigned limit) { m_maxRunningFetchersPerHost = limit; }
    const std::optional<std::string>& userAgent() const { return m_userAgent; }
    void setUserAgent(std::optional<std::string> userAgent) { m_userAgent = std::move(userAgent); }
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    const std::vector<std::string>& runLoopModes() const { return m_runLoopModes; }
    void setRunLoopModes(std::vector<std::string> modes) { m_runLoopModes = std::move(modes); }
    const std::optional<plat::URLCredential>& credential() const { return m_credential; }
    void setCredential(std::optional<plat::URLCredential> credential) { m_credential = std::move(credential); }
    const std::optional<plat::URLCredential>& proxyCredential() const { return m_proxyCredential; }
    void setProxyCredential(std::optional<plat::URLCredential> credential) { m_proxyCredential = std::move(credential); }
    FtHTTPFetcher::CookieStorageMethod cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(FtHTTPFetcher::CookieStorageMethod method) { m_cookieStorageMethod = method; }
    bool shouldFetchInBackground() const { return m_shouldFetchInBackground; }
    void setShouldFetchInBackground(bool flag) { m_shouldFetchInBackground = flag; }
    const std::shared_ptr<FtHTTPFetchHistory>& fetchHistory() const { return m_fetchHistory; }
    void setFetchHistory(std::shared_ptr<FtHTTPFetchHistory> history) { m_fetchHistory = std::move(history); }

private:
    FtHTTPFetcherService() = default;

    std::shared_ptr<FtHTTPFetcher> configuredFetcher(std::optional<plat::URLRequest> request,
        const FetcherClass& fetcherClass);
    static std::optional<std::string> hostOfFetcher(const FtHTTPFetcher& fetcher);
    static void startFetcherOnCurrentThread(const std::shared_ptr<FtHTTPFetcher>& fetcher);
    static void stopFetcherOnCurrentThread(const std::shared_ptr<FtHTTPFetcher>& fetcher);
    void detachAuthorizer();
    std::size_t countLocked(const HostFetchers& hosts) const;

    // Recursive: a fetcher that fails to start tells the service at once.
    mutable std::recursive_mutex m_mutex;
    HostFetchers m_delayedHosts;
    HostFetchers m_runningHosts;
    unsigned m_maxRunningFetchersPerHost { 10 };
    std::shared_ptr<FtHTTPFetchHistory> m_fetchHistory { std::make_shared<FtHTTPFetchHistory>() };
    std::vector<std::string> m_runLoopModes;
    std::optional<std::string> m_userAgent;
    double m_timeout { 0 };
    std::optional<plat::URLCredential> m_credential;
    std::optional<plat::URLCredential> m_proxyCredential;
    FtHTTPFetcher::CookieStorageMethod m_cookieStorageMethod { FtHTTPFetcher::CookieStorageMethod::FetchHistory };
    bool m_shouldFetchInBackground { false };
    std::shared_ptr<FtFetcherAuthorizationProtocol> m_authorizer;
};
