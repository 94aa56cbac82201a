/*
 * Creates feedback configurations. Each longer overload starts from the site, key and secret form,
 * then adds either an SSO token or the user's email, display name and guid.
 */
#include "src/feedback/FdConfig.hpp"

#include "platform/net/URL.hpp"

std::shared_ptr<FdConfig> FdConfig::configWithSite(const std::string& site, const std::string& key, const std::string& secret)
{
    return std::make_shared<FdConfig>(site, key, secret);
}

std::shared_ptr<FdConfig> FdConfig::configWithSite(const std::string& site, const std::string& key, const std::string& secret,
    const std::string& ssoToken)
{
    auto config = configWithSite(site, key, secret);
    // Even an empty token makes wasSignedInBySDK true.
    config->m_ssoToken = ssoToken;
    return config;
}

std::shared_ptr<FdConfig> FdConfig::configWithSite(const std::string& site, const std::string& key, const std::string& secret,
    const std::string& email, const std::string& displayName, const std::string& guid)
{
    auto config = configWithSite(site, key, secret);
    config->m_email = email;
    config->m_displayName = displayName;
    // A guid alone is enough to make wasSignedInBySDK true.
    config->m_guid = guid;
    return config;
}

FdConfig::FdConfig(const std::string& site, std::string key, std::string secret)
    : m_site(site)
    , m_key(std::move(key))
    , m_secret(std::move(secret))
{
    if (auto url = plat::URL::create(site); url && url->host() && !url->host()->empty())
        m_site = *url->host();
}

std::string FdConfig::description() const
{
    return "Site: " + m_site + "\nKey: " + m_key + "\nSecret: " + m_secret;
}
