#pragma once

#include <string>

namespace plat {

// A user name and password answering an authentication challenge. The
// persistence is recorded; this layer keeps no credential storage.
class URLCredential {
public:
    enum class Persistence {
        None,
        ForSession,
        Permanent
    };

    URLCredential(std::string user, std::string password, Persistence persistence = Persistence::ForSession,
        std::string domain = {})
        : m_user(std::move(user))
        , m_password(std::move(password))
        , m_persistence(persistence)
        , m_domain(std::move(domain))
    {
    }

    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    Persistence persistence() const { return m_persistence; }
    // The account domain, for schemes that name one (NTLM).
    const std::string& domain() const { return m_domain; }

    bool operator==(const URLCredential& other) const = default;

private:
    std::string m_user;
    std::string m_password;
    Persistence m_persistence;
    std::string m_domain;
};

}
