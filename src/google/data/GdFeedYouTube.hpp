/*
 * Declares the YouTube feed classes: thirteen alike, stamped out by a macro, and a hand-written
 * playlist feed with extra accessors. Each has a protected constructor and a named static factory.
 * The factory makes the object through object() and sets the YouTube namespaces on it, so a feed
 * built in code starts with those prefixes declared. registerYouTubeFeedClasses, defined in the
 * source file, registers every one of them.
 */
#pragma once

#include "src/google/data/GdFeedBase.hpp"
#include "src/google/data/GdYouTubeElements.hpp"

// The YouTube feeds, one per entry kind. Their entries take their classes
// from their own kind categories.
#define GD_YOUTUBE_FEED_CLASS(Name, factory)                              \
    class Name : public GdFeedBase {                                      \
        GD_CLASS(Name)                                                    \
    public:                                                               \
        static std::shared_ptr<Name> factory()                            \
        {                                                                 \
            auto feed = object();                                         \
            feed->setNamespaces(GdYouTubeConstants::youTubeNamespaces()); \
            return feed;                                                  \
        }                                                                 \
                                                                          \
    protected:                                                            \
        Name() = default;                                                 \
    };

// The second argument names the static factory, so GdFeedYouTubeVideo::videoFeed() returns a new
// video feed with YouTube namespaces.
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeCaptionTrack, captionTrackFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeChannel, channelFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeComment, commentFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeComplaint, complaintFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeFavorite, favoriteFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeFriend, friendFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubePlaylistLink, playlistLinkFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeRating, ratingFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeSubscription, subscriptionFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeUserEvent, userEventFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeUserProfile, userProfileFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeVideo, videoFeed)
GD_YOUTUBE_FEED_CLASS(GdFeedYouTubeVideoMessage, videoMessageFeed)

#undef GD_YOUTUBE_FEED_CLASS

// A playlist's feed also describes the playlist itself.
class GdFeedYouTubePlaylist : public GdFeedBase {
    GD_CLASS(GdFeedYouTubePlaylist)
public:
    // Same steps as the macro's factory, written out because this class adds members of its own.
    static std::shared_ptr<GdFeedYouTubePlaylist> playlistFeed()
    {
        auto feed = object();
        feed->setNamespaces(GdYouTubeConstants::youTubeNamespaces());
        return feed;
    }
    void addExtensionDeclarations() override;
    // Only the presence of the private element matters; its content is never read.
    bool isPrivate() const { return objectForExtensionClass(GdYouTubePrivate::staticClass()) != nullptr; }
    void setIsPrivate(bool flag);
    // Stored as a single child under the media group class, so a new group replaces the old one.
    std::shared_ptr<GdYouTubeMediaGroup> mediaGroup() const { return objectForExtensionClass<GdYouTubeMediaGroup>(); }
    void setMediaGroup(const std::shared_ptr<GdYouTubeMediaGroup>& group) { setObject(group, GdYouTubeMediaGroup::staticClass()); }
    std::optional<std::string> playlistID() const;
    void setPlaylistID(const std::optional<std::string>& playlistID);

protected:
    GdFeedYouTubePlaylist() = default;
};

// Declared here so startup code can register the feed classes without including the source file.
void registerYouTubeFeedClasses();
