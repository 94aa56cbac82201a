/*
 * Turns server replies into models and builds the signed requests that fetch them. A request goes
 * through setUpClassOnce, which registers one response delegate and a base URL per model class.
 * optionsForPath then puts the parameters in the query or the body and adds OAuth headers, and the
 * invocation travels with the request inside a shared context object. The response delegate
 * records the status code, then either reports an error or unwraps the reply dictionary into one
 * model or a list, passing it through the class's hooks to the invocation's callback. The
 * remaining functions classify errors, redact logs and test reachability.
 */
#include "src/feedback/FdBaseModel.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Locale.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/NetworkReachability.hpp"
#include "platform/net/URLError.hpp"
#include "src/feedback/FdSession.hpp"

#include <map>
#include <netinet/in.h>
#include <regex>

namespace {

// What a request carries through the REST layer: the invocation, and the
// status of its own response (requests of one class may overlap, so the
// status cannot live with the class).
struct FdRequestContext {
    // Holds the caller's target and callback until a reply, failure or parse error arrives.
    FdInvocation invocation;
    // Stays 0 until a response arrives; a response that is not HTTP counts as 200.
    int statusCode { 0 };
};

FdRequestContext* contextOf(const std::any& object)
{
    // The pointer form of any_cast yields null when the object holds another type, so such
    // requests are ignored by every handler below.
    auto* context = std::any_cast<std::shared_ptr<FdRequestContext>>(&object);
    return context ? context->get() : nullptr;
}

std::string describeError(const plat::Error& error)
{
    // Redacted so that a password parameter inside the error's userInfo never reaches the log.
    return redactedForLog(error.domain + " " + std::to_string(error.code) + " " + plat::describe(plat::Value(error.userInfo)));
}

}

const plat::Value& FdBaseModel::objectOrNilForDict(const plat::Value& dictionary, std::string_view key)
{
    // Plain lookup with no type check, unlike objectIn and textOrNil.
    return dictionary[key];
}

std::optional<std::string> FdBaseModel::textOrNil(const plat::Value& dictionary, std::string_view key)
{
    // Only string values count; a number under the key gives nullopt.
    if (const std::string* text = dictionary[key].stringIf())
        return *text;
    return std::nullopt;
}

const plat::Value* FdBaseModel::objectIn(const plat::Value& dictionary, std::string_view key)
{
    const plat::Value& value = dictionary[key];
    return value.isDictionary() ? &value : nullptr;
}

std::optional<plat::Date> FdBaseModel::parseJsonDate(std::string_view text)
{
    // One formatter for every model, made on first use.
    static const auto formatter = [] {
        auto made = std::make_unique<plat::DateFormatter>();
        // Replies must match this one pattern; otherwise the formatter gives no date.
        made->setDateFormat("yyyy/MM/dd HH:mm:ss zzzzz");
        return made;
    }();
    return formatter->dateFromString(text);
}

std::optional<plat::URL> FdBaseModel::siteURLWithHTTPS(bool https)
{
    const auto& config = FdSession::currentSession().config();
    // No configuration or an empty site gives nullopt, which setUpClassOnce then stores as the
    // class's base URL.
    if (!config || config->site().empty())
        return std::nullopt;
    return plat::URL::create(std::string(https ? "https" : "http") + "://" + config->site());
}

void FdResponseDelegate::restConnectionDidReceiveResponse(plat::URLConnection*, const plat::URLResponse& response, const std::any& object)
{
    auto* http = dynamic_cast<const plat::HTTPURLResponse*>(&response);
    if (auto* context = contextOf(object))
        context->statusCode = http ? http->statusCode() : 200;
}

void FdResponseDelegate::restConnectionDidReturnResource(plat::URLConnection*, const plat::Value& resource, const std::any& object)
{
    FdRequestContext* context = contextOf(object);
    if (!context)
        return;
    // The reply's "errors" dictionary becomes the error's userInfo, which is where the classifiers
    // below look for "message", "type" and field entries.
    if (context->statusCode >= 400) {
        const plat::Value& errors = resource["errors"];
        plat::Dictionary userInfo = errors.isDictionary() ? errors.asDictionary() : plat::Dictionary {};
        FdModelRequests::didReceiveError(m_modelClass, plat::Error(kIdeawellErrorDomain, context->statusCode, std::move(userInfo)),
            context->invocation);
        return;
    }
    if (!resource.isDictionary()) {
        // Nothing to make a model of; the target still hears that the
        // request is over, so no screen waits for ever.
        FdModelRequests::didReturnModel(m_modelClass, nullptr, context->invocation);
        return;
    }
    plat::Dictionary reply = resource.asDictionary();
    // Removed before counting keys, so it is never taken as the main entry.
    reply.remove("response_data");
    // With several keys, for example "token" and "user", a complete token is installed for signing
    // and "user" becomes the main entry.
    if (reply.size() > 1) {
        std::string keys;
        for (const std::string& key : reply.keys())
            keys += (keys.empty() ? "" : ", ") + key;
        plat::logf("Aggregate (%s)", keys.c_str());
        const plat::Value& token = reply.get("token");
        // Only a whole token replaces the one requests are signed with.
        if (token["oauth_token"].isString() && token["oauth_token_secret"].isString())
            FdSession::currentSession().setCurrentToken(std::make_shared<FdToken>(token));
        // Removed even when incomplete, so a token is never taken as the model.
        reply.remove("token");
    }
    // Nothing left after the removals still ends the request, with a null model.
    if (reply.empty()) {
        FdModelRequests::didReturnModel(m_modelClass, nullptr, context->invocation);
        return;
    }
    // With a single remaining key this is its value; with several, the one taken depends on the
    // dictionary's iteration order.
    const plat::Value& main = reply.begin()->second;
    // An array becomes a list with one model per element, in the reply's order; any other value
    // becomes one model.
    if (const plat::Array* elements = main.arrayIf()) {
        FdModels models;
        models.reserve(elements->size());
        for (const plat::Value& element : *elements)
            models.push_back(modelForDictionary(element));
        FdModelRequests::didReturnModels(m_modelClass, models, context->invocation);
    } else {
        FdModelRequests::didReturnModel(m_modelClass, modelForDictionary(main), context->invocation);
    }
}

void FdResponseDelegate::restConnectionDidFailWithError(plat::URLConnection*, const plat::Error& error, const std::any& object)
{
    // Logged here, then handled like any other error through the class's hook.
    plat::logWarningf("Error (HTTP connection failed): %s", describeError(error).c_str());
    if (auto* context = contextOf(object))
        FdModelRequests::didReceiveError(m_modelClass, error, context->invocation);
}

void FdResponseDelegate::restConnectionDidReceiveParseError(plat::URLConnection*, const plat::Error& error, const std::string& responseBody,
    const std::any& object)
{
    plat::logWarningf("Error parsing response: %s", describeError(error).c_str());
    plat::logf("Response Body: %s\n", redactedForLog(responseBody).c_str());
    if (auto* context = contextOf(object))
        FdModelRequests::didReceiveError(m_modelClass, error, context->invocation);
}

namespace FdModelRequests {

namespace {

// Each class's reply delegate and base URL, set on its first request.
void setUpClassOnce(const FdModelClass& modelClass)
{
    // Keyed by class name and kept for the program's whole life, since RsRestModel is given only a
    // raw pointer to each delegate.
    static std::map<std::string, std::unique_ptr<FdResponseDelegate>> delegates;
    auto& delegate = delegates[modelClass.name];
    // Later calls for the same class return here, so the base URL stays the one computed at the
    // class's first request.
    if (delegate)
        return;
    delegate = std::make_unique<FdResponseDelegate>(modelClass);
    RsRestModel::setDelegate(modelClass.name, delegate.get());
    RsRestModel::setBaseURL(modelClass.name, modelClass.baseURL ? modelClass.baseURL() : std::nullopt);
}

std::shared_ptr<RsRequestOperation> request(RsRequestMethod method, std::string_view methodName, const FdModelClass& modelClass,
    std::string path, const plat::Dictionary& params, FdInvocation invocation)
{
    setUpClassOnce(modelClass);
    RsOptions options = optionsForPath(modelClass, path, params, methodName);
    // The shared context is the request's object, which contextOf recovers in every response
    // callback.
    auto context = std::make_shared<FdRequestContext>(FdRequestContext { std::move(invocation), 0 });
    return RsRestModel::requestWithMethod(method, modelClass.name, std::move(path), options, context);
}

}

plat::Dictionary headersForPath(const FdModelClass& modelClass, std::string_view path, const plat::Dictionary& params, std::string_view method)
{
    setUpClassOnce(modelClass);
    plat::Dictionary headers;
    headers.set("Content-Type", plat::Value("application/x-www-form-urlencoded"));
    headers.set("Accept-Language", plat::Value(plat::Locale::preferredLanguages().front()));

    FdSession& session = FdSession::currentSession();
    const auto& base = RsRestModel::classAttributes(modelClass.name).baseURL;
    // The path is resolved against the class's base URL; if no URL can be formed, the headers
    // carry no Authorization.
    std::optional<plat::URL> url = base ? plat::URL::create(path, *base) : plat::URL::create(path);
    if (!url)
        return headers;
    std::shared_ptr<YOAuthToken> token;
    // Without a stored token the request is signed with no token.
    if (FdToken::exists() && session.currentToken())
        token = session.currentToken()->oauthToken();
    YOAuthRequest request(session.yOAuthConsumer(), *url, std::string(method), token);
    // PUT parameters are left out of the signature.
    if (method != "PUT")
        request.setRequestParams(params);
    request.prepareRequest();
    headers.set("Authorization", plat::Value(request.buildAuthorizationHeaderValue()));
    return headers;
}

RsOptions optionsForPath(const FdModelClass& modelClass, std::string_view path, const plat::Dictionary& params, std::string_view method)
{
    RsOptions options;
    // GET parameters go in the query string; every other method sends them as the body.
    if (method == "GET")
        options.params = params;
    else
        options.body = params;
    options.headers = headersForPath(modelClass, path, params, method);
    return options;
}

std::shared_ptr<RsRequestOperation> getPath(const FdModelClass& modelClass, std::string path, const plat::Dictionary& params, FdInvocation invocation)
{
    return request(RsRequestMethod::Get, "GET", modelClass, std::move(path), params, std::move(invocation));
}

std::shared_ptr<RsRequestOperation> postPath(const FdModelClass& modelClass, std::string path, const plat::Dictionary& params, FdInvocation invocation)
{
    return request(RsRequestMethod::Post, "POST", modelClass, std::move(path), params, std::move(invocation));
}

std::shared_ptr<RsRequestOperation> putPath(const FdModelClass& modelClass, std::string path, const plat::Dictionary& params, FdInvocation invocation)
{
    return request(RsRequestMethod::Put, "PUT", modelClass, std::move(path), params, std::move(invocation));
}

void didReturnModel(const FdModelClass& modelClass, const std::shared_ptr<FdBaseModel>& model, const FdInvocation& invocation)
{
    // The processing hook runs only for a real model, but the callback always runs, with null when
    // there is none.
    if (model && modelClass.processModel)
        modelClass.processModel(model);
    if (invocation.callback)
        invocation.callback(FdReply { model, {}, false });
}

void didReturnModels(const FdModelClass& modelClass, const FdModels& models, const FdInvocation& invocation)
{
    // Runs even for an empty list.
    if (modelClass.processModels)
        modelClass.processModels(models);
    if (invocation.callback)
        invocation.callback(FdReply { nullptr, models, true });
}

void didReceiveError(const plat::Error& error, const FdInvocation& invocation)
{
    plat::logWarningf("[FdBaseModel didReceiveError]: %s", describeError(error).c_str());
    // With no target the error is only logged.
    if (invocation.target)
        invocation.target->didReceiveError(error);
}

void didReceiveError(const FdModelClass& modelClass, const plat::Error& error, const FdInvocation& invocation)
{
    // A class hook replaces the default handling completely, including its log line.
    if (modelClass.didReceiveError)
        modelClass.didReceiveError(error, invocation);
    else
        didReceiveError(error, invocation);
}

// Reports the error straight away without any network call and returns no operation.
std::shared_ptr<RsRequestOperation> refuse(std::string_view message, const FdInvocation& invocation)
{
    plat::Value text { std::string(message) };
    // Code 0, with the text stored under both "message" and the localized description, so
    // userVoiceErrorMessage and generic error display both find it.
    didReceiveError(plat::Error(kIdeawellErrorDomain, 0, plat::Dictionary { { "message", text }, { plat::Error::kLocalizedDescriptionKey, text } }),
        invocation);
    return nullptr;
}

}

bool isConnectionError(const plat::Error& error)
{
    // Matches three URL-domain codes, only one of them named.
    return error.domain == plat::URLError::kDomain
        && (error.code == -1001 || error.code == plat::URLError::kCannotConnectToHost || error.code == -1009);
}

bool isIdeawellError(const plat::Error& error) { return error.domain == kIdeawellErrorDomain; }

std::string userVoiceErrorMessage(const plat::Error& error)
{
    // An empty string when userInfo has no string under "message".
    return error.userInfo.get("message").stringValue().value_or("");
}

bool isUVErrorWithMessage(const plat::Error& error, std::string_view message)
{
    const plat::Value& text = error.userInfo.get("message");
    return isIdeawellError(error) && text.isString() && text.asString() == message;
}

bool isUVRecordInvalid(const plat::Error& error)
{
    const plat::Value& type = error.userInfo.get("type");
    return isIdeawellError(error) && type.isString() && type.asString() == "record_invalid";
}

bool isUVRecordInvalidForField(const plat::Error& error, std::string_view field, std::string_view message)
{
    if (!isUVRecordInvalid(error))
        return false;
    const plat::Value& entry = error.userInfo.get(field);
    // A string entry matches on substring, but an array entry needs one element equal to the whole
    // message; "is too short" matches the string "is too short (minimum 3)" but not an array
    // holding it.
    if (const std::string* text = entry.stringIf())
        return text->find(message) != std::string::npos;
    if (const plat::Array* messages = entry.arrayIf()) {
        for (const plat::Value& each : *messages) {
            if (each.isString() && each.asString() == message)
                return true;
        }
    }
    return false;
}

// These three check only the code, whatever the error's domain.
bool isAuthError(const plat::Error& error) { return error.code == 401; }
bool isNotFoundError(const plat::Error& error) { return error.code == 404; }
bool isUnprocessableError(const plat::Error& error) { return error.code == 422; }

std::string redactedForLog(std::string text)
{
    // Masks the value after "password=" up to an ampersand, whitespace, a quote, a comma or a
    // parenthesis: "user=a&password=abc&x=1" becomes "user=a&password=*&x=1".
    static const std::regex password("(password=)[^&\\s\"',)]*");
    return std::regex_replace(text, password, "$1*");
}

bool FdNetworkUtils::hasInternetAccess()
{
    // A zeroed IPv4 address asks about reachability in general rather than about one host.
    sockaddr_in wildcard {};
    wildcard.sin_family = AF_INET;
    auto reachability = plat::NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&wildcard));
    if (!reachability)
        return false;
    auto flags = reachability->flags();
    // False when the flags can't be read or don't include reachable.
    return flags && (*flags & plat::NetworkReachability::kReachable);
}
