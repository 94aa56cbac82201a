/*
 * Wraps the second JSON library for the feedback client. FdJsonParser checks text for invalid
 * UTF-8 before handing it to the library's parser. FdJSON owns one such parser and one writer,
 * keeps their depth limits in step, and after each call copies a failing worker's error trace into
 * its own. The free JSON* functions build a throwaway parser or writer for each call and log the
 * trace on failure.
 */
#include "src/feedback/json/FdJson.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEscaping.hpp"

bool FdJsonParser::refuseInvalidUtf8(std::string_view text)
{
    // Only the text before the first NUL byte is checked. find gives npos when there is none, and
    // substr then takes the whole text.
    if (plat::isValidUtf8(text.substr(0, text.find('\0'))))
        return false;
    // The trace is cleared first, so the refusal is its only entry and is not appended to an
    // earlier call's errors.
    clearErrorTrace();
    addError(ErrorParse, "Input is not valid UTF-8");
    return true;
}

std::optional<plat::Value> FdJsonParser::fragmentWithString(std::string_view text)
{
    if (refuseInvalidUtf8(text))
        return std::nullopt;
    return AltJsonParser::fragmentWithString(text);
}

std::optional<plat::Value> FdJsonParser::objectWithString(std::string_view text)
{
    if (refuseInvalidUtf8(text))
        return std::nullopt;
    return AltJsonParser::objectWithString(text);
}

std::optional<plat::Value> FdJsonParser::fragmentWithString(const char* text)
{
    // A null pointer goes straight to the base, so its own null handling runs. Anything else is
    // viewed up to its terminator and goes through the UTF-8 check.
    if (!text)
        return AltJsonParser::fragmentWithString(text);
    return fragmentWithString(std::string_view(text));
}

std::optional<plat::Value> FdJsonParser::objectWithString(const char* text)
{
    if (!text)
        return AltJsonParser::objectWithString(text);
    return objectWithString(std::string_view(text));
}

FdJSON::FdJSON()
{
    // Going through setMaxDepth makes this object, the parser and the writer all start at 512.
    setMaxDepth(512);
}

void FdJSON::setMaxDepth(unsigned depth)
{
    FdJsonBase::setMaxDepth(depth);
    m_parser.setMaxDepth(depth);
    m_writer.setMaxDepth(depth);
}

template<typename Result>
Result FdJSON::adoptTrace(Result result, const FdJsonBase& part, plat::Error* error)
{
    // The trace is cleared on every call, so after a success it is empty and *error is left
    // untouched.
    clearErrorTrace();
    if (!result) {
        replaceErrorTrace(part.errorTrace());
        // *error gets the last entry of the trace. A failure with an empty trace leaves *error
        // unchanged.
        if (error && !errorTrace().empty())
            *error = errorTrace().back();
    }
    return result;
}

std::optional<plat::Value> FdJSON::objectWithString(std::string_view text)
{
    return objectWithString(text, false, nullptr);
}

std::optional<plat::Value> FdJSON::objectWithString(std::string_view text, plat::Error* error)
{
    return objectWithString(text, false, error);
}

std::optional<plat::Value> FdJSON::fragmentWithString(std::string_view text, plat::Error* error)
{
    return objectWithString(text, true, error);
}

std::optional<plat::Value> FdJSON::objectWithString(std::string_view text, bool allowScalar, plat::Error* error)
{
    // allowScalar chooses the fragment parse, which accepts any JSON value; false requires an
    // object or an array.
    auto value = allowScalar ? m_parser.fragmentWithString(text) : m_parser.objectWithString(text);
    return adoptTrace(std::move(value), m_parser, error);
}

std::optional<std::string> FdJSON::stringWithObject(const plat::Value& value)
{
    return stringWithObject(value, false, nullptr);
}

std::optional<std::string> FdJSON::stringWithObject(const plat::Value& value, plat::Error* error)
{
    return stringWithObject(value, false, error);
}

std::optional<std::string> FdJSON::stringWithFragment(const plat::Value& value, plat::Error* error)
{
    return stringWithObject(value, true, error);
}

std::optional<std::string> FdJSON::stringWithObject(const plat::Value& value, bool allowScalar, plat::Error* error)
{
    auto text = allowScalar ? m_writer.stringWithFragment(value) : m_writer.stringWithObject(value);
    return adoptTrace(std::move(text), m_writer, error);
}

namespace {

std::string describeTrace(const std::vector<plat::Error>& trace)
{
    // A trace of two errors reads "(\n    first\n    second\n)"; an empty trace gives "(\n)".
    std::string text = "(";
    for (const plat::Error& error : trace)
        text += "\n    " + error.localizedDescription();
    return text + "\n)";
}

template<typename Result>
Result logged(Result result, const FdJsonBase& part, const char* name)
{
    // The result passes through unchanged; only a failure is logged.
    if (!result)
        plat::logWarningf("-%s failed. Error trace is: %s", name, describeTrace(part.errorTrace()).c_str());
    return result;
}

}

std::optional<std::string> JSONFragment(const plat::Value& value)
{
    FdJsonWriter writer;
    return logged(writer.stringWithFragment(value), writer, "JSONFragment");
}

std::optional<std::string> JSONRepresentation(const plat::Value& value)
{
    FdJsonWriter writer;
    return logged(writer.stringWithObject(value), writer, "JSONRepresentation");
}

std::optional<plat::Value> JSONFragmentValue(std::string_view text)
{
    FdJsonParser parser;
    return logged(parser.fragmentWithString(text), parser, "JSONFragmentValue");
}

std::optional<plat::Value> JSONValue(std::string_view text)
{
    FdJsonParser parser;
    return logged(parser.objectWithString(text), parser, "JSONValue");
}
