#pragma once

// Chrome shared by the feedback screens: the footer of the welcome screen
// (the Sign in / My profile row, the powered-by line and the info button) and
// the full-window overlay with a spinner shown during requests.

#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <string>

namespace plat {
class ActivityIndicatorView;
class Button;
class Label;
class ViewController;
}

class FdFooterView : public plat::View, public plat::TableViewDelegate, public plat::TableViewDataSource {
public:
    static constexpr double kHeight = 110;

    // `controller` is not owned: the screen whose navigation receives the
    // screens the footer opens.
    static std::shared_ptr<FdFooterView> footerViewForController(plat::ViewController* controller);
    explicit FdFooterView(plat::ViewController* controller);
    std::string className() const override { return "FdFooterView"; }

    // After a sign-in or sign-out.
    void reloadFooter();
    // Opens the about screen.
    void infoButtonTapped();

    const std::shared_ptr<plat::TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<plat::Label>& poweredByLabel() const { return m_poweredByLabel; }
    const std::shared_ptr<plat::Button>& infoButton() const { return m_infoButton; }

    int numberOfRowsInSection(plat::TableView&, int) override { return 1; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void didSelectRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath) override;

private:
    void build();

    plat::ViewController* m_controller;
    std::shared_ptr<plat::TableView> m_tableView;
    std::shared_ptr<plat::Label> m_poweredByLabel;
    std::shared_ptr<plat::Button> m_infoButton;
};

class FdActivityIndicator : public plat::View {
public:
    static constexpr double kBoxSize = 120;

    static std::shared_ptr<FdActivityIndicator> activityIndicator();
    static std::shared_ptr<FdActivityIndicator> activityIndicatorWithText(const std::string& text);
    // Over the key window's bounds. The text is kept; the overlay shows none.
    explicit FdActivityIndicator(const std::string& text);
    std::string className() const override { return "FdActivityIndicator"; }

    // Onto the key window, spinner running.
    void show();
    // Spinner stopped, off the window.
    void hide();

    const std::string& text() const { return m_text; }
    const std::shared_ptr<plat::ActivityIndicatorView>& activityIndicatorView() const { return m_activityIndicatorView; }
    const std::shared_ptr<plat::View>& box() const { return m_box; }
    int heightOffset() const { return m_heightOffset; }
    void setHeightOffset(int offset) { m_heightOffset = offset; }

private:
    std::string m_text;
    std::shared_ptr<plat::View> m_box;
    std::shared_ptr<plat::ActivityIndicatorView> m_activityIndicatorView;
    int m_heightOffset { 0 };
};
