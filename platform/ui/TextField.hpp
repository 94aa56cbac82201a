#pragma once

#include "platform/graphics/Font.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/KeyInput.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "platform/ui/TextInputTraits.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {

// One line of editable text. A tap makes it the first responder and brings
// up the keyboard; typing goes through the delegate's should-change check
// and appends at the caret, drawn at the end of the text while editing.
// Typed or pasted line breaks become spaces: one line shows all it holds.
class TextField : public Control, public KeyInput {
public:
    enum class BorderStyle {
        None,
        Line,
        Bezel,
        RoundedRect
    };
    enum class ViewMode {
        Never,
        WhileEditing,
        UnlessEditing,
        Always
    };
    static constexpr const char* kTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

    explicit TextField(const Rect& frame = {});
    ~TextField() override;
    std::string className() const override { return "UITextField"; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::optional<std::string> placeholder);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    ViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(ViewMode mode);
    bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool clears) { m_clearsOnBeginEditing = clears; }
    TextInputTraits& traits() { return m_traits; }
    const TextInputTraits& traits() const { return m_traits; }
    bool isSecureTextEntry() const { return m_traits.secureTextEntry; }
    void setSecureTextEntry(bool secure);

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isEditing() const { return m_editing; }
    bool isFirstResponder() const { return m_editing; }
    // Asks the delegate, takes the keyboard from whoever has it, then
    // did-begin-editing; the keyboard rises after that.
    bool becomeFirstResponder();
    bool resignFirstResponder() override;
    // A field leaving the window (its screen covered by another) stops
    // editing without asking its delegate: keys go to what is in sight.
    void willMoveToWindow(Window* newWindow) override;

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override;
    // What the clear button does.
    void clearText();

    // Where the clear button sits; zero when it does not show.
    Rect clearButtonRect() const;
    Rect textRect() const;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void endTracking(const Touch* touch, const Event* event) override;

private:
    bool showsClearButton() const;
    // Replaces the text from byte `start` to the end when the delegate agrees.
    bool replaceEnd(std::size_t start, const std::string& replacement);
    void endEditing();

    std::string m_text;
    // In UTF-16 units, as ranges count.
    std::size_t m_length { 0 };
    std::optional<std::string> m_placeholder;
    Font m_font { Font::systemFont(17) };
    Color m_textColor { Color::blackColor() };
    TextAlignment m_textAlignment { TextAlignment::Left };
    BorderStyle m_borderStyle { BorderStyle::None };
    ViewMode m_clearButtonMode { ViewMode::Never };
    bool m_clearsOnBeginEditing { false };
    TextInputTraits m_traits;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_editing { false };
};

}
