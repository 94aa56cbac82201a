/*
 * Builds Font values from the static font table, copying the face's name, family and boldness
 * alongside a size the caller chooses. Metrics are not stored: each metric accessor asks
 * TextLayout again on every call.
 */
#include "platform/graphics/Font.hpp"

#include "platform/graphics/FontTable.hpp"
#include "platform/graphics/TextLayout.hpp"

namespace plat {

Font::Font(std::string name, std::string familyName, bool bold, double size)
    : m_name(std::move(name))
    , m_familyName(std::move(familyName))
    , m_bold(bold)
    , m_size(size)
{
}

std::optional<Font> Font::withName(std::string_view name, double size)
{
    const FontFace* face = FontTable::find(name);
    if (!face)
        return std::nullopt;
    return Font(std::string(face->name), std::string(face->familyName), face->bold, size);
}

Font Font::systemFont(double size)
{
    const FontFace& face = FontTable::systemFace(false);
    return Font(std::string(face.name), std::string(face.familyName), face.bold, size);
}

Font Font::boldSystemFont(double size)
{
    const FontFace& face = FontTable::systemFace(true);
    return Font(std::string(face.name), std::string(face.familyName), face.bold, size);
}

// Only the size changes; name, family and boldness carry over, so a bold font stays bold.
Font Font::withSize(double size) const
{
    Font copy(*this);
    copy.m_size = size;
    return copy;
}

double Font::ascender() const
{
    return TextLayout::fontMetrics(*this).ascender;
}

double Font::descender() const
{
    return TextLayout::fontMetrics(*this).descender;
}

double Font::lineHeight() const
{
    return TextLayout::fontMetrics(*this).lineHeight;
}

}
