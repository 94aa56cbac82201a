#pragma once

#include "platform/core/HTMLTree.hpp"
#include "src/http/NetHTTPRequest.hpp"
#include "src/http/NetNetworkQueue.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum NetWebContentType : int {
    NetWebContentNotParsed = 0,
    NetWebContentHTML = 1,
    NetWebContentCSS = 2,
};

enum NetURLReplacementMode : int {
    NetURLReplacementNone = 0,
    NetURLReplacementDataURI = 1,
    NetURLReplacementLocalPath = 2,
};

// A web page with what it needs to be shown: stylesheets, scripts, images,
// frames and media are fetched by child requests of this class (so
// stylesheets and frames are followed in turn) through a queue of its own,
// and the page can be rewritten to work offline, each reference replaced
// by a data: URI or by a relative path to the file downloaded. HTML is read
// with libxml2's HTML parser and XPath, CSS scanned for url(...).
// A child's events reach the top page's delegate and progress delegates.
class NetWebPageRequest : public NetHTTPRequest, public NetHTTPRequestDelegate, public NetProgressDelegate {
public:
    // The references a page is searched for.
    static constexpr const char* kResourceXPath = "//link/@href|//a/@href|//script/@src|//img/@src|//frame/@src|"
                                                  "//iframe/@src|//style|//*/@style|//source/@src|//video/@poster|"
                                                  "//audio/@src";

    static std::shared_ptr<NetWebPageRequest> requestWithURL(std::optional<plat::URL> url);
    ~NetWebPageRequest() override;

    int urlReplacementMode() const;
    void setUrlReplacementMode(int mode);
    // When set (the default) one failing resource fails the page.
    bool shouldIgnoreExternalResourceErrors() const;
    void setShouldIgnoreExternalResourceErrors(bool fails);
    int webContentType() const;
    std::shared_ptr<NetWebPageRequest> parentRequest() const;
    std::shared_ptr<NetNetworkQueue> externalResourceQueue() const;

    // Every url(...) reference of a stylesheet's text, in order; an empty
    // url() ends the scan.
    static std::vector<std::string> CSSURLsFromString(std::string_view text);
    // The path from the folder of `fromPath` to `target` ("res/x.css",
    // "../res/x.css"); empty when there is no target or no difference.
    static std::string relativePathTo(const std::optional<std::filesystem::path>& target,
        const std::optional<std::filesystem::path>& fromPath);

    // Children tell their page; the page tells its parent, or its own
    // delegate and progress delegates at the top.
    bool requestStarted(NetHTTPRequest& request) override;
    bool requestDidReceiveResponseHeaders(NetHTTPRequest& request, const plat::Dictionary& headers) override;
    bool requestWillRedirectToURL(NetHTTPRequest& request, const plat::URL& url) override;
    bool requestFinished(NetHTTPRequest& request) override;
    bool requestFailed(NetHTTPRequest& request) override;
    bool requestDidReceiveData(NetHTTPRequest& request, const plat::Data& data) override;
    bool authenticationNeededForRequest(NetHTTPRequest& request) override;
    bool proxyAuthenticationNeededForRequest(NetHTTPRequest& request) override;
    bool confirmsRedirects() const override;
    bool takesReceivedData() const override;
    bool requestDidReceiveBytes(NetHTTPRequest& request, std::int64_t bytes) override;
    bool requestDidSendBytes(NetHTTPRequest& request, std::int64_t bytes) override;
    bool requestIncrementDownloadSizeBy(NetHTTPRequest& request, std::int64_t amount) override;
    bool requestIncrementUploadSizeBy(NetHTTPRequest& request, std::int64_t amount) override;

protected:
    explicit NetWebPageRequest(std::optional<plat::URL> url);
    void requestFinished() override;
    void markAsFinished() override;
    std::shared_ptr<NetHTTPRequest> makeRequestOfSameClass(std::optional<plat::URL> url) const override;

private:
    struct Resource {
        std::optional<std::string> contentType;
        std::optional<std::filesystem::path> dataPath;
        std::optional<plat::Data> data;
    };

    void finishPlainly();
    void parseAsHTML();
    void parseAsCSS();
    std::optional<std::string> readResponseText(std::optional<plat::Error>* readError) const;
    bool readResourceURLs();
    bool updateResourceURLs();
    void addURLToFetch(std::string reference);
    void fetchResources();
    void externalResourceFetchSucceeded(NetHTTPRequest& child);
    void externalResourceFetchFailed(NetHTTPRequest& child);
    void finishedFetchingExternalResources();
    void releaseDocument();
    std::optional<std::string> contentForExternalURL(const std::string& key) const;
    std::filesystem::path cachePathForRequest(NetHTTPRequest& child);
    // The party a child's event goes on to: the parent page, or at the top
    // this page's own delegate.
    std::shared_ptr<NetHTTPRequestDelegate> eventTarget() const;

    mutable std::mutex m_pageMutex;
    std::shared_ptr<NetNetworkQueue> m_externalResourceQueue;
    std::map<std::string, Resource> m_resourceList;
    std::unique_ptr<plat::HTMLTree> m_document;
    int m_webContentType { NetWebContentNotParsed };
    std::shared_ptr<NetWebPageRequest> m_parentRequest;
    int m_urlReplacementMode { NetURLReplacementNone };
    bool m_shouldIgnoreExternalResourceErrors { true };
};
