/*
 * Turns a query's category filters and named parameters into text and merges them into the feed
 * URL. GdCategoryFilter renders its included and excluded categories as one path segment. GdQuery
 * keeps every typed property as a string in one name-to-value map: setters remove the entry when
 * given the default or an absent value, and getters parse the text back. URL() calls
 * categoryFilterString() and queryParamString() and splices both into the stored feed URL. copy()
 * on either type duplicates filters and categories, so the copy can be changed on its own.
 */
#include "src/google/data/GdQuery.hpp"

#include "platform/core/Log.hpp"
#include "src/google/data/GdUtilities.hpp"

#include <algorithm>
#include <cctype>

namespace {

// Each byte is cast to unsigned char before std::tolower, since passing a negative char is
// undefined. The string is taken by value and changed in place.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Each category is deep-copied through its own copy() and cast back to GdCategory, so a copied
// filter shares no category object with the original.
std::vector<std::shared_ptr<GdCategory>> copies(const std::vector<std::shared_ptr<GdCategory>>& categories)
{
    std::vector<std::shared_ptr<GdCategory>> result;
    for (const auto& category : categories)
        result.push_back(std::static_pointer_cast<GdCategory>(category->copy()));
    return result;
}

}

// Category filter

std::shared_ptr<GdCategoryFilter> GdCategoryFilter::copy() const
{
    // Starts from a fresh empty filter. Both lists are replaced by copies rather than shared.
    auto filter = categoryFilter();
    filter->m_categories = copies(m_categories);
    filter->m_excludeCategories = copies(m_excludeCategories);
    return filter;
}

std::string GdCategoryFilter::description() const
{
    return plat::format("GdCategoryFilter %p: {%s}", static_cast<const void*>(this), stringValue().c_str());
}

void GdCategoryFilter::addCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term)
{
    addCategory(GdCategory::categoryWithScheme(scheme, term));
}

void GdCategoryFilter::addExcludeCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term)
{
    addExcludeCategory(GdCategory::categoryWithScheme(scheme, term));
}

std::string GdCategoryFilter::queryStringForCategory(const GdCategory& category)
{
    // A category with no term contributes an empty term, so a category with scheme "s" and no term
    // gives "{s}".
    const std::string term = category.term().value_or("");
    if (auto scheme = category.scheme())
        return "{" + *scheme + "}" + term;
    return term;
}

std::string GdCategoryFilter::stringValue() const
{
    // Included categories come first, then excluded ones prefixed with "-". For example, includes
    // A and B with exclude C give "A|B|-C", and an empty filter gives "".
    std::vector<std::string> parts;
    for (const auto& category : m_categories)
        parts.push_back(queryStringForCategory(*category));
    for (const auto& category : m_excludeCategories)
        parts.push_back("-" + queryStringForCategory(*category));
    std::string joined;
    for (const auto& part : parts)
        joined += (&part == &parts.front() ? "" : "|") + part;
    return joined;
}

// Query

std::shared_ptr<GdQuery> GdQuery::copy() const
{
    // Filters are copied one by one through GdCategoryFilter::copy, and the parameter map is
    // copied whole.
    auto query = std::make_shared<GdQuery>(m_feedURL);
    for (const auto& filter : m_categoryFilters)
        query->m_categoryFilters.push_back(filter->copy());
    query->m_customParameters = m_customParameters;
    return query;
}

std::shared_ptr<GdQuery> GdQueryYouTube::copy() const
{
    // Goes through the public accessors because the base members are private. Building a
    // GdQueryYouTube keeps the dynamic type for callers that copy through a GdQuery pointer.
    auto query = std::make_shared<GdQueryYouTube>(feedURL());
    for (const auto& filter : categoryFilters())
        query->addCategoryFilter(filter->copy());
    query->setCustomParameters(customParameters());
    return query;
}

std::string GdQuery::description() const
{
    auto url = URL();
    // A URL that fails to build shows as an empty string.
    return plat::format("GdQuery %p: {%s}", static_cast<const void*>(this), url ? url->absoluteString().c_str() : "");
}

bool GdQuery::isAscendingOrder() const
{
    auto value = valueForParameterWithName("sortorder");
    // Compared case-insensitively, so "Ascending" counts. A missing parameter, or any other text
    // including "descending", reads as false.
    return value && lowercased(*value) == "ascending";
}

bool GdQuery::shouldFormatErrorsAsXML() const
{
    auto value = valueForParameterWithName("err");
    return value && lowercased(*value) == "xml";
}

void GdQuery::addCategoryFilterWithCategory(const std::shared_ptr<GdCategory>& category)
{
    auto filter = GdCategoryFilter::categoryFilter();
    filter->addCategory(category);
    addCategoryFilter(filter);
}

void GdQuery::addCategoryFilterWithScheme(const std::optional<std::string>& scheme, const std::string& term)
{
    addCategoryFilterWithCategory(GdCategory::categoryWithScheme(scheme, term));
}

void GdQuery::addCustomParameterWithName(const std::string& name, const std::optional<std::string>& value)
{
    // Every typed setter ends here. An absent value removes the name, so an unset property never
    // appears in the URL.
    if (value)
        m_customParameters[name] = *value;
    else
        m_customParameters.erase(name);
}

std::optional<std::string> GdQuery::valueForParameterWithName(const std::string& name) const
{
    auto found = m_customParameters.find(name);
    return found == m_customParameters.end() ? std::nullopt : std::optional(found->second);
}

void GdQuery::addCustomParameterWithName(const std::string& name, const std::optional<GdDateTime>& dateTime)
{
    // Dates are stored as RFC 3339 text and parsed back by dateTimeForParameterWithName. An absent
    // date removes the parameter.
    addCustomParameterWithName(name, dateTime ? std::optional(dateTime->RFC3339String()) : std::nullopt);
}

std::optional<GdDateTime> GdQuery::dateTimeForParameterWithName(const std::string& name) const
{
    auto value = valueForParameterWithName(name);
    return value ? GdDateTime::dateTimeWithRFC3339String(*value) : std::nullopt;
}

void GdQuery::addCustomParameterWithName(const std::string& name, std::int64_t value, std::int64_t removeForValue)
{
    // The sentinel removes instead of storing. For example, setStartIndex(-1) erases
    // "start-index", while setStartIndex(5) stores "5".
    addCustomParameterWithName(name, value == removeForValue ? std::nullopt : std::optional(std::to_string(value)));
}

std::int64_t GdQuery::intValueForParameterWithName(const std::string& name, std::int64_t missingParameterValue) const
{
    auto value = valueForParameterWithName(name);
    // A missing parameter gives the caller's fallback. Text that std::stoll cannot parse at all
    // gives 0, and leading digits are accepted, so "12abc" reads as 12.
    if (!value)
        return missingParameterValue;
    try {
        return std::stoll(*value);
    } catch (...) {
        return 0;
    }
}

// Only non-default values are stored. With a default of false, true stores "true" and false
// removes the name.
void GdQuery::addCustomParameterWithName(const std::string& name, bool value, bool defaultValue)
{
    if (value == defaultValue)
        removeCustomParameterWithName(name);
    else
        addCustomParameterWithName(name, std::optional<std::string>(value ? "true" : "false"));
}

bool GdQuery::boolValueForParameterWithName(const std::string& name, bool defaultValue) const
{
    auto value = valueForParameterWithName(name);
    // Once the parameter is present, only a case-insensitive "true" reads as true. A stored "1" or
    // "yes" reads as false.
    return value ? lowercased(*value) == "true" : defaultValue;
}

std::string GdQuery::categoryFilterString() const
{
    if (m_categoryFilters.empty())
        return "";
    // Each filter becomes a URL-encoded segment preceded by "/", all after a leading "-". Filters
    // that encode to nothing are skipped, so filters "A" and "B" give "-/A/B".
    std::string text = "-";
    for (const auto& filter : m_categoryFilters) {
        std::string encoded = GdUtilities::stringByURLEncodingForURI(filter->stringValue());
        if (!encoded.empty())
            text += "/" + encoded;
    }
    return text;
}

std::string GdQuery::queryParamString() const
{
    std::vector<std::string> names;
    for (const auto& [name, value] : m_customParameters)
        names.push_back(name);
    // The map orders names by byte value, which puts capitals first. Re-sorting case-insensitively
    // orders "q", "Alt" and "max-results" as "Alt", "max-results", "q". std::stable_sort keeps map
    // order among names that differ only in case.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return lowercased(a) < lowercased(b); });
    std::string text;
    for (const auto& name : names) {
        if (!text.empty())
            text += "&";
        // Names and values are both encoded. Each name comes from the map itself, so at() finds
        // it.
        text += GdUtilities::stringByURLEncodingStringParameter(name) + "=" + GdUtilities::stringByURLEncodingStringParameter(m_customParameters.at(name));
    }
    return text;
}

std::optional<plat::URL> GdQuery::URL() const
{
    const std::string& absolute = m_feedURL.absoluteString();
    // Only the first '?' splits the path from the query. A feed URL without one yields an empty
    // query.
    const auto mark = absolute.find('?');
    std::string base = absolute.substr(0, mark);
    std::string query = mark == std::string::npos ? "" : absolute.substr(mark + 1);
    const std::string filters = categoryFilterString();
    if (!filters.empty()) {
        if (!base.ends_with("/"))
            base += "/";
        base += filters;
    }
    const std::string parameters = queryParamString();
    // Parameters already in the feed URL stay first, so feed query "x=1" plus "q=b" gives
    // "?x=1&q=b".
    if (!query.empty() && !parameters.empty())
        query += "&";
    query += parameters;
    if (!query.empty())
        base += "?" + query;
    // The result is absent whenever plat::URL::create gives none for the assembled text.
    return plat::URL::create(base);
}
