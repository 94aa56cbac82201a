#pragma once

// What every model of the feedback service shares: the site URL and API
// path, signed request headers, the request entry points that call a target
// back, and the reply delegate that turns JSON replies into models or errors.

#include "platform/core/Date.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"
#include "src/feedback/RsRest.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FdBaseModel {
public:
    explicit FdBaseModel(const plat::Value& = {}) { }
    virtual ~FdBaseModel() = default;

    // The value, or null when missing or JSON null.
    static const plat::Value& objectOrNilForDict(const plat::Value& dictionary, std::string_view key);
    // A text, or unset for null, a missing key or another kind of value.
    static std::optional<std::string> textOrNil(const plat::Value& dictionary, std::string_view key);
    // A nested object, or nothing when it is missing, null or not an object.
    static const plat::Value* objectIn(const plat::Value& dictionary, std::string_view key);
    // "yyyy/MM/dd HH:mm:ss zzzzz"; nullopt for text that does not match.
    static std::optional<plat::Date> parseJsonDate(std::string_view text);

    static std::optional<plat::URL> siteURLWithHTTPS(bool https);
    static std::optional<plat::URL> siteURL() { return siteURLWithHTTPS(false); }
    static std::string apiPrefix() { return "/api/v1"; }
    static std::string apiPath(std::string_view path) { return apiPrefix() + std::string(path); }
};

using FdModels = std::vector<std::shared_ptr<FdBaseModel>>;

// What a request's target hears: one model, an array of models, or (for a
// successful reply that holds no dictionary) neither.
struct FdReply {
    std::shared_ptr<FdBaseModel> model;
    FdModels models;
    bool isArray { false };

    // The one model, when it is a `Model`.
    template<typename Model>
    std::shared_ptr<Model> modelAs() const { return std::dynamic_pointer_cast<Model>(model); }
    // The array's `Model`s in order; a lone model counts as an array of one.
    template<typename Model>
    std::vector<std::shared_ptr<Model>> modelsAs() const
    {
        std::vector<std::shared_ptr<Model>> typed;
        for (const auto& each : isArray ? models : FdModels { model }) {
            if (auto cast = std::dynamic_pointer_cast<Model>(each))
                typed.push_back(std::move(cast));
        }
        return typed;
    }
};

// Screens implement this; every failed request ends here.
class FdRequestTarget {
public:
    virtual ~FdRequestTarget() = default;
    virtual void didReceiveError(const plat::Error& error) = 0;
};

// The target and what to call on it; it holds the target while the request runs.
struct FdInvocation {
    std::shared_ptr<FdRequestTarget> target;
    std::function<void(const FdReply&)> callback;
};

// A model class: its name, how a model is made from a reply dictionary, the
// hooks that see every result before the target, and its base URL.
struct FdModelClass {
    std::string name;
    std::function<std::shared_ptr<FdBaseModel>(const plat::Value&)> make;
    std::function<std::optional<plat::URL>()> baseURL;
    std::function<void(const std::shared_ptr<FdBaseModel>&)> processModel;
    std::function<void(const FdModels&)> processModels;
    // Replaces the default failure path (log, then tell the target).
    std::function<void(const plat::Error&, const FdInvocation&)> didReceiveError;
};

// One per model class, shared by that class's requests.
class FdResponseDelegate : public RsResponseDelegate {
public:
    explicit FdResponseDelegate(const FdModelClass& modelClass)
        : m_modelClass(modelClass) { }
    const FdModelClass& modelClass() const { return m_modelClass; }
    std::shared_ptr<FdBaseModel> modelForDictionary(const plat::Value& dictionary) const { return m_modelClass.make(dictionary); }

    void restConnectionDidReceiveResponse(plat::URLConnection*, const plat::URLResponse& response, const std::any& object) override;
    void restConnectionDidReturnResource(plat::URLConnection*, const plat::Value& resource, const std::any& object) override;
    void restConnectionDidFailWithError(plat::URLConnection*, const plat::Error& error, const std::any& object) override;
    void restConnectionDidReceiveParseError(plat::URLConnection*, const plat::Error& error, const std::string& responseBody,
        const std::any& object) override;

private:
    const FdModelClass& m_modelClass;
};

// Requests of a model class. The class is set up (reply delegate, base URL)
// on its first request and stays so for the process.
namespace FdModelRequests {

// "Content-Type" (form), "Accept-Language" and the signed "Authorization".
plat::Dictionary headersForPath(const FdModelClass& modelClass, std::string_view path, const plat::Dictionary& params,
    std::string_view method);
RsOptions optionsForPath(const FdModelClass& modelClass, std::string_view path, const plat::Dictionary& params, std::string_view method);

std::shared_ptr<RsRequestOperation> getPath(const FdModelClass& modelClass, std::string path, const plat::Dictionary& params, FdInvocation invocation);
std::shared_ptr<RsRequestOperation> postPath(const FdModelClass& modelClass, std::string path, const plat::Dictionary& params, FdInvocation invocation);
std::shared_ptr<RsRequestOperation> putPath(const FdModelClass& modelClass, std::string path, const plat::Dictionary& params, FdInvocation invocation);

void didReturnModel(const FdModelClass& modelClass, const std::shared_ptr<FdBaseModel>& model, const FdInvocation& invocation);
void didReturnModels(const FdModelClass& modelClass, const FdModels& models, const FdInvocation& invocation);
void didReceiveError(const plat::Error& error, const FdInvocation& invocation);
// The class's own failure path when it has one, else the default.
void didReceiveError(const FdModelClass& modelClass, const plat::Error& error, const FdInvocation& invocation);
// A request that cannot be sent as asked: the target hears an "ideawell"
// error whose "message" is `message`, at once, and nothing goes out.
std::shared_ptr<RsRequestOperation> refuse(std::string_view message, const FdInvocation& invocation);

}

// The tests by which screens sort errors.
bool isConnectionError(const plat::Error& error);
bool isIdeawellError(const plat::Error& error);
std::string userVoiceErrorMessage(const plat::Error& error);
bool isUVErrorWithMessage(const plat::Error& error, std::string_view message);
bool isUVRecordInvalid(const plat::Error& error);
bool isUVRecordInvalidForField(const plat::Error& error, std::string_view field, std::string_view message);
bool isAuthError(const plat::Error& error);
bool isNotFoundError(const plat::Error& error);
bool isUnprocessableError(const plat::Error& error);

inline constexpr const char* kIdeawellErrorDomain = "ideawell";

// Log text with the password of a sign-in request hidden.
std::string redactedForLog(std::string text);

struct FdNetworkUtils {
    // Whether the IPv4 wildcard address is reachable now.
    static bool hasInternetAccess();
};
