#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "src/http/json/AltJsonBase.hpp"
#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/AltJsonWriter.hpp"

#include <optional>
#include <string>
#include <string_view>

// One object that both reads and writes with the second JSON parser and
// writer. A failure copies the part's error trace here; the forms with an
// `error` argument also hand out the trace's last error.
class AltJSON : public AltJsonBase {
public:
    AltJSON();

    std::optional<std::string> stringWithObject(const plat::Value& value);
    std::optional<std::string> stringWithObject(const plat::Value& value, bool allowScalar, plat::Error* error);
    std::optional<std::string> stringWithFragment(const plat::Value& value, plat::Error* error);
    std::optional<std::string> stringWithObject(const plat::Value& value, plat::Error* error);

    std::optional<plat::Value> objectWithString(std::string_view text);
    std::optional<plat::Value> objectWithString(std::string_view text, bool allowScalar, plat::Error* error);
    std::optional<plat::Value> fragmentWithString(std::string_view text, plat::Error* error);
    std::optional<plat::Value> objectWithString(std::string_view text, plat::Error* error);

    // The limit of both parts; reading answers the parser's.
    unsigned maxDepth() const { return m_parser.maxDepth(); }
    void setMaxDepth(unsigned depth);

    bool humanReadable() const { return m_writer.humanReadable(); }
    void setHumanReadable(bool humanReadable) { m_writer.setHumanReadable(humanReadable); }
    bool sortKeys() const { return m_writer.sortKeys(); }
    void setSortKeys(bool sortKeys) { m_writer.setSortKeys(sortKeys); }

private:
    template<typename Result>
    Result adoptTrace(Result result, const AltJsonBase& part, plat::Error* error);

    AltJsonWriter m_writer;
    AltJsonParser m_parser;
};
