/*
 * Wraps a PangoLayout made on a per-thread Pango context without hinting. Each constructor sets
 * the text and font through setUp, configures width, wrapping, ellipsizing and alignment for its
 * mode, then calls measure, which walks the lines to record a whole-point size, the line count
 * and, when lines must be hidden, a clip rectangle. draw later shows the layout at a point inside
 * that clip.
 */
#include "platform/graphics/TextLayout.hpp"

#include "platform/graphics/FontTable.hpp"
#include "platform/graphics/GraphicsContext.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace plat {

namespace {

// One Pango context per thread, without hinting, so text measures the same
// whatever the scale it is drawn at.
class PangoSetup {
public:
    PangoSetup()
    {
        m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(m_context, FALSE);
        pango_context_set_language(m_context, pango_language_from_string("en"));
    }
    ~PangoSetup() { g_object_unref(m_context); }
    PangoSetup(const PangoSetup&) = delete;
    PangoSetup& operator=(const PangoSetup&) = delete;

    PangoContext* context() const { return m_context; }

private:
    PangoContext* m_context;
};

PangoContext* pangoContext()
{
    // thread_local gives each thread its own context, made on first use and released when the
    // thread ends.
    thread_local PangoSetup setup;
    return setup.context();
}

bool truncates(LineBreakMode mode)
{
    return mode == LineBreakMode::HeadTruncation || mode == LineBreakMode::TailTruncation
        || mode == LineBreakMode::MiddleTruncation;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::HeadTruncation: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::MiddleTruncation: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TailTruncation: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

// Up to a whole point, forgiving the dust of unit conversions.
double roundUp(double value)
{
    // Example: 12.0000004 becomes 12, while 12.2 becomes 13.
    return std::ceil(value - 1e-6);
}

}

TextLayout::TextLayout(const std::string& text, const Font& font)
{
    setUp(text, font);
    // Single-paragraph mode keeps newlines from starting new lines.
    pango_layout_set_single_paragraph_mode(m_layout, TRUE);
    measure(std::nullopt, std::nullopt);
}

TextLayout::TextLayout(const std::string& text, const Font& font, double width, LineBreakMode mode)
{
    setUp(text, font);
    pango_layout_set_single_paragraph_mode(m_layout, TRUE);
    // Truncating modes let Pango cut the line with an ellipsis at the width; the others leave the
    // line whole and clip the drawing to the width instead, with a height as large as Pango units
    // allow.
    if (truncates(mode)) {
        pango_layout_set_width(m_layout, pangoUnits(width));
        pango_layout_set_ellipsize(m_layout, ellipsizeMode(mode));
    } else {
        m_clip = Size { std::max(width, 0.0), INT_MAX / double(PANGO_SCALE) };
    }
    measure(std::max(width, 0.0), std::nullopt);
}

TextLayout::TextLayout(const std::string& text, const Font& font, Size constraint, LineBreakMode mode,
    TextAlignment alignment)
{
    setUp(text, font);
    pango_layout_set_width(m_layout, pangoUnits(constraint.width));
    // Wrapping is by word, falling back to characters for words wider than the line, unless
    // CharacterWrap asks for characters only; the alignment table is indexed by the enum's value.
    pango_layout_set_wrap(m_layout, mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    static const PangoAlignment alignments[] = { PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT };
    pango_layout_set_alignment(m_layout, alignments[static_cast<int>(alignment)]);
    if (truncates(mode)) {
        pango_layout_set_ellipsize(m_layout, ellipsizeMode(mode));
        // For truncating modes Pango ellipsizes the last line that fits the height, kept at one
        // unit or more.
        pango_layout_set_height(m_layout, std::max(1, pangoUnits(constraint.height)));
    }
    measure(std::max(constraint.width, 0.0), std::max(constraint.height, 0.0));
}

TextLayout::~TextLayout()
{
    if (m_layout)
        g_object_unref(m_layout);
}

void TextLayout::setUp(const std::string& text, const Font& font)
{
    m_layout = pango_layout_new(pangoContext());
    setFont(m_layout, font);
    // Text from outside may not be valid UTF-8; Pango needs it to be.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(m_layout, valid, -1);
    g_free(valid);
}

void TextLayout::measure(std::optional<double> maxWidth, std::optional<double> maxHeight)
{
    PangoLayoutIter* lines = pango_layout_get_iter(m_layout);
    double widest = 0, bottom = 0;
    int count = 0;
    bool cut = false;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(lines, nullptr, &logical);
        const double lineBottom = double(logical.y + logical.height) / PANGO_SCALE;
        if (maxHeight && count > 0 && lineBottom > *maxHeight + 1e-6) {
            cut = true;
            break;
        }
        widest = std::max(widest, double(logical.width) / PANGO_SCALE);
        bottom = lineBottom;
        ++count;
    } while (pango_layout_iter_next_line(lines));
    pango_layout_iter_free(lines);

    // A long line in the non-truncating width mode reports the width it will be clipped to.
    if (maxWidth)
        widest = std::min(widest, *maxWidth);
    m_size = { roundUp(widest), roundUp(bottom) };
    m_lineCount = count;
    // The clip ends at the last whole line; without a height limit nothing is cut and any clip the
    // constructor set stays.
    if (cut)
        m_clip = Size { maxWidth.value_or(INT_MAX / double(PANGO_SCALE)), bottom };
}

void TextLayout::draw(GraphicsContext& context, Point origin) const
{
    context.drawWithFillColor([&](cairo_t* cairo) {
        cairo_save(cairo);
        if (m_clip) {
            cairo_rectangle(cairo, origin.x, origin.y, m_clip->width, m_clip->height);
            cairo_clip(cairo);
        }
        cairo_move_to(cairo, origin.x, origin.y);
        pango_cairo_show_layout(cairo, m_layout);
        cairo_restore(cairo);
    });
}

PangoContext* TextLayout::sharedPangoContext()
{
    return pangoContext();
}

void TextLayout::setFont(PangoLayout* layout, const Font& font)
{
    PangoFontDescription* description = pango_font_description_new();
    // Every font uses the one installed family; only weight and size vary.
    const std::string family(FontTable::kInstalledFamily);
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_weight(description, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango refuses a size of nothing; the smallest it draws is as good.
    pango_font_description_set_absolute_size(description, std::max(1, pangoUnits(font.pointSize())));
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
}

int TextLayout::pangoUnits(double points)
{
    // 12 pt gives 12 · 1024 = 12288 units; NaN and values past INT_MAX give INT_MAX, and negatives
    // give 0.
    const double units = points * PANGO_SCALE;
    if (!(units < INT_MAX))
        return INT_MAX;
    return static_cast<int>(std::max(0.0, units));
}

TextLayout::Metrics TextLayout::fontMetrics(const Font& font)
{
    TextLayout empty("", font);
    const double ascender = double(pango_layout_get_baseline(empty.m_layout)) / PANGO_SCALE;
    PangoRectangle logical;
    pango_layout_get_extents(empty.m_layout, nullptr, &logical);
    const double lineHeight = double(logical.height) / PANGO_SCALE;
    // The empty layout has one line whose baseline is the ascender; the rest of the line height is
    // returned as a negative descender, so a baseline of 11 in a 14-point line gives −3.
    return { ascender, ascender - lineHeight, lineHeight };
}

}
