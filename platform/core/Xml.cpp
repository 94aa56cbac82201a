#include "platform/core/Xml.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEncoding.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdarg>
#include <mutex>
#include <string>

namespace plat {

namespace {

// What libxml2 would print to standard error goes to our log instead, at
// its own level. Most of it comes as structured errors; a few messages come
// through the generic channel, in pieces and without a level, and count as
// warnings. Both handlers are per thread in libxml2, so each thread that
// parses routes its own (see ensureXmlInitialized).
void __attribute__((format(printf, 2, 3))) logGenericMessage(void*, const char* format, ...)
{
    constexpr std::size_t kLongestLine = 4096;
    thread_local std::string pending;
    va_list args;
    va_start(args, format);
    pending += vformat(format, args);
    va_end(args);
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        if (end > 0)
            logWarning("libxml2: " + pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    if (pending.size() > kLongestLine) {
        logWarning("libxml2: " + pending.substr(0, kLongestLine));
        pending.clear();
    }
}

// A parser that asked for no errors (or no warnings) has no handler for
// them. While a structured handler is set, libxml2 hands it those errors
// all the same, so they are dropped here, as libxml2 drops them otherwise.
// Parsers with a structured handler of their own keep getting theirs:
// libxml2 prefers the parser's handler to this one.
bool parserAskedForQuiet(const xmlError& error)
{
    switch (error.domain) {
    case XML_FROM_PARSER:
    case XML_FROM_HTML:
    case XML_FROM_DTD:
    case XML_FROM_NAMESPACE:
    case XML_FROM_IO:
    case XML_FROM_VALID:
        break;
    default:
        return false;
    }
    // For these domains libxml2 itself takes the context to be a parser's.
    const auto* parser = static_cast<const xmlParserCtxt*>(error.ctxt);
    if (!parser || !parser->sax)
        return false;
    return error.level == XML_ERR_WARNING ? parser->sax->warning == nullptr : parser->sax->error == nullptr;
}

#if LIBXML_VERSION >= 21200
void logStructuredError(void*, const xmlError* error)
#else
void logStructuredError(void*, xmlErrorPtr error)
#endif
{
    if (!error || parserAskedForQuiet(*error))
        return;
    LogLevel level = LogLevel::Debug;
    if (error->level == XML_ERR_WARNING)
        level = LogLevel::Warning;
    else if (error->level == XML_ERR_ERROR || error->level == XML_ERR_FATAL)
        level = LogLevel::Error;
    if (!logWanted(level))
        return;
    std::string message = error->message ? error->message : "error " + std::to_string(error->code);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (error->line > 0)
        message += format(" (line %d)", error->line);
    log(level, "libxml2: " + message);
}

}

void ensureXmlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // The defaults for threads libxml2 has not seen yet...
        xmlThrDefSetGenericErrorFunc(nullptr, logGenericMessage);
        xmlThrDefSetStructuredErrorFunc(nullptr, logStructuredError);
    });
    // ...and this one's, whose settings may already exist.
    thread_local bool routed = false;
    if (!routed) {
        xmlSetGenericErrorFunc(nullptr, logGenericMessage);
        xmlSetStructuredErrorFunc(nullptr, logStructuredError);
        routed = true;
    }
}

void XmlDocumentFree::operator()(_xmlDoc* document) const
{
    xmlFreeDoc(document);
}

XmlDocumentPointer parseHTMLBytes(std::string_view bytes, const std::optional<std::string>& encoding, int options)
{
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX))
        return nullptr;
    ensureXmlInitialized();
    const char* encodingName = nullptr;
    if (encoding && !encoding->empty()) {
        if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding->c_str())) {
            xmlCharEncCloseFunc(handler);
            encodingName = encoding->c_str();
        }
    }
    return XmlDocumentPointer(htmlReadMemory(bytes.data(), int(bytes.size()), nullptr, encodingName, options));
}

std::optional<std::string> xmlEncodingNameForStringEncoding(unsigned encoding)
{
    xmlCharEncoding mapped = XML_CHAR_ENCODING_ERROR;
    switch (encoding) {
    case TextEncoding::kASCII: mapped = XML_CHAR_ENCODING_ASCII; break;
    case TextEncoding::kJapaneseEUC: mapped = XML_CHAR_ENCODING_EUC_JP; break;
    case TextEncoding::kUTF8: mapped = XML_CHAR_ENCODING_UTF8; break;
    case TextEncoding::kISOLatin1: mapped = XML_CHAR_ENCODING_8859_1; break;
    case TextEncoding::kShiftJIS: mapped = XML_CHAR_ENCODING_SHIFT_JIS; break;
    case TextEncoding::kISOLatin2: mapped = XML_CHAR_ENCODING_8859_2; break;
    case TextEncoding::kISO2022JP: mapped = XML_CHAR_ENCODING_2022_JP; break;
    // libxml2's own names for these drop the byte order, which would read
    // a page without a byte-order mark the wrong way round.
    case TextEncoding::kUTF16BigEndian: return std::string("UTF-16BE");
    case TextEncoding::kUTF16LittleEndian: return std::string("UTF-16LE");
    case TextEncoding::kUTF32BigEndian: return std::string("UCS-4BE");
    case TextEncoding::kUTF32LittleEndian: return std::string("UCS-4LE");
    default: return std::nullopt;
    }
    const char* name = xmlGetCharEncodingName(mapped);
    if (!name)
        return std::nullopt;
    return std::string(name);
}

}
