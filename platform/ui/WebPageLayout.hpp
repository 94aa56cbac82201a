#pragma once

#include "platform/graphics/Rect.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;

namespace plat {

class GraphicsContext;
class HTMLDocument;
class HTMLNode;

// A page set out for a width: block elements stacked top to bottom, their
// inline text wrapped in styled paragraphs (headings larger and bold, links
// blue and underlined), images as placeholder boxes with their alt text,
// and the places of the form controls the web view puts over it. No CSS.
//
// A page of any size stays cheap to show: the layout is made in slices of
// bounded work, so a caller can let its run loop turn between them; a long
// paragraph is set out in pieces, so no one text layout grows with the page;
// and no more than kMaximumLaidOutText is laid out at all, the rest of a
// larger page being left out.
class WebPageLayout {
public:
    static constexpr double kMargin = 8;
    static constexpr double kBaseFontSize = 16;
    static constexpr double kFieldWidth = 280;
    static constexpr double kFieldHeight = 31;
    static constexpr double kButtonHeight = 37;
    // The most a page is laid out with: bytes of shown text (white space
    // collapsed), an image, rule or control counting as kBoxCost.
    static constexpr std::size_t kMaximumLaidOutText = std::size_t(1) << 20;
    static constexpr std::size_t kBoxCost = 64;
    // A paragraph is set out in pieces of about this many bytes of text.
    static constexpr std::size_t kParagraphPieceBytes = 2 * 1024;
    // What one slice does by default: bytes of text, kBoxCost per box,
    // kNodeCost per node passed and per paragraph of an earlier layout
    // released. Pango sets out about a byte a microsecond, so a slice stays
    // a few milliseconds even on a busy machine.
    static constexpr std::size_t kSliceWork = 4 * 1024;
    static constexpr std::size_t kNodeCost = 16;

    enum class ControlKind {
        TextField,
        PasswordField,
        Button
    };
    struct Control {
        ControlKind kind;
        HTMLNode* element;
        Rect frame;
        std::string title; // a button's caption, a field's starting text
    };

    WebPageLayout();
    ~WebPageLayout();
    WebPageLayout(const WebPageLayout&) = delete;
    WebPageLayout& operator=(const WebPageLayout&) = delete;

    // Lays the whole page out at once.
    void build(const HTMLDocument& document, double width);
    // Starts over for a page, laying out nothing yet; the document must
    // outlive the layout or the next start. The earlier layout is released
    // by the slices that follow, a bounded part each.
    void start(const HTMLDocument& document, double width);
    // Lays out the next part, about `work` units; true once the page is done
    // and nothing of an earlier layout is left to release.
    bool layOutSlice(std::size_t work = kSliceWork);
    bool isComplete() const { return !m_builder; }
    // Paragraphs of earlier layouts not yet released.
    std::size_t retiredParagraphs() const { return m_retired.size(); }
    // Text bytes and boxes laid out so far, and whether the page went past
    // the ceiling.
    std::size_t laidOutAmount() const { return m_laidOut; }
    bool wasCut() const { return m_cut; }
    // The most text any one slice handed to Pango since the start.
    std::size_t largestSliceText() const { return m_largestSliceText; }

    double height() const { return m_height; }
    const std::vector<Control>& controls() const { return m_controls; }

    // The link element under a point of the page, if any.
    HTMLNode* linkAt(Point point) const;
    // The run of text (a stretch of one style) under a point.
    std::optional<std::string> textRunAt(Point point) const;
    // Draws what meets `visible` (page coordinates) with the page's origin
    // at `origin` in the context.
    void draw(GraphicsContext& context, const Rect& visible, Point origin) const;

private:
    struct Run {
        int start;
        int end;
        HTMLNode* link;
        std::string text;
    };
    struct Paragraph {
        Rect frame;
        PangoLayout* layout { nullptr };
        std::vector<Run> runs;
    };
    struct Placeholder {
        Rect frame;
        std::string alt;
    };
    class Builder;

    void clear();
    // Frees retired paragraphs for up to `work` units; answers the units used.
    std::size_t releaseRetired(std::size_t work);
    const Run* runAt(Point point) const;

    std::vector<Paragraph> m_paragraphs;
    // Paragraphs of earlier layouts: a page at the ceiling holds thousands,
    // too many to free in one turn.
    std::vector<Paragraph> m_retired;
    std::vector<Placeholder> m_placeholders;
    std::vector<Rect> m_rules;
    std::vector<Control> m_controls;
    double m_height { 0 };
    std::unique_ptr<Builder> m_builder;
    std::size_t m_laidOut { 0 };
    bool m_cut { false };
    std::size_t m_largestSliceText { 0 };
};

}
