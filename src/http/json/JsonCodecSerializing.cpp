/*
 * Maps the public JSON writers onto JcSerializer::serializeObject by choosing the encode option.
 * Collections are checked as collection objects and strings as string objects, and the data
 * variants copy the returned text into plat::Data. The short forms pass no options, no error
 * pointer and no formatter, so their failures show only as nullopt.
 */
#include "src/http/json/JsonCodecSerializing.hpp"

namespace {

using Formatter = JcSerializer::UnsupportedValueFormatter;

// The collection flag plus the as-type: 8 | 2 = 10 here and 8 | 1 = 9 below, both accepted by
// checkEncodeOption.
constexpr std::uint32_t kCollectionAsString = JcSerializer::EncodeOptionCollectionObj | JcSerializer::EncodeOptionAsString;
constexpr std::uint32_t kCollectionAsData = JcSerializer::EncodeOptionCollectionObj | JcSerializer::EncodeOptionAsData;

// As a string without quotes this gives 16 | 2 | 32 = 50, and the serializer writes only the
// escaped text.
std::uint32_t stringEncodeOption(std::uint32_t asType, bool includeQuotes)
{
    std::uint32_t option = JcSerializer::EncodeOptionStringObj | asType;
    if (!includeQuotes)
        option |= JcSerializer::EncodeOptionStringObjTrimQuotes;
    return option;
}

// A failed serialization stays nullopt; otherwise each char of the text becomes one byte.
std::optional<plat::Data> asData(std::optional<std::string> text)
{
    if (!text)
        return std::nullopt;
    return plat::Data(text->begin(), text->end());
}

// Passes the error pointer and formatter in the order JcSerializer takes them.
template<typename Collection>
std::optional<std::string> serialize(const Collection& collection, std::uint32_t options, std::uint32_t encodeOption,
    plat::Error* error, const Formatter& formatter)
{
    return JcSerializer::serializeObject(collection, options, encodeOption, formatter, error);
}

}

std::optional<std::string> JSONString(const plat::Dictionary& dictionary)
{
    return serialize(dictionary, 0, kCollectionAsString, nullptr, {});
}

std::optional<std::string> JSONString(const plat::Array& array)
{
    return serialize(array, 0, kCollectionAsString, nullptr, {});
}

std::optional<std::string> JSONStringWithOptions(const plat::Dictionary& dictionary, std::uint32_t options, plat::Error* error,
    const Formatter& formatter)
{
    return serialize(dictionary, options, kCollectionAsString, error, formatter);
}

std::optional<std::string> JSONStringWithOptions(const plat::Array& array, std::uint32_t options, plat::Error* error,
    const Formatter& formatter)
{
    return serialize(array, options, kCollectionAsString, error, formatter);
}

std::optional<plat::Data> JSONData(const plat::Dictionary& dictionary)
{
    return asData(serialize(dictionary, 0, kCollectionAsData, nullptr, {}));
}

std::optional<plat::Data> JSONData(const plat::Array& array)
{
    return asData(serialize(array, 0, kCollectionAsData, nullptr, {}));
}

std::optional<plat::Data> JSONDataWithOptions(const plat::Dictionary& dictionary, std::uint32_t options, plat::Error* error,
    const Formatter& formatter)
{
    return asData(serialize(dictionary, options, kCollectionAsData, error, formatter));
}

std::optional<plat::Data> JSONDataWithOptions(const plat::Array& array, std::uint32_t options, plat::Error* error,
    const Formatter& formatter)
{
    return asData(serialize(array, options, kCollectionAsData, error, formatter));
}

std::optional<std::string> JSONString(std::string_view text)
{
    return JSONStringWithOptions(text, 0, true, nullptr);
}

std::optional<std::string> JSONStringWithOptions(std::string_view text, std::uint32_t options, bool includeQuotes, plat::Error* error)
{
    // Wrapped in a Value so checkEncodeOption sees a String and the string-object path writes it;
    // no formatter is passed, since none is consulted for a string.
    return JcSerializer::serializeObject(plat::Value(text), options,
        stringEncodeOption(JcSerializer::EncodeOptionAsString, includeQuotes), {}, error);
}

std::optional<plat::Data> JSONData(std::string_view text)
{
    return JSONDataWithOptions(text, 0, true, nullptr);
}

std::optional<plat::Data> JSONDataWithOptions(std::string_view text, std::uint32_t options, bool includeQuotes, plat::Error* error)
{
    return asData(JcSerializer::serializeObject(plat::Value(text), options,
        stringEncodeOption(JcSerializer::EncodeOptionAsData, includeQuotes), {}, error));
}
