#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The video host's error domains; each value is its own name.
inline constexpr const char* TVErrorMediaDomain = "TVErrorMediaDomain";
inline constexpr const char* TVErrorBackendDomain = "TVErrorBackendDomain";
inline constexpr const char* TVErrorResponseDomain = "TVErrorResponseDomain";
// A final reply whose HTTP status was not 200; the status is the code.
inline constexpr const char* TVHTTPStatusErrorDomain = "HTTPStatus";

inline constexpr std::int64_t TVMediaErrorCode = 2000;
inline constexpr std::int64_t TVBadResponseErrorCode = 7777;

// A reply of the video host as a dictionary of texts: "stat", the simple
// elements outside any record under their names, "media" and "categories"
// (arrays of records), "user_info" (a record) and "error" (see
// TVReplyError).
using TVReplyDictionary = plat::Dictionary;

// The error the reply's "err" element made, if it had one.
std::optional<plat::Error> TVReplyError(const TVReplyDictionary& reply);
// How a reply carries that error under "error".
plat::Value TVReplyErrorValue(const plat::Error& error);

plat::Error TVMediaError(std::string description);
plat::Error TVBadResponseError();
plat::Error TVHTTPStatusError(int statusCode);
