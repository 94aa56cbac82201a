#pragma once

#include "src/social/oauthconsumer/OcSignatureProviding.hpp"

// The "PLAINTEXT" method: the signature is the secret itself.
class OcPlaintextSignatureProvider : public OcSignatureProviding {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearText(std::string_view, std::string_view secret) const override { return std::string(secret); }
};
