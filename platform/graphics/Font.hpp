#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// A font face at a size in points. Faces come from the font table, so every
// name the system asks for draws in the one installed family.
class Font {
public:
    // Nothing when the table does not know the name.
    static std::optional<Font> withName(std::string_view name, double size);
    static Font systemFont(double size);
    static Font boldSystemFont(double size);

    const std::string& fontName() const { return m_name; }
    const std::string& familyName() const { return m_familyName; }
    double pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    Font withSize(double size) const;

    // Distances from the baseline: up (positive) and down (negative).
    double ascender() const;
    double descender() const;
    // The height of one line of text.
    double lineHeight() const;

    bool operator==(const Font&) const = default;

private:
    Font(std::string name, std::string familyName, bool bold, double size);

    std::string m_name;
    std::string m_familyName;
    bool m_bold { false };
    double m_size { 12 };
};

}
