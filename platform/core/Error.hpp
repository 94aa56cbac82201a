#pragma once

#include "platform/core/Value.hpp"

#include <cstdint>
#include <string>

namespace plat {

// A failure reported as a value: a domain string, an integer code and a
// dictionary of details.
struct Error {
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

    std::string domain;
    std::int64_t code { 0 };
    Dictionary userInfo;

    Error() = default;
    Error(std::string domain, std::int64_t code, Dictionary userInfo = {})
        : domain(std::move(domain))
        , code(code)
        , userInfo(std::move(userInfo))
    {
    }
    static Error withDescription(std::string domain, std::int64_t code, std::string description);

    // The description in userInfo, else the platform's generic sentence.
    std::string localizedDescription() const;

    bool operator==(const Error& other) const = default;
};

void PrintTo(const Error&, std::ostream*);

}
