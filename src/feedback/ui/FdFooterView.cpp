/*
 * Provides two views: a footer placed under a screen's table, holding its own grouped table with a
 * sign-in or profile row and a credit line with an info button, and a full-window loading overlay.
 * The footer must be made through footerViewForController, since build registers it with its inner
 * table through shared_from_this and so needs an owning shared pointer first. Its rows read the
 * session at each reload, so owners call reloadFooter when sign-in state may have changed; taps
 * push sign-in, profile or info screens from the shared screen makers on the controller given at
 * construction. The overlay is added to the key window by show and taken off by hide.
 */
#include "src/feedback/ui/FdFooterView.hpp"

#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/Window.hpp"
#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

using plat::Color;
using plat::Rect;

namespace {
// Wider than this counts as a pad-sized screen.
constexpr double kPhoneWidthLimit = 480;
}

// build must follow construction: shared_from_this is only usable once a shared pointer owns the
// footer.
std::shared_ptr<FdFooterView> FdFooterView::footerViewForController(plat::ViewController* controller)
{
    auto footer = std::make_shared<FdFooterView>(controller);
    footer->build();
    return footer;
}

// The frame spans the screen width at kHeight; the subviews wait for build.
FdFooterView::FdFooterView(plat::ViewController* controller)
    : View(Rect { 0, 0, FdClientConfig::getScreenWidth(), kHeight })
    , m_controller(controller)
{
}

void FdFooterView::build()
{
    const double width = FdClientConfig::getScreenWidth();
    auto self = std::static_pointer_cast<FdFooterView>(shared_from_this());

    m_tableView = std::make_shared<plat::TableView>(bounds(), plat::TableView::Style::Grouped);
    // Scrolling is off, so the inner table sits as a fixed block.
    m_tableView->setScrollEnabled(false);
    m_tableView->setDelegate(std::static_pointer_cast<plat::TableViewDelegate>(self));
    m_tableView->setDataSource(std::static_pointer_cast<plat::TableViewDataSource>(self));
    m_tableView->setSectionHeaderHeight(10);
    m_tableView->setSectionFooterHeight(8);
    m_tableView->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    m_tableView->setBackgroundView(nullptr);

    auto tableFooter = std::make_shared<plat::View>(Rect { 0, 0, width, 25 });
    // On a 320-wide screen the credit spans x 30 to 270.
    m_poweredByLabel = std::make_shared<plat::Label>(Rect { 30, 8, width - 80, 16 });
    m_poweredByLabel->setText(fdLocalized("Feedback powered by Ideawell"));
    m_poweredByLabel->setFont(plat::Font::systemFont(14));
    m_poweredByLabel->setTextColor(FdStyleSheet::styleSheet()->tableViewHeaderColor());
    m_poweredByLabel->setBackgroundColor(Color::clearColor());
    m_poweredByLabel->setTextAlignment(plat::TextAlignment::Center);
    tableFooter->addSubview(m_poweredByLabel);

    m_infoButton = plat::Button::create(plat::Button::Type::InfoDark);
    // On a 320-wide screen the info button's centre is at x 270, the credit line's right end.
    m_infoButton->setCenter({ width * 0.5 + 110, 14 });
    m_infoButton->addTarget([this](plat::Control&, const plat::Event*) { infoButtonTapped(); }, plat::Control::TouchUpInside);
    tableFooter->addSubview(m_infoButton);
    m_tableView->setTableFooterView(tableFooter);

    addSubview(m_tableView);
}

// Re-runs cellForRowAtIndexPath, so the row shows the current sign-in state.
void FdFooterView::reloadFooter() { m_tableView->reloadData(); }

void FdFooterView::infoButtonTapped()
{
    auto& makers = FdScreenMakers::shared();
    // Does nothing when no info maker is registered.
    if (makers.info)
        fdPushScreen(m_controller, makers.info());
}

std::shared_ptr<plat::TableViewCell> FdFooterView::cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&)
{
    // A fresh cell on every call, not reused, and the index path is ignored, so any row asked for
    // is the same sign-in or profile row.
    auto cell = std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, std::nullopt);
    cell->setSelectionStyle(plat::TableViewCell::SelectionStyle::Blue);
    cell->setAccessoryType(plat::TableViewCell::AccessoryType::DisclosureIndicator);

    FdSession& session = FdSession::currentSession();
    auto user = std::dynamic_pointer_cast<FdUser>(session.user());
    // A session that is logged out, or whose user is not an FdUser, gets the sign-in row.
    if (!session.loggedIn() || !user) {
        cell->textLabel()->setText(fdLocalized("Sign in"));
        cell->textLabel()->setTextAlignment(plat::TextAlignment::Left);
        return cell;
    }

    cell->textLabel()->setText(fdLocalized("My profile"));
    const double width = FdClientConfig::getScreenWidth();
    // The name box starts at x 100: a 320-wide screen gives 320 - 130 - 20 = 170, a 768-wide one
    // 768 - 130 - 90 = 548.
    const double gap = width > kPhoneWidthLimit ? 90 : 20;
    const double boxWidth = width - 130 - gap;
    auto container = std::make_shared<plat::View>(Rect { 100, 13, boxWidth, 18 });
    auto name = std::make_shared<plat::Label>(Rect { 0, 0, boxWidth, 18 });
    name->setText(user->nameOrAnonymous());
    name->setTextColor(FdStyleSheet::styleSheet()->signedInUserTextColor());
    name->setTextAlignment(plat::TextAlignment::Right);
    name->setFont(plat::Font::systemFont(14));
    name->setBackgroundColor(Color::clearColor());
    container->addSubview(name);
    if (user->hasUnconfirmedEmail()) {
        // The warning stands where the name's box used to end.
        Rect frame = name->frame();
        // An 18-point icon takes the right end of the box, and the name shrinks by 23, 18 plus a
        // 5-point gap: in a 170 box the icon spans 152 to 170 and the name 0 to 147.
        auto warning = std::make_shared<plat::ImageView>(Rect { frame.x() + frame.width() - 18, 0, 18, 18 });
        warning->setImage(fdImageNamed("uv_alert.png"));
        name->setFrame({ frame.x(), frame.y(), frame.width() - 23, frame.height() });
        container->addSubview(warning);
    }
    cell->contentView()->addSubview(container);
    return cell;
}

void FdFooterView::didSelectRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    FdSession& session = FdSession::currentSession();
    auto& makers = FdScreenMakers::shared();
    std::shared_ptr<plat::ViewController> screen;
    // Same test as the cell, so the tap matches the row on display.
    if (auto user = std::dynamic_pointer_cast<FdUser>(session.user()); session.loggedIn() && user) {
        if (makers.profileForUser)
            screen = makers.profileForUser(user);
    } else if (makers.signIn) {
        screen = makers.signIn();
    }
    // screen stays null when the matching maker is not registered.
    fdPushScreen(m_controller, std::move(screen));
}

// The overlay.

std::shared_ptr<FdActivityIndicator> FdActivityIndicator::activityIndicator()
{
    return std::make_shared<FdActivityIndicator>(fdLocalized("Loading..."));
}

std::shared_ptr<FdActivityIndicator> FdActivityIndicator::activityIndicatorWithText(const std::string& text)
{
    return std::make_shared<FdActivityIndicator>(text);
}

namespace {
Rect keyWindowBounds()
{
    // Falls back to the main screen's bounds when there is no key window yet.
    if (auto window = plat::Application::sharedApplication().keyWindow())
        return window->bounds();
    return plat::Screen::mainScreen().bounds();
}
}

FdActivityIndicator::FdActivityIndicator(const std::string& text)
    : View(keyWindowBounds())
    , m_text(text)
{
    // A 40% black layer dims everything under the overlay.
    auto overlay = std::make_shared<plat::View>(bounds());
    overlay->setBackgroundColor(Color::blackColor());
    overlay->setAlpha(0.4);
    addSubview(overlay);

    // A rounded kBoxSize square centred on the overlay, with the spinner at its middle.
    m_box = std::make_shared<plat::View>(Rect { 0, 0, kBoxSize, kBoxSize });
    m_box->setBackgroundColor(Color::blackColor());
    m_box->setAlpha(0.9);
    m_box->layer()->setCornerRadius(10);
    m_box->setCenter(overlay->center());
    addSubview(m_box);

    m_activityIndicatorView = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorView::Style::White);
    m_activityIndicatorView->setCenter({ kBoxSize / 2, kBoxSize / 2 });
    m_box->addSubview(m_activityIndicatorView);
}

void FdActivityIndicator::show()
{
    auto window = plat::Application::sharedApplication().keyWindow();
    // Without a key window nothing is added and the spinner does not start.
    if (!window)
        return;
    window->addSubview(shared_from_this());
    m_activityIndicatorView->startAnimating();
}

void FdActivityIndicator::hide()
{
    // Stops the spinner and detaches the overlay whether or not show attached it.
    m_activityIndicatorView->stopAnimating();
    removeFromSuperview();
}
