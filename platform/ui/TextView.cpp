#include "platform/ui/TextView.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Keyboard.hpp"

#include <algorithm>

namespace plat {

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::whiteColor());
    setAlwaysBounceVertical(true);
}

TextView::~TextView()
{
    if (m_editing)
        Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    m_selectedRange = { utf16Length(m_text), 0 };
    updateContentSize();
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    updateContentSize();
}

void TextView::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable)
        resignFirstResponder();
}

void TextView::setSelectedRange(TextRange range)
{
    std::size_t length = utf16Length(m_text);
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    if (range == m_selectedRange)
        return;
    m_selectedRange = range;
    if (auto delegate = m_textDelegate.lock())
        delegate->textViewDidChangeSelection(*this);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    m_textDelegate = delegate;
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
    if (delegate)
        delegate->textViewDidEndEditing(*this);
    NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this);
    Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
    return true;
}

void TextView::replaceSelection(TextRange range, const std::string& replacement)
{
    auto delegate = m_textDelegate.lock();
    if (delegate && !delegate->shouldChangeTextInRange(*this, range, replacement))
        return;
    std::size_t start = utf8Offset(m_text, range.location);
    std::size_t end = utf8Offset(m_text, range.end());
    m_text.replace(start, end - start, replacement);
    m_selectedRange = { range.location + utf16Length(replacement), 0 };
    updateContentSize();
    if (delegate) {
        delegate->textViewDidChangeSelection(*this);
        delegate->textViewDidChange(*this);
    }
    NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

void TextView::insertText(const std::string& text)
{
    if (m_editing)
        replaceSelection(m_selectedRange, text);
}

void TextView::deleteBackward()
{
    if (!m_editing)
        return;
    if (m_selectedRange.length > 0) {
        replaceSelection(m_selectedRange, "");
        return;
    }
    if (m_selectedRange.location == 0)
        return;
    // One whole character before the caret, a surrogate pair included.
    std::size_t caretByte = utf8Offset(m_text, m_selectedRange.location);
    std::size_t offset = 0;
    std::size_t previous = 0;
    while (offset < caretByte) {
        previous = offset;
        nextCodePoint(m_text, offset);
    }
    std::size_t start = utf16Index(m_text, previous);
    replaceSelection({ start, m_selectedRange.location - start }, "");
}

void TextView::returnKeyPressed()
{
    insertText("\n");
}

void TextView::tapped(Point)
{
    becomeFirstResponder();
}

void TextView::updateContentSize()
{
    Rect area = bounds();
    double width = std::max(1.0, area.size.width - 2 * kTextMargin);
    Size text = m_text.empty() ? Size {} : sizeWithFontConstrainedToSize(m_text, m_font, { width, 1e6 });
    setContentSize({ area.size.width, std::max(area.size.height, text.height + 2 * kTextMargin) });
    setNeedsDisplay();
}

void TextView::layoutSubviews()
{
    updateContentSize();
}

// Draws the whole text in content coordinates; the bounds' origin scrolls it.
void TextView::drawRect(GraphicsContext& context, const Rect&)
{
    if (m_text.empty())
        return;
    Rect area = bounds();
    context.setFillColor(m_textColor);
    drawInRect(context, m_text, { kTextMargin, kTextMargin, std::max(1.0, area.size.width - 2 * kTextMargin), contentSize().height },
        m_font, LineBreakMode::WordWrap, m_textAlignment);
}

}
