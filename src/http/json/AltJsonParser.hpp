#pragma once

#include "platform/core/Value.hpp"
#include "platform/core/ValueBuilder.hpp"
#include "src/http/json/AltJsonBase.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The lenient second JSON reader: a missing comma between elements is
// accepted, every number is a decimal number (an integer when its value is
// whole and fits 64 bits, else a double), and a failure leaves a chained
// error trace. The text is UTF-8 and ends at its first NUL byte, as a C
// string does.
class AltJsonParser : public AltJsonBase {
public:
    // Any JSON value, with only white space after it.
    std::optional<plat::Value> fragmentWithString(std::string_view text);
    // The same, but the value must be an object or an array.
    std::optional<plat::Value> objectWithString(std::string_view text);
    // A null text fails with "Input was 'nil'".
    std::optional<plat::Value> fragmentWithString(const char* text);
    std::optional<plat::Value> objectWithString(const char* text);

private:
    static constexpr std::size_t kNoKey = std::size_t(-1);
    struct Frame {
        bool isArray;
        // Where the builder keeps the key whose value is being read.
        std::size_t key;
    };
    enum class Step {
        NeedValue,
        Closed,
        Failed
    };

    bool scanValue();
    bool failOpenContainers(bool innermostFailedItself);
    Step scanArrayLoop(Frame& frame);
    Step scanDictionaryLoop(Frame& frame);
    bool afterElement(Frame& frame);
    bool scanScalar();
    bool scanLiteral(std::string_view rest, const char* error);
    bool scanRestOfString();
    bool scanUnicodeChar(std::string& out);
    bool scanHexQuad(std::uint32_t& value);
    bool scanNumber();
    bool scanIsAtEnd();
    void skipWhitespace();
    char current() const { return m_position < m_text.size() ? m_text[m_position] : '\0'; }

    std::string_view m_text;
    std::size_t m_position { 0 };
    // The last string read: in the text when it had no escape, else in the
    // scratch buffer.
    std::string_view m_stringText;
    std::string m_scratch;
    std::vector<Frame> m_frames;
    plat::ValueBuilder m_builder;
};
