#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewController.hpp"
#include "src/http/NetHTTPRequest.hpp"

#include <memory>
#include <vector>

// A screen that turns to every orientation.
class NetAutorotatingViewController : public plat::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation) override { return true; }
};

enum NetAuthenticationType : int {
    NetAuthenticationDialogServer = 0,
    NetAuthenticationDialogProxy = 1,
};

// The modal form that asks the person for a user name, a password and, for
// NTLM, a domain, when a request meets a challenge nothing else answers.
// One is shown at a time, presented from an invisible screen in the key
// window; other requests wait, and one answer goes to every waiting request
// that needs the same credentials (kind of challenge, host, port, scheme,
// realm). Everything here runs on the main thread.
class NetAuthenticationDialog : public NetAutorotatingViewController,
                                public plat::TableViewDataSource,
                                public plat::TableViewDelegate {
public:
    static constexpr const char* kLoginTitle = "Login";

    // Shows a dialog for the request, or puts it on the waiting list while
    // one is shown.
    static void presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request);
    // The dialog on screen, if any, and the requests waiting for one.
    static std::shared_ptr<NetAuthenticationDialog> shownDialog();
    static std::vector<std::shared_ptr<NetHTTPRequest>> waitingRequests();
    // Dismisses the dialog on screen.
    static void dismissShownDialog();

    NetAuthenticationDialog();
    ~NetAuthenticationDialog() override;
    std::string className() const override { return "NetAuthenticationDialog"; }

    std::shared_ptr<NetHTTPRequest> request() const { return m_request; }
    int type() const { return m_type; }
    const std::shared_ptr<plat::NavigationBar>& navigationBar() const { return m_navigationBar; }
    const std::shared_ptr<plat::TableView>& tableView() const { return m_tableView; }
    std::shared_ptr<plat::TextField> textFieldInRow(int row, int section) const;
    std::shared_ptr<plat::TextField> usernameField() const { return textFieldInRow(0, 0); }
    std::shared_ptr<plat::TextField> passwordField() const { return textFieldInRow(1, 0); }
    std::shared_ptr<plat::TextField> domainField() const { return textFieldInRow(0, 1); }

    // The two buttons.
    void cancelAuthenticationFromDialog();
    void loginWithCredentialsFromDialog();

    void viewDidDisappear(bool animated) override;

    int numberOfSectionsInTableView(plat::TableView&) override;
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(plat::TableView&, int section) override;
    std::optional<std::string> titleForFooterInSection(plat::TableView&, int section) override;
    std::optional<double> heightForHeaderInSection(plat::TableView&, int section) override;
    std::optional<double> heightForFooterInSection(plat::TableView&, int section) override;

private:
    void show();
    void showTitle();
    void dismiss();
    void keyboardWillShow(const plat::Notification& notification);
    void orientationChanged();
    bool usesNTLM() const;
    bool isTablet() const;
    // The invisible screen presenting the dialog, made on first use in the
    // key window; null when there is no window.
    std::shared_ptr<plat::ViewController> presentingController();
    // The waiting requests that need what this dialog asks for, then its own.
    std::vector<std::shared_ptr<NetHTTPRequest>> requestsRequiringTheseCredentials() const;
    static void presentNextDialog();

    std::shared_ptr<NetHTTPRequest> m_request;
    int m_type { NetAuthenticationDialogServer };
    std::shared_ptr<plat::NavigationBar> m_navigationBar;
    std::shared_ptr<plat::TableView> m_tableView;
    std::shared_ptr<plat::ViewController> m_presentingController;
    bool m_didEnableRotationNotifications { false };
    plat::NotificationCenter::Token m_keyboardObserver;
    plat::NotificationCenter::Token m_orientationObserver;
};

// What a request does when nobody else answers a challenge: shows the
// dialog (on the main thread) unless the request is synchronous or its
// flag for this kind of challenge is off. Answers whether it will.
bool netShowAuthenticationDialog(NetHTTPRequest& request, bool proxy);
