/*
 * Records each HTTP fetch as a plain-text log and an HTML index entry inside a per-run folder,
 * after replacing secrets in headers and bodies with the kSnip marker. All process-wide settings
 * live in one mutex-guarded LoggingSettings singleton, and its getters fill in defaults lazily for
 * the directory, process name and date stamp. setupStreamLogging wraps a fetcher's post stream
 * before it is read, so that the bytes read are handed back to the fetcher as logged stream data.
 * logFetchWithError later gathers the request, response and error, redacts and formats them,
 * passes the text to the fetcher and writes owner-only files. The first log with a given base name
 * picks the run folder, later logs with that name reuse it, and a "newest" symlink in the logging
 * directory is repointed on each file log.
 */
#include "src/google/fetcher/FtHTTPFetcherLogging.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/AsciiText.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtReadMonitorInputStream.hpp"
#include "src/http/json/AltJSON.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using plat::Data;
using plat::Error;

namespace {

// The accessors in this file read and write these fields only while holding mutex; the factory is
// copied out under the lock and called outside it.
struct LoggingSettings {
    std::mutex mutex;
    bool isLoggingEnabled { false };
    bool isLoggingToFileEnabled { true };
    // Tells "never set" apart from "set to nullopt". Once true, loggingDirectory is returned as
    // stored, and a nullopt there makes runFolder fail, so no log is made at all.
    bool hasLoggingDirectory { false };
    std::optional<fs::path> loggingDirectory;
    std::optional<std::string> processName;
    std::optional<std::string> dateStamp;
    FtHTTPFetcherLogging::ReadMonitorStreamFactory readMonitorStreamFactory {
        FtHTTPFetcherLogging::defaultReadMonitorStreamFactory()
    };
    // The folder the run's first log chose, and the name it was chosen
    // for: every later log of the run goes there.
    std::optional<fs::path> runFolderBase;
    std::optional<fs::path> runFolder;
    // Set when the first run folder is made, so the logging directory is printed once per process
    // even if a later run folder is made.
    bool hasAnnouncedLoggingDirectory { false };
};

// A function-local static is built on first use, and its initialization is thread-safe under the
// language rules.
LoggingSettings& settings()
{
    static LoggingSettings shared;
    return shared;
}

// Numbers the fetch_N files. It uses pre-increment, so the first log is 1, and it is never reset
// when a new run folder is chosen.
std::atomic<int> fetchCounter { 0 };

std::string textOf(const Data& data)
{
    // Copies the bytes verbatim, embedded NULs included, with no encoding check.
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text, so a text shorter than the prefix compares a shorter piece and
    // yields false.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lowercased(std::string_view text)
{
    // ASCII-only and locale-independent: bytes outside A-Z, including those at 128 or above, pass
    // unchanged.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

// Escapes only <, >, & and single quote, which covers the element text and single-quoted
// attributes built below, e.g. "a<b" becomes "a&lt;b".
std::string htmlEscaped(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string errorDescription(const Error& error)
{
    return plat::format("Error Domain=%s Code=%lld \"%s\"", error.domain.c_str(), static_cast<long long>(error.code),
        error.localizedDescription().c_str());
}

std::string dateDescription(plat::Date date)
{
    // Converting to time_t drops fractional seconds, and the fixed "+0000" matches the gmtime_r
    // UTC breakdown.
    std::time_t seconds = std::time_t(date.timeIntervalSince1970());
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    // The output "YYYY-MM-DD HH:MM:SS +0000" is 25 characters, which fits in 40.
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Owner-only files: the logs may still show what a fetch was about.
bool writeOwnerOnly(const fs::path& path, std::string_view bytes, bool append, Error* error)
{
    // O_TRUNC gives each fetch file fresh contents, while O_APPEND lets the HTML page grow. Mode
    // 0600 applies only when the file is created; an existing file keeps its mode.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        *error = plat::posixError(errno, path);
        return false;
    }
    std::size_t written = 0;
    // write may accept fewer bytes than asked, so the loop continues from the offset. EINTR is
    // retried, and a zero-byte write is reported as EIO so the loop cannot spin.
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            *error = plat::posixError(count < 0 ? errno : EIO, path);
            ::close(fd);
            return false;
        }
        written += std::size_t(count);
    }
    // A close failure is reported as well, since a deferred write error can surface there.
    if (::close(fd) != 0) {
        *error = plat::posixError(errno, path);
        return false;
    }
    return true;
}

// Failures are only printed with the file name, never returned, so one failed write does not stop
// the rest of the log.
void writeLogFile(const FtHTTPFetcher& fetcher, const fs::path& path, std::string_view bytes, bool append)
{
    Error error;
    if (!writeOwnerOnly(path, bytes, append, &error))
        plat::logf("%s logging write error:%s (%s)", fetcher.description().c_str(), errorDescription(error).c_str(),
            path.filename().c_str());
}

// The value after "name=" in a form or key=value text, wherever the name
// starts a field.
std::string snipFieldValues(std::string text, std::string_view name)
{
    // The key includes "=", so the name "Auth" does not match "Authorization=...".
    std::string key = std::string(name) + "=";
    std::size_t from = 0;
    while ((from = text.find(key, from)) != std::string::npos) {
        // A match counts only at a field start. With the name "SID", the text "LSID=..." is
        // skipped because 'L' precedes it; "LSID" has its own pass.
        bool startsField = from == 0 || text[from - 1] == '&' || text[from - 1] == '\n' || text[from - 1] == '\r';
        std::size_t valueStart = from + key.size();
        if (!startsField) {
            from = valueStart;
            continue;
        }
        // The value runs to the next &, CR or LF, or to the end of the text.
        std::size_t valueEnd = text.find_first_of("&\r\n", valueStart);
        if (valueEnd == std::string::npos)
            valueEnd = text.size();
        text.replace(valueStart, valueEnd - valueStart, FtHTTPFetcherLogging::kSnip);
        // Scanning resumes after the inserted marker. For example, "a=1&Passwd=xyz&b=2" with the
        // name Passwd becomes "a=1&Passwd=" + kSnip + "&b=2".
        from = valueStart + std::strlen(FtHTTPFetcherLogging::kSnip);
    }
    return text;
}

// These are exact, case-sensitive key names; a matching key's whole value is replaced at any
// depth.
constexpr std::string_view kSecretJSONKeys[] = { "access_token", "refresh_token", "id_token", "client_secret" };

void snipJSONTokens(plat::Value& value)
{
    // Dictionaries either replace a secret key's value (string, object or array alike) or recurse
    // into it. Arrays recurse into each element, and scalars are left untouched.
    if (auto* dictionary = value.dictionaryIf()) {
        for (const std::string& key : dictionary->keys()) {
            plat::Value* member = dictionary->find(key);
            if (std::find(std::begin(kSecretJSONKeys), std::end(kSecretJSONKeys), key) != std::end(kSecretJSONKeys))
                *member = plat::Value(std::string(FtHTTPFetcherLogging::kSnip));
            else
                snipJSONTokens(*member);
        }
    } else if (auto* array = value.arrayIf()) {
        for (plat::Value& element : *array)
            snipJSONTokens(element);
    }
}

std::optional<std::string> contentTypeOf(const plat::HTTPHeaderFields& headers)
{
    return headers.value("Content-Type");
}

}

// Settings

void FtHTTPFetcherLogging::setLoggingEnabled(bool flag)
{
    std::lock_guard lock(settings().mutex);
    settings().isLoggingEnabled = flag;
}

bool FtHTTPFetcherLogging::isLoggingEnabled()
{
    std::lock_guard lock(settings().mutex);
    return settings().isLoggingEnabled;
}

void FtHTTPFetcherLogging::setLoggingToFileEnabled(bool flag)
{
    std::lock_guard lock(settings().mutex);
    settings().isLoggingToFileEnabled = flag;
}

bool FtHTTPFetcherLogging::isLoggingToFileEnabled()
{
    std::lock_guard lock(settings().mutex);
    return settings().isLoggingToFileEnabled;
}

void FtHTTPFetcherLogging::setLoggingDirectory(std::optional<fs::path> directory)
{
    std::lock_guard lock(settings().mutex);
    settings().loggingDirectory = std::move(directory);
    // The flag is set even for nullopt, so passing nullopt switches logging off instead of
    // restoring the default directory.
    settings().hasLoggingDirectory = true;
}

std::optional<fs::path> FtHTTPFetcherLogging::loggingDirectory()
{
    {
        std::lock_guard lock(settings().mutex);
        if (settings().hasLoggingDirectory)
            return settings().loggingDirectory;
    }
    // The default folder is made outside the lock so that filesystem work does not block other
    // settings calls. A failure leaves made empty, and that empty result is cached, so later calls
    // do not retry.
    fs::path directory = plat::documentsDirectory() / "FtHTTPDebugLogs";
    std::optional<fs::path> made;
    if (makeDirectoryUpToPath(directory))
        made = directory;
    std::lock_guard lock(settings().mutex);
    // If setLoggingDirectory ran while the folder was being made, its value wins over the default.
    if (!settings().hasLoggingDirectory) {
        settings().loggingDirectory = made;
        settings().hasLoggingDirectory = true;
    }
    return settings().loggingDirectory;
}

void FtHTTPFetcherLogging::setLoggingProcessName(std::optional<std::string> name)
{
    std::lock_guard lock(settings().mutex);
    settings().processName = std::move(name);
}

std::string FtHTTPFetcherLogging::loggingProcessName()
{
    std::lock_guard lock(settings().mutex);
    if (!settings().processName) {
        // This is the GNU short program name. Spaces become underscores so folder names have no
        // blanks, e.g. "my app" becomes "my_app"; the result is cached for later calls.
        std::string name = program_invocation_short_name;
        std::replace(name.begin(), name.end(), ' ', '_');
        settings().processName = name;
    }
    return *settings().processName;
}

void FtHTTPFetcherLogging::setLoggingDateStamp(std::optional<std::string> stamp)
{
    std::lock_guard lock(settings().mutex);
    settings().dateStamp = std::move(stamp);
}

std::string FtHTTPFetcherLogging::loggingDateStamp()
{
    std::lock_guard lock(settings().mutex);
    // The stamp is computed once per process, so every log shares one run-folder name until a new
    // stamp is set.
    if (!settings().dateStamp) {
        std::time_t seconds = std::time_t(plat::Date::now().timeIntervalSince1970());
        std::tm parts {};
        localtime_r(&seconds, &parts);
        // Converts to a 12-hour clock: hours 0 and 12 become 12, and 14 becomes 2. With month
        // index 2, day 3 and time 14:05:09, the format yields "3-03_02-05-09PM"; the month is
        // unpadded.
        int hour12 = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
        settings().dateStamp = plat::format("%d-%02d_%02d-%02d-%02d%s", parts.tm_mon + 1, parts.tm_mday, hour12,
            parts.tm_min, parts.tm_sec, parts.tm_hour < 12 ? "AM" : "PM");
    }
    return *settings().dateStamp;
}

FtHTTPFetcherLogging::ReadMonitorStreamFactory FtHTTPFetcherLogging::defaultReadMonitorStreamFactory()
{
    // The default factory wraps the source in FtReadMonitorInputStream with the fetcher's run loop
    // modes. Each chunk the monitor reports is forwarded to didRead.
    return [](std::shared_ptr<plat::InputStream> source, const std::vector<std::string>& runLoopModes,
               std::function<void(const std::uint8_t* bytes, std::size_t length)> didRead) {
        auto monitor = FtReadMonitorInputStream::inputStreamWithStream(std::move(source));
        monitor->setRunLoopModes(runLoopModes);
        // The monitor holds its read delegate weakly; the selector keeps it.
        auto reader = std::make_shared<std::function<void(const std::uint8_t*, std::size_t)>>(std::move(didRead));
        monitor->setReadDelegate(reader);
        monitor->setReadSelector([reader](FtReadMonitorInputStream&, const std::uint8_t* bytes, std::int64_t length) {
            (*reader)(bytes, std::size_t(length));
        });
        return std::shared_ptr<plat::InputStream>(std::move(monitor));
    };
}

// Only fetchers set up afterwards use the new factory. An empty factory makes logCapturePostStream
// record kStreamLogUnavailable instead of wrapping the stream.
void FtHTTPFetcherLogging::setReadMonitorStreamFactory(ReadMonitorStreamFactory factory)
{
    std::lock_guard lock(settings().mutex);
    settings().readMonitorStreamFactory = std::move(factory);
}

// File tools

bool FtHTTPFetcherLogging::fileOrDirExistsAtPath(const fs::path& path)
{
    std::error_code ignored;
    // symlink_status makes a dangling link count as existing. Errors are ignored and yield a
    // not-found status, so the answer is false.
    return fs::exists(fs::symlink_status(path, ignored));
}

// Works like "mkdir -p": parents are made first, each new directory gets mode 0700, and an
// existing non-directory makes the call fail.
bool FtHTTPFetcherLogging::makeDirectoryUpToPath(const fs::path& path)
{
    if (fileOrDirExistsAtPath(path))
        return fs::is_directory(path);
    fs::path parent = path.parent_path();
    // The parent != path test stops the recursion at a root whose parent_path is itself.
    if (!parent.empty() && parent != path && !makeDirectoryUpToPath(parent))
        return false;
    // EEXIST is tolerated in case something else made the directory meanwhile; the final
    // is_directory check decides the result.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return fs::is_directory(path);
}

bool FtHTTPFetcherLogging::removeItemAtPath(const fs::path& path)
{
    std::error_code error;
    // remove_all removes a symlink itself, not its target, and a missing path reports no error, so
    // the result is true.
    fs::remove_all(path, error);
    return !error;
}

bool FtHTTPFetcherLogging::createSymbolicLinkAtPath(const fs::path& path, const fs::path& destination)
{
    std::error_code error;
    // Note the argument order, (target, link). The destination is stored as given, so a relative
    // destination resolves from the link's own directory.
    fs::create_symlink(destination, path, error);
    return !error;
}

// Redaction

std::string FtHTTPFetcherLogging::snipSubstringOfString(std::string_view text, std::string_view start,
    std::string_view end)
{
    // Only the first occurrence of start is snipped. The text through start is kept, and so is the
    // text from end onward. For example, "a=1&client_secret=xyz&b=2" with ("client_secret=", "&")
    // becomes "a=1&client_secret=" + kSnip + "&b=2". With no end, the snip runs to the end of the
    // text.
    std::size_t found = text.find(start);
    if (found == std::string_view::npos)
        return std::string(text);
    std::size_t snipStart = found + start.size();
    std::size_t snipEnd = text.find(end, snipStart);
    if (snipEnd == std::string_view::npos)
        snipEnd = text.size();
    return std::string(text.substr(0, snipStart)) + kSnip + std::string(text.substr(snipEnd));
}

std::string FtHTTPFetcherLogging::redactedHeaderValue(std::string_view name, std::string_view value)
{
    // Header names are compared without regard to ASCII case. Cookie values are dropped whole, and
    // headers other than the two authorization ones pass unchanged.
    if (plat::equalsIgnoringAsciiCase(name, "Cookie") || plat::equalsIgnoringAsciiCase(name, "Set-Cookie"))
        return kSnip;
    bool isAuthorization = plat::equalsIgnoringAsciiCase(name, "Authorization");
    if (!isAuthorization && !plat::equalsIgnoringAsciiCase(name, "Proxy-Authorization"))
        return std::string(value);

    std::string text(value);
    bool snipped = false;
    // The token spans apply only to Authorization; Proxy-Authorization goes straight to the
    // scheme-only path below.
    if (isAuthorization) {
        const std::pair<std::string_view, std::string_view> spans[] = {
            { "oauth_token=\"", "\"" },
            { "Bearer ", "\n" },
            { "OAuth ", "\n" },
            { "GoogleLogin auth=", "\n" },
        };
        // Every span present is applied in turn, each to its first occurrence. "Bearer abc" has no
        // "\n", so it becomes "Bearer " + kSnip.
        for (auto [start, end] : spans) {
            if (text.find(start) == std::string::npos)
                continue;
            text = snipSubstringOfString(text, start, end);
            snipped = true;
        }
    }
    if (snipped)
        return text;
    // Any other scheme (Basic, AuthSub, Digest...) keeps only its name.
    std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return kSnip;
    return text.substr(0, blank + 1) + kSnip;
}

std::string FtHTTPFetcherLogging::headersStringForDictionary(const plat::HTTPHeaderFields& headers)
{
    // Names are deduplicated, then sorted by byte order, so uppercase letters sort before
    // lowercase. Each name is printed once, with the single value that value(name) returns,
    // indented by two spaces.
    std::vector<std::string> names;
    for (const auto& entry : headers.entries()) {
        if (std::find(names.begin(), names.end(), entry.first) == names.end())
            names.push_back(entry.first);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += plat::format("  %s: %s\n", name.c_str(), redactedHeaderValue(name, headers.value(name).value_or("")).c_str());
    return text;
}

std::string FtHTTPFetcherLogging::redactedBodyString(std::string_view body)
{
    // These first passes snip the first occurrence anywhere, even mid-field, and "&Passwd=" needs
    // a leading "&". The field passes below then cover every occurrence at a field start. Where
    // the marker is already in place, replacing it with the marker leaves the text unchanged.
    std::string text = snipSubstringOfString(body, "client_secret=", "&");
    text = snipSubstringOfString(text, "refresh_token=", "&");
    text = snipSubstringOfString(text, "&Passwd=", "&");
    // The same fields wherever they start a field, and the secrets of
    // token replies.
    for (std::string_view name : { "client_secret", "refresh_token", "access_token", "id_token", "Passwd", "password",
             "oauth_token_secret", "Auth", "SID", "LSID" })
        text = snipFieldValues(std::move(text), name);
    return text;
}

// JSON and body text

std::optional<plat::Value> FtHTTPFetcherLogging::JSONObjectWithData(const Data& data)
{
    // The error out-parameter is nullptr, so parse details are dropped and only the optional
    // result tells success apart.
    AltJSON parser;
    return parser.objectWithString(textOf(data), nullptr);
}

std::optional<std::string> FtHTTPFetcherLogging::stringWithJSONObject(const plat::Value& object)
{
    AltJSON writer;
    // The human-readable form is what appears in the text log.
    writer.setHumanReadable(true);
    return writer.stringWithObject(object, nullptr);
}

std::optional<std::string> FtHTTPFetcherLogging::formattedStringFromData(const Data& data,
    std::optional<std::string_view> contentType, std::optional<plat::Value>* json)
{
    // The prefix test is case-insensitive and allows parameters such as "; charset=utf-8". Bodies
    // of 5 bytes or fewer skip parsing.
    if (contentType && startsWith(lowercased(*contentType), "application/json") && data.size() > 5) {
        if (auto object = JSONObjectWithData(data)) {
            // Tokens are snipped before the value is copied out or printed, so callers see only
            // redacted JSON.
            snipJSONTokens(*object);
            // *json is filled even if printing then fails and the code falls back to raw text.
            if (json)
                *json = *object;
            if (auto text = stringWithJSONObject(*object))
                return text;
        }
    }
    std::string text = textOf(data);
    // Non-UTF-8 bytes yield nullopt, so callers can show a byte count instead.
    if (!plat::isValidUtf8(text))
        return std::nullopt;
    return text;
}

std::string FtHTTPFetcherLogging::stringFromStreamData(const Data& data, std::optional<std::string_view> contentType)
{
    if (auto text = formattedStringFromData(data, contentType, nullptr))
        return *text;

    std::string original = textOf(data);
    // Each NUL or high byte becomes '_' one for one, so offsets found in ascii also slice
    // original.
    std::string ascii = original;
    for (char& c : ascii) {
        if (c == 0 || static_cast<unsigned char>(c) > 127)
            c = '_';
    }
    std::size_t firstLineEnd = ascii.find("\r\n");
    // When the first line starts with "--", the body is treated as multipart, and that whole first
    // line is the boundary.
    if (firstLineEnd != std::string::npos && startsWith(ascii, "--")) {
        std::string boundary = ascii.substr(0, firstLineEnd);
        std::string joined;
        std::size_t partStart = 0;
        bool first = true;
        // The first boundary sits at offset 0, so the first part is empty. Each later part gets
        // the boundary put back in front, which rebuilds the body. The tail after a closing
        // "--X--" boundary is kept as the last part.
        while (partStart <= ascii.size()) {
            std::size_t partEnd = ascii.find(boundary, partStart);
            if (partEnd == std::string::npos)
                partEnd = ascii.size();
            std::string_view originalPart = std::string_view(original).substr(partStart, partEnd - partStart);
            std::string part;
            // The UTF-8 check runs on the original bytes; the ASCII copy is used only to keep a
            // binary part's headers printable.
            if (plat::isValidUtf8(originalPart)) {
                part = std::string(originalPart);
            } else {
                std::string_view asciiPart = std::string_view(ascii).substr(partStart, partEnd - partStart);
                std::size_t headerEnd = asciiPart.find("\r\n\r\n");
                // With no blank line, headerLength is 0 and the whole part is counted as bytes.
                std::size_t headerLength = headerEnd == std::string_view::npos ? 0 : headerEnd + 4;
                part = plat::format("\r%s\r<<%lu bytes>>\r", std::string(asciiPart.substr(0, headerLength)).c_str(),
                    static_cast<unsigned long>(asciiPart.size() - headerLength));
            }
            if (!first)
                joined += boundary;
            joined += part;
            first = false;
            if (partEnd == ascii.size())
                break;
            partStart = partEnd + boundary.size();
        }
        return joined;
    }
    // Neither text nor multipart: only the size is shown, e.g. "<<1024 bytes>>".
    return plat::format("<<%u bytes>>", unsigned(data.size()));
}

// Streamed bodies

void FtHTTPFetcherLogging::setupStreamLogging(FtHTTPFetcher& fetcher)
{
    // Needs a post stream whose data has not been captured yet. It must run before the stream is
    // read, since only reads through the wrapper are seen.
    if (!isLoggingEnabled())
        return;
    if (fetcher.postStream() && !fetcher.loggedStreamData())
        logCapturePostStream(fetcher);
}

void FtHTTPFetcherLogging::logCapturePostStream(FtHTTPFetcher& fetcher)
{
    ReadMonitorStreamFactory factory;
    {
        std::lock_guard lock(settings().mutex);
        factory = settings().readMonitorStreamFactory;
    }
    // An empty factory stores the unavailable text as the logged data, so the log says why the
    // body is missing.
    if (!factory) {
        std::string_view unavailable = kStreamLogUnavailable;
        fetcher.setLoggedStreamData(Data(unavailable.begin(), unavailable.end()));
        return;
    }
    // Setting empty data first makes loggedStreamData non-null, so setupStreamLogging will not
    // wrap this stream twice.
    fetcher.setLoggedStreamData(Data {});
    // The read side may outlive the fetch; it must not keep the fetcher.
    std::weak_ptr<FtHTTPFetcher> weakFetcher = fetcher.shared_from_this();
    auto monitored = factory(fetcher.postStream(), fetcher.runLoopModes(),
        [weakFetcher](const std::uint8_t* bytes, std::size_t length) {
            if (auto strong = weakFetcher.lock())
                strong->inputStreamReadIntoBuffer(bytes, length);
        });
    // If the factory returns null, the original stream stays in place.
    if (monitored)
        fetcher.setPostStream(std::move(monitored));
}

// One log

namespace {

// directory is where the "newest" link goes, and folder holds this run's files. isFirstLogOfRun is
// true only for the call that first makes a folder in this process.
struct RunFolder {
    fs::path directory;
    fs::path folder;
    bool isFirstLogOfRun { false };
};

// The run's folder, chosen (and made) by its first log.
std::optional<RunFolder> runFolder(bool isLoggingToFile)
{
    auto directory = FtHTTPFetcherLogging::loggingDirectory();
    if (!directory)
        return std::nullopt;
    // Named "<process>_log_<stamp>", so the same process name and stamp map to the same run.
    fs::path base = *directory
        / plat::format("%s_log_%s", FtHTTPFetcherLogging::loggingProcessName().c_str(),
            FtHTTPFetcherLogging::loggingDateStamp().c_str());
    // Without file logging, no folder is made or recorded; the path only fills in the result.
    if (!isLoggingToFile)
        return RunFolder { *directory, base, false };

    LoggingSettings& shared = settings();
    std::lock_guard lock(shared.mutex);
    // Later logs with an unchanged base name reuse the folder made by the first one.
    if (shared.runFolderBase == base && shared.runFolder)
        return RunFolder { *directory, *shared.runFolder, false };

    std::optional<fs::path> chosen;
    // Tries the base name, then "_2" through "_19", and takes the first that does not exist. If
    // all exist, the fetch is not logged.
    for (int suffix = 1; suffix < 20 && !chosen; ++suffix) {
        fs::path candidate = suffix == 1 ? base : fs::path(base.string() + plat::format("_%d", suffix));
        if (!FtHTTPFetcherLogging::fileOrDirExistsAtPath(candidate))
            chosen = candidate;
    }
    // A failure is not recorded, so the next log tries again.
    if (!chosen || !FtHTTPFetcherLogging::makeDirectoryUpToPath(*chosen))
        return std::nullopt;
    shared.runFolderBase = base;
    shared.runFolder = chosen;
    bool announce = !shared.hasAnnouncedLoggingDirectory;
    shared.hasAnnouncedLoggingDirectory = true;
    return RunFolder { *directory, *chosen, announce };
}

std::string responseFileExtension(std::string_view contentType, const Data& body)
{
    // Drops parameters after ';' and trailing blanks, e.g. "Image/PNG; q=1" becomes "image/png".
    std::string type = lowercased(contentType);
    if (std::size_t semicolon = type.find(';'); semicolon != std::string::npos)
        type.erase(semicolon);
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    if (type == "application/atom+xml" || endsWith(type, "/xml"))
        return "xml";
    // XML gets a file even when it is text. Any other UTF-8 body gets no separate file and is
    // shown inline in the text log.
    if (plat::isValidUtf8(textOf(body)))
        return {};
    if (type == "image/jpeg")
        return "jpg";
    if (type == "image/gif")
        return "gif";
    if (type == "image/png")
        return "png";
    return {};
}

// The JSON reply's "error" code and message, when it carries one.
std::optional<std::pair<std::string, std::string>> jsonError(const std::optional<plat::Value>& json)
{
    // Requires a top-level dictionary whose "error" is a dictionary with a code or a message. A
    // missing one of those two becomes an empty string.
    if (!json || !json->isDictionary())
        return std::nullopt;
    const plat::Value* error = json->asDictionary().find("error");
    if (!error || !error->isDictionary())
        return std::nullopt;
    const plat::Value* code = error->asDictionary().find("code");
    const plat::Value* message = error->asDictionary().find("message");
    if (!code && !message)
        return std::nullopt;
    auto describe = [](const plat::Value* value) -> std::string {
        return value ? value->stringValue().value_or("") : std::string();
    };
    return std::pair { describe(code), describe(message) };
}

}

void FtHTTPFetcherLogging::logFetchWithError(FtHTTPFetcher& fetcher, const std::optional<Error>& error)
{
    if (!isLoggingEnabled())
        return;
    // The file setting is read once, so one log either writes all its files or none.
    bool isLoggingToFile = isLoggingToFileEnabled();
    auto run = runFolder(isLoggingToFile);
    // With no logging directory, nothing is logged, not even the fetcher's text log.
    if (!run)
        return;

    // The number is taken only after a run folder is found, so failed attempts use no numbers.
    int fetchNumber = ++fetchCounter;
    std::string textFileName = plat::format("fetch_%d.txt", fetchNumber);
    std::string date = dateDescription(plat::Date::now());

    const auto& request = fetcher.mutableRequest();
    // An empty or missing method is shown as "GET", and a missing URL as "(null)".
    std::string method = request && !request->httpMethod().empty() ? request->httpMethod() : "GET";
    std::string urlText = request && request->url() ? request->url()->absoluteString() : "(null)";
    plat::HTTPHeaderFields requestHeaders = request ? request->allHTTPHeaderFields() : plat::HTTPHeaderFields {};

    // Body precedence: captured stream data first, then the fetcher's postData, then the request's
    // own body.
    std::optional<Data> requestBody = fetcher.loggedStreamData();
    if (!requestBody)
        requestBody = fetcher.postData();
    if (!requestBody && request)
        requestBody = request->httpBody();
    auto requestContentType = contentTypeOf(requestHeaders);

    // Headers come only from HTTP responses; otherwise the content type falls back to the
    // response's mimeType.
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(fetcher.response());
    const auto& response = fetcher.response();
    int status = fetcher.statusCode();
    plat::HTTPHeaderFields responseHeaders = http ? http->allHeaderFields() : plat::HTTPHeaderFields {};
    std::optional<std::string> responseContentType = contentTypeOf(responseHeaders);
    if (!responseContentType && response)
        responseContentType = response->mimeType();
    const std::optional<Data>& responseBody = fetcher.downloadedData();

    std::optional<plat::Value> responseJSON;
    std::optional<std::string> responseText;
    if (responseBody && !responseBody->empty()) {
        responseText = formattedStringFromData(*responseBody, responseContentType, &responseJSON);
        // The JSON path has already snipped tokens; other text goes through the form-field
        // redaction.
        if (responseText && !responseJSON)
            responseText = redactedBodyString(*responseText);
    }

    // Response file.
    std::string extension;
    if (responseBody && !responseBody->empty() && responseContentType)
        extension = responseFileExtension(*responseContentType, *responseBody);
    std::string responseFileName;
    if (!extension.empty()) {
        responseFileName = plat::format("fetch_%d_response.%s", fetchNumber, extension.c_str());
        if (isLoggingToFile) {
            // XML is written as the formatted, redacted text when there is one; images are written
            // as raw bytes.
            std::string_view bytes = extension == "xml" && responseText
                ? std::string_view(*responseText)
                : std::string_view(reinterpret_cast<const char*>(responseBody->data()), responseBody->size());
            writeLogFile(fetcher, run->folder / responseFileName, bytes, false);
        }
    }

    // HTML entry.
    std::string html = plat::format("<b>%s &nbsp;&nbsp;&nbsp;&nbsp; ", date.c_str());
    if (fetcher.comment())
        html += plat::format("%s &nbsp;&nbsp;&nbsp;&nbsp; ", htmlEscaped(*fetcher.comment()).c_str());
    html += plat::format("</b><a href='%s'><i>request/response log</i></a><br>", plat::percentEscape(textFileName).c_str());
    html += plat::format("<b>request:</b> %s <code>%s</code><br>\n", htmlEscaped(method).c_str(),
        htmlEscaped(urlText).c_str());
    if (!requestHeaders.empty()) {
        std::string flags;
        // An Authorization header on a plain "http" URL gets a warning mark in the entry.
        if (requestHeaders.contains("Authorization")) {
            bool isPlainHTTP = request && request->url() && plat::equalsIgnoringAsciiCase(request->url()->scheme(), "http");
            flags += isPlainHTTP
                ? "&nbsp;&nbsp;&nbsp;<i>authorized, non-SSL</i><FONT COLOR='#FF00FF'> &#x26A0;</FONT> "
                : "&nbsp;&nbsp;&nbsp;<i>authorized</i>";
        }
        if (requestHeaders.contains("Cookie"))
            flags += "&nbsp;&nbsp;&nbsp;<i>cookies</i>";
        if (requestHeaders.contains("If-Match"))
            flags += "&nbsp;&nbsp;&nbsp;<i>if-match</i>";
        if (requestHeaders.contains("If-None-Match"))
            flags += "&nbsp;&nbsp;&nbsp;<i>if-none-match</i>";
        // The count is entries().size(), which includes repeated names, unlike the deduplicated
        // text listing.
        html += plat::format("&nbsp;&nbsp; headers: %d  %s<br>", int(requestHeaders.entries().size()), flags.c_str());
    } else {
        html += "&nbsp;&nbsp; headers: none<br>";
    }
    if (requestBody) {
        html += plat::format("&nbsp;&nbsp; data: %d bytes, <code>%s</code><br>\n", int(requestBody->size()),
            htmlEscaped(requestContentType.value_or("<no type>")).c_str());
    }
    if (response) {
        std::string statusText;
        // 200 and 201 print plainly but still flag a JSON "error" object. Any other non-zero
        // status is colored and flagged from 400 up, and status 0 leaves the text empty.
        if (status == 200 || status == 201) {
            statusText = plat::format("%ld", long(status));
            if (auto failure = jsonError(responseJSON)) {
                statusText += plat::format(
                    "&nbsp;&nbsp;&nbsp;<i>JSON error:</i> <FONT COLOR='#FF00FF'>%s %s &nbsp;&#x2691;</FONT>",
                    htmlEscaped(failure->first).c_str(), htmlEscaped(failure->second).c_str());
            }
        } else if (status != 0) {
            statusText = plat::format("<FONT COLOR='#FF00FF'>%ld %s%s</FONT>", long(status),
                plat::HTTPURLResponse::localizedStringForStatusCode(status).c_str(), status >= 400 ? " &nbsp;&#x2691;" : "");
        }
        std::string responseURL;
        std::string responseURLText = response->url().absoluteString();
        // The response URL is shown only when it differs from the request URL, e.g. after a
        // redirect.
        if (responseURLText != urlText)
            responseURL = plat::format("<FONT COLOR='#FF00FF'>response URL:</FONT> <code>%s</code><br>\n",
                htmlEscaped(responseURLText).c_str());
        html += plat::format("<b>response:</b>&nbsp;&nbsp;status %s<br>\n%s", statusText.c_str(), responseURL.c_str());
        if (!responseHeaders.empty()) {
            std::string setsCookies = responseHeaders.contains("Set-Cookie")
                ? "&nbsp;&nbsp;<FONT COLOR='#990066'><i>sets cookies</i></FONT>"
                : "";
            // "redirects" needs both a 3xx status and a Location header.
            std::string redirects = status >= 300 && status < 400 && responseHeaders.contains("Location")
                ? "&nbsp;&nbsp;<FONT COLOR='#990066'><i>redirects</i></FONT>"
                : "";
            html += plat::format("&nbsp;&nbsp; headers: %d  %s %s<br>\n", int(responseHeaders.entries().size()),
                setsCookies.c_str(), redirects.c_str());
        } else {
            html += "&nbsp;&nbsp; headers: none<br>\n";
        }
    }
    if (error)
        html += plat::format("<b>Error:</b> %s <br>\n", htmlEscaped(errorDescription(*error)).c_str());
    if (responseBody) {
        std::string dataLine = plat::format("&nbsp;&nbsp; data: %d bytes, <code>%s</code>", int(responseBody->size()),
            htmlEscaped(responseContentType.value_or("<no type>")).c_str());
        std::string link = plat::percentEscape(responseFileName);
        // A non-XML file (an image) gets a thumbnail link, XML gets a text link, and with no file
        // only the data line is shown.
        if (!responseFileName.empty() && extension != "xml") {
            html += dataLine
                + plat::format("<br><a href='%s'><img alt='image' style='border:solid thin;max-height:32' src='%s'></a>\n",
                    link.c_str(), link.c_str());
        } else if (!responseFileName.empty()) {
            html += dataLine + plat::format(" <a href='%s'><i>%s</i></a>\n", link.c_str(), extension.c_str());
        } else {
            html += dataLine + "\n";
        }
    }
    html += "<br><hr><p>";

    // Text log.
    std::string text;
    if (fetcher.comment())
        text += *fetcher.comment() + "\n\n";
    text += date + "\n";
    text += plat::format("Request: %s %s\n", method.c_str(), urlText.c_str());
    if (!requestHeaders.empty())
        text += "Request headers:\n" + headersStringForDictionary(requestHeaders) + "\n";
    if (requestBody) {
        text += plat::format("Request body: (%u bytes)\n", unsigned(requestBody->size()));
        // The request body is redacted after conversion; JSON bodies have had their token keys
        // snipped during that conversion as well.
        text += redactedBodyString(stringFromStreamData(*requestBody, requestContentType)) + "\n";
    }
    if (response) {
        text += plat::format("Response: status %d\n", status);
        if (!responseHeaders.empty())
            text += "Response headers:\n" + headersStringForDictionary(responseHeaders) + "\n";
        if (responseBody && !responseBody->empty()) {
            text += plat::format("Response body: (%u bytes)\n", unsigned(responseBody->size()));
            text += responseText ? *responseText + "\n" : plat::format("<<%u bytes>>\n", unsigned(responseBody->size()));
        }
    }
    if (error)
        text += plat::format("Error: %s\n", errorDescription(*error).c_str());
    // The fetcher receives the text without the separator line, which goes only into the file.
    fetcher.setLog(text);
    text += "-----------------------------------------------------------\n";

    if (!isLoggingToFile)
        return;
    writeLogFile(fetcher, run->folder / textFileName, text, false);

    fs::path page = run->folder / kHTMLPageName;
    // The page head is written only when the page is new. Both writes append, so entries collect
    // in call order.
    if (!fileOrDirExistsAtPath(page)) {
        std::string head = plat::format("<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
                                        "charset=UTF-8\"><title>%s HTTP fetch log %s</title></head><body>\n",
            htmlEscaped(loggingProcessName()).c_str(), htmlEscaped(loggingDateStamp()).c_str());
        writeLogFile(fetcher, page, head, true);
    }
    writeLogFile(fetcher, page, html, true);

    // The link is removed and recreated on each log. Its relative target "<run folder>/page"
    // resolves inside the logging directory, so it points at the latest run.
    fs::path newest = run->directory / plat::format("%s_log_newest.html", loggingProcessName().c_str());
    removeItemAtPath(newest);
    createSymbolicLinkAtPath(newest, run->folder.filename() / kHTMLPageName);

    // Only the first folder made in the process prints the directory.
    if (run->isFirstLogOfRun)
        plat::logf("FtHTTPFetcher logging to \"%s\"", run->directory.c_str());
}
