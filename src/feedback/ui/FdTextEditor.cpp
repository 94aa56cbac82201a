/*
 * Provides a text editor that starts as a one-line text field and turns into a multi-line
 * FdTextView once its text needs more than one line. FdTextEditorInternal is the delegate of both
 * controls; it relays their callbacks to the editor's delegate and tells the editor when text
 * changed. Each change goes to didChangeText, which may swap controls and, when autoresizing,
 * calls constrainToText. constrainToText measures with heightThatFits, picks the control for the
 * line count and asks the delegate before changing the editor's height. During a swap, begin and
 * end callbacks are muted until the next run-loop turn.
 */
#include "src/feedback/ui/FdTextEditor.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "src/feedback/FdViewExtras.hpp"

#include <cmath>

using plat::Point;
using plat::Rect;
using plat::Size;

// The text view.

void FdTextView::setContentOffset(Point offset, bool animated)
{
    // While autoresizing, the caller's offset is ignored. An overflowed view is pinned to its
    // bottom (content 120 high in an 80-point view gives y 40); otherwise it is pinned to the
    // origin.
    if (m_autoresizesToText) {
        if (m_overflowed)
            offset.y = contentSize().height - height();
        else
            offset = { 0, 0 };
    }
    ScrollView::setContentOffset(offset, animated);
}

// The inner controls' delegate.

bool FdTextEditorInternal::shouldBegin()
{
    // During a swap the focus moves between controls; these answers are yes and are not forwarded,
    // so the delegate does not see editing end and start again.
    if (m_ignoreBeginAndEnd)
        return true;
    auto delegate = m_delegate.lock();
    // With no delegate, or one that has gone away, editing is allowed.
    return !delegate || delegate->textEditorShouldBeginEditing(m_textEditor);
}

bool FdTextEditorInternal::shouldEnd()
{
    if (m_ignoreBeginAndEnd)
        return true;
    auto delegate = m_delegate.lock();
    return !delegate || delegate->textEditorShouldEndEditing(m_textEditor);
}

void FdTextEditorInternal::didBegin()
{
    if (m_ignoreBeginAndEnd)
        return;
    m_textEditor.didBeginEditing();
    if (auto delegate = m_delegate.lock())
        delegate->textEditorDidBeginEditing(m_textEditor);
}

void FdTextEditorInternal::didEnd()
{
    if (m_ignoreBeginAndEnd)
        return;
    m_textEditor.didEndEditing();
    if (auto delegate = m_delegate.lock())
        delegate->textEditorDidEndEditing(m_textEditor);
}

bool FdTextEditorInternal::shouldChangeCharactersInRange(plat::TextField&, plat::TextRange range, const std::string& replacement)
{
    // The delegate can veto the change; when it does, no change handling is posted.
    if (auto delegate = m_delegate.lock()) {
        if (!delegate->textEditorShouldChangeTextInRange(m_textEditor, range, replacement))
            return false;
    }
    // The field takes the change after this answer; the handling must see it.
    std::weak_ptr<FdTextEditorInternal> weakSelf = weak_from_this();
    // Captured weakly, so the posted handling is skipped if the internal object is gone by the
    // time it runs.
    plat::RunLoop::current().post([weakSelf] {
        if (auto self = weakSelf.lock())
            self->textChanged();
    });
    return true;
}

bool FdTextEditorInternal::textFieldShouldReturn(plat::TextField&)
{
    auto delegate = m_delegate.lock();
    // The delegate may refuse the return. Otherwise didChangeText(true) swaps to the text view
    // with a newline appended.
    if (delegate && !delegate->textEditorShouldReturn(m_textEditor))
        return false;
    m_textEditor.didChangeText(true);
    // The delegate is looked up again after the editor has swapped controls.
    if (auto current = m_delegate.lock())
        current->textEditorDidChange(m_textEditor);
    // The field never handles the return itself.
    return false;
}

bool FdTextEditorInternal::shouldChangeTextInRange(plat::TextView&, plat::TextRange range, const std::string& replacement)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return true;
    // In the text view, a typed newline must pass textEditorShouldReturn before the general change
    // check.
    if (replacement == "\n" && !delegate->textEditorShouldReturn(m_textEditor))
        return false;
    return delegate->textEditorShouldChangeTextInRange(m_textEditor, range, replacement);
}

void FdTextEditorInternal::textChanged()
{
    // Swaps and resizes the editor first, so the delegate sees the new layout.
    m_textEditor.didChangeText(false);
    if (auto delegate = m_delegate.lock())
        delegate->textEditorDidChange(m_textEditor);
}

// The editor.

FdTextEditor::FdTextEditor(const Rect& frame)
    : View(frame)
    , m_internal(std::make_shared<FdTextEditorInternal>(*this))
    , m_textField(std::make_shared<plat::TextField>())
{
    // The field's delegate is the internal object; the text view gets the same one when it is
    // created.
    m_textField->setDelegate(m_internal);
    // The field may be several lines high; its line starts at the top, where
    // the text view's first line will be.
    m_textField->setContentVerticalAlignment(plat::Control::ContentVerticalAlignment::Top);
    addSubview(m_textField);
    // Places the field for the initial frame; the text view is created only when needed.
    layoutSubviews();
}

FdTextEditor::~FdTextEditor()
{
    // The controls may outlive the editor in someone's hands; they must not
    // call back into it.
    m_textField->setDelegate({});
    if (m_textView)
        m_textView->setDelegate({});
}

void FdTextEditor::setDelegate(std::weak_ptr<FdTextEditorDelegate> delegate)
{
    // Stored in both places: the editor needs it for resize requests, the internal object for
    // relaying callbacks.
    m_delegate = delegate;
    m_internal->setDelegate(std::move(delegate));
}

// Read from the text view while multi-line, else from the field.
const std::string& FdTextEditor::text() const { return isMultiLine() ? m_textView->text() : m_textField->text(); }

void FdTextEditor::setText(const std::string& text)
{
    // Both controls get the text so that either can be shown; constrainToText may then swap
    // controls to fit the line count.
    m_textField->setText(text);
    if (m_textView)
        m_textView->setText(text);
    if (m_autoresizesToText)
        constrainToText();
}

void FdTextEditor::setAutoresizesToText(bool autoresizes)
{
    m_autoresizesToText = autoresizes;
    if (m_textView)
        m_textView->setAutoresizesToText(autoresizes);
}

bool FdTextEditor::becomeFirstResponder()
{
    // Routed to whichever control is in use.
    return isMultiLine() ? m_textView->becomeFirstResponder() : m_textField->becomeFirstResponder();
}

bool FdTextEditor::resignFirstResponder()
{
    return isMultiLine() ? m_textView->resignFirstResponder() : m_textField->resignFirstResponder();
}

// Keeps the offered width and takes the height from the text.
Size FdTextEditor::sizeThatFits(Size size) const { return { size.width, heightThatFits(nullptr, nullptr) }; }

// Measures the text at the editor's width less padding, adds one line when showsExtraLine is set,
// then clamps between the minimum and maximum line heights. A maximum of 0 means no cap. For
// example: one measured line is 17, the font line is 18 and the limits are 1 to 4 lines (18 to
// 72). Text measuring 51 gives 3 lines, no overflow, and 51 plus padding.
double FdTextEditor::heightThatFits(bool* overflow, int* numberOfLines) const
{
    const plat::Font& font = m_textField->font();
    const double lineHeight = ttLineHeight(font);
    const double maximum = lineHeight * m_maxNumberOfLines;
    const double minimum = lineHeight * m_minNumberOfLines;
    // At least 1 point wide, so a very narrow editor still measures.
    const double width = std::max(1.0, this->width() - kHorizontalPadding);

    const std::string& shown = text();
    auto measure = [&](const std::string& sample) {
        return plat::sizeWithFontConstrainedToSize(sample, font, { width, 1e9 }, plat::LineBreakMode::WordWrap).height;
    };
    // Lines are counted in the measured height of one line: the font's line
    // height is a point taller, and dividing by it would count one line as none.
    const double oneLine = measure("M");
    // An empty editor is as high as one line; the empty line after a final
    // newline counts once, whether or not the measuring counts it itself.
    double height = oneLine;
    if (!shown.empty() && isMultiLine()) {
        // The lines the text view shows, kept from key to key (its width is
        // a point less than the one above).
        m_textView->layoutIfNeeded();
        height = m_textView->textHeight();
    } else if (!shown.empty()) {
        // A final newline gets an "M" after it, so the empty last line is measured as a line.
        height = measure(shown.back() == '\n' ? shown + "M" : shown);
    }
    if (m_showsExtraLine)
        height += lineHeight;

    // Overflow and line count come from the unclamped height, before the minimum and maximum are
    // applied.
    if (overflow)
        *overflow = maximum != 0 && height > maximum;
    if (numberOfLines)
        *numberOfLines = oneLine > 0 ? int(std::floor(height / oneLine + 1e-6)) : 0;

    // The minimum is applied first, so the maximum wins if the two conflict.
    height = std::max(height, minimum);
    if (maximum != 0 && height > maximum)
        height = maximum;
    return height + kVerticalPadding;
}

void FdTextEditor::swapTo(bool multiLine, const std::string& text)
{
    // The text view is created on first use and reused after that.
    if (multiLine)
        createTextView();
    m_textField->setHidden(multiLine);
    m_textView->setHidden(!multiLine);
    if (multiLine)
        m_textView->setText(text);
    else
        m_textField->setText(text);
    // Muted while focus moves between the controls. The flag is cleared on the next run-loop turn,
    // after the begin and end callbacks caused by the move.
    m_internal->setIgnoreBeginAndEnd(true);
    if (multiLine)
        m_textView->becomeFirstResponder();
    else
        m_textField->becomeFirstResponder();
    std::weak_ptr<FdTextEditorInternal> internal = m_internal;
    plat::RunLoop::current().post([internal] {
        if (auto alive = internal.lock())
            alive->setIgnoreBeginAndEnd(false);
    });
}

void FdTextEditor::constrainToText()
{
    const double oldHeight = height();
    bool overflow = false;
    int lines = 0;
    const double newHeight = heightThatFits(&overflow, &lines);
    m_overflowed = overflow;

    // More than one line switches to the text view and exactly one switches back to the field.
    // Zero lines, which happens only when a line measures 0, swaps nothing.
    if (lines > 1 && !isMultiLine())
        swapTo(true, m_textField->text());
    else if (lines == 1 && isMultiLine())
        swapTo(false, m_textView->text());

    if (m_textView) {
        // Scrolling is on only while overflowing; the overflow flag also makes setContentOffset
        // pin to the bottom.
        m_textView->setOverflowed(overflow);
        m_textView->setScrollEnabled(overflow);
    }

    const double difference = newHeight - oldHeight;
    // With a zero old height (not yet laid out) or no change, nothing is resized, though any swap
    // above has already happened.
    if (oldHeight == 0 || difference == 0)
        return;
    if (auto delegate = m_delegate.lock()) {
        // The delegate can refuse, for example, growth by 17; the frame then stays while the swap
        // and overflow state stand.
        if (!delegate->textEditorShouldResizeBy(*this, difference))
            return;
    }
    Rect frame = this->frame();
    frame.size.height += difference;
    setFrame(frame);
    layoutSubviews();
}

void FdTextEditor::createTextView()
{
    plat::log("Create textview in FdTextEditor");
    if (m_textView)
        return;
    // Copies the field's font, colour and traits, so the text looks the same after a swap.
    m_textView = std::make_shared<FdTextView>();
    m_textView->setDelegate(m_internal);
    m_textView->setEditable(true);
    m_textView->setBackgroundColor(plat::Color::clearColor());
    m_textView->setScrollsToTop(false);
    m_textView->setShowsHorizontalScrollIndicator(false);
    m_textView->setContentInset({ -6, 0, -6, 0 });
    m_textView->setFont(m_textField->font());
    m_textView->setTextColor(m_textField->textColor());
    m_textView->traits() = m_textField->traits();
    m_textView->setAutoresizesToText(m_autoresizesToText);
    addSubview(m_textView);
    layoutSubviews();
}

void FdTextEditor::didChangeText(bool newline)
{
    // A return in the field becomes a newline in the text view, which swapTo focuses.
    if (newline)
        swapTo(true, m_textField->text() + "\n");
    if (m_autoresizesToText)
        constrainToText();
}

void FdTextEditor::scrollContainerToCursor(plat::ScrollView& container)
{
    // Does nothing while there is no text view or it is empty.
    if (!m_textView || m_textView->text().empty())
        return;
    const double contentHeight = container.contentSize().height;
    if (contentHeight > container.height()) {
        // When the container is taller than its frame, it scrolls to the bottom only when the
        // cursor is at the end. The cursor is compared in UTF-16 units, the units selectedRange
        // uses. Otherwise the container scrolls to its top.
        if (m_textView->selectedRange().location == plat::utf16Length(m_textView->text()))
            container.scrollRectToVisible({ 0, contentHeight - 1, 1, 1 }, false);
    } else {
        container.scrollRectToVisible({ 0, 0, 1, 1 }, false);
    }
}

void FdTextEditor::layoutSubviews()
{
    // Both controls fill the editor less fixed margins: at 300 by 44, the text view is 284 by 30
    // at (1, 7) and the field is 275 by 30 at (9, 9).
    const double w = width();
    const double h = height();
    if (m_textView)
        m_textView->setFrame({ 1, 7, w - 16, h - 14 });
    m_textField->setFrame({ 9, 9, w - 25, h - 14 });
}
