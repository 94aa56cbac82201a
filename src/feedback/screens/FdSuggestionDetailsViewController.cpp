/*
 * Shows one suggestion as a grouped table. A header holds a chicklet, the title and the category.
 * Section 0 is voting, section 1 is the body text, section 2 holds the status, comments and flag
 * rows, and any later section shows the creator. Cell kinds are registered in the constructor: one
 * lambda adds views and another, where given, finds them again by tag and fills in current state.
 * A vote changes the local count at once and records a PendingVote, which didVoteForSuggestion
 * settles and didReceiveError undoes. FdResponseViewController shows the suggestion's response
 * text under a status-coloured strip.
 */
#include "src/feedback/screens/FdSuggestionScreens.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SegmentedControl.hpp"
#include "platform/ui/TableView.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/ui/FdBadges.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

#include <cctype>
#include <cmath>

namespace {

using Cell = plat::TableViewCell;
// This only caps the measured height, so any realistic text fits.
constexpr double kTextHeightLimit = 10000;

// Absent or empty text measures as zero. Callers use that to collapse the body row to height 0.
plat::Size measured(const std::optional<std::string>& text, const plat::Font& font, double width)
{
    if (!text || text->empty())
        return {};
    return plat::sizeWithFontConstrainedToSize(*text, font, { width, kTextHeightLimit });
}

// Returns null when there is no client config or no forum.
std::shared_ptr<FdTopic> currentTopic()
{
    const auto& config = FdSession::currentSession().clientConfig();
    return config && config->forum() ? config->forum()->currentTopic() : nullptr;
}

std::shared_ptr<FdUser> signedInUser() { return std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user()); }

// Only these two statuses close voting. A missing status leaves voting open.
bool votingClosed(const FdSuggestion& idea) { return idea.status() == "completed" || idea.status() == "declined"; }

std::shared_ptr<plat::Label> backdrop(const plat::Rect& frame)
{
    auto label = std::make_shared<plat::Label>(frame);
    label->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    return label;
}

std::shared_ptr<plat::Label> plainLabel(const plat::Rect& frame, const plat::Font& font, const plat::Color& color)
{
    auto label = std::make_shared<plat::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(plat::Color::clearColor());
    return label;
}

// Each word's first letter upper case; the rest as it was.
std::string capitalizedWords(std::string text)
{
    bool wordStart = true;
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (wordStart)
            c = static_cast<char>(std::toupper(u));
        // A letter directly after whitespace starts a word. For example, "status: under review"
        // becomes "Status: Under Review".
        wordStart = std::isspace(u) != 0;
    }
    return text;
}

// Only the first "%d" and the first "%@" are replaced. For example, "%d %@" with 2 and "votes
// have" gives "2 votes have". Leaving out word removes the "%@".
std::string filled(std::string format, std::int64_t count, const std::string& word = {})
{
    if (auto at = format.find("%d"); at != std::string::npos)
        format.replace(at, 2, std::to_string(count));
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, word);
    return format;
}

}

FdSuggestionDetailsViewController::FdSuggestionDetailsViewController(std::shared_ptr<FdSuggestion> suggestion)
    : m_suggestion(std::move(suggestion))
{
    registerCellKind(
        "Vote",
        [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            cell.setSelectionStyle(Cell::SelectionStyle::None);
            const double width = FdClientConfig::getScreenWidth();
            const double m = margin();
            // The backdrop starts at minus the margin, so it covers the full screen width behind
            // the inset cell.
            cell.contentView()->addSubview(backdrop({ -m, 0, width, 72 }));
            const double w = width - 2 * m;
            // Closed voting shows a message in place of the control and the label. Because the
            // tagged views are never made, the second lambda finds nothing to update.
            if (votingClosed(*m_suggestion)) {
                auto closed = std::make_shared<plat::Label>(plat::Rect { 0, 10, w, 44 });
                closed->setTag(VotingClosedTag);
                closed->setNumberOfLines(2);
                closed->setOpaque(true);
                closed->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
                closed->setTextAlignment(plat::TextAlignment::Center);
                closed->setFont(plat::Font::systemFont(14));
                closed->setTextColor(FdStyleSheet::styleSheet()->linkTextColor());
                const std::int64_t votes = m_suggestion->votesFor();
                // For example, a count of 1 selects "vote has" and any other count selects "votes
                // have".
                closed->setText(filled(fdLocalized("Voting for this suggestion is now closed and your %d %@ been returned to you"), votes,
                    fdLocalized(votes == 1 ? "vote has" : "votes have")));
                cell.contentView()->addSubview(closed);
                return;
            }
            // The segment index equals the number of votes, from 0 to 3.
            auto control = std::make_shared<plat::SegmentedControl>(std::vector<std::string> {
                fdLocalized("0 votes"), fdLocalized("1 vote"), fdLocalized("2 votes"), fdLocalized("3 votes") });
            control->setFrame({ 0, 0, w, 44 });
            control->setTag(VoteControlTag);
            auto weak = weakSelf<FdSuggestionDetailsViewController>();
            control->addTarget([weak](plat::Control& sender, const plat::Event*) {
                if (auto self = weak.lock())
                    self->voteSegmentChanged(static_cast<plat::SegmentedControl&>(sender));
            },
                plat::Control::ValueChanged);
            cell.contentView()->addSubview(control);
            auto label = std::make_shared<plat::Label>(plat::Rect { 0, 49, w, 17 });
            label->setTag(VoteLabelTag);
            label->setOpaque(true);
            label->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
            label->setNumberOfLines(0);
            label->setTextAlignment(plat::TextAlignment::Center);
            label->setFont(plat::Font::systemFont(12));
            cell.contentView()->addSubview(label);
        },
        [this](Cell& cell, const plat::IndexPath&) {
            auto control = std::dynamic_pointer_cast<plat::SegmentedControl>(cell.viewWithTag(VoteControlTag));
            auto label = std::dynamic_pointer_cast<plat::Label>(cell.viewWithTag(VoteLabelTag));
            // When signed out, the label is hidden. The control is left as built, and tapping it
            // leads to the sign-in prompt in voteSegmentChanged.
            if (!signedInUser()) {
                if (label)
                    label->setHidden(true);
                return;
            }
            if (control) {
                const std::int64_t votesFor = m_suggestion->votesFor();
                auto topic = currentTopic();
                const std::int64_t remaining = topic ? topic->votesRemaining() : 0;
                control->setSelectedSegmentIndex(int(votesFor));
                // A segment is enabled when the extra votes it needs fit in those remaining. For
                // example, with votesFor 1 and 1 remaining, segments 0 to 2 are enabled and
                // segment 3 (which needs 2) is not. Lower counts are always enabled.
                for (std::size_t i = 0; i < 4; ++i)
                    control->setEnabledForSegmentAtIndex(std::int64_t(i) - votesFor <= remaining, i);
            }
            if (label) {
                label->setHidden(false);
                setVoteLabelTextAndColorForLabel(*label);
            }
        });
    registerCellKind("Body",
        [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            const double width = FdClientConfig::getScreenWidth();
            const double m = margin();
            const plat::Size size = textSize();
            // The backdrop is the text height plus 10, truncated, and 0 when there is no text.
            // This matches heightForRowAtIndexPath for section 1.
            cell.contentView()->addSubview(backdrop({ -m, 0, width, size.height > 0 ? std::trunc(size.height + 10) : 0 }));
            auto text = plainLabel({ 0, -3, width - 2 * m, size.height }, plat::Font::systemFont(13), FdStyleSheet::styleSheet()->primaryTextColor());
            text->setText(m_suggestion->text().value_or(""));
            text->setLineBreakMode(plat::LineBreakMode::WordWrap);
            text->setNumberOfLines(0);
            cell.contentView()->addSubview(text);
        },
        {});
    registerCellKind("Status", {}, [this](Cell& cell, const plat::IndexPath&) {
        // A missing status shows the localized "N/A". The whole line is then capitalized word by
        // word: "Status: planned" becomes "Status: Planned".
        cell.textLabel()->setText(capitalizedWords(filled(fdLocalized("Status: %@"), 0, m_suggestion->status().value_or(fdLocalized("N/A")))));
        // Only a suggestion with a response text gets a tappable status row.
        // didSelectRowAtIndexPath opens the response only in that case.
        if (m_suggestion->responseText()) {
            cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        } else {
            cell.setAccessoryType(Cell::AccessoryType::None);
            cell.setSelectionStyle(Cell::SelectionStyle::None);
        }
    });
    registerCellKind("Comments", {}, [this](Cell& cell, const plat::IndexPath&) {
        const std::int64_t count = m_suggestion->commentsCount();
        // The singular form is used only for exactly one comment.
        cell.textLabel()->setText(filled(fdLocalized(count == 1 ? "%d Comment" : "%d Comments"), count));
        cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        cell.setSelectionStyle(Cell::SelectionStyle::Blue);
    });
    registerCellKind("Flag", {}, [](Cell& cell, const plat::IndexPath&) { cell.textLabel()->setText(fdLocalized("Flag as inappropriate")); });
    registerCellKind("Creator",
        [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            auto sheet = FdStyleSheet::styleSheet();
            const double width = FdClientConfig::getScreenWidth();
            cell.contentView()->addSubview(backdrop({ 0, 0, width - 20, 75 }));
            auto createdBy = plainLabel({ 0, 13, 100, 16 }, plat::Font::boldSystemFont(13), sheet->labelTextColor());
            createdBy->setTextAlignment(plat::TextAlignment::Right);
            createdBy->setText(fdLocalized("Created by"));
            cell.contentView()->addSubview(createdBy);
            // The creator button links to the creator's profile and sits to the right of the
            // right-aligned "Created by" caption.
            cell.contentView()->addSubview(FdUserButton::buttonWithUserId(m_suggestion->creatorId(), m_suggestion->creatorName().value_or(""),
                this, { 110, 13 }, 205, plat::Font::boldSystemFont(13), sheet->linkTextColor()));
            auto postDate = plainLabel({ 0, 43, 100, 13 }, plat::Font::boldSystemFont(13), sheet->labelTextColor());
            postDate->setTextAlignment(plat::TextAlignment::Right);
            postDate->setText(fdLocalized("Post date"));
            cell.contentView()->addSubview(postDate);
            auto date = plainLabel({ 110, 43, 205, 14 }, plat::Font::systemFont(13), sheet->primaryTextColor());
            date->setText(postDateString());
            cell.contentView()->addSubview(date);
        },
        {});
}

std::string FdSuggestionDetailsViewController::backButtonTitle() const { return fdLocalized("Idea"); }

// Screens wider than 480 get a 45-point side margin, and others get 10.
double FdSuggestionDetailsViewController::margin() const { return FdClientConfig::getScreenWidth() > 480 ? 45 : 10; }

plat::Size FdSuggestionDetailsViewController::titleSize() const
{
    // The title wraps in the screen width less 85, the space to the right of the chicklet.
    return measured(m_suggestion->title(), plat::Font::boldSystemFont(18), FdClientConfig::getScreenWidth() - 85);
}

plat::Size FdSuggestionDetailsViewController::textSize() const
{
    return measured(m_suggestion->text(), plat::Font::systemFont(13), FdClientConfig::getScreenWidth() - 20);
}

std::string FdSuggestionDetailsViewController::postDateString() const
{
    // The formatter is static, so it is made once and shared by every instance. A suggestion with
    // no creation date shows an empty string.
    static plat::DateFormatter formatter("MMMM dd, yyyy");
    return m_suggestion->createdAt() ? formatter.stringFromDate(*m_suggestion->createdAt()) : std::string();
}

void FdSuggestionDetailsViewController::setVoteLabelTextAndColorForLabel(plat::Label& label)
{
    auto topic = currentTopic();
    // Without a current topic, the label is given 0 votes remaining.
    setVoteLabelTextAndColorForVotesRemaining(topic ? int(topic->votesRemaining()) : 0, label);
}

std::shared_ptr<plat::SegmentedControl> FdSuggestionDetailsViewController::voteControl()
{
    // Returns null before the view is loaded. After that the control is found by its tag anywhere
    // under the view.
    return isViewLoaded() ? std::dynamic_pointer_cast<plat::SegmentedControl>(view()->viewWithTag(VoteControlTag)) : nullptr;
}

std::shared_ptr<plat::Label> FdSuggestionDetailsViewController::voteLabel()
{
    return isViewLoaded() ? std::dynamic_pointer_cast<plat::Label>(view()->viewWithTag(VoteLabelTag)) : nullptr;
}

// When signed out, the selection is cleared and the user is asked to sign in. Picking the current
// count or clearing the selection does nothing. Dropping to 0 from 1 or more withdraws support,
// and rising from 0 adds support and tracks a "v" interaction. Moves between nonzero counts, such
// as 2 to 3, touch neither list. The new count is set locally before the request is sent.
void FdSuggestionDetailsViewController::voteSegmentChanged(plat::SegmentedControl& control)
{
    auto user = signedInUser();
    if (!user) {
        control.setSelectedSegmentIndex(-1);
        promptUserToSignIn();
        return;
    }
    const int votes = control.selectedSegmentIndex();
    const std::int64_t before = m_suggestion->votesFor();
    if (votes == before || votes < 0)
        return;
    showActivityIndicator();
    // The pending record keeps the count from before the vote and which list change was made, so
    // an error can reverse exactly that change.
    PendingVote pending { before, false, false };
    if (votes == 0 && before >= 1) {
        user->didWithdrawSupportForSuggestion(m_suggestion);
        pending.withdrew = true;
    } else if (before == 0) {
        FdSession::currentSession().trackInteraction("v");
        user->didSupportSuggestion(m_suggestion);
        pending.supported = true;
    }
    m_pendingVote = pending;
    m_suggestion->setVotesFor(votes);
    m_suggestion->vote(votes, as<FdSuggestion::Delegate>());
}

void FdSuggestionDetailsViewController::updateChicklet()
{
    if (!isViewLoaded())
        return;
    // The chicklet is found by tag, so nothing happens if it is not in the view.
    if (auto chicklet = std::dynamic_pointer_cast<FdSuggestionChickletView>(view()->viewWithTag(ChickletTag)))
        chicklet->updateWithSuggestion(*m_suggestion, m_suggestion->status() ? 2 : 3);
}

void FdSuggestionDetailsViewController::didVoteForSuggestion(const std::shared_ptr<FdSuggestion>& suggestion)
{
    // Clearing the pending vote first means a later error can no longer undo this vote.
    m_pendingVote.reset();
    if (!suggestion) {
        // Taken, but nothing came back to show: the idea keeps the vote as set.
        hideActivityIndicator();
        return;
    }
    plat::log("Voted for suggestion: " + suggestion->description());
    // The topic takes its remaining-vote count from the returned suggestion and is marked to
    // reload its suggestion list.
    if (auto topic = currentTopic()) {
        topic->setVotesRemaining(suggestion->votesRemaining());
        topic->setSuggestionsNeedReload(true);
    }
    // The returned suggestion replaces the one held here, so the chicklet and the label read the
    // server's values.
    m_suggestion = suggestion;
    updateChicklet();
    if (auto label = voteLabel())
        setVoteLabelTextAndColorForLabel(*label);
    hideActivityIndicator();
}

void FdSuggestionDetailsViewController::didReceiveError(const plat::Error& error)
{
    // A vote that did not go through leaves the idea, the control and the
    // user's lists as they were before it.
    if (m_pendingVote) {
        // The record is copied and then cleared, so this undo runs once even if more errors
        // follow.
        const PendingVote pending = *m_pendingVote;
        m_pendingVote.reset();
        m_suggestion->setVotesFor(pending.votesFor);
        if (auto control = voteControl())
            control->setSelectedSegmentIndex(int(pending.votesFor));
        if (auto user = signedInUser()) {
            if (pending.supported)
                user->didWithdrawSupportForSuggestion(m_suggestion);
            if (pending.withdrew)
                user->didSupportSuggestion(m_suggestion);
        }
    }
    FdBaseViewController::didReceiveError(error);
}

void FdSuggestionDetailsViewController::promptForFlag()
{
    auto alert = std::make_shared<plat::AlertView>(fdLocalized("Flag Idea?"), fdLocalized("Are you sure you want to flag this idea as inappropriate?"),
        std::weak_ptr<plat::AlertViewDelegate>(as<plat::AlertViewDelegate>()), fdLocalized("Cancel"), std::vector<std::string> { fdLocalized("Flag") });
    alert->show();
}

// Any button other than cancel flags the idea, with the reason "inappropriate".
void FdSuggestionDetailsViewController::alertViewClickedButtonAtIndex(plat::AlertView& alert, int index)
{
    if (index == alert.cancelButtonIndex())
        return;
    showActivityIndicator();
    m_suggestion->flag("inappropriate", as<FdSuggestion::Delegate>());
}

void FdSuggestionDetailsViewController::didFlagSuggestion(const std::shared_ptr<FdSuggestion>&)
{
    hideActivityIndicator();
    alertSuccess(fdLocalized("You have successfully flagged this idea as inappropriate."));
}

// In section 2, rows past 2 are clamped to the Flag kind. Section 3 and beyond all use the Creator
// kind.
std::shared_ptr<plat::TableViewCell> FdSuggestionDetailsViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    switch (indexPath.section) {
    case 0:
        return createCellForIdentifier("Vote", table, indexPath, Cell::Style::Default, !signedInUser());
    case 1:
        return createCellForIdentifier("Body", table, indexPath, Cell::Style::Default, false);
    case 2: {
        static const char* const kinds[] = { "Status", "Comments", "Flag" };
        return createCellForIdentifier(kinds[std::min(indexPath.row, 2)], table, indexPath, Cell::Style::Default, true);
    }
    default:
        return createCellForIdentifier("Creator", table, indexPath, Cell::Style::Default, false);
    }
}

// These heights match the views the cell kinds build. The body row uses the measured text plus 10,
// or 0 when there is no text, the same as its backdrop.
std::optional<double> FdSuggestionDetailsViewController::heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    switch (indexPath.section) {
    case 0:
        return 73;
    case 1: {
        const double height = textSize().height;
        return height > 0 ? height + 10 : 0;
    }
    case 2:
        return 44;
    default:
        return 71;
    }
}

// The row is deselected first in every case. Only section 2 rows lead anywhere: the response (when
// there is one), the comment list, or the flag prompt.
void FdSuggestionDetailsViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 2)
        return;
    if (indexPath.row == 0) {
        if (m_suggestion->responseText())
            pushScreen(std::make_shared<FdResponseViewController>(m_suggestion));
    } else if (indexPath.row == 1) {
        pushScreen(std::make_shared<FdCommentListViewController>(m_suggestion));
    } else if (indexPath.row == 2) {
        promptForFlag();
    }
}

void FdSuggestionDetailsViewController::loadView()
{
    FdBaseViewController::loadView();
    navigationItem()->setTitle(m_suggestion->title());
    const double width = FdClientConfig::getScreenWidth();
    auto table = std::make_shared<plat::TableView>(plat::Rect { 0, 0, width, FdClientConfig::getScreenHeight() - 44 }, plat::TableView::Style::Grouped);
    table->setSectionHeaderHeight(0);
    table->setSectionFooterHeight(0);
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));

    const plat::Size title = titleSize();
    // The header is at least 90 tall, else the title height plus 50, truncated. For example, a
    // title 66 tall gives 116, and one 20 tall gives 90.
    const double headerHeight = std::max(90.0, std::trunc(title.height + 50));
    auto header = std::make_shared<plat::View>(plat::Rect { 0, 0, width, headerHeight });
    header->setBackgroundColor(plat::Color::clearColor());
    header->addSubview(backdrop({ 0, 0, width, headerHeight }));
    // Here the offsets depend on the device idiom. The chicklet sits at the margin, and the title
    // starts 65 points to its right on phone and 75 on pad.
    const bool pad = plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Pad;
    const double m = pad ? 45 : 10;
    auto chicklet = FdSuggestionChickletView::suggestionChickletViewWithOrigin({ m, 20 });
    chicklet->setTag(ChickletTag);
    header->addSubview(chicklet);
    const double x = pad ? m + 75 : m + 65;
    auto titleLabel = plainLabel({ x, 20, title.width, title.height }, plat::Font::boldSystemFont(18), FdStyleSheet::styleSheet()->primaryTextColor());
    titleLabel->setText(m_suggestion->title().value_or(""));
    titleLabel->setNumberOfLines(0);
    header->addSubview(titleLabel);
    // The category line sits 10 points under the title. sizeToFit then shrinks it to its text.
    auto category = plainLabel({ x, title.height + 30, title.width, 11 }, plat::Font::boldSystemFont(11), FdStyleSheet::styleSheet()->secondaryTextColor());
    category->setLineBreakMode(plat::LineBreakMode::TailTruncation);
    category->setNumberOfLines(1);
    category->setText(m_suggestion->categoryString().value_or(""));
    category->sizeToFit();
    header->addSubview(category);
    table->setTableHeaderView(header);
    setTableView(table);
    setView(table);
}

// Every appearance rebuilds the rows, so the vote row reads the current topic's remaining votes
// and sign-in state.
void FdSuggestionDetailsViewController::viewWillAppear(bool animated)
{
    if (tableView())
        tableView()->reloadData();
    updateChicklet();
    FdBaseViewController::viewWillAppear(animated);
}

FdResponseViewController::FdResponseViewController(std::shared_ptr<FdSuggestion> suggestion)
    : m_suggestion(std::move(suggestion))
{
}

// The measuring width of 240 matches the response label's width.
plat::Size FdResponseViewController::textSize() const { return measured(m_suggestion->responseText(), plat::Font::systemFont(13), 240); }

// An 8-point strip in the status colour runs along the top, with a scroll view below it. The
// responder's chicklet sits at (10, 10), and the name button and the text start at x 70.
void FdResponseViewController::loadView()
{
    FdBaseViewController::loadView();
    navigationItem()->setTitle(m_suggestion->status());
    const plat::Rect frame = contentFrame();
    auto container = std::make_shared<plat::View>(frame);
    auto strip = std::make_shared<plat::View>(plat::Rect { 0, 0, frame.width(), 8 });
    strip->setAutoresizingMask(plat::View::FlexibleWidth);
    // A suggestion with no status colour leaves the strip clear.
    strip->setBackgroundColor(m_suggestion->statusColor().value_or(plat::Color::clearColor()));
    container->addSubview(strip);
    auto scroll = std::make_shared<plat::ScrollView>(plat::Rect { 0, 8, frame.width(), frame.height() - 8 });
    scroll->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    scroll->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    container->addSubview(scroll);
    scroll->addSubview(FdUserChickletView::userChickletViewWithOrigin({ 10, 10 }, this, 2, m_suggestion->responseUserId(),
        m_suggestion->responseUserName(), m_suggestion->responseUserAvatarUrl(), true, 0));
    scroll->addSubview(FdUserButton::buttonWithUserId(m_suggestion->responseUserId(), m_suggestion->responseUserName().value_or(""), this,
        { 70, 10 }, 240, plat::Font::boldSystemFont(13), FdStyleSheet::styleSheet()->tableViewHeaderColor()));
    const plat::Size size = textSize();
    auto text = plainLabel({ 70, 28, 240, size.height }, plat::Font::systemFont(13), FdStyleSheet::styleSheet()->primaryTextColor());
    text->setLineBreakMode(plat::LineBreakMode::WordWrap);
    text->setNumberOfLines(0);
    text->setText(m_suggestion->responseText().value_or(""));
    scroll->addSubview(text);
    // The content height is the text height plus its 28-point top offset, so scrolling reaches the
    // end of the text.
    scroll->setContentSize({ frame.width(), size.height + 28 });
    setView(container);
}
