/*
 * Defines the class records for the YouTube extension elements and attributes. Each record binds a
 * class to a yt local name in the YouTube namespace; the media group is the exception and binds to
 * media:group. The file also implements the few classes that have behavior. Parse declarations
 * list the attributes and content each object reads, and the accessors store values through
 * GdObject's typed attribute helpers. GdYouTubeMediaGroup declares which yt children it accepts
 * and which yt attributes the media:content, media:rating, media:credit and media:thumbnail
 * elements accept; the YouTubeExtensions functions read and write those attributes.
 * registerYouTubeElementClasses adds every class recorded here to the shared registry.
 */
#include "src/google/data/GdYouTubeElements.hpp"

#include "platform/core/NumberText.hpp"
#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdEntryBase.hpp"
#include "src/google/data/GdGeo.hpp"
#include "src/google/data/GdNamespaces.hpp"

// Expands to a class record with the given super class, whose extension element is the local name
// under the "yt" prefix in kGdNamespaceYouTube.
#define GD_YOUTUBE_RECORD(Name, Super, localName) \
    GD_CLASS_RECORD(Name, Super, .extensionElement(kGdNamespaceYouTube, "yt", localName))

// The value classes keep their value in the element text; the implicit ones (noembed, private,
// spam, incomplete) mean something just by being present. The four GdAttribute records name
// attributes that addExtensionDeclarations declares on the media elements.
GD_YOUTUBE_RECORD(GdYouTubeAboutMe, GdValueElementConstruct, "aboutMe")
GD_YOUTUBE_RECORD(GdYouTubeAge, GdValueElementConstruct, "age")
GD_YOUTUBE_RECORD(GdYouTubeAspectRatio, GdValueElementConstruct, "aspectRatio")
GD_YOUTUBE_RECORD(GdYouTubeBooks, GdValueElementConstruct, "books")
GD_YOUTUBE_RECORD(GdYouTubeCommentRating, GdValueElementConstruct, "commentRating")
GD_YOUTUBE_RECORD(GdYouTubeCompany, GdValueElementConstruct, "company")
GD_YOUTUBE_RECORD(GdYouTubeCountHint, GdValueElementConstruct, "countHint")
GD_YOUTUBE_RECORD(GdYouTubeDerived, GdValueElementConstruct, "derived")
GD_YOUTUBE_RECORD(GdYouTubeHobbies, GdValueElementConstruct, "hobbies")
GD_YOUTUBE_RECORD(GdYouTubeHometown, GdValueElementConstruct, "hometown")
GD_YOUTUBE_RECORD(GdYouTubeLocation, GdValueElementConstruct, "location")
GD_YOUTUBE_RECORD(GdYouTubeMovies, GdValueElementConstruct, "movies")
GD_YOUTUBE_RECORD(GdYouTubeMusic, GdValueElementConstruct, "music")
GD_YOUTUBE_RECORD(GdYouTubeOccupation, GdValueElementConstruct, "occupation")
GD_YOUTUBE_RECORD(GdYouTubeSchool, GdValueElementConstruct, "school")
GD_YOUTUBE_RECORD(GdYouTubeGender, GdValueElementConstruct, "gender")
GD_YOUTUBE_RECORD(GdYouTubeRelationship, GdValueElementConstruct, "relationship")
GD_YOUTUBE_RECORD(GdYouTubeDuration, GdValueConstruct, "duration")
GD_YOUTUBE_RECORD(GdYouTubeNonEmbeddable, GdImplicitValueConstruct, "noembed")
GD_YOUTUBE_RECORD(GdYouTubePosition, GdValueElementConstruct, "position")
GD_YOUTUBE_RECORD(GdYouTubePrivate, GdImplicitValueConstruct, "private")
GD_YOUTUBE_RECORD(GdYouTubeFirstName, GdValueElementConstruct, "firstName")
GD_YOUTUBE_RECORD(GdYouTubeLastName, GdValueElementConstruct, "lastName")
GD_YOUTUBE_RECORD(GdYouTubePlaylistID, GdValueElementConstruct, "playlistId")
GD_YOUTUBE_RECORD(GdYouTubePlaylistTitle, GdValueElementConstruct, "playlistTitle")
GD_YOUTUBE_RECORD(GdYouTubeQueryString, GdValueElementConstruct, "queryString")
GD_YOUTUBE_RECORD(GdYouTubeSpam, GdImplicitValueConstruct, "spam")
GD_YOUTUBE_RECORD(GdYouTubeStatus, GdValueElementConstruct, "status")
GD_YOUTUBE_RECORD(GdYouTubeUsername, GdValueElementConstruct, "username")
GD_YOUTUBE_RECORD(GdYouTubeToken, GdValueElementConstruct, "token")
GD_YOUTUBE_RECORD(GdYouTubeRecordedDate, GdValueElementConstruct, "recorded")
GD_YOUTUBE_RECORD(GdYouTubeUploadedDate, GdValueElementConstruct, "uploaded")
GD_YOUTUBE_RECORD(GdYouTubeVideoID, GdValueElementConstruct, "videoid")
GD_YOUTUBE_RECORD(GdYouTubeIncomplete, GdImplicitValueConstruct, "incomplete")
GD_YOUTUBE_RECORD(GdYouTubeFormatAttribute, GdAttribute, "format")
GD_YOUTUBE_RECORD(GdYouTubeNameAttribute, GdAttribute, "name")
GD_YOUTUBE_RECORD(GdYouTubeCountryAttribute, GdAttribute, "country")
GD_YOUTUBE_RECORD(GdYouTubeTypeAttribute, GdAttribute, "type")
GD_YOUTUBE_RECORD(GdYouTubePublicationState, GdObject, "state")
GD_YOUTUBE_RECORD(GdYouTubeStatistics, GdObject, "statistics")
GD_YOUTUBE_RECORD(GdYouTubeAccessControl, GdObject, "accessControl")
GD_YOUTUBE_RECORD(GdYouTubeRating, GdObject, "rating")
GD_CLASS_RECORD(GdYouTubeMediaGroup, GdMediaGroup, .extensionElement(kGdNamespaceMedia, "media", "group"))

GdObject::Namespaces GdYouTubeConstants::youTubeNamespaces()
{
    GdObject::Namespaces namespaces = GdEntryBase::baseGDataNamespaces();
    namespaces.set("yt", kGdNamespaceYouTube);
    namespaces.set("media", kGdNamespaceMedia);
    for (const auto& [prefix, uri] : GdGeo::geoNamespaces())
        namespaces.set(prefix, uri);
    return namespaces;
}

void GdYouTubePublicationState::addParseDeclarations()
{
    // name, reasonCode and helpUrl are read as attributes, and the element text becomes the
    // content value that errorDescription returns.
    addLocalAttributeDeclarations({ "name", "reasonCode", "helpUrl" });
    addContentValueDeclaration();
}

void GdYouTubeStatistics::addParseDeclarations()
{
    // Statistics has attributes only and no content value; lastWebAccess is declared alongside the
    // counts but is read back as a date time.
    addLocalAttributeDeclarations({ "viewCount", "videoWatchCount", "subscriberCount", "favoriteCount", "lastWebAccess", "totalUploadViews" });
}

void GdYouTubeStatistics::addAttributesToElement(GdXMLElement& element) const
{
    // Every stored attribute goes through the same test, lastWebAccess included: text that is
    // exactly "0" is skipped. For example, viewCount "0" leaves no attribute on the element, while
    // "10" or "00" is still written.
    for (const auto& [name, value] : attributes()) {
        if (value != "0")
            addToElementAttributeValueIfNonNil(element, value, name);
    }
}

void GdYouTubeStatistics::setCount(std::optional<std::int64_t> count, const std::string& name)
{
    // All five count setters funnel through this method, so a count of 0 is stored like any other
    // and is dropped only when the XML is written.
    setIntegerValueForAttribute(count, name);
}

std::shared_ptr<GdYouTubeAccessControl> GdYouTubeAccessControl::accessControlWithAction(const std::optional<std::string>& action,
    const std::optional<std::string>& permission)
{
    // Either argument may be nullopt; each is passed unchanged to its attribute setter.
    auto control = object();
    control->setAction(action);
    control->setPermission(permission);
    return control;
}

void GdYouTubeAccessControl::addParseDeclarations()
{
    // type is an attribute here, while the element text is the content value returned by value().
    addLocalAttributeDeclarations({ "action", "permission", "type" });
    addContentValueDeclaration();
}

std::shared_ptr<GdYouTubeRating> GdYouTubeRating::ratingWithValue(const std::optional<std::string>& value)
{
    // The rating's value goes to the "value" attribute, not to the element text.
    auto rating = object();
    rating->setValue(value);
    return rating;
}

void GdYouTubeRating::addParseDeclarations()
{
    // Only attributes; numLikes and numDislikes are read back as 32-bit integers.
    addLocalAttributeDeclarations({ "value", "numLikes", "numDislikes" });
}

void GdYouTubeRating::setNumberOfLikes(std::optional<std::int32_t> count)
{
    setIntegerValueForAttribute(count, "numLikes");
}

void GdYouTubeRating::setNumberOfDislikes(std::optional<std::int32_t> count)
{
    setIntegerValueForAttribute(count, "numDislikes");
}

namespace YouTubeExtensions {

std::int64_t youTubeFormatNumber(const GdMediaContent& content)
{
    // A missing yt:format and text that scanInteger rejects both give 0, so format 0 cannot be
    // told apart from no format. For example, "18" gives 18 and "abc" gives 0.
    auto text = content.attributeValueForExtensionClass(GdYouTubeFormatAttribute::staticClass());
    if (!text)
        return 0;
    return plat::scanInteger(*text).value_or(0);
}

void setYouTubeFormatNumber(GdMediaContent& content, std::optional<std::int64_t> number)
{
    // A number is stored as decimal text, so 18 becomes "18"; nullopt is passed on as a nullopt
    // value.
    content.setAttributeValue(number ? std::optional<std::string>(std::to_string(*number)) : std::nullopt, GdYouTubeFormatAttribute::staticClass());
}

// These accessors go through the attribute extension classes that
// GdYouTubeMediaGroup::addExtensionDeclarations declares on each media element class.
std::optional<std::string> youTubeName(const GdMediaThumbnail& thumbnail)
{
    return thumbnail.attributeValueForExtensionClass(GdYouTubeNameAttribute::staticClass());
}

void setYouTubeName(GdMediaThumbnail& thumbnail, const std::optional<std::string>& name)
{
    thumbnail.setAttributeValue(name, GdYouTubeNameAttribute::staticClass());
}

std::optional<std::string> youTubeCountry(const GdMediaRating& rating)
{
    return rating.attributeValueForExtensionClass(GdYouTubeCountryAttribute::staticClass());
}

void setYouTubeCountry(GdMediaRating& rating, const std::optional<std::string>& country)
{
    rating.setAttributeValue(country, GdYouTubeCountryAttribute::staticClass());
}

std::optional<std::string> youTubeCreditType(const GdMediaCredit& credit)
{
    return credit.attributeValueForExtensionClass(GdYouTubeTypeAttribute::staticClass());
}

void setYouTubeCreditType(GdMediaCredit& credit, const std::optional<std::string>& type)
{
    credit.setAttributeValue(type, GdYouTubeTypeAttribute::staticClass());
}

}

void GdYouTubeMediaGroup::addExtensionDeclarations()
{
    // The base call comes first so that the plain media declarations stay in place; the yt
    // additions are then layered on top.
    GdMediaGroup::addExtensionDeclarations();
    // yt:aspectRatio, duration, private, videoid and uploaded are declared as children of this
    // group's own class.
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubeAspectRatio::staticClass(), &GdYouTubeDuration::staticClass(), &GdYouTubePrivate::staticClass(), &GdYouTubeVideoID::staticClass(), &GdYouTubeUploadedDate::staticClass() });
    // Each yt attribute is declared on the one media element class that carries it, matching the
    // element types the YouTubeExtensions functions take.
    addAttributeExtensionDeclarationForParentClass(GdMediaContent::staticClass(), GdYouTubeFormatAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(GdMediaRating::staticClass(), GdYouTubeCountryAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(GdMediaCredit::staticClass(), GdYouTubeTypeAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(GdMediaThumbnail::staticClass(), GdYouTubeNameAttribute::staticClass());
}

std::optional<std::int32_t> GdYouTubeMediaGroup::duration() const
{
    // The duration is the 32-bit value of the yt:duration element, which keeps it in its "seconds"
    // attribute; with no such child the result is nullopt.
    auto element = objectForExtensionClass<GdYouTubeDuration>();
    return element ? element->intNumberValue() : std::nullopt;
}

void GdYouTubeMediaGroup::setDuration(std::optional<std::int32_t> seconds)
{
    // nullopt sets a null object for the class. Otherwise, for example, 95 is stored as a
    // yt:duration whose seconds value is 95.
    setObject(seconds ? GdValueConstruct::valueWithInt<GdYouTubeDuration>(*seconds) : nullptr, GdYouTubeDuration::staticClass());
}

void GdYouTubeMediaGroup::setIsPrivate(bool isPrivate)
{
    // yt:private carries no value of its own, because isPrivate only tests whether the child is
    // present; false therefore sets a null object.
    setObject(isPrivate ? GdImplicitValueConstruct::implicitValue<GdYouTubePrivate>() : nullptr, GdYouTubePrivate::staticClass());
}

std::optional<std::string> GdYouTubeMediaGroup::videoID() const
{
    auto element = objectForExtensionClass<GdYouTubeVideoID>();
    return element ? element->stringValue() : std::nullopt;
}

void GdYouTubeMediaGroup::setVideoID(const std::optional<std::string>& videoID)
{
    // Unlike setDuration, the optional goes straight to the valueWithString factory, even when it
    // is nullopt.
    setObject(GdValueConstruct::valueWithString<GdYouTubeVideoID>(videoID), GdYouTubeVideoID::staticClass());
}

std::optional<GdDateTime> GdYouTubeMediaGroup::uploadedDate() const
{
    auto element = objectForExtensionClass<GdYouTubeUploadedDate>();
    return element ? element->dateTimeValue() : std::nullopt;
}

void GdYouTubeMediaGroup::setUploadedDate(const std::optional<GdDateTime>& date)
{
    setObject(GdValueConstruct::valueWithDateTime<GdYouTubeUploadedDate>(date), GdYouTubeUploadedDate::staticClass());
}

std::optional<std::string> GdYouTubeMediaGroup::aspectRatio() const
{
    auto element = objectForExtensionClass<GdYouTubeAspectRatio>();
    return element ? element->stringValue() : std::nullopt;
}

void GdYouTubeMediaGroup::setAspectRatio(const std::optional<std::string>& ratio)
{
    setObject(GdValueConstruct::valueWithString<GdYouTubeAspectRatio>(ratio), GdYouTubeAspectRatio::staticClass());
}

std::shared_ptr<GdMediaThumbnail> GdYouTubeMediaGroup::highQualityThumbnail() const
{
    // Thumbnails are scanned in list order and the first one without a "time" attribute is
    // returned; if every thumbnail has a time, or there are none, the result is nullptr.
    for (const auto& thumbnail : mediaThumbnails()) {
        if (!thumbnail->stringValueForAttribute("time"))
            return thumbnail;
    }
    return nullptr;
}

std::shared_ptr<GdMediaContent> GdYouTubeMediaGroup::mediaContentWithFormatNumber(std::int64_t number) const
{
    for (const auto& content : mediaContents()) {
        // Uses youTubeFormatNumber, so asking for 0 also matches the first content that has no
        // yt:format, or whose format does not parse.
        if (YouTubeExtensions::youTubeFormatNumber(*content) == number)
            return content;
    }
    return nullptr;
}

void registerYouTubeElementClasses()
{
    // Every class with a record in this file is listed here, the media group included.
    GdClassRegistry::shared().registerClasses({
        &GdYouTubeAboutMe::staticClass(),
        &GdYouTubeAge::staticClass(),
        &GdYouTubeAspectRatio::staticClass(),
        &GdYouTubeBooks::staticClass(),
        &GdYouTubeCommentRating::staticClass(),
        &GdYouTubeCompany::staticClass(),
        &GdYouTubeCountHint::staticClass(),
        &GdYouTubeDerived::staticClass(),
        &GdYouTubeHobbies::staticClass(),
        &GdYouTubeHometown::staticClass(),
        &GdYouTubeLocation::staticClass(),
        &GdYouTubeMovies::staticClass(),
        &GdYouTubeMusic::staticClass(),
        &GdYouTubeOccupation::staticClass(),
        &GdYouTubeSchool::staticClass(),
        &GdYouTubeGender::staticClass(),
        &GdYouTubeRelationship::staticClass(),
        &GdYouTubeDuration::staticClass(),
        &GdYouTubeNonEmbeddable::staticClass(),
        &GdYouTubePosition::staticClass(),
        &GdYouTubePrivate::staticClass(),
        &GdYouTubeFirstName::staticClass(),
        &GdYouTubeLastName::staticClass(),
        &GdYouTubePlaylistID::staticClass(),
        &GdYouTubePlaylistTitle::staticClass(),
        &GdYouTubeQueryString::staticClass(),
        &GdYouTubeSpam::staticClass(),
        &GdYouTubeStatus::staticClass(),
        &GdYouTubeUsername::staticClass(),
        &GdYouTubeToken::staticClass(),
        &GdYouTubeRecordedDate::staticClass(),
        &GdYouTubeUploadedDate::staticClass(),
        &GdYouTubeVideoID::staticClass(),
        &GdYouTubeIncomplete::staticClass(),
        &GdYouTubeFormatAttribute::staticClass(),
        &GdYouTubeNameAttribute::staticClass(),
        &GdYouTubeCountryAttribute::staticClass(),
        &GdYouTubeTypeAttribute::staticClass(),
        &GdYouTubePublicationState::staticClass(),
        &GdYouTubeStatistics::staticClass(),
        &GdYouTubeAccessControl::staticClass(),
        &GdYouTubeRating::staticClass(),
        &GdYouTubeMediaGroup::staticClass(),
    });
}
