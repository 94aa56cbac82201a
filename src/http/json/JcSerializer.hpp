#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "src/http/json/JsonOutput.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Writes a plat::Value as UTF-8 JSON text. Errors are in "JcErrorDomain",
// code -1, with the message as description. Callers normally go through the
// functions of JsonCodecSerializing.hpp.
class JcSerializer {
public:
    enum SerializeOption : std::uint32_t {
        SerializeOptionNone = 0,
        SerializeOptionPretty = 1,
        SerializeOptionEscapeUnicode = 2,
        SerializeOptionEscapeForwardSlashes = 16,
    };
    enum EncodeOption : std::uint32_t {
        EncodeOptionAsData = 1,
        EncodeOptionAsString = 2,
        EncodeOptionAsTypeMask = 7,
        EncodeOptionCollectionObj = 8,
        EncodeOptionStringObj = 16,
        EncodeOptionStringObjTrimQuotes = 32,
    };

    // Asked for a replacement of a value JSON cannot hold (data, a date);
    // nullopt declines.
    using UnsupportedValueFormatter = std::function<std::optional<plat::Value>(const plat::Value&)>;

    static constexpr const char* kErrorDomain = "JcErrorDomain";
    // Values deeper than this are refused (the decoder's own limit); nesting
    // is followed without recursion, so any thread's stack holds the writing.
    static constexpr std::size_t kMaxNestingDepth = 10000;

    // The JSON bytes, or nullopt with `*error` set (when given).
    static std::optional<std::string> serializeObject(const plat::Value& object, std::uint32_t serializeOptions,
        std::uint32_t encodeOption, const UnsupportedValueFormatter& formatter, plat::Error* error);
    // The same for a collection held outside a Value, without copying it.
    static std::optional<std::string> serializeObject(const plat::Dictionary& object, std::uint32_t serializeOptions,
        std::uint32_t encodeOption, const UnsupportedValueFormatter& formatter, plat::Error* error);
    static std::optional<std::string> serializeObject(const plat::Array& object, std::uint32_t serializeOptions,
        std::uint32_t encodeOption, const UnsupportedValueFormatter& formatter, plat::Error* error);

private:
    JcSerializer(std::uint32_t serializeOptions, std::uint32_t encodeOption, const UnsupportedValueFormatter& formatter)
        : m_serializeOptions(serializeOptions)
        , m_encodeOption(encodeOption)
        , m_formatter(formatter)
    {
    }

    template<typename Object>
    static std::optional<std::string> serialize(const Object&, std::uint32_t serializeOptions, std::uint32_t encodeOption,
        const UnsupportedValueFormatter& formatter, plat::Error* error);
    bool checkEncodeOption(plat::Value::Type objectType);
    bool write(const plat::Value& object);
    bool write(const plat::Dictionary& object)
    {
        return checkEncodeOption(plat::Value::Type::Dictionary) && writeNested(nullptr, nullptr, &object, 0);
    }
    bool write(const plat::Array& object)
    {
        return checkEncodeOption(plat::Value::Type::Array) && writeNested(nullptr, &object, nullptr, 0);
    }
    bool writeValue(const plat::Value& value, std::size_t depth);
    // One of the three roots is given.
    bool writeNested(const plat::Value* rootValue, const plat::Array* rootArray, const plat::Dictionary* rootDictionary,
        std::size_t depth);
    bool writeString(const std::string& text, bool quoted);
    template<bool EscapeSlash>
    bool writeStringBody(const std::string& text);
    bool writeNumber(const plat::Value& value);
    void writeLineBreak(std::size_t depth);
    bool fail(std::string message);

    std::uint32_t m_serializeOptions;
    std::uint32_t m_encodeOption;
    const UnsupportedValueFormatter& m_formatter;
    JsonOutput m_output;
    std::optional<plat::Error> m_error;
};
