/*
 * Declares the settings page controller, which serves as its own table data source, table delegate
 * and text field delegate. The page named by file is read in viewDidLoad, so the reader and table
 * are null before then. m_firstResponder is shared state: the text field callbacks set and clear
 * it, viewWillAppear and viewWillDisappear clear it, and the keyboard handlers read it to choose
 * between growing and resetting the bottom inset. The controller must be owned by a shared_ptr,
 * since viewDidLoad and cellForRowAtIndexPath call shared_from_this.
 */
#pragma once

// src/camera/settings: the settings screens built from the pages of
// resources/Settings.bundle. Start here, then InAppSettingsReader.hpp.

#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "platform/ui/ViewController.hpp"
#include "src/camera/settings/InAppSettingsReader.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class Control;
}

class FdConfig;

// The in-application settings screen: a grouped table of one settings page,
// pushed lists for multiple choices and pushed pages for child panes, and a
// "Support" button that opens the feedback client.
class InAppSettingsViewController : public plat::ViewController, public plat::TableViewDataSource, public plat::TableViewDelegate, public plat::TextFieldDelegate {
public:
    // Info.plist keys of the feedback service's API key and secret.
    static constexpr const char* kFeedbackKeyInfoKey = "IdeawellAPIKey";
    static constexpr const char* kFeedbackSecretInfoKey = "IdeawellAPISecret";
    // Duration of the inset animation run by the keyboard handlers.
    static constexpr double kKeyboardAnimationDuration = 0.3;

    // A page name; none means "Root".
    explicit InAppSettingsViewController(std::optional<std::string> file = std::nullopt);
    ~InAppSettingsViewController() override;
    std::string className() const override { return "InAppSettingsViewController"; }

    const std::optional<std::string>& file() const { return m_file; }
    const std::shared_ptr<plat::TableView>& settingsTableView() const { return m_settingsTableView; }
    plat::Control* firstResponder() const { return m_firstResponder; }
    const std::shared_ptr<InAppSettingsReader>& settingsReader() const { return m_settingsReader; }
    const std::shared_ptr<FdConfig>& config() const { return m_config; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    // Puts a "Support" button on the right of the navigation bar that calls loadIdeawell.
    void addDoneButton();
    void loadIdeawell();
    void dismissModalView();
    void registerForKeyboardNotifications();
    void keyboardWillShow(const plat::Notification& notification);
    void keyboardWillHide(const plat::Notification& notification);

    // Throws std::out_of_range for an index outside the page.
    const InAppSettingsSpecifier& settingAtIndexPath(const plat::IndexPath& indexPath) const;

    int numberOfSectionsInTableView(plat::TableView&) override;
    std::optional<std::string> titleForHeaderInSection(plat::TableView&, int section) override;
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath) override;
    // Footers take no height.
    std::optional<double> heightForFooterInSection(plat::TableView&, int) override { return 0.0; }
    std::optional<plat::IndexPath> willSelectRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath) override;

    void textFieldDidBeginEditing(plat::TextField& textField) override;
    bool textFieldShouldReturn(plat::TextField& textField) override;

private:
    void animateInsets(double bottom);

    std::optional<std::string> m_file;
    std::shared_ptr<plat::TableView> m_settingsTableView;
    // Non-owning; points to the text field currently being edited, or is null.
    plat::Control* m_firstResponder { nullptr };
    // Null until viewDidLoad.
    std::shared_ptr<InAppSettingsReader> m_settingsReader;
    std::shared_ptr<FdConfig> m_config;
    // Keep the keyboard show and hide subscriptions made by registerForKeyboardNotifications.
    plat::ScopedObserver m_keyboardWillShow;
    plat::ScopedObserver m_keyboardWillHide;
};
