/*
 * Builds article and site-information models from reply dictionaries and issues their two GET
 * requests. Each class has one static descriptor holding its factory and the site URL, with no
 * processing or error hooks. Each request's callback turns the generic reply into a call on the
 * caller's delegate.
 */
#include "src/feedback/FdArticle.hpp"

#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdSuggestion.hpp"

FdArticle::FdArticle(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_question(textOrNil(dictionary, "question"))
    , m_answerHTML(textOrNil(dictionary, "answer_html"))
    , m_articleId(dictionary["id"].integerValue())
{
}

std::shared_ptr<FdBaseModel> FdArticle::modelForDictionary(const plat::Value& dictionary)
{
    // Ideas are made by the idea class's factory, so one reply can hold both kinds.
    if (textOrNil(dictionary, "type") == "suggestion")
        return FdSuggestion::modelClass().make(dictionary);
    return std::make_shared<FdArticle>(dictionary);
}

const FdModelClass& FdArticle::modelClass()
{
    static const FdModelClass modelClass {
        "FdArticle",
        modelForDictionary,
        [] { return siteURL(); },
        nullptr,
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::shared_ptr<RsRequestOperation> FdArticle::getInstantAnswers(const std::string& query, std::shared_ptr<Delegate> delegate)
{
    const auto& clientConfig = FdSession::currentSession().clientConfig();
    // With no client configuration, or no forum in it, the search goes to forum 0.
    std::int64_t forumId = clientConfig && clientConfig->forum() ? clientConfig->forum()->forumId() : 0;
    plat::Dictionary params {
        { "per_page", plat::Value("3") },
        { "forum_id", plat::Value(std::to_string(forumId)) },
        { "query", plat::Value(query) },
    };
    return FdModelRequests::getPath(modelClass(), apiPath("/instant_answers/search.json"), params,
        FdInvocation { delegate, [delegate](const FdReply& reply) {
                          // An array reply passes its models on as they are, a single model
                          // becomes a one-item list and no model an empty list, so the delegate
                          // always gets a list.
                          delegate->didRetrieveInstantAnswers(reply.isArray ? reply.models : reply.model ? FdModels { reply.model }
                                                                                                         : FdModels {});
                      } });
}

FdInfo::FdInfo(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
{
    // objectIn answers null unless the key holds a dictionary, so a missing or malformed section
    // leaves both of its texts empty.
    if (const plat::Value* about = objectIn(dictionary, "about")) {
        m_aboutTitle = textOrNil(*about, "title");
        m_aboutBody = textOrNil(*about, "body");
    }
    if (const plat::Value* motivation = objectIn(dictionary, "motivation")) {
        m_motivationTitle = textOrNil(*motivation, "title");
        m_motivationBody = textOrNil(*motivation, "body");
    }
}

const FdModelClass& FdInfo::modelClass()
{
    static const FdModelClass modelClass {
        "FdInfo",
        [](const plat::Value& dictionary) { return std::make_shared<FdInfo>(dictionary); },
        [] { return siteURL(); },
        nullptr,
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::shared_ptr<RsRequestOperation> FdInfo::getWithDelegate(std::shared_ptr<Delegate> delegate)
{
    return FdModelRequests::getPath(modelClass(), apiPath("/info.json"), {},
        FdInvocation { delegate, [delegate](const FdReply& reply) { delegate->didRetrieveInfo(reply.modelAs<FdInfo>()); } });
}
