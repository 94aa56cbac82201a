/*
 * Declares the YouTube extension classes. Simple value and marker elements come from one macro,
 * yt:duration keeps its value in an attribute, and four objects carry named attributes:
 * publication state, statistics, access control and rating. The header also declares free
 * functions for the yt attributes on media elements, plus a media group that exposes the yt
 * children. The accessors read and write only through GdObject's attribute, content and extension
 * helpers, so none of these classes has fields of its own. Constructors are protected, so
 * instances come from the class factories such as object().
 */
#pragma once

#include "src/google/data/GdAttribute.hpp"
#include "src/google/data/GdImplicitValueConstruct.hpp"
#include "src/google/data/GdMediaElements.hpp"
#include "src/google/data/GdValueElementConstruct.hpp"

// The YouTube schema namespace: always the public YouTube data host, whatever
// host a test or configuration sends the requests to.
inline constexpr const char* kGdNamespaceYouTube = "http://gdata.youtube.com/schemas/2007";

// Has no state; it only groups the namespace helper.
class GdYouTubeConstants {
public:
    // The base GData namespaces, "yt", "media", then the geo prefixes.
    static GdObject::Namespaces youTubeNamespaces();
};

// Expands to a class that has only the class boilerplate and a protected default constructor, so
// all of its behavior comes from Super; the #undef below keeps the macro local to this header.
#define GD_YOUTUBE_SIMPLE_CLASS(Name, Super) \
    class Name : public Super {              \
        GD_CLASS(Name)                       \
    protected:                               \
        Name() = default;                    \
    };

GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeAboutMe, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeAge, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeAspectRatio, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeBooks, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeCommentRating, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeCompany, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeCountHint, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeDerived, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeHobbies, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeHometown, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeLocation, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeMovies, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeMusic, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeOccupation, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeSchool, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeGender, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeRelationship, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeNonEmbeddable, GdImplicitValueConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubePosition, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubePrivate, GdImplicitValueConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeFirstName, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeLastName, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubePlaylistID, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubePlaylistTitle, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeQueryString, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeSpam, GdImplicitValueConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeStatus, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeUsername, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeToken, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeRecordedDate, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeUploadedDate, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeVideoID, GdValueElementConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeIncomplete, GdImplicitValueConstruct)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeFormatAttribute, GdAttribute)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeNameAttribute, GdAttribute)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeCountryAttribute, GdAttribute)
GD_YOUTUBE_SIMPLE_CLASS(GdYouTubeTypeAttribute, GdAttribute)

#undef GD_YOUTUBE_SIMPLE_CLASS

// yt:duration keeps its value in the "seconds" attribute.
class GdYouTubeDuration : public GdValueConstruct {
    GD_CLASS(GdYouTubeDuration)
public:
    std::optional<std::string> attributeName() const override { return "seconds"; }

protected:
    GdYouTubeDuration() = default;
};

// Models yt:state: three attributes plus the element text.
class GdYouTubePublicationState : public GdObject {
    GD_CLASS(GdYouTubePublicationState)
public:
    void addParseDeclarations() override;
    std::optional<std::string> name() const { return stringValueForAttribute("name"); }
    void setName(const std::optional<std::string>& value) { setStringValueForAttribute(value, "name"); }
    std::optional<std::string> reasonCode() const { return stringValueForAttribute("reasonCode"); }
    void setReasonCode(const std::optional<std::string>& value) { setStringValueForAttribute(value, "reasonCode"); }
    // The accessor names differ from the attribute names; helpURLString reads the "helpUrl"
    // attribute.
    std::optional<std::string> helpURLString() const { return stringValueForAttribute("helpUrl"); }
    void setHelpURLString(const std::optional<std::string>& value) { setStringValueForAttribute(value, "helpUrl"); }
    // The error description is the element text, not an attribute.
    std::optional<std::string> errorDescription() const { return contentStringValue(); }
    void setErrorDescription(const std::optional<std::string>& value) { setContentStringValue(value); }

protected:
    GdYouTubePublicationState() = default;
};

class GdYouTubeStatistics : public GdObject {
    GD_CLASS(GdYouTubeStatistics)
public:
    // Factory for an empty statistics object.
    static std::shared_ptr<GdYouTubeStatistics> youTubeStatistics() { return object(); }
    void addParseDeclarations() override;
    // Zero counts are left out of the XML.
    void addAttributesToElement(GdXMLElement& element) const override;

    // Counts are read as 64-bit values and can be nullopt.
    std::optional<std::int64_t> viewCount() const { return longLongNumberForAttribute("viewCount"); }
    void setViewCount(std::optional<std::int64_t> count) { setCount(count, "viewCount"); }
    std::optional<std::int64_t> videoWatchCount() const { return longLongNumberForAttribute("videoWatchCount"); }
    void setVideoWatchCount(std::optional<std::int64_t> count) { setCount(count, "videoWatchCount"); }
    std::optional<std::int64_t> subscriberCount() const { return longLongNumberForAttribute("subscriberCount"); }
    void setSubscriberCount(std::optional<std::int64_t> count) { setCount(count, "subscriberCount"); }
    std::optional<std::int64_t> favoriteCount() const { return longLongNumberForAttribute("favoriteCount"); }
    void setFavoriteCount(std::optional<std::int64_t> count) { setCount(count, "favoriteCount"); }
    std::optional<std::int64_t> totalUploadViews() const { return longLongNumberForAttribute("totalUploadViews"); }
    void setTotalUploadViews(std::optional<std::int64_t> count) { setCount(count, "totalUploadViews"); }
    // lastWebAccess is the one date among the statistics; it has its own setter rather than
    // setCount, but it still passes through the zero test when attributes are written.
    std::optional<GdDateTime> lastWebAccess() const { return dateTimeForAttribute("lastWebAccess"); }
    void setLastWebAccess(const std::optional<GdDateTime>& date) { setDateTimeValueForAttribute(date, "lastWebAccess"); }

protected:
    GdYouTubeStatistics() = default;

private:
    // Shared by every count setter above.
    void setCount(std::optional<std::int64_t> count, const std::string& name);
};

// Models yt:accessControl: action, permission and type are attributes, and the element text is the
// value.
class GdYouTubeAccessControl : public GdObject {
    GD_CLASS(GdYouTubeAccessControl)
public:
    static std::shared_ptr<GdYouTubeAccessControl> accessControlWithAction(const std::optional<std::string>& action,
        const std::optional<std::string>& permission);
    void addParseDeclarations() override;
    std::optional<std::string> action() const { return stringValueForAttribute("action"); }
    void setAction(const std::optional<std::string>& value) { setStringValueForAttribute(value, "action"); }
    std::optional<std::string> permission() const { return stringValueForAttribute("permission"); }
    void setPermission(const std::optional<std::string>& value) { setStringValueForAttribute(value, "permission"); }
    std::optional<std::string> type() const { return stringValueForAttribute("type"); }
    void setType(const std::optional<std::string>& value) { setStringValueForAttribute(value, "type"); }
    // value() here is the element text, whereas GdYouTubeRating::value reads an attribute.
    std::optional<std::string> value() const { return contentStringValue(); }
    void setValue(const std::optional<std::string>& value) { setContentStringValue(value); }

protected:
    GdYouTubeAccessControl() = default;
};

class GdYouTubeRating : public GdObject {
    GD_CLASS(GdYouTubeRating)
public:
    static std::shared_ptr<GdYouTubeRating> ratingWithValue(const std::optional<std::string>& value);
    void addParseDeclarations() override;
    // value is an attribute here, whereas GdYouTubeAccessControl::value is element text.
    std::optional<std::string> value() const { return stringValueForAttribute("value"); }
    void setValue(const std::optional<std::string>& value) { setStringValueForAttribute(value, "value"); }
    // Like counts and dislikes are 32-bit, unlike the 64-bit statistics counts.
    std::optional<std::int32_t> numberOfLikes() const { return intNumberForAttribute("numLikes"); }
    void setNumberOfLikes(std::optional<std::int32_t> count);
    std::optional<std::int32_t> numberOfDislikes() const { return intNumberForAttribute("numDislikes"); }
    void setNumberOfDislikes(std::optional<std::int32_t> count);

protected:
    GdYouTubeRating() = default;
};

// The YouTube attributes of the media elements.
namespace YouTubeExtensions {
// Returns 0 rather than nullopt when yt:format is absent or is not an integer.
std::int64_t youTubeFormatNumber(const GdMediaContent& content);
void setYouTubeFormatNumber(GdMediaContent& content, std::optional<std::int64_t> number);
std::optional<std::string> youTubeName(const GdMediaThumbnail& thumbnail);
void setYouTubeName(GdMediaThumbnail& thumbnail, const std::optional<std::string>& name);
std::optional<std::string> youTubeCountry(const GdMediaRating& rating);
void setYouTubeCountry(GdMediaRating& rating, const std::optional<std::string>& country);
std::optional<std::string> youTubeCreditType(const GdMediaCredit& credit);
void setYouTubeCreditType(GdMediaCredit& credit, const std::optional<std::string>& type);
}

// A media group with the YouTube children and media attributes.
class GdYouTubeMediaGroup : public GdMediaGroup {
    GD_CLASS(GdYouTubeMediaGroup)
public:
    // Factory for an empty media group.
    static std::shared_ptr<GdYouTubeMediaGroup> mediaGroup() { return object(); }
    void addExtensionDeclarations() override;

    std::optional<std::int32_t> duration() const;
    void setDuration(std::optional<std::int32_t> seconds);
    // A marker test: it is true when any yt:private child is present, whatever that child
    // contains.
    bool isPrivate() const { return objectForExtensionClass(GdYouTubePrivate::staticClass()) != nullptr; }
    void setIsPrivate(bool isPrivate);
    std::optional<std::string> videoID() const;
    void setVideoID(const std::optional<std::string>& videoID);
    std::optional<GdDateTime> uploadedDate() const;
    void setUploadedDate(const std::optional<GdDateTime>& date);
    std::optional<std::string> aspectRatio() const;
    void setAspectRatio(const std::optional<std::string>& ratio);
    // The first thumbnail without a time: the still of the whole video.
    std::shared_ptr<GdMediaThumbnail> highQualityThumbnail() const;
    // A media content without yt:format counts as format 0.
    std::shared_ptr<GdMediaContent> mediaContentWithFormatNumber(std::int64_t number) const;

protected:
    GdYouTubeMediaGroup() = default;
};

// Registers the element classes above.
void registerYouTubeElementClasses();
