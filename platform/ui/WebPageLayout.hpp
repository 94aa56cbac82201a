#pragma once

#include "platform/graphics/Rect.hpp"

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
class WebPageLayout {
public:
    static constexpr double kMargin = 8;
    static constexpr double kBaseFontSize = 16;
    static constexpr double kFieldWidth = 280;
    static constexpr double kFieldHeight = 31;
    static constexpr double kButtonHeight = 37;

    enum class ControlKind { TextField, PasswordField, Button };
    struct Control {
        ControlKind kind;
        HTMLNode* element;
        Rect frame;
        std::string title; // a button's caption, a field's starting text
    };

    WebPageLayout() = default;
    ~WebPageLayout();
    WebPageLayout(const WebPageLayout&) = delete;
    WebPageLayout& operator=(const WebPageLayout&) = delete;

    void build(const HTMLDocument& document, double width);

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
    const Run* runAt(Point point) const;

    std::vector<Paragraph> m_paragraphs;
    std::vector<Placeholder> m_placeholders;
    std::vector<Rect> m_rules;
    std::vector<Control> m_controls;
    double m_height { 0 };
};

}
