/*
 * Turns libxml2's SAX2 push-parser events into calls on an XMLParserDelegate. parse() builds a
 * handler table of XMLParserCallbacks, creates a push context with the XMLParser as user data,
 * feeds the bytes in chunks, and then frees the context and the document libxml2 built from the
 * DTD. DTD declarations go to libxml2's own handlers under the parser context, so they land in
 * that document, and getEntity looks them up there under its own rules and budget. State shared
 * during a parse (the held delegate, the error, the abort flag, the prefix stack and the saved
 * position) is reset at each parse() and read by every callback through listener().
 */
#include "platform/core/XMLParser.hpp"

#include "platform/core/Xml.hpp"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>

namespace plat {

namespace {

// Bytes per xmlParseChunk call after the first four. For a 150 000-byte document the chunks start
// at offsets 4, 65540 and 131076, and the last one holds 18924 bytes.
constexpr std::size_t kChunkSize = 64 * 1024;
// Base of the allowance getEntity checks, which is this plus ten times the document's size. A 1
// 000-byte document may expand entities to 1 048 576 + 10 000 = 1 058 576 bytes in total.
constexpr std::size_t kExpansionBudget = 1024 * 1024;

// A null pointer gives an empty string instead of constructing std::string from null.
std::string text(const xmlChar* characters)
{
    return characters ? std::string(reinterpret_cast<const char*>(characters)) : std::string();
}

// The bytes need no terminator; a negative length is clamped to zero, giving an empty string.
std::string text(const xmlChar* characters, int length)
{
    return std::string(reinterpret_cast<const char*>(characters), std::size_t(std::max(length, 0)));
}

// The name as written: prefix "media" with "group" gives "media:group", and no prefix gives the
// bare local name.
std::string qualified(const xmlChar* prefix, const xmlChar* localName)
{
    return prefix ? text(prefix) + ":" + text(localName) : text(localName);
}

}

// libxml2 calls these with the XMLParser as its user data. That user data
// is not the parser context on purpose: when it is, libxml2 falls back to its
// own entity lookup whenever ours declines, which would undo the rules below.
// libxml2's own DTD handlers are called with the document's context.
struct XMLParserCallbacks {
    // userData is the `this` handed to xmlCreatePushParserCtxt in parse().
    static XMLParser& parserOf(void* userData) { return *static_cast<XMLParser*>(userData); }

    // Delegate calls stop as soon as the parse has failed or been aborted.
    static XMLParserDelegate* listener(XMLParser& parser)
    {
        // A parse without a delegate also yields null here, so every callback does its libxml2
        // work but tells nobody.
        return parser.m_error || parser.m_aborted ? nullptr : parser.m_heldDelegate.get();
    }

    static void startDocument(void* context)
    {
        XMLParser& parser = parserOf(context);
        // Builds the document that keeps the entities declared in the DTD.
        xmlSAX2StartDocument(parser.m_context);
        if (auto* delegate = listener(parser))
            delegate->parserDidStartDocument(parser);
    }

    static void endDocument(void* context)
    {
        XMLParser& parser = parserOf(context);
        xmlSAX2EndDocument(parser.m_context);
        // A document with any well-formedness error gets no end event; its error already reached
        // the delegate through structuredError.
        if (parser.m_context->wellFormed == 0)
            return;
        if (auto* delegate = listener(parser))
            delegate->parserDidEndDocument(parser);
    }

    // libxml2 passes the namespaces as (prefix, URI) pairs and each attribute as five pointers:
    // local name, prefix, URI, value start and value end.
    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, int /*defaultedCount*/,
        const xmlChar** attributes)
    {
        XMLParser& parser = parserOf(context);
        auto* delegate = listener(parser);
        if (!delegate)
            return;
        // The local owner keeps the delegate alive to the end of this call, whatever the
        // delegate's own calls do.
        auto keep = parser.m_heldDelegate;

        std::vector<std::string> prefixes;
        Dictionary attributeValues;
        for (int i = 0; i < namespaceCount; ++i) {
            std::string declaredPrefix = text(namespaces[2 * i]);
            std::string namespaceURI = text(namespaces[2 * i + 1]);
            if (parser.m_reportNamespacePrefixes) {
                delegate->parserDidStartMappingPrefix(parser, declaredPrefix, namespaceURI);
                // If the delegate aborted in the mapping call, nothing more is pushed or reported.
                // endElement then stops at listener() before touching the prefix stack.
                if (!listener(parser))
                    return;
                prefixes.push_back(declaredPrefix);
            }
            // Without namespace processing a declaration is an attribute like any other.
            if (!parser.m_processNamespaces)
                attributeValues.set(declaredPrefix.empty() ? "xmlns" : "xmlns:" + declaredPrefix, namespaceURI);
        }
        // One list is pushed per element, empty when no prefixes are reported, so endElement's pop
        // matches this element. For <a xmlns:x="u"><b/></a>, ["x"] then [] are pushed, and b's end
        // pops [] before a's end pops ["x"].
        parser.m_declaredPrefixes.push_back(std::move(prefixes));

        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            // The value is not NUL-terminated, so its length is the end pointer minus the start.
            std::string value = text(attribute[3], int(attribute[4] - attribute[3]));
            // Values keep references to the document's own entities; replace them.
            if (value.find('&') != std::string::npos) {
                // The call substitutes general entity references. On a null result the raw value,
                // references included, is kept.
                xmlChar* decoded = xmlStringLenDecodeEntities(parser.m_context, attribute[3], int(attribute[4] - attribute[3]),
                    XML_SUBSTITUTE_REF, 0, 0, 0);
                if (decoded) {
                    value = text(decoded);
                    xmlFree(decoded);
                }
            }
            // Keyed as written, e.g. "xlink:href".
            attributeValues.set(qualified(attribute[1], attribute[0]), std::move(value));
        }

        // With namespace processing, an element with no namespace gets "" as its URI, because
        // text(nullptr) is empty.
        if (parser.m_processNamespaces)
            delegate->parserDidStartElement(parser, text(localName), text(uri), qualified(prefix, localName), attributeValues);
        else
            delegate->parserDidStartElement(parser, qualified(prefix, localName), std::nullopt, std::nullopt, attributeValues);
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        XMLParser& parser = parserOf(context);
        auto* delegate = listener(parser);
        if (!delegate)
            return;
        auto keep = parser.m_heldDelegate;
        if (parser.m_processNamespaces)
            delegate->parserDidEndElement(parser, text(localName), text(uri), qualified(prefix, localName));
        else
            delegate->parserDidEndElement(parser, qualified(prefix, localName), std::nullopt, std::nullopt);
        // Guards the pop when no list was pushed for this element.
        if (parser.m_declaredPrefixes.empty())
            return;
        std::vector<std::string> prefixes = std::move(parser.m_declaredPrefixes.back());
        parser.m_declaredPrefixes.pop_back();
        for (const std::string& declared : prefixes) {
            // A delegate that aborts during parserDidEndElement or a mapping end hears no further
            // mapping ends.
            if (!listener(parser))
                return;
            delegate->parserDidEndMappingPrefix(parser, declared);
        }
    }

    static void characters(void* context, const xmlChar* characters, int length)
    {
        XMLParser& parser = parserOf(context);
        // Also installed as the ignorable-whitespace handler, so whitespace reaches the delegate
        // as text.
        if (auto* delegate = listener(parser))
            delegate->parserFoundCharacters(parser, text(characters, length));
    }

    static void cdataBlock(void* context, const xmlChar* block, int length)
    {
        XMLParser& parser = parserOf(context);
        auto* delegate = listener(parser);
        if (!delegate)
            return;
        // A negative length gives an empty block.
        Data bytes(block, block + std::max(length, 0));
        // A false answer delivers the same bytes as characters, unless the delegate's CDATA call
        // itself ended the parse.
        if (!delegate->parserFoundCDATA(parser, bytes) && listener(parser))
            delegate->parserFoundCharacters(parser, text(block, length));
    }

    static void comment(void* context, const xmlChar* value)
    {
        XMLParser& parser = parserOf(context);
        if (auto* delegate = listener(parser))
            delegate->parserFoundComment(parser, text(value));
    }

    static void processingInstruction(void* context, const xmlChar* target, const xmlChar* data)
    {
        XMLParser& parser = parserOf(context);
        if (auto* delegate = listener(parser))
            delegate->parserFoundProcessingInstruction(parser, text(target), text(data));
    }

    // Only entities the document declares itself: an external entity would
    // read a file or the network on behalf of whoever wrote the document, so
    // a reference to one is an undeclared entity. Each expansion is re-read
    // through the callbacks, so nested entities could multiply a small
    // document into gigabytes: past a budget the parse fails.
    static xmlEntityPtr getEntity(void* context, const xmlChar* name)
    {
        // The five predefined entities are answered first and are never counted against the
        // budget.
        if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name))
            return predefined;
        XMLParser& parser = parserOf(context);
        xmlDocPtr document = parser.m_context->myDoc;
        // myDoc exists once startDocument has run xmlSAX2StartDocument, and entityDecl stores
        // declarations there.
        xmlEntityPtr entity = document ? xmlGetDocEntity(document, name) : nullptr;
        // Declines parameter, external and unparsed entities, and any entity at all once the parse
        // has failed or been aborted.
        if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY || parser.m_error || parser.m_aborted)
            return nullptr;
        // Each lookup adds the whole replacement length, so a 100-byte entity referenced 1 000
        // times counts 100 000 bytes.
        parser.m_expandedEntityBytes += std::size_t(std::max(entity->length, 0));
        if (parser.m_expandedEntityBytes > kExpansionBudget + 10 * parser.m_data.size()) {
            std::string message = "entities expand beyond what the document may hold";
            parser.fail(Error(XMLParser::kErrorDomain, XML_ERR_ENTITY_LOOP,
                { { Error::kLocalizedDescriptionKey, message }, { XMLParser::kErrorMessageKey, message },
                    { XMLParser::kErrorLineNumberKey, xmlSAX2GetLineNumber(parser.m_context) },
                    { XMLParser::kErrorColumnKey, xmlSAX2GetColumnNumber(parser.m_context) } }));
            // The position is saved because the context is freed before parse() returns, and
            // lineNumber() reports these values once an error is set.
            parser.m_lastLine = xmlSAX2GetLineNumber(parser.m_context);
            parser.m_lastColumn = xmlSAX2GetColumnNumber(parser.m_context);
            // With no running context given, only the document's context is stopped.
            haltParsing(parser, nullptr);
            return nullptr;
        }
        return entity;
    }

    // Null for every request, so no external resource is ever opened.
    static xmlParserInputPtr resolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

#if LIBXML_VERSION >= 21200
    static void structuredError(void* context, const xmlError* error)
#else
    static void structuredError(void* context, xmlErrorPtr error)
#endif
    {
        // Warnings never fail a parse; only errors and fatal errors do.
        if (!error || error->level < XML_ERR_ERROR)
            return;
        XMLParser& parser = parserOf(context);
        // A parser that does not process namespaces has no use for their rules.
        if (error->domain == XML_FROM_NAMESPACE && !parser.m_processNamespaces)
            return;
        // After the first failure or an abort, later errors only stop the contexts again, so the
        // delegate hears at most one error.
        if (parser.m_error || parser.m_aborted) {
            haltParsing(parser, error->ctxt);
            return;
        }
        std::string message = error->message ? error->message : "";
        // Trailing newlines and spaces are trimmed, e.g. "Opening and ending tag mismatch\n" loses
        // its newline.
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        Dictionary info {
            { Error::kLocalizedDescriptionKey, message },
            { XMLParser::kErrorMessageKey, message },
            { XMLParser::kErrorLineNumberKey, error->line },
            { XMLParser::kErrorColumnKey, error->int2 },
        };
        // Set before fail() so that lineNumber() and columnNumber(), called from the delegate's
        // error call, give the error's position; m_error is already set then, so they read these
        // fields.
        parser.m_lastLine = error->line;
        parser.m_lastColumn = error->int2;
        parser.fail(Error(XMLParser::kErrorDomain, error->code, std::move(info)));
        haltParsing(parser, error->ctxt);
    }

    // Stops the document's context and, when it differs (the replacement
    // text of an entity is read by a context of its own), the one running.
    static void haltParsing(XMLParser& parser, void* runningContext)
    {
        // error->ctxt may be the context reading an entity's replacement text rather than the
        // document's context.
        if (runningContext && runningContext != parser.m_context)
            xmlStopParser(static_cast<xmlParserCtxtPtr>(runningContext));
        if (parser.m_context)
            xmlStopParser(parser.m_context);
    }

    static void internalSubset(void* context, const xmlChar* name, const xmlChar* externalID, const xmlChar* systemID)
    {
        // Forwarded with the parser context so the subset and its declarations go into myDoc,
        // where getEntity finds them.
        xmlSAX2InternalSubset(parserOf(context).m_context, name, externalID, systemID);
    }

    static void entityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicID,
        const xmlChar* systemID, xmlChar* content)
    {
        xmlSAX2EntityDecl(parserOf(context).m_context, name, type, publicID, systemID, content);
    }

    static xmlEntityPtr getParameterEntity(void* context, const xmlChar* name)
    {
        return xmlSAX2GetParameterEntity(parserOf(context).m_context, name);
    }
};

// The bytes are kept, so parse() can run again on the same document.
XMLParser::XMLParser(Data data)
    : m_data(std::move(data))
{
}

XMLParser::XMLParser(std::string_view text)
    : m_data(text.begin(), text.end())
{
}

XMLParser::~XMLParser() = default;

bool XMLParser::parse()
{
    // A parse() called from a delegate during a parse answers false and changes nothing.
    if (m_context)
        return false;
    ensureXmlInitialized();
    // Resetting the shared state lets a parser parse its bytes again after an earlier run.
    m_error.reset();
    m_aborted = false;
    m_declaredPrefixes.clear();
    m_expandedEntityBytes = 0;
    m_lastLine = 1;
    m_lastColumn = 1;

    // Zero-initialised, so any event not assigned below goes unhandled. XML_SAX2_MAGIC makes
    // libxml2 use the namespace-aware startElementNs and endElementNs.
    xmlSAXHandler handler {};
    handler.initialized = XML_SAX2_MAGIC;
    handler.internalSubset = &XMLParserCallbacks::internalSubset;
    handler.entityDecl = &XMLParserCallbacks::entityDecl;
    handler.getParameterEntity = &XMLParserCallbacks::getParameterEntity;
    handler.startDocument = &XMLParserCallbacks::startDocument;
    handler.endDocument = &XMLParserCallbacks::endDocument;
    handler.startElementNs = &XMLParserCallbacks::startElement;
    handler.endElementNs = &XMLParserCallbacks::endElement;
    handler.characters = &XMLParserCallbacks::characters;
    handler.ignorableWhitespace = &XMLParserCallbacks::characters;
    handler.cdataBlock = &XMLParserCallbacks::cdataBlock;
    handler.comment = &XMLParserCallbacks::comment;
    handler.processingInstruction = &XMLParserCallbacks::processingInstruction;
    handler.getEntity = &XMLParserCallbacks::getEntity;
    // External parameter entities and DTDs stay unread: the parser neither
    // replaces entities nor loads or validates DTDs, and answers no resolution.
    handler.resolveEntity = &XMLParserCallbacks::resolveEntity;
    handler.serror = &XMLParserCallbacks::structuredError;

    // Locked once for the whole parse, so a delegate its owner drops mid-parse lives until parse()
    // ends.
    m_heldDelegate = m_delegate.lock();
    const char* bytes = reinterpret_cast<const char*>(m_data.data());
    std::size_t size = m_data.size();
    // The first bytes tell the encoding.
    std::size_t head = std::min<std::size_t>(size, 4);
    // An empty document pushes nothing here; the terminating call is then the first to see input.
    m_context = xmlCreatePushParserCtxt(&handler, this, bytes, int(head), nullptr);
    if (!m_context) {
        fail(Error(kErrorDomain, XML_ERR_NO_MEMORY, { { Error::kLocalizedDescriptionKey, "cannot create an XML parser" } }));
        m_heldDelegate.reset();
        return false;
    }
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network.
    xmlCtxtUseOptions(m_context, XML_PARSE_NONET);

    // Some failures, bytes the declared encoding cannot convert among them,
    // halt libxml2 with only this result to show for it.
    int halted = 0;
    // Stops at the first error, abort or nonzero result.
    for (std::size_t offset = head; offset < size && !m_error && !m_aborted && !halted; offset += kChunkSize)
        halted = xmlParseChunk(m_context, bytes + offset, int(std::min(kChunkSize, size - offset)), 0);
    if (!m_error && !m_aborted && !halted)
        halted = xmlParseChunk(m_context, nullptr, 0, 1);
    if (halted && !m_error && !m_aborted) {
        const std::string message = halted == XML_ERR_INVALID_ENCODING || halted == XML_ERR_UNSUPPORTED_ENCODING
            ? "the document's bytes cannot be read in its encoding"
            : "the document cannot be read";
        fail(Error(kErrorDomain, halted,
            { { Error::kLocalizedDescriptionKey, message }, { kErrorMessageKey, message },
                { kErrorLineNumberKey, xmlSAX2GetLineNumber(m_context) },
                { kErrorColumnKey, xmlSAX2GetColumnNumber(m_context) } }));
    }

    // On success the final position is saved, because the context is freed next.
    if (!m_error && !m_aborted) {
        m_lastLine = xmlSAX2GetLineNumber(m_context);
        m_lastColumn = xmlSAX2GetColumnNumber(m_context);
    }
    // The parser owns the document built by startDocument and the DTD handlers, and frees it with
    // the context.
    if (m_context->myDoc)
        xmlFreeDoc(m_context->myDoc);
    xmlFreeParserCtxt(m_context);
    m_context = nullptr;

    // An abort becomes an error only when nothing failed first, and it keeps the position saved by
    // abortParsing.
    if (m_aborted && !m_error)
        fail(Error(kErrorDomain, kDelegateAbortedParseError,
            { { Error::kLocalizedDescriptionKey, "the delegate aborted the parse" },
                { kErrorLineNumberKey, m_lastLine }, { kErrorColumnKey, m_lastColumn } }));
    m_heldDelegate.reset();
    return !m_error;
}

// Only acts during a parse; a second call is ignored.
void XMLParser::abortParsing()
{
    if (!m_context || m_aborted)
        return;
    m_aborted = true;
    // The position is saved before stopping, because lineNumber() reads these fields once
    // m_aborted is set.
    m_lastLine = xmlSAX2GetLineNumber(m_context);
    m_lastColumn = xmlSAX2GetColumnNumber(m_context);
    xmlStopParser(m_context);
}

int XMLParser::lineNumber() const
{
    // The live position while parsing normally, otherwise the saved one: 0 before any parse, and
    // the stop or end position after one.
    return m_context && !m_aborted && !m_error ? xmlSAX2GetLineNumber(m_context) : m_lastLine;
}

int XMLParser::columnNumber() const
{
    return m_context && !m_aborted && !m_error ? xmlSAX2GetColumnNumber(m_context) : m_lastColumn;
}

// Every caller checks m_error first, so each parse records and reports exactly one error at most.
void XMLParser::fail(Error error)
{
    m_error = std::move(error);
    auto delegate = m_heldDelegate;
    if (delegate)
        delegate->parserParseErrorOccurred(*this, *m_error);
}

}
