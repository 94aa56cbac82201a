#pragma once

#include "src/google/data/GdClass.hpp"

#include <string>

// One declaration: objects of `childClass` may appear, as elements or as an
// attribute, under elements of `parentClass`.
struct GdExtensionDeclaration {
    const GdClass* parentClass { nullptr };
    const GdClass* childClass { nullptr };
    bool isAttribute { false };

    bool operator==(const GdExtensionDeclaration&) const = default;
    std::string description() const;
};
