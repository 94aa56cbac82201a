/*
 * Shows one suggestion's comments as a paged table and lets a signed-in user add a comment or flag
 * one. retrieveMoreComments asks FdComment for the next page, and didRetrieveComments appends that
 * page and decides whether the trailing "load more" row stays. While a comment is being posted,
 * its text is held in m_pendingCommentText so that didReceiveError can put it back into the
 * editor; didCreateComment instead puts the new comment at the top and raises the suggestion's
 * count. loadView must run before any cell is built: it registers the "Comment" and "Load" cell
 * kinds, whose setup callbacks build tagged subviews that the update callbacks later find by tag.
 */
#include "src/feedback/screens/FdSuggestionScreens.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/ui/FdBadges.hpp"
#include "src/feedback/ui/FdRowViews.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

#include <cmath>

namespace {

using Cell = plat::TableViewCell;
// Width of the comment body column. It is used to measure the text's height, as the width of the
// text label, and to work out how much room is left for the user's name beside the age.
constexpr double kCommentTextWidth = 210;

// Replaces only the first "%d" in the format with the count; a format without "%d" comes back
// unchanged. For example, "%d Comments" with 5 gives "5 Comments".
std::string filledCount(std::string format, std::int64_t count)
{
    if (auto at = format.find("%d"); at != std::string::npos)
        format.replace(at, 2, std::to_string(count));
    return format;
}

// Gives the cell a plain background view the size of its frame. Each update callback later colours
// it by row parity, after checking that backgroundView() is not null.
std::shared_ptr<plat::View> zebraBackground(Cell& cell)
{
    auto background = std::make_shared<plat::View>(cell.frame());
    cell.setBackgroundView(background);
    return background;
}

}

// The suggestion is dereferenced when loading, paging, posting and flagging, so it must not be
// null.
FdCommentListViewController::FdCommentListViewController(std::shared_ptr<FdSuggestion> suggestion)
    : m_suggestion(std::move(suggestion))
{
}

std::string FdCommentListViewController::backButtonTitle() const { return fdLocalized("Comments"); }

// Counts whole days between createdAt and now. fabs makes dates in the future count the same way,
// and the integer conversion truncates. For example, 200000 seconds gives 200000 / 86400 = 2.31,
// which becomes "2 days ago". When there is no date, the result is "0 days ago".
std::string FdCommentListViewController::ageText(const std::optional<plat::Date>& createdAt)
{
    const double seconds = createdAt ? std::fabs(createdAt->timeIntervalSinceNow()) : 0;
    return filledCount(fdLocalized("%d days ago"), std::int64_t(seconds / 86400));
}

// Only exactly one comment gets the singular string; zero comments gives "0 Comments".
std::string FdCommentListViewController::titleForCount(std::int64_t count)
{
    return count == 1 ? fdLocalized("1 Comment") : filledCount(fdLocalized("%d Comments"), count);
}

void FdCommentListViewController::retrieveMoreComments()
{
    // The page number starts at 1 and is derived from how many comments are already loaded. With
    // none loaded it asks for page 1; after one full page of kPageSize comments it asks for page
    // 2.
    const int page = (m_comments ? int(m_comments->size()) : 0) / kPageSize + 1;
    showActivityIndicator();
    // The reply arrives through the delegate, in didRetrieveComments on success or didReceiveError
    // on failure.
    FdComment::getWithSuggestion(*m_suggestion, page, as<FdComment::Delegate>());
}

void FdCommentListViewController::didRetrieveComments(const FdComments& comments)
{
    hideActivityIndicator();
    // The first reply creates the list even when that page is empty, so later code sees a list
    // rather than nothing.
    if (!m_comments)
        m_comments.emplace();
    // Paging ends when an empty page arrives, or when the loaded count reaches the suggestion's
    // commentsCount. Once m_allCommentsRetrieved is set, numberOfRowsInSection stops adding the
    // load row.
    if (comments.empty()) {
        m_allCommentsRetrieved = true;
    } else {
        m_comments->insert(m_comments->end(), comments.begin(), comments.end());
        if (std::int64_t(m_comments->size()) >= m_suggestion->commentsCount())
            m_allCommentsRetrieved = true;
    }
    // The table exists only after loadView has run, so a reply that arrives earlier only updates
    // the data.
    if (tableView())
        tableView()->reloadData();
}

void FdCommentListViewController::didCreateComment(const std::shared_ptr<FdComment>& comment)
{
    hideActivityIndicator();
    // The pending text is only needed to restore the editor after an error, so it is dropped on
    // any reply, even when the comment is null.
    m_pendingCommentText.reset();
    if (!comment)
        return;
    if (!m_comments)
        m_comments.emplace();
    // The newest comment goes first so it appears at the top. The count is raised next so that the
    // title and the paging check in didRetrieveComments agree with the list.
    m_comments->insert(m_comments->begin(), comment);
    if (tableView())
        tableView()->reloadData();
    m_suggestion->setCommentsCount(m_suggestion->commentsCount() + 1);
    navigationItem()->setTitle(titleForCount(m_suggestion->commentsCount()));
    // The editor is cleared and resigned at once here, not on the next run-loop turn as
    // dismissTextEditor does it.
    if (m_textEditor) {
        m_textEditor->setText("");
        m_textEditor->resignFirstResponder();
    }
}

void FdCommentListViewController::didFlagComment(const std::shared_ptr<FdComment>&)
{
    hideActivityIndicator();
    alertSuccess(fdLocalized("You have successfully flagged this comment as inappropriate."));
}

void FdCommentListViewController::didReceiveError(const plat::Error& error)
{
    // A comment that was not taken goes back into the editor.
    if (m_pendingCommentText && m_textEditor)
        m_textEditor->setText(*m_pendingCommentText);
    // Cleared on every error, so a later, unrelated error cannot bring back stale text.
    m_pendingCommentText.reset();
    // The base class then reports the error as it does for every screen.
    FdBaseViewController::didReceiveError(error);
}

// Measures the comment with the same 13-point system font the text label uses in the "Comment"
// cell setup, within the body column and a height of 10000. Text that is missing or empty gives a
// zero size, and so a zero-height text label.
plat::Size FdCommentListViewController::sizeForComment(const FdComment& comment) const
{
    if (!comment.text() || comment.text()->empty())
        return {};
    return plat::sizeWithFontConstrainedToSize(*comment.text(), plat::Font::systemFont(13), { kCommentTextWidth, 10000 });
}

// The text is cleared at once, but the editor resigns only on the next main run-loop turn. The
// weak pointer means an editor destroyed in the meantime is skipped.
void FdCommentListViewController::dismissTextEditor()
{
    if (!m_textEditor)
        return;
    m_textEditor->setText("");
    std::weak_ptr<FdTextEditor> editor = m_textEditor;
    plat::RunLoop::main().post([editor] {
        if (auto strong = editor.lock())
            strong->resignFirstResponder();
    });
}

void FdCommentListViewController::saveTextEditor()
{
    // The text must be read before dismissTextEditor clears the editor; reversing these two lines
    // would post an empty comment.
    const std::string text = m_textEditor ? m_textEditor->text() : std::string();
    dismissTextEditor();
    // Kept until a reply comes, so that didReceiveError can restore it.
    m_pendingCommentText = text;
    showActivityIndicator();
    FdComment::createWithSuggestion(*m_suggestion, text, as<FdComment::Delegate>());
}

void FdCommentListViewController::promptForFlagWithIndex(int index)
{
    // Indexes outside the loaded comments, including the load row, are ignored.
    if (!m_comments || index < 0 || index >= int(m_comments->size()))
        return;
    // The chosen comment is remembered, because the action sheet reports only a button index.
    m_commentToFlag = (*m_comments)[index];
    auto sheet = std::make_shared<plat::ActionSheet>(fdLocalized("Flag Comment?"), std::weak_ptr<plat::ActionSheetDelegate>(as<plat::ActionSheetDelegate>()),
        fdLocalized("Cancel"), fdLocalized("Flag as inappropriate"));
    sheet->showInView(*view());
}

void FdCommentListViewController::actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index)
{
    // Cancel, or having no remembered comment, does nothing. Otherwise the comment is flagged with
    // the reason "inappropriate", and success arrives in didFlagComment.
    if (index == sheet.cancelButtonIndex() || !m_commentToFlag)
        return;
    showActivityIndicator();
    m_commentToFlag->flag("inappropriate", *m_suggestion, as<FdComment::Delegate>());
}

// Called when the header's text field starts editing. It moves editing to the full text bar:
// Cancel and Save replace the navigation buttons, whose previous items are saved for
// textEditorDidEndEditing to restore. The bar is shown, the editor gets focus on the next run-loop
// turn, and the bar grows to fill the space above the keyboard. Weak captures keep the buttons
// from holding the controller alive.
void FdCommentListViewController::textFieldDidBeginEditing(plat::TextField&)
{
    auto weak = weakSelf<FdCommentListViewController>();
    auto save = std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Save, [weak](auto&) {
        if (auto self = weak.lock())
            self->saveTextEditor();
    });
    auto cancel = std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Cancel, [weak](auto&) {
        if (auto self = weak.lock())
            self->dismissTextEditor();
    });
    const auto& item = navigationItem();
    m_prevLeftBarButton = item->leftBarButtonItem();
    m_prevRightBarButton = item->rightBarButtonItem();
    item->setLeftBarButtonItem(cancel, true);
    item->setRightBarButtonItem(save, true);
    m_textBar->setHidden(false);
    std::weak_ptr<FdTextEditor> editor = m_textEditor;
    plat::RunLoop::main().post([editor] {
        if (auto strong = editor.lock())
            strong->becomeFirstResponder();
    });
    const double width = FdClientConfig::getScreenWidth();
    // Fills the space down to the keyboard. For example, a view 460 high with a 216-point keyboard
    // gives a bar 244 high.
    const double height = std::trunc(view()->frame().height() - keyboardHeight());
    auto bar = m_textBar;
    plat::ViewAnimation::animate(0.2, [bar, width, height] { bar->setFrame({ 0, 0, width, height }); });
}

// Undoes textFieldDidBeginEditing: the saved buttons come back, and the bar shrinks to 40 points
// and is hidden only once the animation completes.
void FdCommentListViewController::textEditorDidEndEditing(FdTextEditor&)
{
    const auto& item = navigationItem();
    item->setLeftBarButtonItem(m_prevLeftBarButton, true);
    item->setRightBarButtonItem(m_prevRightBarButton, true);
    const double width = FdClientConfig::getScreenWidth();
    auto bar = m_textBar;
    plat::ViewAnimation::animate(
        0.2, [bar, width] { bar->setFrame({ 0, 0, width, 40 }); }, [bar](bool) { bar->setHidden(true); });
}

int FdCommentListViewController::numberOfRowsInSection(plat::TableView&, int)
{
    // Adds one load row while more comments remain. For example, 12 loaded comments not yet
    // complete give 13 rows, and row 12 is the load row.
    return (m_comments ? int(m_comments->size()) : 0) + (m_allCommentsRetrieved ? 0 : 1);
}

std::shared_ptr<plat::TableViewCell> FdCommentListViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    // Any row past the loaded comments gets the "Load" kind.
    const bool comment = m_comments && indexPath.row < int(m_comments->size());
    return createCellForIdentifier(comment ? "Comment" : "Load", table, indexPath, Cell::Style::Default, !comment);
}

std::optional<double> FdCommentListViewController::heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    // The load row, and every row before any comments exist, is 71 points high.
    if (!m_comments || indexPath.row >= int(m_comments->size()))
        return 71;
    const double text = sizeForComment(*(*m_comments)[indexPath.row]).height;
    // Text height plus 20 for the top and bottom margins plus 18 for the name line, since the text
    // label starts at y 28 = 10 + 18. The row is never lower than the chicklet plus 20. For
    // example, 30 points of text gives 68.
    return std::max(text + 20 + 18, FdUserChickletView::heightForView() + 20);
}

void FdCommentListViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    // The row just past the last comment is the load row; every other row offers flagging.
    if (indexPath.row == (m_comments ? int(m_comments->size()) : 0))
        retrieveMoreComments();
    else
        promptForFlagWithIndex(indexPath.row);
}

// A signed-in user gets a header with a text field, built once and cached, so it keeps the width
// it had then. Its delegate is this controller, so starting to edit it opens the text bar. A
// signed-out user gets a new sign-in button on each call, and the button calls promptUserToSignIn.
std::shared_ptr<plat::View> FdCommentListViewController::viewForHeaderInSection(plat::TableView&, int)
{
    const double width = FdClientConfig::getScreenWidth();
    if (FdSession::currentSession().user()) {
        if (!m_headerView) {
            m_headerView = std::make_shared<plat::View>(plat::Rect { 0, 0, width, 40 });
            m_headerView->setBackgroundColor(plat::Color::whiteColor());
            auto field = std::make_shared<plat::TextField>(plat::Rect { 14, 9, width - 14, 26 });
            field->setPlaceholder(fdLocalized("Add a comment..."));
            field->setDelegate(std::weak_ptr<plat::TextFieldDelegate>(as<plat::TextFieldDelegate>()));
            m_headerView->addSubview(field);
        }
        return m_headerView;
    }
    auto button = std::make_shared<plat::Button>(plat::Rect { 0, 0, width, 40 });
    button->setTitle(fdLocalized("Please sign in here to comment."), plat::Control::Normal);
    button->setTitleColor(FdStyleSheet::styleSheet()->alertTextColor(), plat::Control::Normal);
    button->setBackgroundColor(plat::Color::whiteColor());
    button->titleLabel()->setFont(plat::Font::boldSystemFont(16));
    auto weak = weakSelf<FdCommentListViewController>();
    button->addTarget([weak](plat::Control&, const plat::Event*) {
        if (auto self = weak.lock())
            self->promptUserToSignIn();
    },
        plat::Control::TouchUpInside);
    return button;
}

void FdCommentListViewController::loadView()
{
    FdBaseViewController::loadView();
    // The title comes from the suggestion's stored count, which didCreateComment keeps up to date.
    navigationItem()->setTitle(titleForCount(m_suggestion->commentsCount()));
    const double width = FdClientConfig::getScreenWidth();
    auto container = std::make_shared<plat::View>(contentFrame());
    // The table fills the container and resizes with it.
    auto table = std::make_shared<plat::TableView>(container->bounds(), plat::TableView::Style::Plain);
    table->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    addShadowSeparatorToTableView(*table);
    table->setTableFooterView(std::make_shared<plat::View>(plat::Rect { 0, 0, width, 0 }));
    container->addSubview(table);

    // The text bar is added after the table so it draws above it. It stays hidden and 40 points
    // high until editing starts.
    m_textBar = std::make_shared<plat::View>(plat::Rect { 0, 0, width, 40 });
    m_textBar->setHidden(true);
    m_textBar->setBackgroundColor(plat::Color::whiteColor());
    m_textEditor = std::make_shared<FdTextEditor>(plat::Rect { 5, 0, width - 5, 40 });
    m_textEditor->setDelegate(std::weak_ptr<FdTextEditorDelegate>(as<FdTextEditorDelegate>()));
    m_textEditor->traits().autocorrectionType = plat::AutocorrectionType::Yes;
    m_textEditor->setMinNumberOfLines(1);
    const int orientation = FdClientConfig::getOrientation();
    m_textEditor->setMaxNumberOfLines(orientation == 3 || orientation == 4 ? 4 : 8);
    m_textEditor->setAutoresizesToText(true);
    m_textEditor->setBackgroundColor(plat::Color::clearColor());
    m_textEditor->setPlaceholder(fdLocalized("Add a comment..."));
    m_textBar->addSubview(m_textEditor);
    container->addSubview(m_textBar);

    // The setup callback runs once for each new cell and builds subviews marked with tags. The
    // update callback runs for each row shown and finds those subviews by tag, so the two must use
    // the same tags.
    registerCellKind(
        "Comment",
        [this](Cell& cell, const plat::IndexPath& indexPath) {
            zebraBackground(cell);
            addHighlightToCell(cell);
            auto sheet = FdStyleSheet::styleSheet();
            auto button = FdUserButton::buttonWithController(this, plat::Font::boldSystemFont(14), sheet->tableViewHeaderColor());
            button->setTag(UserButtonTag);
            cell.contentView()->addSubview(button);
            auto age = std::make_shared<plat::Label>();
            age->setTag(AgeTag);
            age->setBackgroundColor(plat::Color::clearColor());
            age->setTextColor(sheet->secondaryTextColor());
            age->setFont(plat::Font::systemFont(14));
            cell.contentView()->addSubview(age);
            auto text = std::make_shared<plat::Label>();
            text->setTag(TextTag);
            text->setLineBreakMode(plat::LineBreakMode::WordWrap);
            text->setNumberOfLines(0);
            text->setFont(plat::Font::systemFont(13));
            text->setBackgroundColor(plat::Color::clearColor());
            text->setTextColor(sheet->primaryTextColor());
            cell.contentView()->addSubview(text);
            auto chicklet = FdUserChickletView::userChickletViewWithOrigin({ 10, 10 }, this, false);
            chicklet->setTag(ChickletTag);
            cell.contentView()->addSubview(chicklet);
            // Records the row the cell was first built for.
            auto index = std::make_shared<FdCellViewWithIndex>(indexPath.row);
            index->setIndex(indexPath.row);
            index->setFrame({ 290, 10, 20, 21 });
            index->setTag(IndexTag);
            cell.contentView()->addSubview(index);
        },
        [this](Cell& cell, const plat::IndexPath& indexPath) {
            // Guards against a row that no longer has a comment, for example while a reload is
            // pending.
            if (!m_comments || indexPath.row >= int(m_comments->size()))
                return;
            const FdComment& comment = *(*m_comments)[indexPath.row];
            const bool even = indexPath.row % 2 == 0;
            if (cell.backgroundView())
                cell.backgroundView()->setBackgroundColor(FdStyleSheet::zebraBgColor(even));
            auto age = std::dynamic_pointer_cast<plat::Label>(cell.contentView()->viewWithTag(AgeTag));
            auto button = std::dynamic_pointer_cast<FdUserButton>(cell.contentView()->viewWithTag(UserButtonTag));
            auto text = std::dynamic_pointer_cast<plat::Label>(cell.contentView()->viewWithTag(TextTag));
            auto chicklet = std::dynamic_pointer_cast<FdUserChickletView>(cell.contentView()->viewWithTag(ChickletTag));
            // If any tagged subview is missing or has another type, the cell is left as it is.
            if (!age || !button || !text || !chicklet)
                return;
            const std::string ageString = ageText(comment.createdAt());
            // The age is measured first, and the user button gets what is left of the column. The
            // age then sits 5 points past the button's right edge, since the button starts at x
            // 70. For example, an age 80 wide leaves at most 130 for the name; a button 100 wide
            // puts the age at x 175.
            const plat::Size ageSize = plat::sizeWithFontForWidth(ageString, age->font(), kCommentTextWidth, plat::LineBreakMode::TailTruncation);
            button->updateWithUserId(comment.userId(), comment.userName().value_or(""), { 70, 10 }, kCommentTextWidth - ageSize.width);
            age->setFrame({ button->frame().width() + 75, 10, ageSize.width, ageSize.height });
            age->setText(ageString);
            // The label's height comes from the same sizeForComment that sets the row height, so
            // the text fits its row.
            text->setFrame({ 70, 28, kCommentTextWidth, sizeForComment(comment).height });
            text->setText(comment.text().value_or(""));
            // Passes style 1 for even rows and 0 for odd rows, matching the zebra background.
            chicklet->updateWithStyle(even ? 1 : 0, comment.userId(), comment.userName(), comment.avatarUrl(), comment.karmaScore());
        });
    registerCellKind(
        "Load",
        [this, width](Cell& cell, const plat::IndexPath&) {
            zebraBackground(cell);
            addHighlightToCell(cell);
            auto label = std::make_shared<plat::Label>(plat::Rect { 0, 27, width, 20 });
            label->setText(fdLocalized("Load more comments..."));
            label->setTextColor(FdStyleSheet::styleSheet()->primaryTextColor());
            label->setBackgroundColor(plat::Color::clearColor());
            label->setFont(plat::Font::systemFont(16));
            label->setTextAlignment(plat::TextAlignment::Center);
            cell.contentView()->addSubview(label);
        },
        [](Cell& cell, const plat::IndexPath& indexPath) {
            if (cell.backgroundView())
                cell.backgroundView()->setBackgroundColor(FdStyleSheet::zebraBgColor(indexPath.row % 2 == 0));
        });

    setTableView(table);
    setView(container);
}

void FdCommentListViewController::viewWillAppear(bool animated)
{
    // The table reloads on every appearance. Only the first appearance, when no list exists,
    // creates an empty list and fetches page 1; the empty list makes the page computation give 1.
    FdBaseViewController::viewWillAppear(animated);
    if (tableView())
        tableView()->reloadData();
    if (!m_comments) {
        m_allCommentsRetrieved = false;
        m_comments.emplace();
        showActivityIndicator();
        retrieveMoreComments();
    }
}
