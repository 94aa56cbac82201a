/*
 * Declares the models built from the client configuration's dictionaries, each one through its
 * FdBaseModel constructor. A subdomain carries its idea statuses and sort settings. A forum owns
 * its topics and names one of them as current. A topic carries its categories, its vote allowance
 * and, once loaded, its ideas. Most fields are read once at construction. A topic's remaining
 * votes, its idea list and its reload flag have setters, and the stream poller writes to the last
 * two.
 */
#pragma once

// The structure of the feedback site as the client configuration describes
// it: the forum ideas are posted to, its topics and categories, and the
// subdomain's display settings and idea statuses.

#include "src/feedback/FdBaseModel.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Declared here only so a topic can hold pointers to ideas; FdForum.hpp does not include the idea
// header.
class FdSuggestion;

// The service's texts carry the five basic HTML entities; nothing else is decoded.
std::string stringByDecodingHTMLEntities(std::string text);

// A category's numeric id goes out as "suggestion[category_id]" when an idea is created, and ideas
// build their own category from a nested "category" object.
class FdCategory : public FdBaseModel {
public:
    explicit FdCategory(const plat::Value& dictionary);
    std::string description() const;

    std::int64_t categoryId() const { return m_categoryId; }
    const std::optional<std::string>& name() const { return m_name; }

private:
    // Stays 0 unless the constructor reads an id.
    std::int64_t m_categoryId { 0 };
    std::optional<std::string> m_name;
};

// A subject has an id and an optional text, both filled from the constructor's dictionary.
class FdSubject : public FdBaseModel {
public:
    explicit FdSubject(const plat::Value& dictionary);
    std::string description() const;

    std::int64_t subjectId() const { return m_subjectId; }
    const std::optional<std::string>& text() const { return m_text; }

private:
    std::int64_t m_subjectId { 0 };
    std::optional<std::string> m_text;
};

// A topic's vote counts, prompt, example and categories come from its dictionary, while its ideas
// arrive later from the idea list.
class FdTopic : public FdBaseModel {
public:
    explicit FdTopic(const plat::Value& dictionary);

    const std::optional<std::string>& example() const { return m_example; }
    const std::optional<std::string>& prompt() const { return m_prompt; }
    std::int64_t votesAllowed() const { return m_votesAllowed; }
    std::int64_t votesRemaining() const { return m_votesRemaining; }
    // Votes remaining is the one count the client may change after construction.
    void setVotesRemaining(std::int64_t votes) { m_votesRemaining = votes; }
    std::int64_t suggestionsCount() const { return m_suggestionsCount; }
    const std::vector<std::shared_ptr<FdCategory>>& categories() const { return m_categories; }

    // Unset until the idea list loads the topic's ideas.
    const std::optional<std::vector<std::shared_ptr<FdSuggestion>>>& suggestions() const { return m_suggestions; }
    // This mutable overload lets a caller replace single ideas in place. The stream poller swaps
    // in an updated idea at its existing index through it.
    std::optional<std::vector<std::shared_ptr<FdSuggestion>>>& suggestions() { return m_suggestions; }
    void setSuggestions(std::optional<std::vector<std::shared_ptr<FdSuggestion>>> suggestions) { m_suggestions = std::move(suggestions); }
    bool suggestionsNeedReload() const { return m_suggestionsNeedReload; }
    void setSuggestionsNeedReload(bool needReload) { m_suggestionsNeedReload = needReload; }

private:
    std::optional<std::string> m_example;
    std::optional<std::string> m_prompt;
    std::int64_t m_votesAllowed { 0 };
    std::int64_t m_votesRemaining { 0 };
    std::int64_t m_suggestionsCount { 0 };
    std::vector<std::shared_ptr<FdCategory>> m_categories;
    std::optional<std::vector<std::shared_ptr<FdSuggestion>>> m_suggestions;
    // Starts true, so a newly built topic counts as needing its ideas loaded. The stream poller
    // sets it back to true when a new idea appears.
    bool m_suggestionsNeedReload { true };
};

// A forum's prompt, example and categories come from its current topic rather than from the forum
// itself.
class FdForum : public FdBaseModel {
public:
    explicit FdForum(const plat::Value& dictionary);
    static const FdModelClass& modelClass();
    std::string description() const;

    std::int64_t forumId() const { return m_forumId; }
    bool isPrivate() const { return m_isPrivate; }
    const std::optional<std::string>& name() const { return m_name; }
    const std::vector<std::shared_ptr<FdTopic>>& topics() const { return m_topics; }
    // May be null, so callers check it before use, as the stream poller does.
    const std::shared_ptr<FdTopic>& currentTopic() const { return m_currentTopic; }

    // The current topic's; empty / unset without one.
    std::vector<std::shared_ptr<FdCategory>> availableCategories() const;
    std::optional<std::string> prompt() const;
    std::optional<std::string> example() const;

private:
    std::int64_t m_forumId { 0 };
    bool m_isPrivate { false };
    std::optional<std::string> m_name;
    std::vector<std::shared_ptr<FdTopic>> m_topics;
    std::shared_ptr<FdTopic> m_currentTopic;
};

// A status has an id and a display name, and the subdomain keeps a list of them.
class FdStatus : public FdBaseModel {
public:
    explicit FdStatus(const plat::Value& dictionary);

    std::int64_t statusId() const { return m_statusId; }
    const std::optional<std::string>& name() const { return m_name; }

private:
    std::int64_t m_statusId { 0 };
    std::optional<std::string> m_name;
};

// Besides its statuses, the subdomain supplies the sort order that each idea list request sends.
class FdSubdomain : public FdBaseModel {
public:
    explicit FdSubdomain(const plat::Value& dictionary);
    static const FdModelClass& modelClass();

    // The welcome screen's title of its idea section (table "Ideawell").
    std::string ideasHeading() const;
    // The "sort" parameter of the idea list request.
    std::string suggestionSort() const;

    std::int64_t subdomainId() const { return m_subdomainId; }
    const std::optional<std::string>& name() const { return m_name; }
    const std::optional<std::string>& host() const { return m_host; }
    const std::optional<std::string>& key() const { return m_key; }
    // Unset when the service sent none (an empty list included).
    const std::optional<std::vector<std::shared_ptr<FdStatus>>>& statuses() const { return m_statuses; }
    const std::optional<std::string>& defaultSort() const { return m_defaultSort; }

private:
    std::int64_t m_subdomainId { 0 };
    std::optional<std::string> m_name;
    std::optional<std::string> m_host;
    std::optional<std::string> m_key;
    // Stays unset, rather than becoming an empty vector, when the service's list is missing or
    // empty.
    std::optional<std::vector<std::shared_ptr<FdStatus>>> m_statuses;
    std::optional<std::string> m_defaultSort;
};
