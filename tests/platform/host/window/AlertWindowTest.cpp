// Alerts in a real window on the X display, worked by XTest's mouse and
// keyboard as a person works them.

#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/WindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// Writes down what the buttons of alerts and of the window did.
struct Clicks : plat::AlertViewDelegate {
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override
    {
        log.push_back(*alert.title() + " clicked " + std::to_string(index));
    }
};

// A black window with a grey button in its top left corner.
class AlertScene : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::blackColor());
        button = std::make_shared<plat::Button>(plat::Rect(0, 0, 100, 60), plat::Button::Type::Custom);
        button->setBackgroundColor(plat::Color::withWhite(0.5));
        button->addTarget([this](plat::Control&, const plat::Event*) { clicks->log.push_back("button behind"); }, plat::Control::TouchUpInside);
        window->addSubview(button);
        window->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<plat::AlertView> show(std::string title, std::optional<std::string> cancel, std::vector<std::string> others)
    {
        auto alert = std::make_shared<plat::AlertView>(std::move(title), std::nullopt, clicks, std::move(cancel), std::move(others));
        alert->show();
        return alert;
    }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::Button> button;
    std::shared_ptr<Clicks> clicks = std::make_shared<Clicks>();
};

#endif

}

TEST(AlertWindowTest, AnAlertClosesByAClickOnItsButtonAndByReturnAndNothingBehindItTakesAClick)
{
#if !LENSCREST_HAVE_SDL2
    SKIP_OR_FAIL("built without SDL2: the window host is left out");
#elif !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    SKIP_OR_FAIL_WITHOUT_DISPLAY();
    auto& application = plat::Application::sharedApplication();
    auto scene = std::make_shared<AlertScene>();
    application.setDelegate(scene);
    application.launch();
    std::string error;
    auto host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    lctest::XTestPerson person;
    ASSERT_TRUE(person.attach(*host));
    auto buttonPoint = [](const plat::AlertView& alert, int index) {
        return alert.convertPointToView(alert.buttonRects().at(std::size_t(index)).center(), nullptr);
    };
    using Log = std::vector<std::string>;

    // A click on the button behind the alert does nothing; one on OK at its
    // drawn place closes the alert, and the button behind answers again.
    auto saved = scene->show("Saved", std::string("OK"), {});
    person.click({ 50, 30 });
    person.click(buttonPoint(*saved, 0));
    EXPECT_TRUE(person.stepUntil([&] { return !saved->isVisible(); }));
    EXPECT_EQ(scene->clicks->log, (Log { "Saved clicked 0" }));
    person.click({ 50, 30 });
    EXPECT_EQ(scene->clicks->log, (Log { "Saved clicked 0", "button behind" }));

    // Return presses the default button, Escape the cancel button; the
    // second alert, asked for while the first showed, waits its turn.
    auto remove = scene->show("Delete?", std::string("Cancel"), { "Delete" });
    auto again = scene->show("Again?", std::string("No"), { "Yes" });
    EXPECT_TRUE(person.stepUntil([&] { return plat::AlertView::topAlert() == remove; }));
    EXPECT_FALSE(again->isVisible());
    person.pressKey(XK_Return);
    EXPECT_TRUE(person.stepUntil([&] { return again->isVisible(); }));
    EXPECT_FALSE(remove->isVisible());
    person.pressKey(XK_Escape);
    EXPECT_TRUE(person.stepUntil([&] { return !again->isVisible(); }));
    EXPECT_EQ(scene->clicks->log, (Log { "Saved clicked 0", "button behind", "Delete? clicked 1", "Again? clicked 0" }));

    person.close();
    host.reset();
    application.terminate();
#endif
}
