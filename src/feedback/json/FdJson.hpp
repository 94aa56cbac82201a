#pragma once

// src/feedback/json: the feedback client's JSON, over the second JSON library.

// The feedback client's JSON parser and writer. They follow the same rules
// as the second JSON library (error codes and texts, the chained trace, the
// depth limit, lenient commas, string escaping by UTF-16 unit), so they are
// that library's classes; what is the feedback client's own is that text
// which is not UTF-8 fails to parse rather than building broken strings.
//
// Numbers are read from their text: integers exactly within 64 bits, every
// other number as a double written back in its shortest round-trip form (so
// "0.1" stays "0.1"). Digits beyond a double's precision are not kept.

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "src/http/json/AltJsonBase.hpp"
#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/AltJsonWriter.hpp"

#include <optional>
#include <string>
#include <string_view>

using FdJsonBase = AltJsonBase;

class FdJsonParser : public AltJsonParser {
public:
    // Any JSON value.
    std::optional<plat::Value> fragmentWithString(std::string_view text);
    // An object or an array only ("Valid fragment, but not JSON" otherwise).
    std::optional<plat::Value> objectWithString(std::string_view text);
    // A null text fails with "Input was 'nil'".
    std::optional<plat::Value> fragmentWithString(const char* text);
    std::optional<plat::Value> objectWithString(const char* text);

private:
    bool refuseInvalidUtf8(std::string_view text);
};

using FdJsonWriter = AltJsonWriter;

// One reader and one writer behind one error trace: a failure copies the
// worker's trace here, and the forms with `error` hand out its last error.
class FdJSON : public FdJsonBase {
public:
    FdJSON();

    std::optional<plat::Value> objectWithString(std::string_view text);
    std::optional<plat::Value> objectWithString(std::string_view text, plat::Error* error);
    std::optional<plat::Value> fragmentWithString(std::string_view text, plat::Error* error);
    std::optional<plat::Value> objectWithString(std::string_view text, bool allowScalar, plat::Error* error);

    std::optional<std::string> stringWithObject(const plat::Value& value);
    std::optional<std::string> stringWithObject(const plat::Value& value, plat::Error* error);
    std::optional<std::string> stringWithFragment(const plat::Value& value, plat::Error* error);
    std::optional<std::string> stringWithObject(const plat::Value& value, bool allowScalar, plat::Error* error);

    // Reading answers the parser's limit; setting sets both.
    unsigned maxDepth() const { return m_parser.maxDepth(); }
    void setMaxDepth(unsigned depth);

    bool humanReadable() const { return m_writer.humanReadable(); }
    void setHumanReadable(bool humanReadable) { m_writer.setHumanReadable(humanReadable); }
    bool sortKeys() const { return m_writer.sortKeys(); }
    void setSortKeys(bool sortKeys) { m_writer.setSortKeys(sortKeys); }

private:
    template<typename Result>
    Result adoptTrace(Result result, const FdJsonBase& part, plat::Error* error);

    FdJsonParser m_parser;
    FdJsonWriter m_writer;
};

// The one-call forms every caller in the application uses. Each makes a new
// parser or writer (compact, unsorted, depth 512) and, on failure, logs the
// error trace and gives nullopt.
std::optional<std::string> JSONFragment(const plat::Value& value);
std::optional<std::string> JSONRepresentation(const plat::Value& value);
std::optional<plat::Value> JSONFragmentValue(std::string_view text);
std::optional<plat::Value> JSONValue(std::string_view text);
