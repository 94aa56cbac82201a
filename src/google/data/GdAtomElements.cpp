/*
 * Holds the class records and the methods for the common Atom and GData elements. Each
 * GD_CLASS_RECORD ties a class to its base class and to the namespace, prefix and local name it
 * parses from and writes to. Factory methods create an object through object() and fill its
 * attributes with the setters. The addParseDeclarations overrides list the attributes each element
 * reads, and the addExtensionDeclarations overrides name the child classes it may hold. The static
 * helpers search lists of links and categories. GdFeedLink also parses, copies, compares and
 * writes out a feed held inside it.
 */
#include "src/google/data/GdAtomElements.hpp"

#include "platform/core/Log.hpp"
#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/data/GdFeedBase.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdUtilities.hpp"

#include <algorithm>

// The element name decides which class the registry picks while parsing, and it is the name
// written back out.
GD_CLASS_RECORD(GdAtomID, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "id"))
GD_CLASS_RECORD(GdAtomPublishedDate, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "published"))
GD_CLASS_RECORD(GdAtomUpdatedDate, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "updated"))
GD_CLASS_RECORD(GdAtomIcon, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "icon"))
GD_CLASS_RECORD(GdAtomLogo, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "logo"))
GD_CLASS_RECORD(GdAtomTitle, GdTextConstruct, .extensionElement(kGdNamespaceAtom, "atom", "title"))
GD_CLASS_RECORD(GdAtomSubtitle, GdTextConstruct, .extensionElement(kGdNamespaceAtom, "atom", "subtitle"))
GD_CLASS_RECORD(GdAtomSummary, GdTextConstruct, .extensionElement(kGdNamespaceAtom, "atom", "summary"))
GD_CLASS_RECORD(GdAtomRights, GdTextConstruct, .extensionElement(kGdNamespaceAtom, "atom", "rights"))
GD_CLASS_RECORD(GdResourceID, GdValueElementConstruct, .extensionElement(kGdNamespaceGData, "gd", "resourceId"))
GD_CLASS_RECORD(GdPersonName, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "name"))
GD_CLASS_RECORD(GdPersonEmail, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "email"))
GD_CLASS_RECORD(GdPersonURI, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "uri"))
GD_CLASS_RECORD(GdETagAttribute, GdAttribute, .extensionElement(kGdNamespaceGData, "gd", "etag"))
GD_CLASS_RECORD(GdFieldsAttribute, GdAttribute, .extensionElement(kGdNamespaceGData, "gd", "fields"))
GD_CLASS_RECORD(GdKindAttribute, GdAttribute, .extensionElement(kGdNamespaceGData, "gd", "kind"))
GD_CLASS_RECORD(GdDeleted, GdImplicitValueConstruct, .extensionElement(kGdNamespaceGData, "gd", "deleted"))
GD_CLASS_RECORD(GdLink, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "link"))
GD_CLASS_RECORD(GdCategory, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "category"))
GD_CLASS_RECORD(GdPerson, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "author"))
GD_CLASS_RECORD(GdAtomAuthor, GdPerson, .extensionElement(kGdNamespaceAtom, "atom", "author"))
GD_CLASS_RECORD(GdAtomContributor, GdPerson, .extensionElement(kGdNamespaceAtom, "atom", "contributor"))
GD_CLASS_RECORD(GdGenerator, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "generator"))
GD_CLASS_RECORD(GdFeedLink, GdObject, .extensionElement(kGdNamespaceGData, "gd", "feedLink"))
GD_CLASS_RECORD(GdComment, GdObject, .extensionElement(kGdNamespaceGData, "gd", "comments"))
GD_CLASS_RECORD(GdRating, GdObject, .extensionElement(kGdNamespaceGData, "gd", "rating"))

std::string gdLibraryVersionString()
{
    // Gives "major.minor", which with the constants shown is "1.12".
    return plat::format("%d.%d", kGdLibraryMajorVersion, kGdLibraryMinorVersion);
}

namespace {

// Used by both URL() methods, so a missing href and an empty href both give no URL rather than
// being passed to plat::URL::create.
std::optional<plat::URL> URLFromText(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    return plat::URL::create(*text);
}

}

// Link

std::shared_ptr<GdLink> GdLink::linkWithRel(const std::optional<std::string>& rel, const std::optional<std::string>& type, const std::optional<std::string>& href)
{
    // object() creates the link; each setter then stores its attribute, and an empty optional
    // passed in leaves that attribute unset.
    auto link = object();
    link->setRel(rel);
    link->setType(type);
    link->setHref(href);
    return link;
}

void GdLink::addParseDeclarations()
{
    // Only these attribute names are declared as local attributes of the link; "xml:lang" is the
    // one that titleLang reads.
    addLocalAttributeDeclarations({ "rel", "type", "href", "hrefLang", "title", "xml:lang", "length" });
}

void GdLink::addExtensionDeclarations()
{
    GdObject::addExtensionDeclarations();
    // Beyond the base declarations, a link may carry an atom:content child and a gd:etag
    // attribute.
    addExtensionDeclarationForParentClass(objectClass(), GdAtomContent::staticClass());
    addAttributeExtensionDeclarationForParentClass(objectClass(), GdETagAttribute::staticClass());
}

std::string GdLink::rel() const
{
    auto value = stringValueForAttribute("rel");
    // An attribute that is present but empty counts as missing, so rel="" also reads back as
    // "alternate".
    return value && !value->empty() ? *value : "alternate";
}

std::optional<plat::URL> GdLink::URL() const
{
    return URLFromText(href());
}

std::optional<std::vector<std::string>> GdLink::linkNamesFromLinks(const Links& links)
{
    if (links.empty())
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& link : links) {
        // rel() applies the "alternate" default, so a link with no rel still adds a name.
        std::string rel = link->rel();
        auto hash = rel.rfind('#');
        // Takes the part after the last '#': "scheme#feed" gives "feed", and "edit" with no '#'
        // stays "edit".
        names.push_back(hash == std::string::npos ? rel : rel.substr(hash + 1));
    }
    return names;
}

std::shared_ptr<GdLink> GdLink::linkWithRelTypeFromLinks(const std::optional<std::string>& rel, const std::optional<std::string>& type, const Links& links)
{
    for (const auto& link : links) {
        // An empty rel or type in the query matches any link. Since rel() applies its default,
        // asking for "alternate" also finds links that have no rel attribute.
        if (rel && link->rel() != *rel)
            continue;
        // Both sides are optionals, so a requested type never matches a link whose type is absent.
        if (type && link->type() != type)
            continue;
        return link;
    }
    return nullptr;
}

std::shared_ptr<GdLink> GdLink::linkWithRelAttributeSuffixFromLinks(const std::string& suffix, const Links& links)
{
    for (const auto& link : links) {
        std::string rel = link->rel();
        // Compares the end of rel() with the suffix; a rel shorter than the suffix is skipped, and
        // an empty suffix matches the first link.
        if (rel.size() >= suffix.size() && rel.compare(rel.size() - suffix.size(), suffix.size(), suffix) == 0)
            return link;
    }
    return nullptr;
}

// Category

std::shared_ptr<GdCategory> GdCategory::categoryWithScheme(const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    auto category = object();
    category->setScheme(scheme);
    category->setTerm(term);
    return category;
}

std::shared_ptr<GdCategory> GdCategory::categoryWithLabel(const std::string& label)
{
    // The term is the labels scheme, then '#', then the label; for a label "starred" the term is
    // the scheme followed by "#starred".
    auto category = categoryWithScheme(std::string(kGdCategorySchemeLabels), std::string(kGdCategorySchemeLabels) + "#" + label);
    // The label is also stored on its own, so categoryLabelsFromCategories and
    // categoriesContainCategoryWithLabel can find it.
    category->setLabel(label);
    return category;
}

void GdCategory::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "scheme", "term", "label", "xml:lang" });
}

GdCategory::Categories GdCategory::categoriesWithSchemeFromCategories(const std::optional<std::string>& scheme, const Categories& categories)
{
    Categories matches;
    for (const auto& category : categories) {
        // Optional equality: asking for an empty scheme gives the categories that have no scheme.
        if (category->scheme() == scheme)
            matches.push_back(category);
    }
    return matches;
}

GdCategory::Categories GdCategory::categoriesWithSchemePrefixFromCategories(const std::string& prefix, const Categories& categories)
{
    Categories matches;
    for (const auto& category : categories) {
        auto scheme = category->scheme();
        // compare(0, n, prefix) checks the first n characters of the scheme; a scheme shorter than
        // the prefix fails. An empty prefix matches every category that has a scheme.
        if (scheme && scheme->compare(0, prefix.size(), prefix) == 0)
            matches.push_back(category);
    }
    return matches;
}

std::vector<std::string> GdCategory::categoryLabelsFromCategories(const Categories& categories)
{
    std::vector<std::string> labels;
    for (const auto& category : categories) {
        auto label = category->label();
        // Categories with no label are skipped. The find runs over the labels kept so far, so the
        // cost grows with the square of the count.
        if (label && std::find(labels.begin(), labels.end(), *label) == labels.end())
            labels.push_back(*label);
    }
    return labels;
}

bool GdCategory::categoriesContainCategory(const Categories& categories, const std::optional<std::string>& scheme,
    const std::optional<std::string>& term, const std::optional<std::string>& label)
{
    return std::any_of(categories.begin(), categories.end(), [&](const auto& category) {
        // An empty criterion accepts any value. A given criterion needs the category to have that
        // exact value, so a category whose attribute is missing fails it.
        return (!scheme || category->scheme() == scheme) && (!term || category->term() == term) && (!label || category->label() == label);
    });
}

bool GdCategory::categoriesContainCategoryWithLabel(const Categories& categories, const std::string& label)
{
    // The term is left open, so only the labels scheme and the label have to match.
    return categoriesContainCategory(categories, std::string(kGdCategorySchemeLabels), std::nullopt, label);
}

// Person

void GdPerson::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "xml:lang" });
}

void GdPerson::addExtensionDeclarations()
{
    GdObject::addExtensionDeclarations();
    // The name, email and uri children are declared at once, each under its own class, which is
    // how the getters below find them.
    addExtensionDeclarationForParentClass(objectClass(), { &GdPersonName::staticClass(), &GdPersonEmail::staticClass(), &GdPersonURI::staticClass() });
}

std::optional<std::string> GdPerson::name() const
{
    auto value = objectForExtensionClass<GdPersonName>();
    // The name is the text of the atom:name child, not an attribute; there is no name when that
    // child is missing.
    return value ? value->stringValue() : std::nullopt;
}

void GdPerson::setName(const std::optional<std::string>& name)
{
    // Replaces the atom:name child with a new one made from the given name.
    setObject(GdValueConstruct::valueWithString<GdPersonName>(name), GdPersonName::staticClass());
}

std::optional<std::string> GdPerson::URI() const
{
    auto value = objectForExtensionClass<GdPersonURI>();
    return value ? value->stringValue() : std::nullopt;
}

void GdPerson::setURI(const std::optional<std::string>& uri)
{
    setObject(GdValueConstruct::valueWithString<GdPersonURI>(uri), GdPersonURI::staticClass());
}

std::optional<std::string> GdPerson::email() const
{
    auto value = objectForExtensionClass<GdPersonEmail>();
    return value ? value->stringValue() : std::nullopt;
}

void GdPerson::setEmail(const std::optional<std::string>& email)
{
    setObject(GdValueConstruct::valueWithString<GdPersonEmail>(email), GdPersonEmail::staticClass());
}

// Generator

std::shared_ptr<GdGenerator> GdGenerator::generatorWithName(const std::optional<std::string>& name, const std::optional<std::string>& version,
    const std::optional<std::string>& uri)
{
    // The name becomes the element's text content, while version and uri are attributes.
    auto generator = object();
    generator->setName(name);
    generator->setVersion(version);
    generator->setURI(uri);
    return generator;
}

void GdGenerator::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "version", "uri" });
    // The content value declaration lets the element's text be read, which is where name() gets
    // its value.
    addContentValueDeclaration();
}

// Feed link

std::shared_ptr<GdFeedLink> GdFeedLink::feedLinkWithHref(const std::optional<std::string>& href, bool isReadOnly)
{
    auto feedLink = object();
    feedLink->setHref(href);
    // Passing false relies on isReadOnly's own fallback of false when the attribute is absent.
    feedLink->setIsReadOnly(isReadOnly);
    return feedLink;
}

void GdFeedLink::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "href", "rel", "readOnly", "countHint" });
}

void GdFeedLink::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    // The base class parses the attributes first. The inline feed is looked at only when an
    // element was given.
    GdObject::initWithXMLElement(element, parent);
    if (!element)
        return;
    // Only atom:feed children count, and only the first of them is used.
    auto feeds = elementsForName("feed", std::string(kGdNamespaceAtom), *element);
    if (feeds.empty())
        return;
    // The element is passed to handleParsedElement before it is turned into an object.
    handleParsedElement(*feeds.front());
    // The registry chooses the class for the feed element, with this object's class passed in.
    // When it finds no class, the link keeps no feed.
    const GdClass* cls = GdClassRegistry::shared().objectClassForXMLElement(*feeds.front(), &objectClass());
    if (!cls)
        return;
    // The new object gets this link as its parent, through the link's own shared pointer.
    auto parsed = createWithXMLElement(classOrSurrogateForClass(*cls), feeds.front(), std::static_pointer_cast<GdObject>(shared_from_this()));
    // If the object made is not a GdFeedBase, the cast yields null and the link has no feed.
    m_feed = std::dynamic_pointer_cast<GdFeedBase>(parsed);
}

std::shared_ptr<GdModelObject> GdFeedLink::copy() const
{
    // m_feed is kept apart from the children GdObject handles, so copy, isEqual and XMLElement
    // each deal with it themselves.
    auto duplicate = std::static_pointer_cast<GdFeedLink>(GdObject::copy());
    // The duplicate takes the result of copyAs, not the same pointer, and stays without a feed
    // when the original has none.
    if (m_feed)
        duplicate->m_feed = m_feed->copyAs<GdFeedBase>();
    return duplicate;
}

bool GdFeedLink::isEqual(const GdModelObject& other) const
{
    // When both are the same object, the result is true straight away without comparing anything.
    if (this == &other)
        return true;
    auto* feedLink = dynamic_cast<const GdFeedLink*>(&other);
    // Needs a GdFeedLink, equal base content, and feeds that are equal or both missing.
    return feedLink && GdObject::isEqual(other) && objectsAreEqualOrBothNil(m_feed, feedLink->m_feed);
}

std::shared_ptr<GdXMLElement> GdFeedLink::XMLElement() const
{
    // Passing no name lets the element take the class's default element name.
    auto element = XMLElementWithExtensionsAndDefaultName(std::nullopt);
    if (element && m_feed) {
        if (auto feedElement = m_feed->XMLElement())
            element->addChild(*feedElement);
    }
    return element;
}

std::optional<plat::URL> GdFeedLink::URL() const
{
    return URLFromText(href());
}

// Comment

std::shared_ptr<GdComment> GdComment::commentWithFeedLink(const std::shared_ptr<GdFeedLink>& feedLink)
{
    auto comment = object();
    // The feed link is stored as a child of the GdFeedLink class, which is what feedLink() reads
    // back.
    comment->setFeedLink(feedLink);
    return comment;
}

void GdComment::addExtensionDeclarations()
{
    GdObject::addExtensionDeclarations();
    // Declares the gd:feedLink child that a comment may hold.
    addExtensionDeclarationForParentClass(objectClass(), GdFeedLink::staticClass());
}

void GdComment::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "rel" });
}

// Rating

std::shared_ptr<GdRating> GdRating::ratingWithValue(std::int32_t value, std::int32_t max, std::int32_t min)
{
    auto rating = object();
    // All three numbers are stored as attributes. average and numRaters are left unset.
    rating->setValue(value);
    rating->setMax(max);
    rating->setMin(min);
    return rating;
}

void GdRating::addParseDeclarations()
{
    // average is read as a double and the other numbers as 32-bit integers by the accessors in the
    // header.
    addLocalAttributeDeclarations({ "rel", "value", "max", "min", "average", "numRaters" });
}
