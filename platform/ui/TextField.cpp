/*
 * Implements a one-line field whose caret sits at the end of its text. Key input arrives through
 * insertText, deleteBackward and returnKeyPressed, and each edit goes through replaceEnd, which
 * asks the delegate with a UTF-16 range and keeps m_length in step. becomeFirstResponder and
 * endEditing pair the keyboard with delegate callbacks, control events and notifications in a
 * fixed order. Drawing places the border, the text or placeholder, the caret and the clear button
 * inside textRect and clearButtonRect, measuring only a bounded piece of long text.
 */
#include "platform/ui/TextField.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/WrappedText.hpp"

#include <algorithm>

namespace plat {

namespace {

constexpr double kInset = 7;
constexpr double kClearButtonSize = 19;

constexpr double kCaretWidth = 2;

// One line holds no line break: pasted or typed, each becomes a space
// (CR LF one space), so nothing typed hides on a line that does not show.
std::string withoutLineBreaks(const std::string& text)
{
    // A text holding none of these bytes is returned unchanged, skipping the code-point walk.
    if (text.find_first_of("\r\n\xC2\xE2") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t c = nextCodePoint(text, offset);
        // Example: a, CR, LF, b becomes "a b". The LF is consumed here together with its CR, so
        // only one space is written.
        if (c == U'\r' && offset < text.size() && text[offset] == '\n')
            ++offset;
        if (c == U'\r' || c == U'\n' || c == 0x85 || c == 0x2028 || c == 0x2029)
            out += ' ';
        else
            out.append(text, start, offset - start);
    }
    return out;
}

// Enough of the text's start, or of its end, to fill `width`: a piece of
// bounded length, so a long text costs no more to draw than a short one.
std::string pieceFilling(const std::string& text, bool fromEnd, double width, const Font& font)
{
    // Pieces grow fourfold, 256, 1024, 4096 bytes, until one is wider than width or covers the
    // whole text. Example: a 5000-byte text measured from the end tries its last 256, then 1024,
    // then 4096 bytes, and at 16384 returns the whole text.
    for (std::size_t count = 256;; count *= 4) {
        if (count >= text.size())
            return text;
        std::size_t cut = fromEnd ? text.size() - count : count;
        // Moves the cut off a UTF-8 continuation byte, forward when keeping the end and back when
        // keeping the start, so the piece never splits a character.
        while (cut > 0 && cut < text.size() && isUtf8ContinuationByte(text[cut]))
            cut = fromEnd ? cut + 1 : cut - 1;
        std::string piece = fromEnd ? text.substr(cut) : text.substr(0, cut);
        if (sizeWithFont(piece, font).width > width)
            return piece;
    }
}

}

TextField::TextField(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

TextField::~TextField()
{
    // Gives the keyboard up when destroyed mid-edit; no delegate callback, control event or
    // notification is sent from here.
    if (m_editing)
        Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    // m_length is kept in UTF-16 units alongside the bytes; replaceEnd relies on it to build
    // ranges.
    m_length = utf16Length(m_text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    setNeedsDisplay();
}

void TextField::setClearButtonMode(ViewMode mode)
{
    m_clearButtonMode = mode;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_traits.secureTextEntry = secure;
    setNeedsDisplay();
}

bool TextField::becomeFirstResponder()
{
    if (m_editing)
        return true;
    if (!isEnabled())
        return false;
    // Holds a reference so the field outlives delegate callbacks and actions that may drop it.
    auto keepAlive = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldBeginEditing(*this))
        return false;
    if (!Keyboard::sharedInstance().makeFirstResponder(*this, *this))
        return false;
    m_editing = true;
    // Clears without asking shouldChangeCharactersInRange and without an EditingChanged event or
    // change notification.
    if (m_clearsOnBeginEditing) {
        m_text.clear();
        m_length = 0;
    }
    setNeedsDisplay();
    if (delegate)
        delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
    NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, this);
    Keyboard::sharedInstance().show();
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!m_editing)
        return true;
    auto keepAlive = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldEndEditing(*this))
        return false;
    endEditing();
    return true;
}

void TextField::willMoveToWindow(Window* newWindow)
{
    Control::willMoveToWindow(newWindow);
    // Not asked of the delegate: what it checks on leaving a field (an
    // address looked up, a screen pushed) has no place once the field's
    // screen is covered or gone.
    if (!newWindow)
        endEditing();
}

void TextField::endEditing()
{
    if (!m_editing)
        return;
    auto keepAlive = shared_from_this();
    auto delegate = m_delegate.lock();
    // The flag drops before any callback, so a resign or window move that reenters from the
    // delegate returns early here.
    m_editing = false;
    setNeedsDisplay();
    if (delegate)
        delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this);
    Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
}

bool TextField::replaceEnd(std::size_t start, const std::string& replacement)
{
    // Example: text "héllo" is 6 bytes and 5 units. deleteBackward passes start 5, so removed is
    // 1, the range is {4, 1}, and m_length becomes 4.
    const std::size_t removed = utf16Length(std::string_view(m_text).substr(start));
    const TextRange range { m_length - removed, removed };
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->shouldChangeCharactersInRange(*this, range, replacement))
        return false;
    m_text.replace(start, std::string::npos, replacement);
    // The new length is the untouched prefix plus the replacement, counted without rescanning the
    // whole text.
    m_length = range.location + utf16Length(replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
    return true;
}

// The caret stays at the end of the text: typing appends there.
void TextField::insertText(const std::string& text)
{
    if (!m_editing)
        return;
    replaceEnd(m_text.size(), withoutLineBreaks(text));
}

void TextField::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    // characterStartBefore steps back one whole character, so a 4-byte UTF-8 character goes at
    // once and the range covers its 2 UTF-16 units.
    replaceEnd(characterStartBefore(m_text, m_text.size()), "");
}

void TextField::returnKeyPressed()
{
    if (!m_editing)
        return;
    auto keepAlive = shared_from_this();
    auto delegate = m_delegate.lock();
    // A delegate answering false keeps the keyboard up and sends no action.
    if (delegate && !delegate->textFieldShouldReturn(*this))
        return;
    // A field with a did-end-on-exit action closes the keyboard.
    if (allControlEvents() & EditingDidEndOnExit) {
        sendActionsForControlEvents(EditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::clearText()
{
    // Runs whether or not the field is editing; the delegate may refuse.
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldClear(*this))
        return;
    m_text.clear();
    m_length = 0;
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

bool TextField::showsClearButton() const
{
    // An empty field never shows the button, whatever the mode.
    if (m_text.empty())
        return false;
    switch (m_clearButtonMode) {
    case ViewMode::Never: return false;
    case ViewMode::WhileEditing: return m_editing;
    case ViewMode::UnlessEditing: return !m_editing;
    case ViewMode::Always: return true;
    }
    return false;
}

Rect TextField::clearButtonRect() const
{
    if (!showsClearButton())
        return {};
    Rect area = bounds();
    // Example: bounds 200 by 31 give a 19-point square at x 174, y 6, inside the right inset.
    return { area.maxX() - kInset - kClearButtonSize, area.origin.y + (area.size.height - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize };
}

Rect TextField::textRect() const
{
    Rect area = bounds();
    double inset = m_borderStyle == BorderStyle::None ? 0 : kInset;
    // Example: width 200, a Line border and a showing clear button leave 200 − 14 − 26 = 160. The
    // max keeps a tiny field at zero width.
    double right = showsClearButton() ? kClearButtonSize + kInset : 0;
    return { area.origin.x + inset, area.origin.y, std::max(0.0, area.size.width - 2 * inset - right), area.size.height };
}

void TextField::endTracking(const Touch* touch, const Event*)
{
    if (!touch || !isInside(*touch))
        return;
    Point point = touch->locationInView(this);
    Rect clear = clearButtonRect();
    // The hit area reaches 4 points left of the button; a tap there clears the text instead of
    // starting to edit.
    if (clear.size.width > 0 && point.x >= clear.origin.x - 4) {
        clearText();
        return;
    }
    becomeFirstResponder();
}

void TextField::drawRect(GraphicsContext& context, const Rect&)
{
    Rect area = bounds();
    switch (m_borderStyle) {
    case BorderStyle::None:
        break;
    case BorderStyle::Line:
    case BorderStyle::Bezel:
        context.setFillColor(Color::whiteColor());
        context.fillRect(area);
        context.setStrokeColor(m_borderStyle == BorderStyle::Line ? Color::blackColor() : Color::withWhite(0.5));
        context.setLineWidth(1);
        // The half-point inset centres the 1-point stroke on the inset edge, so it stays within
        // the bounds.
        context.strokeRect({ area.origin.x + 0.5, area.origin.y + 0.5, area.size.width - 1, area.size.height - 1 });
        break;
    case BorderStyle::RoundedRect: {
        Rect inner { area.origin.x + 0.5, area.origin.y + 0.5, area.size.width - 1, area.size.height - 1 };
        // The radius is at most 7 and at most half the height, so a short field gets round ends.
        double radius = std::min(7.0, inner.size.height / 2);
        context.beginPath();
        context.addPath(Path::withRoundedRect(inner, radius));
        context.setFillColor(Color::whiteColor());
        context.setStrokeColor(Color::withWhite(0.6));
        context.setLineWidth(1);
        context.drawPath(PathDrawingMode::FillStroke);
        break;
    }
    }
    Rect rect = textRect();
    std::string shown;
    if (m_traits.secureTextEntry) {
        // No more dots than could ever show.
        for (std::size_t count = std::min<std::size_t>(m_length, 1024); count > 0; --count)
            shown += "\u25CF";
    }
    const std::string& text = m_traits.secureTextEntry ? shown : m_text;
    bool placeholder = text.empty() && m_placeholder;
    // While editing, the end of the text shows, where the caret is; else its
    // start, cut with an ellipsis.
    const std::string words = placeholder ? *m_placeholder : pieceFilling(text, m_editing, rect.size.width, m_font);
    const double lineHeight = TextLayout::fontMetrics(m_font).lineHeight;
    // Empty text still measures a line tall, so the caret stays centred in an empty field.
    const Size size = words.empty() ? Size { 0, lineHeight } : sizeWithFont(words, m_font);
    // Example: a rect 31 points tall and a 21-point line put the text 5 points down.
    double y = rect.origin.y + (rect.size.height - size.height) / 2;
    if (contentVerticalAlignment() == ContentVerticalAlignment::Top)
        y = rect.origin.y;
    else if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom)
        y = rect.maxY() - size.height;
    // While editing, real text is drawn by the branch below, clipped and shifted; this branch
    // covers the placeholder in both states.
    if (!m_editing || placeholder) {
        if (!words.empty()) {
            context.setFillColor(placeholder ? Color::withWhite(0.7) : m_textColor);
            drawInRect(context, words, { rect.origin.x, y, rect.size.width, size.height }, m_font, LineBreakMode::TailTruncation, m_textAlignment);
        }
    }
    if (m_editing) {
        const double width = placeholder ? 0 : size.width;
        double x = rect.origin.x;
        // Text wider than the rect is right-aligned so its end and the caret show. Example: a
        // width of 200 in a 160-point rect puts x 42 points left of the rect, and the clip hides
        // the overflow.
        if (width + kCaretWidth > rect.size.width)
            x = rect.maxX() - kCaretWidth - width;
        else if (m_textAlignment == TextAlignment::Center)
            x = rect.origin.x + (rect.size.width - width) / 2;
        else if (m_textAlignment == TextAlignment::Right)
            x = rect.maxX() - kCaretWidth - width;
        if (!placeholder && !words.empty()) {
            context.saveGState();
            context.clipToRect(rect);
            context.setFillColor(m_textColor);
            drawAtPoint(context, words, { x, y }, m_font);
            context.restoreGState();
        }
        context.setFillColor(caretColor());
        // The caret sits just after the text, never past the right edge, centred on the text's
        // height.
        context.fillRect({ std::min(x + width, rect.maxX() - kCaretWidth), y + (size.height - lineHeight) / 2, kCaretWidth, lineHeight });
    }
    Rect clear = clearButtonRect();
    if (clear.size.width > 0) {
        context.setFillColor(Color::withWhite(0.7));
        context.fillEllipseInRect(clear);
        context.setStrokeColor(Color::whiteColor());
        context.setLineWidth(2);
        context.beginPath();
        context.moveToPoint({ clear.origin.x + 6, clear.origin.y + 6 });
        context.addLineToPoint({ clear.maxX() - 6, clear.maxY() - 6 });
        context.moveToPoint({ clear.maxX() - 6, clear.origin.y + 6 });
        context.addLineToPoint({ clear.origin.x + 6, clear.maxY() - 6 });
        context.strokePath();
    }
}

}
