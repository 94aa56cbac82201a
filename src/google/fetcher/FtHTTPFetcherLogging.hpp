#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/HTTPHeaderFields.hpp"
#include "platform/net/InputStream.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FtHTTPFetcher;

// Records each fetch for debugging, when turned on: per run of the
// application one folder under the logging directory holding an HTML
// overview page, a text log per fetch and a file per XML or image reply;
// the text log also lands in the fetcher's `log`. Off by default, and then
// nothing is written and no folder is made. Secrets (authorization values,
// cookies, passwords, tokens) are snipped before anything is written.
// A failure to write never touches the fetch itself.
class FtHTTPFetcherLogging {
public:
    static constexpr const char* kSnip = "_snip_";
    static constexpr const char* kHTMLPageName = "aperçu_http_log.html";
    static constexpr const char* kStreamLogUnavailable
        = "<<Uploaded stream log unavailable without FtReadMonitorInputStream>>";

    static void setLoggingEnabled(bool flag);
    static bool isLoggingEnabled();
    static void setLoggingToFileEnabled(bool flag);
    static bool isLoggingToFileEnabled();
    // Default: Documents/FtHTTPDebugLogs, made on first use; nullopt when it
    // cannot be made.
    static void setLoggingDirectory(std::optional<std::filesystem::path> directory);
    static std::optional<std::filesystem::path> loggingDirectory();
    // Default: the process name with blanks as "_".
    static void setLoggingProcessName(std::optional<std::string> name);
    static std::string loggingProcessName();
    // Default: the first use, "M-dd_hh-mm-ssa" in local time.
    static void setLoggingDateStamp(std::optional<std::string> stamp);
    static std::string loggingDateStamp();

    // Wraps a streamed request body in a stream that hands each chunk read
    // to `didRead`, so the log can show what was sent. The default wraps it
    // in FtReadMonitorInputStream; without a factory a streamed body is
    // logged as kStreamLogUnavailable.
    using ReadMonitorStreamFactory = std::function<std::shared_ptr<plat::InputStream>(
        std::shared_ptr<plat::InputStream> source, const std::vector<std::string>& runLoopModes,
        std::function<void(const std::uint8_t* bytes, std::size_t length)> didRead)>;
    static void setReadMonitorStreamFactory(ReadMonitorStreamFactory factory);
    static ReadMonitorStreamFactory defaultReadMonitorStreamFactory();

    // The fetcher's hooks.
    static void logFetchWithError(FtHTTPFetcher& fetcher, const std::optional<plat::Error>& error);
    static void setupStreamLogging(FtHTTPFetcher& fetcher);
    static void logCapturePostStream(FtHTTPFetcher& fetcher);

    // File tools. makeDirectoryUpToPath makes missing parents too, each
    // owner-only (0700); true when the path exists at the end.
    static bool fileOrDirExistsAtPath(const std::filesystem::path& path);
    static bool makeDirectoryUpToPath(const std::filesystem::path& path);
    static bool removeItemAtPath(const std::filesystem::path& path);
    static bool createSymbolicLinkAtPath(const std::filesystem::path& path, const std::filesystem::path& destination);

    // Everything after `start` up to `end` (or to the end of the text when
    // `end` does not follow) becomes "_snip_"; the text as it was when
    // `start` is absent.
    static std::string snipSubstringOfString(std::string_view text, std::string_view start, std::string_view end);
    // "  name: value\n" per field, names sorted, secrets snipped.
    static std::string headersStringForDictionary(const plat::HTTPHeaderFields& headers);
    // A header value as it may be logged.
    static std::string redactedHeaderValue(std::string_view name, std::string_view value);
    // A form or key=value body (request or token reply) as it may be logged.
    static std::string redactedBodyString(std::string_view body);

    // The JSON bridge: parsed (containers mutable), and indented text.
    static std::optional<plat::Value> JSONObjectWithData(const plat::Data& data);
    static std::optional<std::string> stringWithJSONObject(const plat::Value& object);

    // JSON (with its tokens snipped) indented; else the bytes as UTF-8;
    // nullopt when they are not. The parsed JSON goes to `json`.
    static std::optional<std::string> formattedStringFromData(const plat::Data& data,
        std::optional<std::string_view> contentType, std::optional<plat::Value>* json);
    // Also splits multipart bodies, showing binary parts by size.
    static std::string stringFromStreamData(const plat::Data& data, std::optional<std::string_view> contentType);
};
