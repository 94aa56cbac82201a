#pragma once

#include "platform/ui/InterfaceOrientation.hpp"
#include "src/feedback/FdArticle.hpp"
#include "src/feedback/FdBaseModel.hpp"
#include "src/feedback/FdForum.hpp"
#include "src/feedback/FdSuggestion.hpp"
#include "src/feedback/FdTicket.hpp"

// What the service says of this client ("/client.json").
class FdClientConfig : public FdBaseModel {
public:
    static constexpr const char* kOrientationKey = "FdOrientation";

    explicit FdClientConfig(const plat::Value& dictionary);
    static const FdModelClass& modelClass();

    bool ticketsEnabled() const { return m_ticketsEnabled; }
    bool feedbackEnabled() const { return m_feedbackEnabled; }
    // Unset when feedback is off or the service sent none.
    const std::shared_ptr<FdForum>& forum() const { return m_forum; }
    const std::shared_ptr<FdSubdomain>& subdomain() const { return m_subdomain; }
    const std::vector<std::shared_ptr<FdCustomField>>& customFields() const { return m_customFields; }
    const std::vector<std::shared_ptr<FdArticle>>& topArticles() const { return m_topArticles; }
    const FdSuggestions& topSuggestions() const { return m_topSuggestions; }
    std::int64_t clientId() const { return m_clientId; }

    class Delegate : public FdRequestTarget {
    public:
        virtual void didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>&) { }
    };
    // The reply also becomes the session's client configuration.
    static std::shared_ptr<RsRequestOperation> getWithDelegate(std::shared_ptr<Delegate> delegate);

    // The screen as the user sees it (swapped in landscape).
    static double getScreenWidth();
    static double getScreenHeight();
    // The stored orientation; portrait when none.
    static int getOrientation();
    static void setOrientation();

private:
    bool m_ticketsEnabled { false };
    bool m_feedbackEnabled { false };
    std::shared_ptr<FdForum> m_forum;
    std::shared_ptr<FdSubdomain> m_subdomain;
    std::vector<std::shared_ptr<FdCustomField>> m_customFields;
    std::vector<std::shared_ptr<FdArticle>> m_topArticles;
    FdSuggestions m_topSuggestions;
    std::int64_t m_clientId { 0 };
};
