/*
 * Implements the media namespace elements. Each element gets a class record that binds it to the
 * media prefix and a local name. Small factories build an element from one value, and parse
 * declarations list each element's attributes and whether it has text content. Conversions cover
 * keywords, the default flag and thumbnail time. Keywords are stored as one comma-separated string
 * value that the helpers split, trim and rejoin. GdMediaGroup declares all ten media children so a
 * group can hold them.
 */
#include "src/google/data/GdMediaElements.hpp"

#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdNamespaces.hpp"

#include <algorithm>
#include <cctype>

// Description and title are text constructs, keywords is a value element, and the rest are plain
// objects.
GD_CLASS_RECORD(GdMediaCategory, GdObject, .extensionElement(kGdNamespaceMedia, "media", "category"))
GD_CLASS_RECORD(GdMediaContent, GdObject, .extensionElement(kGdNamespaceMedia, "media", "content"))
GD_CLASS_RECORD(GdMediaCredit, GdObject, .extensionElement(kGdNamespaceMedia, "media", "credit"))
GD_CLASS_RECORD(GdMediaDescription, GdTextConstruct, .extensionElement(kGdNamespaceMedia, "media", "description"))
GD_CLASS_RECORD(GdMediaTitle, GdTextConstruct, .extensionElement(kGdNamespaceMedia, "media", "title"))
GD_CLASS_RECORD(GdMediaKeywords, GdValueElementConstruct, .extensionElement(kGdNamespaceMedia, "media", "keywords"))
GD_CLASS_RECORD(GdMediaPlayer, GdObject, .extensionElement(kGdNamespaceMedia, "media", "player"))
GD_CLASS_RECORD(GdMediaRating, GdObject, .extensionElement(kGdNamespaceMedia, "media", "rating"))
GD_CLASS_RECORD(GdMediaRestriction, GdObject, .extensionElement(kGdNamespaceMedia, "media", "restriction"))
GD_CLASS_RECORD(GdMediaThumbnail, GdObject, .extensionElement(kGdNamespaceMedia, "media", "thumbnail"))
GD_CLASS_RECORD(GdMediaGroup, GdObject, .extensionElement(kGdNamespaceMedia, "media", "group"))

// Category

std::shared_ptr<GdMediaCategory> GdMediaCategory::mediaCategoryWithString(const std::optional<std::string>& term)
{
    auto category = object();
    category->setStringValue(term);
    return category;
}

void GdMediaCategory::addParseDeclarations()
{
    // The category term is the element's text content, which is what mediaCategoryWithString sets;
    // label and scheme are attributes.
    addLocalAttributeDeclarations({ "label", "scheme" });
    addContentValueDeclaration();
}

// Content

std::shared_ptr<GdMediaContent> GdMediaContent::mediaContentWithURLString(const std::optional<std::string>& url)
{
    auto content = object();
    content->setURLString(url);
    return content;
}

void GdMediaContent::addParseDeclarations()
{
    // No content value is declared, so a media content element carries only these attributes.
    addLocalAttributeDeclarations({ "url", "fileSize", "type", "medium", "isDefault", "expression", "bitrate", "framerate", "samplingrate",
        "channels", "duration", "height", "width", "lang" });
}

std::optional<bool> GdMediaContent::isDefault() const
{
    // Only true is reported. An isDefault attribute that is false and one that is absent both give
    // nullopt.
    return boolValueForAttribute("isDefault", false) ? std::optional(true) : std::nullopt;
}

void GdMediaContent::setIsDefault(const std::optional<bool>& isDefault)
{
    // nullopt is written as false, with false also passed as the default.
    setBoolValueForAttribute(isDefault.value_or(false), false, "isDefault");
}

// Credit

std::shared_ptr<GdMediaCredit> GdMediaCredit::mediaCreditWithString(const std::optional<std::string>& text)
{
    auto credit = object();
    credit->setStringValue(text);
    return credit;
}

void GdMediaCredit::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "role", "scheme" });
    addContentValueDeclaration();
}

// Keywords

std::shared_ptr<GdMediaKeywords> GdMediaKeywords::keywordsWithStrings(const Keywords& keywords)
{
    auto element = object();
    element->setKeywords(keywords);
    return element;
}

std::shared_ptr<GdMediaKeywords> GdMediaKeywords::keywordsWithString(const std::optional<std::string>& text)
{
    // Text with no keywords gives an empty list, which setKeywords turns into no string value.
    return keywordsWithStrings(keywordsFromString(text).value_or(Keywords {}));
}

void GdMediaKeywords::setKeywords(const std::optional<Keywords>& keywords)
{
    // An empty list and nullopt both clear the value; any other list is stored rejoined.
    setStringValue(stringFromKeywords(keywords));
}

void GdMediaKeywords::addKeyword(const std::string& keyword)
{
    // A keyword that is empty after trimming is ignored.
    std::string trimmedKeyword = trimString(keyword);
    if (trimmedKeyword.empty())
        return;
    auto present = keywords();
    // With no keywords yet, the trimmed keyword becomes the whole value.
    if (!present) {
        setStringValue(trimmedKeyword);
        return;
    }
    // Duplicates are matched exactly, so "Cats" and "cats" are both kept.
    if (std::find(present->begin(), present->end(), trimmedKeyword) != present->end())
        return;
    // Appends and rejoins the list; for example "a, b" plus "c" becomes "a, b, c".
    present->push_back(trimmedKeyword);
    setKeywords(present);
}

std::string GdMediaKeywords::trimString(std::string_view text)
{
    // The cast to unsigned char keeps std::isspace defined for bytes above 127.
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::optional<GdMediaKeywords::Keywords> GdMediaKeywords::keywordsFromString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    Keywords keywords;
    std::string_view rest = *text;
    while (true) {
        // Each piece up to the next comma is trimmed and empty pieces are dropped. For example "
        // cats, ,dogs ," gives ["cats", "dogs"], and text with only commas and spaces gives
        // nullopt.
        auto comma = rest.find(',');
        std::string keyword = trimString(rest.substr(0, comma));
        if (!keyword.empty())
            keywords.push_back(std::move(keyword));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (keywords.empty())
        return std::nullopt;
    return keywords;
}

std::optional<std::string> GdMediaKeywords::stringFromKeywords(const std::optional<Keywords>& keywords)
{
    if (!keywords || keywords->empty())
        return std::nullopt;
    std::string text;
    for (const auto& keyword : *keywords)
        text += (text.empty() ? "" : ", ") + keyword;
    return text;
}

// Player

std::shared_ptr<GdMediaPlayer> GdMediaPlayer::mediaPlayerWithURLString(const std::optional<std::string>& url)
{
    auto player = object();
    player->setURLString(url);
    return player;
}

void GdMediaPlayer::addParseDeclarations()
{
    // A player carries only url, height and width attributes, with no text content.
    addLocalAttributeDeclarations({ "url", "height", "width" });
}

// Rating

std::shared_ptr<GdMediaRating> GdMediaRating::mediaRatingWithString(const std::optional<std::string>& text)
{
    auto rating = object();
    rating->setStringValue(text);
    return rating;
}

void GdMediaRating::addParseDeclarations()
{
    // The rating text is the element's content; scheme is its only attribute.
    addLocalAttributeDeclarations({ "scheme" });
    addContentValueDeclaration();
}

// Restriction

std::shared_ptr<GdMediaRestriction> GdMediaRestriction::mediaRestrictionWithString(const std::optional<std::string>& text,
    const std::optional<std::string>& relationship, const std::optional<std::string>& type)
{
    auto restriction = object();
    restriction->setStringValue(text);
    // The text becomes the content, and relationship and type are stored as attributes.
    restriction->setRelationship(relationship);
    restriction->setType(type);
    return restriction;
}

void GdMediaRestriction::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "relationship", "type" });
    addContentValueDeclaration();
}

// Thumbnail

std::shared_ptr<GdMediaThumbnail> GdMediaThumbnail::mediaContentWithURL(const std::optional<std::string>& url)
{
    auto thumbnail = object();
    thumbnail->setURLString(url);
    return thumbnail;
}

void GdMediaThumbnail::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "url", "height", "width", "time" });
}

std::shared_ptr<GdNormalPlayTime> GdMediaThumbnail::time() const
{
    auto text = stringValueForAttribute("time");
    // An absent or empty time attribute gives null; anything else is parsed by GdNormalPlayTime.
    if (!text || text->empty())
        return nullptr;
    return GdNormalPlayTime::normalPlayTimeWithString(*text);
}

void GdMediaThumbnail::setTime(const std::shared_ptr<GdNormalPlayTime>& time)
{
    // Written back in HHMMSS form; a null time passes nullopt for the attribute.
    setStringValueForAttribute(time ? std::optional(time->HHMMSSString()) : std::nullopt, "time");
}

// Group

void GdMediaGroup::addExtensionDeclarations()
{
    // The base declarations come first; then the ten media element classes are declared as
    // children of this group's class.
    GdObject::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), { &GdMediaContent::staticClass(), &GdMediaCategory::staticClass(), &GdMediaCredit::staticClass(), &GdMediaDescription::staticClass(), &GdMediaPlayer::staticClass(), &GdMediaRating::staticClass(), &GdMediaRestriction::staticClass(), &GdMediaThumbnail::staticClass(), &GdMediaKeywords::staticClass(), &GdMediaTitle::staticClass() });
}
