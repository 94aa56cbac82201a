#pragma once

#include "platform/core/Date.hpp"
#include "platform/core/Value.hpp"
#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/FdConfig.hpp"
#include "src/feedback/FdToken.hpp"
#include "src/feedback/YOAuth.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The feedback client's process-wide state: configuration, what the service
// said of the client, the signed-in user, the current token, and the usage
// events it reports to the site.
class FdSession : public FdClientConfig::Delegate {
public:
    static FdSession& currentSession();

    bool isModal() const { return m_isModal; }
    void setIsModal(bool modal) { m_isModal = modal; }
    const std::shared_ptr<FdConfig>& config() const { return m_config; }
    void setConfig(std::shared_ptr<FdConfig> config) { m_config = std::move(config); }
    const std::shared_ptr<FdClientConfig>& clientConfig() const { return m_clientConfig; }
    void setClientConfig(std::shared_ptr<FdClientConfig> config) { m_clientConfig = std::move(config); }
    const std::shared_ptr<FdBaseModel>& user() const { return m_user; }
    // A change of user fetches the client configuration again.
    void setUser(std::shared_ptr<FdBaseModel> user);
    bool loggedIn() const { return m_user != nullptr; }
    // The site's information, kept for the screens.
    const std::shared_ptr<FdInfo>& info() const { return m_info; }
    void setInfo(std::shared_ptr<FdInfo> info) { m_info = std::move(info); }
    const std::shared_ptr<FdToken>& currentToken() const { return m_currentToken; }
    void setCurrentToken(std::shared_ptr<FdToken> token) { m_currentToken = std::move(token); }
    // Users by the text of their id; a null entry stands for none.
    using UserCache = std::map<std::string, std::shared_ptr<FdBaseModel>, std::less<>>;
    UserCache& userCache() { return m_userCache; }
    plat::Date startTime() const { return m_startTime; }

    // Made from the first configuration's key and secret, then kept.
    std::shared_ptr<YOAuthConsumer> yOAuthConsumer();

    // Usage tracking.
    void trackInteraction(const std::string& code, const std::optional<plat::Dictionary>& details = std::nullopt);
    // Reports everything gathered since the last flush ("track.gif").
    // Skipped while no site is set: the events go out with the next report.
    void sendInteractions(bool final);
    void flushInteractions();
    // The report's payload, as sent before encoding.
    plat::Dictionary interactionReport(bool final) const;

    const plat::Dictionary& interactions() const { return m_interactions; }
    const std::vector<std::string>& interactionSequence() const { return m_interactionSequence; }
    const plat::Array& interactionDetails() const { return m_interactionDetails; }
    std::uint32_t interactionId() const { return m_interactionId; }

    void didReceiveError(const plat::Error&) override { }

private:
    FdSession();

    bool m_isModal { false };
    std::shared_ptr<FdConfig> m_config;
    std::shared_ptr<FdClientConfig> m_clientConfig;
    std::shared_ptr<FdBaseModel> m_user;
    std::shared_ptr<FdInfo> m_info;
    std::shared_ptr<FdToken> m_currentToken;
    std::shared_ptr<YOAuthConsumer> m_consumer;
    UserCache m_userCache;
    plat::Date m_startTime;
    plat::Dictionary m_interactions;
    std::vector<std::string> m_interactionSequence;
    plat::Array m_interactionDetails;
    std::uint32_t m_interactionId { 0 };
};
