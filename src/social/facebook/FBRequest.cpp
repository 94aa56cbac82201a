/*
 * Runs one request from start to end. connect() builds the URL with serializeURL() and, for
 * "POST", the body with generatePostBody(), then opens a connection with the request as its
 * delegate. Reply bytes collect in m_responseText until didFinishLoading() passes them to
 * handleResponseData(), which parses them and tells the delegate. finish() then drops the
 * connection, sets Finished for the state observers, posts a notice for uploads and ends the
 * background task. The request must live in a shared_ptr, because connect() and the callbacks call
 * shared_from_this().
 */
#include "src/social/facebook/FBRequest.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/graphics/PngCodec.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/Application.hpp"
#include "src/http/json/AltJSON.hpp"

#include <algorithm>

namespace {

void appendText(plat::Data& body, std::string_view text)
{
    body.insert(body.end(), text.begin(), text.end());
}

}

FBRequest::FBRequest(plat::Dictionary params, std::string httpMethod, std::weak_ptr<FBRequestDelegate> delegate,
    std::string url)
    : m_delegate(std::move(delegate))
    , m_url(std::move(url))
    , m_httpMethod(std::move(httpMethod))
    , m_params(std::move(params))
{
}

std::shared_ptr<FBRequest> FBRequest::getRequestWithParams(plat::Dictionary params, std::string httpMethod,
    std::weak_ptr<FBRequestDelegate> delegate, std::string url)
{
    return std::make_shared<FBRequest>(std::move(params), std::move(httpMethod), std::move(delegate), std::move(url));
}

FBRequest::~FBRequest()
{
    if (m_connection)
        m_connection->cancel();
    // A request dropped while it ran must not leave the application holding
    // background time for ever.
    endBackgroundTask();
}

std::string FBRequest::serializeURL(std::string_view baseURL, const plat::Dictionary& params,
    std::string_view httpMethod)
{
    auto parsed = plat::URL::create(baseURL);
    bool hasQuery = parsed ? parsed->query().has_value() : baseURL.find('?') != std::string_view::npos;
    std::string pairs;
    // Pairs follow the dictionary's own order. Data values are left out for every method; only a
    // "GET" logs about it, because a "POST" still sends them in its body.
    for (const auto& [name, value] : params) {
        if (value.isData()) {
            if (httpMethod == "GET")
                plat::logWarning("can not use GET to upload a file");
            continue;
        }
        if (!pairs.empty())
            pairs += '&';
        pairs += name;
        pairs += '=';
        // Every reserved character and "%" is escaped, which leaves only
        // the unreserved ones as they are.
        pairs += plat::percentEncodeUnreserved(value.stringValue().value_or(std::string()));
    }
    return std::string(baseURL) + (hasQuery ? "&" : "?") + pairs;
}

plat::Error FBRequest::formError(std::int64_t code, plat::Dictionary userInfo)
{
    return plat::Error(kErrorDomain, code, std::move(userInfo));
}

void FBRequest::setImageParameter(std::string name, plat::Image image)
{
    // A name that is already present keeps its place and takes the new image, while a new name
    // goes last, so images are sent in the order their names were first set.
    auto existing = std::find_if(m_imageParams.begin(), m_imageParams.end(),
        [&name](const auto& entry) { return entry.first == name; });
    if (existing != m_imageParams.end())
        existing->second = std::move(image);
    else
        m_imageParams.emplace_back(std::move(name), std::move(image));
}

bool FBRequest::sendsFile() const
{
    // Only a "POST" carries a body.
    if (m_httpMethod != "POST")
        return false;
    if (!m_imageParams.empty())
        return true;
    return std::any_of(m_params.begin(), m_params.end(), [](const auto& entry) { return entry.second.isData(); });
}

plat::Data FBRequest::generatePostBody() const
{
    plat::Data body;
    // Every part ends with `endLine`, which opens the next boundary. The body therefore starts
    // with one boundary line and also ends with one after the last part.
    std::string endLine = plat::format("\r\n--%s\r\n", kStringBoundary);
    appendText(body, plat::format("--%s\r\n", kStringBoundary));

    // Text parts come first, then raw-data parts, then images, each in its container's order.
    // isData() splits m_params between the first two passes, so no parameter is sent twice.
    for (const auto& [name, value] : m_params) {
        if (value.isData())
            continue;
        appendText(body, plat::format("Content-Disposition: form-data; name=\"%s\"\r\n\r\n", name.c_str()));
        appendText(body, value.stringValue().value_or(std::string()));
        appendText(body, endLine);
    }
    for (const auto& [name, value] : m_params) {
        if (!value.isData())
            continue;
        appendText(body, plat::format("Content-Disposition: form-data; filename=\"%s\"\r\n", name.c_str()));
        appendText(body, "Content-Type: content/unknown\r\n\r\n");
        const auto& bytes = *value.dataIf();
        body.insert(body.end(), bytes.begin(), bytes.end());
        appendText(body, endLine);
    }
    for (const auto& [name, image] : m_imageParams) {
        appendText(body, plat::format("Content-Disposition: form-data; filename=\"%s\"\r\n", name.c_str()));
        appendText(body, "Content-Type: image/png\r\n\r\n");
        if (auto png = plat::PngCodec::encode(image))
            body.insert(body.end(), png->begin(), png->end());
        appendText(body, endLine);
    }
    return body;
}

std::optional<plat::Value> FBRequest::parseJsonResponse(const plat::Data& data,
    std::optional<plat::Error>& error) const
{
    error.reset();
    // The whole reply is read as text, and the service's bare "true" and "false" answers are
    // handled before any JSON parsing.
    std::string text(data.begin(), data.end());
    if (text == "true")
        return plat::Value(plat::Dictionary { { "result", "true" } });
    if (text == "false") {
        error = formError(kGenericErrorCode, { { "error_msg", "This operation can not be completed" } });
        return std::nullopt;
    }

    AltJSON parser;
    auto result = parser.objectWithString(text);
    if (!result)
        return plat::Value(text);
    const auto* reply = result->dictionaryIf();
    if (!reply)
        return result;
    // The checks run in this order, so a reply that holds both "error" and "error_code" gets code
    // 10000 rather than its own. Only these two keys withhold the result.
    if (reply->contains("error")) {
        error = formError(kGenericErrorCode, *reply);
        return std::nullopt;
    }
    if (reply->contains("error_code")) {
        error = formError(reply->get("error_code").integerValue(), *reply);
        return std::nullopt;
    }
    // In this case the error is set and the result is still returned, so a caller can receive
    // both.
    if (reply->contains("error_msg") || reply->contains("error_reason"))
        error = formError(kGenericErrorCode, *reply);
    return result;
}

void FBRequest::failWithError(const plat::Error& error)
{
    // The code alone decides: a reply such as {"error_code":190} marks the session as expired, and
    // the session reads that flag when the request finishes.
    if (error.code == kSessionExpiredErrorCode)
        m_sessionDidExpire = true;
    if (auto delegate = m_delegate.lock())
        delegate->fbRequestDidFailWithError(*this, error);
}

void FBRequest::handleResponseData(const plat::Data& data)
{
    auto delegate = m_delegate.lock();
    if (delegate)
        delegate->requestDidLoadRawResponse(*this, data);

    std::optional<plat::Error> error;
    auto result = parseJsonResponse(data, error);
    // A refusal the service did not explain in its body is still a failure.
    if (!error && m_responseStatus >= 400) {
        error = formError(m_responseStatus,
            { { "error_msg", plat::HTTPURLResponse::localizedStringForStatusCode(m_responseStatus) } });
        result.reset();
    }
    // The error is stored before the delegate hears of it, so error() already answers inside the
    // callback. A reply without an error clears an older one.
    m_error = error;

    if (error)
        failWithError(*error);
    else if (delegate && result)
        delegate->requestDidLoad(*this, *result);
}

void FBRequest::connect()
{
    std::weak_ptr<FBRequest> weakSelf = weak_from_this();
    auto& application = plat::Application::sharedApplication();
    // The expiration handler holds the request weakly, so a pending task does not keep the request
    // alive. When the time runs out, the handler only ends the task and leaves the connection
    // running.
    m_backgroundTask = application.beginBackgroundTaskWithExpirationHandler([weakSelf] {
        plat::logWarning("Background task not completed");
        if (auto self = weakSelf.lock())
            self->endBackgroundTask();
    });

    if (auto delegate = m_delegate.lock())
        delegate->requestLoading(*this);

    plat::URLRequest request;
    // The text parameters go into the URL for every method, "POST" included, so a POST carries
    // them both in the query and in its body.
    request.setURL(plat::URL::create(serializeURL(m_url, m_params, m_httpMethod)));
    request.setCachePolicy(plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setTimeoutInterval(kTimeoutInterval);
    request.setValue(kUserAgent, "User-Agent");
    request.setHTTPMethod(m_httpMethod);
    if (m_httpMethod == "POST") {
        request.setValue(plat::format("multipart/form-data; boundary=%s", kStringBoundary), "Content-Type");
        request.setHTTPBody(generatePostBody());
    }

    auto self = shared_from_this();
    m_sessionDidExpire = false;
    m_connection = plat::URLConnection::create(request, std::static_pointer_cast<plat::URLConnectionDelegate>(self));
    setState(State::Loading);
    if (!m_connection) {
        // Only an endpoint that does not parse gets here: fail as the
        // connection would have.
        failWithError(plat::Error(plat::URLError::kDomain, plat::URLError::kBadURL,
            { { plat::URLError::kFailingURLStringKey, m_url } }));
        finish(false);
    }
}

void FBRequest::didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response)
{
    auto self = shared_from_this();
    // Each new response restarts the buffer, so only the body after the last response is kept. A
    // response that is not HTTP gives status 0.
    m_responseText = plat::Data();
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
    m_responseStatus = http ? http->statusCode() : 0;
    if (auto delegate = m_delegate.lock())
        delegate->fbRequestDidReceiveResponse(*this, response);
}

void FBRequest::didReceiveData(plat::URLConnection&, const plat::Data& data)
{
    if (!m_responseText)
        m_responseText = plat::Data();
    m_responseText->insert(m_responseText->end(), data.begin(), data.end());
}

void FBRequest::didFinishLoading(plat::URLConnection&)
{
    auto self = shared_from_this();
    handleResponseData(m_responseText.value_or(plat::Data()));
    // Success needs both no error and a 2xx status. A 304 whose body holds no error still counts
    // as failed, and so does status 0.
    bool succeeded = !m_error && m_responseStatus >= 200 && m_responseStatus < 300;
    finish(succeeded);
}

void FBRequest::didFailWithError(plat::URLConnection&, const plat::Error& error)
{
    // `self` keeps the request alive while the delegate and the observers run, because either of
    // them may drop the last outside reference.
    auto self = shared_from_this();
    failWithError(error);
    finish(false);
}

void FBRequest::finish(bool succeeded)
{
    auto self = shared_from_this();
    // The connection is dropped before the state changes, so loading() is already false when the
    // observers hear Finished.
    m_responseText.reset();
    m_connection.reset();
    setState(State::Finished);

    // Only an upload tells the user how it went; the session's own requests
    // (token extension, recipient list) would only confuse.
    if (sendsFile()) {
        plat::LocalNotification notice;
        notice.fireDate = plat::Date::now();
        notice.timeZone = plat::TimeZone::defaultTimeZone();
        notice.alertBody = succeeded ? kUploadSucceededNotice : kUploadFailedNotice;
        plat::Application::sharedApplication().scheduleLocalNotification(std::move(notice));
    }
    endBackgroundTask();
}

void FBRequest::endBackgroundTask()
{
    // A second call finds kInvalid and does nothing, so both finish() and the destructor may call
    // this.
    if (m_backgroundTask == plat::BackgroundTasks::kInvalid)
        return;
    plat::Application::sharedApplication().endBackgroundTask(m_backgroundTask);
    m_backgroundTask = plat::BackgroundTasks::kInvalid;
}

void FBRequest::setState(State state)
{
    // An observer may let go of the last outside reference.
    auto self = weak_from_this().lock();
    m_state = state;
    // The loop walks a copy and calls only observers that are still registered. An observer may
    // therefore remove itself or another during the round, and one added meanwhile is first called
    // on the next change.
    auto observers = m_stateObservers;
    for (const auto& [token, observer] : observers) {
        bool stillObserving = std::any_of(m_stateObservers.begin(), m_stateObservers.end(),
            [token = token](const auto& entry) { return entry.first == token; });
        if (stillObserving)
            observer(*this);
    }
}

FBRequest::ObservationToken FBRequest::addStateObserver(StateObserver observer)
{
    auto token = m_nextToken++;
    m_stateObservers.emplace_back(token, std::move(observer));
    return token;
}

void FBRequest::removeStateObserver(ObservationToken token)
{
    std::erase_if(m_stateObservers, [token](const auto& entry) { return entry.first == token; });
}
