/*
 * Checks how a window hosts its root view controller: the controller's view becomes the window's
 * only subview and fills it. Its appearance callbacks run only once the window is made key and
 * visible. Replacing the root removes the old view and runs the old controller's disappear
 * callbacks before the new one's appear callbacks. JournalController writes those callbacks in
 * order into a vector the test owns, and the test compares that vector with the sequence it
 * expects. A second test checks that the root view takes the screen's application frame.
 */
#include "platform/ui/Window.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appends "<name> will appear" and the like for each of the four appearance callbacks, ignoring
// the bool argument; it holds the journal by reference, so the vector must outlive the controller.
class JournalController : public plat::ViewController {
public:
    JournalController(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal) { }
    void viewWillAppear(bool) override { m_journal.push_back(m_name + " will appear"); }
    void viewDidAppear(bool) override { m_journal.push_back(m_name + " did appear"); }
    void viewWillDisappear(bool) override { m_journal.push_back(m_name + " will disappear"); }
    void viewDidDisappear(bool) override { m_journal.push_back(m_name + " did disappear"); }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

}

TEST(WindowTest, RootViewFillsTheWindowAndAppearsWhenTheWindowBecomesKey)
{
    auto& app = plat::Application::sharedApplication();
    app.setStatusBarHidden(true);
    std::vector<std::string> journal;
    auto window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
    auto first = std::make_shared<JournalController>("first", journal);
    window->setRootViewController(first);
    EXPECT_EQ(first->view()->superview(), window.get());
    EXPECT_EQ(first->view()->frame(), plat::Rect(0, 0, 480, 320));
    EXPECT_TRUE(journal.empty()) << "not on screen yet";
    EXPECT_FALSE(window->isKeyWindow());

    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(app.keyWindow(), window);
    // A second call on a window that is already key must add nothing to the journal, since the
    // expected list below has one appear pair for first.
    window->makeKeyAndVisible();

    auto second = std::make_shared<JournalController>("second", journal);
    window->setRootViewController(second);
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
    std::vector<std::string> expected { "first will appear", "first did appear", "first will disappear",
        "first did disappear", "second will appear", "second did appear" };
    EXPECT_EQ(journal, expected);

    // The root view follows the window's size.
    window->setFrame({ 0, 0, 1024, 768 });
    EXPECT_EQ(second->view()->frame(), plat::Rect(0, 0, 1024, 768));

    auto other = std::make_shared<plat::Window>(plat::Rect(0, 0, 100, 100));
    // Making another window key takes key status away from this one.
    other->makeKeyWindow();
    EXPECT_FALSE(window->isKeyWindow());
}

TEST(WindowTest, RootViewStartsBelowAShowingStatusBar)
{
    auto window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
    auto controller = std::make_shared<plat::ViewController>();
    window->setRootViewController(controller);
    EXPECT_EQ(controller->view()->frame(), plat::Screen::mainScreen().applicationFrame());
    // Unlike the 480 by 320 frame in the first test, the application frame here starts 20 down and
    // is 20 shorter.
    EXPECT_EQ(controller->view()->frame(), plat::Rect(0, 20, 480, 300));
}
