/*
 * Builds two feedback screens: an about screen and an article viewer. The about screen lays out a
 * scroll view by hand, stacking a logo, a heading, a description, a table of version info and an
 * inline link line, each placed from the bottom edge of the view above it. The article screen
 * renders its article into a web view as a generated HTML page when the view loads; with no
 * article the web view stays blank.
 */
#include "src/feedback/screens/FdConnectScreens.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/WebView.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"
#include "src/widgets/WkStringCategory.hpp"

#include <cmath>

namespace {

// True only on tablet-class devices; it selects wider margins, a shorter description box and
// style-sheet backgrounds.
bool isPad() { return plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Pad; }

// Shared look for the about screen's text: header color from the style sheet, transparent
// background and a light shadow one point below the glyphs.
std::shared_ptr<plat::Label> aboutLabel(const plat::Rect& frame, const std::string& text, const plat::Font& font)
{
    auto label = std::make_shared<plat::Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(FdStyleSheet::styleSheet()->tableViewHeaderColor());
    label->setBackgroundColor(plat::Color::clearColor());
    label->setShadowColor(plat::Color::withWhite(1, 0.8));
    label->setShadowOffset({ 0, 1 });
    return label;
}

}

void FdInfoViewController::openGithub() { plat::Application::sharedApplication().openURL(kDownloadAddress); }

std::shared_ptr<plat::TableViewCell> FdInfoViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    return createCellForIdentifier("Version", table, indexPath, plat::TableViewCell::Style::Value1, false);
}

void FdInfoViewController::loadView()
{
    FdBaseViewController::loadView();
    registerCellKind("Version", {}, [](plat::TableViewCell& cell, const plat::IndexPath&) {
        cell.textLabel()->setText(fdLocalized("Version"));
        cell.detailTextLabel()->setText(std::string("1.0"));
    });
    navigationItem()->setTitle(std::string("About Ideawell"));
    const plat::Rect frame = contentFrame();
    const double width = frame.width();
    // Horizontal inset for the heading, the description and the link line; the labels span the
    // width minus both insets.
    const double margin = isPad() ? 53 : 18;
    auto scroll = std::make_shared<plat::ScrollView>(frame);
    scroll->setAutoresizesSubviews(true);
    scroll->setBackgroundColor(fdGroupTableBackgroundColor());

    auto logo = std::make_shared<plat::ImageView>(fdImageNamed("uv_logo.png"));
    logo->setCenter({ width / 2, 40 });
    logo->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin);
    scroll->addSubview(logo);

    auto heading = aboutLabel({ margin, 70, width - 2 * margin, 24 }, fdLocalized("Feedback and Helpdesk Software"), plat::Font::boldSystemFont(17));
    heading->setAutoresizingMask(plat::View::FlexibleWidth);
    scroll->addSubview(heading);

    const bool landscape = plat::isLandscape(plat::Application::sharedApplication().statusBarOrientation());
    // The description box grows as the screen narrows so the wrapped text fits: 38 on tablets, 54
    // for a phone in landscape, 70 for a phone in portrait.
    const double bodyHeight = isPad() ? 38 : landscape ? 54
                                                       : 70;
    auto body = aboutLabel({ margin, heading->frame().maxY() + 8, width - 2 * margin, bodyHeight },
        fdLocalized("Ideawell creates simple feedback and help desk software. Our insight and support platforms enable businesses to "
                    "understand and engage with customers with ease."),
        plat::Font::systemFont(14));
    body->setNumberOfLines(5);
    body->setAutoresizingMask(plat::View::FlexibleWidth);
    scroll->addSubview(body);

    // Scrolling is off so the 100-point table moves with the outer scroll view instead of
    // scrolling its own rows.
    auto table = std::make_shared<plat::TableView>(plat::Rect { 0, body->frame().maxY() + 8, width, 100 }, plat::TableView::Style::Grouped);
    table->setScrollEnabled(false);
    table->setAutoresizingMask(plat::View::FlexibleWidth);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    scroll->addSubview(table);
    setTableView(table);

    // The link line starts 5 below the table, truncated to a whole point; the lead text width is
    // truncated too, so the button that follows starts on a whole-point x.
    const double lineY = std::trunc(table->frame().maxY() + 5);
    const std::string lead = fdLocalized("You can download the SDK on ");
    const double leadWidth = std::trunc(plat::sizeWithFont(lead, plat::Font::systemFont(14)).width);
    scroll->addSubview(aboutLabel({ margin, lineY, leadWidth, 20 }, lead, plat::Font::systemFont(14)));
    const double linkWidth = plat::sizeWithFont("GitHub", plat::Font::boldSystemFont(14)).width;
    // The button sits right after the lead text and is as wide as its bold title, so the lead, the
    // link and the trailing period read as one sentence.
    auto link = std::make_shared<plat::Button>(plat::Rect { margin + leadWidth, lineY, linkWidth, 20 });
    link->setTitle(std::string("GitHub"), plat::Control::Normal);
    link->titleLabel()->setFont(plat::Font::boldSystemFont(14));
    link->setTitleColor(FdStyleSheet::styleSheet()->tableViewHeaderColor(), plat::Control::Normal);
    auto weak = weakSelf<FdInfoViewController>();
    // Holds the controller weakly so the button does not keep it alive; a tap after the controller
    // is gone does nothing.
    link->addTarget([weak](plat::Control&, const plat::Event*) {
        if (auto self = weak.lock())
            self->openGithub();
    },
        plat::Control::TouchUpInside);
    scroll->addSubview(link);
    auto stop = aboutLabel({ margin + leadWidth + linkWidth, lineY, 20, 20 }, ".", plat::Font::systemFont(14));
    scroll->addSubview(stop);
    // Width 0 leaves horizontal scrolling off; the height ends 10 below the trailing period so the
    // whole stack can scroll into view.
    scroll->setContentSize({ 0, stop->frame().maxY() + 10 });

    // On tablets the grouped-table background gives way to the style sheet color; clearing the
    // table's background view lets that color show through.
    if (isPad()) {
        scroll->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
        table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
        table->setBackgroundView(nullptr);
    }
    setView(scroll);
}

FdArticleViewController::FdArticleViewController(std::shared_ptr<FdArticle> article)
    : m_article(std::move(article))
{
}

std::string FdArticleViewController::pageHTML(const FdArticle& article)
{
    // A missing question or answer becomes empty text. The question is HTML-escaped into a
    // heading, while the answer is inserted unescaped as markup.
    return std::string("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"") + kArticleStylesheetAddress
        + "\"/></head><body class=\"typeset\" style=\"font-family: sans-serif; margin: 1em\"><h3>"
        + WkCategory::escapeHTML(article.question().value_or("")) + "</h3>" + article.answerHTML().value_or("") + "</body></html>";
}

void FdArticleViewController::loadView()
{
    FdBaseViewController::loadView();
    hideExitButton();
    m_webView = std::make_shared<plat::WebView>(contentFrame());
    setView(m_webView);
    // With no article the web view is left empty; the page loads with no base URL.
    if (m_article)
        m_webView->loadHTMLString(pageHTML(*m_article), std::nullopt);
}
