#pragma once

#include "platform/core/Error.hpp"

#include <string>
#include <vector>

// What the second JSON parser and writer share: the depth limit and the
// error trace of the last operation.
class AltJsonBase {
public:
    static constexpr const char* kErrorDomain = "org.lenscrest.JSON.ErrorDomain";
    enum ErrorCode : std::int64_t {
        ErrorUnsupported = 1,
        ErrorNumber = 2,
        ErrorParse = 3,
        ErrorFragment = 4,
        ErrorControlCharacter = 5,
        ErrorUnicode = 6,
        ErrorDepth = 7,
        ErrorEscape = 8,
        ErrorTrailingComma = 9,
        ErrorTrailingGarbage = 10,
        ErrorEndOfInput = 11,
        ErrorNilInput = 12,
    };
    // However `maxDepth` is set (0 means no limit), nesting stops here, so
    // that whatever the reader builds can be written again.
    static constexpr unsigned kHardDepthLimit = 10000;

    // Errors of the last failed operation, oldest first. Each error after the
    // first carries the one before it under plat::Error::kUnderlyingErrorKey,
    // as a dictionary of its "domain", "code" and description; the trace
    // itself holds the whole chain.
    const std::vector<plat::Error>& errorTrace() const { return m_errorTrace; }
    void clearErrorTrace() { m_errorTrace.clear(); }

    unsigned maxDepth() const { return m_maxDepth; }
    void setMaxDepth(unsigned depth) { m_maxDepth = depth; }

protected:
    void addError(ErrorCode code, std::string description);
    // Counts one more level of nesting; false (with "Nested too deep") past the limit.
    bool enterLevel();
    void leaveLevel() { --m_depth; }
    void resetDepth() { m_depth = 0; }
    unsigned depth() const { return m_depth; }
    void replaceErrorTrace(std::vector<plat::Error> trace) { m_errorTrace = std::move(trace); }

private:
    unsigned m_maxDepth { 512 };
    unsigned m_depth { 0 };
    std::vector<plat::Error> m_errorTrace;
};
