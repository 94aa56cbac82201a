#pragma once

#include "platform/core/Value.hpp"
#include "src/pipeline/FxInput.hpp"
#include "src/pipeline/FxOutput.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// An ordered chain of filters between one source and one consumer, rewired
// whenever the list changes: the source and every filter keep exactly one
// target, the next in the chain. The list can be built from a configuration
// naming each filter ("FilterName") and the setters to call on it
// ("Attributes": setter name to "float(x)" or "CGPoint(x, y)").
class FxFilterPipeline {
public:
    // Filters are stages that take input: filters and filter groups.
    FxFilterPipeline(std::vector<std::shared_ptr<FxOutput>> filters, std::shared_ptr<FxOutput> input,
        std::shared_ptr<FxInput> output);

    // Nothing, and "Sorry, a parsing error occurred." logged, when the
    // configuration has no "Filters" list, names a filter or setter there is
    // none of, or gives a value its setter does not take; the source is then
    // left as it was.
    static std::unique_ptr<FxFilterPipeline> createWithConfiguration(
        const plat::Value& configuration, std::shared_ptr<FxOutput> input, std::shared_ptr<FxInput> output);
    // The configuration from a property-list file; a missing or unreadable
    // file fails the same way.
    static std::unique_ptr<FxFilterPipeline> createWithConfigurationFile(
        const std::filesystem::path& path, std::shared_ptr<FxOutput> input, std::shared_ptr<FxInput> output);

    // Each rewires the chain. A filter that leaves the list loses its
    // targets, so it no longer feeds the chain. An index past the list
    // changes nothing.
    void addFilter(std::shared_ptr<FxOutput> filter);
    void addFilterAtIndex(std::shared_ptr<FxOutput> filter, std::size_t index);
    void replaceFilterAtIndex(std::size_t index, std::shared_ptr<FxOutput> filter);
    void removeFilterAtIndex(std::size_t index);
    void removeAllFilters();
    void replaceAllFilters(std::vector<std::shared_ptr<FxOutput>> filters);

    // The last filter's latest result; nothing when the list is empty or
    // no frame has been through it yet.
    std::optional<plat::Image> currentFilteredFrame();

    const std::vector<std::shared_ptr<FxOutput>>& filters() const { return m_filters; }
    const std::shared_ptr<FxOutput>& input() const { return m_input; }
    void setInput(std::shared_ptr<FxOutput> input) { m_input = std::move(input); }
    const std::shared_ptr<FxInput>& output() const { return m_output; }
    void setOutput(std::shared_ptr<FxInput> output) { m_output = std::move(output); }

    // The filters a configuration describes, made and set up in order;
    // nothing when any part of it does not parse.
    static std::optional<std::vector<std::shared_ptr<FxOutput>>> parseConfiguration(const plat::Value& configuration);

private:
    void refreshFilters();

    std::vector<std::shared_ptr<FxOutput>> m_filters;
    std::shared_ptr<FxOutput> m_input;
    std::shared_ptr<FxInput> m_output;
};
