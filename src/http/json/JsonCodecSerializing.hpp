#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "src/http/json/JcSerializer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writing dictionaries, arrays and strings as JSON. Each gives nullopt (and
// `*error` when asked for) when the value holds something JSON cannot carry.
// `options` are JcSerializer::SerializeOption bits; compact output keeps the
// dictionary's own order, pretty output sorts the keys.

std::optional<std::string> JSONString(const plat::Dictionary& dictionary);
std::optional<std::string> JSONString(const plat::Array& array);
std::optional<std::string> JSONStringWithOptions(const plat::Dictionary& dictionary, std::uint32_t options,
    plat::Error* error = nullptr, const JcSerializer::UnsupportedValueFormatter& formatter = {});
std::optional<std::string> JSONStringWithOptions(const plat::Array& array, std::uint32_t options,
    plat::Error* error = nullptr, const JcSerializer::UnsupportedValueFormatter& formatter = {});

std::optional<plat::Data> JSONData(const plat::Dictionary& dictionary);
std::optional<plat::Data> JSONData(const plat::Array& array);
std::optional<plat::Data> JSONDataWithOptions(const plat::Dictionary& dictionary, std::uint32_t options,
    plat::Error* error = nullptr, const JcSerializer::UnsupportedValueFormatter& formatter = {});
std::optional<plat::Data> JSONDataWithOptions(const plat::Array& array, std::uint32_t options,
    plat::Error* error = nullptr, const JcSerializer::UnsupportedValueFormatter& formatter = {});

// A string as a JSON string literal; without quotes, only its escaped text.
std::optional<std::string> JSONString(std::string_view text);
std::optional<std::string> JSONStringWithOptions(std::string_view text, std::uint32_t options, bool includeQuotes,
    plat::Error* error = nullptr);
std::optional<plat::Data> JSONData(std::string_view text);
std::optional<plat::Data> JSONDataWithOptions(std::string_view text, std::uint32_t options, bool includeQuotes,
    plat::Error* error = nullptr);
