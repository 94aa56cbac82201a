#pragma once

#include <cstdint>

// The request engine's one error domain and its codes.
inline constexpr const char* kNetHTTPRequestErrorDomain = "NetHTTPRequestErrorDomain";

enum NetHTTPRequestErrorCode : std::int64_t {
    NetConnectionFailureErrorType = 1,
    NetRequestTimedOutErrorType = 2,
    NetAuthenticationErrorType = 3,
    NetRequestCancelledErrorType = 4,
    NetUnableToCreateRequestErrorType = 5,
    NetInternalErrorWhileBuildingRequestType = 6,
    NetInternalErrorWhileApplyingCredentialsType = 7,
    NetFileManagementError = 8,
    NetTooMuchRedirectionErrorType = 9,
    NetUnhandledExceptionError = 10,
    NetCompressionError = 11,
};

#include "platform/core/Error.hpp"

#include <optional>
#include <string>

// An error of this domain with its text, and the error beneath it (domain,
// code and text) when there is one.
plat::Error netRequestError(std::int64_t code, std::string description,
    const std::optional<plat::Error>& underlying = std::nullopt);
