/*
 * Models a feedback-site user and issues the user calls of the service. Users handed to the model
 * class's hook go through processModel into the session's user cache, and getWithUserId checks
 * that cache before sending anything. A file-wide https flag, switched on by the sign-in and
 * update calls, decides the base URL that modelClass computes. Each user also tracks the ideas
 * they created and supported: first as bare counts from the reply, then, once didLoadSuggestions
 * runs, as lists that the support and creation methods keep current.
 */
#include "src/feedback/FdUser.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/TextEscaping.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdToken.hpp"

#include <algorithm>

namespace {

// Shared by every user request; it starts false and in this file is set only through useHTTPS.
bool httpsRequested = false;

// The decimal id serves as both cache key and path segment, so user 42 is cached under "42" and
// fetched from /users/42.json.
std::string cacheKey(std::int64_t userId)
{
    return std::to_string(userId);
}

using UserCall = void (FdUser::Delegate::*)(const std::shared_ptr<FdUser>&);

FdInvocation invocationFor(std::shared_ptr<FdUser::Delegate> delegate, UserCall call)
{
    // A reply model that is not an FdUser reaches the delegate method as null.
    return FdInvocation { delegate,
        [delegate, call](const FdReply& reply) { ((*delegate).*call)(std::dynamic_pointer_cast<FdUser>(reply.model)); } };
}

plat::Value textOrEmpty(const std::optional<std::string>& text)
{
    return plat::Value(text.value_or(""));
}

plat::Value requestTokenKey()
{
    const auto& token = FdSession::currentSession().currentToken();
    return plat::Value(token && token->oauthToken() ? token->oauthToken()->key : std::string());
}

}

FdUser::FdUser(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_userId(dictionary["id"].integerValue())
    , m_name(textOrNil(dictionary, "name"))
    , m_displayName(m_name)
    , m_email(textOrNil(dictionary, "email"))
    , m_emailConfirmed(dictionary["email_confirmed"].boolValue())
    , m_ideaScore(dictionary["idea_score"].integerValue())
    , m_activityScore(dictionary["activity_score"].integerValue())
    , m_karmaScore(dictionary["karma_score"].integerValue())
    , m_url(textOrNil(dictionary, "url"))
    , m_avatarUrl(textOrNil(dictionary, "avatar_url"))
    , m_createdSuggestionsCount(dictionary["created_suggestions_count"].integerValue())
    , m_supportedSuggestionsCount(dictionary["supported_suggestions_count"].integerValue())
    , m_suggestionsNeedReload(m_createdSuggestionsCount + m_supportedSuggestionsCount != 0)
{
    if (const std::string* created = dictionary["created_at"].stringIf())
        m_createdAt = parseJsonDate(*created);
}

const FdModelClass& FdUser::modelClass()
{
    static const FdModelClass modelClass {
        "FdUser",
        [](const plat::Value& dictionary) { return std::make_shared<FdUser>(dictionary); },
        [] {
            const auto& config = FdSession::currentSession().config();
            // Https only when useHTTPS asked for it and the configured site is non-empty and does
            // not contain kPlainHttpDomainSuffix.
            bool https = httpsRequested && config && !config->site().empty()
                && config->site().find(FdToken::kPlainHttpDomainSuffix) == std::string::npos;
            return siteURLWithHTTPS(https);
        },
        [](const std::shared_ptr<FdBaseModel>& model) { processModel(std::dynamic_pointer_cast<FdUser>(model)); },
        nullptr,
        nullptr,
    };
    return modelClass;
}

void FdUser::useHTTPS(bool https)
{
    httpsRequested = https;
    // Recomputes the base URL with the new flag and registers it under the class name.
    RsRestModel::setBaseURL(modelClass().name, modelClass().baseURL());
}

bool FdUser::usesHTTPS()
{
    return httpsRequested;
}

void FdUser::processModel(const std::shared_ptr<FdUser>& user)
{
    if (!user)
        return;
    // The first user seen for an id stays, even when a later reply differs.
    FdSession::currentSession().userCache().try_emplace(cacheKey(user->userId()), user);
}

std::shared_ptr<RsRequestOperation> FdUser::getWithUserId(std::int64_t userId, std::shared_ptr<Delegate> delegate)
{
    FdInvocation invocation = invocationFor(delegate, &Delegate::didRetrieveUser);
    const auto& cache = FdSession::currentSession().userCache();
    // A cached entry holding null counts as a miss, and the user is fetched.
    if (auto cached = cache.find(cacheKey(userId)); cached != cache.end() && cached->second) {
        FdModelRequests::didReturnModel(modelClass(), cached->second, invocation);
        // The delegate has already been answered through didReturnModel, so callers get no
        // operation and must accept null.
        return nullptr;
    }
    return FdModelRequests::getPath(modelClass(), apiPath("/users/" + cacheKey(userId) + ".json"), {}, std::move(invocation));
}

std::shared_ptr<RsRequestOperation> FdUser::discoverWithEmail(const std::string& email, std::shared_ptr<Delegate> delegate)
{
    // Encoded, so an e-mail with "+" or "&" reaches the service as written.
    return FdModelRequests::getPath(modelClass(), apiPath("/users/discover.json?email=" + plat::percentEncodeUnreserved(email)), {},
        invocationFor(delegate, &Delegate::didDiscoverUser));
}

std::shared_ptr<RsRequestOperation> FdUser::discoverWithGUID(const std::string& guid, std::shared_ptr<Delegate> delegate)
{
    return FdModelRequests::getPath(modelClass(), apiPath("/users/discover.json?guid=" + plat::percentEncodeUnreserved(guid)), {},
        invocationFor(delegate, &Delegate::didDiscoverUser));
}

std::shared_ptr<RsRequestOperation> FdUser::retrieveCurrentUser(std::shared_ptr<Delegate> delegate)
{
    // Switches https on before the request is built, and it stays on for later user requests.
    useHTTPS(true);
    return FdModelRequests::getPath(modelClass(), apiPath("/users/current.json"), {}, invocationFor(delegate, &Delegate::didRetrieveCurrentUser));
}

std::shared_ptr<RsRequestOperation> FdUser::findOrCreateWithEmail(const std::optional<std::string>& email,
    const std::optional<std::string>& name, std::shared_ptr<Delegate> delegate)
{
    useHTTPS(true);
    plat::Dictionary params {
        { "user[name]", textOrEmpty(name) },
        { "user[email]", textOrEmpty(email) },
        { "request_token", requestTokenKey() },
    };
    return FdModelRequests::postPath(modelClass(), apiPath("/users.json"), params, invocationFor(delegate, &Delegate::didCreateUser));
}

std::shared_ptr<RsRequestOperation> FdUser::findOrCreateWithGUID(const std::optional<std::string>& guid,
    const std::optional<std::string>& email, const std::optional<std::string>& name, std::shared_ptr<Delegate> delegate)
{
    FdInvocation invocation = invocationFor(delegate, &Delegate::didCreateUser);
    // Checked before useHTTPS, so a refused call leaves the https setting as it was; an empty guid
    // is refused like a missing one.
    if (!guid || guid->empty())
        return FdModelRequests::refuse("A user needs a guid to be found or created.", invocation);
    useHTTPS(true);
    plat::Dictionary params {
        { "user[guid]", plat::Value(*guid) },
        { "user[name]", textOrEmpty(name) },
        { "user[email]", textOrEmpty(email) },
        { "request_token", requestTokenKey() },
    };
    return FdModelRequests::postPath(modelClass(), apiPath("/users/find_or_create.json"), params, std::move(invocation));
}

std::shared_ptr<RsRequestOperation> FdUser::findOrCreateWithSsoToken(const std::string& ssoToken, std::shared_ptr<Delegate> delegate)
{
    useHTTPS(true);
    plat::Dictionary params { { "sso", plat::Value(ssoToken) }, { "request_token", requestTokenKey() } };
    return FdModelRequests::postPath(modelClass(), apiPath("/users/find_or_create.json"), params, invocationFor(delegate, &Delegate::didCreateUser));
}

std::shared_ptr<RsRequestOperation> FdUser::forgotPasswordForEmail(const std::string& email, std::shared_ptr<Delegate> delegate) const
{
    return FdModelRequests::getPath(modelClass(), apiPath("/users/forgot_password.json"), plat::Dictionary { { "user[email]", plat::Value(email) } },
        FdInvocation { delegate, [delegate](const FdReply&) { delegate->didSendForgotPassword(); } });
}

std::shared_ptr<RsRequestOperation> FdUser::updateName(const std::optional<std::string>& name, const std::optional<std::string>& email,
    std::shared_ptr<Delegate> delegate) const
{
    useHTTPS(true);
    const auto& sessionUser = FdSession::currentSession().user();
    // The path uses the session user's id, not this object's; when the session user is absent or
    // not an FdUser, id 0 is used.
    auto* user = dynamic_cast<const FdUser*>(sessionUser.get());
    plat::Dictionary params { { "user[display_name]", textOrEmpty(name) }, { "user[email]", textOrEmpty(email) } };
    return FdModelRequests::putPath(modelClass(), apiPath("/users/" + cacheKey(user ? user->userId() : 0) + ".json"), params,
        invocationFor(delegate, &Delegate::didUpdateUser));
}

std::int64_t FdUser::supportedSuggestionsCount() const
{
    // Counts until loaded, then the list size: with a reload pending and a count of 3 it gives 3;
    // after four ideas are loaded it gives 4.
    return m_suggestionsNeedReload ? m_supportedSuggestionsCount : std::int64_t(m_supportedSuggestions.size());
}

std::int64_t FdUser::createdSuggestionsCount() const
{
    return m_suggestionsNeedReload ? m_createdSuggestionsCount : std::int64_t(m_createdSuggestions.size());
}

void FdUser::didSupportSuggestion(const std::shared_ptr<FdSuggestion>& suggestion)
{
    if (m_suggestionsNeedReload)
        ++m_supportedSuggestionsCount;
    else
        m_supportedSuggestions.push_back(suggestion);
}

void FdUser::didWithdrawSupportForSuggestion(const std::shared_ptr<FdSuggestion>& suggestion)
{
    if (m_suggestionsNeedReload) {
        --m_supportedSuggestionsCount;
        return;
    }
    // Ideas are matched by id, not by pointer, so a separately fetched copy of the same idea still
    // matches.
    auto same = [&](const std::shared_ptr<FdSuggestion>& held) { return held->suggestionId() == suggestion->suggestionId(); };
    auto last = std::find_if(m_supportedSuggestions.rbegin(), m_supportedSuggestions.rend(), same);
    if (last != m_supportedSuggestions.rend())
        m_supportedSuggestions.erase(std::next(last).base());
}

void FdUser::didCreateSuggestion(const std::shared_ptr<FdSuggestion>& suggestion)
{
    if (m_suggestionsNeedReload) {
        ++m_createdSuggestionsCount;
        ++m_supportedSuggestionsCount;
        return;
    }
    // A creator counts as supporting their own idea, so both lists grow, or both counts above.
    m_supportedSuggestions.push_back(suggestion);
    m_createdSuggestions.push_back(suggestion);
}

void FdUser::didLoadSuggestions(const std::optional<std::vector<std::shared_ptr<FdSuggestion>>>& suggestions)
{
    m_supportedSuggestions.clear();
    m_createdSuggestions.clear();
    if (suggestions) {
        for (const auto& suggestion : *suggestions) {
            m_supportedSuggestions.push_back(suggestion);
            // The loaded list is taken as the supported ideas; those whose creator id equals this
            // user's are also recorded as created.
            if (suggestion->creatorId() == m_userId)
                m_createdSuggestions.push_back(suggestion);
        }
    }
    // From here on the count getters report list sizes, and the stored counts are no longer
    // updated.
    m_suggestionsNeedReload = false;
}

std::string FdUser::description() const
{
    // An absent name or e-mail prints as "(null)".
    return "userId: " + std::to_string(m_userId) + "\nname: " + m_displayName.value_or("(null)") + "\nemail: " + m_email.value_or("(null)");
}

std::string FdUser::nameOrAnonymous() const
{
    // A present but empty display name is returned as is; only an absent one falls back to the
    // localized word.
    return m_displayName ? *m_displayName : plat::Bundle::main().localizedString("Anonymous", "", "Ideawell");
}
