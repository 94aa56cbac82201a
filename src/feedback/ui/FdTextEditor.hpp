#pragma once

// A text entry that starts as a one-line field and turns into a multi-line
// text view when the text needs more than a line, growing its own height
// line by line between a minimum and a maximum. The delegate sees one editor
// and one editing session; the swap between the two controls stays hidden.

#include "platform/graphics/Font.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>

class FdTextEditor;

// Every method is optional: the defaults answer as if none were there.
class FdTextEditorDelegate {
public:
    virtual ~FdTextEditorDelegate() = default;
    virtual bool textEditorShouldBeginEditing(FdTextEditor&) { return true; }
    virtual bool textEditorShouldEndEditing(FdTextEditor&) { return true; }
    virtual void textEditorDidBeginEditing(FdTextEditor&) { }
    virtual void textEditorDidEndEditing(FdTextEditor&) { }
    virtual bool textEditorShouldChangeTextInRange(FdTextEditor&, plat::TextRange, const std::string&) { return true; }
    virtual void textEditorDidChange(FdTextEditor&) { }
    // `difference` in points; false keeps the frame as it is.
    virtual bool textEditorShouldResizeBy(FdTextEditor&, double difference) { return true; }
    virtual bool textEditorShouldReturn(FdTextEditor&) { return true; }
};

// The multi-line control. With autoresizing on, its offset follows the rule
// below rather than the caller.
class FdTextView : public plat::TextView {
public:
    using TextView::TextView;
    std::string className() const override { return "FdTextView"; }

    bool autoresizesToText() const { return m_autoresizesToText; }
    void setAutoresizesToText(bool autoresizes) { m_autoresizesToText = autoresizes; }
    bool overflowed() const { return m_overflowed; }
    void setOverflowed(bool overflowed) { m_overflowed = overflowed; }

    // Autoresizing and overflowed: scrolled to the bottom of the text;
    // autoresizing and not overflowed: at the top; otherwise as asked.
    void setContentOffset(plat::Point offset, bool animated);

private:
    bool m_autoresizesToText { false };
    bool m_overflowed { false };
};

// The delegate of both inner controls; passes their events on to the
// editor's delegate, except around a swap.
class FdTextEditorInternal : public plat::TextFieldDelegate, public plat::TextViewDelegate, public std::enable_shared_from_this<FdTextEditorInternal> {
public:
    explicit FdTextEditorInternal(FdTextEditor& editor)
        : m_textEditor(editor)
    {
    }

    void setDelegate(std::weak_ptr<FdTextEditorDelegate> delegate) { m_delegate = std::move(delegate); }
    bool ignoresBeginAndEnd() const { return m_ignoreBeginAndEnd; }
    void setIgnoreBeginAndEnd(bool ignore) { m_ignoreBeginAndEnd = ignore; }

    bool textFieldShouldBeginEditing(plat::TextField&) override { return shouldBegin(); }
    bool textFieldShouldEndEditing(plat::TextField&) override { return shouldEnd(); }
    void textFieldDidBeginEditing(plat::TextField&) override { didBegin(); }
    void textFieldDidEndEditing(plat::TextField&) override { didEnd(); }
    bool shouldChangeCharactersInRange(plat::TextField&, plat::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField&) override;

    bool textViewShouldBeginEditing(plat::TextView&) override { return shouldBegin(); }
    bool textViewShouldEndEditing(plat::TextView&) override { return shouldEnd(); }
    void textViewDidBeginEditing(plat::TextView&) override { didBegin(); }
    void textViewDidEndEditing(plat::TextView&) override { didEnd(); }
    bool shouldChangeTextInRange(plat::TextView&, plat::TextRange range, const std::string& replacement) override;
    void textViewDidChange(plat::TextView&) override { textChanged(); }

private:
    bool shouldBegin();
    bool shouldEnd();
    void didBegin();
    void didEnd();
    void textChanged();

    FdTextEditor& m_textEditor;
    std::weak_ptr<FdTextEditorDelegate> m_delegate;
    bool m_ignoreBeginAndEnd { false };
};

class FdTextEditor : public plat::View {
public:
    // Above and below the text, together.
    static constexpr double kVerticalPadding = 18;
    // Taken off the width for the text.
    static constexpr double kHorizontalPadding = 31;

    explicit FdTextEditor(const plat::Rect& frame = {});
    ~FdTextEditor() override;
    std::string className() const override { return "FdTextEditor"; }

    std::shared_ptr<FdTextEditorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FdTextEditorDelegate> delegate);

    // The visible control's text.
    const std::string& text() const;
    // Both controls; re-fitted when autoresizing.
    void setText(const std::string& text);
    // These belong to the field; the text view copies them when made.
    const std::optional<std::string>& placeholder() const { return m_textField->placeholder(); }
    void setPlaceholder(std::optional<std::string> placeholder) { m_textField->setPlaceholder(std::move(placeholder)); }
    const plat::Font& font() const { return m_textField->font(); }
    void setFont(const plat::Font& font) { m_textField->setFont(font); }
    const plat::Color& textColor() const { return m_textField->textColor(); }
    void setTextColor(const plat::Color& color) { m_textField->setTextColor(color); }
    plat::TextInputTraits& traits() { return m_textField->traits(); }
    const plat::TextInputTraits& traits() const { return m_textField->traits(); }

    // 0: no bound.
    int minNumberOfLines() const { return m_minNumberOfLines; }
    void setMinNumberOfLines(int lines) { m_minNumberOfLines = lines; }
    int maxNumberOfLines() const { return m_maxNumberOfLines; }
    void setMaxNumberOfLines(int lines) { m_maxNumberOfLines = lines; }
    bool isEditing() const { return m_editing; }
    bool isOverflowed() const { return m_overflowed; }
    bool autoresizesToText() const { return m_autoresizesToText; }
    void setAutoresizesToText(bool autoresizes);
    bool showsExtraLine() const { return m_showsExtraLine; }
    void setShowsExtraLine(bool shows) { m_showsExtraLine = shows; }

    bool becomeFirstResponder();
    bool resignFirstResponder();

    plat::Size sizeThatFits(plat::Size size) const override;
    // The fitted height; the overflow flag and line count are taken before
    // the minimum applies. Several lines are measured as the text view has
    // wrapped them, edit by edit, so typing into a long text stays quick.
    double heightThatFits(bool* overflow, int* numberOfLines) const;
    // Swaps the controls as the text needs and resizes.
    void constrainToText();
    void createTextView();
    // Scrolls an enclosing scroll view so the end of the text shows.
    void scrollContainerToCursor(plat::ScrollView& container);
    void layoutSubviews() override;

    // The visible control.
    bool isMultiLine() const { return m_textView && !m_textView->isHidden(); }
    const std::shared_ptr<plat::TextField>& textField() const { return m_textField; }
    const std::shared_ptr<FdTextView>& textView() const { return m_textView; }

private:
    friend class FdTextEditorInternal;
    void didChangeText(bool newline);
    void didBeginEditing() { m_editing = true; }
    void didEndEditing() { m_editing = false; }
    void stopIgnoringBeginAndEnd() { m_internal->setIgnoreBeginAndEnd(false); }
    // Hides one control, shows the other with `text`, hands it the keyboard
    // with begin and end ignored until the next turn of the run loop.
    void swapTo(bool multiLine, const std::string& text);

    std::weak_ptr<FdTextEditorDelegate> m_delegate;
    std::shared_ptr<FdTextEditorInternal> m_internal;
    std::shared_ptr<plat::TextField> m_textField;
    std::shared_ptr<FdTextView> m_textView;
    int m_minNumberOfLines { 0 };
    int m_maxNumberOfLines { 0 };
    bool m_editing { false };
    bool m_overflowed { false };
    bool m_autoresizesToText { true };
    bool m_showsExtraLine { false };
};
