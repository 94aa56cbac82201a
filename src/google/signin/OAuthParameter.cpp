#include "src/google/signin/OAuthParameter.hpp"

#include "src/google/signin/FtOAuthAuthentication.hpp"

#include <tuple>

std::string OAuthParameter::encodedName() const
{
    return FtOAuthAuthentication::encodedOAuthParameterForString(m_name);
}

std::string OAuthParameter::encodedValue() const
{
    return FtOAuthAuthentication::encodedOAuthParameterForString(m_value);
}

bool OAuthParameter::precedes(const OAuthParameter& a, const OAuthParameter& b)
{
    // Encoded, not raw, names: the receiver sorts what it rebuilds from the
    // wire, and '%' sorts below every character that stays unencoded.
    auto aName = a.encodedName();
    auto bName = b.encodedName();
    if (aName != bName)
        return aName < bName;
    return a.encodedValue() < b.encodedValue();
}
