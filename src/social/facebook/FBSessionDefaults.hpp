#pragma once

#include "platform/core/UserDefaults.hpp"

class Facebook;

// The session's token and expiry kept in the settings store under "FBToken"
// and "FBDate", so that a sign-in outlives the process.
class FBSessionDefaults {
public:
    static constexpr const char* kTokenKey = "FBToken";
    static constexpr const char* kDateKey = "FBDate";

    explicit FBSessionDefaults(plat::UserDefaults& defaults = plat::UserDefaults::standardUserDefaults())
        : m_defaults(defaults)
    {
    }

    // Sets the session's token and expiry only when the store holds both (a
    // text and a date); otherwise the session stays as it was.
    void restore(Facebook& facebook) const;
    // Stores the session's token and expiry and saves at once.
    void save(const Facebook& facebook);
    // With a token stored, removes both and saves; otherwise touches nothing.
    void remove();

private:
    plat::UserDefaults& m_defaults;
};
