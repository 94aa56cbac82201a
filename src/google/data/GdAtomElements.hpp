/*
 * Declares the element classes that Atom entries and feeds are built from. Most of them come from
 * GD_PLAIN_ELEMENT_CLASS and take their whole behaviour from a value, text or attribute base
 * class. The classes written out in full keep their data as XML attributes read and written by
 * name, or as child elements found by their class. Each class has a protected constructor, so
 * objects are made through object() and the static factories. Static helpers search lists of links
 * and categories by rel, type, scheme, term and label.
 */
#pragma once

// The elements entries and feeds are made of: links, categories, persons,
// the generator, the simple Atom value and text elements, and the GData
// elements and attribute extensions every service shares.

#include "src/google/data/GdAttribute.hpp"
#include "src/google/data/GdEntryContent.hpp"
#include "src/google/data/GdImplicitValueConstruct.hpp"
#include "src/google/data/GdTextConstruct.hpp"
#include "src/google/data/GdValueElementConstruct.hpp"

// Only declared, because GdFeedLink holds nothing but a pointer to a feed.
class GdFeedBase;

// The library version that follows "Gd-Client" in the service's User-Agent.
inline constexpr int kGdLibraryMajorVersion = 1;
// gdLibraryVersionString joins the two numbers with a dot.
inline constexpr int kGdLibraryMinorVersion = 12;
// Formats the two constants as "major.minor".
std::string gdLibraryVersionString();

// GD_CLASS supplies the class machinery, and the protected default constructor keeps creation
// inside the class and its subclasses, as with the object() calls in the factories.
#define GD_PLAIN_ELEMENT_CLASS(ClassName, BaseName) \
    class ClassName : public BaseName {             \
        GD_CLASS(ClassName)                         \
    protected:                                      \
        ClassName() = default;                      \
    };

// Value elements hold their data in the element's text; the text-construct ones below are built on
// GdTextConstruct instead.
GD_PLAIN_ELEMENT_CLASS(GdAtomID, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomPublishedDate, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomUpdatedDate, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomIcon, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomLogo, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomTitle, GdTextConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomSubtitle, GdTextConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomSummary, GdTextConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomRights, GdTextConstruct)
GD_PLAIN_ELEMENT_CLASS(GdResourceID, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdPersonName, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdPersonEmail, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdPersonURI, GdValueElementConstruct)

GD_PLAIN_ELEMENT_CLASS(GdETagAttribute, GdAttribute)
GD_PLAIN_ELEMENT_CLASS(GdFieldsAttribute, GdAttribute)
GD_PLAIN_ELEMENT_CLASS(GdKindAttribute, GdAttribute)

// gd:deleted: matters only by being there.
class GdDeleted : public GdImplicitValueConstruct {
    GD_CLASS(GdDeleted)
public:
    // Holds no data, so one call to object() makes a complete element.
    static std::shared_ptr<GdDeleted> deleted() { return object(); }

protected:
    GdDeleted() = default;
};

// The rel, type, href, hrefLang, title, xml:lang and length attributes are stored on the link
// itself. Its content and ETag are kept as extensions of their own classes.
class GdLink : public GdObject {
    GD_CLASS(GdLink)
public:
    using Links = std::vector<std::shared_ptr<GdLink>>;

    // Any argument left empty leaves that attribute unset.
    static std::shared_ptr<GdLink> linkWithRel(const std::optional<std::string>& rel, const std::optional<std::string>& type, const std::optional<std::string>& href);
    void addParseDeclarations() override;
    void addExtensionDeclarations() override;

    // "alternate" when the attribute is missing or empty; that default is
    // never written out.
    std::string rel() const;
    // Stores exactly what it is given; only the getter applies the "alternate" default.
    void setRel(const std::optional<std::string>& rel) { setStringValueForAttribute(rel, "rel"); }
    std::optional<std::string> type() const { return stringValueForAttribute("type"); }
    void setType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "type"); }
    std::optional<std::string> href() const { return stringValueForAttribute("href"); }
    void setHref(const std::optional<std::string>& href) { setStringValueForAttribute(href, "href"); }
    std::optional<std::string> hrefLang() const { return stringValueForAttribute("hrefLang"); }
    void setHrefLang(const std::optional<std::string>& lang) { setStringValueForAttribute(lang, "hrefLang"); }
    std::optional<std::string> title() const { return stringValueForAttribute("title"); }
    void setTitle(const std::optional<std::string>& title) { setStringValueForAttribute(title, "title"); }
    // The title's language is the element's xml:lang attribute.
    std::optional<std::string> titleLang() const { return stringValueForAttribute("xml:lang"); }
    void setTitleLang(const std::optional<std::string>& lang) { setStringValueForAttribute(lang, "xml:lang"); }
    // The length is read as a 64-bit number, while the other counts in this file use 32-bit
    // numbers.
    std::optional<std::int64_t> resourceLength() const { return longLongNumberForAttribute("length"); }
    void setResourceLength(const std::optional<std::int64_t>& length) { setIntegerValueForAttribute(length, "length"); }
    // The ETag is a gd:etag attribute extension, not a plain local attribute, so it goes through
    // its extension class.
    std::optional<std::string> ETag() const { return attributeValueForExtensionClass(GdETagAttribute::staticClass()); }
    void setETag(const std::optional<std::string>& etag) { setAttributeValue(etag, GdETagAttribute::staticClass()); }
    // Needs the atom:content child that addExtensionDeclarations declares.
    std::shared_ptr<GdAtomContent> content() const { return objectForExtensionClass<GdAtomContent>(); }
    void setContent(const std::shared_ptr<GdAtomContent>& content) { setObject(content, GdAtomContent::staticClass()); }
    // From "href" when it is not empty.
    std::optional<plat::URL> URL() const;

    // Each link's rel after its last "#"; none for no links.
    static std::optional<std::vector<std::string>> linkNamesFromLinks(const Links& links);
    // The first link matching each criterion given.
    static std::shared_ptr<GdLink> linkWithRelTypeFromLinks(const std::optional<std::string>& rel, const std::optional<std::string>& type, const Links& links);
    // The first link whose rel(), with its default applied, ends in the suffix.
    static std::shared_ptr<GdLink> linkWithRelAttributeSuffixFromLinks(const std::string& suffix, const Links& links);

protected:
    GdLink() = default;
};

class GdCategory : public GdObject {
    GD_CLASS(GdCategory)
public:
    using Categories = std::vector<std::shared_ptr<GdCategory>>;

    // Either argument may be empty, which leaves that attribute unset.
    static std::shared_ptr<GdCategory> categoryWithScheme(const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    // In the labels scheme, term "<scheme>#<label>".
    static std::shared_ptr<GdCategory> categoryWithLabel(const std::string& label);
    void addParseDeclarations() override;
    // Two categories that differ only in xml:lang compare as equal.
    std::vector<std::string> attributesIgnoredForEquality() const override { return { "xml:lang" }; }

    std::optional<std::string> scheme() const { return stringValueForAttribute("scheme"); }
    void setScheme(const std::optional<std::string>& scheme) { setStringValueForAttribute(scheme, "scheme"); }
    std::optional<std::string> term() const { return stringValueForAttribute("term"); }
    void setTerm(const std::optional<std::string>& term) { setStringValueForAttribute(term, "term"); }
    std::optional<std::string> label() const { return stringValueForAttribute("label"); }
    void setLabel(const std::optional<std::string>& label) { setStringValueForAttribute(label, "label"); }
    // The label's language shares the single xml:lang attribute.
    std::optional<std::string> labelLang() const { return stringValueForAttribute("xml:lang"); }
    void setLabelLang(const std::optional<std::string>& lang) { setStringValueForAttribute(lang, "xml:lang"); }

    // Scheme equality is exact, so an empty scheme picks the categories that have no scheme.
    static Categories categoriesWithSchemeFromCategories(const std::optional<std::string>& scheme, const Categories& categories);
    // Matches on the start of the scheme; categories with no scheme are left out.
    static Categories categoriesWithSchemePrefixFromCategories(const std::string& prefix, const Categories& categories);
    // Distinct labels in first-seen order.
    static std::vector<std::string> categoryLabelsFromCategories(const Categories& categories);
    // A category matching every criterion given.
    static bool categoriesContainCategory(const Categories& categories, const std::optional<std::string>& scheme,
        const std::optional<std::string>& term, const std::optional<std::string>& label);
    // Looks in the labels scheme only, with any term.
    static bool categoriesContainCategoryWithLabel(const Categories& categories, const std::string& label);

protected:
    GdCategory() = default;
};

class GdPerson : public GdObject {
    GD_CLASS(GdPerson)
public:
    // T picks the class that gets created, so GdAtomAuthor or GdAtomContributor can use the same
    // factory; T needs a static object().
    template<typename T = GdPerson>
    static std::shared_ptr<T> personWithName(const std::optional<std::string>& name, const std::optional<std::string>& email)
    {
        auto person = T::object();
        person->setName(name);
        person->setEmail(email);
        return person;
    }
    void addParseDeclarations() override;
    void addExtensionDeclarations() override;

    std::optional<std::string> name() const;
    void setName(const std::optional<std::string>& name);
    // xml:lang is the only local attribute a person declares.
    std::optional<std::string> nameLang() const { return stringValueForAttribute("xml:lang"); }
    void setNameLang(const std::optional<std::string>& lang) { setStringValueForAttribute(lang, "xml:lang"); }
    // The URI, like the name and email, is read from a child element, not from an attribute.
    std::optional<std::string> URI() const;
    void setURI(const std::optional<std::string>& uri);
    std::optional<std::string> email() const;
    void setEmail(const std::optional<std::string>& email);

protected:
    GdPerson() = default;
};

// Both get all their behaviour from GdPerson and differ only in the element name they are
// registered under.
GD_PLAIN_ELEMENT_CLASS(GdAtomAuthor, GdPerson)
GD_PLAIN_ELEMENT_CLASS(GdAtomContributor, GdPerson)

class GdGenerator : public GdObject {
    GD_CLASS(GdGenerator)
public:
    static std::shared_ptr<GdGenerator> generatorWithName(const std::optional<std::string>& name, const std::optional<std::string>& version,
        const std::optional<std::string>& uri);
    void addParseDeclarations() override;

    // The generator's name is the element's text content.
    std::optional<std::string> name() const { return contentStringValue(); }
    void setName(const std::optional<std::string>& name) { setContentStringValue(name); }
    std::optional<std::string> version() const { return stringValueForAttribute("version"); }
    void setVersion(const std::optional<std::string>& version) { setStringValueForAttribute(version, "version"); }
    std::optional<std::string> URI() const { return stringValueForAttribute("uri"); }
    void setURI(const std::optional<std::string>& uri) { setStringValueForAttribute(uri, "uri"); }

protected:
    GdGenerator() = default;
};

// gd:feedLink, which may carry the linked feed inline.
class GdFeedLink : public GdObject {
    GD_CLASS(GdFeedLink)
public:
    static std::shared_ptr<GdFeedLink> feedLinkWithHref(const std::optional<std::string>& href, bool isReadOnly);
    void addParseDeclarations() override;
    std::shared_ptr<GdModelObject> copy() const override;
    bool isEqual(const GdModelObject& other) const override;
    std::shared_ptr<GdXMLElement> XMLElement() const override;

    std::optional<std::string> href() const { return stringValueForAttribute("href"); }
    void setHref(const std::optional<std::string>& href) { setStringValueForAttribute(href, "href"); }
    // False when the attribute is absent.
    bool isReadOnly() const { return boolValueForAttribute("readOnly", false); }
    void setIsReadOnly(bool readOnly) { setBoolValueForAttribute(readOnly, false, "readOnly"); }
    // countHint is read as a 32-bit integer attribute.
    std::optional<std::int32_t> countHint() const { return intNumberForAttribute("countHint"); }
    void setCountHint(const std::optional<std::int32_t>& hint) { setIntegerValueForAttribute(hint, "countHint"); }
    std::optional<std::string> rel() const { return stringValueForAttribute("rel"); }
    void setRel(const std::optional<std::string>& rel) { setStringValueForAttribute(rel, "rel"); }
    // Empty unless a feed was set or one was found inline while parsing.
    const std::shared_ptr<GdFeedBase>& feed() const { return m_feed; }
    void setFeed(std::shared_ptr<GdFeedBase> feed) { m_feed = std::move(feed); }
    std::optional<plat::URL> URL() const;

protected:
    GdFeedLink() = default;
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;

private:
    // Filled by initWithXMLElement or setFeed, and handled by copy, isEqual and XMLElement.
    std::shared_ptr<GdFeedBase> m_feed;
};

class GdComment : public GdObject {
    GD_CLASS(GdComment)
public:
    static std::shared_ptr<GdComment> commentWithFeedLink(const std::shared_ptr<GdFeedLink>& feedLink);
    void addExtensionDeclarations() override;
    void addParseDeclarations() override;

    std::optional<std::string> rel() const { return stringValueForAttribute("rel"); }
    void setRel(const std::optional<std::string>& rel) { setStringValueForAttribute(rel, "rel"); }
    // Reads the child declared by GdComment::addExtensionDeclarations.
    std::shared_ptr<GdFeedLink> feedLink() const { return objectForExtensionClass<GdFeedLink>(); }
    void setFeedLink(const std::shared_ptr<GdFeedLink>& feedLink) { setObject(feedLink, GdFeedLink::staticClass()); }

protected:
    GdComment() = default;
};

class GdRating : public GdObject {
    GD_CLASS(GdRating)
public:
    // All three numbers are required here, though each setter accepts an empty value.
    static std::shared_ptr<GdRating> ratingWithValue(std::int32_t value, std::int32_t max, std::int32_t min);
    void addParseDeclarations() override;

    std::optional<std::string> rel() const { return stringValueForAttribute("rel"); }
    void setRel(const std::optional<std::string>& rel) { setStringValueForAttribute(rel, "rel"); }
    std::optional<std::int32_t> value() const { return intNumberForAttribute("value"); }
    void setValue(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "value"); }
    std::optional<std::int32_t> max() const { return intNumberForAttribute("max"); }
    void setMax(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "max"); }
    std::optional<std::int32_t> min() const { return intNumberForAttribute("min"); }
    void setMin(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "min"); }
    // The only rating attribute read and written as a decimal number.
    std::optional<double> average() const { return doubleNumberForAttribute("average"); }
    void setAverage(const std::optional<double>& average) { setDecimalNumberValueForAttribute(average, "average"); }
    // Read from the "numRaters" attribute.
    std::optional<std::int32_t> numberOfRaters() const { return intNumberForAttribute("numRaters"); }
    void setNumberOfRaters(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "numRaters"); }

protected:
    GdRating() = default;
};
