/*
 * Decodes HTML entities and builds the forum-side models from reply dictionaries. Categories nest
 * in topics, topics in a forum, and statuses in a subdomain. A forum takes its first topic as the
 * current one and answers categories, prompt and example through it. Those answers are empty or
 * unset when the forum has no topics. A subdomain turns the service's default sort into a
 * localized heading and into the sort key for suggestion lists.
 */
#include "src/feedback/FdForum.hpp"

#include "platform/core/Bundle.hpp"

#include <array>
#include <utility>

namespace {

// A value that is not an array gives an empty list; every item goes to Model's constructor,
// whatever its kind.
template<typename Model>
std::vector<std::shared_ptr<Model>> modelsFromArray(const plat::Value& value)
{
    std::vector<std::shared_ptr<Model>> models;
    if (const plat::Array* array = value.arrayIf()) {
        for (const plat::Value& item : *array)
            models.push_back(std::make_shared<Model>(item));
    }
    return models;
}

std::string orNull(const std::optional<std::string>& text)
{
    // Stands in for unset text in the description strings.
    return text.value_or("(null)");
}

bool defaultSortIs(const std::optional<std::string>& defaultSort, std::string_view sort)
{
    // An unset sort matches nothing, so callers fall through to their last case.
    return defaultSort && *defaultSort == sort;
}

}

std::string stringByDecodingHTMLEntities(std::string text)
{
    // "&amp;" goes before "&lt;" and "&gt;", so an escaped "&amp;lt;" decodes twice.
    static const std::array<std::pair<std::string_view, std::string_view>, 5> entities { {
        { "&quot;", "\"" },
        { "&apos;", "'" },
        { "&amp;", "&" },
        { "&lt;", "<" },
        { "&gt;", ">" },
    } };
    // Each entity gets one pass over the whole text, and replaced output is not searched again in
    // that pass, so "&amp;amp;" becomes "&amp;", not "&".
    for (const auto& [entity, replacement] : entities) {
        std::string decoded;
        std::size_t start = 0;
        // The search resumes after the match in the unchanged source text, never in decoded, so
        // the loop cannot see its own replacements.
        for (std::size_t found = text.find(entity); found != std::string::npos; found = text.find(entity, start)) {
            decoded.append(text, start, found - start);
            decoded.append(replacement);
            start = found + entity.size();
        }
        // Copies the tail after the last match, or the whole text when there was no match.
        decoded.append(text, start);
        text = std::move(decoded);
    }
    return text;
}

FdCategory::FdCategory(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_categoryId(dictionary["id"].integerValue())
    , m_name(textOrNil(dictionary, "name"))
{
    // Only the name is decoded here; FdSubject's text below is kept as sent.
    if (m_name)
        m_name = stringByDecodingHTMLEntities(*m_name);
}

std::string FdCategory::description() const
{
    return "categoryId: " + std::to_string(m_categoryId) + "\nname: " + orNull(m_name);
}

FdSubject::FdSubject(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_subjectId(dictionary["id"].integerValue())
    , m_text(textOrNil(dictionary, "text"))
{
}

std::string FdSubject::description() const
{
    return "subjectId: " + std::to_string(m_subjectId) + "\ntext: " + orNull(m_text);
}

FdTopic::FdTopic(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_example(textOrNil(dictionary, "example"))
    , m_prompt(textOrNil(dictionary, "prompt"))
    , m_votesAllowed(dictionary["votes_allowed"].integerValue())
    , m_votesRemaining(dictionary["votes_remaining"].integerValue())
    , m_suggestionsCount(dictionary["open_suggestions_count"].integerValue())
    , m_categories(modelsFromArray<FdCategory>(dictionary["categories"]))
{
}

FdForum::FdForum(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_forumId(dictionary["id"].integerValue())
    , m_name(textOrNil(dictionary, "name"))
    , m_topics(modelsFromArray<FdTopic>(dictionary["topics"]))
{
    // With no topics the current topic stays unset, and the three accessors below return empty or
    // unset.
    if (!m_topics.empty())
        m_currentTopic = m_topics.front();
}

const FdModelClass& FdForum::modelClass()
{
    static const FdModelClass modelClass {
        "FdForum",
        [](const plat::Value& dictionary) { return std::make_shared<FdForum>(dictionary); },
        [] { return siteURL(); },
        nullptr,
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::string FdForum::description() const
{
    return "forumId: " + std::to_string(m_forumId) + "\nname: " + orNull(m_name);
}

std::vector<std::shared_ptr<FdCategory>> FdForum::availableCategories() const
{
    return m_currentTopic ? m_currentTopic->categories() : std::vector<std::shared_ptr<FdCategory>> {};
}

std::optional<std::string> FdForum::prompt() const
{
    return m_currentTopic ? m_currentTopic->prompt() : std::nullopt;
}

std::optional<std::string> FdForum::example() const
{
    return m_currentTopic ? m_currentTopic->example() : std::nullopt;
}

FdStatus::FdStatus(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_statusId(dictionary["id"].integerValue())
    , m_name(textOrNil(dictionary, "name"))
{
}

FdSubdomain::FdSubdomain(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_subdomainId(dictionary["id"].integerValue())
    , m_name(textOrNil(dictionary, "name"))
    , m_host(textOrNil(dictionary, "host"))
    , m_defaultSort(textOrNil(dictionary, "default_sort"))
{
    auto statuses = modelsFromArray<FdStatus>(dictionary["statuses"]);
    // An empty or missing list leaves m_statuses as default-initialized rather than assigning an
    // empty one.
    if (!statuses.empty())
        m_statuses = std::move(statuses);
}

const FdModelClass& FdSubdomain::modelClass()
{
    static const FdModelClass modelClass {
        "FdSubdomain",
        [](const plat::Value& dictionary) { return std::make_shared<FdSubdomain>(dictionary); },
        [] { return siteURL(); },
        nullptr,
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::string FdSubdomain::ideasHeading() const
{
    // "new" gives "New Ideas", "hot" gives "Hot Ideas", and any other or unset sort gives "Top
    // Ideas"; that English text is the key looked up in the "Ideawell" table.
    std::string_view heading = defaultSortIs(m_defaultSort, "new") ? "New Ideas"
        : defaultSortIs(m_defaultSort, "hot")                      ? "Hot Ideas"
                                                                   : "Top Ideas";
    return plat::Bundle::main().localizedString(heading, "", "Ideawell");
}

std::string FdSubdomain::suggestionSort() const
{
    if (defaultSortIs(m_defaultSort, "new"))
        return "newest";
    if (defaultSortIs(m_defaultSort, "hot"))
        return "hot";
    // Uses the same split as ideasHeading: "new" asks for "newest", "hot" for "hot", and
    // everything else for "votes".
    return "votes";
}
