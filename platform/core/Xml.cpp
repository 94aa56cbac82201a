#include "platform/core/Xml.hpp"

#include "platform/core/Log.hpp"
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

// libxml2 writes some messages (encoding and I/O errors, mostly) through its
// generic error channel, which prints to standard error. They come in pieces;
// each finished line goes to our log.
void __attribute__((format(printf, 2, 3))) logLibraryMessage(void*, const char* format, ...)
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
            log("libxml2: " + pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    if (pending.size() > kLongestLine) {
        log("libxml2: " + pending.substr(0, kLongestLine));
        pending.clear();
    }
}

}

void ensureXmlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // The default for threads libxml2 has not seen yet...
        xmlThrDefSetGenericErrorFunc(nullptr, logLibraryMessage);
    });
    // ...and for this one, whose settings may already exist.
    thread_local bool routed = false;
    if (!routed) {
        xmlSetGenericErrorFunc(nullptr, logLibraryMessage);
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
