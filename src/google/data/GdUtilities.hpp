#pragma once

#include "platform/core/Value.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shared helpers of the GData layer: text filtering and escaping, numbers
// with infinities, collections of copies, filtering by a value, reply text of
// key=value lines and dotted versions.
class GdUtilities {
public:
    // Without control characters other than white space and line ends; vertical
    // tab and form feed go as well.
    static std::optional<std::string> stringWithControlsFilteredForString(const std::optional<std::string>& text);
    // nullopt for none or ""; "INF" and "-INF" in any case give infinities;
    // text that is no number gives 0.
    static std::optional<double> doubleNumberOrInfForString(const std::optional<std::string>& text);

    // The platform's URL escaping of UTF-8.
    static std::string stringByURLEncodingString(std::string_view text);
    // Also escapes each of "!*'();:@&=+$,/?%#[]".
    static std::string stringByURLEncodingForURI(std::string_view text);
    // As stringByURLEncodingForURI, with spaces written as "+".
    static std::string stringByURLEncodingStringParameter(std::string_view text);
    // Bytes below 32, above 126 and '%' as "%XX"; nullopt for none or text
    // that is not UTF-8.
    static std::optional<std::string> stringByPercentEncodingUTF8ForString(const std::optional<std::string>& text);

    // Copies made with each element's copy(); none for none.
    template<typename T>
    static std::optional<std::vector<std::shared_ptr<T>>> arrayWithCopiesOfObjectsInArray(const std::optional<std::vector<std::shared_ptr<T>>>& array);
    template<typename Key, typename T>
    static std::optional<std::map<Key, std::shared_ptr<T>>> dictionaryWithCopiesOfObjectsInDictionary(const std::optional<std::map<Key, std::shared_ptr<T>>>& dictionary);

    // The elements whose value under `keyPath` equals `value` (none equals none).
    template<typename T, typename V>
    static std::vector<T> objectsFromArray(const std::vector<T>& array, const std::optional<V>& value, const std::function<std::optional<V>(const T&)>& keyPath);
    template<typename T, typename V>
    static std::optional<T> firstObjectFromArray(const std::vector<T>& array, const std::optional<V>& value, const std::function<std::optional<V>(const T&)>& keyPath);

    // Lines of key=value, as sign-in replies are written; later keys win.
    static std::optional<std::map<std::string, std::string>> dictionaryWithResponseString(const std::optional<std::string>& text);
    static std::optional<std::map<std::string, std::string>> dictionaryWithResponseData(const std::optional<plat::Data>& data);

    // Dotted versions compared part by part (up to four; a missing part is 0):
    // -1, 0 or 1.
    static int compareVersion(const std::optional<std::string>& version, const std::optional<std::string>& toVersion);

    // No lookup by extension is made: the default is the answer.
    static std::string MIMETypeForFileAtPath(std::string_view path, std::string_view defaultMIMEType);
};

// Equal when both are none, or the first says it equals the second.
template<typename T>
bool objectsAreEqualOrBothNil(const std::shared_ptr<T>& first, const std::shared_ptr<T>& second)
{
    if (first == second)
        return true;
    if (!first || !second)
        return false;
    return first->isEqual(*second);
}

template<typename T>
bool objectsAreEqualOrBothNil(const std::optional<T>& first, const std::optional<T>& second)
{
    return first == second;
}

inline bool boolsAreEquivalent(bool first, bool second)
{
    return first == second;
}

template<typename T>
std::optional<std::vector<std::shared_ptr<T>>> GdUtilities::arrayWithCopiesOfObjectsInArray(const std::optional<std::vector<std::shared_ptr<T>>>& array)
{
    if (!array)
        return std::nullopt;
    std::vector<std::shared_ptr<T>> copies;
    copies.reserve(array->size());
    for (const auto& object : *array)
        copies.push_back(object ? std::static_pointer_cast<T>(object->copy()) : nullptr);
    return copies;
}

template<typename Key, typename T>
std::optional<std::map<Key, std::shared_ptr<T>>> GdUtilities::dictionaryWithCopiesOfObjectsInDictionary(const std::optional<std::map<Key, std::shared_ptr<T>>>& dictionary)
{
    if (!dictionary)
        return std::nullopt;
    std::map<Key, std::shared_ptr<T>> copies;
    for (const auto& [key, object] : *dictionary)
        copies.emplace(key, object ? std::static_pointer_cast<T>(object->copy()) : nullptr);
    return copies;
}

template<typename T, typename V>
std::vector<T> GdUtilities::objectsFromArray(const std::vector<T>& array, const std::optional<V>& value, const std::function<std::optional<V>(const T&)>& keyPath)
{
    std::vector<T> matches;
    for (const auto& object : array) {
        if (keyPath(object) == value)
            matches.push_back(object);
    }
    return matches;
}

template<typename T, typename V>
std::optional<T> GdUtilities::firstObjectFromArray(const std::vector<T>& array, const std::optional<V>& value, const std::function<std::optional<V>(const T&)>& keyPath)
{
    for (const auto& object : array) {
        if (keyPath(object) == value)
            return object;
    }
    return std::nullopt;
}
