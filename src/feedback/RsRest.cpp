/*
 * A small REST layer. Per-class attributes are merged with each caller's options, and the result
 * becomes a request operation added to one shared queue. The queue starts up to three operations
 * per main-loop turn. Each operation builds a URL request (JSON headers, optional basic auth, and
 * a query string or body) and runs one URL connection whose callbacks it receives. It passes every
 * outcome to the options' delegate synchronously on the main thread, together with the caller's
 * object. finish releases the connection and tells the queue, which schedules the next waiting
 * operations.
 */
#include "src/feedback/RsRest.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLError.hpp"
#include "src/feedback/json/FdJson.hpp"

#include <algorithm>
#include <map>

std::string stringByPreparingForURL(std::string_view text)
{
    // The listed characters are escaped too, so a value such as "a&b" stays one value in a query.
    return plat::percentEscape(text, {}, ":/?=,!$&'()*+;[]@#");
}

std::string toQueryString(const plat::Dictionary& params)
{
    std::string query;
    auto addPair = [&](const std::string& key, const plat::Value& value) {
        // The separator goes only between pairs, so {a:1, b:[2,3]} gives "a=1&b=2&b=3".
        if (!query.empty())
            query += '&';
        // Keys are added unescaped. A value with no string form becomes empty, as in "key=".
        query += key + "=" + stringByPreparingForURL(value.stringValue().value_or(""));
    };
    for (const auto& [key, value] : params) {
        if (const plat::Array* elements = value.arrayIf()) {
            for (const plat::Value& element : *elements)
                addPair(key, element);
        } else {
            addPair(key, value);
        }
    }
    return query;
}

std::optional<plat::Value> RsFormatJSON::decode(const plat::Data& data, plat::Error* error)
{
    // Text that is neither UTF-8 nor ASCII is refused by the parser.
    FdJSON json;
    return json.objectWithString(plat::bytesOf(data), error);
}

std::optional<std::string> RsFormatJSON::encode(const plat::Value& value)
{
    return JSONRepresentation(value);
}

RsOptions& RsRestModel::classAttributes(const std::string& className)
{
    // This is a function-local static. operator[] makes an empty attribute set for an unknown
    // class name, so a lookup never fails.
    static std::map<std::string, RsOptions, std::less<>> attributes;
    return attributes[className];
}

RsOptions RsRestModel::mergedOptions(const std::string& className, const RsOptions& options)
{
    RsOptions merged = classAttributes(className);
    if (options.delegate)
        merged.delegate = options.delegate;
    if (options.baseURL)
        merged.baseURL = options.baseURL;
    // Headers are replaced wholesale, not merged: a caller giving only "X-A" loses every class
    // header.
    if (!options.headers.empty())
        merged.headers = options.headers;
    if (options.basicAuth)
        merged.basicAuth = options.basicAuth;
    // Parameters merge key by key: class defaults {page:1, per:10} under caller {page:2} give
    // {page:2, per:10}.
    merged.params = merged.defaultParams;
    for (const auto& [key, value] : options.params)
        merged.params.set(key, value);
    // The defaults are folded into params, so the operation sees one dictionary. The body never
    // comes from the class.
    merged.defaultParams.clear();
    merged.body = options.body;
    return merged;
}

std::shared_ptr<RsRequestOperation> RsRestModel::requestWithMethod(RsRequestMethod method, const std::string& className,
    std::string path, const RsOptions& options, std::any object)
{
    return RsRequestOperation::requestWithMethod(method, std::move(path), mergedOptions(className, options), std::move(object));
}

std::shared_ptr<RsRequestOperation> RsRestModel::getPath(const std::string& className, std::string path, const RsOptions& options, std::any object)
{
    return requestWithMethod(RsRequestMethod::Get, className, std::move(path), options, std::move(object));
}

std::shared_ptr<RsRequestOperation> RsRestModel::postPath(const std::string& className, std::string path, const RsOptions& options, std::any object)
{
    return requestWithMethod(RsRequestMethod::Post, className, std::move(path), options, std::move(object));
}

std::shared_ptr<RsRequestOperation> RsRestModel::putPath(const std::string& className, std::string path, const RsOptions& options, std::any object)
{
    return requestWithMethod(RsRequestMethod::Put, className, std::move(path), options, std::move(object));
}

std::shared_ptr<RsRequestOperation> RsRestModel::deletePath(const std::string& className, std::string path, const RsOptions& options, std::any object)
{
    return requestWithMethod(RsRequestMethod::Delete, className, std::move(path), options, std::move(object));
}

std::shared_ptr<RsRequestOperation> RsRequestOperation::requestWithMethod(RsRequestMethod method, std::string path, RsOptions options,
    std::any object)
{
    // The queue holds this shared pointer until the operation finishes, whether or not the caller
    // keeps the returned copy.
    auto operation = std::make_shared<RsRequestOperation>(method, std::move(path), std::move(options), std::move(object));
    RsOperationQueue::sharedOperationQueue().addOperation(operation);
    return operation;
}

RsRequestOperation::RsRequestOperation(RsRequestMethod method, std::string path, RsOptions options, std::any object)
    : m_method(method)
    , m_path(std::move(path))
    , m_options(std::move(options))
    , m_object(std::move(object))
{
}

std::optional<plat::URL> RsRequestOperation::composedURL() const
{
    // A path that is itself a full URL with a host wins, and the base URL is ignored.
    auto pathURL = plat::URL::create(m_path);
    bool pathHasHost = pathURL && pathURL->host() && !pathURL->host()->empty();
    if (pathHasHost)
        return pathURL;
    const auto& base = m_options.baseURL;
    if (!base || !base->host() || base->host()->empty())
        return std::nullopt;
    std::string text = base->absoluteString();
    while (text.ends_with('/'))
        text.pop_back();
    std::string_view path = m_path;
    while (path.starts_with('/'))
        path.remove_prefix(1);
    return plat::URL::create(text + "/" + std::string(path));
}

std::string RsRequestOperation::buildQueryStringFromParams(const plat::Dictionary& params)
{
    return params.empty() ? std::string() : "?" + toQueryString(params);
}

void RsRequestOperation::setDefaultHeadersForRequest(plat::URLRequest& request) const
{
    // The JSON Accept stays and a caller's Accept is added beside it. Every other caller header
    // replaces any earlier value, Content-Type included.
    request.setValue(std::string(RsFormatJSON::mimeType()), "Content-Type");
    request.addValue(RsFormatJSON::mimeType(), "Accept");
    for (const auto& [name, value] : m_options.headers) {
        std::string text = value.stringValue().value_or("");
        if (name == "Accept")
            request.addValue(text, name);
        else
            request.setValue(text, name);
    }
}

void RsRequestOperation::setAuthHeadersForRequest(plat::URLRequest& request) const
{
    // No credentials, or both parts empty, means no Authorization header. An empty password alone
    // still sends "user:".
    if (!m_options.basicAuth)
        return;
    const auto& [username, password] = *m_options.basicAuth;
    if (username.empty() && password.empty())
        return;
    request.setValue("Basic " + plat::base64Encode(username + ":" + password), "Authorization");
}

std::optional<plat::URLRequest> RsRequestOperation::configuredRequest() const
{
    auto url = composedURL();
    if (!url)
        return std::nullopt;
    plat::URLRequest request;
    request.setCachePolicy(plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setTimeoutInterval(m_timeout);
    request.setHTTPShouldHandleCookies(true);
    setDefaultHeadersForRequest(request);
    setAuthHeadersForRequest(request);
    // The query is built for every method but appended only for GET and DELETE. POST and PUT do
    // not send the params.
    std::string query = buildQueryStringFromParams(m_options.params);
    switch (m_method) {
    case RsRequestMethod::Get:
    case RsRequestMethod::Delete:
        request.setURL(plat::URL::create(url->absoluteString() + query));
        request.setHTTPMethod(m_method == RsRequestMethod::Get ? "GET" : "DELETE");
        break;
    case RsRequestMethod::Post:
    case RsRequestMethod::Put:
        request.setURL(url);
        request.setHTTPMethod(m_method == RsRequestMethod::Post ? "POST" : "PUT");
        // A form dictionary goes as query text, and strings and data go as their bytes. An empty
        // variant sends no body.
        if (auto* form = std::get_if<plat::Dictionary>(&m_options.body)) {
            std::string text = toQueryString(*form);
            request.setHTTPBody(plat::Data(text.begin(), text.end()));
        } else if (auto* text = std::get_if<std::string>(&m_options.body)) {
            request.setHTTPBody(plat::Data(text->begin(), text->end()));
        } else if (auto* data = std::get_if<plat::Data>(&m_options.body)) {
            request.setHTTPBody(*data);
        }
        break;
    }
    return request;
}

void RsRequestOperation::start()
{
    // The lambda's shared pointer keeps the operation alive until the hop to the main thread has
    // run.
    if (!plat::RunLoop::isMainThread()) {
        auto self = shared_from_this();
        plat::dispatchAsyncMain([self] { self->start(); });
        return;
    }
    // This stops a second start, or a start after cancel or finish.
    if (m_isExecuting || m_isFinished)
        return;
    m_isExecuting = true;
    auto request = configuredRequest();
    if (!request) {
        // A request with no host to go to fails like any other, so the
        // caller hears of it instead of the whole client being torn down.
        plat::Error error = plat::URLError::make(plat::URLError::kBadURL);
        error.userInfo.set(plat::Error::kLocalizedDescriptionKey, plat::Value("host wasn't provided in baseURL or path"));
        performOnMainThread(m_options.delegate, &RsResponseDelegate::restConnectionDidFailWithError, nullptr, error, m_object);
        finish();
        return;
    }
    // The operation is handed to the connection only weakly; the queue's running list is what
    // keeps it alive while it loads.
    m_connection = plat::URLConnection::create(*request, weak_from_this(), true);
    // If no connection can be made, the operation finishes without telling the delegate.
    if (!m_connection) {
        finish();
        return;
    }
    m_responseData.clear();
}

void RsRequestOperation::cancel()
{
    if (m_isFinished)
        return;
    // A waiting operation has no connection yet. finish then removes it from the waiting list, and
    // cancel itself makes no delegate call.
    if (m_connection)
        m_connection->cancel();
    m_isCancelled = true;
    finish();
}

bool RsRequestOperation::handleResponse(const plat::URLResponse& response, plat::Error* error)
{
    auto* http = dynamic_cast<const plat::HTTPURLResponse*>(&response);
    // A response that is not HTTP has no status and always passes.
    if (!http)
        return true;
    int status = http->statusCode();
    // Status 400 itself passes; 401, 404 and 500 fail.
    if (status >= 200 && status <= 400)
        return true;
    if (error) {
        plat::Dictionary headers;
        // The response headers are copied into the error so the delegate can read them under
        // "headers".
        for (const auto& [name, value] : http->allHeaderFields().entries())
            headers.set(name, plat::Value(value));
        *error = plat::Error(kRsErrorDomain, status,
            plat::Dictionary {
                { "NSLocalizedFailureReason", plat::Value(plat::format("%d Error: ", status)) },
                { plat::Error::kLocalizedDescriptionKey, plat::Value(plat::HTTPURLResponse::localizedStringForStatusCode(status)) },
                { "headers", plat::Value(std::move(headers)) },
                { "url", plat::Value(response.url().absoluteString()) },
            });
    }
    return false;
}

void RsRequestOperation::didReceiveResponse(plat::URLConnection& connection, const std::shared_ptr<plat::URLResponse>& response)
{
    // This keeps the operation alive through the callbacks, because finish drops the queue's
    // reference.
    auto keepAlive = shared_from_this();
    performOnMainThread(m_options.delegate, &RsResponseDelegate::restConnectionDidReceiveResponse, &connection, *response, m_object);
    plat::Error error;
    // The delegate hears the response first. For a failing status it then decides: true cancels
    // and finishes here, while false lets the body load and be parsed as usual.
    if (!handleResponse(*response, &error)
        && performOnMainThread(m_options.delegate, &RsResponseDelegate::restConnectionDidReceiveError, &connection, error, *response, m_object)) {
        connection.cancel();
        finish();
        return;
    }
    // The buffer restarts on each response, so only the last response's body is kept.
    m_responseData.clear();
}

void RsRequestOperation::didReceiveData(plat::URLConnection&, const plat::Data& data)
{
    m_responseData.insert(m_responseData.end(), data.begin(), data.end());
}

void RsRequestOperation::didFailWithError(plat::URLConnection& connection, const plat::Error& error)
{
    auto keepAlive = shared_from_this();
    performOnMainThread(m_options.delegate, &RsResponseDelegate::restConnectionDidFailWithError, &connection, error, m_object);
    finish();
}

void RsRequestOperation::didFinishLoading(plat::URLConnection& connection)
{
    auto keepAlive = shared_from_this();
    // An empty body, such as a 204 reply, is reported as a resource holding an empty value, not as
    // a parse error.
    if (m_responseData.empty()) {
        performOnMainThread(m_options.delegate, &RsResponseDelegate::restConnectionDidReturnResource, &connection, plat::Value(), m_object);
        finish();
        return;
    }
    plat::Error error;
    auto resource = RsFormatJSON::decode(m_responseData, &error);
    if (resource)
        performOnMainThread(m_options.delegate, &RsResponseDelegate::restConnectionDidReturnResource, &connection, *resource, m_object);
    else
        performOnMainThread(m_options.delegate, &RsResponseDelegate::restConnectionDidReceiveParseError, &connection, error,
            std::string(m_responseData.begin(), m_responseData.end()), m_object);
    finish();
}

void RsRequestOperation::finish()
{
    // finish can be reached more than once, for example by cancel after completion; only the first
    // call takes effect.
    if (m_isFinished)
        return;
    m_connection.reset();
    m_responseData.clear();
    m_isExecuting = false;
    m_isFinished = true;
    RsOperationQueue::sharedOperationQueue().operationFinished(this);
}

RsOperationQueue& RsOperationQueue::sharedOperationQueue()
{
    static RsOperationQueue queue;
    return queue;
}

void RsOperationQueue::addOperation(std::shared_ptr<RsRequestOperation> operation)
{
    m_waiting.push_back(std::move(operation));
    startWaiting();
}

void RsOperationQueue::operationFinished(RsRequestOperation* operation)
{
    // The running list is searched first. An operation cancelled while still waiting is found in
    // the waiting list instead.
    auto running = std::find_if(m_running.begin(), m_running.end(), [&](const auto& entry) { return entry.get() == operation; });
    if (running != m_running.end()) {
        // Kept alive until this turn of the loop is over: the operation is
        // still on the stack of its own callback.
        auto finished = *running;
        m_running.erase(running);
        // The empty block only holds `finished` until the main loop runs it.
        plat::dispatchAsyncMain([finished] {});
    } else {
        std::erase_if(m_waiting, [&](const auto& entry) { return entry.get() == operation; });
    }
    startWaiting();
}

void RsOperationQueue::startWaiting()
{
    // Operations start on a later turn of the main loop, never inside the
    // caller that added them or inside a finishing operation's callback.
    if (m_startScheduled)
        return;
    m_startScheduled = true;
    // This captures this, relying on the queue being the function-local static.
    plat::dispatchAsyncMain([this] {
        m_startScheduled = false;
        // With three running and five waiting, nothing more starts until one finishes; each finish
        // schedules another pass.
        while (m_running.size() < kMaxConcurrentOperations && !m_waiting.empty()) {
            auto operation = m_waiting.front();
            m_waiting.pop_front();
            m_running.push_back(operation);
            // start may finish at once, as when there is no host. That re-enters operationFinished
            // and schedules a new pass while this loop goes on.
            operation->start();
        }
    });
}
