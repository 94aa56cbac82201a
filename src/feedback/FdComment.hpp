/*
 * The constructor reads every field once, and the class keeps them read-only afterwards. Its
 * static calls and the instance flag call all report to a Delegate. Each Delegate method does
 * nothing by default, so a screen overrides only the ones it uses.
 */
#pragma once

// A comment on an idea, and the comment calls of the service.

#include "src/feedback/FdSuggestion.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// This forward declaration lets FdComments be named before the class body.
class FdComment;
using FdComments = std::vector<std::shared_ptr<FdComment>>;

class FdComment : public FdBaseModel {
public:
    explicit FdComment(const plat::Value& dictionary);
    static const FdModelClass& modelClass();

    // Failures reach didReceiveError, inherited from FdRequestTarget; each success reaches one of
    // these methods.
    class Delegate : public FdRequestTarget {
    public:
        virtual void didRetrieveComments(const FdComments&) { }
        virtual void didCreateComment(const std::shared_ptr<FdComment>&) { }
        virtual void didFlagComment(const std::shared_ptr<FdComment>&) { }
    };

    // One page of ten.
    static std::shared_ptr<RsRequestOperation> getWithSuggestion(const FdSuggestion& suggestion, int page, std::shared_ptr<Delegate> delegate);
    // Without text this fails at once and sends nothing.
    static std::shared_ptr<RsRequestOperation> createWithSuggestion(const FdSuggestion& suggestion, const std::optional<std::string>& text,
        std::shared_ptr<Delegate> delegate);
    // This is an instance call because the path needs this comment's id.
    std::shared_ptr<RsRequestOperation> flag(const std::string& code, const FdSuggestion& suggestion, std::shared_ptr<Delegate> delegate) const;

    // Gives only the id, e.g. "commentId: 12".
    std::string description() const { return "commentId: " + std::to_string(m_commentId); }

    std::int64_t commentId() const { return m_commentId; }
    const std::optional<std::string>& text() const { return m_text; }
    // The creator's; all unset when the reply named no creator, the date included.
    const std::optional<std::string>& userName() const { return m_userName; }
    // userId and karmaScore stay 0 when no creator object came with the reply.
    std::int64_t userId() const { return m_userId; }
    const std::optional<std::string>& avatarUrl() const { return m_avatarUrl; }
    std::int64_t karmaScore() const { return m_karmaScore; }
    const std::optional<plat::Date>& createdAt() const { return m_createdAt; }

private:
    std::int64_t m_commentId { 0 };
    std::optional<std::string> m_text;
    std::optional<std::string> m_userName;
    std::int64_t m_userId { 0 };
    std::optional<std::string> m_avatarUrl;
    std::int64_t m_karmaScore { 0 };
    std::optional<plat::Date> m_createdAt;
};
