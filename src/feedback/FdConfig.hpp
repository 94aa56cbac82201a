#pragma once

#include <memory>
#include <string>

// The feedback client's configuration: the site on the feedback service and
// the application's API key and secret.
class FdConfig {
public:
    // Keeps only the host of `site` when it is a URL with one, else `site`
    // as given; key and secret unchanged.
    static std::shared_ptr<FdConfig> configWithSite(const std::string& site, const std::string& key, const std::string& secret);
    FdConfig(const std::string& site, std::string key, std::string secret);

    const std::string& site() const { return m_site; }
    const std::string& key() const { return m_key; }
    const std::string& secret() const { return m_secret; }

private:
    std::string m_site;
    std::string m_key;
    std::string m_secret;
};
