#pragma once

#include <memory>
#include <optional>
#include <string>

// The feedback client's configuration: the site on the feedback service,
// the application's API key and secret, and what the host application may
// know of its user.
class FdConfig {
public:
    // Keeps only the host of `site` when it is a URL with one, else `site`
    // as given; key and secret unchanged.
    static std::shared_ptr<FdConfig> configWithSite(const std::string& site, const std::string& key, const std::string& secret);
    static std::shared_ptr<FdConfig> configWithSite(const std::string& site, const std::string& key, const std::string& secret,
        const std::string& ssoToken);
    static std::shared_ptr<FdConfig> configWithSite(const std::string& site, const std::string& key, const std::string& secret,
        const std::string& email, const std::string& displayName, const std::string& guid);
    FdConfig(const std::string& site, std::string key, std::string secret);

    const std::string& site() const { return m_site; }
    const std::string& key() const { return m_key; }
    const std::string& secret() const { return m_secret; }
    const std::optional<std::string>& ssoToken() const { return m_ssoToken; }
    const std::optional<std::string>& email() const { return m_email; }
    const std::optional<std::string>& displayName() const { return m_displayName; }
    const std::optional<std::string>& guid() const { return m_guid; }

    // The host application signed the user in (an SSO token or its own id).
    bool wasSignedInBySDK() const { return m_ssoToken || m_guid; }
    // "Site: ...\nKey: ...\nSecret: ..."
    std::string description() const;

private:
    std::string m_site;
    std::string m_key;
    std::string m_secret;
    std::optional<std::string> m_ssoToken;
    std::optional<std::string> m_email;
    std::optional<std::string> m_displayName;
    std::optional<std::string> m_guid;
};
