/*
 * Drives the screen that lists a topic's ideas, fetched a page at a time and searchable from a
 * text editor in the table header. Fetches and searches go out through FdSuggestion with this
 * controller as delegate. didRetrieveSuggestions appends each page to both the local list and the
 * topic's shared cache, while didSearchSuggestions replaces only the local list, which resetList
 * and reloadTableData later restore from that cache. While m_searching is set, row 0 is an "Add"
 * row and every idea moves down one row, so row counting, cell choice, selection and ideaForRow
 * all apply the same offset. viewWillAppear fills the list when it is unset or marked stale, and
 * keeps the table in step with topic updates until viewWillDisappear.
 */
#include "src/feedback/screens/FdSuggestionScreens.hpp"

#include "platform/core/Log.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdStreamPoller.hpp"
#include "src/feedback/ui/FdRowViews.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

#include <cmath>

namespace {

using Cell = plat::TableViewCell;
// Tags by which addRowLayout finds the three labels that the "Add" cell's create step puts on its
// stripe.
enum AddRowTag {
    AddLeadTag = 100,
    AddTextTag = 101,
    AddCloseTag = 102
};
// Lets the Suggestion cell's fill step find the button that its create step added.
constexpr int kSuggestionButtonTag = 104;
// Width within which the "Add" row's phrase is measured and centred.
constexpr double kAddRowWidth = 260;

// Width of text in the 18-point bold font on one tail-truncated line no wider than within, so the
// result never exceeds within.
double oneLineWidth(const std::string& text, double within)
{
    return plat::sizeWithFontForWidth(text, plat::Font::boldSystemFont(18), within, plat::LineBreakMode::TailTruncation).width;
}

// Builds one of the Add row's labels; its frame is left for addRowLayout to set on each reuse.
std::shared_ptr<plat::Label> addRowLabel(int tag, const std::string& text, const plat::Color& color)
{
    auto label = std::make_shared<plat::Label>();
    label->setTag(tag);
    label->setText(text);
    label->setFont(plat::Font::boldSystemFont(18));
    label->setTextAlignment(plat::TextAlignment::Left);
    label->setBackgroundColor(plat::Color::clearColor());
    label->setTextColor(color);
    return label;
}

}

FdSuggestionListViewController::FdSuggestionListViewController(std::shared_ptr<FdForum> forum)
    : m_forum(std::move(forum))
{
    // Any link may be absent; in that case m_suggestions stays unset and viewWillAppear fetches
    // the first page.
    if (m_forum && m_forum->currentTopic() && m_forum->currentTopic()->suggestions())
        m_suggestions = *m_forum->currentTopic()->suggestions();
}

FdSuggestionListViewController::FdSuggestionListViewController(std::shared_ptr<FdForum> forum, const FdSuggestions& suggestions)
    : m_forum(std::move(forum))
    , m_suggestions(suggestions)
{
}

std::string FdSuggestionListViewController::backButtonTitle() const { return fdLocalized("Ideas"); }

// Prefers the current topic of the session's client-config forum over this screen's own forum's
// topic. The result may still be null, and every caller checks it.
std::shared_ptr<FdTopic> FdSuggestionListViewController::topic() const
{
    const auto& config = FdSession::currentSession().clientConfig();
    if (config && config->forum() && config->forum()->currentTopic())
        return config->forum()->currentTopic();
    return m_forum ? m_forum->currentTopic() : nullptr;
}

void FdSuggestionListViewController::retrieveMoreSuggestions()
{
    if (!m_forum)
        return;
    // Asks for the page after those already held: 20 ideas give 20 / 10 + 1 = page 3, and none
    // gives page 1. The reply arrives in didRetrieveSuggestions or didReceiveError.
    int page = ideaCount() / kPageSize + 1;
    showActivityIndicator();
    FdSuggestion::getWithForum(*m_forum, page, as<FdSuggestion::Delegate>());
}

void FdSuggestionListViewController::didRetrieveSuggestions(const FdSuggestions& suggestions)
{
    hideActivityIndicator();
    // The list may still be unset if the page arrives before anything else filled it, so it is
    // created before appending.
    if (!m_suggestions)
        m_suggestions.emplace();
    m_suggestions->insert(m_suggestions->end(), suggestions.begin(), suggestions.end());
    // The same page goes into the topic's cache, which resetList, reloadTableData and the first
    // constructor copy from.
    if (auto shared = topic()) {
        auto& cache = shared->suggestions();
        if (!cache)
            cache.emplace();
        cache->insert(cache->end(), suggestions.begin(), suggestions.end());
    }
    if (tableView())
        tableView()->reloadData();
}

void FdSuggestionListViewController::populateSuggestions()
{
    // Starts from an empty list rather than an unset one, so ideaCount is 0 and the fetch below
    // asks for page 1. Clearing the topic's cache and its reload flag keeps both lists in step and
    // stops viewWillAppear from fetching again.
    m_suggestions.emplace();
    if (auto shared = topic()) {
        shared->setSuggestions(FdSuggestions {});
        shared->setSuggestionsNeedReload(false);
    }
    retrieveMoreSuggestions();
}

void FdSuggestionListViewController::didSearchSuggestions(const FdSuggestions& suggestions)
{
    // Results replace the list outright and leave the topic's cache alone, which is how resetList
    // can bring the full list back.
    m_suggestions = suggestions;
    hideActivityIndicator();
    plat::Array ids;
    for (const auto& each : suggestions)
        ids.push_back(plat::Value(each->suggestionId()));
    // Records the search outcome with the result count and each idea's id; the event name depends
    // on whether anything matched.
    FdSession::currentSession().trackInteraction(suggestions.empty() ? "riz" : "rip",
        plat::Dictionary { { "count", plat::Value(std::int64_t(suggestions.size())) }, { "ids", plat::Value(std::move(ids)) } });
    if (tableView())
        tableView()->reloadData();
}

int FdSuggestionListViewController::numberOfRowsInSection(plat::TableView&, int)
{
    // In search mode the extra row is the "Add" row at the top, and no "Load" row is offered.
    if (m_searching) {
        plat::log("Adding extra row for 'add'");
        return ideaCount() + 1;
    }
    auto shared = topic();
    const std::int64_t onServer = shared ? shared->suggestionsCount() : 0;
    // A "Load" row follows only while fewer ideas are held than the topic reports and the topic
    // has at least a page's worth. For example, 15 on the server with 10 held gives 11 rows, and 8
    // on the server with 5 held gives 5.
    const bool more = ideaCount() < onServer && onServer >= kPageSize;
    return ideaCount() + (more ? 1 : 0);
}

std::shared_ptr<FdSuggestion> FdSuggestionListViewController::ideaForRow(int row) const
{
    // Undoes the search-mode shift, so row 3 maps to idea 2. Rows outside the list, including the
    // Add and Load rows, yield null.
    int index = m_searching ? row - 1 : row;
    if (!m_suggestions || index < 0 || index >= int(m_suggestions->size()))
        return nullptr;
    return (*m_suggestions)[index];
}

std::shared_ptr<plat::TableViewCell> FdSuggestionListViewController::cellForRowAtIndexPath(plat::TableView& table,
    const plat::IndexPath& indexPath)
{
    // Uses the same row bounds as numberOfRowsInSection and didSelectRowAtIndexPath, so any row
    // past the ideas is the Load row.
    std::string kind;
    if (m_searching && indexPath.row == 0)
        kind = "Add";
    else if (indexPath.row < ideaCount() + (m_searching ? 1 : 0))
        kind = "Suggestion";
    else
        kind = "Load";
    return createCellForIdentifier(kind, table, indexPath, Cell::Style::Default, true);
}

void FdSuggestionListViewController::addRowLayout(plat::TableViewCell& cell, int row)
{
    if (cell.backgroundView())
        cell.backgroundView()->setBackgroundColor(FdStyleSheet::zebraBgColor(row % 2 == 0));
    // Shows the query as one centred phrase: the localized lead, the query in link colour, then a
    // closing quote.
    const std::string query = m_textEditor ? m_textEditor->text() : std::string();
    const std::string lead = fdLocalized("Add") + " \"";
    const double whole = oneLineWidth(lead + query + "\"", kAddRowWidth);
    auto leadLabel = std::dynamic_pointer_cast<plat::Label>(cell.viewWithTag(AddLeadTag));
    auto textLabel = std::dynamic_pointer_cast<plat::Label>(cell.viewWithTag(AddTextTag));
    auto closeLabel = std::dynamic_pointer_cast<plat::Label>(cell.viewWithTag(AddCloseTag));
    if (!leadLabel || !textLabel || !closeLabel)
        return;
    const double leadWidth = oneLineWidth(lead, kAddRowWidth);
    // Centres the whole phrase in kAddRowWidth and then shifts it 30 right, so a phrase 200 wide
    // starts at (260 - 200) * 0.5 + 30 = 60.
    const double leadX = (kAddRowWidth - whole) * 0.5 + 30;
    leadLabel->setFrame({ leadX, 26, leadWidth, 20 });
    textLabel->setText(query);
    textLabel->setTextColor(FdStyleSheet::styleSheet()->linkTextColor());
    // The query gets whatever width the lead and 10 more points leave, and is tail-truncated
    // beyond it.
    const double textWidth = oneLineWidth(query, kAddRowWidth - (leadWidth + 10));
    const double textX = std::trunc(leadX + leadWidth);
    textLabel->setFrame({ textX, 26, textWidth, 20 });
    // The closing quote sits right after the query, pulled one point back.
    closeLabel->setFrame({ std::trunc(textX + textWidth) - 1, 26, 10, 20 });
}

void FdSuggestionListViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (m_searching && indexPath.row == 0) {
        pushNewSuggestion();
        return;
    }
    // Past the ideas is the Load row, where a tap fetches the next page instead of opening a
    // screen.
    if (indexPath.row >= ideaCount() + (m_searching ? 1 : 0)) {
        retrieveMoreSuggestions();
        return;
    }
    if (auto idea = ideaForRow(indexPath.row))
        pushScreen(std::make_shared<FdSuggestionDetailsViewController>(idea));
}

void FdSuggestionListViewController::pushNewSuggestion()
{
    // Does nothing until a maker for the new-idea screen is installed; the current query is passed
    // along to seed the new idea's text.
    if (const auto& newSuggestion = FdScreenMakers::shared().newSuggestion)
        pushScreen(newSuggestion(m_forum, m_textEditor ? m_textEditor->text() : std::string()));
}

void FdSuggestionListViewController::setLeftBarButtonCancel()
{
    // The button holds the controller only weakly, so it does not keep the controller alive, and a
    // tap after the controller is gone does nothing.
    auto weak = weakSelf<FdSuggestionListViewController>();
    navigationItem()->setLeftBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Cancel, [weak](auto&) {
        if (auto self = weak.lock())
            self->dismissTextEditor();
    }),
        false);
}

void FdSuggestionListViewController::setLeftBarButtonClear()
{
    auto weak = weakSelf<FdSuggestionListViewController>();
    // Done ends search mode and restores the full list through resetList.
    navigationItem()->setLeftBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Done, [weak](auto&) {
        if (auto self = weak.lock())
            self->resetList();
    }),
        false);
}

void FdSuggestionListViewController::resetList()
{
    // Search mode is cleared before the reload so the row count drops the Add row. The list is
    // rebuilt from the topic's cache, and with no topic or cache it becomes empty rather than
    // unset.
    m_searching = false;
    showExitButton();
    if (m_textEditor)
        m_textEditor->setText("");
    auto shared = topic();
    m_suggestions = shared && shared->suggestions() ? *shared->suggestions() : FdSuggestions {};
    if (tableView())
        tableView()->reloadData();
    // Removes whichever of Cancel or Done was showing.
    navigationItem()->setLeftBarButtonItem(nullptr, false);
}

void FdSuggestionListViewController::dismissTextEditor()
{
    if (m_textEditor)
        m_textEditor->resignFirstResponder();
    // Cancel drops any search in the same way as Done, after leaving the editor.
    resetList();
}

bool FdSuggestionListViewController::textEditorShouldBeginEditing(FdTextEditor& editor)
{
    const double width = FdClientConfig::getScreenWidth();
    // Freezes the table while the editor is active, so taps on the dimmed list do nothing.
    if (tableView()) {
        tableView()->setAllowsSelection(false);
        tableView()->setScrollEnabled(false);
    }
    // The header holder tagged kSearchHeaderTag acts as a cover. It grows to the whole view height
    // and fades from clear to 70 percent black, while the editor stays 40 points tall on top.
    // Without search support no such view exists and only the table freezes.
    if (auto cover = tableView() ? tableView()->tableHeaderView()->viewWithTag(kSearchHeaderTag) : nullptr) {
        cover->setFrame({ 0, 0, width, std::trunc(view()->frame().height()) });
        cover->setBackgroundColor(plat::Color::withWhite(0, 0));
        editor.setBackgroundColor(plat::Color::whiteColor());
        setLeftBarButtonCancel();
        hideExitButton();
        plat::ViewAnimation::beginAnimations("growHeader");
        cover->setBackgroundColor(plat::Color::withWhite(0, 0.7));
        editor.setFrame({ 0, 0, width, 40 });
        plat::ViewAnimation::commitAnimations();
    }
    // Editing may always begin.
    return true;
}

bool FdSuggestionListViewController::textEditorShouldReturn(FdTextEditor& editor)
{
    const std::string query = editor.text();
    plat::log("Check for: " + query);
    showActivityIndicator();
    if (query.empty()) {
        // Nothing to look for: nothing is sent, so the overlay goes now and
        // the list stays as it is.
        editor.resignFirstResponder();
        hideActivityIndicator();
        return false;
    }
    // Searching before the editor lets go, so that its end of editing
    // offers Done.
    m_searching = true;
    editor.resignFirstResponder();
    // Results arrive in didSearchSuggestions. With no forum nothing is sent, but search mode is
    // still on.
    if (m_forum)
        FdSuggestion::searchWithForum(*m_forum, query, as<FdSuggestion::Delegate>());
    FdSession::currentSession().trackInteraction("si");
    return false;
}

void FdSuggestionListViewController::textEditorDidEndEditing(FdTextEditor& editor)
{
    // Only a non-empty query leaves something to clear, so only then does Done replace Cancel.
    if (!editor.text().empty())
        setLeftBarButtonClear();
    const double width = FdClientConfig::getScreenWidth();
    if (auto cover = tableView() ? tableView()->tableHeaderView()->viewWithTag(kSearchHeaderTag) : nullptr) {
        // Only the fade back to clear is animated; the cover shrinks back to the 40-point header
        // height outside the animation block.
        plat::ViewAnimation::beginAnimations("shrinkHeader");
        cover->setBackgroundColor(plat::Color::withWhite(0, 0));
        plat::ViewAnimation::commitAnimations();
        cover->setFrame({ 0, 0, width, 40 });
    }
    if (tableView()) {
        // Undoes the freeze set in textEditorShouldBeginEditing.
        tableView()->setAllowsSelection(true);
        tableView()->setScrollEnabled(true);
    }
}

void FdSuggestionListViewController::loadView()
{
    FdBaseViewController::loadView();
    if (m_forum && m_forum->currentTopic())
        navigationItem()->setTitle(m_forum->currentTopic()->prompt());
    const double width = FdClientConfig::getScreenWidth();
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Plain);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setContentInset({});
    table->setSectionHeaderHeight(0);
    table->setSectionFooterHeight(0);
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    table->setTableFooterView(std::make_shared<plat::View>(plat::Rect { 0, 0, width, 0 }));
    addShadowSeparatorToTableView(*table);

    // The header is 40 points tall with search and 0 without. The holder's tag is how the editor
    // callbacks find it again as the cover.
    auto header = std::make_shared<plat::View>(plat::Rect { 0, 0, width, supportsSearch() ? 40.0 : 0.0 });
    header->setBackgroundColor(plat::Color::clearColor());
    if (supportsSearch()) {
        auto holder = std::make_shared<plat::View>(plat::Rect { 0, 0, width, 40 });
        holder->setTag(kSearchHeaderTag);
        holder->setBackgroundColor(plat::Color::whiteColor());
        m_textEditor = std::make_shared<FdTextEditor>(plat::Rect { 0, 0, width, 40 });
        m_textEditor->setDelegate(std::weak_ptr<FdTextEditorDelegate>(as<FdTextEditorDelegate>()));
        // A one-line editor whose return key reads Go and stays enabled even when empty, which is
        // why textEditorShouldReturn must handle an empty query.
        m_textEditor->traits().autocorrectionType = plat::AutocorrectionType::Yes;
        m_textEditor->setMinNumberOfLines(1);
        m_textEditor->setMaxNumberOfLines(1);
        m_textEditor->setAutoresizesToText(false);
        m_textEditor->traits().returnKeyType = plat::ReturnKeyType::Go;
        m_textEditor->traits().enablesReturnKeyAutomatically = false;
        m_textEditor->setPlaceholder(m_forum ? m_forum->example() : std::nullopt);
        holder->addSubview(m_textEditor);
        header->addSubview(holder);
    }
    table->setTableHeaderView(header);

    // Each kind gets one closure that adds its subviews and one that fills them for a row. The
    // kind names must match those that cellForRowAtIndexPath picks.
    registerCellKind(
        "Suggestion",
        [width](Cell& cell, const plat::IndexPath& indexPath) {
            auto button = std::make_shared<FdSuggestionButton>(indexPath.row);
            button->setFrame({ 0, 0, width, kRowHeight });
            button->setTag(kSuggestionButtonTag);
            cell.contentView()->addSubview(button);
            cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        },
        [this](Cell& cell, const plat::IndexPath& indexPath) {
            auto button = std::dynamic_pointer_cast<FdSuggestionButton>(cell.contentView()->viewWithTag(kSuggestionButtonTag));
            // The row goes through ideaForRow, so in search mode row n shows idea n - 1.
            auto idea = ideaForRow(indexPath.row);
            if (!button || !idea)
                return;
            button->setZebraColorFromIndex(indexPath.row);
            button->showSuggestion(idea, indexPath.row);
        });
    registerCellKind(
        "Load",
        [width](Cell& cell, const plat::IndexPath& indexPath) {
            auto stripe = std::make_shared<FdCellViewWithIndex>(indexPath.row);
            stripe->setZebraColorFromIndex(indexPath.row);
            cell.contentView()->addSubview(stripe);
            auto label = std::make_shared<plat::Label>(plat::Rect { 0, 26, width, 20 });
            label->setText(fdLocalized("Load more ideas..."));
            label->setTextColor(FdStyleSheet::styleSheet()->primaryTextColor());
            label->setBackgroundColor(plat::Color::clearColor());
            label->setFont(plat::Font::boldSystemFont(18));
            label->setTextAlignment(plat::TextAlignment::Center);
            cell.addSubview(label);
            // This plain background view is what the fill step colours, alternating by row parity.
            cell.setBackgroundView(std::make_shared<plat::View>(cell.bounds()));
        },
        [](Cell& cell, const plat::IndexPath& indexPath) {
            if (cell.backgroundView())
                cell.backgroundView()->setBackgroundColor(FdStyleSheet::zebraBgColor(indexPath.row % 2 == 0));
        });
    registerCellKind(
        "Add",
        [](Cell& cell, const plat::IndexPath& indexPath) {
            auto stripe = std::make_shared<FdCellViewWithIndex>(indexPath.row);
            stripe->setFrame(cell.contentView()->bounds());
            cell.contentView()->addSubview(stripe);
            cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
            auto sheet = FdStyleSheet::styleSheet();
            // Only fonts, colours and the fixed lead and quote strings are set here; addRowLayout
            // supplies the query text and all frames.
            stripe->addSubview(addRowLabel(AddLeadTag, fdLocalized("Add") + " \"", sheet->primaryTextColor()));
            stripe->addSubview(addRowLabel(AddTextTag, "", sheet->linkTextColor()));
            stripe->addSubview(addRowLabel(AddCloseTag, "\"", sheet->primaryTextColor()));
            cell.setBackgroundView(std::make_shared<plat::View>(cell.bounds()));
        },
        [this](Cell& cell, const plat::IndexPath& indexPath) {
            addRowLayout(cell, indexPath.row);
        });

    setTableView(table);
    setView(table);
}

void FdSuggestionListViewController::reloadTableData()
{
    auto shared = topic();
    // Rebuilds from the topic's cache as resetList does, but leaves the search flag as it is. It
    // runs when the poller posts a topic-suggestions update.
    m_suggestions = shared && shared->suggestions() ? *shared->suggestions() : FdSuggestions {};
    if (tableView())
        tableView()->reloadData();
}

void FdSuggestionListViewController::viewWillAppear(bool animated)
{
    FdBaseViewController::viewWillAppear(animated);
    if (m_forum) {
        auto shared = topic();
        // A topic marked stale drops the list, so populateSuggestions below fetches again from
        // page 1.
        if (shared && shared->suggestionsNeedReload())
            m_suggestions.reset();
        if (!m_suggestions)
            populateSuggestions();
        FdStreamPoller& poller = FdStreamPoller::instance();
        // Starts the shared poller only when its timer is not already running, and stamps now as
        // the last poll time.
        if (!poller.timerIsRunning()) {
            poller.startTimer();
            poller.setLastPollTime(plat::Date::now());
        }
    }
    if (tableView())
        tableView()->reloadData();
    auto weak = weakSelf<FdSuggestionListViewController>();
    // Assigning replaces any observer left from an earlier appearance. viewWillDisappear resets
    // it, so updates reload the table only while the screen is shown.
    m_updatesObserver = plat::ScopedObserver(
        plat::NotificationCenter::defaultCenter().addObserver(FdStreamPoller::kTopicSuggestionsUpdated, [weak](const plat::Notification&) {
            if (auto self = weak.lock())
                self->reloadTableData();
        }));
}

void FdSuggestionListViewController::viewWillDisappear(bool animated)
{
    FdBaseViewController::viewWillDisappear(animated);
    m_updatesObserver.reset();
}
