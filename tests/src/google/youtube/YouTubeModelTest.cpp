/*
 * Tests the YouTube data model without any network. XML text is parsed through the class registry
 * into typed entries and feeds, and objects built in code are serialized back to XML so the tests
 * can check what they write. The fixture registers the YouTube classes before each test, so parse
 * can map YouTube kind categories to their classes. parse returns null when the document does not
 * load or no class matches the root, so every test can assert on the pointer first. The last test
 * builds query URLs and category filter strings and compares them character for character.
 */
#include "src/google/data/GdEntryYouTube.hpp"
#include "src/google/data/GdFeedYouTube.hpp"
#include "src/google/data/GdQuery.hpp"
#include "src/google/data/GdYouTubeClasses.hpp"
#include "src/google/xml/GdXMLDocument.hpp"

#include <gtest/gtest.h>

namespace {

// Kind category terms are this namespace URI followed by a fragment, as kindCategory shows.
const std::string kYouTube = kGdNamespaceYouTube;

// Loads the text, asks the registry which class the root element maps to, and builds that object
// with no parent. A document that fails to load, or a root with no registered class, gives null.
std::shared_ptr<GdObject> parse(const std::string& xml)
{
    auto document = GdXMLDocument::createWithData(xml);
    if (!document)
        return nullptr;
    auto root = document->rootElement();
    const GdClass* cls = GdClassRegistry::shared().objectClassForXMLElement(*root);
    return cls ? GdObject::createWithXMLElement(*cls, root, nullptr) : nullptr;
}

// For example, "#video" gives a category whose term is kYouTube + "#video"; the class lookup in
// parse keys on this element.
std::string kindCategory(const std::string& fragment)
{
    return "<category scheme='http://schemas.google.com/g/2005#kind' term='" + kYouTube + fragment + "'/>";
}

// A failed serialization becomes an empty string, so the find() checks on it fail instead of
// crashing.
std::string xmlOf(const GdObject& object)
{
    return object.XMLElement()->XMLString().value_or("");
}

// Registering in the constructor runs before each test body, so every parse in these tests can
// resolve YouTube kinds.
class YouTubeModelTest : public ::testing::Test {
protected:
    YouTubeModelTest() { registerYouTubeClasses(); }
};

TEST_F(YouTubeModelTest, EveryEntryAndFeedKindParsesIntoItsClass)
{
    // Each pair maps a kind fragment to the entry class it must parse into; the feeds table below
    // uses the same fourteen fragments for feed classes.
    const std::pair<const char*, const GdClass*> kinds[] = {
        { "#video", &GdEntryYouTubeVideo::staticClass() },
        { "#favorite", &GdEntryYouTubeFavorite::staticClass() },
        { "#playlist", &GdEntryYouTubePlaylist::staticClass() },
        { "#videoMessage", &GdEntryYouTubeVideoMessage::staticClass() },
        { "#captionTrack", &GdEntryYouTubeCaptionTrack::staticClass() },
        { "#channel", &GdEntryYouTubeChannel::staticClass() },
        { "#comment", &GdEntryYouTubeComment::staticClass() },
        { "#complaint", &GdEntryYouTubeComplaint::staticClass() },
        { "#playlistLink", &GdEntryYouTubePlaylistLink::staticClass() },
        { "#subscription", &GdEntryYouTubeSubscription::staticClass() },
        { "#friend", &GdEntryYouTubeFriend::staticClass() },
        { "#rating", &GdEntryYouTubeRating::staticClass() },
        { "#userEvent", &GdEntryYouTubeUserEvent::staticClass() },
        { "#userProfile", &GdEntryYouTubeUserProfile::staticClass() },
    };
    const std::pair<const char*, const GdClass*> feeds[] = {
        { "#video", &GdFeedYouTubeVideo::staticClass() },
        { "#favorite", &GdFeedYouTubeFavorite::staticClass() },
        { "#playlist", &GdFeedYouTubePlaylist::staticClass() },
        { "#videoMessage", &GdFeedYouTubeVideoMessage::staticClass() },
        { "#captionTrack", &GdFeedYouTubeCaptionTrack::staticClass() },
        { "#channel", &GdFeedYouTubeChannel::staticClass() },
        { "#comment", &GdFeedYouTubeComment::staticClass() },
        { "#complaint", &GdFeedYouTubeComplaint::staticClass() },
        { "#playlistLink", &GdFeedYouTubePlaylistLink::staticClass() },
        { "#subscription", &GdFeedYouTubeSubscription::staticClass() },
        { "#friend", &GdFeedYouTubeFriend::staticClass() },
        { "#rating", &GdFeedYouTubeRating::staticClass() },
        { "#userEvent", &GdFeedYouTubeUserEvent::staticClass() },
        { "#userProfile", &GdFeedYouTubeUserProfile::staticClass() },
    };
    // An entry holding only a kind category must come out as exactly the listed class, compared by
    // the address of its static class object; the trace tags any failure with the fragment.
    for (auto [fragment, cls] : kinds) {
        SCOPED_TRACE(fragment);
        auto entry = parse("<entry xmlns='http://www.w3.org/2005/Atom'>" + kindCategory(fragment) + "</entry>");
        ASSERT_TRUE(entry);
        EXPECT_EQ(&entry->objectClass(), cls);
    }
    // Each feed holds one nested #comment entry, so the feed's class must follow the feed's own
    // category and not its entry's.
    for (auto [fragment, cls] : feeds) {
        SCOPED_TRACE(std::string("feed ") + fragment);
        // The entry of another kind keeps its own class.
        auto feed = std::dynamic_pointer_cast<GdFeedBase>(parse("<feed xmlns='http://www.w3.org/2005/Atom'>" + kindCategory(fragment)
            + "<entry>" + kindCategory("#comment") + "</entry></feed>"));
        ASSERT_TRUE(feed);
        EXPECT_EQ(&feed->objectClass(), cls);
        // ASSERT stops the case before entries()[0] is read when the count is wrong.
        ASSERT_EQ(feed->entries().size(), 1u);
        EXPECT_EQ(&feed->entries()[0]->objectClass(), &GdEntryYouTubeComment::staticClass());
    }
    // A feed made by its factory, not parsed, must already carry one category and start with no
    // entries.
    auto fresh = GdFeedYouTubeVideo::videoFeed();
    EXPECT_EQ(fresh->categories().size(), 1u);
    EXPECT_TRUE(fresh->entries().empty());
}

TEST_F(YouTubeModelTest, AParsedVideoEntryAnswersItsYouTubeChildren)
{
    // One entry declaring the yt, media, app and gd prefixes; each child below is read back
    // through a typed accessor.
    auto video = std::dynamic_pointer_cast<GdEntryYouTubeVideo>(parse(
        "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:yt='" + kYouTube + "' xmlns:media='http://search.yahoo.com/mrss/' "
                                                                             "xmlns:app='http://www.w3.org/2007/app' xmlns:gd='http://schemas.google.com/g/2005'>"
        + kindCategory("#video")
        + "<yt:statistics viewCount='0' favoriteCount='12'/><yt:noembed/><yt:location>Leith</yt:location>"
          "<yt:rating numLikes='4' numDislikes='1'/>"
          "<link rel='"
        + kYouTube + "#video.ratings' href='https://example.org/ratings'/>"
                     "<app:control><app:draft>yes</app:draft><yt:incomplete/><yt:state name='rejected' reasonCode='duplicate'>Duplicate</yt:state></app:control>"
                     "<media:group><yt:duration seconds='75'/><yt:private/>"
                     "<media:thumbnail url='a.jpg' time='00:00:01'/><media:thumbnail url='b.jpg' yt:name='hqdefault'/>"
                     "<media:content url='c' yt:format='6'/><media:content url='d'/></media:group></entry>"));
    ASSERT_TRUE(video);
    ASSERT_TRUE(video->statistics());
    // viewCount='0' still reads as 0 after parsing; the serialization check at the end shows that
    // zeros are dropped only on output.
    EXPECT_EQ(video->statistics()->viewCount(), 0);
    EXPECT_EQ(video->statistics()->favoriteCount(), 12);
    // The bare yt:noembed element alone makes the video read as not embeddable.
    EXPECT_FALSE(video->isEmbeddable());
    EXPECT_EQ(video->location(), "Leith");
    EXPECT_EQ(video->rating()->numberOfLikes(), 4);
    // yt:incomplete and yt:state sit inside app:control, not directly under the entry, yet the
    // entry's accessors still find them.
    EXPECT_TRUE(video->isIncomplete());
    // reasonCode comes from the attribute and errorDescription from the element's text.
    EXPECT_EQ(video->publicationState()->reasonCode(), "duplicate");
    EXPECT_EQ(video->publicationState()->errorDescription(), "Duplicate");
    // The ratings link is found by its rel, the YouTube namespace plus "#video.ratings".
    ASSERT_TRUE(video->ratingsLink());
    EXPECT_EQ(video->ratingsLink()->href(), "https://example.org/ratings");
    auto group = video->mediaGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->duration(), 75);
    EXPECT_TRUE(group->isPrivate());
    // Of the two thumbnails only the second has yt:name='hqdefault', and that one must be
    // returned.
    ASSERT_TRUE(group->highQualityThumbnail());
    EXPECT_EQ(group->highQualityThumbnail()->URLString(), "b.jpg");
    EXPECT_EQ(YouTubeExtensions::youTubeName(*group->highQualityThumbnail()), "hqdefault");
    // Content is chosen by its yt:format attribute.
    EXPECT_EQ(group->mediaContentWithFormatNumber(6)->URLString(), "c");
    EXPECT_EQ(group->mediaContentWithFormatNumber(0)->URLString(), "d") << "no yt:format counts as 0";

    // Zero counts stay out of the XML.
    const std::string statistics = xmlOf(*video->statistics());
    EXPECT_EQ(statistics.find("viewCount"), std::string::npos) << statistics;
    // The output quotes attributes with double quotes although the input used single quotes.
    EXPECT_NE(statistics.find("favoriteCount=\"12\""), std::string::npos) << statistics;
}

TEST_F(YouTubeModelTest, PresenceFlagsAndControlChildren)
{
    // A fresh video has no noembed marker, so it reads as embeddable.
    auto video = GdEntryYouTubeVideo::videoEntry();
    EXPECT_TRUE(video->isEmbeddable());
    video->setIsEmbeddable(false);
    // Setting false twice must not add a second marker element; the count below must be one.
    video->setIsEmbeddable(false);
    EXPECT_EQ(video->objectsForExtensionClass(GdYouTubeNonEmbeddable::staticClass()).size(), 1u);
    video->setIsEmbeddable(true);
    EXPECT_TRUE(video->isEmbeddable());

    // No app:control exists until a child that lives inside it is set; setting a publication state
    // must create it.
    EXPECT_FALSE(video->atomPubControl());
    auto state = GdYouTubePublicationState::object();
    state->setName(std::string("processing"));
    video->setGdYouTubePublicationState(state);
    ASSERT_TRUE(video->atomPubControl());
    EXPECT_EQ(video->publicationState()->name(), "processing");
    // Passing null removes the state again.
    video->setGdYouTubePublicationState(nullptr);
    EXPECT_FALSE(video->publicationState());

    auto group = GdYouTubeMediaGroup::mediaGroup();
    // Setting false on a group with no yt:private marker still reads back as false.
    group->setIsPrivate(false);
    EXPECT_FALSE(group->isPrivate());
    group->setIsPrivate(true);
    group->setIsPrivate(true);
    EXPECT_EQ(group->objectsForExtensionClass(GdYouTubePrivate::staticClass()).size(), 1u);

    auto event = GdEntryYouTubeUserEvent::userEventEntry();
    // The event type is a category under the userevents.cat scheme; setting it twice must replace
    // the category, leaving one with the newer term.
    event->setUserEventType(std::string("video_rated"));
    event->setUserEventType(std::string("video_shared"));
    EXPECT_EQ(event->categoriesWithScheme(kYouTube + "/userevents.cat").size(), 1u);
    EXPECT_EQ(event->userEventType(), "video_shared");
    // A fresh channel entry has no channel type.
    EXPECT_FALSE(GdEntryYouTubeChannel::channelEntry()->channelType());
}

TEST_F(YouTubeModelTest, TheRecordedDateIsStoredDateOnlyAndTheCallersValueIsLeftAlone)
{
    // The input carries a time of day that the entry must not keep.
    auto date = GdDateTime::dateTimeWithRFC3339String("2026-12-12T18:30:00Z");
    ASSERT_TRUE(date);
    auto video = GdEntryYouTubeVideo::videoEntry();
    video->setRecordedDate(date);
    // The caller's object must still have its time after the set; only the entry's stored value is
    // reduced to the date.
    EXPECT_TRUE(date->hasTime());
    ASSERT_TRUE(video->recordedDate());
    EXPECT_EQ(video->recordedDate()->RFC3339String(), "2026-12-12");
}

TEST_F(YouTubeModelTest, AnUploadEntryHasNoKindAndDeclaresTheYouTubePrefixes)
{
    auto group = GdYouTubeMediaGroup::mediaGroup();
    group->setMediaTitle(GdTextConstruct::textConstructWithString<GdMediaTitle>("Clip"));
    // The file name holds a non-ASCII é; the upload carries the bytes, a MIME type and that name.
    auto entry = GdEntryYouTubeUpload::uploadEntryWithMediaGroup(group, plat::Data { 1, 2, 3 }, "video/mp4", "clip \u00e9.mp4");
    // Built from bytes, the upload has no file handle.
    EXPECT_FALSE(entry->uploadFileHandle());
    EXPECT_EQ(entry->uploadData(), (plat::Data { 1, 2, 3 }));
    // The slug is percent-encoded as UTF-8, where é is the two bytes C3 A9.
    EXPECT_EQ(entry->uploadSlug(), "clip %C3%A9.mp4");
    EXPECT_TRUE(entry->categories().empty());
    const std::string xml = xmlOf(*entry);
    // The serialized entry must declare the yt and media prefixes itself, since its media group
    // writes elements in the media namespace.
    EXPECT_NE(xml.find("xmlns:yt=\"" + kYouTube + "\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("xmlns:media=\"http://search.yahoo.com/mrss/\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<media:title"), std::string::npos) << xml;
}

TEST_F(YouTubeModelTest, QueryURLsCarryFiltersExclusionsAndSortedEscapedParameters)
{
    auto videos = *plat::URL::create("https://gdata.youtube.com/feeds/api/videos");
    auto query = GdQueryYouTube::youTubeQueryWithFeedURL(videos);
    // A category filter with no scheme becomes a /-/Comedy path segment after the feed path, while
    // max-results becomes a query parameter.
    query->addCategoryFilterWithScheme(std::nullopt, "Comedy");
    query->setMaxResults(10);
    EXPECT_EQ(query->URL()->absoluteString(), "https://gdata.youtube.com/feeds/api/videos/-/Comedy?max-results=10");

    // Terms are joined with |, an excluded term gets a leading -, and a scheme goes in braces
    // before its term, giving "A|-{urn:s}B".
    auto filter = GdCategoryFilter::categoryFilter();
    filter->addCategoryWithScheme(std::nullopt, "A");
    filter->addExcludeCategoryWithScheme(std::string("urn:s"), "B");
    EXPECT_EQ(filter->stringValue(), "A|-{urn:s}B");

    // This feed URL already has alt=rss; the added parameters merge with it, and the whole query
    // is sorted by name.
    auto ordered = GdQueryYouTube::youTubeQueryWithFeedURL(*plat::URL::create("https://gdata.youtube.com/feeds/api/videos?alt=rss"));
    // In the q value a space is written as + and the ampersand as %26.
    ordered->setVideoQuery(std::string("cats & dogs"));
    ordered->setSafeSearch(std::string("strict"));
    ordered->setAuthor(std::string("Ann"));
    ordered->setIsStrict(true);
    // shouldShowDeleted false and max-results -1 add nothing to the URL, while strict true writes
    // strict=true.
    ordered->setShouldShowDeleted(false);
    ordered->setMaxResults(-1);
    EXPECT_EQ(ordered->URL()->absoluteString(),
        "https://gdata.youtube.com/feeds/api/videos?alt=rss&author=Ann&q=cats+%26+dogs&safeSearch=strict&strict=true");
    // A copy must build exactly the same URL.
    EXPECT_EQ(ordered->copy()->URL()->absoluteString(), ordered->URL()->absoluteString());
}

}
