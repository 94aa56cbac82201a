#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

// Reading JSON text or bytes whose top level is an object or an array, each
// call with a fresh JSONDecoder. `parseOptions` are JSONDecoder::ParseOption
// bits (a value above 15 throws NSInvalidArgumentException). nullopt and
// `*error` (when given) on failure.
std::optional<plat::Value> objectFromJSONString(std::string_view text, std::uint32_t parseOptions = 0,
    plat::Error* error = nullptr);
std::optional<plat::Value> objectFromJSONData(const plat::Data& data, std::uint32_t parseOptions = 0,
    plat::Error* error = nullptr);
