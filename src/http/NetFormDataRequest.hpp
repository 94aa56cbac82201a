#pragma once

#include "src/http/NetHTTPRequest.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum NetPostFormat : int {
    NetPostFormatMultipart = 0,
    NetPostFormatURLEncoded = 1,
};

// A request that posts an HTML form: named text values and named files or
// blobs, sent URL-encoded or as multipart/form-data. Files always force
// multipart and are streamed into the body from disk.
class NetFormDataRequest : public NetHTTPRequest {
public:
    struct PostValue {
        std::string key;
        std::string value;
    };
    // `data` is a path whose contents are streamed, or the bytes themselves.
    struct FileValue {
        std::string key;
        std::string fileName;
        std::string contentType;
        std::variant<std::filesystem::path, plat::Data> data;
    };

    static std::shared_ptr<NetFormDataRequest> requestWithURL(std::optional<plat::URL> url);

    // Text in the request's encoding with every byte outside letters, digits,
    // '-', '.' and '_' percent-escaped; empty when it cannot be encoded.
    std::string encodeURL(const std::string& text) const;

    // Duplicate keys are all sent, in order; set... first drops the entries
    // with the same key.
    void addPostValue(const std::string& value, const std::string& key);
    void setPostValue(const std::string& value, const std::string& key);

    // A missing file or a directory fails the request at once (code 6).
    void addFile(const std::filesystem::path& path, const std::string& key);
    void addFile(const std::filesystem::path& path, const std::optional<std::string>& fileName,
        const std::optional<std::string>& contentType, const std::string& key);
    void setFile(const std::filesystem::path& path, const std::string& key);
    void setFile(const std::filesystem::path& path, const std::optional<std::string>& fileName,
        const std::optional<std::string>& contentType, const std::string& key);

    void addData(const plat::Data& data, const std::string& key);
    void addData(const plat::Data& data, const std::optional<std::string>& fileName,
        const std::optional<std::string>& contentType, const std::string& key);
    void setData(const plat::Data& data, const std::string& key);
    void setData(const plat::Data& data, const std::optional<std::string>& fileName,
        const std::optional<std::string>& contentType, const std::string& key);

    // The base copy with this form's fields, format, encoding and method.
    std::shared_ptr<NetFormDataRequest> copy() const;

    std::optional<std::vector<PostValue>> postData() const;
    void setPostData(std::optional<std::vector<PostValue>> values);
    std::optional<std::vector<FileValue>> fileData() const;
    void setFileData(std::optional<std::vector<FileValue>> files);
    int postFormat() const;
    void setPostFormat(int format);
    unsigned stringEncoding() const;
    void setStringEncoding(unsigned encoding);

protected:
    explicit NetFormDataRequest(std::optional<plat::URL> url);
    void buildPostBody() override;
    std::shared_ptr<NetHTTPRequest> makeRequestOfSameClass(std::optional<plat::URL> url) const override;

private:
    void addFileEntry(FileValue entry);
    void removeFilesWithKey(const std::string& key);
    void buildMultipartFormDataPostBody();
    void buildURLEncodedPostBody();
    void appendPostString(const std::string& text);

    mutable std::mutex m_formMutex;
    std::optional<std::vector<PostValue>> m_postData;
    std::optional<std::vector<FileValue>> m_fileData;
    int m_postFormat { NetPostFormatURLEncoded };
    unsigned m_stringEncoding { 4 };
};
