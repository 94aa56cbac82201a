#include "platform/ui/TextField.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>

namespace plat {

namespace {

constexpr double kInset = 7;
constexpr double kClearButtonSize = 19;

// The start of the last character, for the delete key.
std::size_t lastCharacterStart(const std::string& text)
{
    std::size_t offset = 0;
    std::size_t last = 0;
    while (offset < text.size()) {
        last = offset;
        nextCodePoint(text, offset);
    }
    return last;
}

}

TextField::TextField(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

TextField::~TextField()
{
    if (m_editing)
        Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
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
    auto keepAlive = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldBeginEditing(*this))
        return false;
    if (!Keyboard::sharedInstance().makeFirstResponder(*this, *this))
        return false;
    m_editing = true;
    if (m_clearsOnBeginEditing)
        m_text.clear();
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
    m_editing = false;
    setNeedsDisplay();
    if (delegate)
        delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this);
    Keyboard::sharedInstance().resign(static_cast<KeyInput&>(*this));
    return true;
}

bool TextField::replace(TextRange range, const std::string& replacement)
{
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->shouldChangeCharactersInRange(*this, range, replacement))
        return false;
    std::size_t start = utf8Offset(m_text, range.location);
    std::size_t end = utf8Offset(m_text, range.end());
    m_text.replace(start, end - start, replacement);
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
    replace({ utf16Length(m_text), 0 }, text);
}

void TextField::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    std::size_t start = utf16Index(m_text, lastCharacterStart(m_text));
    replace({ start, utf16Length(m_text) - start }, "");
}

void TextField::returnKeyPressed()
{
    if (!m_editing)
        return;
    auto keepAlive = shared_from_this();
    auto delegate = m_delegate.lock();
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
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldClear(*this))
        return;
    m_text.clear();
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

bool TextField::showsClearButton() const
{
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
    return { area.maxX() - kInset - kClearButtonSize, area.origin.y + (area.size.height - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize };
}

Rect TextField::textRect() const
{
    Rect area = bounds();
    double inset = m_borderStyle == BorderStyle::None ? 0 : kInset;
    double right = showsClearButton() ? kClearButtonSize + kInset : 0;
    return { area.origin.x + inset, area.origin.y, std::max(0.0, area.size.width - 2 * inset - right), area.size.height };
}

void TextField::endTracking(const Touch* touch, const Event*)
{
    if (!touch || !isInside(*touch))
        return;
    Point point = touch->locationInView(this);
    Rect clear = clearButtonRect();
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
        context.strokeRect({ area.origin.x + 0.5, area.origin.y + 0.5, area.size.width - 1, area.size.height - 1 });
        break;
    case BorderStyle::RoundedRect: {
        Rect inner { area.origin.x + 0.5, area.origin.y + 0.5, area.size.width - 1, area.size.height - 1 };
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
    std::string shown = m_text;
    if (m_traits.secureTextEntry) {
        shown.clear();
        for (std::size_t count = utf16Length(m_text); count > 0; --count)
            shown += "\u25CF";
    }
    bool placeholder = shown.empty() && m_placeholder;
    const std::string& words = placeholder ? *m_placeholder : shown;
    Rect rect = textRect();
    if (!words.empty()) {
        Size size = sizeWithFont(words, m_font);
        double y = rect.origin.y + (rect.size.height - size.height) / 2;
        if (contentVerticalAlignment() == ContentVerticalAlignment::Top)
            y = rect.origin.y;
        else if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom)
            y = rect.maxY() - size.height;
        context.setFillColor(placeholder ? Color::withWhite(0.7) : m_textColor);
        drawInRect(context, words, { rect.origin.x, y, rect.size.width, size.height }, m_font, LineBreakMode::TailTruncation, m_textAlignment);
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
