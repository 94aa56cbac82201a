#include "src/feedback/FdConfig.hpp"

#include "platform/net/URL.hpp"

std::shared_ptr<FdConfig> FdConfig::configWithSite(const std::string& site, const std::string& key, const std::string& secret)
{
    return std::make_shared<FdConfig>(site, key, secret);
}

FdConfig::FdConfig(const std::string& site, std::string key, std::string secret)
    : m_site(site)
    , m_key(std::move(key))
    , m_secret(std::move(secret))
{
    if (auto url = plat::URL::create(site); url && url->host() && !url->host()->empty())
        m_site = *url->host();
}
