#pragma once

#include <string_view>

namespace plat {

// One font name the system's code asks for, and how it is drawn here.
struct FontFace {
    std::string_view name;
    // The family the platform puts that font in.
    std::string_view familyName;
    bool bold;
};

// The one place that maps the platform's font names to what this machine
// has installed: every face is drawn in one installed family.
class FontTable {
public:
    static constexpr std::string_view kInstalledFamily = "Liberation Sans";

    // Nothing for a name the table does not know.
    static const FontFace* find(std::string_view name);
    static const FontFace& systemFace(bool bold);
};

}
