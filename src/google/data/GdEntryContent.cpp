/*
 * Implements atom:content, whose meaning depends on its type attribute. Parsing picks one of three
 * ways to read the element. Text types get a per-instance content-value declaration,
 * "application/atom+xml;..." types parse their first child element into an inline object, and KML
 * types keep their children as raw XML. Writing appends the inline object's element, copying
 * duplicates it, and equality compares types loosely and the inline objects strictly.
 */
#include "src/google/data/GdEntryContent.hpp"

#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdUtilities.hpp"

// Both records map to the same atom content element; GdAtomContent is a distinct subclass of it.
GD_CLASS_RECORD(GdEntryContent, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "content"))
GD_CLASS_RECORD(GdAtomContent, GdEntryContent, .extensionElement(kGdNamespaceAtom, "atom", "content"))

namespace {

bool hasPrefix(const std::string& text, std::string_view prefix)
{
    // When the text is shorter than the prefix, compare sees the whole text against the prefix and
    // is nonzero. So "text" against "text/" gives false.
    return text.compare(0, prefix.size(), prefix) == 0;
}

}

bool GdEntryContent::isTextType(const std::optional<std::string>& type)
{
    // For example, "text/plain" matches through the prefix, while "texts" and
    // "application/xhtml+xml" do not.
    return !type || *type == "text" || hasPrefix(*type, "text/") || *type == "html" || *type == "xhtml";
}

void GdEntryContent::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "type", "xml:lang", "src" });
}

// What a content holds depends on its own type, so its content and child XML
// declarations are its own, not its class's in the tree: otherwise a KML
// content would make a later inline entry be written twice.
void GdEntryContent::parseAttributesForElement(const GdXMLElement& element)
{
    // The base attributes must be parsed first so that type() below reads the parsed value.
    GdObject::parseAttributesForElement(element);
    auto contentType = type();
    if (isTextType(contentType)) {
        // For text types, the instance gains its own content-value declaration through
        // setStringValue, starting from no value.
        setStringValue(std::nullopt);
        return;
    }
    // The semicolon is required, as in "application/atom+xml;type=entry". A bare
    // "application/atom+xml" matches no branch, so nothing extra is declared for it.
    if (hasPrefix(*contentType, "application/atom+xml;")) {
        // Only the first element child is considered. The loop breaks after it whether or not a
        // class was found, and text nodes are skipped.
        for (const auto& child : element.children()) {
            if (child->kind() != GdXMLNodeKind::Element)
                continue;
            auto childElement = std::static_pointer_cast<GdXMLElement>(child);
            handleParsedElement(*childElement);
            if (const GdClass* cls = GdClassRegistry::shared().objectClassForXMLElement(*childElement, &objectClass()))
                m_childObject = createWithXMLElement(classOrSurrogateForClass(*cls), childElement, std::static_pointer_cast<GdObject>(shared_from_this()));
            break;
        }
        return;
    }
    // KML children are kept as raw XML values; any other type gets no extra declaration.
    if (hasPrefix(*contentType, "application/vnd.google-earth.kml+xml"))
        declareXMLValues();
}

std::shared_ptr<GdXMLElement> GdEntryContent::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName(std::nullopt);
    // The inline object's element is appended only when the content's own element was built.
    if (element && m_childObject) {
        if (auto child = m_childObject->XMLElement())
            element->addChild(*child);
    }
    return element;
}

std::shared_ptr<GdModelObject> GdEntryContent::copy() const
{
    auto duplicate = std::static_pointer_cast<GdEntryContent>(GdObject::copy());
    // The child is copied as well, so the duplicate does not share the inline object with the
    // original.
    if (m_childObject)
        duplicate->m_childObject = m_childObject->copyAs<GdObject>();
    return duplicate;
}

bool GdEntryContent::isEqual(const GdModelObject& other) const
{
    if (this == &other)
        return true;
    auto* content = dynamic_cast<const GdEntryContent*>(&other);
    if (!content || !GdObject::isEqual(other))
        return false;
    auto ownType = type();
    auto otherType = content->type();
    // The type is left out of the base equality and is compared here instead. "html" and
    // "text/html" count as equal, since both are text types, but an absent type and
    // "application/atom+xml;type=entry" do not.
    if (ownType != otherType && !(isTextType(ownType) && isTextType(otherType)))
        return false;
    return objectsAreEqualOrBothNil(m_childObject, content->m_childObject);
}

std::optional<plat::URL> GdEntryContent::sourceURL() const
{
    auto source = sourceURI();
    // An empty src yields none instead of a URL built from an empty string.
    if (!source || source->empty())
        return std::nullopt;
    return plat::URL::create(*source);
}

std::optional<std::string> GdEntryContent::stringValue() const
{
    // KML and inline-object contents have no content-value declaration, so they report no text.
    if (!hasDeclaredContentValue())
        return std::nullopt;
    return contentStringValue();
}

void GdEntryContent::setStringValue(const std::optional<std::string>& text)
{
    // The declaration is made on first use and on this instance only. Later calls only set the
    // value.
    if (!hasDeclaredContentValue()) {
        makeAttributeDeclarationsOwn();
        addContentValueDeclaration();
    }
    setContentStringValue(text);
}

void GdEntryContent::declareXMLValues()
{
    // Calling this again is harmless, because the declaration is made only once.
    if (hasDeclaredChildXMLElements())
        return;
    makeAttributeDeclarationsOwn();
    addChildXMLElementsDeclaration();
}

void GdEntryContent::setXMLValues(ElementList elements)
{
    // Declaring first means the elements set here are part of the content rather than left
    // undeclared.
    declareXMLValues();
    setChildXMLElements(std::move(elements));
}

void GdEntryContent::addXMLValue(const std::shared_ptr<GdXMLElement>& element)
{
    declareXMLValues();
    addChildXMLElement(element);
}
