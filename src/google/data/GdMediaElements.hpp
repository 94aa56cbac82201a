/*
 * Models each Media RSS element as a class over the GdObject, GdTextConstruct or
 * GdValueElementConstruct bases, keeping every property in the base's attribute table or element
 * content rather than in fields of its own. Accessors convert between typed values and attribute
 * text through the base helpers, so a getter reads whatever parsing or a setter left behind.
 * GdMediaGroup gathers the other elements as extensions keyed by each class's record: categories,
 * contents, credits, players, ratings, restrictions and thumbnails as lists, and keywords,
 * description and title as single objects. Each class gets its record and factories from GD_CLASS
 * and has a protected constructor, so objects are made through the record.
 */
#pragma once

// The Media RSS elements through which a video entry describes its media.

#include "src/google/data/GdNormalPlayTime.hpp"
#include "src/google/data/GdTextConstruct.hpp"
#include "src/google/data/GdValueElementConstruct.hpp"

// Category element: the term is the element's text, read and written through the content value,
// while label and scheme are attributes.
class GdMediaCategory : public GdObject {
    GD_CLASS(GdMediaCategory)
public:
    static std::shared_ptr<GdMediaCategory> mediaCategoryWithString(const std::optional<std::string>& term);
    // Override of GdObject's declaration hook. initWithXMLElement calls it only for the first
    // object of this class in a parse tree, and that object's declarations are then shared by the
    // rest; init calls it on each object built from scratch.
    void addParseDeclarations() override;

    std::optional<std::string> label() const { return stringValueForAttribute("label"); }
    void setLabel(const std::optional<std::string>& label) { setStringValueForAttribute(label, "label"); }
    std::optional<std::string> scheme() const { return stringValueForAttribute("scheme"); }
    void setScheme(const std::optional<std::string>& scheme) { setStringValueForAttribute(scheme, "scheme"); }
    // The term comes from the element content, not from an attribute, which is why it goes through
    // setContentStringValue.
    std::optional<std::string> stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& term) { setContentStringValue(term); }

protected:
    GdMediaCategory() = default;
};

// Content element: every property is an attribute of the element, converted to and from text by
// the base's typed accessors.
class GdMediaContent : public GdObject {
    GD_CLASS(GdMediaContent)
public:
    static std::shared_ptr<GdMediaContent> mediaContentWithURLString(const std::optional<std::string>& url);
    void addParseDeclarations() override;

    std::optional<std::string> URLString() const { return stringValueForAttribute("url"); }
    void setURLString(const std::optional<std::string>& url) { setStringValueForAttribute(url, "url"); }
    // File size is read back as a 64-bit number, so sizes beyond the 32-bit range used by
    // channels, duration, height and width still fit.
    std::optional<std::int64_t> fileSize() const { return longLongNumberForAttribute("fileSize"); }
    void setFileSize(const std::optional<std::int64_t>& size) { setIntegerValueForAttribute(size, "fileSize"); }
    std::optional<std::string> type() const { return stringValueForAttribute("type"); }
    void setType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "type"); }
    std::optional<std::string> medium() const { return stringValueForAttribute("medium"); }
    void setMedium(const std::optional<std::string>& medium) { setStringValueForAttribute(medium, "medium"); }
    // True when "isDefault" is "true", else none.
    std::optional<bool> isDefault() const;
    // Only true is written; false or none removes the attribute.
    void setIsDefault(const std::optional<bool>& isDefault);
    std::optional<std::string> expression() const { return stringValueForAttribute("expression"); }
    void setExpression(const std::optional<std::string>& expression) { setStringValueForAttribute(expression, "expression"); }
    // Bitrate, framerate and samplingrate go through the decimal accessors and may be fractional,
    // for example 44.1; the integer attributes below cannot hold fractions.
    std::optional<double> bitrate() const { return decimalNumberForAttribute("bitrate"); }
    void setBitrate(const std::optional<double>& value) { setDecimalNumberValueForAttribute(value, "bitrate"); }
    std::optional<double> framerate() const { return decimalNumberForAttribute("framerate"); }
    void setFramerate(const std::optional<double>& value) { setDecimalNumberValueForAttribute(value, "framerate"); }
    std::optional<double> samplingrate() const { return decimalNumberForAttribute("samplingrate"); }
    void setSamplingrate(const std::optional<double>& value) { setDecimalNumberValueForAttribute(value, "samplingrate"); }
    std::optional<std::int32_t> channels() const { return intNumberForAttribute("channels"); }
    void setChannels(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "channels"); }
    // Duration is a plain 32-bit integer attribute here, unlike the thumbnail's time, which is
    // parsed into a GdNormalPlayTime.
    std::optional<std::int32_t> duration() const { return intNumberForAttribute("duration"); }
    void setDuration(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "duration"); }
    std::optional<std::int32_t> height() const { return intNumberForAttribute("height"); }
    void setHeight(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "height"); }
    std::optional<std::int32_t> width() const { return intNumberForAttribute("width"); }
    void setWidth(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "width"); }
    std::optional<std::string> lang() const { return stringValueForAttribute("lang"); }
    void setLang(const std::optional<std::string>& lang) { setStringValueForAttribute(lang, "lang"); }

protected:
    GdMediaContent() = default;
};

// Credit element: the credited text is the element content, and role and scheme are attributes.
class GdMediaCredit : public GdObject {
    GD_CLASS(GdMediaCredit)
public:
    static std::shared_ptr<GdMediaCredit> mediaCreditWithString(const std::optional<std::string>& text);
    void addParseDeclarations() override;

    std::optional<std::string> role() const { return stringValueForAttribute("role"); }
    void setRole(const std::optional<std::string>& role) { setStringValueForAttribute(role, "role"); }
    std::optional<std::string> scheme() const { return stringValueForAttribute("scheme"); }
    void setScheme(const std::optional<std::string>& scheme) { setStringValueForAttribute(scheme, "scheme"); }
    std::optional<std::string> stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& text) { setContentStringValue(text); }

protected:
    GdMediaCredit() = default;
};

// Adds no members to GdTextConstruct. Its own class record is what lets GdMediaGroup keep a
// description in a separate slot from a title.
class GdMediaDescription : public GdTextConstruct {
    GD_CLASS(GdMediaDescription)
protected:
    GdMediaDescription() = default;
};

// Same shape as GdMediaDescription but with its own record, so a group's title slot stays apart
// from its description slot.
class GdMediaTitle : public GdTextConstruct {
    GD_CLASS(GdMediaTitle)
protected:
    GdMediaTitle() = default;
};

// media:keywords: comma-separated keywords in the element's text.
class GdMediaKeywords : public GdValueElementConstruct {
    GD_CLASS(GdMediaKeywords)
public:
    using Keywords = std::vector<std::string>;

    static std::shared_ptr<GdMediaKeywords> keywordsWithStrings(const Keywords& keywords);
    static std::shared_ptr<GdMediaKeywords> keywordsWithString(const std::optional<std::string>& text);

    // Keywords are not stored as a list. Each call parses the element text again, so that text is
    // the only state, and any change to it shows up here at once.
    std::optional<Keywords> keywords() const { return keywordsFromString(stringValue()); }
    void setKeywords(const std::optional<Keywords>& keywords);
    // Trimmed; ignored when empty or already present (case-sensitive).
    void addKeyword(const std::string& keyword);

    // Without leading and trailing white space and newlines.
    static std::string trimString(std::string_view text);
    // Split at ",", trimmed, empty ones dropped; none when none remain.
    static std::optional<Keywords> keywordsFromString(const std::optional<std::string>& text);
    // Joined with ", "; none for no keywords.
    static std::optional<std::string> stringFromKeywords(const std::optional<Keywords>& keywords);

protected:
    GdMediaKeywords() = default;
};

// Player element: url, height and width are all attributes, and there is no element text.
class GdMediaPlayer : public GdObject {
    GD_CLASS(GdMediaPlayer)
public:
    static std::shared_ptr<GdMediaPlayer> mediaPlayerWithURLString(const std::optional<std::string>& url);
    void addParseDeclarations() override;

    std::optional<std::string> URLString() const { return stringValueForAttribute("url"); }
    void setURLString(const std::optional<std::string>& url) { setStringValueForAttribute(url, "url"); }
    std::optional<std::int32_t> height() const { return intNumberForAttribute("height"); }
    void setHeight(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "height"); }
    std::optional<std::int32_t> width() const { return intNumberForAttribute("width"); }
    void setWidth(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "width"); }

protected:
    GdMediaPlayer() = default;
};

// Rating element: the rating is the element text, qualified by a scheme attribute.
class GdMediaRating : public GdObject {
    GD_CLASS(GdMediaRating)
public:
    static std::shared_ptr<GdMediaRating> mediaRatingWithString(const std::optional<std::string>& text);
    void addParseDeclarations() override;

    std::optional<std::string> scheme() const { return stringValueForAttribute("scheme"); }
    void setScheme(const std::optional<std::string>& scheme) { setStringValueForAttribute(scheme, "scheme"); }
    std::optional<std::string> stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& text) { setContentStringValue(text); }

protected:
    GdMediaRating() = default;
};

// Restriction element: the restricted values are the element text, and the relationship and type
// attributes say how to read them.
class GdMediaRestriction : public GdObject {
    GD_CLASS(GdMediaRestriction)
public:
    static std::shared_ptr<GdMediaRestriction> mediaRestrictionWithString(const std::optional<std::string>& text,
        const std::optional<std::string>& relationship, const std::optional<std::string>& type);
    void addParseDeclarations() override;

    std::optional<std::string> relationship() const { return stringValueForAttribute("relationship"); }
    void setRelationship(const std::optional<std::string>& relationship) { setStringValueForAttribute(relationship, "relationship"); }
    std::optional<std::string> type() const { return stringValueForAttribute("type"); }
    void setType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "type"); }
    std::optional<std::string> stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& text) { setContentStringValue(text); }

protected:
    GdMediaRestriction() = default;
};

// Thumbnail element: url, height, width and time are attributes, and time is the only one turned
// into an object.
class GdMediaThumbnail : public GdObject {
    GD_CLASS(GdMediaThumbnail)
public:
    // A thumbnail with that "url".
    static std::shared_ptr<GdMediaThumbnail> mediaContentWithURL(const std::optional<std::string>& url);
    void addParseDeclarations() override;

    std::optional<std::string> URLString() const { return stringValueForAttribute("url"); }
    void setURLString(const std::optional<std::string>& url) { setStringValueForAttribute(url, "url"); }
    std::optional<std::int32_t> height() const { return intNumberForAttribute("height"); }
    void setHeight(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "height"); }
    std::optional<std::int32_t> width() const { return intNumberForAttribute("width"); }
    void setWidth(const std::optional<std::int32_t>& value) { setIntegerValueForAttribute(value, "width"); }
    // None when "time" is missing or empty.
    std::shared_ptr<GdNormalPlayTime> time() const;
    void setTime(const std::shared_ptr<GdNormalPlayTime>& time);

protected:
    GdMediaThumbnail() = default;
};

// Container element whose children are all held as extensions in GdObject's slot store, one slot
// per element class record, rather than in fields of its own.
class GdMediaGroup : public GdObject {
    GD_CLASS(GdMediaGroup)
public:
    // Goes through object(), so the record's makeObject runs init and the new group starts with
    // its own declaration caches.
    static std::shared_ptr<GdMediaGroup> mediaGroup() { return object(); }
    void addExtensionDeclarations() override;

    // List getters return the objects held in that class's slot, or an empty list when nothing is
    // stored.
    std::vector<std::shared_ptr<GdMediaCategory>> mediaCategories() const { return objectsForExtensionClass<GdMediaCategory>(); }
    // Replaces the whole slot with the given list. setObjects drops null items, names unnamed
    // element objects after the extension, and marks the slot as a list even when it holds one
    // item.
    void setMediaCategories(const std::vector<std::shared_ptr<GdMediaCategory>>& list) { setObjects(ObjectList(list.begin(), list.end()), GdMediaCategory::staticClass()); }
    // Appends to the slot. The first add creates a single-object slot, which becomes a list on the
    // second add; a null item is ignored.
    void addMediaCategory(const std::shared_ptr<GdMediaCategory>& item) { addObject(item, GdMediaCategory::staticClass()); }
    std::vector<std::shared_ptr<GdMediaContent>> mediaContents() const { return objectsForExtensionClass<GdMediaContent>(); }
    void setMediaContents(const std::vector<std::shared_ptr<GdMediaContent>>& list) { setObjects(ObjectList(list.begin(), list.end()), GdMediaContent::staticClass()); }
    void addMediaContent(const std::shared_ptr<GdMediaContent>& item) { addObject(item, GdMediaContent::staticClass()); }
    std::vector<std::shared_ptr<GdMediaCredit>> mediaCredits() const { return objectsForExtensionClass<GdMediaCredit>(); }
    void setMediaCredits(const std::vector<std::shared_ptr<GdMediaCredit>>& list) { setObjects(ObjectList(list.begin(), list.end()), GdMediaCredit::staticClass()); }
    void addMediaCredit(const std::shared_ptr<GdMediaCredit>& item) { addObject(item, GdMediaCredit::staticClass()); }
    std::vector<std::shared_ptr<GdMediaPlayer>> mediaPlayers() const { return objectsForExtensionClass<GdMediaPlayer>(); }
    void setMediaPlayers(const std::vector<std::shared_ptr<GdMediaPlayer>>& list) { setObjects(ObjectList(list.begin(), list.end()), GdMediaPlayer::staticClass()); }
    void addMediaPlayer(const std::shared_ptr<GdMediaPlayer>& item) { addObject(item, GdMediaPlayer::staticClass()); }
    std::vector<std::shared_ptr<GdMediaRating>> mediaRatings() const { return objectsForExtensionClass<GdMediaRating>(); }
    void setMediaRatings(const std::vector<std::shared_ptr<GdMediaRating>>& list) { setObjects(ObjectList(list.begin(), list.end()), GdMediaRating::staticClass()); }
    void addMediaRating(const std::shared_ptr<GdMediaRating>& item) { addObject(item, GdMediaRating::staticClass()); }
    std::vector<std::shared_ptr<GdMediaRestriction>> mediaRestrictions() const { return objectsForExtensionClass<GdMediaRestriction>(); }
    void setMediaRestrictions(const std::vector<std::shared_ptr<GdMediaRestriction>>& list) { setObjects(ObjectList(list.begin(), list.end()), GdMediaRestriction::staticClass()); }
    void addMediaRestriction(const std::shared_ptr<GdMediaRestriction>& item) { addObject(item, GdMediaRestriction::staticClass()); }
    std::vector<std::shared_ptr<GdMediaThumbnail>> mediaThumbnails() const { return objectsForExtensionClass<GdMediaThumbnail>(); }
    void setMediaThumbnails(const std::vector<std::shared_ptr<GdMediaThumbnail>>& list) { setObjects(ObjectList(list.begin(), list.end()), GdMediaThumbnail::staticClass()); }
    void addMediaThumbnail(const std::shared_ptr<GdMediaThumbnail>& item) { addObject(item, GdMediaThumbnail::staticClass()); }

    // Single-valued slots: the getter gives the first stored object, and the setter removes the
    // slot when given null and otherwise replaces it.
    std::shared_ptr<GdMediaKeywords> mediaKeywords() const { return objectForExtensionClass<GdMediaKeywords>(); }
    void setMediaKeywords(const std::shared_ptr<GdMediaKeywords>& keywords) { setObject(keywords, GdMediaKeywords::staticClass()); }
    std::shared_ptr<GdMediaDescription> mediaDescription() const { return objectForExtensionClass<GdMediaDescription>(); }
    void setMediaDescription(const std::shared_ptr<GdMediaDescription>& description) { setObject(description, GdMediaDescription::staticClass()); }
    std::shared_ptr<GdMediaTitle> mediaTitle() const { return objectForExtensionClass<GdMediaTitle>(); }
    void setMediaTitle(const std::shared_ptr<GdMediaTitle>& title) { setObject(title, GdMediaTitle::staticClass()); }

protected:
    // Protected so that objects come from the GD_CLASS factories, which build through the class
    // record.
    GdMediaGroup() = default;
};
