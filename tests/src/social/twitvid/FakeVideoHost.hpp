/*
 * Provides a loopback video host for the TwitVid tests, together with a strict multipart/form-data
 * reader and a reachability source with fixed flags. A request passes first through the server's
 * body-cut hook, which assigns the next attempt number. It then reaches upload() or other(), which
 * log a Post built by record() and parseMultipart and choose a reply: a scripted failure status, a
 * scripted body, or the normal XML answer. The attempt counter, the scripts, the held file bytes
 * and the post log all sit behind one mutex. A test can therefore script attempts beforehand and
 * read results afterwards through the accessors. A script must be set before its attempt number is
 * reached, because the number counts every request across all routes.
 */
#pragma once

#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/NetworkReachability.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace twitvidtest {

// filename stays nullopt when the part headers have no filename parameter, and contentType stays
// empty when there is no Content-Type line.
struct MultipartPart {
    std::string name;
    std::optional<std::string> filename;
    std::string contentType;
    std::string content;
};

// parseMultipart returns a body only when it ended on the closing delimiter, so closed is false
// only in a default-constructed body. That happens in record() when the request was not multipart
// or did not parse.
struct MultipartBody {
    std::vector<MultipartPart> parts;
    // The closing delimiter "--B--" was there.
    bool closed { false };

    // Returns the first part with that name, or nullptr. The pointer refers into parts and is
    // valid only while this body is alive and unchanged.
    const MultipartPart* part(const std::string& name) const
    {
        for (const auto& part : parts)
            if (part.name == name)
                return &part;
        return nullptr;
    }
};

// Returns the text between the quotes after the first occurrence of name=", for example "media"
// for a line holding name="media". It returns nullopt when the key is absent.
inline std::optional<std::string> headerParameter(const std::string& headers, const std::string& name)
{
    std::string key = name + "=\"";
    std::size_t start = headers.find(key);
    if (start == std::string::npos)
        return std::nullopt;
    start += key.size();
    return headers.substr(start, headers.find('"', start) - start);
}

// Reads a multipart/form-data body strictly: nullopt at the first thing out
// of place.
inline std::optional<MultipartBody> parseMultipart(const std::string& body, const std::string& boundary)
{
    MultipartBody result;
    const std::string delimiter = "--" + boundary;
    std::size_t position = 0;
    while (true) {
        // Each round must start exactly on "--boundary". Leading preamble bytes, or a part whose
        // content end is not followed by a delimiter, are refused.
        if (body.compare(position, delimiter.size(), delimiter) != 0)
            return std::nullopt;
        position += delimiter.size();
        if (body.compare(position, 4, "--\r\n") == 0) {
            // Bytes after the closing "--\r\n" also make the body invalid, so any body this
            // returns has closed set.
            result.closed = position + 4 == body.size();
            return result.closed ? std::optional(result) : std::nullopt;
        }
        if (body.compare(position, 2, "\r\n") != 0)
            return std::nullopt;
        position += 2;
        std::size_t headersEnd = body.find("\r\n\r\n", position);
        if (headersEnd == std::string::npos)
            return std::nullopt;
        std::string headers = body.substr(position, headersEnd - position);
        std::size_t contentStart = headersEnd + 4;
        // The content ends at the CRLF that comes before the next delimiter. For
        // "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nxyz\r\n--B--\r\n", the content
        // of part a is "xyz".
        std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos)
            return std::nullopt;
        MultipartPart part;
        part.name = headerParameter(headers, "name").value_or("");
        part.filename = headerParameter(headers, "filename");
        // 14 is the length of "Content-Type: ". If it is the last header line, find gives npos and
        // the type runs to the end of the headers.
        if (std::size_t type = headers.find("Content-Type: "); type != std::string::npos)
            part.contentType = headers.substr(type + 14, headers.find("\r\n", type) - type - 14);
        part.content = body.substr(contentStart, next - contentStart);
        result.parts.push_back(std::move(part));
        // Skipping only the CRLF leaves position on the next "--boundary", which the top of the
        // loop checks again.
        position = next + 2;
    }
}

// Flags a test sets for every host.
class FixedReachability : public plat::ReachabilityFlagSource {
public:
    explicit FixedReachability(std::uint32_t flags)
        : m_flags(flags)
    {
    }
    // Every target gets the same flags, so a test picks Wi-Fi or cellular behaviour for all hosts
    // at once.
    std::optional<std::uint32_t> flagsFor(const plat::ReachabilityTarget&) override { return m_flags; }

private:
    std::uint32_t m_flags;
};

inline constexpr std::uint32_t kWiFiFlags = plat::NetworkReachability::kReachable;
// The two sets differ only in kIsWWAN, which marks a reachable host as reached over cellular.
inline constexpr std::uint32_t kCellularFlags = plat::NetworkReachability::kReachable | plat::NetworkReachability::kIsWWAN;

// The video host on loopback: every call's multipart POST is parsed and
// kept; "upload" stores the media bytes at the offset it holds and answers
// how far it holds the file. Attempts are numbered from 1 in arrival order,
// so a test can make one of them fail.
class FakeVideoHost {
public:
    // storedAt is filled in only by upload(): it is how many bytes the host held before this
    // post's media was added. contentLength holds the raw header, if any.
    struct Post {
        std::string path;
        int attempt { 0 };
        bool chunked { false };
        std::optional<std::string> contentLength;
        std::optional<std::string> authorization;
        MultipartBody body;
        std::size_t storedAt { 0 };
    };

    FakeVideoHost()
    {
        // This hook is the only place m_attempts grows, so a request's attempt number is the count
        // as it stands when its route handler runs.
        m_server.setBodyCut([this](const lctest::HttpTestRequest&) -> std::optional<std::size_t> {
            std::lock_guard lock(m_mutex);
            ++m_attempts;
            if (m_cutAttempts.contains(m_attempts))
                return std::size_t(200 * 1024);
            return std::nullopt;
        });
        // Both upload calls share one handler, so picture uploads are also appended to the held
        // file.
        for (const char* call : { "upload", "uploadPic" })
            m_server.route(std::string("/api/") + call, [this](const lctest::HttpTestRequest& request) { return upload(request); });
        for (const char* call : { "authenticate", "connectAccounts", "getId", "getLastByte", "createPlaylist", "getContent",
                 "getTopContent", "delete", "search", "getCategories", "getFeed", "getUserPosts" })
            m_server.route(std::string("/api/") + call, [this](const lctest::HttpTestRequest& request) { return other(request); });
    }

    // Points the four bases at this server, before anything reads them.
    void writeServiceHosts() const
    {
        plat::Dictionary hosts;
        for (const char* name : { plat::ServiceHosts::kTwitVidUpload, plat::ServiceHosts::kTwitVidUploadSecure,
                 plat::ServiceHosts::kTwitVidFeed, plat::ServiceHosts::kTwitVidFeedSecure })
            hosts.set(name, m_server.url(""));
        plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName);
    }

    lctest::HttpTestServer& server() { return m_server; }

    // The given status is returned for that attempt on any route, in place of the normal reply.
    void failAttemptWithStatus(int attempt, int status)
    {
        std::lock_guard lock(m_mutex);
        m_failures[attempt] = status;
    }
    void cutAttempt(int attempt)
    {
        std::lock_guard lock(m_mutex);
        m_cutAttempts.insert(attempt);
    }
    // The reply body for one attempt, in place of the usual one.
    void replyToAttempt(int attempt, std::string xml)
    {
        std::lock_guard lock(m_mutex);
        m_scriptedReplies[attempt] = std::move(xml);
    }
    // What the host holds of the file before this run's upload resumes it.
    void holdFirstBytes(std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        m_stored = std::move(bytes);
    }
    void setOtherReply(std::string xml)
    {
        std::lock_guard lock(m_mutex);
        m_otherReply = std::move(xml);
    }

    // Each accessor returns a copy taken under the lock, so a test can read results while the
    // server is still handling requests.
    std::string storedFile() const
    {
        std::lock_guard lock(m_mutex);
        return m_stored;
    }
    std::uint64_t bytesAccepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytesAccepted;
    }
    std::vector<Post> posts() const
    {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }
    int attempts() const
    {
        std::lock_guard lock(m_mutex);
        return m_attempts;
    }

    // Every normal upload reply carries this media id. The tests expect a client to send it back
    // as media_id on each later chunk.
    static constexpr const char* kMediaID = "tv8Q2x";
    static constexpr const char* kMediaURL = "http://twitvid.test/tv8Q2x";

private:
    // The caller already holds m_mutex. A request whose Content-Type is not multipart/form-data,
    // or whose body fails parseMultipart, is still logged, but with an empty, unclosed body.
    Post record(const lctest::HttpTestRequest& request)
    {
        Post post;
        post.path = request.path;
        post.attempt = m_attempts;
        post.chunked = request.bodyWasChunked;
        post.contentLength = request.header("Content-Length");
        auto type = request.header("Content-Type").value_or("");
        std::string prefix = "multipart/form-data; boundary=";
        if (type.starts_with(prefix)) {
            if (auto body = parseMultipart(request.body, type.substr(prefix.size())))
                post.body = std::move(*body);
        }
        return post;
    }

    lctest::HttpTestReply upload(const lctest::HttpTestRequest& request)
    {
        std::lock_guard lock(m_mutex);
        Post post = record(request);
        // storedAt is taken before anything is appended, so it is this post's starting offset.
        post.storedAt = m_stored.size();
        m_posts.push_back(post);
        // A scripted failure is checked first and returns before anything is stored, so a failed
        // attempt never adds its media to m_stored.
        if (auto failure = m_failures.find(m_attempts); failure != m_failures.end())
            return lctest::HttpTestReply::text("<rsp stat=\"fail\"/>", failure->second, "text/xml");
        if (auto scripted = m_scriptedReplies.find(m_attempts); scripted != m_scriptedReplies.end())
            return lctest::HttpTestReply::text(scripted->second, 200, "text/xml");
        const MultipartPart* media = post.body.part("media");
        // A body without the closing delimiter or a media part gets the host's error XML with HTTP
        // 200, so only the XML tells the client that it failed.
        if (!post.body.closed || !media)
            return lctest::HttpTestReply::text("<rsp stat=\"fail\"><err code=\"1001\" msg=\"Bad form\"/></rsp>", 200, "text/xml");
        m_stored += media->content;
        m_bytesAccepted += media->content.size();
        // Without a totalsize part, total equals the held size, so every such upload counts as
        // complete.
        std::string total = post.body.part("totalsize") ? post.body.part("totalsize")->content : std::to_string(m_stored.size());
        std::string xml = "<rsp stat=\"ok\"><media_id>" + std::string(kMediaID) + "</media_id><last_byte>"
            + std::to_string(m_stored.size()) + "</last_byte>";
        // The check compares decimal strings. With totalsize "3000", holding 1000 bytes and then
        // receiving 2000 gives last_byte 3000 and adds media_url, while "03000" would never match.
        if (std::to_string(m_stored.size()) == total)
            xml += "<media_url>" + std::string(kMediaURL) + "</media_url><message>Clip up</message>";
        return lctest::HttpTestReply::text(xml + "</rsp>", 200, "text/xml");
    }

    lctest::HttpTestReply other(const lctest::HttpTestRequest& request)
    {
        std::lock_guard lock(m_mutex);
        m_posts.push_back(record(request));
        // A scripted failure here still sends a stat="ok" body, so a client must judge by the HTTP
        // status alone.
        if (auto failure = m_failures.find(m_attempts); failure != m_failures.end())
            return lctest::HttpTestReply::text("<rsp stat=\"ok\"/>", failure->second, "text/xml");
        return lctest::HttpTestReply::text(m_otherReply, 200, "text/xml");
    }

    lctest::HttpTestServer m_server;
    // mutable lets the const accessors lock.
    mutable std::mutex m_mutex;
    int m_attempts { 0 };
    std::map<int, int> m_failures;
    std::set<int> m_cutAttempts;
    std::map<int, std::string> m_scriptedReplies;
    // This is the default reply for non-upload calls until setOtherReply replaces it.
    std::string m_otherReply { "<rsp stat=\"ok\"><token>t0k3n</token><ttl>3600</ttl></rsp>" };
    std::string m_stored;
    std::uint64_t m_bytesAccepted { 0 };
    std::vector<Post> m_posts;
};

}
