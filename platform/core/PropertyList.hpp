#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// XML property lists: dict, array, string, integer, real, true/false, date
// (ISO 8601, GMT, whole seconds) and data (Base64), on libxml2. Reading bad
// input never throws or crashes: it gives an error in kErrorDomain.
class PropertyList {
public:
    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    static constexpr std::int64_t kReadCorruptError = 3840;
    static constexpr std::int64_t kWriteInvalidError = 3851;

    static std::optional<Value> parse(std::string_view xml, Error* error = nullptr);
    // A dictionary read entry by entry: an entry whose value cannot be read
    // is left out and named in `skipped` with why. Anything else that parse
    // refuses (not XML, not a dictionary, a key without a value) fails here too.
    struct SkippedEntry {
        std::string key;
        Error error;
    };
    static std::optional<Dictionary> parseDictionarySkippingBadValues(std::string_view xml,
        std::vector<SkippedEntry>* skipped, Error* error = nullptr);
    // Fails for values a property list cannot hold (null, text that is not
    // valid UTF-8 or has control characters XML cannot carry).
    static std::optional<std::string> serialize(const Value& value, Error* error = nullptr);

    static std::optional<Value> readFile(const std::filesystem::path& path, Error* error = nullptr);
    // Written to a temporary file and renamed into place.
    static bool writeFile(const Value& value, const std::filesystem::path& path, Error* error = nullptr);
};

}
