/*
 * Builds an idea from the service's dictionary, flattening its nested status, creator, response,
 * topic, forum and category objects into flat fields. HTML entities are decoded only in the idea's
 * text and the response's text. The static request methods build forum or user paths under
 * apiPath. They hand FdModelRequests the model class and an invocation that calls one delegate
 * method with the reply's idea or ideas. A search without a query, or an idea without a title, is
 * refused before any path is requested. vote and flag use the idea's own forum and id.
 */
#include "src/feedback/FdSuggestion.hpp"

#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/FdViewExtras.hpp"

namespace {

std::optional<std::string> decodedTextOrNil(const plat::Value& dictionary, std::string_view key)
{
    // A missing key stays unset, and only text that is present gets decoded; for example "a &amp;
    // b" becomes "a & b".
    std::optional<std::string> text = FdBaseModel::textOrNil(dictionary, key);
    return text ? std::optional(stringByDecodingHTMLEntities(*text)) : std::nullopt;
}

}

FdSuggestion::FdSuggestion(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_suggestionId(dictionary["id"].integerValue())
    , m_commentsCount(dictionary["comments_count"].integerValue())
    , m_voteCount(dictionary["vote_count"].integerValue())
    , m_votesFor(dictionary["votes_for"].integerValue())
    , m_title(textOrNil(dictionary, "title"))
    , m_abstract(textOrNil(dictionary, "abstract"))
    , m_text(decodedTextOrNil(dictionary, "text"))
{
    // The creation date is parsed only when "created_at" is a string; otherwise m_createdAt is
    // left as it was initialised.
    if (const std::string* created = dictionary["created_at"].stringIf())
        m_createdAt = parseJsonDate(*created);
    if (const plat::Value* status = objectIn(dictionary, "status")) {
        m_status = textOrNil(*status, "name");
        m_statusHexColor = textOrNil(*status, "hex_color");
    }
    if (const plat::Value* creator = objectIn(dictionary, "creator")) {
        m_creatorName = textOrNil(*creator, "name");
        m_creatorId = (*creator)["id"].integerValue();
    }
    // The responder's name, avatar and id are nested under response.creator, not under the idea's
    // own creator.
    if (const plat::Value* response = objectIn(dictionary, "response")) {
        m_responseText = decodedTextOrNil(*response, "text");
        if (const plat::Value* responder = objectIn(*response, "creator")) {
            m_responseUserName = textOrNil(*responder, "name");
            m_responseUserAvatarUrl = textOrNil(*responder, "avatar_url");
            m_responseUserId = (*responder)["id"].integerValue();
        }
    }
    if (const plat::Value* topic = objectIn(dictionary, "topic")) {
        // The forum id and name come from topic.forum, and vote and flag build their paths from
        // this forum id.
        m_votesRemaining = (*topic)["votes_remaining"].integerValue();
        if (const plat::Value* forum = objectIn(*topic, "forum")) {
            m_forumId = (*forum)["id"].integerValue();
            m_forumName = textOrNil(*forum, "name");
        }
    }
    if (const plat::Value* category = objectIn(dictionary, "category"))
        m_category = std::make_shared<FdCategory>(*category);
}

std::string FdSuggestion::description() const
{
    return "suggestionId: " + std::to_string(m_suggestionId) + "\ntitle: " + m_title.value_or("(null)") + "\nvotes: "
        + std::to_string(m_voteCount);
}

std::optional<plat::Color> FdSuggestion::statusColor() const
{
    // An idea without a status colour gets the clear colour rather than no colour.
    if (!m_statusHexColor)
        return plat::Color::clearColor();
    return colorWithHexString(*m_statusHexColor);
}

std::optional<std::string> FdSuggestion::categoryString() const
{
    // Without a category the result is the forum name alone, which may be unset. With one it reads
    // "Ideas » Mobile", and "(null)" stands in for any missing part.
    if (!m_category)
        return m_forumName;
    return m_forumName.value_or("(null)") + " \u00bb " + m_category->name().value_or("(null)");
}

namespace {

using SingleCall = void (FdSuggestion::Delegate::*)(const std::shared_ptr<FdSuggestion>&);
using ListCall = void (FdSuggestion::Delegate::*)(const FdSuggestions&);

FdInvocation invocationFor(std::shared_ptr<FdSuggestion::Delegate> delegate, SingleCall call)
{
    // The member-function pointer lets one helper serve every single-idea callback. The lambda
    // keeps the delegate alive until the reply arrives.
    return FdInvocation { delegate, [delegate, call](const FdReply& reply) { ((*delegate).*call)(reply.modelAs<FdSuggestion>()); } };
}

FdInvocation invocationFor(std::shared_ptr<FdSuggestion::Delegate> delegate, ListCall call)
{
    // Same as the helper above, for callbacks that take the reply's list of ideas.
    return FdInvocation { delegate, [delegate, call](const FdReply& reply) { ((*delegate).*call)(reply.modelsAs<FdSuggestion>()); } };
}

std::string forumPath(std::int64_t forumId)
{
    return "/forums/" + std::to_string(forumId);
}

std::string ideaPath(std::int64_t forumId, std::int64_t suggestionId)
{
    return forumPath(forumId) + "/suggestions/" + std::to_string(suggestionId);
}

bool isMissing(const std::optional<std::string>& text)
{
    // An unset text and an empty text both count as missing.
    return !text || text->empty();
}

}

const FdModelClass& FdSuggestion::modelClass()
{
    static const FdModelClass modelClass {
        "FdSuggestion",
        [](const plat::Value& dictionary) { return std::make_shared<FdSuggestion>(dictionary); },
        [] { return siteURL(); },
        nullptr,
        // A list hands its first idea to the single-idea hook, which keeps nothing for ideas.
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::shared_ptr<RsRequestOperation> FdSuggestion::getWithForum(const FdForum& forum, int page, std::shared_ptr<Delegate> delegate)
{
    // The page is sent as text and the filter is always "public". For example, page 2 of forum 7
    // requests /forums/7/suggestions.json with page "2".
    plat::Dictionary params { { "page", plat::Value(std::to_string(page)) }, { "filter", plat::Value("public") } };
    const auto& clientConfig = FdSession::currentSession().clientConfig();
    // The sort parameter is added only when the client configuration has a subdomain.
    if (clientConfig && clientConfig->subdomain())
        params.set("sort", plat::Value(clientConfig->subdomain()->suggestionSort()));
    return FdModelRequests::getPath(modelClass(), apiPath(forumPath(forum.forumId()) + "/suggestions.json"), params,
        invocationFor(delegate, &Delegate::didRetrieveSuggestions));
}

std::shared_ptr<RsRequestOperation> FdSuggestion::getWithForumAndUser(const FdForum& forum, const FdUser& user, std::shared_ptr<Delegate> delegate)
{
    // A single request asks for up to 1000 of the user's ideas in this forum; nothing here asks
    // for further pages.
    return FdModelRequests::getPath(modelClass(),
        apiPath(forumPath(forum.forumId()) + "/users/" + std::to_string(user.userId()) + "/suggestions.json"),
        plat::Dictionary { { "per_page", plat::Value("1000") } }, invocationFor(delegate, &Delegate::didRetrieveUserSuggestions));
}

std::shared_ptr<RsRequestOperation> FdSuggestion::getWithUser(const FdUser& user, std::shared_ptr<Delegate> delegate)
{
    // Same as the per-forum request above, but for the user's ideas across every forum.
    return FdModelRequests::getPath(modelClass(), apiPath("/users/" + std::to_string(user.userId()) + "/suggestions.json"),
        plat::Dictionary { { "per_page", plat::Value("1000") } }, invocationFor(delegate, &Delegate::didRetrieveUserSuggestions));
}

std::shared_ptr<RsRequestOperation> FdSuggestion::searchWithForum(const FdForum& forum, const std::optional<std::string>& query,
    std::shared_ptr<Delegate> delegate)
{
    FdInvocation invocation = invocationFor(delegate, &Delegate::didSearchSuggestions);
    // An unset or empty query goes to FdModelRequests::refuse with the same invocation, and no
    // search path is built.
    if (isMissing(query))
        return FdModelRequests::refuse("A search needs a query.", invocation);
    return FdModelRequests::getPath(modelClass(), apiPath(forumPath(forum.forumId()) + "/suggestions/search.json"),
        plat::Dictionary { { "query", plat::Value(*query) } }, std::move(invocation));
}

std::shared_ptr<RsRequestOperation> FdSuggestion::createWithForum(const FdForum& forum, const std::shared_ptr<FdCategory>& category,
    const std::optional<std::string>& title, const std::optional<std::string>& text, int votes, std::shared_ptr<Delegate> delegate)
{
    FdInvocation invocation = invocationFor(delegate, &Delegate::didCreateSuggestion);
    // The title is required. A missing text is sent as "", and a null category sends an empty
    // category id.
    if (isMissing(title))
        return FdModelRequests::refuse("An idea needs a title.", invocation);
    plat::Dictionary params {
        { "suggestion[votes]", plat::Value(std::to_string(votes)) },
        { "suggestion[title]", plat::Value(*title) },
        { "suggestion[text]", plat::Value(text.value_or("")) },
        { "suggestion[category_id]", plat::Value(category ? std::to_string(category->categoryId()) : std::string()) },
    };
    return FdModelRequests::postPath(modelClass(), apiPath(forumPath(forum.forumId()) + "/suggestions.json"), params, std::move(invocation));
}

std::shared_ptr<RsRequestOperation> FdSuggestion::vote(int votes, std::shared_ptr<Delegate> delegate) const
{
    // "to" carries the number of votes for this idea, posted to
    // /forums/F/suggestions/S/votes.json.
    return FdModelRequests::postPath(modelClass(), apiPath(ideaPath(m_forumId, m_suggestionId) + "/votes.json"),
        plat::Dictionary { { "to", plat::Value(std::to_string(votes)) } }, invocationFor(delegate, &Delegate::didVoteForSuggestion));
}

// The caller's code is posted unchanged as the "code" parameter.
std::shared_ptr<RsRequestOperation> FdSuggestion::flag(const std::string& code, std::shared_ptr<Delegate> delegate) const
{
    // The service's flag path has no ".json".
    return FdModelRequests::postPath(modelClass(), apiPath(ideaPath(m_forumId, m_suggestionId) + "/flags"),
        plat::Dictionary { { "code", plat::Value(code) } }, invocationFor(delegate, &Delegate::didFlagSuggestion));
}
