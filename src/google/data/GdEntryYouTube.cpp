/*
 * Registers the class records for the YouTube entry kinds and implements their accessors. Each
 * concrete kind names a kind URI under the YouTube namespace, and the upload and base records set
 * a default service version. The upload factories build an entry with the YouTube namespaces, a
 * media group and the media. GdEntryYouTubeBase supplies shared helpers for single value children,
 * presence flags, category terms, feed links and children of app:control, which is created on
 * demand. Each kind's addExtensionDeclarations first runs its parent's declarations and then adds
 * the child classes that kind may hold, some of them declared under app:control or under a link.
 */
#include "src/google/data/GdEntryYouTube.hpp"

#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdNamespaces.hpp"

using KindRegistry = GdClass::KindRegistry;

// Builds an Entry kind from the YouTube namespace followed by a fragment. For example, "#video" is
// appended to kGdNamespaceYouTube.
#define GD_YOUTUBE_KIND(fragment) .kinds(KindRegistry::Entry, std::string(kGdNamespaceYouTube) + fragment)

// The upload class derives straight from GdEntryBase, not from GdEntryYouTubeBase, so the shared
// helpers below are not its own.
GD_CLASS_RECORD(GdEntryYouTubeUpload, GdEntryBase, .defaultServiceVersion("2.0"))
GD_CLASS_RECORD(GdEntryYouTubeBase, GdEntryBase, .defaultServiceVersion("2.0"))
GD_CLASS_RECORD(GdEntryYouTubeVideo, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#video"))
GD_CLASS_RECORD(GdEntryYouTubeFavorite, GdEntryYouTubeVideo, GD_YOUTUBE_KIND("#favorite"))
GD_CLASS_RECORD(GdEntryYouTubePlaylist, GdEntryYouTubeVideo, GD_YOUTUBE_KIND("#playlist"))
GD_CLASS_RECORD(GdEntryYouTubeVideoMessage, GdEntryYouTubeVideo, GD_YOUTUBE_KIND("#videoMessage"))
GD_CLASS_RECORD(GdEntryYouTubeCaptionTrack, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#captionTrack"))
GD_CLASS_RECORD(GdEntryYouTubeChannel, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#channel"))
GD_CLASS_RECORD(GdEntryYouTubeComment, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#comment"))
GD_CLASS_RECORD(GdEntryYouTubeComplaint, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#complaint"))
GD_CLASS_RECORD(GdEntryYouTubeFeedLinkBase, GdEntryYouTubeBase, )
GD_CLASS_RECORD(GdEntryYouTubePlaylistLink, GdEntryYouTubeFeedLinkBase, GD_YOUTUBE_KIND("#playlistLink"))
GD_CLASS_RECORD(GdEntryYouTubeSubscription, GdEntryYouTubeFeedLinkBase, GD_YOUTUBE_KIND("#subscription"))
GD_CLASS_RECORD(GdEntryYouTubeFriend, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#friend"))
GD_CLASS_RECORD(GdEntryYouTubeRating, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#rating"))
GD_CLASS_RECORD(GdEntryYouTubeUserEvent, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#userEvent"))
GD_CLASS_RECORD(GdEntryYouTubeUserProfile, GdEntryYouTubeBase, GD_YOUTUBE_KIND("#userProfile"))

// Upload entry

std::shared_ptr<GdEntryYouTubeUpload> GdEntryYouTubeUpload::uploadEntryWithMediaGroup(const std::shared_ptr<GdYouTubeMediaGroup>& mediaGroup,
    std::shared_ptr<plat::FileHandle> fileHandle, const std::string& MIMEType, const std::string& slug)
{
    auto entry = object();
    // The YouTube namespaces are used here instead of the base GData namespaces that entry<T>()
    // sets.
    entry->setNamespaces(GdYouTubeConstants::youTubeNamespaces());
    entry->setMediaGroup(mediaGroup);
    // Only the file handle is set; the data-based overload below sets the data instead.
    entry->setUploadFileHandle(std::move(fileHandle));
    entry->setUploadMIMEType(MIMEType);
    // setUploadSlug stores the percent-encoded form of the slug.
    entry->setUploadSlug(slug);
    return entry;
}

std::shared_ptr<GdEntryYouTubeUpload> GdEntryYouTubeUpload::uploadEntryWithMediaGroup(const std::shared_ptr<GdYouTubeMediaGroup>& mediaGroup,
    plat::Data data, const std::string& MIMEType, const std::string& slug)
{
    auto entry = object();
    entry->setNamespaces(GdYouTubeConstants::youTubeNamespaces());
    entry->setMediaGroup(mediaGroup);
    entry->setUploadData(std::move(data));
    entry->setUploadMIMEType(MIMEType);
    entry->setUploadSlug(slug);
    return entry;
}

void GdEntryYouTubeUpload::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    // The media group, access controls and incomplete marker are declared as direct children of
    // the upload entry's class.
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubeMediaGroup::staticClass(), &GdYouTubeAccessControl::staticClass(), &GdYouTubeIncomplete::staticClass() });
}

void GdEntryYouTubeUpload::setAccessControls(const std::vector<std::shared_ptr<GdYouTubeAccessControl>>& controls)
{
    setObjects(ObjectList(controls.begin(), controls.end()), GdYouTubeAccessControl::staticClass());
}

void GdEntryYouTubeUpload::setIsIncomplete(bool flag)
{
    // The incomplete marker is an implicit value: present means true, and false removes it. The
    // upload entry keeps it directly on the entry, while the video entry keeps it under
    // app:control.
    setObject(flag ? GdImplicitValueConstruct::implicitValue<GdYouTubeIncomplete>() : nullptr, GdYouTubeIncomplete::staticClass());
}

// Shared helpers

std::optional<std::string> GdEntryYouTubeBase::valueOf(const GdClass& cls) const
{
    // The dynamic cast means a child that is not a value construct yields none instead of a value.
    auto value = std::dynamic_pointer_cast<GdValueConstruct>(objectForExtensionClass(cls));
    return value ? value->stringValue() : std::nullopt;
}

void GdEntryYouTubeBase::setValueOf(const GdClass& cls, const std::optional<std::string>& value)
{
    std::shared_ptr<GdValueConstruct> child;
    // A missing value clears the child. Otherwise a new child of the class is made and given the
    // value, which assumes the class makes a GdValueConstruct.
    if (value) {
        child = std::static_pointer_cast<GdValueConstruct>(cls.makeObject());
        child->setStringValue(value);
    }
    setObject(child, cls);
}

void GdEntryYouTubeBase::setHasChild(const GdClass& cls, bool flag)
{
    // false removes the child. true adds one only when none is present, so an existing child keeps
    // its content.
    if (!flag)
        setObject(nullptr, cls);
    else if (!hasChild(cls))
        setObject(cls.makeObject(), cls);
}

std::optional<std::string> GdEntryYouTubeBase::termOfCategoryWithScheme(const std::string& scheme) const
{
    // Returns the term of the first category with a matching scheme. A category without a scheme
    // never matches.
    for (const auto& category : categories()) {
        if (category->scheme() == scheme)
            return category->term();
    }
    return std::nullopt;
}

std::shared_ptr<GdFeedLink> GdEntryYouTubeBase::feedLinkWithRel(const std::string& rel) const
{
    // Returns the first feed link with a matching rel, or null.
    for (const auto& link : feedLinkObjects()) {
        if (link->rel() == rel)
            return link;
    }
    return nullptr;
}

std::shared_ptr<GdModelObject> GdEntryYouTubeBase::controlChild(const GdClass& cls) const
{
    auto control = atomPubControl();
    // Null when the entry has no app:control.
    return control ? control->objectForExtensionClass(cls) : nullptr;
}

void GdEntryYouTubeBase::setControlChild(const GdClass& cls, const std::shared_ptr<GdModelObject>& child)
{
    auto control = atomPubControl();
    // The app:control element is created only to hold a non-null child. Clearing a child when
    // there is no control does nothing, and clearing one never removes the control itself.
    if (!control) {
        if (!child)
            return;
        control = GdAtomPubControl::atomPubControl();
        setAtomPubControl(control);
    }
    control->setObject(child, cls);
}

// Video

void GdEntryYouTubeVideo::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    const GdClass& self = objectClass();
    addExtensionDeclarationForParentClass(self, { &GdComment::staticClass(), &GdYouTubeRating::staticClass(), &GdYouTubeStatistics::staticClass(), &GdYouTubeNonEmbeddable::staticClass(), &GdYouTubeLocation::staticClass(), &GdYouTubeRecordedDate::staticClass(), &GdYouTubeAccessControl::staticClass(), &GdYouTubeMediaGroup::staticClass() });
    // The geo extensions are declared for this video class.
    GdGeo::addGeoExtensionDeclarationsToObject(*this, self);
    // Publication state and the incomplete marker are children of app:control, and the token is a
    // child of link.
    addExtensionDeclarationForParentClass(GdAtomPubControl::staticClass(), { &GdYouTubePublicationState::staticClass(), &GdYouTubeIncomplete::staticClass() });
    addExtensionDeclarationForParentClass(GdLink::staticClass(), GdYouTubeToken::staticClass());
}

std::optional<GdDateTime> GdEntryYouTubeVideo::recordedDate() const
{
    auto element = objectForExtensionClass<GdYouTubeRecordedDate>();
    return element ? element->dateTimeValue() : std::nullopt;
}

void GdEntryYouTubeVideo::setRecordedDate(const std::optional<GdDateTime>& date)
{
    std::optional<GdDateTime> dateOnly = date;
    // The recorded date is kept as a date only. A date-time passed in has its time flag cleared
    // before it is stored.
    if (dateOnly)
        dateOnly->setHasTime(false);
    setObject(GdValueConstruct::valueWithDateTime<GdYouTubeRecordedDate>(dateOnly), GdYouTubeRecordedDate::staticClass());
}

void GdEntryYouTubeVideo::setAccessControls(const std::vector<std::shared_ptr<GdYouTubeAccessControl>>& controls)
{
    setObjects(ObjectList(controls.begin(), controls.end()), GdYouTubeAccessControl::staticClass());
}

std::shared_ptr<GdYouTubePublicationState> GdEntryYouTubeVideo::publicationState() const
{
    // Reads from app:control; the result is null when there is no control or the child there has
    // another type.
    return std::dynamic_pointer_cast<GdYouTubePublicationState>(controlChild(GdYouTubePublicationState::staticClass()));
}

void GdEntryYouTubeVideo::setGdYouTubePublicationState(const std::shared_ptr<GdYouTubePublicationState>& state)
{
    setControlChild(GdYouTubePublicationState::staticClass(), state);
}

void GdEntryYouTubeVideo::setIsIncomplete(bool flag)
{
    setControlChild(GdYouTubeIncomplete::staticClass(), flag ? GdImplicitValueConstruct::implicitValue<GdYouTubeIncomplete>() : nullptr);
}

void GdEntryYouTubePlaylist::addExtensionDeclarations()
{
    // A playlist entry takes all of the video declarations and adds a position.
    GdEntryYouTubeVideo::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), GdYouTubePosition::staticClass());
}

// Caption track

void GdEntryYouTubeCaptionTrack::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), GdYouTubeDerived::staticClass());
    // The caption track also keeps its publication state under app:control.
    addExtensionDeclarationForParentClass(GdAtomPubControl::staticClass(), GdYouTubePublicationState::staticClass());
}

std::shared_ptr<GdYouTubePublicationState> GdEntryYouTubeCaptionTrack::publicationState() const
{
    return std::dynamic_pointer_cast<GdYouTubePublicationState>(controlChild(GdYouTubePublicationState::staticClass()));
}

void GdEntryYouTubeCaptionTrack::setGdYouTubePublicationState(const std::shared_ptr<GdYouTubePublicationState>& state)
{
    setControlChild(GdYouTubePublicationState::staticClass(), state);
}

// Channel, comment, complaint

void GdEntryYouTubeChannel::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    // A channel entry may hold feed links.
    addExtensionDeclarationForParentClass(objectClass(), GdFeedLink::staticClass());
}

void GdEntryYouTubeComment::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubeCommentRating::staticClass(), &GdYouTubeSpam::staticClass() });
}

std::optional<std::int32_t> GdEntryYouTubeComment::totalRating() const
{
    auto element = objectForExtensionClass<GdYouTubeCommentRating>();
    // None when the comment rating element is absent.
    return element ? element->intNumberValue() : std::nullopt;
}

void GdEntryYouTubeComment::setTotalRating(std::optional<std::int32_t> value)
{
    // No value removes the rating element; a value replaces it with a new integer element.
    setObject(value ? GdValueConstruct::valueWithInt<GdYouTubeCommentRating>(*value) : nullptr, GdYouTubeCommentRating::staticClass());
}

std::optional<std::string> GdEntryYouTubeComplaint::videoURL() const
{
    // The complaint's video URL is the href of its related link, and none when there is no such
    // link.
    auto link = relatedLink();
    return link ? link->href() : std::nullopt;
}

// Feed links

void GdEntryYouTubeFeedLinkBase::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    // These five child classes are shared by the playlist-link and subscription kinds.
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubePrivate::staticClass(), &GdYouTubeCountHint::staticClass(), &GdYouTubePlaylistID::staticClass(), &GdFeedLink::staticClass(), &GdMediaGroup::staticClass() });
}

void GdEntryYouTubePlaylistLink::addExtensionDeclarations()
{
    GdEntryYouTubeFeedLinkBase::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), GdYouTubePrivate::staticClass());
}

void GdEntryYouTubeSubscription::addExtensionDeclarations()
{
    GdEntryYouTubeFeedLinkBase::addExtensionDeclarations();
    // A subscription adds a username, a query string and a playlist title to the shared feed-link
    // declarations.
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubeUsername::staticClass(), &GdYouTubeQueryString::staticClass(), &GdYouTubePlaylistTitle::staticClass() });
}

// Friend, rating, user event, profile

void GdEntryYouTubeFriend::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubeUsername::staticClass(), &GdYouTubeStatus::staticClass() });
}

std::shared_ptr<GdEntryYouTubeRating> GdEntryYouTubeRating::ratingEntryWithValue(const std::optional<std::string>& value)
{
    // The rating entry is made with a rating child that holds the given value.
    auto entry = youTubeEntry<GdEntryYouTubeRating>();
    entry->setRating(GdYouTubeRating::ratingWithValue(value));
    return entry;
}

void GdEntryYouTubeRating::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), GdYouTubeRating::staticClass());
}

void GdEntryYouTubeUserEvent::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    // A user event may name a video, a user and a rating.
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubeVideoID::staticClass(), &GdYouTubeUsername::staticClass(), &GdYouTubeRating::staticClass() });
}

void GdEntryYouTubeUserEvent::setUserEventType(const std::optional<std::string>& type)
{
    const std::string scheme = userEventScheme();
    // categories() returns its list by value, so the loop walks a copy while categories are
    // removed from the entry.
    for (const auto& category : categories()) {
        if (category->scheme() == scheme)
            removeCategory(*category);
    }
    // Every category in the user-event scheme is removed first, so at most one remains. A missing
    // type only clears them.
    if (type)
        addCategory(GdCategory::categoryWithScheme(scheme, type));
}

void GdEntryYouTubeUserProfile::addExtensionDeclarations()
{
    GdEntryBase::addExtensionDeclarations();
    // A user profile declares many personal-detail children plus feed links, statistics and a
    // thumbnail.
    addExtensionDeclarationForParentClass(objectClass(), { &GdFeedLink::staticClass(), &GdYouTubeAge::staticClass(), &GdYouTubeBooks::staticClass(), &GdYouTubeCompany::staticClass(), &GdYouTubeAboutMe::staticClass(), &GdYouTubeGender::staticClass(), &GdYouTubeHobbies::staticClass(), &GdYouTubeHometown::staticClass(), &GdYouTubeLocation::staticClass(), &GdYouTubeMovies::staticClass(), &GdYouTubeMusic::staticClass(), &GdYouTubeOccupation::staticClass(), &GdYouTubeRelationship::staticClass(), &GdYouTubeSchool::staticClass(), &GdYouTubeUsername::staticClass(), &GdYouTubeFirstName::staticClass(), &GdYouTubeLastName::staticClass(), &GdYouTubeStatistics::staticClass(), &GdMediaThumbnail::staticClass() });
}

std::optional<std::int32_t> GdEntryYouTubeUserProfile::age() const
{
    auto element = objectForExtensionClass<GdYouTubeAge>();
    // None when the age element is absent.
    return element ? element->intNumberValue() : std::nullopt;
}

void GdEntryYouTubeUserProfile::setAge(std::optional<std::int32_t> age)
{
    // No age removes the element; a value replaces it with a new integer element.
    setObject(age ? GdValueConstruct::valueWithInt<GdYouTubeAge>(*age) : nullptr, GdYouTubeAge::staticClass());
}
