/*
 * Builds media-domain errors whose user info holds a description and, when given, the cause
 * flattened into its domain, code and description; it also rewrites errors of an unreadable movie
 * so that they name the movie.
 */
#include "platform/media/MediaError.hpp"

namespace plat {

Error mediaError(MediaErrorCode code, const std::string& description, const std::optional<Error>& underlying)
{
    Dictionary userInfo { { Error::kLocalizedDescriptionKey, Value(description) } };
    if (underlying) {
        Dictionary cause { { "domain", Value(underlying->domain) }, { "code", Value(underlying->code) },
            { Error::kLocalizedDescriptionKey, Value(underlying->localizedDescription()) } };
        userInfo.set(Error::kUnderlyingErrorKey, Value(std::move(cause)));
    }
    return Error(kMediaErrorDomain, code, std::move(userInfo));
}

Error errorNamingUnreadableMovie(const Error& error, const std::string& movie)
{
    const bool unreadable = error.domain == kMediaErrorDomain
        && (error.code == kMediaErrorDecodeFailed || error.code == kMediaErrorFileFailedToParse
            || error.code == kMediaErrorFileFormatNotRecognized);
    // An error whose description already starts with the movie's name is not wrapped again,
    // because the rewritten description below starts with it.
    if (!unreadable || error.localizedDescription().starts_with(movie))
        return error;
    // The code is kept and the original error becomes the underlying cause.
    return mediaError(MediaErrorCode(error.code),
        movie + " cannot be read: it is damaged, or stored in a way that cannot be decoded.", error);
}

}
