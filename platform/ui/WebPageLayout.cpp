/*
 * Lays out an HTML document as a column of wrapped paragraphs, horizontal rules, image
 * placeholders and form-control frames, then answers hit tests and draws what is visible. A
 * Builder walks the tree with an explicit stack of frames. It gathers inline text into pending
 * runs and turns them into one Pango layout per paragraph whenever a block starts or ends, a piece
 * of text fills up, or a box is placed; its m_y is the top of the next item. start makes the
 * Builder and moves the previous paragraphs to m_retired. layOutSlice then spends part of each
 * budget freeing retired layouts and the rest on Builder::run. Paragraphs are appended top to
 * bottom, and runAt and draw rely on that order to binary-search them.
 */
#include "platform/ui/WebPageLayout.hpp"

#include "platform/graphics/FontTable.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/HTMLDocument.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace plat {

namespace {

// An exact, case-sensitive match of the whole name against each listed name.
bool isOneOf(const std::string& name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content is never shown: the head, scripts, styles, frames.
bool isHidden(const std::string& name)
{
    return isOneOf(name, { "head", "title", "script", "style", "noscript", "template", "iframe", "frame", "frameset", "object", "embed", "meta", "link", "base", "select", "option" });
}

// These elements get a paragraph of their own. Any other element not handled specially in
// Builder::element is inline, and its text joins the current paragraph.
bool isBlock(const std::string& name)
{
    return isOneOf(name, { "html", "body", "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "dl", "dt", "dd", "form", "table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption", "blockquote", "pre", "section", "article", "header", "footer", "nav", "aside", "main", "center", "address", "fieldset", "legend", "figure", "figcaption", "label" });
}

// Space above and below, in points.
double blockSpacing(const std::string& name)
{
    // Used both before a block's children (in element) and after its end (in step), so these
    // blocks get 8 points above and 8 below, and the rest stack with no gap.
    if (isOneOf(name, { "p", "ul", "ol", "form", "blockquote", "pre", "dl", "h1", "h2", "h3", "h4", "h5", "h6" }))
        return 8;
    return 0;
}

// Any name other than h1 to h6 gives nullopt, so the inherited size is kept.
std::optional<double> headingSize(const std::string& name)
{
    static const std::pair<std::string_view, double> sizes[] = { { "h1", 32 }, { "h2", 24 }, { "h3", 19 }, { "h4", 16 },
        { "h5", 13 }, { "h6", 11 } };
    for (auto& [heading, size] : sizes)
        if (name == heading)
            return size;
    return std::nullopt;
}

// Only a leading positive integer counts, since from_chars stops at the first non-digit. So "120"
// and "120px" both give 120, while "abc", "0", "-5", " 120" or a missing attribute give nullopt
// and the caller keeps its default.
std::optional<double> pixelAttribute(const HTMLNode& element, const char* name)
{
    auto text = element.attribute(name);
    if (!text)
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || value <= 0)
        return std::nullopt;
    return double(value);
}

// Collapses white space, then cuts the leading and trailing spaces; an empty or all-space string
// gives an empty result.
std::string trimmedCollapsed(const std::string& text)
{
    auto collapsed = collapseWhiteSpace(text);
    auto first = collapsed.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // find_last_not_of cannot be npos here because a non-space was already found, so the length is
    // at least 1.
    return collapsed.substr(first, collapsed.find_last_not_of(' ') - first + 1);
}

// Works byte by byte on a copy. The unsigned char cast keeps bytes above 127 from reaching tolower
// as negative values.
std::string lowerCased(std::string text)
{
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Half-open test: a point on the right or bottom edge is outside, so two stacked paragraphs never
// both contain it.
bool rectContains(const Rect& rect, Point point)
{
    return point.x >= rect.x() && point.x < rect.maxX() && point.y >= rect.y() && point.y < rect.maxY();
}

// Strict overlap: rectangles that only touch at an edge do not meet.
bool rectsMeet(const Rect& a, const Rect& b)
{
    return a.x() < b.maxX() && b.x() < a.maxX() && a.y() < b.maxY() && b.y() < a.maxY();
}

Rect moved(const Rect& rect, Point by)
{
    return { rect.x() + by.x, rect.y() + by.y, rect.width(), rect.height() };
}

// Inherited inline style. Each frame holds its own copy, so what an element sets reaches only its
// descendants; link is the nearest enclosing a with an href, or null.
struct Style {
    double size { WebPageLayout::kBaseFontSize };
    bool bold { false };
    bool italic { false };
    bool preformatted { false };
    HTMLNode* link { nullptr };
};

}

// Walks the page with a stack of its own, so that it can stop after any
// node and go on from there in the next slice.
class WebPageLayout::Builder {
public:
    // The width is clamped so the text column (width less both margins) is at least one point
    // wide. The walk starts from one frame for top with no block name, so its end adds no spacing.
    Builder(WebPageLayout& layout, const HTMLNode& top, double width)
        : m_layout(layout)
        , m_width(std::max(width, 2 * kMargin + 1))
    {
        m_stack.push_back({ &top, 0, 0, Style {}, nullptr });
    }

    // True once the page is laid out (or cut at the ceiling).
    bool run(std::size_t work)
    {
        // Both counters cover only this call: m_work is checked against the budget, and
        // m_sliceText feeds largestSliceText.
        m_work = 0;
        m_sliceText = 0;
        // The budget is only checked between steps, so a slice can end past work by whatever its
        // last step added.
        while (!m_stack.empty() && m_work < work) {
            // Pending bytes count toward the ceiling before they are flushed. Once it is reached
            // the rest of the tree is dropped, and what is pending becomes the last paragraph
            // through the flush below.
            if (m_layout.m_laidOut + m_pendingBytes >= kMaximumLaidOutText) {
                m_layout.m_cut = true;
                m_stack.clear();
                break;
            }
            step();
        }
        bool done = m_stack.empty();
        if (done) {
            flush();
            // Only a finished page gets the bottom margin under its last item.
            m_layout.m_height = std::ceil(m_y + kMargin);
        } else {
            // What is laid out so far shows while the rest waits.
            m_layout.m_height = std::ceil(m_y);
        }
        m_layout.m_largestSliceText = std::max(m_layout.m_largestSliceText, m_sliceText);
        return done;
    }

private:
    // One open element of the walk; nextChild is the index of the next child to visit.
    struct Frame {
        const HTMLNode* node;
        std::size_t nextChild;
        // How far into a long text child the walk has come.
        std::size_t textOffset;
        Style style;
        // A block element's name: its end flushes and adds spacing.
        const std::string* blockName;
    };
    // Inline text waiting for the next flush, with the style in force where it was found.
    struct PendingRun {
        std::string text;
        Style style;
    };

    // Closes the top frame if its children are used up, else handles its next child. A text child
    // is not advanced here because takeText may take only part of it. Other children are advanced
    // first, so element can push the child's frame on top of this one.
    void step()
    {
        Frame& frame = m_stack.back();
        const auto& children = frame.node->children();
        if (frame.nextChild >= children.size()) {
            const std::string* blockName = frame.blockName;
            m_stack.pop_back();
            // Closing a block ends its paragraph and adds the space below; closing an inline
            // element changes nothing, as its style lived only in the popped frame.
            if (blockName) {
                flush();
                m_y += blockSpacing(*blockName);
            }
            return;
        }
        HTMLNode& child = *children[frame.nextChild];
        if (child.isText()) {
            takeText(frame, child.text());
            return;
        }
        ++frame.nextChild;
        // Every non-text child costs kNodeCost, including nodes that are not elements; those are
        // skipped with nothing shown.
        m_work += kNodeCost;
        if (child.isElement())
            element(child, frame.style);
    }

    // Takes a text node, or its next piece when it is long, so that neither
    // a slice nor a paragraph grows with it.
    void takeText(Frame& frame, const std::string& text)
    {
        // For a 5000-byte text: the first call takes bytes from 0 to a break found in 1024–2047,
        // the next call a similar piece from there, and the last call takes the remainder under
        // 2048 bytes whole and moves nextChild on.
        std::size_t begin = frame.textOffset;
        std::size_t end = text.size();
        if (end - begin > kParagraphPieceBytes)
            end = pieceEnd(text, begin, frame.style.preformatted);
        m_pending.push_back({ text.substr(begin, end - begin), frame.style });
        m_pendingBytes += end - begin;
        m_work += kNodeCost + (end - begin);
        if (end < text.size()) {
            frame.textOffset = end;
        } else {
            frame.textOffset = 0;
            ++frame.nextChild;
        }
        // Flushing here ends the paragraph in the middle of the text, so a long text becomes
        // several stacked paragraphs of about a piece each.
        if (m_pendingBytes >= kParagraphPieceBytes)
            flush();
    }

    // Where a piece of a long text starting at `begin` ends: after a line
    // break or space near the piece size, else at a character's start.
    static std::size_t pieceEnd(const std::string& text, std::size_t begin, bool preformatted)
    {
        // Only the second half of the piece is searched.
        const std::size_t earliest = begin + kParagraphPieceBytes / 2;
        // The window is begin + 1024 up to begin + 2047. It lies inside text because pieceEnd is
        // only called with more than a piece left.
        const std::string_view window(text.data() + earliest, kParagraphPieceBytes / 2);
        // A newline is preferred in both modes. In preformatted text spaces are not break points
        // at all, so lines of pre text are only cut at newlines or mid-line. The returned end is
        // one past the break character, which stays in the earlier piece.
        std::size_t breakAt = window.rfind('\n');
        if (!preformatted && breakAt == std::string_view::npos)
            breakAt = window.find_last_of(" \t\r\f");
        if (breakAt != std::string_view::npos)
            return earliest + breakAt + 1;
        // With no break, the cut backs off from begin + 2048 over UTF-8 continuation bytes
        // (10xxxxxx) to the start of a character. text[end] is in range because more than a piece
        // remains.
        std::size_t end = begin + kParagraphPieceBytes;
        while (end > begin + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        return end;
    }

    // style is taken by value, so the changes below go only into the frame pushed for this
    // element. A hidden element pushes no frame, so its whole subtree is skipped.
    void element(HTMLNode& element, Style style)
    {
        const std::string& name = element.name();
        if (isHidden(name))
            return;
        if (name == "br") {
            // A br becomes a newline run marked preformatted, so flush keeps it as it is instead
            // of collapsing it. Size, weight, slant and link are inherited.
            m_pending.push_back({ "\n", Style { style.size, style.bold, style.italic, true, style.link } });
            return;
        }
        // img, input, button and textarea end here, so their children are never walked.
        if (name == "img")
            return image(element);
        if (name == "input" || name == "button" || name == "textarea")
            return control(element);
        if (name == "hr") {
            flush();
            // A 1-point-high bar across the text column, 4 points below the current y; 9 points
            // are reserved so the next item starts clear of it.
            m_layout.m_rules.push_back({ kMargin, m_y + 4, m_width - 2 * kMargin, 1 });
            m_layout.m_laidOut += kBoxCost;
            m_y += 9;
            return;
        }
        // An a without href is laid out as plain text.
        if (name == "a" && element.hasAttribute("href"))
            style.link = &element;
        // th is also a block, so it is bold and in its own paragraph.
        if (name == "b" || name == "strong" || name == "th")
            style.bold = true;
        if (name == "i" || name == "em" || name == "cite")
            style.italic = true;
        if (name == "pre")
            style.preformatted = true;
        // Headings replace any inherited size and are always bold.
        if (auto size = headingSize(name)) {
            style.size = *size;
            style.bold = true;
        }
        // An inline element pushes a frame with no block name, so its text keeps joining the open
        // paragraph.
        if (!isBlock(name)) {
            m_stack.push_back({ &element, 0, 0, style, nullptr });
            return;
        }

        // A block ends the paragraph before it, then adds its space above. An li's bullet becomes
        // the first run of its own paragraph.
        flush();
        m_y += blockSpacing(name);
        if (name == "li")
            m_pending.push_back({ "\u2022 ", style });
        m_stack.push_back({ &element, 0, 0, style, &name });
    }

    // Placed alone at the left margin after the preceding text is flushed. The default size is
    // 24×24; with alt it is the text extent plus 4 on each side. width and height attributes
    // override each dimension separately, then the width is clamped to the column and the height
    // to 4096. For example, a 100×15 alt with width="300" in a 304-point column gives 300×23.
    void image(const HTMLNode& element)
    {
        flush();
        // The alt text is cut to 1024 bytes before it is measured, so a huge attribute costs
        // little here.
        std::string alt = trimmedCollapsed(boundedText(element.attribute("alt").value_or("")));
        Size size { 24, 24 };
        if (!alt.empty()) {
            TextLayout text(alt, Font::systemFont(12));
            size = { text.size().width + 8, text.size().height + 8 };
        }
        size.width = pixelAttribute(element, "width").value_or(size.width);
        size.height = pixelAttribute(element, "height").value_or(size.height);
        size.width = std::min(size.width, m_width - 2 * kMargin);
        size.height = std::min(size.height, 4096.0);
        m_layout.m_placeholders.push_back({ { kMargin, m_y, size.width, size.height }, alt });
        // A box counts both against the page ceiling and against this slice's budget.
        m_layout.m_laidOut += kBoxCost;
        m_work += kBoxCost;
        m_y += size.height + 4;
    }

    void control(HTMLNode& element)
    {
        // The type is compared lowercased. A missing type is empty, which makes an input a text
        // field. An unknown type returns before the flush, so it neither ends the paragraph nor
        // takes space.
        std::string type = lowerCased(element.attribute("type").value_or(""));
        ControlKind kind;
        std::string title;
        if (element.name() == "button") {
            // A button with no type or with any type other than reset or button is a submit
            // button.
            if (type == "reset" || type == "button")
                return;
            kind = ControlKind::Button;
            title = trimmedCollapsed(boundedText(element.textContent()));
        } else if (element.name() == "textarea") {
            kind = ControlKind::TextField;
            title = element.textContent();
        } else if (type == "submit") {
            kind = ControlKind::Button;
            title = boundedText(element.attribute("value").value_or("Submit"));
        } else if (type == "password") {
            kind = ControlKind::PasswordField;
            title = element.attribute("value").value_or("");
        } else if (type.empty() || isOneOf(type, { "text", "email", "search", "tel", "url", "number" })) {
            kind = ControlKind::TextField;
            title = element.attribute("value").value_or("");
        } else {
            // Hidden fields, boxes and the rest take no place on the page.
            return;
        }
        flush();
        // A field is kFieldWidth wide unless the column is narrower. A button fits its caption
        // plus 12 on each side: a caption 60.4 wide gives ceil 61 + 24 = 85.
        double width = std::min(kFieldWidth, m_width - 2 * kMargin);
        double height = kFieldHeight;
        if (kind == ControlKind::Button) {
            // An empty caption is replaced before measuring, so the drawn caption and the measured
            // width agree.
            if (title.empty())
                title = "Submit";
            TextLayout caption(title, Font::boldSystemFont(15));
            width = std::min(std::ceil(caption.size().width) + 24, m_width - 2 * kMargin);
            height = kButtonHeight;
        }
        // A field's text is the page's own and is kept whole; it still
        // counts towards what the page may cost.
        std::size_t cost = kBoxCost + std::min(title.size(), kMaximumLaidOutText);
        m_layout.m_laidOut += cost;
        m_work += cost;
        // The node pointer is valid while the document is, and start requires the document to
        // outlive the layout.
        m_layout.m_controls.push_back({ kind, &element, { kMargin, m_y, width, height }, std::move(title) });
        m_y += height + 8;
    }

    // A caption or alt text, cut to what a box could ever show.
    static std::string boundedText(std::string text)
    {
        // If byte 1024 is a UTF-8 continuation byte, the cut moves back to the start of that
        // character, which is dropped whole. A 3-byte character at 1022–1024 gives a 1022-byte
        // result.
        constexpr std::size_t kMostShown = 1024;
        if (text.size() <= kMostShown)
            return text;
        std::size_t end = kMostShown;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        return text;
    }

    // Sets out the pending inline text as one wrapped paragraph.
    void flush()
    {
        // Joins the pending runs into one string, recording each run's byte range, link and text.
        // afterSpace starts true and carries across runs, so outside pre a space is dropped at the
        // start of the paragraph and after another space, even one ending the previous run.
        std::string text;
        std::vector<Run> runs;
        std::vector<Style> styles;
        bool afterSpace = true;
        for (auto& pending : m_pending) {
            std::string runText;
            if (pending.style.preformatted) {
                runText = pending.text;
                // A preformatted run sets afterSpace from its last byte, so normal text after it
                // does not start with a second space.
                afterSpace = !runText.empty() && (runText.back() == '\n' || runText.back() == ' ');
            } else {
                for (char c : collapseWhiteSpace(pending.text)) {
                    if (c == ' ' && afterSpace)
                        continue;
                    runText += c;
                    afterSpace = c == ' ';
                }
            }
            // Runs that collapse to nothing are dropped, so no empty range reaches Pango.
            if (runText.empty())
                continue;
            // Invalid UTF-8 is repaired with g_utf8_make_valid, which can change the length. That
            // is why the offsets are taken only afterwards, and why the run keeps the repaired
            // text.
            if (!g_utf8_validate(runText.data(), gssize(runText.size()), nullptr)) {
                gchar* valid = g_utf8_make_valid(runText.data(), gssize(runText.size()));
                runText = valid;
                g_free(valid);
            }
            int start = int(text.size());
            text += runText;
            runs.push_back({ start, int(text.size()), pending.style.link, runText });
            styles.push_back(pending.style);
        }
        m_pending.clear();
        m_pendingBytes = 0;
        // Trailing spaces and newlines are trimmed. Each removed byte shortens the last run, and a
        // run emptied this way is dropped together with its style. runs is never empty while text
        // is not.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
            text.pop_back();
            runs.back().end = std::min(runs.back().end, int(text.size()));
            if (runs.back().end <= runs.back().start) {
                runs.pop_back();
                styles.pop_back();
            }
        }
        // An empty paragraph adds nothing, not even height.
        if (text.empty())
            return;
        // Only bytes actually shown, after collapsing and trimming, count toward the ceiling and
        // the slice figure.
        m_layout.m_laidOut += text.size();
        m_sliceText += text.size();

        // Each paragraph owns one PangoLayout, which releaseRetired later unrefs. The base family
        // and size are set once, and the width is in Pango units. WORD_CHAR wraps at words and
        // also breaks a word too long for a line.
        PangoLayout* layout = pango_layout_new(TextLayout::sharedPangoContext());
        PangoFontDescription* description = pango_font_description_new();
        const std::string family(FontTable::kInstalledFamily);
        pango_font_description_set_family(description, family.c_str());
        pango_font_description_set_absolute_size(description, kBaseFontSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_width(layout, int((m_width - 2 * kMargin) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.data(), int(text.size()));

        // Attribute indexes are byte offsets into text, the same units as each run's start and
        // end. The base size gets no attribute of its own.
        PangoAttrList* attributes = pango_attr_list_new();
        auto add = [&](PangoAttribute* attribute, const Run& run) {
            attribute->start_index = guint(run.start);
            attribute->end_index = guint(run.end);
            pango_attr_list_insert(attributes, attribute);
        };
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Style& style = styles[i];
            if (style.size != kBaseFontSize)
                add(pango_attr_size_new_absolute(int(style.size * PANGO_SCALE)), runs[i]);
            if (style.bold)
                add(pango_attr_weight_new(PANGO_WEIGHT_BOLD), runs[i]);
            if (style.italic)
                add(pango_attr_style_new(PANGO_STYLE_ITALIC), runs[i]);
            if (style.link) {
                add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), runs[i]);
                // Foreground channels are 16-bit, so this is a blue with no red or green.
                add(pango_attr_foreground_new(0, 0, 0xEEEE), runs[i]);
            }
        }
        // The layout takes its own reference to the list, so unreffing here leaves it alive.
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);

        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        // The height is the bottom of the logical extents rounded up: a logical y of 0 and height
        // of 19.2 gives 20.
        double height = std::ceil(double(logical.y + logical.height) / PANGO_SCALE);
        m_layout.m_paragraphs.push_back({ { kMargin, m_y, m_width - 2 * kMargin, height }, layout, std::move(runs) });
        m_y += height;
    }

    WebPageLayout& m_layout;
    double m_width;
    // Top of the next item in page coordinates, starting at the top margin.
    double m_y { kMargin };
    std::vector<Frame> m_stack;
    std::vector<PendingRun> m_pending;
    // Raw bytes before collapsing; used both for the ceiling check in run and for the piece flush
    // in takeText.
    std::size_t m_pendingBytes { 0 };
    std::size_t m_work { 0 };
    std::size_t m_sliceText { 0 };
};

WebPageLayout::WebPageLayout() = default;

// Frees every retired layout at once with an unlimited budget.
WebPageLayout::~WebPageLayout()
{
    clear();
    releaseRetired(std::size_t(-1));
}

// Drops the builder and moves the current paragraphs to m_retired without freeing their layouts.
// When m_retired is empty a swap avoids moving each paragraph. Placeholders, rules and controls
// hold no Pango objects and are cleared at once.
void WebPageLayout::clear()
{
    m_builder.reset();
    m_laidOut = 0;
    m_cut = false;
    m_largestSliceText = 0;
    if (m_retired.empty())
        m_retired.swap(m_paragraphs);
    else
        std::move(m_paragraphs.begin(), m_paragraphs.end(), std::back_inserter(m_retired));
    // Paragraph does not unref its layout, so this drops only pointers that m_retired now holds.
    m_paragraphs.clear();
    m_placeholders.clear();
    m_rules.clear();
    m_controls.clear();
    m_height = 0;
}

// With a budget of half the size_t range, one slice normally frees every retired layout and
// finishes the walk; the loop covers the rest.
void WebPageLayout::build(const HTMLDocument& document, double width)
{
    start(document, width);
    while (!layOutSlice(std::size_t(-1) / 2)) {
    }
}

// The body is preferred; without one the walk covers the whole tree, and hidden elements such as
// head are skipped on the way.
void WebPageLayout::start(const HTMLDocument& document, double width)
{
    clear();
    const HTMLNode* body = document.body();
    m_builder = std::make_unique<Builder>(*this, body ? *body : document.root(), width);
}

// Frees from the back at kNodeCost each, and the budget is checked before each one: a work of 2048
// frees 128 paragraphs. Capacity is returned once the vector is empty.
std::size_t WebPageLayout::releaseRetired(std::size_t work)
{
    std::size_t used = 0;
    while (!m_retired.empty() && used < work) {
        g_object_unref(m_retired.back().layout);
        m_retired.pop_back();
        used += kNodeCost;
    }
    if (m_retired.empty())
        m_retired.shrink_to_fit();
    return used;
}

// A zero budget is raised to 1 so every slice makes some progress.
bool WebPageLayout::layOutSlice(std::size_t work)
{
    work = std::max<std::size_t>(work, 1);
    // Half a slice at most goes to releasing, so the new page shows as fast.
    std::size_t released = releaseRetired(m_builder ? work / 2 : work);
    if (m_builder && m_builder->run(std::max<std::size_t>(work - released, 1)))
        m_builder.reset();
    return !m_builder && m_retired.empty();
}

// partition_point needs paragraphs ordered by bottom edge, which holds because each is appended at
// the growing m_y. The loop stops at the first paragraph that starts below the point.
const WebPageLayout::Run* WebPageLayout::runAt(Point point) const
{
    // Paragraphs are stacked in page order.
    auto first = std::partition_point(m_paragraphs.begin(), m_paragraphs.end(),
        [&](const Paragraph& paragraph) { return paragraph.frame.maxY() <= point.y; });
    for (auto it = first; it != m_paragraphs.end() && it->frame.y() <= point.y; ++it) {
        const Paragraph& paragraph = *it;
        if (!rectContains(paragraph.frame, point))
            continue;
        int index = 0, trailing = 0;
        // The call fails when the point is off the text, such as past the end of a short line, and
        // then no run is reported. index is a byte offset, comparable with the run ranges.
        if (!pango_layout_xy_to_index(paragraph.layout, int((point.x - paragraph.frame.origin.x) * PANGO_SCALE),
                int((point.y - paragraph.frame.origin.y) * PANGO_SCALE), &index, &trailing))
            return nullptr;
        for (auto& run : paragraph.runs)
            if (index >= run.start && index < run.end)
                return &run;
        return nullptr;
    }
    return nullptr;
}

HTMLNode* WebPageLayout::linkAt(Point point) const
{
    const Run* run = runAt(point);
    return run ? run->link : nullptr;
}

// A run that is all white space gives nullopt, like no run at all.
std::optional<std::string> WebPageLayout::textRunAt(Point point) const
{
    const Run* run = runAt(point);
    if (!run)
        return std::nullopt;
    auto text = trimmedCollapsed(run->text);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Draws rules, then placeholders, then paragraphs, culling each against visible in page
// coordinates before shifting it by origin.
void WebPageLayout::draw(GraphicsContext& context, const Rect& visible, Point origin) const
{
    auto shown = [&](const Rect& frame) { return rectsMeet(frame, visible); };
    context.setFillColor(Color::lightGrayColor());
    for (auto& rule : m_rules)
        if (shown(rule))
            context.fillRect(moved(rule, origin));
    for (auto& placeholder : m_placeholders) {
        if (!shown(placeholder.frame))
            continue;
        Rect box = moved(placeholder.frame, origin);
        context.setFillColor(Color::withWhite(0.94));
        context.fillRect(box);
        context.setStrokeColor(Color::grayColor());
        context.setLineWidth(1);
        // The stroke is inset by half its width so the 1-point line stays inside the box.
        context.strokeRect({ box.x() + 0.5, box.y() + 0.5, box.width() - 1, box.height() - 1 });
        if (!placeholder.alt.empty()) {
            context.setFillColor(Color::darkGrayColor());
            // The alt text is truncated at its end to the box width less 4 points of padding on
            // each side.
            TextLayout alt(placeholder.alt, Font::systemFont(12), box.size.width - 8, LineBreakMode::TailTruncation);
            alt.draw(context, { box.origin.x + 4, box.origin.y + 4 });
        }
    }
    // Black is the text colour for runs without a foreground attribute; link runs carry their own
    // blue.
    context.setFillColor(Color::blackColor());
    // The same ordered search as runAt, here stopping at the first paragraph starting below the
    // visible area.
    auto first = std::partition_point(m_paragraphs.begin(), m_paragraphs.end(),
        [&](const Paragraph& paragraph) { return paragraph.frame.maxY() <= visible.y(); });
    for (auto it = first; it != m_paragraphs.end() && it->frame.y() < visible.maxY(); ++it) {
        const Paragraph& paragraph = *it;
        if (!shown(paragraph.frame))
            continue;
        Point at { paragraph.frame.origin.x + origin.x, paragraph.frame.origin.y + origin.y };
        context.drawWithFillColor([&](cairo_t* cairo) {
            // show_layout draws with the layout's top-left corner at the current point.
            cairo_move_to(cairo, at.x, at.y);
            pango_cairo_show_layout(cairo, paragraph.layout);
        });
    }
}

}
