/*
 * Registers every YouTube class with the shared class registry. It starts with the Atom classes
 * and the YouTube element classes, then the YouTube entry classes listed here, and ends with the
 * feed classes. Because each registerClasses call runs in that order, the element and entry
 * classes are already known by the time the feeds are registered.
 */
#include "src/google/data/GdYouTubeClasses.hpp"

#include "src/google/data/GdAtomClasses.hpp"
#include "src/google/data/GdEntryYouTube.hpp"
#include "src/google/data/GdFeedYouTube.hpp"

void registerYouTubeClasses()
{
    registerAtomClasses();
    registerYouTubeElementClasses();
    GdClassRegistry::shared().registerClasses({
        &GdEntryYouTubeUpload::staticClass(),
        &GdEntryYouTubeVideo::staticClass(),
        &GdEntryYouTubeFavorite::staticClass(),
        &GdEntryYouTubePlaylist::staticClass(),
        &GdEntryYouTubeVideoMessage::staticClass(),
        &GdEntryYouTubeCaptionTrack::staticClass(),
        &GdEntryYouTubeChannel::staticClass(),
        &GdEntryYouTubeComment::staticClass(),
        &GdEntryYouTubeComplaint::staticClass(),
        &GdEntryYouTubeFeedLinkBase::staticClass(),
        &GdEntryYouTubePlaylistLink::staticClass(),
        &GdEntryYouTubeSubscription::staticClass(),
        &GdEntryYouTubeFriend::staticClass(),
        &GdEntryYouTubeRating::staticClass(),
        &GdEntryYouTubeUserEvent::staticClass(),
        &GdEntryYouTubeUserProfile::staticClass(),
    });
    registerYouTubeFeedClasses();
}
