/*
 * Builds comment models from reply dictionaries and sends the three comment requests. All three
 * share one path, built from the suggestion's forum id and suggestion id. Single-comment replies
 * go through invocationFor, which binds one Delegate member function. The list request casts each
 * reply model and drops any that are not comments.
 */
#include "src/feedback/FdComment.hpp"

namespace {

using SingleCall = void (FdComment::Delegate::*)(const std::shared_ptr<FdComment>&);

// The delegate doubles as the error target; modelAs gives null when the reply held no FdComment,
// and the call is still made.
FdInvocation invocationFor(std::shared_ptr<FdComment::Delegate> delegate, SingleCall call)
{
    return FdInvocation { delegate, [delegate, call](const FdReply& reply) { ((*delegate).*call)(reply.modelAs<FdComment>()); } };
}

std::string commentsPath(const FdSuggestion& suggestion)
{
    // Forum 3 and suggestion 7 give "/forums/3/suggestions/7/comments".
    return "/forums/" + std::to_string(suggestion.forumId()) + "/suggestions/" + std::to_string(suggestion.suggestionId()) + "/comments";
}

}

FdComment::FdComment(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_commentId(dictionary["id"].integerValue())
{
    if (auto text = textOrNil(dictionary, "text"))
        m_text = stringByDecodingHTMLEntities(*text);
    // The date belongs to the creator's part of the reply: read only with it.
    if (const plat::Value* creator = objectIn(dictionary, "creator")) {
        m_userName = textOrNil(*creator, "name");
        m_userId = (*creator)["id"].integerValue();
        m_avatarUrl = textOrNil(*creator, "avatar_url");
        m_karmaScore = (*creator)["karma_score"].integerValue();
        // created_at must be text; any other kind leaves the date unset, as does text that
        // parseJsonDate rejects.
        if (const std::string* created = dictionary["created_at"].stringIf())
            m_createdAt = parseJsonDate(*created);
    }
}

const FdModelClass& FdComment::modelClass()
{
    static const FdModelClass modelClass {
        "FdComment",
        [](const plat::Value& dictionary) { return std::make_shared<FdComment>(dictionary); },
        [] { return siteURL(); },
        nullptr,
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::shared_ptr<RsRequestOperation> FdComment::getWithSuggestion(const FdSuggestion& suggestion, int page, std::shared_ptr<Delegate> delegate)
{
    // The page goes out as text; modelsAs treats a lone model as a list of one and skips anything
    // that is not an FdComment.
    return FdModelRequests::getPath(modelClass(), apiPath(commentsPath(suggestion) + ".json"),
        plat::Dictionary { { "page", plat::Value(std::to_string(page)) } },
        FdInvocation { delegate, [delegate](const FdReply& reply) { delegate->didRetrieveComments(reply.modelsAs<FdComment>()); } });
}

std::shared_ptr<RsRequestOperation> FdComment::createWithSuggestion(const FdSuggestion& suggestion, const std::optional<std::string>& text,
    std::shared_ptr<Delegate> delegate)
{
    // Built before the check, so a refusal still reaches the delegate's error path.
    FdInvocation invocation = invocationFor(delegate, &Delegate::didCreateComment);
    if (!text || text->empty())
        return FdModelRequests::refuse("A comment needs text.", invocation);
    return FdModelRequests::postPath(modelClass(), apiPath(commentsPath(suggestion) + ".json"),
        plat::Dictionary { { "comment[text]", plat::Value(*text) } }, std::move(invocation));
}

std::shared_ptr<RsRequestOperation> FdComment::flag(const std::string& code, const FdSuggestion& suggestion, std::shared_ptr<Delegate> delegate) const
{
    // This path has no ".json"; for comment 12 it ends in "/comments/12/flags".
    return FdModelRequests::postPath(modelClass(), apiPath(commentsPath(suggestion) + "/" + std::to_string(m_commentId) + "/flags"),
        plat::Dictionary { { "code", plat::Value(code) } }, invocationFor(delegate, &Delegate::didFlagComment));
}
