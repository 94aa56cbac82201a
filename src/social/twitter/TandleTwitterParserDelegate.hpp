/*
 * Carries the result of parsing one reply, keyed by the request's identifier and response type, as
 * either the record array or the error. The event parsers report success only when no error came
 * first.
 */
#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "src/social/twitter/TandleTwitterTypes.hpp"

#include <string>

// Hears how a reply parsed: the records, or the parse error.
class TandleTwitterParserDelegate {
public:
    virtual ~TandleTwitterParserDelegate() = default;
    virtual void parsingSucceededForRequest(const std::string& identifier, TandleTwitterResponseType responseType,
        const plat::Array& parsedObjects)
        = 0;
    virtual void parsingFailedForRequest(const std::string& identifier, TandleTwitterResponseType responseType,
        const plat::Error& error)
        = 0;
};
