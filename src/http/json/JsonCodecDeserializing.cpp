/*
 * Reads JSON text or bytes into a plat::Value, each call through a JSONDecoder built for it with
 * the given options.
 */
#include "src/http/json/JsonCodecDeserializing.hpp"

#include "src/http/json/JSONDecoder.hpp"

std::optional<plat::Value> objectFromJSONString(std::string_view text, std::uint32_t parseOptions, plat::Error* error)
{
    return JSONDecoder(parseOptions).objectWithString(text, error);
}

std::optional<plat::Value> objectFromJSONData(const plat::Data& data, std::uint32_t parseOptions, plat::Error* error)
{
    return JSONDecoder(parseOptions).objectWithData(data, error);
}
