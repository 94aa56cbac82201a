/*
 * Manages the OAuth key and secret: FdToken builds them from a reply or from user defaults, stores
 * and removes them there, and issues the three token calls of the sign-in flow. A request token is
 * fetched first. getAccessTokenWithDelegate then reads that token from the session's current token
 * and sends it with the e-mail and password, so the session must hold it by then. Each reply's
 * model reaches the matching delegate method as an FdToken.
 */
#include "src/feedback/FdToken.hpp"

#include "platform/core/UserDefaults.hpp"
#include "src/feedback/FdSession.hpp"

namespace {

std::optional<plat::URL> tokenBaseURL()
{
    const auto& config = FdSession::currentSession().config();
    // Https unless there is no config, the site is empty, or the site name contains
    // kPlainHttpDomainSuffix anywhere in it; unlike FdUser's base URL, this ignores useHTTPS.
    bool https = config && !config->site().empty() && config->site().find(FdToken::kPlainHttpDomainSuffix) == std::string::npos;
    return FdBaseModel::siteURLWithHTTPS(https);
}

template<typename Call>
FdInvocation invocationFor(std::shared_ptr<FdToken::Delegate> delegate, Call call)
{
    // The callback keeps its own reference to the delegate, and a reply model that is not an
    // FdToken arrives as null.
    return FdInvocation { delegate, [delegate, call](const FdReply& reply) { call(*delegate, std::dynamic_pointer_cast<FdToken>(reply.model)); } };
}

}

FdToken::FdToken(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_oauthToken(YOAuthToken::tokenWithDictionary(dictionary))
{
}

const FdModelClass& FdToken::modelClass()
{
    static const FdModelClass modelClass {
        "FdToken",
        [](const plat::Value& dictionary) { return std::make_shared<FdToken>(dictionary); },
        tokenBaseURL,
        nullptr,
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::shared_ptr<FdToken> FdToken::initWithExisting()
{
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    // A missing stored key or secret becomes empty text, so this returns a token even when
    // exists() is false.
    return std::make_shared<FdToken>(plat::Value(plat::Dictionary {
        { "oauth_token", plat::Value(defaults.stringForKey(kStoredKeyKey).value_or("")) },
        { "oauth_token_secret", plat::Value(defaults.stringForKey(kStoredSecretKey).value_or("")) },
    }));
}

bool FdToken::exists()
{
    // Only the key is checked; a stored secret alone does not count.
    return plat::UserDefaults::standardUserDefaults().objectForKey(kStoredKeyKey).isString();
}

void FdToken::persist() const
{
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    // Both values are written before a single synchronize, and remove clears the same two keys.
    defaults.setObject(kStoredKeyKey, plat::Value(m_oauthToken->key));
    defaults.setObject(kStoredSecretKey, plat::Value(m_oauthToken->secret));
    defaults.synchronize();
}

void FdToken::remove()
{
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kStoredKeyKey);
    defaults.removeObjectForKey(kStoredSecretKey);
    defaults.synchronize();
}

std::shared_ptr<RsRequestOperation> FdToken::getRequestTokenWithDelegate(std::shared_ptr<Delegate> delegate)
{
    return FdModelRequests::getPath(modelClass(), apiPath("/oauth/request_token.json"), {},
        invocationFor(delegate, [](Delegate& target, const std::shared_ptr<FdToken>& token) { target.didRetrieveRequestToken(token); }));
}

std::shared_ptr<RsRequestOperation> FdToken::getAccessTokenWithDelegate(std::shared_ptr<Delegate> delegate, const std::string& email,
    const std::string& password)
{
    const auto& current = FdSession::currentSession().currentToken();
    plat::Dictionary params {
        { "password", plat::Value(password) },
        { "email", plat::Value(email) },
        { "request_token", plat::Value(current ? current->oauthToken()->key : std::string()) },
    };
    return FdModelRequests::getPath(modelClass(), apiPath("/oauth/authorize.json"), params,
        invocationFor(delegate, [](Delegate& target, const std::shared_ptr<FdToken>& token) { target.didRetrieveAccessToken(token); }));
}

std::shared_ptr<RsRequestOperation> FdToken::revoke(std::shared_ptr<Delegate> delegate) const
{
    return FdModelRequests::getPath(modelClass(), apiPath("/oauth/revoke.json"), {},
        invocationFor(delegate, [](Delegate& target, const std::shared_ptr<FdToken>& token) { target.didRevokeToken(token); }));
}
