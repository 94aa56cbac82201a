#pragma once

#include "src/google/data/GdValueConstruct.hpp"

// A value construct whose value is the element's text.
class GdValueElementConstruct : public GdValueConstruct {
    GD_CLASS(GdValueElementConstruct)
public:
    std::optional<std::string> attributeName() const override { return std::nullopt; }

protected:
    GdValueElementConstruct() = default;
};
