#pragma once

// Readings of attribute and element text that GdObject's source files share.
// Only GdObject*.cpp include it.

#include "platform/core/NumberText.hpp"
#include "src/google/data/GdDateTime.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace GdObjectInternal {

inline std::optional<std::int32_t> int32FromText(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = plat::scanInteger(*text).value_or(0);
    return std::int32_t(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

inline std::optional<GdDateTime> dateTimeFromText(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    return GdDateTime::dateTimeWithRFC3339String(*text);
}

}
