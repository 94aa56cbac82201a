#pragma once

#include "src/google/data/GdValueConstruct.hpp"

// A value construct holding "true" or "false" in its "value" attribute.
class GdBoolValueConstruct : public GdValueConstruct {
    GD_CLASS(GdBoolValueConstruct)
public:
    template<typename T = GdBoolValueConstruct>
    static std::shared_ptr<T> boolValueWithBool(bool value) { return valueWithBool<T>(value); }

protected:
    GdBoolValueConstruct() = default;
};
