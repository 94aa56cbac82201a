#pragma once

// An idea of the feedback forum, as a reply describes it; the class's
// requests are the forum calls of the service.

#include "platform/graphics/Color.hpp"
#include "src/feedback/FdForum.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FdUser;

using FdSuggestions = std::vector<std::shared_ptr<FdSuggestion>>;

class FdSuggestion : public FdBaseModel {
public:
    explicit FdSuggestion(const plat::Value& dictionary);
    static const FdModelClass& modelClass();

    class Delegate : public FdRequestTarget {
    public:
        virtual void didRetrieveSuggestions(const FdSuggestions&) { }
        virtual void didRetrieveUserSuggestions(const FdSuggestions&) { }
        virtual void didSearchSuggestions(const FdSuggestions&) { }
        virtual void didCreateSuggestion(const std::shared_ptr<FdSuggestion>&) { }
        virtual void didVoteForSuggestion(const std::shared_ptr<FdSuggestion>&) { }
        virtual void didFlagSuggestion(const std::shared_ptr<FdSuggestion>&) { }
    };

    // One page of ten of the forum's public ideas, sorted as the subdomain says.
    static std::shared_ptr<RsRequestOperation> getWithForum(const FdForum& forum, int page, std::shared_ptr<Delegate> delegate);
    static std::shared_ptr<RsRequestOperation> getWithForumAndUser(const FdForum& forum, const FdUser& user, std::shared_ptr<Delegate> delegate);
    static std::shared_ptr<RsRequestOperation> getWithUser(const FdUser& user, std::shared_ptr<Delegate> delegate);
    // Without a query this fails at once and sends nothing.
    static std::shared_ptr<RsRequestOperation> searchWithForum(const FdForum& forum, const std::optional<std::string>& query,
        std::shared_ptr<Delegate> delegate);
    // Without a title this fails at once and sends nothing; an absent text
    // or category goes as empty text.
    static std::shared_ptr<RsRequestOperation> createWithForum(const FdForum& forum, const std::shared_ptr<FdCategory>& category,
        const std::optional<std::string>& title, const std::optional<std::string>& text, int votes, std::shared_ptr<Delegate> delegate);
    // `votes`: the user's new number of votes on the idea.
    std::shared_ptr<RsRequestOperation> vote(int votes, std::shared_ptr<Delegate> delegate) const;
    std::shared_ptr<RsRequestOperation> flag(const std::string& code, std::shared_ptr<Delegate> delegate) const;

    std::string description() const;
    // Clear without a status colour; unset for one that does not read as a colour.
    std::optional<plat::Color> statusColor() const;
    // "Forum » Category", or the forum's name alone without a category.
    std::optional<std::string> categoryString() const;

    std::int64_t suggestionId() const { return m_suggestionId; }
    void setVotesFor(std::int64_t votes) { m_votesFor = votes; }
    void setVoteCount(std::int64_t votes) { m_voteCount = votes; }
    void setCommentsCount(std::int64_t count) { m_commentsCount = count; }
    std::int64_t commentsCount() const { return m_commentsCount; }
    std::int64_t voteCount() const { return m_voteCount; }
    std::int64_t votesFor() const { return m_votesFor; }
    const std::optional<std::string>& title() const { return m_title; }
    const std::optional<std::string>& abstract() const { return m_abstract; }
    const std::optional<std::string>& text() const { return m_text; }
    const std::optional<plat::Date>& createdAt() const { return m_createdAt; }
    const std::optional<std::string>& status() const { return m_status; }
    const std::optional<std::string>& statusHexColor() const { return m_statusHexColor; }
    const std::optional<std::string>& creatorName() const { return m_creatorName; }
    std::int64_t creatorId() const { return m_creatorId; }
    const std::optional<std::string>& responseText() const { return m_responseText; }
    const std::optional<std::string>& responseUserName() const { return m_responseUserName; }
    const std::optional<std::string>& responseUserAvatarUrl() const { return m_responseUserAvatarUrl; }
    std::int64_t responseUserId() const { return m_responseUserId; }
    std::int64_t forumId() const { return m_forumId; }
    const std::optional<std::string>& forumName() const { return m_forumName; }
    std::int64_t votesRemaining() const { return m_votesRemaining; }
    const std::shared_ptr<FdCategory>& category() const { return m_category; }

private:
    std::int64_t m_suggestionId { 0 };
    std::int64_t m_commentsCount { 0 };
    std::int64_t m_voteCount { 0 };
    std::int64_t m_votesFor { 0 };
    std::optional<std::string> m_title;
    std::optional<std::string> m_abstract;
    std::optional<std::string> m_text;
    std::optional<plat::Date> m_createdAt;
    std::optional<std::string> m_status;
    std::optional<std::string> m_statusHexColor;
    std::optional<std::string> m_creatorName;
    std::int64_t m_creatorId { 0 };
    std::optional<std::string> m_responseText;
    std::optional<std::string> m_responseUserName;
    std::optional<std::string> m_responseUserAvatarUrl;
    std::int64_t m_responseUserId { 0 };
    std::int64_t m_forumId { 0 };
    std::optional<std::string> m_forumName;
    std::int64_t m_votesRemaining { 0 };
    std::shared_ptr<FdCategory> m_category;
};
