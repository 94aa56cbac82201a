#pragma once

// src/http/json: the two JSON codecs on plat::Value: this strict one
// (JsonCodecDeserializing.hpp has the one-call readers) and AltJSON.hpp.

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/core/ValueBuilder.hpp"
#include "src/http/json/JsonDocument.hpp"
#include "src/http/json/JsonDocumentBuilder.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A strict JSON reader: UTF-8 text whose top level is an object or an array
// becomes a plat::Value, or a read-only JsonDocument (one scanner for both). Failures give an error in "JcErrorDomain" (code -1)
// carrying the message, the byte index and the line where scanning stood.
// One decoder serves one thread at a time and keeps its scratch buffers
// between parses.
class JSONDecoder {
public:
    enum ParseOption : std::uint32_t {
        ParseOptionStrict = 0,
        // "//" and "/* */" comments count as white space.
        ParseOptionComments = 1,
        // U+2028, U+2029 and U+0085 end a line like LF.
        ParseOptionUnicodeNewlines = 2,
        // Ill-formed UTF-8 and broken surrogate escapes become U+FFFD.
        ParseOptionLooseUnicode = 4,
        // Text after the top-level value is allowed.
        ParseOptionPermitTextAfterValidJSON = 8,
        ParseOptionValidFlags = 15,
    };

    static constexpr const char* kErrorDomain = "JcErrorDomain";
    static constexpr std::int64_t kErrorCode = -1;
    static constexpr const char* kAtIndexKey = "JcAtIndexKey";
    static constexpr const char* kLineNumberKey = "JcLineNumberKey";
    // Values nest no deeper than this: the depth the JSON writers accept, so
    // whatever is read can be written again.
    static constexpr std::size_t kMaxNestingDepth = 10000;

    // Throws plat::Exception(NSInvalidArgumentException, "Invalid parse options.")
    // for options above 15.
    explicit JSONDecoder(std::uint32_t parseOptions = ParseOptionStrict);

    std::uint32_t parseOptions() const { return m_parseOptions; }

    // nullopt and `*error` (when given) on failure. A null `bytes` throws
    // plat::Exception(NSInvalidArgumentException, "The string argument is NULL.").
    std::optional<plat::Value> objectWithUTF8String(const char* bytes, std::size_t length, plat::Error* error = nullptr);
    std::optional<plat::Value> objectWithData(const plat::Data& data, plat::Error* error = nullptr);
    std::optional<plat::Value> objectWithString(std::string_view text, plat::Error* error = nullptr)
    {
        return objectWithUTF8String(text.data() ? text.data() : "", text.size(), error);
    }

    // The same text read into a JsonDocument, with the same errors.
    std::optional<JsonDocument> documentWithUTF8String(const char* bytes, std::size_t length, plat::Error* error = nullptr);
    std::optional<JsonDocument> documentWithData(const plat::Data& data, plat::Error* error = nullptr);
    std::optional<JsonDocument> documentWithString(std::string_view text, plat::Error* error = nullptr)
    {
        return documentWithUTF8String(text.data() ? text.data() : "", text.size(), error);
    }

private:
    enum class TokenType {
        None,
        Number,
        String,
        ObjectBegin,
        ObjectEnd,
        ArrayBegin,
        ArrayEnd,
        Separator,
        Comma,
        True,
        False,
        Null
    };
    struct Token {
        TokenType type { TokenType::None };
        std::size_t start { 0 };
        std::size_t end { 0 };
    };
    struct Frame {
        bool isArray { false };
        unsigned expect { 0 };
    };

    // A scanned number, as the sinks take it.
    struct Number {
        enum class Kind {
            Int,
            UInt,
            Real
        } kind { Kind::Int };
        std::int64_t integer { 0 };
        std::uint64_t unsignedInteger { 0 };
        double real { 0 };
    };

    // The whole text into `sink` (a tree builder with the decoder's events).
    template<typename Sink>
    bool parse(Sink& sink);
    template<typename Sink>
    bool parseContainers(const Token& opening, Sink& sink);
    template<typename Sink>
    bool openContainer(const Token& token, Sink& sink);
    bool handlePunctuation(Frame&, const Token&, bool& closed);
    template<typename Sink>
    bool handleArrayToken(Frame&, const Token&, Sink& sink);
    template<typename Sink>
    bool handleObjectToken(Frame&, const Token&, Sink& sink);
    void failExpectation(const Frame&, const Token&);

    bool nextToken(Token&);
    void skipWhitespace();
    bool endOfLineAt(std::size_t& length) const;
    bool scanNumber(Token&);
    bool scanString(Token&);
    bool decodeStringBody(std::size_t begin, std::size_t checkedUpTo);
    bool appendEscape();
    bool readHexQuad(std::size_t at, std::uint32_t& value);
    template<typename Sink>
    void addTokenValue(const Token&, Sink& sink);
    std::string_view tokenText(const Token& token) const;

    void recordError(std::string message);

    std::uint32_t m_parseOptions { 0 };
    const std::uint8_t* m_bytes { nullptr };
    std::size_t m_length { 0 };
    std::size_t m_position { 0 };
    std::size_t m_lineNumber { 1 };
    std::optional<plat::Error> m_error;
    // The text of the last string token (in the input when it had no
    // escape, else in the scratch buffer), and the value of the last number.
    std::string_view m_stringText;
    std::string m_string;
    Number m_number;
    std::vector<Frame> m_frames;
    plat::ValueBuilder m_builder;
    JsonDocumentBuilder m_documentBuilder;
};
