#pragma once

#include <string>
#include <utility>

// One OAuth 1.0a request parameter with its percent-encoded forms.
class OAuthParameter {
public:
    OAuthParameter(std::string name, std::string value)
        : m_name(std::move(name))
        , m_value(std::move(value))
    {
    }

    std::string encodedName() const;
    std::string encodedValue() const;
    // "name=value", encoded.
    std::string encodedParam() const { return encodedName() + "=" + encodedValue(); }
    // name="value", encoded.
    std::string quotedEncodedParam() const { return encodedName() + "=\"" + encodedValue() + "\""; }
    std::string description() const { return encodedParam(); }

    // The signature's order: by encoded name, then by encoded value.
    static bool precedes(const OAuthParameter& a, const OAuthParameter& b);

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& value() const { return m_value; }
    void setValue(std::string value) { m_value = std::move(value); }

    bool operator==(const OAuthParameter&) const = default;

private:
    std::string m_name;
    std::string m_value;
};
