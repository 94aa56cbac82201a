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

}
