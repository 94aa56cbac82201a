/*
 * Finds the library's clips in the documents folder, derives each clip's poster path, turns paths
 * into file URL strings and back, and picks free time-stamped names for imported clips. Only the
 * listing and the name picking touch the file system; the rest work on path text alone.
 */
#include "src/library/ClipFiles.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/URL.hpp"

#include <algorithm>

namespace ClipFiles {

std::vector<std::filesystem::path> listClips(const std::filesystem::path& documents)
{
    std::vector<std::filesystem::path> clips;
    std::error_code error;
    // Any error opening or stepping through the folder ends the loop with what was gathered so
    // far, so a missing or unreadable folder gives an empty list rather than an exception.
    for (std::filesystem::directory_iterator it(documents, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a regular file, and a directory named
        // with ".m4v" is left out.
        if (it->path().extension() == ".m4v" && it->is_regular_file(typeError))
            clips.push_back(it->path());
    }
    std::sort(clips.begin(), clips.end());
    std::reverse(clips.begin(), clips.end());
    return clips;
}

std::filesystem::path posterPathForClip(const std::filesystem::path& clip)
{
    return std::filesystem::path(clip).replace_extension(".jpg");
}

std::string fileURLStringForPath(const std::filesystem::path& path)
{
    // '/' separates components; everything else that is not unreserved is
    // escaped, so '#', '?' and '%' in a name stay part of the path.
    std::string escaped;
    for (const auto& part : path.lexically_normal()) {
        if (part == "/")
            continue;
        escaped += "/" + plat::percentEncodeUnreserved(part.string());
    }
    return "file://" + (escaped.empty() ? std::string("/") : escaped);
}

std::optional<std::filesystem::path> pathForFileURLString(const std::string& url)
{
    auto parsed = plat::URL::create(url);
    if (!parsed || parsed->scheme() != "file" || parsed->query() || parsed->fragment())
        return std::nullopt;
    auto host = parsed->host();
    // An absent or empty host and "localhost" both mean this machine; a URL naming any other host
    // gives nothing.
    if (host && !host->empty() && *host != "localhost")
        return std::nullopt;
    auto path = plat::percentUnescape(parsed->escapedPath());
    if (!path || path->empty() || path->front() != '/')
        return std::nullopt;
    return std::filesystem::path(*path);
}

std::filesystem::path importedClipPath(plat::Date now, const std::filesystem::path& documents)
{
    plat::DateFormatter formatter("MMddHHmmss");
    // The search starts one second past `now` and ends only when both the clip name and its poster
    // name are free, so a leftover poster also keeps its stamp from being used.
    for (auto moment = now.addingTimeInterval(1);; moment = moment.addingTimeInterval(1)) {
        auto candidate = documents / (formatter.stringFromDate(moment) + ".m4v");
        std::error_code error;
        if (!std::filesystem::exists(candidate, error) && !std::filesystem::exists(posterPathForClip(candidate), error))
            return candidate;
    }
}

}
