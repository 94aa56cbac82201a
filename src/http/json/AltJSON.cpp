/*
 * Joins one JSON writer and one parser behind a single object with a shared depth limit. Each call
 * forwards to the matching part, then adoptTrace resets this object's error trace and, on failure,
 * copies in that part's trace. Overloads that take a scalar flag choose between fragment and
 * object forms, and those with an error pointer also receive the trace's last error.
 */
#include "src/http/json/AltJSON.hpp"

AltJSON::AltJSON()
{
    // Constructing with 512 pushes the same limit into the base, the writer and the parser.
    setMaxDepth(512);
}

void AltJSON::setMaxDepth(unsigned depth)
{
    AltJsonBase::setMaxDepth(depth);
    m_writer.setMaxDepth(depth);
    m_parser.setMaxDepth(depth);
}

template<typename Result>
Result AltJSON::adoptTrace(Result result, const AltJsonBase& part, plat::Error* error)
{
    // The trace is cleared on every call, so after a success it is empty, not left over from an
    // earlier failure.
    clearErrorTrace();
    if (!result) {
        replaceErrorTrace(part.errorTrace());
        // The error is written only when a pointer was given and the part's trace has at least one
        // entry.
        if (error && !errorTrace().empty())
            *error = errorTrace().back();
    }
    return result;
}

std::optional<std::string> AltJSON::stringWithObject(const plat::Value& value)
{
    // Passing no error pointer keeps the trace here but hands nothing out.
    return adoptTrace(m_writer.stringWithObject(value), m_writer, nullptr);
}

std::optional<std::string> AltJSON::stringWithObject(const plat::Value& value, bool allowScalar, plat::Error* error)
{
    auto text = allowScalar ? m_writer.stringWithFragment(value) : m_writer.stringWithObject(value);
    return adoptTrace(std::move(text), m_writer, error);
}

std::optional<std::string> AltJSON::stringWithFragment(const plat::Value& value, plat::Error* error)
{
    return stringWithObject(value, true, error);
}

std::optional<std::string> AltJSON::stringWithObject(const plat::Value& value, plat::Error* error)
{
    return stringWithObject(value, false, error);
}

std::optional<plat::Value> AltJSON::objectWithString(std::string_view text)
{
    return adoptTrace(m_parser.objectWithString(text), m_parser, nullptr);
}

std::optional<plat::Value> AltJSON::objectWithString(std::string_view text, bool allowScalar, plat::Error* error)
{
    auto value = allowScalar ? m_parser.fragmentWithString(text) : m_parser.objectWithString(text);
    return adoptTrace(std::move(value), m_parser, error);
}

std::optional<plat::Value> AltJSON::fragmentWithString(std::string_view text, plat::Error* error)
{
    return objectWithString(text, true, error);
}

std::optional<plat::Value> AltJSON::objectWithString(std::string_view text, plat::Error* error)
{
    return objectWithString(text, false, error);
}
