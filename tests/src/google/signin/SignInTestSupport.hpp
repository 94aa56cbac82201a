#pragma once

#include "platform/core/Files.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/NetworkReachability.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace signintest {

// Points services at loopback servers; must run before the first use of
// the service hosts in the test's process.
inline void writeServiceHosts(const std::map<std::string, std::string>& services)
{
    plat::Dictionary hosts;
    for (const auto& [service, url] : services)
        hosts.set(service, url);
    plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName);
}

// Reachability flags a test sets by host name; unknown hosts are reachable.
class ScriptedReachability : public plat::ReachabilityFlagSource {
public:
    static constexpr std::uint32_t kOnline = plat::NetworkReachability::kReachable | plat::NetworkReachability::kIsDirect;

    std::optional<std::uint32_t> flagsFor(const plat::ReachabilityTarget& target) override
    {
        std::lock_guard lock(m_mutex);
        auto found = m_flags.find(target.hostName.value_or(""));
        return found == m_flags.end() ? kOnline : found->second;
    }
    void set(const std::string& host, std::uint32_t flags)
    {
        {
            std::lock_guard lock(m_mutex);
            m_flags[host] = flags;
        }
        notifyChanged();
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::uint32_t> m_flags;
};

// Installs a scripted flag source for the life of the object.
struct ReachabilityScript {
    std::shared_ptr<ScriptedReachability> source { std::make_shared<ScriptedReachability>() };
    ReachabilityScript() { plat::NetworkReachability::setFlagSource(source); }
    ~ReachabilityScript() { plat::NetworkReachability::setFlagSource(nullptr); }
};

// The notifications a sign-in posts, one line each: the name without its
// "kFtOAuth" prefix, then the fetch type when there is one.
struct SignInNotes {
    std::vector<std::string> lines;
    std::vector<plat::ScopedObserver> observers;

    explicit SignInNotes(const void* signIn)
    {
        for (const char* name : { "kFtOAuthUserWillSignIn", "kFtOAuthUserHasSignedIn", "kFtOAuthFetchStarted",
                 "kFtOAuthFetchStopped", "kFtOAuthNetworkLost", "kFtOAuthNetworkFound" }) {
            observers.emplace_back(plat::NotificationCenter::defaultCenter().addObserver(
                std::string(name), signIn, [this](const plat::Notification& note) {
                    std::string line = note.name.substr(std::string("kFtOAuth").size());
                    if (const auto* dictionary = note.userInfo.dictionaryIf())
                        if (const std::string* type = dictionary->get("FetchType").stringIf())
                            line += " " + *type;
                    lines.push_back(line);
                }));
        }
    }
};

}
