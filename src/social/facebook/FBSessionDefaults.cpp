/*
 * Moves the session's token and expiry between the Facebook object and the settings store:
 * restore() reads both keys, save() writes both and flushes, and remove() deletes both and
 * flushes.
 */
#include "src/social/facebook/FBSessionDefaults.hpp"

#include "src/social/facebook/Facebook.hpp"

void FBSessionDefaults::restore(Facebook& facebook) const
{
    auto token = m_defaults.objectForKey(kTokenKey);
    auto date = m_defaults.objectForKey(kDateKey);
    // A date of another kind would make every validity check meaningless.
    if (!token.isString() || !date.isDate())
        return;
    facebook.setAccessToken(token.asString());
    facebook.setExpirationDate(date.asDate());
}

void FBSessionDefaults::save(const Facebook& facebook)
{
    // A missing token or expiry is written as an empty value, which restore() then refuses and
    // remove() treats as nothing stored.
    m_defaults.setObject(kTokenKey, facebook.accessToken() ? plat::Value(*facebook.accessToken()) : plat::Value());
    m_defaults.setObject(kDateKey, facebook.expirationDate() ? plat::Value(*facebook.expirationDate()) : plat::Value());
    m_defaults.synchronize();
}

void FBSessionDefaults::remove()
{
    if (m_defaults.objectForKey(kTokenKey).isNull())
        return;
    m_defaults.removeObjectForKey(kTokenKey);
    m_defaults.removeObjectForKey(kDateKey);
    m_defaults.synchronize();
}
