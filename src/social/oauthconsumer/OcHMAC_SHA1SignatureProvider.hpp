#pragma once

#include "src/social/oauthconsumer/OcSignatureProviding.hpp"

// HMAC-SHA1 of the text's UTF-8 bytes keyed with the secret's, as 28
// characters of Base64.
class OcHMAC_SHA1SignatureProvider : public OcSignatureProviding {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    std::string signClearText(std::string_view text, std::string_view secret) const override;
};
