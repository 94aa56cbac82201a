#pragma once

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Rect.hpp"

#include <optional>
#include <string>

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace plat {

class GraphicsContext;

// How text that does not fit is broken or cut; the values are the ones
// drawing code passes.
enum class LineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5,
};

enum class TextAlignment {
    Left = 0,
    Center = 1,
    Right = 2,
};

// Text laid out with Pango in one font. Measuring and drawing use the same
// layout without hinting, so sizes do not depend on the scale drawn at.
// Sizes are rounded up to whole points.
class TextLayout {
public:
    struct Metrics {
        double ascender;
        double descender;
        double lineHeight;
    };

    // One line, as wide as the text needs.
    TextLayout(const std::string& text, const Font& font);
    // One line at most `width` wide: the truncation modes cut the text with
    // an ellipsis, the others clip it.
    TextLayout(const std::string& text, const Font& font, double width, LineBreakMode mode);
    // Lines broken to `width`, as many as fit in `height` (at least one);
    // the truncation modes put an ellipsis on the last line when text is left
    // over, the others drop the lines that do not fit.
    TextLayout(const std::string& text, const Font& font, Size constraint, LineBreakMode mode,
        TextAlignment alignment = TextAlignment::Left);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The size the shown text takes.
    Size size() const { return m_size; }
    int lineCount() const { return m_lineCount; }
    // Draws with the context's fill colour; `origin` is the top-left corner
    // of the first line (of the constraint's width, when one was given).
    void draw(GraphicsContext& context, Point origin) const;

    static Metrics fontMetrics(const Font& font);

    // This thread's Pango context, set up as every text layout here is (no
    // hinting), for views that build styled layouts of their own.
    static PangoContext* sharedPangoContext();
    // Gives `layout` the font every text layout here has.
    static void setFont(PangoLayout* layout, const Font& font);
    // Points in Pango units, kept inside what Pango's int can hold.
    static int pangoUnits(double points);

private:
    void setUp(const std::string& text, const Font& font);
    void measure(std::optional<double> maxWidth, std::optional<double> maxHeight);

    PangoLayout* m_layout { nullptr };
    Size m_size;
    int m_lineCount { 0 };
    // Where drawing is cut off, relative to the origin; nothing when it is not.
    std::optional<Size> m_clip;
};

}
