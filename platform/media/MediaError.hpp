#pragma once

#include "platform/core/Error.hpp"

#include <optional>
#include <string>

namespace plat {

// Errors of movie writing and reading, numbered as the platform numbers them.
inline constexpr const char* kMediaErrorDomain = "AVFoundationErrorDomain";

enum MediaErrorCode {
    kMediaErrorUnknown = -11800,
    kMediaErrorNoDataCaptured = -11805,
    kMediaErrorDiskFull = -11807,
    kMediaErrorDecodeFailed = -11821,
    kMediaErrorFileAlreadyExists = -11823,
    kMediaErrorFileFormatNotRecognized = -11828,
    kMediaErrorFileFailedToParse = -11829,
    kMediaErrorEncoderNotFound = -11834,
};

// A media error with its description, and the lower-level cause when there is one.
Error mediaError(MediaErrorCode code, const std::string& description, const std::optional<Error>& underlying = std::nullopt);

// A movie that cannot be read or decoded, said in our words naming it as
// `movie` (its path, or its name where the folder would mean nothing); the
// decoder's words, which name no movie, stay as the cause. Any other error,
// or one that names the movie first already, is returned as it is.
Error errorNamingUnreadableMovie(const Error& error, const std::string& movie);

}
