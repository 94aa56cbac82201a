/*
 * Gives each YouTube feed class its class record and implements the playlist feed's extra
 * children. Each record declares the class a feed kind, identified by the YouTube namespace URI
 * plus a fragment, with "2.0" as its default service version. registerYouTubeFeedClasses hands all
 * fourteen class records to the shared class registry in one call.
 */
#include "src/google/data/GdFeedYouTube.hpp"

#include "src/google/data/GdClassRecord.hpp"

using KindRegistry = GdClass::KindRegistry;

// The kind string is kGdNamespaceYouTube with the fragment appended; for example
// GdFeedYouTubeVideo gets that namespace followed by "#video".
#define GD_YOUTUBE_FEED_RECORD(Name, fragment) \
    GD_CLASS_RECORD(Name, GdFeedBase, .kinds(KindRegistry::Feed, std::string(kGdNamespaceYouTube) + fragment).defaultServiceVersion("2.0"))

GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeCaptionTrack, "#captionTrack")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeChannel, "#channel")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeComment, "#comment")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeComplaint, "#complaint")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeFavorite, "#favorite")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeFriend, "#friend")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubePlaylist, "#playlist")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubePlaylistLink, "#playlistLink")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeRating, "#rating")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeSubscription, "#subscription")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeUserEvent, "#userEvent")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeUserProfile, "#userProfile")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeVideo, "#video")
GD_YOUTUBE_FEED_RECORD(GdFeedYouTubeVideoMessage, "#videoMessage")

void GdFeedYouTubePlaylist::addExtensionDeclarations()
{
    // The base declarations run first so the feed keeps its standard children; then the private
    // marker, playlist ID and media group are declared as children of this class.
    GdFeedBase::addExtensionDeclarations();
    addExtensionDeclarationForParentClass(objectClass(), { &GdYouTubePrivate::staticClass(), &GdYouTubePlaylistID::staticClass(), &GdYouTubeMediaGroup::staticClass() });
}

void GdFeedYouTubePlaylist::setIsPrivate(bool flag)
{
    // True stores a new implicit element, and false stores null under the same class. Because
    // isPrivate only tests whether the element is present, these two states are all it can tell
    // apart.
    setObject(flag ? GdImplicitValueConstruct::implicitValue<GdYouTubePrivate>() : nullptr, GdYouTubePrivate::staticClass());
}

std::optional<std::string> GdFeedYouTubePlaylist::playlistID() const
{
    auto element = objectForExtensionClass<GdYouTubePlaylistID>();
    // When there is no playlist ID element the result is nullopt; otherwise it is the element's
    // string value.
    return element ? element->stringValue() : std::nullopt;
}

void GdFeedYouTubePlaylist::setPlaylistID(const std::optional<std::string>& playlistID)
{
    setObject(GdValueConstruct::valueWithString<GdYouTubePlaylistID>(playlistID), GdYouTubePlaylistID::staticClass());
}

void registerYouTubeFeedClasses()
{
    // The list must match the records above; a feed class left out of it is not registered by this
    // call.
    GdClassRegistry::shared().registerClasses({
        &GdFeedYouTubeCaptionTrack::staticClass(),
        &GdFeedYouTubeChannel::staticClass(),
        &GdFeedYouTubeComment::staticClass(),
        &GdFeedYouTubeComplaint::staticClass(),
        &GdFeedYouTubeFavorite::staticClass(),
        &GdFeedYouTubeFriend::staticClass(),
        &GdFeedYouTubePlaylist::staticClass(),
        &GdFeedYouTubePlaylistLink::staticClass(),
        &GdFeedYouTubeRating::staticClass(),
        &GdFeedYouTubeSubscription::staticClass(),
        &GdFeedYouTubeUserEvent::staticClass(),
        &GdFeedYouTubeUserProfile::staticClass(),
        &GdFeedYouTubeVideo::staticClass(),
        &GdFeedYouTubeVideoMessage::staticClass(),
    });
}
