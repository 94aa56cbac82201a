/*
 * Builds the rows of the feedback lists. FdCellViewWithIndex is a screen-wide row that takes its
 * background from its index's parity and carries a one-point separator along its top.
 * FdSuggestionButton adds a title label, a category label and a badge, all made once in the
 * constructor and tagged so they can be found by tag. showSuggestion then fills them for one idea,
 * so the same row can be reused for another idea.
 */
#include "src/feedback/ui/FdRowViews.hpp"

#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Label.hpp"
#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/FdSuggestion.hpp"
#include "src/feedback/ui/FdBadges.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"

using plat::Color;
using plat::Font;
using plat::Rect;

FdCellViewWithIndex::FdCellViewWithIndex(int index)
    : View(Rect { 0, 0, FdClientConfig::getScreenWidth(), kRowHeight })
{
    // Opaque because the zebra background covers the whole row.
    setOpaque(true);
    setZebraColorFromIndex(index);
    // Along the view's own top, whatever frame it is given later: a line of
    // the screen's width would run on past a view placed inside a row.
    auto topLine = std::make_shared<plat::View>(Rect { 0, 0, FdClientConfig::getScreenWidth(), 1 });
    // Flexible width keeps the separator exactly as wide as the row whenever the row is resized.
    topLine->setAutoresizingMask(plat::View::FlexibleWidth);
    topLine->setBackgroundColor(FdStyleSheet::topSeparatorColor());
    topLine->setOpaque(true);
    addSubview(topLine);
}

// Uses C++ remainder: -3 % 2 is -1, not 0, so a negative odd index gets the light colour, as do
// all odd indices.
void FdCellViewWithIndex::setZebraColorFromIndex(int index) { setBackgroundColor(FdStyleSheet::zebraBgColor(index % 2 == 0)); }

FdSuggestionButton::FdSuggestionButton(int index)
    : FdCellViewWithIndex(index)
{
    auto sheet = FdStyleSheet::styleSheet();

    // The title's frame is left unset here; showSuggestion sizes it to each title. Zero lines lets
    // it wrap until the measured box cuts it.
    m_titleLabel = std::make_shared<plat::Label>();
    m_titleLabel->setTag(TitleTag);
    m_titleLabel->setLineBreakMode(plat::LineBreakMode::TailTruncation);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setFont(Font::boldSystemFont(14));
    m_titleLabel->setTextColor(sheet->primaryTextColor());
    m_titleLabel->setBackgroundColor(Color::clearColor());
    addSubview(m_titleLabel);

    // The category sits at a fixed height of 50 under the title area, in the same text column that
    // starts at 75.
    m_categoryLabel = std::make_shared<plat::Label>(Rect { kTextLeft, 50, kTextWidth, 14 });
    m_categoryLabel->setTag(CategoryTag);
    m_categoryLabel->setLineBreakMode(plat::LineBreakMode::TailTruncation);
    m_categoryLabel->setNumberOfLines(1);
    m_categoryLabel->setFont(Font::boldSystemFont(11));
    m_categoryLabel->setTextColor(sheet->secondaryTextColor());
    m_categoryLabel->setBackgroundColor(Color::clearColor());
    addSubview(m_categoryLabel);

    // The badge sits at the left edge, clear of the text column.
    m_badge = FdSuggestionChickletView::suggestionChickletViewWithOrigin({ 10, 5 });
    m_badge->setTag(BadgeTag);
    addSubview(m_badge);
}

void FdSuggestionButton::showSuggestion(const std::shared_ptr<FdSuggestion>& suggestion, int index)
{
    // Recorded before the null check, so a null idea replaces the reference but leaves the labels
    // and badge as they were.
    m_suggestion = suggestion;
    m_index = index;
    if (!suggestion)
        return;
    const std::string title = suggestion->title().value_or("");
    // Measured within 225 by 34 points, so the label's height follows the title up to 34 points
    // and the rest is cut with tail truncation.
    plat::Size size = plat::sizeWithFontConstrainedToSize(title, m_titleLabel->font(), { kTextWidth, 34 },
        plat::LineBreakMode::TailTruncation);
    m_titleLabel->setFrame({ kTextLeft, 10, size.width, size.height });
    m_titleLabel->setText(title);
    m_categoryLabel->setText(suggestion->categoryString());

    // An even index always gives style 1; an odd index gives 0 when the idea has a status, else
    // the empty style. For example, index 3 with a status gives 0 and index 3 without one gives
    // the empty style.
    int style = FdSuggestionChickletView::kEmptyStyle;
    if (index % 2 == 0)
        style = 1;
    else if (suggestion->status())
        style = 0;
    m_badge->updateWithSuggestion(*suggestion, style);
}
