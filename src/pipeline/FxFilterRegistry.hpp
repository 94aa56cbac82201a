#pragma once

#include "platform/graphics/Point.hpp"
#include "src/pipeline/FxOutput.hpp"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// A number or a point read from a filter configuration.
using FxFilterSetterValue = std::variant<float, plat::Point>;

// One setter a configuration may name, with the type it declares. A value
// is converted to that type, never reinterpreted; a value the setter cannot
// take is refused.
class FxFilterSetter {
public:
    template<typename Filter>
    FxFilterSetter(void (Filter::*setter)(float))
        : m_apply([setter](FxOutput& output, const FxFilterSetterValue& value) {
            auto* filter = dynamic_cast<Filter*>(&output);
            const float* number = std::get_if<float>(&value);
            if (!filter || !number)
                return false;
            (filter->*setter)(*number);
            return true;
        })
    {
    }

    template<typename Filter>
    FxFilterSetter(void (Filter::*setter)(unsigned))
        : m_apply([setter](FxOutput& output, const FxFilterSetterValue& value) {
            auto* filter = dynamic_cast<Filter*>(&output);
            const float* number = std::get_if<float>(&value);
            if (!filter || !number)
                return false;
            auto count = unsignedValue(*number);
            if (!count)
                return false;
            (filter->*setter)(*count);
            return true;
        })
    {
    }

    template<typename Filter>
    FxFilterSetter(void (Filter::*setter)(plat::Point))
        : m_apply([setter](FxOutput& output, const FxFilterSetterValue& value) {
            auto* filter = dynamic_cast<Filter*>(&output);
            const plat::Point* point = std::get_if<plat::Point>(&value);
            if (!filter || !point)
                return false;
            (filter->*setter)(*point);
            return true;
        })
    {
    }

    // False, and the filter untouched, when the value is not of a kind the
    // setter takes or the filter is not of the setter's class.
    bool apply(FxOutput& filter, const FxFilterSetterValue& value) const { return m_apply(filter, value); }

    // The number without its fraction; nothing for a negative, non-finite
    // or too large number.
    static std::optional<unsigned> unsignedValue(float number);

private:
    std::function<bool(FxOutput&, const FxFilterSetterValue&)> m_apply;
};

// The filters a configuration can name: class name to a factory and the
// setters it answers. Each family of filters adds its own entries.
class FxFilterRegistry {
public:
    struct Entry {
        std::function<std::shared_ptr<FxOutput>()> make;
        std::map<std::string, FxFilterSetter> setters;
    };

    // Every filter of the catalogue.
    static const FxFilterRegistry& shared();

    template<typename Filter>
    void add(const std::string& filterName, std::initializer_list<std::pair<const std::string, FxFilterSetter>> setters)
    {
        m_entries.insert_or_assign(filterName, Entry { [] { return std::make_shared<Filter>(); }, setters });
    }

    // Nothing for a name no filter has.
    const Entry* entry(const std::string& filterName) const;

private:
    std::map<std::string, Entry> m_entries;
};

// The entries of each family, kept beside the filters they make.
void fxRegisterLookFilters(FxFilterRegistry& registry);
void fxRegisterColorAdjustmentFilters(FxFilterRegistry& registry);
void fxRegisterBlendFilters(FxFilterRegistry& registry);
void fxRegisterBlurFilters(FxFilterRegistry& registry);
void fxRegisterDistortionFilters(FxFilterRegistry& registry);
void fxRegisterStylizeFilters(FxFilterRegistry& registry);
