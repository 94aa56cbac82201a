/*
 * Declares the query model that is rendered into a feed URL. A GdQuery owns a feed URL, an ordered
 * list of shared GdCategoryFilter objects and one map of named string parameters. The
 * GD_QUERY_STRING, GD_QUERY_BOOL and GD_QUERY_DATE macros generate getter and setter pairs that
 * read and write that map under a fixed name, so every typed property shares one store and one
 * encoding path. GdQueryYouTube adds more names to the same map and overrides copy() so copies
 * keep their type. The macros are undefined at the end of the header and do not leak into
 * including files.
 */
#pragma once

#include "platform/net/URL.hpp"
#include "src/google/data/GdAtomElements.hpp"
#include "src/google/data/GdDateTime.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One category path segment of a feed query: included categories, then
// excluded ones, joined with "|".
class GdCategoryFilter {
public:
    // Factory for an empty filter; copy() also starts from one.
    static std::shared_ptr<GdCategoryFilter> categoryFilter() { return std::make_shared<GdCategoryFilter>(); }
    // Deep copy: the categories are duplicated, not shared.
    std::shared_ptr<GdCategoryFilter> copy() const;
    std::string description() const;

    const std::vector<std::shared_ptr<GdCategory>>& categories() const { return m_categories; }
    // Replaces the whole included list. The vector is moved in.
    void setCategories(std::vector<std::shared_ptr<GdCategory>> categories) { m_categories = std::move(categories); }
    // Appends without checking for duplicates, so a category added twice appears twice in
    // stringValue().
    void addCategory(const std::shared_ptr<GdCategory>& category) { m_categories.push_back(category); }
    void addCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term);
    const std::vector<std::shared_ptr<GdCategory>>& excludeCategories() const { return m_excludeCategories; }
    void setExcludeCategories(std::vector<std::shared_ptr<GdCategory>> categories) { m_excludeCategories = std::move(categories); }
    void addExcludeCategory(const std::shared_ptr<GdCategory>& category) { m_excludeCategories.push_back(category); }
    void addExcludeCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term);

    // "{scheme}term", or the term alone.
    static std::string queryStringForCategory(const GdCategory& category);
    // Gives included, then excluded, categories joined with "|", with excluded ones marked "-".
    // The result is empty when both lists are empty.
    std::string stringValue() const;

private:
    // Holds shared pointers. A caller that keeps its handle to an added category and changes it
    // later changes this filter's output.
    std::vector<std::shared_ptr<GdCategory>> m_categories;
    std::vector<std::shared_ptr<GdCategory>> m_excludeCategories;
};

// The URL of a feed request: the feed URL, category filters and named
// parameters, every typed property kept as text in one dictionary.
class GdQuery {
public:
    using Parameters = std::map<std::string, std::string>;

    // Equivalent to the explicit constructor. The feed URL may already carry a query, and URL()
    // keeps it ahead of the custom parameters.
    static std::shared_ptr<GdQuery> queryWithFeedURL(const plat::URL& feedURL) { return std::make_shared<GdQuery>(feedURL); }
    explicit GdQuery(plat::URL feedURL)
        : m_feedURL(std::move(feedURL)) { }
    // Virtual, so a GdQueryYouTube held as a GdQuery is destroyed fully.
    virtual ~GdQuery() = default;
    // Virtual, so copying through a base pointer keeps the subclass.
    virtual std::shared_ptr<GdQuery> copy() const;
    std::string description() const;

    const plat::URL& feedURL() const { return m_feedURL; }
    void setFeedURL(plat::URL url) { m_feedURL = std::move(url); }

    // -1 means both "absent" and "remove". Reading a missing "start-index" or "max-results" gives
    // -1, and setting -1 erases the parameter.
    std::int64_t startIndex() const { return intValueForParameterWithName("start-index", -1); }
    void setStartIndex(std::int64_t index) { addCustomParameterWithName("start-index", index, -1); }
    std::int64_t maxResults() const { return intValueForParameterWithName("max-results", -1); }
    void setMaxResults(std::int64_t count) { addCustomParameterWithName("max-results", count, -1); }
// Generates a getter and setter over one parameter name. Passing an absent string to the setter
// erases the parameter.
#define GD_QUERY_STRING(getter, setter, name)                                             \
    std::optional<std::string> getter() const { return valueForParameterWithName(name); } \
    void setter(const std::optional<std::string>& value) { addCustomParameterWithName(name, value); }
// Boolean properties default to false. false erases the parameter, true stores "true", and only
// "true" in any letter case reads back as true.
#define GD_QUERY_BOOL(getter, setter, name)                                    \
    bool getter() const { return boolValueForParameterWithName(name, false); } \
    void setter(bool flag) { addCustomParameterWithName(name, flag, false); }
// Date properties are kept in the map as RFC 3339 text, and an absent date erases the parameter.
#define GD_QUERY_DATE(getter, setter, name)                                                 \
    std::optional<GdDateTime> getter() const { return dateTimeForParameterWithName(name); } \
    void setter(const std::optional<GdDateTime>& value) { addCustomParameterWithName(name, value); }
    GD_QUERY_STRING(fieldSelection, setFieldSelection, "fields")
    GD_QUERY_STRING(fullTextQueryString, setFullTextQueryString, "q")
    GD_QUERY_STRING(author, setAuthor, "author")
    GD_QUERY_STRING(orderBy, setOrderBy, "orderby")
    bool isAscendingOrder() const;
    // Unlike the macro booleans, false writes "descending" instead of erasing. Either call always
    // puts "sortorder" in the URL.
    void setIsAscendingOrder(bool flag) { addCustomParameterWithName("sortorder", std::string(flag ? "ascending" : "descending")); }
    GD_QUERY_BOOL(shouldShowDeleted, setShouldShowDeleted, "showdeleted")
    GD_QUERY_BOOL(shouldRequireAllDeleted, setShouldRequireAllDeleted, "requirealldeleted")
    GD_QUERY_BOOL(shouldShowOnlyDeleted, setShouldShowOnlyDeleted, "onlydeleted")
    GD_QUERY_BOOL(isStrict, setIsStrict, "strict")
    GD_QUERY_BOOL(shouldPrettyPrint, setShouldPrettyPrint, "prettyprint")
    GD_QUERY_STRING(protocolVersion, setProtocolVersion, "v")
    GD_QUERY_STRING(resultFormat, setResultFormat, "alt")
    GD_QUERY_STRING(language, setLanguage, "hl")
    GD_QUERY_DATE(publishedMinDateTime, setPublishedMinDateTime, "published-min")
    GD_QUERY_DATE(publishedMaxDateTime, setPublishedMaxDateTime, "published-max")
    GD_QUERY_DATE(updatedMinDateTime, setUpdatedMinDateTime, "updated-min")
    GD_QUERY_DATE(updatedMaxDateTime, setUpdatedMaxDateTime, "updated-max")
    bool shouldFormatErrorsAsXML() const;
    // Here false erases "err", so only a true value appears in the URL.
    void setShouldFormatErrorsAsXML(bool flag) { addCustomParameterWithName("err", flag ? std::optional<std::string>("xml") : std::nullopt); }

    // Filters are rendered in this order as successive path segments.
    const std::vector<std::shared_ptr<GdCategoryFilter>>& categoryFilters() const { return m_categoryFilters; }
    void setCategoryFilters(std::vector<std::shared_ptr<GdCategoryFilter>> filters) { m_categoryFilters = std::move(filters); }
    // Shares the caller's filter, so later changes to that filter show up in URL().
    void addCategoryFilter(const std::shared_ptr<GdCategoryFilter>& filter) { m_categoryFilters.push_back(filter); }
    // Each of these two calls makes a new filter holding one category, which becomes a separate
    // path segment. To join categories with "|", add them to one filter instead.
    void addCategoryFilterWithCategory(const std::shared_ptr<GdCategory>& category);
    void addCategoryFilterWithScheme(const std::optional<std::string>& scheme, const std::string& term);

    const Parameters& customParameters() const { return m_customParameters; }
    // Replaces every typed property as well, since all of them live in this map.
    void setCustomParameters(Parameters parameters) { m_customParameters = std::move(parameters); }
    void addCustomParameterWithName(const std::string& name, const std::optional<std::string>& value);
    void removeCustomParameterWithName(const std::string& name) { m_customParameters.erase(name); }
    std::optional<std::string> valueForParameterWithName(const std::string& name) const;
    void addCustomParameterWithName(const std::string& name, const std::optional<GdDateTime>& dateTime);
    std::optional<GdDateTime> dateTimeForParameterWithName(const std::string& name) const;
    void addCustomParameterWithName(const std::string& name, std::int64_t value, std::int64_t removeForValue);
    std::int64_t intValueForParameterWithName(const std::string& name, std::int64_t missingParameterValue) const;
    void addCustomParameterWithName(const std::string& name, bool value, bool defaultValue);
    bool boolValueForParameterWithName(const std::string& name, bool defaultValue) const;

    // Empty when there are no filters; otherwise a path starting with "-".
    std::string categoryFilterString() const;
    // Returns "name=value" pairs joined with "&", with names sorted case-insensitively.
    std::string queryParamString() const;
    // Builds the feed URL plus the filter path and the parameters. The result is absent when the
    // text does not form a URL.
    std::optional<plat::URL> URL() const;

private:
    plat::URL m_feedURL;
    std::vector<std::shared_ptr<GdCategoryFilter>> m_categoryFilters;
    // std::map keeps one value per name, so setting a name again overwrites it. Rendering re-sorts
    // the names case-insensitively.
    Parameters m_customParameters;
};

// Adds more parameter names over the same map and takes the inherited constructor.
class GdQueryYouTube : public GdQuery {
public:
    static std::shared_ptr<GdQueryYouTube> youTubeQueryWithFeedURL(const plat::URL& feedURL) { return std::make_shared<GdQueryYouTube>(feedURL); }
    using GdQuery::GdQuery;
    std::shared_ptr<GdQuery> copy() const override;

    // Shares "q" with fullTextQueryString, so setting either one changes both.
    GD_QUERY_STRING(videoQuery, setVideoQuery, "q")
    GD_QUERY_STRING(format, setFormat, "format")
    GD_QUERY_STRING(captionTrackFormat, setCaptionTrackFormat, "fmt")
    GD_QUERY_STRING(timePeriod, setTimePeriod, "time")
    GD_QUERY_STRING(restriction, setRestriction, "restriction")
    GD_QUERY_STRING(languageRestriction, setLanguageRestriction, "lr")
    GD_QUERY_STRING(location, setLocation, "location")
    GD_QUERY_STRING(locationRadius, setLocationRadius, "location-radius")
    GD_QUERY_BOOL(hasCaptions, setHasCaptions, "caption")
    GD_QUERY_BOOL(shouldRequire3D, setShouldRequire3D, "3d")
    GD_QUERY_BOOL(shouldInline, setShouldInline, "inline")
    GD_QUERY_STRING(uploader, setUploader, "uploader")
    GD_QUERY_STRING(safeSearch, setSafeSearch, "safeSearch")
#undef GD_QUERY_STRING
#undef GD_QUERY_BOOL
#undef GD_QUERY_DATE
};
