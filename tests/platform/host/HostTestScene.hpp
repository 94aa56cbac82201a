/*
 * Gives the host tests a fixed scene: SceneDelegate builds a black key window filling the main
 * screen with a red TouchPad at (100, 100, 100, 100). The delegate journals launch and
 * termination, the pad journals touch points, and tests read both journals and the pad's colour in
 * screenshots.
 */
#pragma once

#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/Window.hpp"

#include <memory>
#include <string>
#include <vector>

namespace hosttest {

// A square that turns from red to green when a finger lifts off it, and
// writes down where touches began and ended.
class TouchPad : public plat::View {
public:
    using plat::View::View;

    void touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event*) override
    {
        // Only the first touch is recorded, in the pad's own coordinates, truncated to whole
        // points.
        auto at = touches.front()->locationInView(this);
        journal.push_back("began " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
    }
    void touchesEnded(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event*) override
    {
        auto at = touches.front()->locationInView(this);
        journal.push_back("ended " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
        // Turning green on lift is what the screenshot checks look for.
        setBackgroundColor(plat::Color::withRed(0, 1, 0));
    }

    std::vector<std::string> journal;
};

// Launches into a black key window with the pad at (100, 100, 100, 100).
class SceneDelegate : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application& application, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::blackColor());
        pad = std::make_shared<TouchPad>(plat::Rect(100, 100, 100, 100));
        pad->setBackgroundColor(plat::Color::redColor());
        window->addSubview(pad);
        // Making the window key gives script touches a key window to go to.
        window->makeKeyAndVisible();
        // This is journaled only after the scene is built, so a launch that throws before here
        // leaves the journal empty.
        journal.push_back("launched");
        return true;
    }
    void applicationWillTerminate(plat::Application&) override { journal.push_back("terminated"); }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<TouchPad> pad;
    std::vector<std::string> journal;
};

}
