#pragma once

#include <string>
#include <utility>

// An OAuth 1.0 consumer: the key and secret a service gave the application.
class OcConsumer {
public:
    OcConsumer(std::string key, std::string secret)
        : m_key(std::move(key))
        , m_secret(std::move(secret))
    {
    }

    const std::string& key() const { return m_key; }
    void setKey(std::string key) { m_key = std::move(key); }
    const std::string& secret() const { return m_secret; }
    void setSecret(std::string secret) { m_secret = std::move(secret); }

private:
    std::string m_key;
    std::string m_secret;
};
