#pragma once

#include "platform/graphics/Font.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/KeyInput.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextInputTraits.hpp"
#include "platform/ui/TextRange.hpp"
#include "platform/ui/TextViewDelegate.hpp"
#include "platform/ui/WrappedText.hpp"

#include <memory>
#include <string>

namespace plat {

// Several lines of text, wrapped to the width and scrolling when longer
// than the view. When editable, a tap makes it the first responder; typing
// replaces the selected range and leaves the caret after it, where it is
// drawn while editing and kept in view. The lines are kept from key to key
// and only those in view are drawn, so a key costs the same however long
// the text.
class TextView : public ScrollView, public KeyInput {
public:
    static constexpr const char* kTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "UITextViewTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";
    // Between the text and the view's edges.
    static constexpr double kTextMargin = 8;

    explicit TextView(const Rect& frame = {});
    ~TextView() override;
    std::string className() const override { return "UITextView"; }

    const std::string& text() const { return m_text; }
    // Puts the caret at the end.
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    TextRange selectedRange() const { return m_selectedRange; }
    // Kept within the text.
    void setSelectedRange(TextRange range);
    TextInputTraits& traits() { return m_traits; }

    std::shared_ptr<TextViewDelegate> delegate() const { return m_textDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    bool isEditing() const { return m_editing; }
    bool isFirstResponder() const { return m_editing; }
    bool becomeFirstResponder();
    bool resignFirstResponder() override;

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override;

    // The height of the text as wrapped to the view's width, without the
    // margins.
    double textHeight() const { return m_lines.height(); }
    // Where the caret stands while editing, in content coordinates.
    Rect caretRect() const;
    // Bytes of text laid out so far, measuring and drawing: tests check with
    // it that a key lays out only the lines around it.
    std::size_t bytesLaidOut() const { return m_lines.bytesLaidOut(); }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    void tapped(Point point) override;

private:
    // `range` is [start, end) in bytes.
    void replace(TextRange range, std::size_t start, std::size_t end, const std::string& replacement);
    double wrapWidth() const;
    // Lays the whole text out again.
    void relayout();
    void updateContentSize();
    void scrollCaretIntoView();

    std::string m_text;
    WrappedText m_lines;
    // The selected range in bytes, kept with the UTF-16 one.
    std::size_t m_selectionStart { 0 };
    std::size_t m_selectionEnd { 0 };
    Font m_font { Font::systemFont(12) };
    Color m_textColor { Color::blackColor() };
    TextAlignment m_textAlignment { TextAlignment::Left };
    bool m_editable { true };
    TextRange m_selectedRange;
    TextInputTraits m_traits;
    std::weak_ptr<TextViewDelegate> m_textDelegate;
    bool m_editing { false };
};

}
