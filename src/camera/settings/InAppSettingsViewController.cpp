/*
 * Drives one settings page. viewDidLoad builds the grouped table, reads the page through
 * InAppSettingsReader and sets up the feedback config and Support button. The table callbacks then
 * map sections and rows onto the reader's groups, build rows through the cell registry, and push a
 * list or a child page on selection. Text field callbacks record the editing field in
 * m_firstResponder, and the keyboard handlers use it to decide whether to grow or reset the
 * table's bottom inset.
 */
#include "src/camera/settings/InAppSettingsViewController.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/settings/InAppSettingsCellRegistry.hpp"
#include "src/camera/settings/InAppSettingsPSMultiValueSpecifierTable.hpp"
#include "src/camera/settings/InAppSettingsTableCell.hpp"
#include "src/feedback/FdConfig.hpp"
#include "src/feedback/Ideawell.hpp"

InAppSettingsViewController::InAppSettingsViewController(std::optional<std::string> file)
    : m_file(std::move(file))
{
}

InAppSettingsViewController::~InAppSettingsViewController() = default;

void InAppSettingsViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    // The table keeps only weak references, so the controller must itself be held by a shared_ptr.
    auto self = std::static_pointer_cast<InAppSettingsViewController>(shared_from_this());

    m_settingsTableView = std::make_shared<plat::TableView>(view()->bounds(), plat::TableView::Style::Grouped);
    m_settingsTableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    m_settingsTableView->setDataSource(std::weak_ptr<plat::TableViewDataSource>(self));
    m_settingsTableView->setDelegate(std::weak_ptr<plat::TableViewDelegate>(self));
    view()->addSubview(m_settingsTableView);

    // A title already set, as for child pages pushed by didSelectRowAtIndexPath, is kept.
    if (!title())
        setTitle(plat::Bundle::main().localizedString("Settings", ""));
    if (!m_file)
        m_file = "Root";
    // The page is read once, here; later reloads reuse it.
    m_settingsReader = std::make_shared<InAppSettingsReader>(*m_file);
    m_firstResponder = nullptr;
    registerForKeyboardNotifications();

    const auto& info = plat::Bundle::main();
    // A missing feedback host or Info.plist entry becomes an empty string.
    auto site = plat::ServiceHosts::sharedInstance().baseURL(plat::ServiceHosts::kFeedback);
    m_config = FdConfig::configWithSite(site ? site->absoluteString() : std::string(),
        info.objectForInfoDictionaryKey(kFeedbackKeyInfoKey).stringValue().value_or(""),
        info.objectForInfoDictionaryKey(kFeedbackSecretInfoKey).stringValue().value_or(""));
    addDoneButton();
}

void InAppSettingsViewController::addDoneButton()
{
    // Captured weakly so the button does not keep the controller alive; a tap after the controller
    // is gone does nothing.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto button = std::make_shared<plat::BarButtonItem>(std::string("Support"), plat::BarButtonItem::Style::Plain, [weakSelf](auto&&...) {
        if (auto self = std::static_pointer_cast<InAppSettingsViewController>(weakSelf.lock()))
            self->loadIdeawell();
    });
    navigationItem()->setRightBarButtonItem(button);
}

void InAppSettingsViewController::loadIdeawell()
{
    Ideawell::presentIdeawellInterfaceForParentViewController(*this, m_config);
}

void InAppSettingsViewController::dismissModalView()
{
    // Does nothing when the controller is not inside a navigation controller.
    if (auto* navigation = navigationController())
        navigation->dismissModalViewControllerAnimated(true);
}

void InAppSettingsViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // Clears any leftover keyboard insets and reloads, so values changed on a pushed page show on
    // return.
    m_firstResponder = nullptr;
    m_settingsTableView->setContentInset({});
    m_settingsTableView->setScrollIndicatorInsets({});
    m_settingsTableView->reloadData();
}

void InAppSettingsViewController::viewWillDisappear(bool animated)
{
    m_firstResponder = nullptr;
    plat::ViewController::viewWillDisappear(animated);
}

bool InAppSettingsViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    // Only landscape orientations rotate; keyboardWillShow measures against a 320-point height.
    return plat::isLandscape(orientation);
}

void InAppSettingsViewController::registerForKeyboardNotifications()
{
    auto& center = plat::NotificationCenter::defaultCenter();
    // The handlers capture this without ownership, and the observers are held in members that live
    // as long as the controller.
    m_keyboardWillShow = plat::ScopedObserver(center.addObserver(plat::Keyboard::kWillShowNotification,
        [this](const plat::Notification& notification) { keyboardWillShow(notification); }));
    m_keyboardWillHide = plat::ScopedObserver(center.addObserver(plat::Keyboard::kWillHideNotification,
        [this](const plat::Notification& notification) { keyboardWillHide(notification); }));
}

void InAppSettingsViewController::animateInsets(double bottom)
{
    auto table = m_settingsTableView;
    // The table is captured by shared_ptr so it outlives the animation block; only the bottom of
    // the content inset changes.
    plat::ViewAnimation::animate(kKeyboardAnimationDuration, 0, plat::ViewAnimation::BeginFromCurrentState, [table, bottom] {
        plat::EdgeInsets content = table->contentInset();
        content.bottom = bottom;
        table->setContentInset(content);
        plat::EdgeInsets indicators;
        indicators.bottom = bottom;
        table->setScrollIndicatorInsets(indicators);
    });
}

void InAppSettingsViewController::keyboardWillShow(const plat::Notification& notification)
{
    // The field starts editing before the keyboard rises, so the rows make
    // room for the keyboard while one of our fields is the responder.
    if (!m_firstResponder || !m_settingsTableView)
        return;
    // The inset is the keyboard height less the gap between the table's bottom and y 320. For
    // example, a table top of 0 and a height of 300 leave a 20-point gap, so a 162-point keyboard
    // gives an inset of 142.
    plat::Rect keyboard = plat::Keyboard::frameFromUserInfo(notification.userInfo, plat::Keyboard::kFrameEndUserInfoKey);
    plat::Rect table = m_settingsTableView->frame();
    double tableTop = m_settingsTableView->superview()
        ? m_settingsTableView->superview()->convertPointToView(table.origin, nullptr).y
        : table.y();
    animateInsets(keyboard.height() - (320 - (tableTop + table.height())));
}

void InAppSettingsViewController::keyboardWillHide(const plat::Notification&)
{
    // Resets only when no field is recorded; textFieldShouldReturn clears the record before
    // resigning, so this check passes.
    if (m_firstResponder || !m_settingsTableView)
        return;
    animateInsets(0);
}

const InAppSettingsSpecifier& InAppSettingsViewController::settingAtIndexPath(const plat::IndexPath& indexPath) const
{
    // at() throws std::out_of_range for a section or row outside the reader's groups.
    return m_settingsReader->settings().at(static_cast<std::size_t>(indexPath.section)).at(static_cast<std::size_t>(indexPath.row));
}

int InAppSettingsViewController::numberOfSectionsInTableView(plat::TableView&)
{
    // Zero sections until viewDidLoad has created the reader.
    return m_settingsReader ? static_cast<int>(m_settingsReader->headers().size()) : 0;
}

std::optional<std::string> InAppSettingsViewController::titleForHeaderInSection(plat::TableView&, int section)
{
    // The first header is empty when entries come before any group.
    return m_settingsReader->headers().at(static_cast<std::size_t>(section));
}

int InAppSettingsViewController::numberOfRowsInSection(plat::TableView&, int section)
{
    return static_cast<int>(m_settingsReader->settings().at(static_cast<std::size_t>(section)).size());
}

std::shared_ptr<plat::TableViewCell> InAppSettingsViewController::cellForRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath)
{
    const InAppSettingsSpecifier& setting = settingAtIndexPath(indexPath);
    std::string identifier = setting.cellName();
    // Types without a registered row class fall back to the plain base cell, whose setUIValues
    // does nothing.
    auto factory = InAppSettingsCellRegistry::factoryForName(identifier);
    if (!factory) {
        identifier = InAppSettingsTableCell::kClassName;
        factory = InAppSettingsCellRegistry::factoryForName(identifier);
    }
    // Reuse is keyed by class name. setupCell runs only for newly made cells, since it adds
    // subviews.
    auto cell = std::dynamic_pointer_cast<InAppSettingsTableCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = (*factory)(identifier);
        cell->setupCell();
    }
    // The setting must be assigned before setUIValues reads it.
    cell->setSetting(setting);
    cell->setValueDelegate(std::weak_ptr<plat::TextFieldDelegate>(std::static_pointer_cast<InAppSettingsViewController>(shared_from_this())));
    cell->setUIValues();
    return cell;
}

std::optional<plat::IndexPath> InAppSettingsViewController::willSelectRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<InAppSettingsTableCell>(tableView.cellForRowAtIndexPath(indexPath));
    if (!cell)
        return std::nullopt;
    // A text field row is never selected; tapping it only focuses its field.
    if (cell->setting().isType(InAppSettingsSpecifier::kTextField)) {
        if (auto* field = dynamic_cast<plat::TextField*>(cell->valueInput()))
            field->becomeFirstResponder();
        return std::nullopt;
    }
    if (!cell->canSelectCell())
        return std::nullopt;
    // Selecting another row ends text editing.
    if (auto* field = dynamic_cast<plat::TextField*>(m_firstResponder))
        field->resignFirstResponder();
    return indexPath;
}

void InAppSettingsViewController::didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    const InAppSettingsSpecifier& setting = settingAtIndexPath(indexPath);
    auto* navigation = navigationController();
    // Multi-value entries push their choice list, and child panes push a new page from their File.
    // Nothing is pushed outside a navigation controller.
    if (setting.isType(InAppSettingsSpecifier::kMultiValue)) {
        if (navigation)
            navigation->pushViewController(std::make_shared<InAppSettingsPSMultiValueSpecifierTable>(setting), true);
    } else if (setting.isType(InAppSettingsSpecifier::kChildPane)) {
        // A File that is not text gives an empty name, so the child reader loads an empty page.
        auto child = std::make_shared<InAppSettingsViewController>(setting.valueForKey("File").stringValue().value_or(""));
        child->setTitle(setting.localizedTitle());
        if (navigation)
            navigation->pushViewController(child, true);
    } else if (setting.isType(InAppSettingsSpecifier::kTitleValue)) {
        // A title-value row opens its InAppURL when that value is text.
        if (auto url = setting.valueForKey("InAppURL").stringValue())
            plat::Application::sharedApplication().openURL(*url);
    }
}

void InAppSettingsViewController::textFieldDidBeginEditing(plat::TextField& textField)
{
    // Recorded so keyboardWillShow will adjust the insets. The superview walk then finds the
    // enclosing cell and scrolls its row to the middle.
    m_firstResponder = &textField;
    for (plat::View* view = textField.superview(); view; view = view->superview()) {
        if (auto* cell = dynamic_cast<plat::TableViewCell*>(view)) {
            if (auto indexPath = m_settingsTableView->indexPathForCell(*cell))
                m_settingsTableView->scrollToRowAtIndexPath(*indexPath, plat::TableView::ScrollPosition::Middle, true);
            // Stops at the first cell found, even if the table has no index path for it.
            break;
        }
    }
}

bool InAppSettingsViewController::textFieldShouldReturn(plat::TextField& textField)
{
    // Cleared before resigning so keyboardWillHide resets the insets.
    m_firstResponder = nullptr;
    textField.resignFirstResponder();
    return true;
}
