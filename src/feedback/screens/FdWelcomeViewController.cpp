/*
 * Builds the welcome screen as a grouped table whose sections follow the session's client
 * configuration: a first section of fixed rows to give feedback or contact support, an FAQ section
 * of top articles when tickets are enabled, and a last section of top ideas. Every table callback
 * re-reads the configuration through clientConfig, so the section and row arithmetic in the count,
 * header, cell and selection methods must stay in step with one another. loadView builds the table
 * and footer once; viewWillAppear then captures the forum, reloads the rows and refreshes the
 * footer before each showing.
 */
#include "src/feedback/screens/FdConnectScreens.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TableView.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"
#include "src/feedback/ui/FdFooterView.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

namespace {

using Cell = plat::TableViewCell;

// Fixed first-section row: the text is localized here, and the label may shrink down to 8-point
// type to fit a long translation on one line.
void setUpRowCell(Cell& cell, const char* text)
{
    cell.textLabel()->setText(fdLocalized(text));
    cell.textLabel()->setMinimumFontSize(8);
    cell.textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
}

// List row for an article or idea: the text is shown as given, not localized, in up to two bold
// 13-point lines beside the named icon.
void setUpListCell(Cell& cell, const std::string& text, const char* image)
{
    cell.textLabel()->setText(text);
    cell.textLabel()->setNumberOfLines(2);
    cell.textLabel()->setFont(plat::Font::boldSystemFont(13));
    cell.imageView()->setImage(fdImageNamed(image));
    cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
}

}

FdWelcomeViewController::FdWelcomeViewController()
{
    setTitle(fdLocalized("Welcome"));
    // The two fixed kinds ignore the index path and put their setup in the first callback; Article
    // and Suggestion put theirs in the second and look their item up by row.
    registerCellKind("Forum", [](Cell& cell, const plat::IndexPath&) { setUpRowCell(cell, "Give feedback"); }, {});
    registerCellKind("Support", [](Cell& cell, const plat::IndexPath&) { setUpRowCell(cell, "Contact support"); }, {});
    registerCellKind("Article", {}, [this](Cell& cell, const plat::IndexPath& indexPath) {
        const auto& articles = clientConfig()->topArticles();
        // A row at or past the list's end is left without text or icon instead of indexing out of
        // range.
        if (indexPath.row < int(articles.size()))
            setUpListCell(cell, articles[indexPath.row]->question().value_or(""), "uv_article.png");
    });
    registerCellKind("Suggestion", {}, [this](Cell& cell, const plat::IndexPath& indexPath) {
        const auto& ideas = clientConfig()->topSuggestions();
        if (indexPath.row < int(ideas.size()))
            setUpListCell(cell, ideas[indexPath.row]->title().value_or(""), "uv_idea.png");
    });
}

std::string FdWelcomeViewController::backButtonTitle() const { return fdLocalized("Welcome"); }

// Never returns null, and fetches the session's configuration on every call, so a configuration
// that arrives later shows up on the next reload; the fallback is built once and shared.
std::shared_ptr<FdClientConfig> FdWelcomeViewController::clientConfig() const
{
    // A screen built before the configuration came shows nothing of it.
    static const auto none = std::make_shared<FdClientConfig>(plat::Value());
    const auto& config = FdSession::currentSession().clientConfig();
    return config ? config : none;
}

int FdWelcomeViewController::numberOfSectionsInTableView(plat::TableView&)
{
    auto config = clientConfig();
    // One section for the fixed rows, one more for FAQs when tickets are on, one more for ideas
    // when feedback is on: both on gives 3, tickets only 2, feedback only 2, neither 1.
    return (config->ticketsEnabled() ? 2 : 1) + (config->feedbackEnabled() ? 1 : 0);
}

int FdWelcomeViewController::numberOfRowsInSection(plat::TableView&, int section)
{
    auto config = clientConfig();
    // Section 0 holds one row per enabled feature, so with neither enabled it is empty.
    if (section == 0)
        return (config->feedbackEnabled() ? 1 : 0) + (config->ticketsEnabled() ? 1 : 0);
    // Section 1 is the FAQs only when tickets are on; otherwise section 1, like section 2, falls
    // through to the idea count.
    if (section == 1 && config->ticketsEnabled())
        return int(config->topArticles().size());
    return int(config->topSuggestions().size());
}

std::optional<std::string> FdWelcomeViewController::titleForHeaderInSection(plat::TableView&, int section)
{
    auto config = clientConfig();
    const bool tickets = config->ticketsEnabled();
    const bool feedback = config->feedbackEnabled();
    if (section == 0)
        return fdLocalized(tickets && feedback ? "Feedback & Support" : tickets ? "Support"
                                                                                : "Feedback");
    if (section == 1 && tickets)
        return fdLocalized("FAQs");
    // The ideas heading comes from the subdomain, or from a default-built subdomain when the
    // configuration has none.
    return config->subdomain() ? config->subdomain()->ideasHeading() : FdSubdomain(plat::Value()).ideasHeading();
}

std::shared_ptr<plat::TableViewCell> FdWelcomeViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    auto config = clientConfig();
    std::string kind;
    Cell::Style style = Cell::Style::Subtitle;
    if (indexPath.section == 0) {
        // With both features on, row 0 is Forum and row 1 Support; with only tickets on, row 0 is
        // Support.
        kind = indexPath.row == 0 && config->feedbackEnabled() ? "Forum" : "Support";
        style = Cell::Style::Default;
    } else if (indexPath.section == 1 && config->ticketsEnabled()) {
        kind = "Article";
    } else {
        kind = "Suggestion";
    }
    return createCellForIdentifier(kind, table, indexPath, style, true);
}

void FdWelcomeViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    // Deselects with animation at once, so the row does not stay highlighted.
    table.deselectRowAtIndexPath(indexPath, true);
    auto config = clientConfig();
    FdSession& session = FdSession::currentSession();
    if (indexPath.section == 0) {
        if (indexPath.row == 0 && config->feedbackEnabled()) {
            // m_forum is set in viewWillAppear and is null when the session had no configuration
            // then.
            pushScreen(std::make_shared<FdSuggestionListViewController>(m_forum));
        } else if (const auto& newTicket = FdScreenMakers::shared().newTicket) {
            pushScreen(newTicket());
        }
    } else if (indexPath.section == 1 && config->ticketsEnabled()) {
        const auto& articles = config->topArticles();
        if (indexPath.row >= int(articles.size()))
            return;
        const auto& article = articles[indexPath.row];
        // The interaction is recorded with the article's id before its screen is pushed.
        session.trackInteraction("cf", plat::Dictionary { { "id", plat::Value(article->articleId()) } });
        pushScreen(std::make_shared<FdArticleViewController>(article));
    } else {
        const auto& ideas = config->topSuggestions();
        if (indexPath.row >= int(ideas.size()))
            return;
        const auto& idea = ideas[indexPath.row];
        session.trackInteraction("ci", plat::Dictionary { { "id", plat::Value(idea->suggestionId()) } });
        pushScreen(std::make_shared<FdSuggestionDetailsViewController>(idea));
    }
}

void FdWelcomeViewController::loadView()
{
    FdBaseViewController::loadView();
    navigationItem()->setHidesBackButton(true, false);
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Grouped);
    // The table holds the controller only through weak pointers, so it does not keep its own
    // controller alive.
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setSectionHeaderHeight(0);
    table->setSectionFooterHeight(0);
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    // The footer gets this controller so its rows push their screens on this screen's navigation.
    m_footer = FdFooterView::footerViewForController(this);
    table->setTableFooterView(m_footer);
    setView(table);
    setTableView(table);
}

void FdWelcomeViewController::viewWillAppear(bool animated)
{
    FdBaseViewController::viewWillAppear(animated);
    const auto& config = FdSession::currentSession().clientConfig();
    // Refreshed on each appearance, so the forum follows a configuration that arrived after
    // construction.
    m_forum = config ? config->forum() : nullptr;
    if (needsReload() && m_footer)
        m_footer->reloadFooter();
    // reloadData re-runs the section, row and cell callbacks against the current configuration.
    if (tableView())
        tableView()->reloadData();
    if (m_footer)
        m_footer->reloadFooter();
}
