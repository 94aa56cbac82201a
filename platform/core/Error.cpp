/*
 * Builds errors that carry a description and renders them as text, with a generic fallback
 * sentence and a debug printer.
 */
#include "platform/core/Error.hpp"

#include <ostream>

namespace plat {

Error Error::withDescription(std::string domain, std::int64_t code, std::string description)
{
    return Error(std::move(domain), code, Dictionary { { kLocalizedDescriptionKey, Value(std::move(description)) } });
}

std::string Error::localizedDescription() const
{
    if (auto* description = userInfo.get(kLocalizedDescriptionKey).stringIf())
        return *description;
    // With no description stored, domain "X" and code 4 give "The operation couldn’t be completed.
    // (X error 4.)".
    return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

void PrintTo(const Error& error, std::ostream* out)
{
    *out << "Error{" << error.domain << ", " << error.code << ", " << describe(Value(error.userInfo)) << "}";
}

}
