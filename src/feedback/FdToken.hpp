#pragma once

#include "src/feedback/FdBaseModel.hpp"
#include "src/feedback/YOAuth.hpp"

// The OAuth token of the signed-in user (or of a sign-in under way), with
// its stored key and secret.
class FdToken : public FdBaseModel {
public:
    static constexpr const char* kStoredKeyKey = "uv-iphone-k";
    static constexpr const char* kStoredSecretKey = "uv-iphone-s";
    // Sites whose host ends in this have no HTTPS; token requests go to them
    // over plain http.
    static constexpr const char* kPlainHttpDomainSuffix = ".ideawell.local";

    explicit FdToken(const plat::Value& dictionary);
    // The stored key and secret.
    static std::shared_ptr<FdToken> initWithExisting();
    static const FdModelClass& modelClass();

    const std::shared_ptr<YOAuthToken>& oauthToken() const { return m_oauthToken; }

    // A key is stored.
    static bool exists();
    void persist() const;
    static void remove();

    class Delegate : public FdRequestTarget {
    public:
        virtual void didRetrieveRequestToken(const std::shared_ptr<FdToken>&) { }
        virtual void didRetrieveAccessToken(const std::shared_ptr<FdToken>&) { }
        virtual void didRevokeToken(const std::shared_ptr<FdToken>&) { }
    };
    static std::shared_ptr<RsRequestOperation> getRequestTokenWithDelegate(std::shared_ptr<Delegate> delegate);
    // Signs in with the session's current (request) token.
    static std::shared_ptr<RsRequestOperation> getAccessTokenWithDelegate(std::shared_ptr<Delegate> delegate, const std::string& email,
        const std::string& password);
    std::shared_ptr<RsRequestOperation> revoke(std::shared_ptr<Delegate> delegate) const;

private:
    std::shared_ptr<YOAuthToken> m_oauthToken;
};
