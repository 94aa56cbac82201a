#pragma once

#include "src/google/data/GdValueElementConstruct.hpp"

// An element that matters only by being there (gd:deleted, yt:private).
class GdImplicitValueConstruct : public GdValueElementConstruct {
    GD_CLASS(GdImplicitValueConstruct)
public:
    template<typename T = GdImplicitValueConstruct>
    static std::shared_ptr<T> implicitValue() { return T::object(); }

    std::optional<std::string> stringValue() const override { return std::nullopt; }

protected:
    GdImplicitValueConstruct() = default;
};
