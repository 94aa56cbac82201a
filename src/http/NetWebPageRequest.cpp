/*
 * Fetches a web page or stylesheet and then the resources it references, so that references can be
 * rewritten to embedded or local copies. When the main response finishes, requestFinished parses
 * HTML or CSS according to Content-Type, collects the http and https references into
 * m_resourceList, and starts a NetNetworkQueue of child requests of the same class, each pointing
 * back through m_parentRequest. The children's results fill the list. When the queue's count drops
 * to 0, finishedFetchingExternalResources rewrites references as data: URIs or relative local
 * paths, stores the result on disk or as response data, and only then finishes the page. Children
 * forward events and byte counts to their parent, so nested stylesheets roll up to the top page.
 */
#include "src/http/NetWebPageRequest.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/TextEncoding.hpp"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {

// Parsing and rewriting of every page in the process take turns.
std::mutex& pageLock()
{
    // Created once on first use and never destroyed.
    static auto* lock = new std::mutex;
    return *lock;
}

std::string lowercased(std::string text)
{
    // Casts through unsigned char so tolower gets a valid argument for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Strips from both ends with the given predicate; a plain function pointer is taken, so isSpace
// and isQuote both fit.
std::string trimmed(std::string_view text, bool (*strip)(char))
{
    std::size_t start = 0, end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

std::string pathExtension(const std::string& reference)
{
    // Takes the last path component, so the query stays in the extension; e.g. 'a/b.ogv' gives
    // 'ogv' but 'a/clip.ogv?x=1' gives 'ogv?x=1'.
    std::string component = reference.substr(reference.rfind('/') == std::string::npos ? 0 : reference.rfind('/') + 1);
    auto dot = component.rfind('.');
    // A component without a dot has no extension and yields an empty string.
    return dot == std::string::npos ? std::string() : component.substr(dot + 1);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    // Searching resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again; e.g. replacing 'a' with 'aa' in 'aba' gives 'aabaa'.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

plat::Error pageError(std::int64_t code, std::string description, const std::optional<plat::Error>& underlying = std::nullopt)
{
    return netRequestError(code, std::move(description), underlying);
}

// Error codes passed to netRequestError for responses that cannot be read and responses that
// cannot be parsed.
constexpr std::int64_t kReadFailureCode = 100;
constexpr std::int64_t kParseFailureCode = 101;

}

NetWebPageRequest::NetWebPageRequest(std::optional<plat::URL> url)
    : NetHTTPRequest(std::move(url))
{
}

NetWebPageRequest::~NetWebPageRequest()
{
    // A page destroyed while its resources are still in flight cancels them.
    if (m_externalResourceQueue)
        m_externalResourceQueue->cancelAllOperations();
}

std::shared_ptr<NetWebPageRequest> NetWebPageRequest::requestWithURL(std::optional<plat::URL> url)
{
    return std::shared_ptr<NetWebPageRequest>(new NetWebPageRequest(std::move(url)));
}

std::shared_ptr<NetHTTPRequest> NetWebPageRequest::makeRequestOfSameClass(std::optional<plat::URL> url) const
{
    // Lets base-class code that makes a request of the same class produce a NetWebPageRequest.
    return requestWithURL(std::move(url));
}

// Each generated getter and setter reads or writes one field under m_pageMutex.
#define NET_PAGE_PROPERTY(Type, getter, Setter, field) \
    Type NetWebPageRequest::getter() const             \
    {                                                  \
        std::lock_guard lock(m_pageMutex);             \
        return field;                                  \
    }                                                  \
    void NetWebPageRequest::Setter(Type value)         \
    {                                                  \
        std::lock_guard lock(m_pageMutex);             \
        field = value;                                 \
    }
NET_PAGE_PROPERTY(int, urlReplacementMode, setUrlReplacementMode, m_urlReplacementMode)
NET_PAGE_PROPERTY(bool, shouldIgnoreExternalResourceErrors, setShouldIgnoreExternalResourceErrors,
    m_shouldIgnoreExternalResourceErrors)
#undef NET_PAGE_PROPERTY

int NetWebPageRequest::webContentType() const
{
    std::lock_guard lock(m_pageMutex);
    return m_webContentType;
}

std::shared_ptr<NetWebPageRequest> NetWebPageRequest::parentRequest() const
{
    std::lock_guard lock(m_pageMutex);
    return m_parentRequest;
}

std::shared_ptr<NetNetworkQueue> NetWebPageRequest::externalResourceQueue() const
{
    std::lock_guard lock(m_pageMutex);
    return m_externalResourceQueue;
}

// ---- finishing ----

void NetWebPageRequest::markAsFinished()
{
    // Without an error the operation ends only when the resources are in.
    if (error())
        NetHTTPRequest::markAsFinished();
}

void NetWebPageRequest::finishPlainly()
{
    // Finishes the base way: complete flag, then the finished notification, then marking the
    // operation finished; the base markAsFinished is called directly because this class's override
    // does nothing without an error.
    setComplete(true);
    NetHTTPRequest::requestFinished();
    NetHTTPRequest::markAsFinished();
}

void NetWebPageRequest::requestFinished()
{
    // Marked not complete until finishPlainly runs, which happens only after parsing and any
    // fetching end.
    setComplete(false);
    // When mainRequest() is set or the response came from the cache, nothing is parsed and the
    // request finishes at once.
    if (mainRequest() || didUseCachedResponse()) {
        finishPlainly();
        return;
    }
    {
        std::lock_guard lock(m_pageMutex);
        m_webContentType = NetWebContentNotParsed;
    }
    auto headers = responseHeaders();
    // Content-Type is compared lowercased and without parameters; e.g. 'Text/HTML; charset=utf-8'
    // becomes 'text/html'.
    std::string type = headers ? lowercased(headers->value("Content-Type").value_or("")) : std::string();
    type = type.substr(0, type.find(';'));
    // Any other type, or a response without headers, finishes without fetching anything.
    if (type == "text/html" || type == "text/xhtml" || type == "text/xhtml+xml" || type == "application/xhtml+xml")
        parseAsHTML();
    else if (type == "text/css")
        parseAsCSS();
    else
        finishPlainly();
}

// ---- reading references ----

std::vector<std::string> NetWebPageRequest::CSSURLsFromString(std::string_view text)
{
    std::vector<std::string> found;
    // The lowercased copy has the same length as the text, so offsets found in it index the
    // original.
    std::string lower = lowercased(std::string(text));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t open = lower.find("url(", at);
        if (open == std::string::npos)
            break;
        std::size_t start = open + 4;
        // Whitespace after 'url(' is skipped before the closing parenthesis is looked for.
        while (start < text.size() && isSpace(text[start]))
            ++start;
        std::size_t close = text.find(')', start);
        // Without a ')' the reference runs to the end of the text.
        std::size_t end = close == std::string::npos ? text.size() : close;
        // An empty 'url()' stops the scan entirely, so later references in the same text are not
        // collected.
        if (end == start)
            break;
        std::string reference = trimmed(text.substr(start, end - start), isSpace);
        // Outer spaces, then quotes, then spaces inside the quotes are removed; e.g. url( "a.png
        // ") gives a.png.
        reference = trimmed(reference, isQuote);
        found.push_back(trimmed(reference, isSpace));
        // Resuming at the ')' keeps the scan moving forward.
        at = end;
    }
    return found;
}

void NetWebPageRequest::addURLToFetch(std::string reference)
{
    reference = trimmed(reference, isSpace);
    // References under 5 characters are dropped, and so are data: URIs, which already carry their
    // content.
    if (reference.size() < 5 || lowercased(reference.substr(0, 5)) == "data:")
        return;
    auto page = url();
    // Relative references resolve against the page's own URL; without a page URL nothing is added.
    auto resolved = page ? plat::URL::create(reference, *page) : std::nullopt;
    if (!resolved)
        return;
    // Only web resources are fetched: a page must not make the engine read
    // local files or follow other schemes.
    std::string scheme = lowercased(resolved->scheme());
    if (scheme != "http" && scheme != "https")
        return;
    std::lock_guard lock(m_pageMutex);
    // Keyed by the reference as written, not the resolved URL, because rewriting later searches
    // the page text for that exact string; try_emplace keeps one entry for duplicates.
    m_resourceList.try_emplace(reference);
}

bool NetWebPageRequest::readResourceURLs()
{
    plat::HTMLTree::XPathFailure failure {};
    auto nodes = m_document->evaluateXPath(kResourceXPath, &failure);
    if (!nodes) {
        failWithError(pageError(kParseFailureCode, failure == plat::HTMLTree::XPathFailure::Context ? "Error: unable to create new XPath context" : "Error: unable to evaluate XPath expression!"));
        return false;
    }
    for (auto node = nodes->rbegin(); node != nodes->rend(); ++node) {
        std::string parent = lowercased(node->parentName());
        std::string name = lowercased(node->name());
        std::string value = node->content();
        if (parent == "link") {
            // A link's reference is fetched only for rel="stylesheet".
            if (lowercased(node->parentAttribute("rel").value_or("")) == "stylesheet")
                addURLToFetch(value);
        } else if (name == "style") {
            // A style element's text is scanned for CSS url() references.
            for (auto& reference : CSSURLsFromString(value))
                addURLToFetch(reference);
        } else if (parent == "source" || parent == "audio") {
            std::string extension = lowercased(pathExtension(value));
            // Sources ending in ogg, ogv or webm are skipped; other media references are fetched.
            if (extension != "ogg" && extension != "ogv" && extension != "webm")
                addURLToFetch(value);
        } else if (parent != "a") {
            addURLToFetch(value);
        }
    }
    return true;
}

void NetWebPageRequest::parseAsHTML()
{
    {
        std::lock_guard lock(m_pageMutex);
        m_webContentType = NetWebContentHTML;
    }
    bool failed = false;
    bool nothingToFetch = false;
    {
        // pageLock is held across reading, parsing and walking the tree, so only one page in the
        // process parses at a time.
        std::lock_guard parsing(pageLock());
        std::optional<plat::Data> bytes;
        // With a download destination the body is on disk and is read from that file; otherwise it
        // comes from memory.
        if (auto path = downloadDestinationPath())
            bytes = plat::readFile(*path);
        else
            bytes = responseData();
        auto encoding = plat::xmlEncodingNameForStringEncoding(responseEncoding());
        // Missing bytes are passed to the parser as an empty view.
        std::string_view view = bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
                                      : std::string_view();
        m_document = plat::HTMLTree::parse(view, encoding);
        if (!m_document) {
            failWithError(pageError(kParseFailureCode, "Error: unable to parse reponse XML"));
            // The return releases pageLock with its scope and leaves m_document empty.
            return;
        }
        {
            std::lock_guard lock(m_pageMutex);
            // Cleared so a page parsed again starts with no resources.
            m_resourceList.clear();
        }
        failed = !readResourceURLs();
        {
            std::lock_guard lock(m_pageMutex);
            nothingToFetch = m_resourceList.empty();
        }
        if (failed || nothingToFetch)
            m_document.reset();
    }
    // The error for a failed XPath query was already reported by readResourceURLs.
    if (failed)
        return;
    if (nothingToFetch)
        finishPlainly();
    else
        fetchResources();
}

std::optional<std::string> NetWebPageRequest::readResponseText(std::optional<plat::Error>* readError) const
{
    // A file on disk is decoded with the response encoding; a failed read fills readError and
    // returns nothing.
    if (auto path = downloadDestinationPath()) {
        plat::Error error;
        auto bytes = plat::readFile(*path, &error);
        if (!bytes) {
            *readError = error;
            return std::nullopt;
        }
        return plat::TextEncoding::decode(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), responseEncoding());
    }
    return responseString();
}

void NetWebPageRequest::parseAsCSS()
{
    {
        std::lock_guard lock(m_pageMutex);
        m_webContentType = NetWebContentCSS;
    }
    std::optional<plat::Error> readError;
    auto text = readResponseText(&readError);
    // An empty stylesheet is treated as unreadable too, and readError is empty unless the file
    // read failed.
    if (!text || text->empty()) {
        failWithError(pageError(kReadFailureCode, "Unable to read HTML string from response", readError));
        return;
    }
    {
        std::lock_guard lock(m_pageMutex);
        m_resourceList.clear();
    }
    for (auto& reference : CSSURLsFromString(*text))
        addURLToFetch(reference);
    bool nothingToFetch;
    {
        std::lock_guard lock(m_pageMutex);
        nothingToFetch = m_resourceList.empty();
    }
    if (nothingToFetch)
        finishPlainly();
    else
        fetchResources();
}

// ---- fetching ----

fs::path NetWebPageRequest::cachePathForRequest(NetHTTPRequest& child)
{
    // The download cache's path is preferred; otherwise the file goes in the caches directory,
    // named by an MD5 hex of the child's absolute URL plus '.html', whatever the resource type.
    if (auto* cache = downloadCache())
        if (auto path = cache->pathToStoreCachedResponseDataForRequest(child))
            return *path;
    return plat::cachesDirectory() / (plat::md5Hex(child.url()->absoluteString(), true) + ".html");
}

void NetWebPageRequest::fetchResources()
{
    auto self = std::static_pointer_cast<NetWebPageRequest>(shared_from_this());
    std::weak_ptr<NetWebPageRequest> weakSelf = self;
    auto resources = NetNetworkQueue::queue();
    resources->setDelegate(std::static_pointer_cast<NetHTTPRequestDelegate>(self));
    // The queue's cancel-on-failure flag takes the value of shouldIgnoreExternalResourceErrors;
    // externalResourceFetchFailed reads that same flag to decide whether the page fails.
    resources->setShouldCancelAllRequestsOnFailure(shouldIgnoreExternalResourceErrors());
    resources->setShowAccurateProgress(showAccurateProgress());
    // Queue callbacks capture the page weakly and do nothing once it is gone.
    resources->setQueueDidFinishCallback([weakSelf](NetNetworkQueue&) {
        if (auto page = weakSelf.lock())
            page->finishedFetchingExternalResources();
    });
    resources->setRequestDidFinishCallback([weakSelf](NetHTTPRequest& child) {
        if (auto page = weakSelf.lock())
            page->externalResourceFetchSucceeded(child);
    });
    resources->setRequestDidFailCallback([weakSelf](NetHTTPRequest& child) {
        if (auto page = weakSelf.lock())
            page->externalResourceFetchFailed(child);
    });
    std::shared_ptr<NetNetworkQueue> previous;
    std::vector<std::string> keys;
    {
        std::lock_guard lock(m_pageMutex);
        // The new queue replaces any earlier one under the lock, and the earlier one is cancelled
        // after the lock is released.
        previous = std::exchange(m_externalResourceQueue, resources);
        // Keys are copied out so the children are created without holding m_pageMutex.
        for (auto& [key, resource] : m_resourceList)
            keys.push_back(key);
    }
    if (previous)
        previous->cancelAllOperations();

    // References are only listed once url() has resolved them, so url() is set whenever there are
    // keys to fetch.
    auto page = *url();
    for (auto& key : keys) {
        auto child = requestWithURL(plat::URL::create(key, page));
        child->setRequestHeaders(requestHeaders());
        child->setDownloadCache(downloadCache());
        child->setCachePolicy(cachePolicy());
        child->setCacheStoragePolicy(cacheStoragePolicy());
        // The key is stored under 'Path' so externalResourceFetchSucceeded can find this child's
        // entry.
        child->setUserInfo(plat::Dictionary { { "Path", plat::Value(key) } });
        {
            // Child fields are set under the child's own mutex, not the page's.
            std::lock_guard lock(child->m_pageMutex);
            child->m_parentRequest = self;
            // Children take the page's replacement mode, so a fetched stylesheet rewrites its own
            // references the same way.
            child->m_urlReplacementMode = urlReplacementMode();
        }
        child->setShouldResetDownloadProgress(false);
        // The page is each child's delegate and progress delegate, which is how child events reach
        // eventTarget and child byte counts reach the parent chain.
        child->setDelegate(std::static_pointer_cast<NetHTTPRequestDelegate>(self));
        child->setUploadProgressDelegate(std::static_pointer_cast<NetProgressDelegate>(self));
        child->setDownloadProgressDelegate(std::static_pointer_cast<NetProgressDelegate>(self));
        // Children are saved to disk only when the page is.
        if (downloadDestinationPath())
            child->setDownloadDestinationPath(cachePathForRequest(*child));
        resources->addOperation(child);
    }
    // Starting only after every child is added lets the queue put a HEAD ahead of each GET when
    // accurate progress is on.
    resources->go();
}

void NetWebPageRequest::externalResourceFetchSucceeded(NetHTTPRequest& child)
{
    // Children without a 'Path' string are ignored.
    auto key = child.userInfo().get("Path").stringValue();
    if (!key)
        return;
    auto headers = child.responseHeaders();
    Resource collected;
    // A missing Content-Type is recorded as application/octet-stream.
    collected.contentType = headers && headers->value("Content-Type") ? *headers->value("Content-Type")
                                                                      : std::string("application/octet-stream");
    // A page saved to disk records the child's file path; otherwise the child's bytes are kept in
    // memory.
    if (downloadDestinationPath())
        collected.dataPath = child.downloadDestinationPath();
    else
        collected.data = child.responseData();
    std::lock_guard lock(m_pageMutex);
    // Only keys already in the list are filled; an unknown key adds nothing.
    if (auto found = m_resourceList.find(*key); found != m_resourceList.end())
        found->second = std::move(collected);
}

void NetWebPageRequest::externalResourceFetchFailed(NetHTTPRequest& child)
{
    auto resources = externalResourceQueue();
    // A failed child fails the page only when the queue's cancel-on-failure flag is set and the
    // child carries an error.
    if (resources && resources->shouldCancelAllRequestsOnFailure() && child.error())
        failWithError(*child.error());
}

// ---- rewriting ----

std::string NetWebPageRequest::relativePathTo(const std::optional<fs::path>& target, const std::optional<fs::path>& fromPath)
{
    // Returns empty when either path is missing, or when every component of fromPath matches or
    // lies past the end of target.
    if (!target || !fromPath)
        return {};
    std::vector<fs::path> to(target->begin(), target->end());
    std::vector<fs::path> from(fromPath->begin(), fromPath->end());
    // At the first differing index i it adds one '..' for each fromPath component after i, then
    // target's components from i on; e.g. target /c/res/a.css from /c/page.html differs at
    // 'page.html' and gives 'res/a.css'.
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (i >= to.size() || from[i] == to[i])
            continue;
        fs::path result;
        for (std::size_t up = i + 1; up < from.size(); ++up)
            result /= "..";
        for (std::size_t down = i; down < to.size(); ++down)
            result /= to[down];
        return result.generic_string();
    }
    return {};
}

std::optional<std::string> NetWebPageRequest::contentForExternalURL(const std::string& key) const
{
    Resource resource;
    int mode;
    {
        std::lock_guard lock(m_pageMutex);
        auto found = m_resourceList.find(key);
        if (found != m_resourceList.end())
            resource = found->second;
        mode = m_urlReplacementMode;
    }
    if (mode == NetURLReplacementLocalPath) {
        // A reference with no file to point at keeps its address rather
        // than being blanked: the saved page still names what it used.
        std::string relative = relativePathTo(resource.dataPath, downloadDestinationPath());
        // An empty relative path means there is no local file to point at, and the caller leaves
        // the reference as it is.
        if (relative.empty())
            return std::nullopt;
        return relative;
    }
    // Data-URI mode reads the child's file if it was saved to disk, and its in-memory bytes
    // otherwise.
    std::optional<plat::Data> bytes;
    if (resource.dataPath)
        bytes = plat::readFile(*resource.dataPath);
    else
        bytes = resource.data;
    // Without bytes or a content type the reference is left unchanged.
    if (!bytes || !resource.contentType)
        return std::nullopt;
    // E.g. a resource fetched with Content-Type image/png becomes 'data:image/png;base64,'
    // followed by its encoded bytes.
    return "data:" + *resource.contentType + ";base64," + base64forData(*bytes);
}

bool NetWebPageRequest::updateResourceURLs()
{
    plat::HTMLTree::XPathFailure failure {};
    // Called with pageLock held; the query is the same one readResourceURLs ran, so the nodes
    // match those whose references were collected.
    auto nodes = m_document->evaluateXPath(kResourceXPath, &failure);
    if (!nodes) {
        failWithError(pageError(kParseFailureCode, failure == plat::HTMLTree::XPathFailure::Context ? "Error: unable to create new XPath context" : "Error: unable to evaluate XPath expression!"));
        return false;
    }
    int mode = urlReplacementMode();
    auto page = *url();
    for (auto node = nodes->rbegin(); node != nodes->rend(); ++node) {
        std::string parent = lowercased(node->parentName());
        std::string name = lowercased(node->name());
        std::string value = node->content();
        if (name == "style") {
            std::string rewritten = value;
            for (auto& reference : CSSURLsFromString(value)) {
                // Each reference is replaced everywhere it appears, in a copy of the style text;
                // the node is written only if something changed.
                if (value.find(reference) == std::string::npos)
                    continue;
                if (auto replacement = contentForExternalURL(reference))
                    replaceAll(rewritten, reference, *replacement);
            }
            if (rewritten != value)
                node->setContent(rewritten);
        } else if (mode == NetURLReplacementLocalPath && parent == "a") {
            if (auto absolute = plat::URL::create(trimmed(value, isSpace), page))
                node->setContent(absolute->absoluteString());
        } else if (auto replacement = contentForExternalURL(trimmed(value, isSpace))) {
            node->setContent(*replacement);
        }
    }
    return true;
}

void NetWebPageRequest::releaseDocument()
{
    // Dropped under pageLock because all tree work in the process is serialised by that lock.
    std::lock_guard parsing(pageLock());
    m_document.reset();
}

void NetWebPageRequest::finishedFetchingExternalResources()
{
    // A page that failed meanwhile (a resource, a cancel) has reported.
    if (error()) {
        releaseDocument();
        return;
    }
    int mode = urlReplacementMode();
    int content = webContentType();
    // With no replacement mode the fetched resources are not written into the page, which simply
    // finishes.
    if (mode == NetURLReplacementNone) {
        releaseDocument();
    } else if (content == NetWebContentCSS) {
        std::optional<plat::Error> readError;
        auto text = readResponseText(&readError);
        if (!text) {
            failWithError(pageError(kParseFailureCode, "Error: unable to read response CSS from disk", readError));
            return;
        }
        std::vector<std::string> keys;
        {
            std::lock_guard lock(m_pageMutex);
            for (auto& [key, resource] : m_resourceList)
                keys.push_back(key);
        }
        // Each listed reference found in the stylesheet text is replaced with its data URI or
        // relative path.
        for (auto& key : keys) {
            if (text->find(key) == std::string::npos)
                continue;
            if (auto replacement = contentForExternalURL(key))
                replaceAll(*text, key, *replacement);
        }
        // Encoded back with the response encoding; if encoding fails, the request fails in both
        // branches.
        auto encoded = plat::TextEncoding::encode(*text, responseEncoding());
        if (auto path = downloadDestinationPath()) {
            // Written atomically, so the downloaded file is replaced as a whole.
            if (!encoded || !plat::writeFileAtomically(*path, *encoded)) {
                failWithError(pageError(kParseFailureCode, "Error: unable to write response CSS to disk"));
                return;
            }
        } else if (encoded) {
            setRawResponseData(plat::Data(encoded->begin(), encoded->end()));
        } else {
            failWithError(pageError(kParseFailureCode, "Error: unable to write response CSS to disk"));
            return;
        }
    } else if (content == NetWebContentHTML) {
        std::optional<std::string> saved;
        {
            std::lock_guard parsing(pageLock());
            // Rewriting and serialising happen under pageLock, and the tree is dropped either way.
            if (m_document && updateResourceURLs())
                saved = m_document->serializeWithoutDeclaration();
            m_document.reset();
        }
        // updateResourceURLs may already have failed the request, in which case no second error is
        // reported.
        if (error())
            return;
        if (!saved) {
            failWithError(pageError(kParseFailureCode, "Error: unable to parse reponse XML"));
            return;
        }
        if (auto path = downloadDestinationPath()) {
            plat::Error writeError;
            if (!plat::writeFileAtomically(*path, *saved, &writeError)) {
                failWithError(netRequestError(NetFileManagementError,
                    "Failed to move file from '" + path->string() + "' to '" + path->string() + "'", writeError));
                return;
            }
        } else {
            setRawResponseData(plat::Data(saved->begin(), saved->end()));
        }
    }

    // Only the top page sets its download indicator to full; children's progress is rolled into
    // their parent.
    if (!parentRequest()) {
        if (auto indicator = downloadProgressDelegate())
            indicator->setProgress(1.0f);
    }
    if (auto headers = responseHeaders()) {
        // The stored body is now the rewritten text, so the Content-Encoding header is removed
        // from the response headers.
        headers->remove("Content-Encoding");
        setResponseHeaders(*headers);
    }
    // Only rewritten pages are stored in the download cache here, for secondsToCache seconds.
    if (mode == NetURLReplacementDataURI || mode == NetURLReplacementLocalPath)
        if (auto* cache = downloadCache())
            cache->storeResponseForRequest(*this, secondsToCache());
    // Finishing comes last, after the body and headers are final.
    finishPlainly();
}

// ---- what children tell their page ----

std::shared_ptr<NetHTTPRequestDelegate> NetWebPageRequest::eventTarget() const
{
    // Events from children go to the parent page when there is one, otherwise to this request's
    // delegate, so nested resources report to the top page's delegate.
    if (auto parent = parentRequest())
        return parent;
    return delegate();
}

bool NetWebPageRequest::requestStarted(NetHTTPRequest& request)
{
    auto target = eventTarget();
    // Without a target the event is reported as not handled.
    return target && target->requestStarted(request);
}

bool NetWebPageRequest::requestDidReceiveResponseHeaders(NetHTTPRequest& request, const plat::Dictionary& headers)
{
    auto target = eventTarget();
    return target && target->requestDidReceiveResponseHeaders(request, headers);
}

bool NetWebPageRequest::requestWillRedirectToURL(NetHTTPRequest& request, const plat::URL& target)
{
    auto to = eventTarget();
    return to && to->requestWillRedirectToURL(request, target);
}

bool NetWebPageRequest::requestFinished(NetHTTPRequest& request)
{
    auto target = eventTarget();
    return target && target->requestFinished(request);
}

bool NetWebPageRequest::requestFailed(NetHTTPRequest& request)
{
    auto target = eventTarget();
    return target && target->requestFailed(request);
}

bool NetWebPageRequest::requestDidReceiveData(NetHTTPRequest& request, const plat::Data& data)
{
    auto target = eventTarget();
    return target && target->requestDidReceiveData(request, data);
}

bool NetWebPageRequest::authenticationNeededForRequest(NetHTTPRequest& request)
{
    auto target = eventTarget();
    return target && target->authenticationNeededForRequest(request);
}

bool NetWebPageRequest::proxyAuthenticationNeededForRequest(NetHTTPRequest& request)
{
    auto target = eventTarget();
    return target && target->proxyAuthenticationNeededForRequest(request);
}

bool NetWebPageRequest::confirmsRedirects() const
{
    auto target = eventTarget();
    return target && target->confirmsRedirects();
}

bool NetWebPageRequest::takesReceivedData() const
{
    auto target = eventTarget();
    return target && target->takesReceivedData();
}

bool NetWebPageRequest::requestDidReceiveBytes(NetHTTPRequest& request, std::int64_t bytes)
{
    // Byte counts climb the parent chain to the top page, whose own progress delegate receives
    // them.
    if (auto parent = parentRequest())
        return parent->requestDidReceiveBytes(request, bytes);
    auto indicator = downloadProgressDelegate();
    return indicator && indicator->requestDidReceiveBytes(request, bytes);
}

bool NetWebPageRequest::requestDidSendBytes(NetHTTPRequest& request, std::int64_t bytes)
{
    if (auto parent = parentRequest())
        return parent->requestDidSendBytes(request, bytes);
    auto indicator = uploadProgressDelegate();
    return indicator && indicator->requestDidSendBytes(request, bytes);
}

bool NetWebPageRequest::requestIncrementDownloadSizeBy(NetHTTPRequest& request, std::int64_t amount)
{
    if (auto parent = parentRequest())
        return parent->requestIncrementDownloadSizeBy(request, amount);
    auto indicator = downloadProgressDelegate();
    return indicator && indicator->requestIncrementDownloadSizeBy(request, amount);
}

bool NetWebPageRequest::requestIncrementUploadSizeBy(NetHTTPRequest& request, std::int64_t amount)
{
    if (auto parent = parentRequest())
        return parent->requestIncrementUploadSizeBy(request, amount);
    auto indicator = uploadProgressDelegate();
    return indicator && indicator->requestIncrementUploadSizeBy(request, amount);
}
