#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _xmlDoc;

namespace plat {

// libxml2's one-time global initialisation. Every user of libxml2 calls this
// before its first parse; nobody calls libxml2's global cleanup, because other
// threads may still be parsing. It also sends the messages libxml2 would
// print to standard error to the log instead.
void ensureXmlInitialized();

struct XmlDocumentFree {
    void operator()(_xmlDoc* document) const;
};
using XmlDocumentPointer = std::unique_ptr<_xmlDoc, XmlDocumentFree>;

// Bytes read with libxml2's HTML parser and the given HTMLParserOption
// flags. `encoding` is a charset name; one libxml2 does not know is ignored,
// and the page's own declaration or the parser's guess applies. Null when
// the parser makes no document (no bytes, or more than it can take).
XmlDocumentPointer parseHTMLBytes(std::string_view bytes, const std::optional<std::string>& encoding, int options);

// libxml2's name for the encoding a platform string-encoding number stands
// for, among those a page can be read in (ASCII, EUC-JP, UTF-8, Latin 1 and
// 2, Shift JIS, ISO-2022-JP, UTF-16 and UTF-32 of either byte order);
// nullopt for the others and for ASCII (libxml2 has no name for it), which
// leaves the parser to detect it.
std::optional<std::string> xmlEncodingNameForStringEncoding(unsigned encoding);

}
