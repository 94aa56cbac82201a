/*
 * Declares the YouTube service on top of GdServiceGoogle. It offers static root and feed URL
 * builders and a developer key, and it overrides the base defaults for service ID, version, upload
 * chunk size, namespaces, request headers and reply class. Instances come only from create(),
 * since the constructor is protected.
 */
#pragma once

#include "src/google/data/GdServiceGoogle.hpp"

// The YouTube data service: its roots (from the service hosts), version,
// upload chunk size, namespaces, feed URLs and developer key.
class GdServiceGoogleYouTube : public GdServiceGoogle {
public:
    // The constructor is protected, so this factory is the way shown to obtain an instance.
    static std::shared_ptr<GdServiceGoogleYouTube> create() { return makeService<GdServiceGoogleYouTube>(); }

    static std::string serviceRootURLString();
    static std::string serviceUploadRootURLString();
    // The scope is the data root itself, so it follows whatever host the service hosts return.
    static std::string authorizationScope() { return serviceRootURLString(); }

    static std::optional<plat::URL> youTubeURLForFeedID(const std::optional<std::string>& feedID);
    static std::optional<plat::URL> youTubeURLForChannelsFeeds();
    static std::optional<plat::URL> youTubeURLForChannelStandardFeedID(const std::string& feedID);
    static std::optional<plat::URL> youTubeURLForUserID(const std::string& userID, const std::optional<std::string>& userFeedID);
    static std::optional<plat::URL> youTubeActivityFeedURLForUserID(const std::string& userID);
    static std::optional<plat::URL> youTubeUploadURLForUserID(const std::string& userID);

    const std::optional<std::string>& youTubeDeveloperKey() const { return m_developerKey; }
    void setYouTubeDeveloperKey(std::optional<std::string> key) { m_developerKey = std::move(key); }

    plat::URLRequest requestForURL(const plat::URL& url, const std::optional<std::string>& ETag,
        const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const override;
    std::map<std::string, std::string> customAuthenticationRequestHeaders() const override;

    std::optional<std::string> defaultServiceID() const override { return "youtube"; }
    std::optional<std::string> defaultServiceVersion() const override { return "2.0"; }
    std::uint32_t defaultServiceUploadChunkSize() const override { return kStandardUploadChunkSize; }
    std::optional<GdObject::Namespaces> standardServiceNamespaces() const override;

protected:
    GdServiceGoogleYouTube() = default;
    // Lets GdServiceBase, whose makeService create() relies on, reach the protected constructor.
    friend class GdServiceBase;
    // The reply to an upload is a video entry.
    const GdClass* replyClassForObjectClass(const GdClass* objectClass) const override;

private:
    // None or an empty key means requestForURL sends no X-GData-Key header.
    std::optional<std::string> m_developerKey;
};
