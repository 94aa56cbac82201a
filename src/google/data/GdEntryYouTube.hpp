/*
 * Declares the YouTube entry types as accessor layers over the extension-object store inherited
 * from GdEntryBase, so each property is read from or written to a child object of one element
 * class rather than a field. GdEntryYouTubeBase holds the shared helpers that the concrete classes
 * forward to: string values, presence flags, YouTube link relations, category terms, feed links
 * and children of app:control. New entries come from static factories, since every constructor is
 * protected. Most classes override addExtensionDeclarations to name the child classes they may
 * hold. The video entry is also the base of the favorite, playlist and video-message entries,
 * which therefore share all of its accessors.
 */
#pragma once

#include "src/google/data/GdEntryBase.hpp"
#include "src/google/data/GdGeo.hpp"
#include "src/google/data/GdYouTubeElements.hpp"

// The YouTube entry classes. Each registered class names its kind (the
// YouTube namespace followed by a fragment); parsed entries of that kind
// get the class. Every factory gives the new entry the YouTube namespaces.

// A video to be uploaded: the entry carries the metadata, the media travels
// beside it. It has no kind of its own; the reply to it is a video entry.
class GdEntryYouTubeUpload : public GdEntryBase {
    GD_CLASS(GdEntryYouTubeUpload)
public:
    // The two overloads differ only in how the media is supplied: an open file handle here, or
    // in-memory data in the next one; the media group, MIME type and slug are passed the same way
    // to both.
    static std::shared_ptr<GdEntryYouTubeUpload> uploadEntryWithMediaGroup(const std::shared_ptr<GdYouTubeMediaGroup>& mediaGroup,
        std::shared_ptr<plat::FileHandle> fileHandle, const std::string& MIMEType, const std::string& slug);
    static std::shared_ptr<GdEntryYouTubeUpload> uploadEntryWithMediaGroup(const std::shared_ptr<GdYouTubeMediaGroup>& mediaGroup,
        plat::Data data, const std::string& MIMEType, const std::string& slug);
    void addExtensionDeclarations() override;

    // A single media group per upload; the getter yields null when no such child is stored.
    std::shared_ptr<GdYouTubeMediaGroup> mediaGroup() const { return objectForExtensionClass<GdYouTubeMediaGroup>(); }
    void setMediaGroup(const std::shared_ptr<GdYouTubeMediaGroup>& group) { setObject(group, GdYouTubeMediaGroup::staticClass()); }
    // Access controls form a list: setAccessControls replaces the whole set, while
    // addAccessControl appends one control and keeps the others.
    std::vector<std::shared_ptr<GdYouTubeAccessControl>> accessControls() const { return objectsForExtensionClass<GdYouTubeAccessControl>(); }
    void setAccessControls(const std::vector<std::shared_ptr<GdYouTubeAccessControl>>& controls);
    void addAccessControl(const std::shared_ptr<GdYouTubeAccessControl>& control) { addObject(control, GdYouTubeAccessControl::staticClass()); }
    // On an upload the incomplete marker is looked up as a direct child, whereas the video entry
    // looks for it under app:control through controlChild.
    bool isIncomplete() const { return objectForExtensionClass(GdYouTubeIncomplete::staticClass()) != nullptr; }
    void setIsIncomplete(bool flag);

protected:
    // Protected so that uploads are built only through the factories above, which return shared
    // pointers.
    GdEntryYouTubeUpload() = default;
};

// Shared helpers of the YouTube entries: value children, presence flags and
// the YouTube relations.
class GdEntryYouTubeBase : public GdEntryBase {
    GD_CLASS(GdEntryYouTubeBase)
public:
    // The YouTube namespace URI followed by `fragment`.
    static std::string youTubeURI(const std::string& fragment) { return std::string(kGdNamespaceYouTube) + fragment; }

protected:
    // Protected and without a factory, so this class exists only as the base of the concrete
    // YouTube entries.
    GdEntryYouTubeBase() = default;
    // Common body of every parameterless YouTube factory, for example videoEntry() expands to
    // youTubeEntry<GdEntryYouTubeVideo>().
    template<typename T>
    static std::shared_ptr<T> youTubeEntry()
    {
        // T::object() builds the instance, so T must supply that static creator.
        auto created = T::object();
        // The namespaces are set before the pointer is returned, so no caller of a factory sees an
        // entry without them.
        created->setNamespaces(GdYouTubeConstants::youTubeNamespaces());
        return created;
    }
    // Reads the string carried by the child of class cls; every plain string property of the
    // subclasses, such as location, username or countHint, forwards here.
    std::optional<std::string> valueOf(const GdClass& cls) const;
    // Write side of valueOf, used by every string setter of the subclasses with the same class
    // that its getter reads.
    void setValueOf(const GdClass& cls, const std::optional<std::string>& value);
    // A presence flag: true as soon as a child of class cls exists, whatever that child contains.
    bool hasChild(const GdClass& cls) const { return objectForExtensionClass(cls) != nullptr; }
    // Write side of hasChild for marker elements; spam and private map onto it directly,
    // embeddable through a negation.
    void setHasChild(const GdClass& cls, bool flag);
    // Looks up the link whose rel is the YouTube namespace followed by fragment, for example
    // youTubeLink("#video.ratings") matches the rel kGdNamespaceYouTube + "#video.ratings".
    std::shared_ptr<GdLink> youTubeLink(const std::string& fragment) const { return linkWithRelAttributeValue(youTubeURI(fragment)); }
    // Backs the channelType, subscriptionType and userEventType readers, each of which passes a
    // full scheme URI built with youTubeURI.
    std::optional<std::string> termOfCategoryWithScheme(const std::string& scheme) const;
    // All GdFeedLink children, returned as the store lists them; feedLinks on the channel and
    // user-profile entries forward here.
    std::vector<std::shared_ptr<GdFeedLink>> feedLinkObjects() const { return objectsForExtensionClass<GdFeedLink>(); }
    // The rel must be the full URI; the named lookups build it with youTubeURI, while
    // feedLinkForRel passes the caller's string unchanged.
    std::shared_ptr<GdFeedLink> feedLinkWithRel(const std::string& rel) const;
    // The child of the entry's app:control; setting a value makes the control.
    std::shared_ptr<GdModelObject> controlChild(const GdClass& cls) const;
    void setControlChild(const GdClass& cls, const std::shared_ptr<GdModelObject>& child);
};

// Video entry; the favorite, playlist and video-message entries derive from it and inherit every
// accessor below.
class GdEntryYouTubeVideo : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeVideo)
public:
    static std::shared_ptr<GdEntryYouTubeVideo> videoEntry() { return youTubeEntry<GdEntryYouTubeVideo>(); }
    void addExtensionDeclarations() override;

    std::shared_ptr<GdYouTubeStatistics> statistics() const { return objectForExtensionClass<GdYouTubeStatistics>(); }
    void setStatistics(const std::shared_ptr<GdYouTubeStatistics>& value) { setObject(value, GdYouTubeStatistics::staticClass()); }
    std::shared_ptr<GdComment> comment() const { return objectForExtensionClass<GdComment>(); }
    void setComment(const std::shared_ptr<GdComment>& value) { setObject(value, GdComment::staticClass()); }
    // The location is kept as a plain string child; the user-profile entry reads the same
    // GdYouTubeLocation class.
    std::optional<std::string> location() const { return valueOf(GdYouTubeLocation::staticClass()); }
    void setLocation(const std::optional<std::string>& value) { setValueOf(GdYouTubeLocation::staticClass(), value); }
    std::optional<GdDateTime> recordedDate() const;
    // Stored date-only; the caller's value is left as it was.
    void setRecordedDate(const std::optional<GdDateTime>& date);
    // Same list semantics as on the upload entry: set replaces all controls, add appends one.
    std::vector<std::shared_ptr<GdYouTubeAccessControl>> accessControls() const { return objectsForExtensionClass<GdYouTubeAccessControl>(); }
    void setAccessControls(const std::vector<std::shared_ptr<GdYouTubeAccessControl>>& controls);
    void addAccessControl(const std::shared_ptr<GdYouTubeAccessControl>& control) { addObject(control, GdYouTubeAccessControl::staticClass()); }
    // Inverted flag: the entry counts as embeddable while no non-embeddable marker is present, so
    // a fresh entry reports true and setIsEmbeddable(false) asks for the marker.
    bool isEmbeddable() const { return !hasChild(GdYouTubeNonEmbeddable::staticClass()); }
    void setIsEmbeddable(bool flag) { setHasChild(GdYouTubeNonEmbeddable::staticClass(), !flag); }
    std::shared_ptr<GdYouTubeRating> rating() const { return objectForExtensionClass<GdYouTubeRating>(); }
    void setRating(const std::shared_ptr<GdYouTubeRating>& value) { setObject(value, GdYouTubeRating::staticClass()); }
    std::shared_ptr<GdYouTubeMediaGroup> mediaGroup() const { return objectForExtensionClass<GdYouTubeMediaGroup>(); }
    void setMediaGroup(const std::shared_ptr<GdYouTubeMediaGroup>& value) { setObject(value, GdYouTubeMediaGroup::staticClass()); }
    // The matching setter is named setGdYouTubePublicationState, unlike the getter.
    std::shared_ptr<GdYouTubePublicationState> publicationState() const;
    void setGdYouTubePublicationState(const std::shared_ptr<GdYouTubePublicationState>& state);
    // Unlike the upload entry, the incomplete marker is read from inside app:control, so a marker
    // stored as a direct child does not count here.
    bool isIncomplete() const { return controlChild(GdYouTubeIncomplete::staticClass()) != nullptr; }
    void setIsIncomplete(bool flag);
    // Geo data is read and written by GdGeo's helpers on this entry, not through the extension
    // accessors used elsewhere in this class.
    std::shared_ptr<GdGeo> geoLocation() const { return GdGeo::geoLocationForObject(*this); }
    void setGeoLocation(const std::shared_ptr<GdGeo>& geo) { GdGeo::setGeoLocationForObject(geo, *this); }
    // The four video links are matched by rel, the YouTube namespace followed by the fragment,
    // such as "#video.responses".
    std::shared_ptr<GdLink> videoResponsesLink() const { return youTubeLink("#video.responses"); }
    std::shared_ptr<GdLink> ratingsLink() const { return youTubeLink("#video.ratings"); }
    std::shared_ptr<GdLink> complaintsLink() const { return youTubeLink("#video.complaints"); }
    std::shared_ptr<GdLink> captionTracksLink() const { return youTubeLink("#video.captionTracks"); }

protected:
    GdEntryYouTubeVideo() = default;
};

// Adds only its own class and factory; all data goes through the inherited video accessors.
class GdEntryYouTubeFavorite : public GdEntryYouTubeVideo {
    GD_CLASS(GdEntryYouTubeFavorite)
public:
    static std::shared_ptr<GdEntryYouTubeFavorite> favoriteEntry() { return youTubeEntry<GdEntryYouTubeFavorite>(); }

protected:
    GdEntryYouTubeFavorite() = default;
};

// Playlist entry: a video entry that also carries its position in the playlist.
class GdEntryYouTubePlaylist : public GdEntryYouTubeVideo {
    GD_CLASS(GdEntryYouTubePlaylist)
public:
    static std::shared_ptr<GdEntryYouTubePlaylist> playlistEntry() { return youTubeEntry<GdEntryYouTubePlaylist>(); }
    // Dereferences the standard kind of this class's own record, so it relies on
    // GdEntryYouTubePlaylist having a kind; there is no fallback for an empty one.
    static std::string videoEntryCategoryTerm() { return *staticClass().standardKind(); }
    void addExtensionDeclarations() override;
    // The position is a child object rather than a number, so reading it yields null when the
    // entry has no position child.
    std::shared_ptr<GdYouTubePosition> position() const { return objectForExtensionClass<GdYouTubePosition>(); }
    void setPosition(const std::shared_ptr<GdYouTubePosition>& value) { setObject(value, GdYouTubePosition::staticClass()); }

protected:
    GdEntryYouTubePlaylist() = default;
};

// Adds only its own class and factory over the inherited video accessors.
class GdEntryYouTubeVideoMessage : public GdEntryYouTubeVideo {
    GD_CLASS(GdEntryYouTubeVideoMessage)
public:
    static std::shared_ptr<GdEntryYouTubeVideoMessage> videoMessageEntry() { return youTubeEntry<GdEntryYouTubeVideoMessage>(); }

protected:
    GdEntryYouTubeVideoMessage() = default;
};

// Derives from the shared base, not from the video entry, so none of the video accessors apply to
// caption tracks.
class GdEntryYouTubeCaptionTrack : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeCaptionTrack)
public:
    static std::shared_ptr<GdEntryYouTubeCaptionTrack> captionTrackEntry() { return youTubeEntry<GdEntryYouTubeCaptionTrack>(); }
    void addExtensionDeclarations() override;
    std::shared_ptr<GdYouTubePublicationState> publicationState() const;
    void setGdYouTubePublicationState(const std::shared_ptr<GdYouTubePublicationState>& state);
    // The derived value is kept as a plain string child through valueOf.
    std::optional<std::string> derived() const { return valueOf(GdYouTubeDerived::staticClass()); }
    void setDerived(const std::optional<std::string>& value) { setValueOf(GdYouTubeDerived::staticClass(), value); }

protected:
    GdEntryYouTubeCaptionTrack() = default;
};

// Channel entry: its type comes from a category and its feeds from feed links.
class GdEntryYouTubeChannel : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeChannel)
public:
    static std::shared_ptr<GdEntryYouTubeChannel> channelEntry() { return youTubeEntry<GdEntryYouTubeChannel>(); }
    void addExtensionDeclarations() override;
    // The term of the category whose scheme is the YouTube namespace followed by
    // "/channeltypes.cat"; the user-profile entry reads the same scheme.
    std::optional<std::string> channelType() const { return termOfCategoryWithScheme(youTubeURI("/channeltypes.cat")); }
    std::vector<std::shared_ptr<GdFeedLink>> feedLinks() const { return feedLinkObjects(); }
    // Unlike the two named lookups below, the caller must pass the full rel URI.
    std::shared_ptr<GdFeedLink> feedLinkForRel(const std::string& rel) const { return feedLinkWithRel(rel); }
    std::shared_ptr<GdFeedLink> uploadsFeedLink() const { return feedLinkWithRel(youTubeURI("#user.uploads")); }
    // Here "#featured-video" is looked up among feed links, while the user-profile entry reads the
    // same fragment as a plain link.
    std::shared_ptr<GdFeedLink> featuredFeedLink() const { return feedLinkWithRel(youTubeURI("#featured-video")); }

protected:
    GdEntryYouTubeChannel() = default;
};

// Comment entry with a numeric total rating and a spam marker.
class GdEntryYouTubeComment : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeComment)
public:
    static std::shared_ptr<GdEntryYouTubeComment> commentEntry() { return youTubeEntry<GdEntryYouTubeComment>(); }
    void addExtensionDeclarations() override;
    std::optional<std::int32_t> totalRating() const;
    void setTotalRating(std::optional<std::int32_t> value);
    // Spam is a presence flag: true when the spam marker child exists.
    bool hasSpam() const { return hasChild(GdYouTubeSpam::staticClass()); }
    void setHasSpam(bool flag) { setHasChild(GdYouTubeSpam::staticClass(), flag); }

protected:
    GdEntryYouTubeComment() = default;
};

// Does not override addExtensionDeclarations, so only the inherited declarations apply to
// complaints.
class GdEntryYouTubeComplaint : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeComplaint)
public:
    static std::shared_ptr<GdEntryYouTubeComplaint> complaintEntry() { return youTubeEntry<GdEntryYouTubeComplaint>(); }
    std::optional<std::string> videoURL() const;

protected:
    GdEntryYouTubeComplaint() = default;
};

// Shared base of the playlist-link and subscription entries; it has no factory and a protected
// constructor, so it is used only through those subclasses.
class GdEntryYouTubeFeedLinkBase : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeFeedLinkBase)
public:
    void addExtensionDeclarations() override;
    // Uses the generic GdMediaGroup class, not the YouTube media group that video and upload
    // entries hold.
    std::shared_ptr<GdMediaGroup> mediaGroup() const { return objectForExtensionClass<GdMediaGroup>(); }
    void setMediaGroup(const std::shared_ptr<GdMediaGroup>& value) { setObject(value, GdMediaGroup::staticClass()); }
    // The count hint is returned as the stored string and is not parsed as a number.
    std::optional<std::string> countHint() const { return valueOf(GdYouTubeCountHint::staticClass()); }
    void setCountHint(const std::optional<std::string>& value) { setValueOf(GdYouTubeCountHint::staticClass(), value); }
    std::optional<std::string> playlistID() const { return valueOf(GdYouTubePlaylistID::staticClass()); }
    void setPlaylistID(const std::optional<std::string>& value) { setValueOf(GdYouTubePlaylistID::staticClass(), value); }

protected:
    GdEntryYouTubeFeedLinkBase() = default;
};

class GdEntryYouTubePlaylistLink : public GdEntryYouTubeFeedLinkBase {
    GD_CLASS(GdEntryYouTubePlaylistLink)
public:
    static std::shared_ptr<GdEntryYouTubePlaylistLink> playlistLinkEntry() { return youTubeEntry<GdEntryYouTubePlaylistLink>(); }
    void addExtensionDeclarations() override;
    // Private is a presence flag: true when the private marker child exists.
    bool isPrivate() const { return hasChild(GdYouTubePrivate::staticClass()); }
    void setIsPrivate(bool flag) { setHasChild(GdYouTubePrivate::staticClass(), flag); }

protected:
    GdEntryYouTubePlaylistLink() = default;
};

class GdEntryYouTubeSubscription : public GdEntryYouTubeFeedLinkBase {
    GD_CLASS(GdEntryYouTubeSubscription)
public:
    static std::shared_ptr<GdEntryYouTubeSubscription> subscriptionEntry() { return youTubeEntry<GdEntryYouTubeSubscription>(); }
    void addExtensionDeclarations() override;
    // The term of the category whose scheme is the YouTube namespace followed by
    // "/subscriptiontypes.cat".
    std::optional<std::string> subscriptionType() const { return termOfCategoryWithScheme(youTubeURI("/subscriptiontypes.cat")); }
    std::optional<std::string> username() const { return valueOf(GdYouTubeUsername::staticClass()); }
    void setUsername(const std::optional<std::string>& value) { setValueOf(GdYouTubeUsername::staticClass(), value); }
    std::optional<std::string> youTubeQueryString() const { return valueOf(GdYouTubeQueryString::staticClass()); }
    void setYouTubeQueryString(const std::optional<std::string>& value) { setValueOf(GdYouTubeQueryString::staticClass(), value); }
    std::optional<std::string> playlistTitle() const { return valueOf(GdYouTubePlaylistTitle::staticClass()); }
    void setPlaylistTitle(const std::optional<std::string>& value) { setValueOf(GdYouTubePlaylistTitle::staticClass(), value); }

protected:
    GdEntryYouTubeSubscription() = default;
};

// Friend entry holding a username and a status as string children.
class GdEntryYouTubeFriend : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeFriend)
public:
    static std::shared_ptr<GdEntryYouTubeFriend> friendEntry() { return youTubeEntry<GdEntryYouTubeFriend>(); }
    void addExtensionDeclarations() override;
    std::optional<std::string> username() const { return valueOf(GdYouTubeUsername::staticClass()); }
    void setUsername(const std::optional<std::string>& value) { setValueOf(GdYouTubeUsername::staticClass(), value); }
    std::optional<std::string> status() const { return valueOf(GdYouTubeStatus::staticClass()); }
    void setStatus(const std::optional<std::string>& value) { setValueOf(GdYouTubeStatus::staticClass(), value); }

protected:
    GdEntryYouTubeFriend() = default;
};

class GdEntryYouTubeRating : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeRating)
public:
    static std::shared_ptr<GdEntryYouTubeRating> ratingEntryWithValue(const std::optional<std::string>& value);
    void addExtensionDeclarations() override;
    std::shared_ptr<GdYouTubeRating> rating() const { return objectForExtensionClass<GdYouTubeRating>(); }
    void setRating(const std::shared_ptr<GdYouTubeRating>& value) { setObject(value, GdYouTubeRating::staticClass()); }

protected:
    GdEntryYouTubeRating() = default;
};

// User-event entry: the event type lives in a category, while the video and comment are reached
// through YouTube links.
class GdEntryYouTubeUserEvent : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeUserEvent)
public:
    static std::shared_ptr<GdEntryYouTubeUserEvent> userEventEntry() { return youTubeEntry<GdEntryYouTubeUserEvent>(); }
    void addExtensionDeclarations() override;
    std::optional<std::string> videoID() const { return valueOf(GdYouTubeVideoID::staticClass()); }
    void setVideoID(const std::optional<std::string>& value) { setValueOf(GdYouTubeVideoID::staticClass(), value); }
    std::optional<std::string> username() const { return valueOf(GdYouTubeUsername::staticClass()); }
    void setUsername(const std::optional<std::string>& value) { setValueOf(GdYouTubeUsername::staticClass(), value); }
    std::shared_ptr<GdYouTubeRating> rating() const { return objectForExtensionClass<GdYouTubeRating>(); }
    void setRating(const std::shared_ptr<GdYouTubeRating>& value) { setObject(value, GdYouTubeRating::staticClass()); }
    // Reads the term under userEventScheme, the same scheme the setter below uses.
    std::optional<std::string> userEventType() const { return termOfCategoryWithScheme(userEventScheme()); }
    void setUserEventType(const std::optional<std::string>& type);
    std::shared_ptr<GdLink> videoLink() const { return youTubeLink("#video"); }
    std::shared_ptr<GdLink> commentLink() const { return youTubeLink("#comments"); }

protected:
    GdEntryYouTubeUserEvent() = default;

private:
    // Kept in one private helper so that reading and writing the event type always use the same
    // scheme URI.
    static std::string userEventScheme() { return youTubeURI("/userevents.cat"); }
};

// User-profile entry: statistics, a thumbnail, many string fields, an age, and links to the user's
// feeds.
class GdEntryYouTubeUserProfile : public GdEntryYouTubeBase {
    GD_CLASS(GdEntryYouTubeUserProfile)
public:
    static std::shared_ptr<GdEntryYouTubeUserProfile> userProfileEntry() { return youTubeEntry<GdEntryYouTubeUserProfile>(); }
    void addExtensionDeclarations() override;
    std::optional<std::string> channelType() const { return termOfCategoryWithScheme(youTubeURI("/channeltypes.cat")); }
    std::shared_ptr<GdYouTubeStatistics> statistics() const { return objectForExtensionClass<GdYouTubeStatistics>(); }
    void setStatistics(const std::shared_ptr<GdYouTubeStatistics>& value) { setObject(value, GdYouTubeStatistics::staticClass()); }
    std::shared_ptr<GdMediaThumbnail> thumbnail() const { return objectForExtensionClass<GdMediaThumbnail>(); }
    void setThumbnail(const std::shared_ptr<GdMediaThumbnail>& value) { setObject(value, GdMediaThumbnail::staticClass()); }
// Expands to a getter and setter pair over valueOf and setValueOf; for example
// GD_PROFILE_VALUE(books, setBooks, GdYouTubeBooks) yields books() and setBooks(). It is undefined
// right after the list so the name does not leak to other code.
#define GD_PROFILE_VALUE(getter, setter, Cls)                                         \
    std::optional<std::string> getter() const { return valueOf(Cls::staticClass()); } \
    void setter(const std::optional<std::string>& value) { setValueOf(Cls::staticClass(), value); }
    GD_PROFILE_VALUE(aboutMe, setAboutMe, GdYouTubeAboutMe)
    GD_PROFILE_VALUE(books, setBooks, GdYouTubeBooks)
    GD_PROFILE_VALUE(company, setCompany, GdYouTubeCompany)
    GD_PROFILE_VALUE(gender, setGender, GdYouTubeGender)
    GD_PROFILE_VALUE(hobbies, setHobbies, GdYouTubeHobbies)
    GD_PROFILE_VALUE(hometown, setHometown, GdYouTubeHometown)
    GD_PROFILE_VALUE(location, setLocation, GdYouTubeLocation)
    GD_PROFILE_VALUE(movies, setMovies, GdYouTubeMovies)
    GD_PROFILE_VALUE(music, setMusic, GdYouTubeMusic)
    GD_PROFILE_VALUE(occupation, setOccupation, GdYouTubeOccupation)
    GD_PROFILE_VALUE(relationship, setRelationship, GdYouTubeRelationship)
    GD_PROFILE_VALUE(school, setSchool, GdYouTubeSchool)
    GD_PROFILE_VALUE(username, setUsername, GdYouTubeUsername)
    GD_PROFILE_VALUE(firstName, setFirstName, GdYouTubeFirstName)
    GD_PROFILE_VALUE(lastName, setLastName, GdYouTubeLastName)
#undef GD_PROFILE_VALUE
    std::optional<std::int32_t> age() const;
    // Age is numeric, unlike the string fields generated above.
    void setAge(std::optional<std::int32_t> age);
    std::vector<std::shared_ptr<GdFeedLink>> feedLinks() const { return feedLinkObjects(); }
    std::shared_ptr<GdFeedLink> feedLinkForRel(const std::string& rel) const { return feedLinkWithRel(rel); }
    // These two are plain links matched by rel, while the lookups that follow search the feed
    // links.
    std::shared_ptr<GdLink> videoLogLink() const { return youTubeLink("#user.vlog"); }
    std::shared_ptr<GdLink> featuredVideoLink() const { return youTubeLink("#featured-video"); }
    // Each feed lookup matches the rel built from the YouTube namespace and a "#user." fragment,
    // for example "#user.favorites".
    std::shared_ptr<GdFeedLink> favoritesFeedLink() const { return feedLinkWithRel(youTubeURI("#user.favorites")); }
    std::shared_ptr<GdFeedLink> contactsFeedLink() const { return feedLinkWithRel(youTubeURI("#user.contacts")); }
    std::shared_ptr<GdFeedLink> inboxFeedLink() const { return feedLinkWithRel(youTubeURI("#user.inbox")); }
    std::shared_ptr<GdFeedLink> playlistsFeedLink() const { return feedLinkWithRel(youTubeURI("#user.playlists")); }
    std::shared_ptr<GdFeedLink> subscriptionsFeedLink() const { return feedLinkWithRel(youTubeURI("#user.subscriptions")); }
    std::shared_ptr<GdFeedLink> uploadsFeedLink() const { return feedLinkWithRel(youTubeURI("#user.uploads")); }
    std::shared_ptr<GdFeedLink> recentSubscriptionVideosFeedLink() const { return feedLinkWithRel(youTubeURI("#user.newsubscriptionvideos")); }
    std::shared_ptr<GdFeedLink> friendsActivityFeedLink() const { return feedLinkWithRel(youTubeURI("#user.friendsactivity")); }
    std::shared_ptr<GdFeedLink> recentActivityFeedLink() const { return feedLinkWithRel(youTubeURI("#user.recentactivity")); }

protected:
    GdEntryYouTubeUserProfile() = default;
};
