#include "src/feedback/FdSuggestion.hpp"

#include "src/feedback/FdViewExtras.hpp"

namespace {

std::optional<std::string> textOrNil(const plat::Value& dictionary, std::string_view key)
{
    if (const std::string* text = dictionary[key].stringIf())
        return *text;
    return std::nullopt;
}

std::optional<std::string> decodedTextOrNil(const plat::Value& dictionary, std::string_view key)
{
    std::optional<std::string> text = textOrNil(dictionary, key);
    return text ? std::optional(stringByDecodingHTMLEntities(*text)) : std::nullopt;
}

// A nested object, or nothing when it is missing, null or not an object.
const plat::Value* objectIn(const plat::Value& dictionary, std::string_view key)
{
    const plat::Value& value = dictionary[key];
    return value.isDictionary() ? &value : nullptr;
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
    if (const plat::Value* response = objectIn(dictionary, "response")) {
        m_responseText = decodedTextOrNil(*response, "text");
        if (const plat::Value* responder = objectIn(*response, "creator")) {
            m_responseUserName = textOrNil(*responder, "name");
            m_responseUserAvatarUrl = textOrNil(*responder, "avatar_url");
            m_responseUserId = (*responder)["id"].integerValue();
        }
    }
    if (const plat::Value* topic = objectIn(dictionary, "topic")) {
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
    if (!m_statusHexColor)
        return plat::Color::clearColor();
    return colorWithHexString(*m_statusHexColor);
}

std::optional<std::string> FdSuggestion::categoryString() const
{
    if (!m_category)
        return m_forumName;
    return m_forumName.value_or("(null)") + " \u00bb " + m_category->name().value_or("(null)");
}
