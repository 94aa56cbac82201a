#pragma once

#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <string>
#include <vector>

namespace uitest {

// A window with one 200 × 100 view at (100, 100), fingers on the window and
// a log that recognisers' actions write to.
struct GestureScene {
    lctest::VirtualClock clock;
    // Before the window: a window that goes with fingers down cancels its
    // recognisers, and their actions still write here.
    std::vector<std::string> log;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<plat::View> view = std::make_shared<plat::View>(plat::Rect { 100, 100, 200, 100 });
    plat::TouchInjector fingers { *window };

    GestureScene() { window->addSubview(view); }

    // Adds the recogniser to `onView` (the scene's view by default) with an
    // action that logs "<name> <state>".
    template<typename Recognizer>
    std::shared_ptr<Recognizer> add(const std::string& name, std::shared_ptr<plat::View> onView = nullptr)
    {
        auto recognizer = std::make_shared<Recognizer>([this, name](plat::GestureRecognizer& r) {
            log.push_back(name + " " + stateName(r.state()));
        });
        (onView ? onView : view)->addGestureRecognizer(recognizer);
        return recognizer;
    }

    static std::string stateName(plat::GestureRecognizer::State state)
    {
        using State = plat::GestureRecognizer::State;
        switch (state) {
        case State::Possible: return "possible";
        case State::Began: return "began";
        case State::Changed: return "changed";
        case State::Ended: return "ended";
        case State::Cancelled: return "cancelled";
        case State::Failed: return "failed";
        }
        return "?";
    }
};

}
