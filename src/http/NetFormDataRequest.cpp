/*
 * Builds the body of a form POST. Values and files pile up under one mutex through the add and set
 * calls. buildPostBody then turns them, only once per request, into a URL-encoded string or a
 * multipart body, appending it piece by piece through appendPostString and the base append calls.
 * Any file entry forces multipart, and a form with neither list ever created leaves the body
 * entirely to the base class. The getters copy whole vectors out under the lock, so the builders
 * work on a snapshot.
 */
#include "src/http/NetFormDataRequest.hpp"

#include "platform/core/TextEncoding.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/UUID.hpp"
#include "src/http/NetHTTPRequestErrors.hpp"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Ends each part-head line and brackets every boundary line.
constexpr const char* kCRLF = "\r\n";

// Names and file names sit between double quotes in a part head: a quote or
// a line break in them would end the header or forge another one.
std::string quotedPartName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
        // Percent forms keep the name readable, e.g. a"b is sent as a%22b.
        case '"': out += "%22"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
    return out;
}

}

NetFormDataRequest::NetFormDataRequest(std::optional<plat::URL> url)
    : NetHTTPRequest(std::move(url))
{
    // Form requests start as POST; a caller may still change the method afterwards.
    setRequestMethod("POST");
}

std::shared_ptr<NetFormDataRequest> NetFormDataRequest::requestWithURL(std::optional<plat::URL> url)
{
    // The constructor is protected, so std::make_shared cannot reach it and the object is made
    // with new.
    return std::shared_ptr<NetFormDataRequest>(new NetFormDataRequest(std::move(url)));
}

std::shared_ptr<NetHTTPRequest> NetFormDataRequest::makeRequestOfSameClass(std::optional<plat::URL> url) const
{
    // Lets base code that builds a request of the same class get a form request rather than a
    // plain one.
    return requestWithURL(std::move(url));
}

std::string NetFormDataRequest::encodeURL(const std::string& text) const
{
    // An unencodable text becomes empty, so such a key would be posted as "=value".
    return plat::percentEscapeInEncodingForcingReserved(text, stringEncoding()).value_or(std::string());
}

void NetFormDataRequest::addPostValue(const std::string& value, const std::string& key)
{
    std::lock_guard lock(m_formMutex);
    // The list stays nullopt until the first add, which lets buildPostBody tell "no form at all"
    // from an emptied form.
    if (!m_postData)
        m_postData.emplace();
    m_postData->push_back({ key, value });
}

void NetFormDataRequest::setPostValue(const std::string& value, const std::string& key)
{
    {
        std::lock_guard lock(m_formMutex);
        if (m_postData)
            std::erase_if(*m_postData, [&](const PostValue& entry) { return entry.key == key; });
    }
    // The erase runs in its own scope because addPostValue takes the same non-recursive mutex, and
    // locking it twice would deadlock.
    addPostValue(value, key);
}

void NetFormDataRequest::addFile(const fs::path& path, const std::string& key)
{
    addFile(path, std::nullopt, std::nullopt, key);
}

void NetFormDataRequest::addFile(const fs::path& path, const std::optional<std::string>& fileName,
    const std::optional<std::string>& contentType, const std::string& key)
{
    std::error_code ec;
    // The error_code overloads make an unreadable path count as missing instead of throwing.
    if (!fs::exists(path, ec) || fs::is_directory(path, ec)) {
        failWithError(netRequestError(NetInternalErrorWhileBuildingRequestType,
            "No file exists at " + path.string()));
    }
    // An explicit type wins; otherwise the type is guessed from the path, and
    // application/octet-stream is used when neither gives one.
    std::optional<std::string> type = contentType ? contentType : mimeTypeForFileAtPath(path);
    // Without a file name the path's last component is sent, e.g. /tmp/a.png gives a.png.
    addFileEntry({ key, fileName.value_or(path.filename().string()), type.value_or("application/octet-stream"), path });
}

void NetFormDataRequest::setFile(const fs::path& path, const std::string& key)
{
    setFile(path, std::nullopt, std::nullopt, key);
}

void NetFormDataRequest::setFile(const fs::path& path, const std::optional<std::string>& fileName,
    const std::optional<std::string>& contentType, const std::string& key)
{
    removeFilesWithKey(key);
    addFile(path, fileName, contentType, key);
}

void NetFormDataRequest::addData(const plat::Data& data, const std::string& key)
{
    addData(data, "file", std::nullopt, key);
}

void NetFormDataRequest::addData(const plat::Data& data, const std::optional<std::string>& fileName,
    const std::optional<std::string>& contentType, const std::string& key)
{
    addFileEntry({ key, fileName.value_or("file"), contentType.value_or("application/octet-stream"), data });
}

void NetFormDataRequest::setData(const plat::Data& data, const std::string& key)
{
    setData(data, "file", std::nullopt, key);
}

void NetFormDataRequest::setData(const plat::Data& data, const std::optional<std::string>& fileName,
    const std::optional<std::string>& contentType, const std::string& key)
{
    removeFilesWithKey(key);
    addData(data, fileName, contentType, key);
}

void NetFormDataRequest::addFileEntry(FileValue entry)
{
    std::lock_guard lock(m_formMutex);
    if (!m_fileData)
        m_fileData.emplace();
    m_fileData->push_back(std::move(entry));
}

void NetFormDataRequest::removeFilesWithKey(const std::string& key)
{
    std::lock_guard lock(m_formMutex);
    if (m_fileData)
        std::erase_if(*m_fileData, [&](const FileValue& entry) { return entry.key == key; });
}

void NetFormDataRequest::buildPostBody()
{
    // Without this guard a second call would append the whole body again.
    if (haveBuiltPostBody())
        return;
    auto values = postData();
    auto files = fileData();
    // An emptied list is still a form here: only lists never created fall back to the base build.
    if (!values && !files) {
        NetHTTPRequest::buildPostBody();
        return;
    }
    // Any file entry turns on disk streaming, even when every entry holds in-memory bytes.
    if (files && !files->empty())
        setShouldStreamPostDataFromDisk(true);
    if (postFormat() == NetPostFormatURLEncoded)
        buildURLEncodedPostBody();
    else
        buildMultipartFormDataPostBody();
    // The base build runs last, after the form parts have been appended.
    NetHTTPRequest::buildPostBody();
}

void NetFormDataRequest::buildURLEncodedPostBody()
{
    auto files = fileData();
    if (files && !files->empty()) {
        // The format change is stored, so a later copy of this request also posts multipart.
        setPostFormat(NetPostFormatMultipart);
        buildMultipartFormDataPostBody();
        return;
    }
    std::string charset = plat::TextEncoding::ianaNameForEncoding(stringEncoding()).value_or("utf-8");
    addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=" + charset);
    auto values = postData().value_or(std::vector<PostValue>());
    // Pairs are joined with '&' but not after the last, e.g. a=1 and b="x y" give a=1&b=x%20y.
    for (std::size_t i = 0; i < values.size(); ++i) {
        appendPostString(encodeURL(values[i].key) + "=" + encodeURL(values[i].value)
            + (i + 1 < values.size() ? "&" : ""));
    }
}

void NetFormDataRequest::buildMultipartFormDataPostBody()
{
    auto values = postData().value_or(std::vector<PostValue>());
    auto files = fileData().value_or(std::vector<FileValue>());
    // A fresh UUID makes the boundary unlikely to occur inside any part's bytes.
    std::string boundary = "0xKhTmLbOuNdArY-" + plat::newUUIDString();
    std::string charset = plat::TextEncoding::ianaNameForEncoding(stringEncoding()).value_or("utf-8");
    addRequestHeader("Content-Type", "multipart/form-data; charset=" + charset + "; boundary=" + boundary);

    // The separator carries a leading CRLF that ends the previous part's content; the opening
    // boundary has none.
    std::string separator = std::string(kCRLF) + "--" + boundary + kCRLF;
    appendPostString("--" + boundary + kCRLF);
    for (std::size_t i = 0; i < values.size(); ++i) {
        appendPostString("Content-Disposition: form-data; name=\"" + quotedPartName(values[i].key) + "\"" + kCRLF + kCRLF);
        appendPostString(values[i].value);
        // A separator follows a value only when another value or any file comes after it, so no
        // empty part appears before the closing line.
        if (i + 1 < values.size() || !files.empty())
            appendPostString(separator);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileValue& file = files[i];
        appendPostString("Content-Disposition: form-data; name=\"" + quotedPartName(file.key) + "\"; filename=\""
            + quotedPartName(file.fileName) + "\"" + kCRLF + "Content-Type: " + file.contentType + kCRLF + kCRLF);
        // A path's contents are streamed from disk; otherwise the stored bytes go in directly.
        if (auto* path = std::get_if<fs::path>(&file.data))
            appendPostDataFromFile(*path);
        else
            appendPostData(std::get<plat::Data>(file.data));
        if (i + 1 < files.size())
            appendPostString(separator);
    }
    // The closing delimiter is the boundary with a trailing "--".
    appendPostString(std::string(kCRLF) + "--" + boundary + "--" + kCRLF);
}

void NetFormDataRequest::appendPostString(const std::string& text)
{
    auto bytes = plat::TextEncoding::encode(text, stringEncoding());
    // Text that cannot be encoded in the request's encoding is dropped without a trace.
    if (!bytes)
        return;
    appendPostData(plat::Data(bytes->begin(), bytes->end()));
}

std::shared_ptr<NetFormDataRequest> NetFormDataRequest::copy() const
{
    // The static cast assumes the base copy's object is a NetFormDataRequest.
    auto twin = std::static_pointer_cast<NetFormDataRequest>(NetHTTPRequest::copy());
    twin->setPostData(postData());
    twin->setFileData(fileData());
    twin->setPostFormat(postFormat());
    twin->setStringEncoding(stringEncoding());
    twin->setRequestMethod(requestMethod());
    return twin;
}

std::optional<std::vector<NetFormDataRequest::PostValue>> NetFormDataRequest::postData() const
{
    std::lock_guard lock(m_formMutex);
    // Returns a copy so callers can iterate without holding the mutex.
    return m_postData;
}

void NetFormDataRequest::setPostData(std::optional<std::vector<PostValue>> values)
{
    std::lock_guard lock(m_formMutex);
    m_postData = std::move(values);
}

std::optional<std::vector<NetFormDataRequest::FileValue>> NetFormDataRequest::fileData() const
{
    std::lock_guard lock(m_formMutex);
    return m_fileData;
}

void NetFormDataRequest::setFileData(std::optional<std::vector<FileValue>> files)
{
    std::lock_guard lock(m_formMutex);
    m_fileData = std::move(files);
}

int NetFormDataRequest::postFormat() const
{
    std::lock_guard lock(m_formMutex);
    return m_postFormat;
}

void NetFormDataRequest::setPostFormat(int format)
{
    std::lock_guard lock(m_formMutex);
    m_postFormat = format;
}

unsigned NetFormDataRequest::stringEncoding() const
{
    std::lock_guard lock(m_formMutex);
    return m_stringEncoding;
}

void NetFormDataRequest::setStringEncoding(unsigned encoding)
{
    std::lock_guard lock(m_formMutex);
    m_stringEncoding = encoding;
}
