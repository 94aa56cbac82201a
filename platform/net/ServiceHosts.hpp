#pragma once

#include "platform/net/URL.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Where each web service lives. Library/Services.plist under the application
// home, read once at start-up, maps a service name to a base URL
// ("http://127.0.0.1:8080"); services it does not name keep their public
// hosts. Tests write their own file pointing at loopback servers.
class ServiceHosts {
public:
    static constexpr const char* kFileName = "Services.plist";

    // Service names, the keys of the file.
    static constexpr const char* kFacebookGraph = "FacebookGraph";
    static constexpr const char* kFacebookREST = "FacebookREST";
    static constexpr const char* kFacebookMobile = "FacebookMobile";
    static constexpr const char* kFacebookLogin = "FacebookLogin";
    static constexpr const char* kTwitterAPI = "TwitterAPI";
    static constexpr const char* kTwitterWeb = "TwitterWeb";
    static constexpr const char* kTwitVidFeed = "TwitVidFeed";
    static constexpr const char* kTwitVidUpload = "TwitVidUpload";
    // The video host's secure bases, beside the plain ones above.
    static constexpr const char* kTwitVidFeedSecure = "TwitVidFeedSecure";
    static constexpr const char* kTwitVidUploadSecure = "TwitVidUploadSecure";
    static constexpr const char* kVimeo = "Vimeo";
    static constexpr const char* kGoogleAccounts = "GoogleAccounts";
    static constexpr const char* kGoogleAPIs = "GoogleAPIs";
    static constexpr const char* kYouTubeData = "YouTubeData";
    static constexpr const char* kYouTubeUpload = "YouTubeUpload";
    static constexpr const char* kFeedback = "Feedback";
    // Not a service: a dictionary of "host:port" to "address:port", where
    // connections to a site known by host name only really go (the feedback
    // site in tests and local runs). The URL and Host field keep the name.
    static constexpr const char* kConnectTo = "ConnectTo";

    static ServiceHosts& sharedInstance();

    // The file's entry, else the public default; nullopt for a service with
    // neither.
    std::optional<URL> baseURL(std::string_view service) const;
    // The base URL followed by `pathAndQuery` ("/oauth/request_token"); a
    // path the base URL has is kept in front.
    std::optional<URL> url(std::string_view service, std::string_view pathAndQuery) const;
    // "host" or "host:port" of the base URL, for callers that put the scheme
    // and the path around it themselves.
    std::optional<std::string> host(std::string_view service) const;

    // The connect-to table in libcurl's "host:port:address:port" form.
    const std::vector<std::string>& connectTo() const { return m_connectTo; }

    ServiceHosts(const ServiceHosts&) = delete;
    ServiceHosts& operator=(const ServiceHosts&) = delete;

private:
    ServiceHosts();
    void readConnectTo(const Value& table);

    std::map<std::string, URL, std::less<>> m_configured;
    std::vector<std::string> m_connectTo;
};

}
