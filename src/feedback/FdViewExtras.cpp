/*
 * Colour and font helpers. Hex parsing hands the scanned integer to the widget colour category.
 */
#include "src/feedback/FdViewExtras.hpp"

#include "platform/core/Scanner.hpp"
#include "platform/ui/View.hpp"
#include "src/widgets/WkColorCategory.hpp"

plat::Color colorWithRGBHex(std::uint32_t hex)
{
    return WkCategory::colorWithHex(hex);
}

std::optional<plat::Color> colorWithHexString(std::string_view text)
{
    // Whatever the first character is, it is dropped, so "#1A2B3C" scans as 0x1A2B3C.
    if (!text.empty())
        text.remove_prefix(1);
    plat::Scanner scanner { std::string(text) };
    auto value = scanner.scanHexInt();
    if (!value)
        return std::nullopt;
    return colorWithRGBHex(*value);
}

std::string listColor(const std::optional<plat::Color>& color)
{
    return plat::View::listColor(color);
}

double ttLineHeight(const plat::Font& font)
{
    return font.ascender() - font.descender() + 1.0;
}
