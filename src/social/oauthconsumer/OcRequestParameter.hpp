#pragma once

#include <string>
#include <string_view>
#include <utility>

// One name/value pair of a request, with its percent-encoded forms.
class OcRequestParameter {
public:
    OcRequestParameter(std::string name, std::string value)
        : m_name(std::move(name))
        , m_value(std::move(value))
    {
    }

    // Every character but ASCII letters, digits and "-._~" as "%XX" per UTF-8 byte.
    static std::string urlEncode(std::string_view text);

    std::string URLEncodedName() const { return urlEncode(m_name); }
    std::string URLEncodedValue() const { return urlEncode(m_value); }
    // "name=value", both encoded.
    std::string URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& value() const { return m_value; }
    void setValue(std::string value) { m_value = std::move(value); }

    bool operator==(const OcRequestParameter&) const = default;

private:
    std::string m_name;
    std::string m_value;
};
