/*
 * Implements the behaviour shared by every feedback screen, plus three free helpers for form rows.
 * Screens register cell kinds, and createCellForIdentifier then reuses or builds a cell and runs
 * that kind's hooks. Request failures flow into didReceiveError, which hides the activity overlay
 * and words an alert from the error's userInfo. Keyboard observers are added each time the screen
 * appears and dropped each time it disappears; while active they set the table's bottom inset. The
 * Close button exists only in a modal session and leads to dismissIdeawell, which shuts down the
 * shared poller, image cache and session reporting before dismissing.
 */
#include "src/feedback/screens/FdBaseViewController.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "src/feedback/FdBaseModel.hpp"
#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/FdImageCache.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdStreamPoller.hpp"
#include "src/feedback/Ideawell.hpp"
#include "src/feedback/ui/FdFooterView.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

#include <algorithm>
#include <cctype>

plat::Color fdGroupTableBackgroundColor() { return plat::Color::withRed(0.773, 0.800, 0.831); }

void fdSetFieldRowLabel(plat::TableViewCell& cell, const std::string& text)
{
    cell.textLabel()->setFont(plat::Font::boldSystemFont(17));
    cell.textLabel()->setText(text);
}

void fdAddFieldToRow(plat::TableViewCell& cell, const std::shared_ptr<plat::TextField>& field, double x, double y, double height)
{
    constexpr double kRightMargin = 10;
    const auto& content = cell.contentView();
    // The width is the content width minus x minus the margin, never below zero. A 300-point row
    // with x 110 gives a 180-point field.
    field->setFrame({ x, y, std::max(0.0, content->bounds().width() - x - kRightMargin), height });
    // A flexible width keeps the 10-point right margin when the row resizes.
    field->setAutoresizingMask(plat::View::FlexibleWidth);
    content->addSubview(field);
}

bool fdFocusFieldInRow(plat::TableView& table, const plat::IndexPath& indexPath)
{
    auto cell = table.cellForRowAtIndexPath(indexPath);
    // There is nothing to focus when the table gives no cell for the row.
    if (!cell)
        return false;
    for (const auto& view : cell->contentView()->subviews()) {
        // The first enabled, visible text field among the content subviews wins. Disabled or
        // hidden fields are passed over, and the row stays selected when there is none.
        if (auto field = std::dynamic_pointer_cast<plat::TextField>(view); field && field->isEnabled() && !field->isHidden()) {
            table.deselectRowAtIndexPath(indexPath, false);
            field->becomeFirstResponder();
            return true;
        }
    }
    return false;
}

FdBaseViewController::FdBaseViewController() = default;
FdBaseViewController::~FdBaseViewController() = default;

void FdBaseViewController::dismissIdeawell()
{
    FdStreamPoller& poller = FdStreamPoller::instance();
    // The timer is stopped only when it is running.
    if (poller.timerIsRunning())
        poller.stopTimer();
    FdImageCache::sharedInstance().flush();
    FdSession::currentSession().flushInteractions();
    dismissModalViewControllerAnimated(true);
    // The delegate is told last, after the modal dismissal has been started.
    if (IdeawellDelegate* delegate = Ideawell::delegate())
        delegate->userVoiceWasDismissed();
}

plat::Rect FdBaseViewController::contentFrameWithNavBar(bool withNavigationBar)
{
    plat::Rect bar;
    // The bar rectangle stays empty when the flag is false or there is no navigation controller,
    // so the frame then starts at y 0 with the full application height.
    if (withNavigationBar) {
        if (auto* navigation = navigationController())
            bar = navigation->navigationBar()->frame();
    }
    plat::Rect application = plat::Screen::mainScreen().applicationFrame();
    // A bar at y 20 with height 44 in a 320×460 application frame gives {0, 64, 320, 416}.
    return { 0, bar.y() + bar.height(), application.width(), application.height() - bar.height() };
}

void FdBaseViewController::showActivityIndicatorWithText(const std::string& text)
{
    // The indicator is created once and reused. A later plain showActivityIndicator call shows the
    // indicator that already carries text.
    if (!m_activityIndicator)
        m_activityIndicator = FdActivityIndicator::activityIndicatorWithText(text);
    m_activityIndicator->show();
}

void FdBaseViewController::showActivityIndicator()
{
    if (!m_activityIndicator)
        m_activityIndicator = FdActivityIndicator::activityIndicator();
    m_activityIndicator->show();
}

void FdBaseViewController::hideActivityIndicator()
{
    // Hiding before any indicator exists does nothing.
    if (m_activityIndicator)
        m_activityIndicator->hide();
}

void FdBaseViewController::setVoteLabelTextAndColorForVotesRemaining(int votesRemaining, plat::Label& label)
{
    auto sheet = FdStyleSheet::styleSheet();
    // Only this branch sets the font. The other two keep whatever font the label already has,
    // including bold 14 left over from this branch.
    if (!FdSession::currentSession().user()) {
        label.setFont(plat::Font::boldSystemFont(14));
        label.setText(fdLocalized("You will need to sign in to vote."));
        label.setTextColor(sheet->alertTextColor());
    } else if (votesRemaining == 0) {
        label.setText(fdLocalized("Sorry, you have no more votes remaining in this forum."));
        label.setTextColor(sheet->alertTextColor());
    } else {
        // The placeholders are replaced by hand, each at its first occurrence. Three votes give
        // "You have 3 votes remaining in this forum". A translation that lacks a placeholder keeps
        // the rest of its text.
        std::string text = fdLocalized("You have %d %@ remaining in this forum");
        std::string word = fdLocalized(votesRemaining == 1 ? "vote" : "votes");
        if (auto at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(votesRemaining));
        if (auto at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, word);
        label.setText(text);
        label.setTextColor(sheet->linkTextColor());
    }
}

namespace {

void showAlert(const std::string& title, const std::string& text)
{
    // The title is localized here but the text is not, and no delegate is attached.
    auto alert = std::make_shared<plat::AlertView>(fdLocalized(title), text, std::weak_ptr<plat::AlertViewDelegate>(), fdLocalized("OK"));
    alert->show();
}

// "email_address" reads "Email Address"; "display_name" is the user name.
std::string fieldLabel(const std::string& key)
{
    if (key == "display_name")
        return fdLocalized("User name");
    std::string label = key;
    bool wordStart = true;
    for (char& c : label) {
        if (c == '_')
            c = ' ';
        unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        // A new word starts after every space, whether it came from an underscore or not, so
        // "EMAIL_address" also reads "Email Address".
        wordStart = c == ' ';
    }
    return label;
}

// A list of messages reads as its texts joined by a comma.
std::string fieldText(const plat::Value& value)
{
    if (auto text = value.stringValue())
        return *text;
    if (const plat::Array* list = value.arrayIf()) {
        std::string joined;
        for (const plat::Value& each : *list)
            joined += (joined.empty() ? "" : ", ") + fieldText(each);
        return joined;
    }
    // Values that are neither text nor a list fall back to the platform's description of the
    // value.
    return plat::describe(value);
}

}

void FdBaseViewController::alertError(const std::string& text) { showAlert("Error", text); }
void FdBaseViewController::alertSuccess(const std::string& text) { showAlert("Success", text); }

std::string FdBaseViewController::errorText(const plat::Error& error)
{
    std::string text;
    // Each key overwrites text, so only the last key in keys() order that is not skipped decides
    // the message.
    for (const std::string& key : error.userInfo.keys()) {
        if (key == "message" || key == "type")
            continue;
        const std::string value = fieldText(error.userInfo.get(key));
        // A "title" entry is shown alone. Any other key is prefixed by its label: {email_address:
        // ["is taken"]} gives "Email Address is taken".
        text = key == "title" ? value : fieldLabel(key) + " " + value;
    }
    return text.empty() ? fdLocalized("Sorry, there was an error in the application.") : text;
}

void FdBaseViewController::didReceiveError(const plat::Error& error)
{
    // The overlay is hidden on every failure path, before either alert.
    hideActivityIndicator();
    // The connectivity test comes first, so a missing network shows the network message instead of
    // any fields the error carries.
    if (!FdNetworkUtils::hasInternetAccess() || isConnectionError(error)) {
        alertError(fdLocalized("There appears to be a problem with your network connection, please check your connectivity and try again."));
        return;
    }
    alertError(errorText(error));
}

std::string FdBaseViewController::backButtonTitle() const { return fdLocalized("Back"); }

void FdBaseViewController::initNavigationItem()
{
    const auto& item = navigationItem();
    item->setTitle(fdLocalized("Feedback"));
    item->setBackBarButtonItem(std::make_shared<plat::BarButtonItem>(backButtonTitle(), plat::BarButtonItem::Style::Plain));
    if (FdSession::currentSession().isModal()) {
        // The button holds the screen weakly, so the navigation item does not keep the screen
        // alive. Keeping it in m_exitButton lets showExitButton restore it after hideExitButton.
        auto weak = weakSelf<FdBaseViewController>();
        m_exitButton = std::make_shared<plat::BarButtonItem>(fdLocalized("Close"), plat::BarButtonItem::Style::Plain, [weak](auto&) {
            if (auto self = weak.lock())
                self->dismissIdeawell();
        });
        item->setRightBarButtonItem(m_exitButton);
    }
}

bool FdBaseViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    // Rotation is allowed to exactly one orientation, the configured one, compared as an integer.
    return static_cast<int>(orientation) == FdClientConfig::getOrientation();
}

void FdBaseViewController::removeBackgroundFromCell(plat::TableViewCell& cell)
{
    // A zero-sized clear background view replaces the grouped style's default, and the cell colour
    // is cleared as well.
    auto background = std::make_shared<plat::View>(plat::Rect {});
    background->setBackgroundColor(plat::Color::clearColor());
    cell.setBackgroundView(background);
    cell.setBackgroundColor(plat::Color::clearColor());
}

void FdBaseViewController::addHighlightToCell(plat::TableViewCell& cell)
{
    // A 1-point line across the configured screen width, at the top of the content view.
    auto highlight = std::make_shared<plat::View>(plat::Rect { 0, 0, FdClientConfig::getScreenWidth(), 1 });
    highlight->setOpaque(true);
    highlight->setBackgroundColor(FdStyleSheet::topSeparatorColor());
    cell.contentView()->addSubview(highlight);
}

void FdBaseViewController::addShadowSeparatorToTableView(plat::TableView& tableView)
{
    tableView.setSeparatorStyle(plat::TableViewCell::SeparatorStyle::SingleLine);
    tableView.setSeparatorColor(FdStyleSheet::bottomSeparatorColor());
}

void FdBaseViewController::registerCellKind(const std::string& kind, CellHook init, CellHook customize)
{
    // Registering a kind again replaces both of its hooks.
    m_cellKinds[kind] = { std::move(init), std::move(customize) };
}

std::shared_ptr<plat::TableViewCell> FdBaseViewController::createCellForIdentifier(const std::string& kind, plat::TableView& tableView,
    const plat::IndexPath& indexPath, plat::TableViewCell::Style style, bool selectable)
{
    auto hooks = m_cellKinds.find(kind);
    auto cell = tableView.dequeueReusableCellWithIdentifier(kind);
    // Only a new cell gets the selection style and the init hook; a reused cell keeps what it was
    // given when it was first built.
    if (!cell) {
        cell = std::make_shared<plat::TableViewCell>(style, kind);
        cell->setSelectionStyle(selectable ? plat::TableViewCell::SelectionStyle::Blue : plat::TableViewCell::SelectionStyle::None);
        if (hooks != m_cellKinds.end() && hooks->second.init)
            hooks->second.init(*cell, indexPath);
    }
    // customize runs on every cell returned, whether new or reused, so per-row content belongs
    // there. A kind with no registration gives a plain cell.
    if (hooks != m_cellKinds.end() && hooks->second.customize)
        hooks->second.customize(*cell, indexPath);
    return cell;
}

void FdBaseViewController::registerForKeyboardNotifications()
{
    auto weak = weakSelf<FdBaseViewController>();
    auto& center = plat::NotificationCenter::defaultCenter();
    // Both observers capture the screen weakly and are stored in m_observers, which
    // viewDidDisappear clears. Because of that, registering on every appearance does not stack
    // duplicates.
    m_observers.emplace_back(center.addObserver(plat::Keyboard::kDidShowNotification, [weak](const plat::Notification& notification) {
        if (auto self = weak.lock())
            self->keyboardDidShow(notification);
    }));
    m_observers.emplace_back(center.addObserver(plat::Keyboard::kDidHideNotification, [weak](const plat::Notification& notification) {
        if (auto self = weak.lock())
            self->keyboardDidHide(notification);
    }));
}

void FdBaseViewController::keyboardDidShow(const plat::Notification& notification)
{
    // The frame is read from the begin-frame key and converted from window coordinates into this
    // view only once the view is loaded.
    plat::Rect frame = plat::Keyboard::frameFromUserInfo(notification.userInfo, plat::Keyboard::kFrameBeginUserInfoKey);
    if (isViewLoaded())
        frame = view()->convertRectFromView(frame, nullptr);
    m_kbHeight = static_cast<int>(frame.height());
    if (m_tableView) {
        // The bottom inset equals the keyboard height in whole points: a 216-point keyboard gives
        // an inset of 216.
        m_tableView->setContentInset({ 0, 0, double(m_kbHeight), 0 });
        m_tableView->setScrollIndicatorInsets({ 0, 0, double(m_kbHeight), 0 });
    }
}

void FdBaseViewController::keyboardDidHide(const plat::Notification&)
{
    if (m_tableView) {
        // Both insets go back to zero; m_kbHeight keeps the last shown height.
        m_tableView->setContentInset({});
        m_tableView->setScrollIndicatorInsets({});
    }
}

void FdBaseViewController::hideExitButton() { navigationItem()->setRightBarButtonItem(nullptr); }

void FdBaseViewController::showExitButton()
{
    if (m_exitButton)
        navigationItem()->setRightBarButtonItem(m_exitButton);
}

void FdBaseViewController::promptUserToSignIn()
{
    // Nothing happens when no sign-in screen maker is registered.
    if (const auto& signIn = FdScreenMakers::shared().signIn)
        pushScreen(signIn());
}

void FdBaseViewController::pushScreen(std::shared_ptr<plat::ViewController> screen) { fdPushScreen(this, std::move(screen)); }

// Only the navigation item is set up here.
void FdBaseViewController::loadView() { initNavigationItem(); }

void FdBaseViewController::viewWillAppear(bool)
{
    // The background view is removed only when the screen's view is itself a table view.
    if (auto table = std::dynamic_pointer_cast<plat::TableView>(view()))
        table->setBackgroundView(nullptr);
}

void FdBaseViewController::viewDidAppear(bool animated)
{
    // The base runs first, then observation starts for this appearance.
    plat::ViewController::viewDidAppear(animated);
    registerForKeyboardNotifications();
}

void FdBaseViewController::viewDidDisappear(bool animated)
{
    // Every observation of this screen ends here.
    m_observers.clear();
    plat::ViewController::viewDidDisappear(animated);
}

// The next show call builds a fresh indicator.
void FdBaseViewController::viewDidUnload() { m_activityIndicator.reset(); }

void FdBaseViewController::reloadTableIfNeeded()
{
    if (!m_needsReload)
        return;
    if (auto table = tableView())
        table->reloadData();
    // The flag is cleared even when there is no table, so a mark made before the table exists is
    // dropped.
    m_needsReload = false;
}
