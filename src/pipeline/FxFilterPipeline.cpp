/*
 * Builds filter chains from a configuration value or a property-list file and keeps them wired.
 * makeFilter looks up each description's name in FxFilterRegistry, makes the filter and applies
 * every attribute through its named setter. parseConfiguration collects the filters in order and
 * fails as a whole if any one fails. Every change to the list ends in refreshFilters, which clears
 * and relinks the source, each filter and the consumer.
 */
#include "src/pipeline/FxFilterPipeline.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/PropertyList.hpp"
#include "src/pipeline/FxFilterRegistry.hpp"

#include <cstdlib>
#include <regex>

namespace {

const char* const kParsingErrorMessage = "Sorry, a parsing error occurred.";

// The float value of a number's text: its leading number, 0 when there is none.
float floatValue(const std::ssub_match& group)
{
    if (!group.matched)
        return 0;
    const std::string text = group.str();
    return std::strtof(text.c_str(), nullptr);
}

std::optional<FxFilterSetterValue> parseAttributeValue(const std::string& text)
{
    // Group 1 is the kind, group 2 the first argument and group 3 the last further argument. For
    // example, "CGPoint(0.5, 0.25)" gives x 0.5 and y 0.25, and "float(2)" gives 2. regex_search
    // also finds the form inside longer text.
    static const std::regex expression(R"((float|CGPoint)\((.*?)(?:,\s*(.*?))*\))");
    std::smatch match;
    if (!std::regex_search(text, match, expression))
        return std::nullopt;
    plat::logf("Ranges: %d", static_cast<int>(match.size()));
    // A float ignores any further arguments, so "float(1, 2)" gives 1. A point with one argument
    // gets y 0, because group 3 is then unmatched.
    if (match[1] == "float")
        return FxFilterSetterValue(floatValue(match[2]));
    if (match[1] == "CGPoint")
        return FxFilterSetterValue(plat::Point { floatValue(match[2]), floatValue(match[3]) });
    return std::nullopt;
}

std::shared_ptr<FxOutput> makeFilter(const plat::Value& description)
{
    if (!description.isDictionary())
        return nullptr;
    const plat::Value* name = description.asDictionary().find("FilterName");
    if (!name || !name->isString())
        return nullptr;
    const FxFilterRegistry::Entry* entry = FxFilterRegistry::shared().entry(name->asString());
    if (!entry)
        return nullptr;
    // The filter is made before its attributes are checked; a failing attribute discards it and
    // fails the whole description.
    std::shared_ptr<FxOutput> filter = entry->make();
    const plat::Value* attributes = description.asDictionary().find("Attributes");
    // Leaving out attributes gives the filter its defaults, but attributes that are not a
    // dictionary fail.
    if (!attributes)
        return filter;
    if (!attributes->isDictionary())
        return nullptr;
    for (const auto& [setterName, value] : attributes->asDictionary()) {
        auto setter = entry->setters.find(setterName);
        // Every key must be a setter registered for this very filter, and every value a string.
        // For example, "setBlurSize:" on FxExposureFilter fails.
        if (setter == entry->setters.end() || !value.isString())
            return nullptr;
        auto parsed = parseAttributeValue(value.asString());
        if (!parsed || !setter->second.apply(*filter, *parsed))
            return nullptr;
    }
    return filter;
}

}

FxFilterPipeline::FxFilterPipeline(
    std::vector<std::shared_ptr<FxOutput>> filters, std::shared_ptr<FxOutput> input, std::shared_ptr<FxInput> output)
    : m_filters(std::move(filters))
    , m_input(std::move(input))
    , m_output(std::move(output))
{
    refreshFilters();
}

std::optional<std::vector<std::shared_ptr<FxOutput>>> FxFilterPipeline::parseConfiguration(
    const plat::Value& configuration)
{
    if (!configuration.isDictionary())
        return std::nullopt;
    const plat::Value* descriptions = configuration.asDictionary().find("Filters");
    if (!descriptions || !descriptions->isArray())
        return std::nullopt;
    std::vector<std::shared_ptr<FxOutput>> filters;
    for (const plat::Value& description : descriptions->asArray()) {
        auto filter = makeFilter(description);
        // One bad description fails the whole list. An empty "Filters" array gives an empty list,
        // so the source then feeds the consumer directly.
        if (!filter)
            return std::nullopt;
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::unique_ptr<FxFilterPipeline> FxFilterPipeline::createWithConfiguration(
    const plat::Value& configuration, std::shared_ptr<FxOutput> input, std::shared_ptr<FxInput> output)
{
    auto filters = parseConfiguration(configuration);
    if (!filters) {
        plat::logWarning(kParsingErrorMessage);
        return nullptr;
    }
    return std::make_unique<FxFilterPipeline>(std::move(*filters), std::move(input), std::move(output));
}

std::unique_ptr<FxFilterPipeline> FxFilterPipeline::createWithConfigurationFile(
    const std::filesystem::path& path, std::shared_ptr<FxOutput> input, std::shared_ptr<FxInput> output)
{
    auto configuration = plat::PropertyList::readFile(path);
    // A file that cannot be read becomes a default value and goes through the same checks and
    // warning.
    return createWithConfiguration(configuration ? *configuration : plat::Value(), std::move(input), std::move(output));
}

void FxFilterPipeline::addFilter(std::shared_ptr<FxOutput> filter)
{
    m_filters.push_back(std::move(filter));
    refreshFilters();
}

void FxFilterPipeline::addFilterAtIndex(std::shared_ptr<FxOutput> filter, std::size_t index)
{
    if (index > m_filters.size())
        return;
    // An index equal to the size appends.
    m_filters.insert(m_filters.begin() + static_cast<std::ptrdiff_t>(index), std::move(filter));
    refreshFilters();
}

void FxFilterPipeline::replaceFilterAtIndex(std::size_t index, std::shared_ptr<FxOutput> filter)
{
    if (index >= m_filters.size())
        return;
    // The outgoing filter is cut from its next stage before it is dropped from the list.
    m_filters[index]->removeAllTargets();
    m_filters[index] = std::move(filter);
    refreshFilters();
}

void FxFilterPipeline::removeFilterAtIndex(std::size_t index)
{
    if (index >= m_filters.size())
        return;
    m_filters[index]->removeAllTargets();
    m_filters.erase(m_filters.begin() + static_cast<std::ptrdiff_t>(index));
    refreshFilters();
}

void FxFilterPipeline::removeAllFilters()
{
    for (const auto& filter : m_filters)
        filter->removeAllTargets();
    m_filters.clear();
    refreshFilters();
}

void FxFilterPipeline::replaceAllFilters(std::vector<std::shared_ptr<FxOutput>> filters)
{
    for (const auto& filter : m_filters)
        filter->removeAllTargets();
    m_filters = std::move(filters);
    refreshFilters();
}

void FxFilterPipeline::refreshFilters()
{
    // Without a source nothing is relinked, and the filters keep whatever targets they had.
    if (!m_input)
        return;
    FxOutput* previous = m_input.get();
    for (const auto& filter : m_filters) {
        // Clearing before linking leaves each stage with just the next one as target. For input →
        // A → B → output: input targets A, A targets B, and B targets output.
        previous->removeAllTargets();
        // A filter that takes no input is not linked, which leaves the stage before it with no
        // target, yet it still feeds the stage after it.
        if (auto target = std::dynamic_pointer_cast<FxInput>(filter))
            previous->addTarget(target);
        previous = filter.get();
    }
    // The last stage, or the source when the list is empty, is linked to the consumer if there is
    // one.
    previous->removeAllTargets();
    if (m_output)
        previous->addTarget(m_output);
}

std::optional<plat::Image> FxFilterPipeline::currentFilteredFrame()
{
    if (m_filters.empty())
        return std::nullopt;
    return m_filters.back()->imageFromCurrentlyProcessedOutput();
}
