/*
 * Builds YouTube feed and upload URLs from hosts looked up in the platform's service hosts, and
 * adjusts the Google service for YouTube. It adds the developer-key header to each request, sends
 * a form Content-Type on logins, gives posted entries the YouTube namespaces and reads upload
 * replies as video entries. The URL builders are static. Each feed URL goes through feedsURL, so
 * all of them share the data host's https root.
 */
#include "src/google/data/GdServiceGoogleYouTube.hpp"

#include "platform/net/ServiceHosts.hpp"
#include "src/google/data/GdEntryYouTube.hpp"
#include "src/google/data/GdUtilities.hpp"

namespace {

std::string secureRoot(const char* service, const char* path)
{
    auto host = plat::ServiceHosts::sharedInstance().host(service);
    return "https://" + host.value_or("") + path;
}

// `rest` is appended unescaped, so callers escape any user-supplied part before passing it in.
std::optional<plat::URL> feedsURL(const std::string& rest)
{
    return plat::URL::create(GdServiceGoogleYouTube::serviceRootURLString() + rest);
}

}

std::string GdServiceGoogleYouTube::serviceRootURLString()
{
    return secureRoot(plat::ServiceHosts::kYouTubeData, "/feeds/");
}

std::string GdServiceGoogleYouTube::serviceUploadRootURLString()
{
    return secureRoot(plat::ServiceHosts::kYouTubeUpload, "/resumable/feeds/");
}

// None gives ".../feeds/api/videos", and "top_rated" gives
// ".../feeds/api/standardfeeds/top_rated".
std::optional<plat::URL> GdServiceGoogleYouTube::youTubeURLForFeedID(const std::optional<std::string>& feedID)
{
    return feedsURL("api/" + (feedID ? "standardfeeds/" + *feedID : std::string("videos")));
}

std::optional<plat::URL> GdServiceGoogleYouTube::youTubeURLForChannelsFeeds()
{
    return feedsURL("api/channels");
}

std::optional<plat::URL> GdServiceGoogleYouTube::youTubeURLForChannelStandardFeedID(const std::string& feedID)
{
    return feedsURL("api/channelstandardfeeds/" + feedID);
}

std::optional<plat::URL> GdServiceGoogleYouTube::youTubeURLForUserID(const std::string& userID, const std::optional<std::string>& userFeedID)
{
    // The user ID is escaped for a URI path, so a "/" or "?" in it cannot split the path;
    // userFeedID is appended as given.
    return feedsURL("api/users/" + GdUtilities::stringByURLEncodingForURI(userID) + (userFeedID ? "/" + *userFeedID : std::string()));
}

std::optional<plat::URL> GdServiceGoogleYouTube::youTubeActivityFeedURLForUserID(const std::string& userID)
{
    // The author goes into a query parameter, so form escaping is used and spaces become "+".
    return feedsURL("api/events?author=" + GdUtilities::stringByURLEncodingStringParameter(userID));
}

std::optional<plat::URL> GdServiceGoogleYouTube::youTubeUploadURLForUserID(const std::string& userID)
{
    // Uses the upload root rather than feedsURL, so uploads go to the upload host under
    // "/resumable/feeds/".
    return plat::URL::create(serviceUploadRootURLString() + "api/users/" + GdUtilities::stringByURLEncodingForURI(userID) + "/uploads");
}

plat::URLRequest GdServiceGoogleYouTube::requestForURL(const plat::URL& url, const std::optional<std::string>& ETag,
    const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const
{
    // The base request is built first so its headers stay; the key header is added only for a
    // non-empty key, so "" sends none.
    plat::URLRequest request = GdServiceGoogle::requestForURL(url, ETag, httpMethod, ticket);
    if (m_developerKey && !m_developerKey->empty())
        request.setValue("key=" + *m_developerKey, "X-GData-Key");
    return request;
}

std::map<std::string, std::string> GdServiceGoogleYouTube::customAuthenticationRequestHeaders() const
{
    // Only Content-Type is returned. The base version returns no headers, so overriding it drops
    // nothing.
    return { { "Content-Type", "application/x-www-form-urlencoded" } };
}

std::optional<GdObject::Namespaces> GdServiceGoogleYouTube::standardServiceNamespaces() const
{
    return GdYouTubeConstants::youTubeNamespaces();
}

const GdClass* GdServiceGoogleYouTube::replyClassForObjectClass(const GdClass* objectClass) const
{
    // An upload is posted as an upload entry but its reply is parsed as a video entry. Other
    // classes, including none, pass through unchanged.
    if (objectClass && objectClass->isSubclassOfClass(GdEntryYouTubeUpload::staticClass()))
        return &GdEntryYouTubeVideo::staticClass();
    return objectClass;
}
