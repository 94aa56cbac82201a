/*
 * Implements a multi-line editable view that scrolls its wrapped text. The selection is kept
 * twice, as a UTF-16 range for delegates and as byte offsets into m_text. Each edit goes through
 * replace, which updates both, the incremental line layout, the content size and the scroll
 * position before telling the delegate. relayout rebuilds the lines when wrap width, font or
 * alignment change, and drawRect paints only the lines in view plus the caret.
 */
#include "platform/ui/TextView.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Keyboard.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::whiteColor());
    setAlwaysBounceVertical(true);
    relayout();
}

TextView::~TextView()
{
    if (m_editing)
        Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    // Assigning text puts the caret at its end, with no delegate call.
    m_selectedRange = { utf16Length(m_text), 0 };
    m_selectionStart = m_selectionEnd = m_text.size();
    relayout();
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    relayout();
}

void TextView::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    relayout();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    // Stops editing through the usual resign, which asks the delegate.
    if (!editable)
        resignFirstResponder();
}

void TextView::setSelectedRange(TextRange range)
{
    std::size_t length = utf16Length(m_text);
    range.location = std::min(range.location, length);
    // Example: with 5 units of text, {7, 3} clamps to {5, 0}. The subtraction cannot wrap because
    // location is clamped first.
    range.length = std::min(range.length, length - range.location);
    if (range == m_selectedRange)
        return;
    m_selectedRange = range;
    // Byte offsets are derived from the clamped range, so edits and the caret use the same spot.
    m_selectionStart = utf8Offset(m_text, range.location);
    m_selectionEnd = utf8Offset(m_text, range.end());
    setNeedsDisplay();
    if (auto delegate = m_textDelegate.lock())
        delegate->textViewDidChangeSelection(*this);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    m_textDelegate = delegate;
    // The same object also hears scrolling; an expired delegate leaves the scroll view with none.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

bool TextView::becomeFirstResponder()
{
    if (m_editing)
        return true;
    if (!m_editable)
        return false;
    auto keepAlive = shared_from_this();
    auto delegate = m_textDelegate.lock();
    if (delegate && !delegate->textViewShouldBeginEditing(*this))
        return false;
    if (!Keyboard::sharedInstance().makeFirstResponder(*this, *this))
        return false;
    m_editing = true;
    setNeedsDisplay();
    if (delegate)
        delegate->textViewDidBeginEditing(*this);
    NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, this);
    Keyboard::sharedInstance().show();
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!m_editing)
        return true;
    auto keepAlive = shared_from_this();
    auto delegate = m_textDelegate.lock();
    if (delegate && !delegate->textViewShouldEndEditing(*this))
        return false;
    m_editing = false;
    setNeedsDisplay();
    if (delegate)
        delegate->textViewDidEndEditing(*this);
    NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this);
    Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
    return true;
}

void TextView::replace(TextRange range, std::size_t start, std::size_t end, const std::string& replacement)
{
    auto delegate = m_textDelegate.lock();
    if (delegate && !delegate->shouldChangeTextInRange(*this, range, replacement))
        return;
    m_text.replace(start, end - start, replacement);
    m_selectedRange = { range.location + utf16Length(replacement), 0 };
    m_selectionStart = m_selectionEnd = start + replacement.size();
    // Hands the line layout the edit's byte position and its old and new lengths, rather than
    // rebuilding it with reset.
    m_lines.edited(m_text, start, end - start, replacement.size());
    updateContentSize();
    // Content size is updated first, so the caret is scrolled within the new extent.
    scrollCaretIntoView();
    if (delegate) {
        delegate->textViewDidChangeSelection(*this);
        delegate->textViewDidChange(*this);
    }
    NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

void TextView::insertText(const std::string& text)
{
    if (m_editing)
        replace(m_selectedRange, m_selectionStart, m_selectionEnd, text);
}

void TextView::deleteBackward()
{
    if (!m_editing)
        return;
    if (m_selectedRange.length > 0) {
        replace(m_selectedRange, m_selectionStart, m_selectionEnd, "");
        return;
    }
    if (m_selectionStart == 0)
        return;
    // One whole character before the caret, a surrogate pair included.
    const std::size_t start = characterStartBefore(m_text, m_selectionStart);
    const std::size_t units = utf16Length(std::string_view(m_text).substr(start, m_selectionStart - start));
    // Example: text "a😀" with the caret at byte 5 (unit 3) gives start 1 and units 2, so the range
    // is {1, 2}. The min keeps location from going below zero.
    const std::size_t location = m_selectedRange.location - std::min(units, m_selectedRange.location);
    replace({ location, m_selectedRange.location - location }, start, m_selectionStart, "");
}

void TextView::returnKeyPressed()
{
    insertText("\n");
}

void TextView::tapped(Point)
{
    becomeFirstResponder();
}

double TextView::wrapWidth() const
{
    // At least 1, so a view narrower than its margins still wraps at a positive width.
    return std::max(1.0, bounds().size.width - 2 * kTextMargin);
}

void TextView::relayout()
{
    m_lines.reset(m_text, m_font, wrapWidth(), m_textAlignment);
    updateContentSize();
}

void TextView::updateContentSize()
{
    Rect area = bounds();
    // An empty text takes no height, and the content is never shorter than the view.
    const double height = m_text.empty() ? 0 : m_lines.height();
    const Size size { area.size.width, std::max(area.size.height, height + 2 * kTextMargin) };
    if (!(size == contentSize()))
        setContentSize(size);
    setNeedsDisplay();
}

Rect TextView::caretRect() const
{
    Rect caret = m_lines.caretRect(m_text, m_selectionStart);
    // Centres the caret on its x position and shifts it by the margins into view coordinates.
    caret.origin.x += kTextMargin - caret.size.width / 2;
    caret.origin.y += kTextMargin;
    return caret;
}

// Only while the view scrolls: a view that fits its text keeps its offset.
void TextView::scrollCaretIntoView()
{
    if (!m_editing || !isScrollEnabled())
        return;
    const Rect caret = caretRect();
    const Rect visible = bounds();
    if (caret.origin.y >= visible.origin.y && caret.maxY() <= visible.maxY())
        return;
    // The target is padded by a margin above and below and scrolled without animation.
    scrollRectToVisible({ caret.origin.x, caret.origin.y - kTextMargin, caret.size.width, caret.size.height + 2 * kTextMargin }, false);
}

void TextView::layoutSubviews()
{
    // Rewraps only when the wrap width or font has changed since the last layout; the tiny
    // tolerance absorbs floating-point noise.
    if (std::abs(wrapWidth() - m_lines.width()) > 1e-9 || !(m_font == m_lines.font()))
        relayout();
    else
        updateContentSize();
}

// Draws the lines in view, in content coordinates (the bounds' origin
// scrolls them), and the caret while editing.
void TextView::drawRect(GraphicsContext& context, const Rect& rect)
{
    if (!m_text.empty()) {
        context.setFillColor(m_textColor);
        // The dirty rect's top and bottom, shifted by the margin, bound which lines are drawn.
        m_lines.draw(context, m_text, { kTextMargin, kTextMargin }, rect.origin.y - kTextMargin, rect.maxY() - kTextMargin);
    }
    if (m_editing) {
        context.setFillColor(caretColor());
        context.fillRect(caretRect());
    }
}

}
