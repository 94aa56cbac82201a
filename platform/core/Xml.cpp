#include "platform/core/Xml.hpp"

#include "platform/core/TextEncoding.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <climits>
#include <mutex>

namespace plat {

void ensureXmlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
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
