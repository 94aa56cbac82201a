#pragma once

#include <string>
#include <string_view>

// A signature method: its wire name ("HMAC-SHA1") and the signing itself.
class OcSignatureProviding {
public:
    virtual ~OcSignatureProviding() = default;
    virtual std::string name() const = 0;
    virtual std::string signClearText(std::string_view text, std::string_view secret) const = 0;
};
