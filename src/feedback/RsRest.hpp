#pragma once

// The feedback client's small REST layer. A model class names, at class
// level, where its service lives and who hears its replies; each request is
// an operation of one shared queue (three at a time, in order) that runs one
// URL connection on the main run loop and hands every outcome to the class's
// reply delegate with the caller's opaque object.

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLRequest.hpp"

#include "platform/core/RunLoop.hpp"

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class RsRequestOperation;

// Every callback comes on the main thread; all are optional.
class RsResponseDelegate {
public:
    virtual ~RsResponseDelegate() = default;
    virtual void restConnectionDidReturnResource(plat::URLConnection*, const plat::Value& resource, const std::any& object) { }
    virtual void restConnectionDidFailWithError(plat::URLConnection*, const plat::Error& error, const std::any& object) { }
    virtual void restConnectionDidReceiveResponse(plat::URLConnection*, const plat::URLResponse& response, const std::any& object) { }
    // A status outside 200...400. Answer true to take it: the connection is
    // then cancelled and the body never read. False lets the body load.
    virtual bool restConnectionDidReceiveError(plat::URLConnection*, const plat::Error&, const plat::URLResponse&, const std::any&)
    {
        return false;
    }
    virtual void restConnectionDidReceiveParseError(plat::URLConnection*, const plat::Error& error, const std::string& responseBody,
        const std::any& object)
    {
    }
};

enum class RsRequestMethod {
    Get = 0,
    Post = 1,
    Put = 2,
    Delete = 3
};

using RsBody = std::variant<std::monostate, plat::Dictionary, std::string, plat::Data>;

// A class's attributes, and (merged with the caller's) a request's options.
struct RsOptions {
    // Not owned: a reply delegate lives as long as its model class.
    RsResponseDelegate* delegate { nullptr };
    std::optional<plat::URL> baseURL;
    plat::Dictionary headers;
    std::optional<std::pair<std::string, std::string>> basicAuth;
    // Kept but not consulted: every request uses JSON.
    int format { 0 };
    plat::Dictionary defaultParams;
    // Per request only.
    plat::Dictionary params;
    RsBody body;
};

// The one formatter: JSON through the feedback client's parser.
struct RsFormatJSON {
    static const char* extension() { return "json"; }
    static const char* mimeType() { return "application/json"; }
    // Fails for text that is not UTF-8 and for anything that is not an
    // object or an array; the error is the parser's last.
    static std::optional<plat::Value> decode(const plat::Data& data, plat::Error* error);
    static std::optional<std::string> encode(const plat::Value& value);
};

// Class attributes, one set per class name; a subclass has its own.
class RsRestModel {
public:
    static RsOptions& classAttributes(const std::string& className);
    static void setDelegate(const std::string& className, RsResponseDelegate* delegate) { classAttributes(className).delegate = delegate; }
    static void setBaseURL(const std::string& className, std::optional<plat::URL> url) { classAttributes(className).baseURL = std::move(url); }
    static void setHeaders(const std::string& className, plat::Dictionary headers) { classAttributes(className).headers = std::move(headers); }
    static void setBasicAuth(const std::string& className, std::string username, std::string password)
    {
        classAttributes(className).basicAuth = std::make_pair(std::move(username), std::move(password));
    }
    static void setDefaultParams(const std::string& className, plat::Dictionary params) { classAttributes(className).defaultParams = std::move(params); }

    // The class's attributes under the caller's: the caller's headers replace
    // the class's, the default parameters go under the caller's.
    static RsOptions mergedOptions(const std::string& className, const RsOptions& options);

    static std::shared_ptr<RsRequestOperation> getPath(const std::string& className, std::string path, const RsOptions& options, std::any object);
    static std::shared_ptr<RsRequestOperation> postPath(const std::string& className, std::string path, const RsOptions& options, std::any object);
    static std::shared_ptr<RsRequestOperation> putPath(const std::string& className, std::string path, const RsOptions& options, std::any object);
    static std::shared_ptr<RsRequestOperation> deletePath(const std::string& className, std::string path, const RsOptions& options, std::any object);
    static std::shared_ptr<RsRequestOperation> requestWithMethod(RsRequestMethod method, const std::string& className, std::string path,
        const RsOptions& options, std::any object);
};

class RsRequestOperation : public plat::URLConnectionDelegate, public std::enable_shared_from_this<RsRequestOperation> {
public:
    // Made and added to the shared queue.
    static std::shared_ptr<RsRequestOperation> requestWithMethod(RsRequestMethod method, std::string path, RsOptions options, std::any object);
    RsRequestOperation(RsRequestMethod method, std::string path, RsOptions options, std::any object);

    // Main thread; from elsewhere it is moved there.
    void start();
    void cancel();
    bool isExecuting() const { return m_isExecuting; }
    bool isFinished() const { return m_isFinished; }
    bool isCancelled() const { return m_isCancelled; }

    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    const std::string& path() const { return m_path; }

    // nullopt when neither the path nor the base URL has a host.
    std::optional<plat::URL> composedURL() const;
    std::optional<plat::URLRequest> configuredRequest() const;

    // 200 through 400 pass; anything else gives the error the delegate hears.
    static bool handleResponse(const plat::URLResponse& response, plat::Error* error);
    // "" or "?" and the pairs.
    static std::string buildQueryStringFromParams(const plat::Dictionary& params);

    void didReceiveResponse(plat::URLConnection& connection, const std::shared_ptr<plat::URLResponse>& response) override;
    void didReceiveData(plat::URLConnection& connection, const plat::Data& data) override;
    void didFinishLoading(plat::URLConnection& connection) override;
    void didFailWithError(plat::URLConnection& connection, const plat::Error& error) override;

private:
    void finish();
    void setDefaultHeadersForRequest(plat::URLRequest& request) const;
    void setAuthHeadersForRequest(plat::URLRequest& request) const;

    RsRequestMethod m_method;
    std::string m_path;
    RsOptions m_options;
    std::any m_object;
    double m_timeout { 120.0 };
    std::shared_ptr<plat::URLConnection> m_connection;
    plat::Data m_responseData;
    bool m_isExecuting { false };
    bool m_isFinished { false };
    bool m_isCancelled { false };
};

// The process's one queue: at most three operations at a time, started in
// the order they were added, on the main run loop.
class RsOperationQueue {
public:
    static constexpr std::size_t kMaxConcurrentOperations = 3;
    static RsOperationQueue& sharedOperationQueue();

    void addOperation(std::shared_ptr<RsRequestOperation> operation);
    std::size_t runningCount() const { return m_running.size(); }
    std::size_t waitingCount() const { return m_waiting.size(); }
    // Called by an operation as it finishes.
    void operationFinished(RsRequestOperation* operation);

private:
    void startWaiting();

    std::deque<std::shared_ptr<RsRequestOperation>> m_waiting;
    std::vector<std::shared_ptr<RsRequestOperation>> m_running;
    bool m_startScheduled { false };
};

// The REST layer's error domain.
inline constexpr const char* kRsErrorDomain = "org.lenscrest.RestLayer.ErrorDomain";

// Query text of a parameter dictionary, in its own order; an array value
// gives one pair per element.
std::string toQueryString(const plat::Dictionary& params);
// UTF-8 percent escapes, also of ":/?=,!$&'()*+;[]@#".
std::string stringByPreparingForURL(std::string_view text);

// Calls `method` on `receiver` with `arguments` on the main thread and
// returns once it has run: at once when already there, else waiting for the
// main loop. No receiver, no call (and a default result).
template<typename Receiver, typename Method, typename... Arguments>
auto performOnMainThread(Receiver* receiver, Method method, Arguments&&... arguments)
{
    using Result = std::invoke_result_t<Method, Receiver*, Arguments...>;
    if constexpr (std::is_void_v<Result>) {
        if (receiver)
            plat::dispatchSyncMain([&] { std::invoke(method, receiver, std::forward<Arguments>(arguments)...); });
    } else {
        Result result {};
        if (receiver)
            plat::dispatchSyncMain([&] { result = std::invoke(method, receiver, std::forward<Arguments>(arguments)...); });
        return result;
    }
}
