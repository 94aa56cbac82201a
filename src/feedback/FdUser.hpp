#pragma once

// A visitor of the feedback site: the signed-in user, an idea's creator, a
// profile. The class's requests are the user calls of the service.

#include "src/feedback/FdBaseModel.hpp"
#include "src/feedback/FdSuggestion.hpp"

#include <memory>
#include <optional>
#include <string>

class FdUser : public FdBaseModel {
public:
    explicit FdUser(const plat::Value& dictionary);
    static const FdModelClass& modelClass();

    class Delegate : public FdRequestTarget {
    public:
        virtual void didRetrieveUser(const std::shared_ptr<FdUser>&) { }
        virtual void didDiscoverUser(const std::shared_ptr<FdUser>&) { }
        virtual void didRetrieveCurrentUser(const std::shared_ptr<FdUser>&) { }
        virtual void didCreateUser(const std::shared_ptr<FdUser>&) { }
        virtual void didSendForgotPassword() { }
        virtual void didUpdateUser(const std::shared_ptr<FdUser>&) { }
    };

    // Https from now on for every user request, unless the site is one
    // served without it. Stays set.
    static void useHTTPS(bool https);
    static bool usesHTTPS();

    // A user already cached is answered at once and nothing is sent.
    static std::shared_ptr<RsRequestOperation> getWithUserId(std::int64_t userId, std::shared_ptr<Delegate> delegate);
    static std::shared_ptr<RsRequestOperation> discoverWithEmail(const std::string& email, std::shared_ptr<Delegate> delegate);
    static std::shared_ptr<RsRequestOperation> discoverWithGUID(const std::string& guid, std::shared_ptr<Delegate> delegate);
    static std::shared_ptr<RsRequestOperation> retrieveCurrentUser(std::shared_ptr<Delegate> delegate);
    static std::shared_ptr<RsRequestOperation> findOrCreateWithEmail(const std::optional<std::string>& email,
        const std::optional<std::string>& name, std::shared_ptr<Delegate> delegate);
    // Without a guid this fails at once and sends nothing.
    static std::shared_ptr<RsRequestOperation> findOrCreateWithGUID(const std::optional<std::string>& guid,
        const std::optional<std::string>& email, const std::optional<std::string>& name, std::shared_ptr<Delegate> delegate);
    static std::shared_ptr<RsRequestOperation> findOrCreateWithSsoToken(const std::string& ssoToken, std::shared_ptr<Delegate> delegate);
    // The first user seen for an id stays in the session's cache.
    static void processModel(const std::shared_ptr<FdUser>& user);

    std::shared_ptr<RsRequestOperation> forgotPasswordForEmail(const std::string& email, std::shared_ptr<Delegate> delegate) const;
    std::shared_ptr<RsRequestOperation> updateName(const std::optional<std::string>& name, const std::optional<std::string>& email,
        std::shared_ptr<Delegate> delegate) const;

    // The idea bookkeeping after the screens' own requests succeed: counts
    // until the user's ideas are loaded, the lists from then on.
    std::int64_t supportedSuggestionsCount() const;
    std::int64_t createdSuggestionsCount() const;
    void didSupportSuggestion(const std::shared_ptr<FdSuggestion>& suggestion);
    void didWithdrawSupportForSuggestion(const std::shared_ptr<FdSuggestion>& suggestion);
    void didCreateSuggestion(const std::shared_ptr<FdSuggestion>& suggestion);
    // Unset: the lists stay empty, and still count as loaded.
    void didLoadSuggestions(const std::optional<std::vector<std::shared_ptr<FdSuggestion>>>& suggestions);
    const std::vector<std::shared_ptr<FdSuggestion>>& supportedSuggestions() const { return m_supportedSuggestions; }
    const std::vector<std::shared_ptr<FdSuggestion>>& createdSuggestions() const { return m_createdSuggestions; }

    std::string description() const;
    bool hasEmail() const { return m_email && !m_email->empty(); }
    bool hasConfirmedEmail() const { return hasEmail() && m_emailConfirmed; }
    bool hasUnconfirmedEmail() const { return hasEmail() && !m_emailConfirmed; }
    // The display name, or "Anonymous" in the user's language.
    std::string nameOrAnonymous() const;

    std::int64_t userId() const { return m_userId; }
    const std::optional<std::string>& name() const { return m_name; }
    const std::optional<std::string>& displayName() const { return m_displayName; }
    const std::optional<std::string>& email() const { return m_email; }
    void setEmail(std::optional<std::string> email) { m_email = std::move(email); }
    bool emailConfirmed() const { return m_emailConfirmed; }
    std::int64_t ideaScore() const { return m_ideaScore; }
    std::int64_t activityScore() const { return m_activityScore; }
    std::int64_t karmaScore() const { return m_karmaScore; }
    const std::optional<std::string>& url() const { return m_url; }
    const std::optional<std::string>& avatarUrl() const { return m_avatarUrl; }
    const std::optional<plat::Date>& createdAt() const { return m_createdAt; }
    bool suggestionsNeedReload() const { return m_suggestionsNeedReload; }

private:
    std::int64_t m_userId { 0 };
    std::optional<std::string> m_name;
    std::optional<std::string> m_displayName;
    std::optional<std::string> m_email;
    bool m_emailConfirmed { false };
    std::int64_t m_ideaScore { 0 };
    std::int64_t m_activityScore { 0 };
    std::int64_t m_karmaScore { 0 };
    std::optional<std::string> m_url;
    std::optional<std::string> m_avatarUrl;
    std::optional<plat::Date> m_createdAt;
    std::int64_t m_createdSuggestionsCount { 0 };
    std::int64_t m_supportedSuggestionsCount { 0 };
    bool m_suggestionsNeedReload { false };
    std::vector<std::shared_ptr<FdSuggestion>> m_supportedSuggestions;
    std::vector<std::shared_ptr<FdSuggestion>> m_createdSuggestions;
};
