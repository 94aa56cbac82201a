#pragma once

#include <stdexcept>
#include <string>

namespace plat {

// A programming error raised with the system's own words, such as
// { "NSInvalidArgumentException", "..." }. Bad input data never throws.
class Exception : public std::runtime_error {
public:
    Exception(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason)
        , m_name(std::move(name))
        , m_reason(std::move(reason))
    {
    }

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }

    static constexpr const char* kInvalidArgument = "NSInvalidArgumentException";
    static constexpr const char* kRange = "NSRangeException";
    static constexpr const char* kInternalInconsistency = "NSInternalInconsistencyException";

private:
    std::string m_name;
    std::string m_reason;
};

// An unrecoverable set-up failure (no GL context, a shader that does not link,
// an incomplete framebuffer). Carries the system's exact assertion message.
class FatalError : public std::runtime_error {
public:
    explicit FatalError(const std::string& message)
        : std::runtime_error(message)
    {
    }
    std::string message() const { return what(); }
};

}
