#pragma once

// src/feedback/screens: the feedback client's screens, each built on this
// base. Start here.

// The base of every feedback screen: the navigation item with its Close
// button, leaving the client, the content frame, the activity overlay, the
// alerts and the wording of failed requests, the cell factory, the keyboard
// insets, the rotation lock, the sign-in prompt and the vote label.

#include "platform/core/Error.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/ViewController.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace plat {
class BarButtonItem;
class Label;
class TableView;
class TextField;
struct IndexPath;
}
class FdActivityIndicator;

class FdBaseViewController : public plat::ViewController {
public:
    FdBaseViewController();
    ~FdBaseViewController() override;
    std::string className() const override { return "FdBaseViewController"; }

    // Leaves the client: poller stopped, image cache emptied, the usage
    // report sent, the stack dismissed, the Ideawell delegate told.
    void dismissIdeawell();

    plat::Rect contentFrameWithNavBar(bool withNavigationBar);
    plat::Rect contentFrame() { return contentFrameWithNavBar(true); }

    // The first text given stays with the indicator.
    void showActivityIndicatorWithText(const std::string& text);
    void showActivityIndicator();
    void hideActivityIndicator();

    void setVoteLabelTextAndColorForVotesRemaining(int votesRemaining, plat::Label& label);

    // The text is shown as given.
    void alertError(const std::string& text);
    void alertSuccess(const std::string& text);
    // The default failure path of every request.
    virtual void didReceiveError(const plat::Error& error);
    // What didReceiveError shows for `error` when the network is there.
    static std::string errorText(const plat::Error& error);

    virtual std::string backButtonTitle() const;
    void initNavigationItem();
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    void removeBackgroundFromCell(plat::TableViewCell& cell);
    void addHighlightToCell(plat::TableViewCell& cell);
    void addShadowSeparatorToTableView(plat::TableView& tableView);

    // The cell factory: a screen names each kind of cell it shows and how a
    // new cell of that kind is set up once and made ready for a row each time.
    using CellHook = std::function<void(plat::TableViewCell&, const plat::IndexPath&)>;
    void registerCellKind(const std::string& kind, CellHook init, CellHook customize);
    std::shared_ptr<plat::TableViewCell> createCellForIdentifier(const std::string& kind, plat::TableView& tableView,
        const plat::IndexPath& indexPath, plat::TableViewCell::Style style, bool selectable);

    void registerForKeyboardNotifications();
    void keyboardDidShow(const plat::Notification& notification);
    void keyboardDidHide(const plat::Notification& notification);
    int keyboardHeight() const { return m_kbHeight; }

    void hideExitButton();
    void showExitButton();
    void promptUserToSignIn();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;

    const std::shared_ptr<plat::BarButtonItem>& exitButton() const { return m_exitButton; }
    const std::shared_ptr<plat::TableView>& tableView() const { return m_tableView; }
    void setTableView(std::shared_ptr<plat::TableView> tableView) { m_tableView = std::move(tableView); }
    const std::shared_ptr<FdActivityIndicator>& activityIndicator() const { return m_activityIndicator; }
    bool needsReload() const { return m_needsReload; }
    void setNeedsReload(bool needsReload) { m_needsReload = needsReload; }
    // Reloads the table once after something below marked this screen.
    void reloadTableIfNeeded();

    // This screen as one of the request delegates it implements; the
    // request keeps the screen alive until it answers.
    template<typename Delegate>
    std::shared_ptr<Delegate> as()
    {
        return std::shared_ptr<Delegate>(shared_from_this(), dynamic_cast<Delegate*>(this));
    }
    // The screen's own shared pointer, typed.
    template<typename Screen>
    std::weak_ptr<Screen> weakSelf()
    {
        return std::weak_ptr<Screen>(std::static_pointer_cast<Screen>(shared_from_this()));
    }

protected:
    void pushScreen(std::shared_ptr<plat::ViewController> screen);

private:
    struct CellHooks {
        CellHook init;
        CellHook customize;
    };
    std::shared_ptr<plat::BarButtonItem> m_exitButton;
    std::shared_ptr<plat::TableView> m_tableView;
    std::shared_ptr<FdActivityIndicator> m_activityIndicator;
    std::map<std::string, CellHooks, std::less<>> m_cellKinds;
    std::vector<plat::ScopedObserver> m_observers;
    int m_kbHeight { 0 };
    bool m_needsReload { false };
};

// The grey of grouped tables.
plat::Color fdGroupTableBackgroundColor();
// Labels a form row that holds a text field beside its label. The label is
// the grouped rows' 17-point bold: the fields are placed to leave it room,
// which the plain rows' larger default would fill.
void fdSetFieldRowLabel(plat::TableViewCell& cell, const std::string& text);
// Puts a form row's text field `x` points in, reaching to the row's right
// edge and widening with the row: a tap right of the label lands in it.
void fdAddFieldToRow(plat::TableViewCell& cell, const std::shared_ptr<plat::TextField>& field, double x, double y, double height);
// Puts the caret in the text field of the row at `indexPath`, so a tap on
// the row's label edits it too; answers whether the row has one.
bool fdFocusFieldInRow(plat::TableView& table, const plat::IndexPath& indexPath);
