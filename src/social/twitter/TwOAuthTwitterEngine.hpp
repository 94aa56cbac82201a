#pragma once

#include "platform/net/URL.hpp"
#include "src/social/oauthconsumer/OcConsumer.hpp"
#include "src/social/oauthconsumer/OcDataFetcherCallbacks.hpp"
#include "src/social/oauthconsumer/OcMutableURLRequest.hpp"
#include "src/social/oauthconsumer/OcToken.hpp"
#include "src/social/twitter/TandleTwitterEngine.hpp"
#include "src/social/twitter/TwOAuthTwitterEngineDelegate.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The Twitter engine signed with OAuth 1.0: the PIN sign-in (request token,
// authorize page, access token with the PIN as verifier), the access-token
// reply kept by the delegate (a TwOAuthTwitterEngineDelegate, when it is
// one) and every call signed with the consumer and the access token. The
// token fetches block the calling thread (the main thread), up to the
// request time-out each.
class TwOAuthTwitterEngine : public TandleTwitterEngine {
public:
    static std::shared_ptr<TwOAuthTwitterEngine> OAuthTwitterEngineWithDelegate(
        std::weak_ptr<TandleTwitterEngineDelegate> delegate);

    // Made on first use from the consumer key and secret.
    const std::shared_ptr<OcConsumer>& consumer();
    bool OAuthSetup() const { return m_consumer != nullptr; }

    // True with an access token of key and secret; otherwise loads the
    // delegate's cached reply, if any, and answers whether it gave one.
    bool isAuthorized();
    // The authorize page for the request token, as a plain GET (not signed);
    // null without a request token.
    std::shared_ptr<OcMutableURLRequest> authorizeURLRequest() const;
    void requestRequestToken();
    // Fetches the access token with the request token and the PIN. True when
    // the reply gave a token of key and secret.
    bool requestAccessToken();
    // Empties the delegate's cache and forgets every token, the consumer and
    // the PIN.
    void clearAccessToken();

    const std::optional<std::string>& pin() const { return m_pin; }
    // Also given to the access and request tokens as their verifier.
    void setPin(std::optional<std::string> pin);

    // The first "screen_name=value" of a token reply.
    static std::optional<std::string> extractUsernameFromHTTPBody(const std::optional<std::string>& body);

    const std::shared_ptr<OcToken>& accessToken() const { return m_accessToken; }
    const std::shared_ptr<OcToken>& requestToken() const { return m_requestToken; }
    const std::optional<plat::URL>& requestTokenURL() const { return m_requestTokenURL; }
    void setRequestTokenURL(std::optional<plat::URL> url) { m_requestTokenURL = std::move(url); }
    const std::optional<plat::URL>& accessTokenURL() const { return m_accessTokenURL; }
    void setAccessTokenURL(std::optional<plat::URL> url) { m_accessTokenURL = std::move(url); }
    const std::optional<plat::URL>& authorizeURL() const { return m_authorizeURL; }
    void setAuthorizeURL(std::optional<plat::URL> url) { m_authorizeURL = std::move(url); }
    const std::string& consumerKey() const { return m_consumerKey; }
    void setConsumerKey(std::string key) { m_consumerKey = std::move(key); }
    const std::string& consumerSecret() const { return m_consumerSecret; }
    void setConsumerSecret(std::string secret) { m_consumerSecret = std::move(secret); }

    // Never answers a challenge: the signature is the credential.
    bool connectionDidReceiveAuthenticationChallenge(TandleTwitterHTTPURLConnection&,
        const std::shared_ptr<plat::AuthenticationChallenge>&) override
    {
        return false;
    }

protected:
    explicit TwOAuthTwitterEngine(std::weak_ptr<TandleTwitterEngineDelegate> delegate);

    Identifier sendRequest(const std::string& method, const std::string& path,
        const std::optional<plat::Dictionary>& queryParameters, const std::optional<std::string>& body,
        TandleTwitterRequestType requestType, TandleTwitterResponseType responseType) override;

private:
    std::shared_ptr<TwOAuthTwitterEngineDelegate> OAuthDelegate() const;
    void requestURL(const std::optional<plat::URL>& url, const std::shared_ptr<OcToken>& token,
        OcDidFinishHandler onSuccess, OcDidFailHandler onFail);
    // The reply text of a successful fetch; otherwise the delegate hears of
    // the refusal and there is none.
    std::optional<std::string> replyText(const OcServiceTicket& ticket, const plat::Data& data);
    void setRequestToken(const OcServiceTicket& ticket, const plat::Data& data);
    void setAccessToken(const OcServiceTicket& ticket, const plat::Data& data);
    void outhTicketFailed(const std::optional<plat::Error>& error);

    std::shared_ptr<OcToken> m_accessToken;
    std::shared_ptr<OcToken> m_requestToken;
    std::shared_ptr<OcConsumer> m_consumer;
    std::optional<std::string> m_pin;
    std::optional<plat::URL> m_requestTokenURL;
    std::optional<plat::URL> m_accessTokenURL;
    std::optional<plat::URL> m_authorizeURL;
    std::string m_consumerKey;
    std::string m_consumerSecret;
};
