#pragma once

// Screens presented over a window's root on the virtual clock, as the
// application presents them: time passes only as a test turns the loop.

#include "platform/core/RunLoop.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoTrimView.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <memory>

namespace uitest {

// A shown 480 × 320 window with a plain root view controller.
struct ScreenWindow {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<plat::ViewController> root = std::make_shared<plat::ViewController>();

    ScreenWindow()
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Turns the main loop through `seconds` of the clock, `step` a turn.
    void run(double seconds, double step = 0.05)
    {
        for (double passed = 0; passed < seconds; passed += step) {
            clock.advance(step);
            plat::RunLoop::main().runOnce();
        }
    }
    // Lets animations and timers run out, then lays the window out.
    void settle(double seconds = 1)
    {
        run(seconds);
        window->layoutIfNeeded();
    }
    // The middle of `rect` of `view`, in the window.
    static plat::Point centreOf(const plat::Rect& rect, const plat::View& view)
    {
        return view.convertPointToView({ rect.x() + rect.width() / 2, rect.y() + rect.height() / 2 }, nullptr);
    }
    // Drags a handle of a trimming strip by finger so that its inner edge
    // lands on `seconds`.
    void dragHandle(plat::VideoTrimView& strip, bool start, double seconds)
    {
        const plat::Rect handle = start ? strip.startHandleFrame() : strip.endHandleFrame();
        const plat::Point from = centreOf(handle, strip);
        const double edge = start ? handle.maxX() : handle.x();
        plat::TouchInjector(*window).drag(from, { from.x + strip.xForTime(seconds) - edge, from.y });
    }
};

// The album picker, movies only, presented over the root; `Delegate` hears
// what it hands out.
template<class Delegate>
struct PresentedAlbumPicker : ScreenWindow {
    std::shared_ptr<Delegate> recorder = std::make_shared<Delegate>();
    std::shared_ptr<plat::ImagePickerController> picker;

    explicit PresentedAlbumPicker(bool allowsEditing) { presentPicker(allowsEditing); }

    // A new picker in place of the one shown: a picker hands out one pick.
    void presentPicker(bool allowsEditing)
    {
        if (root->presentedViewController())
            root->dismissViewControllerAnimated(false);
        picker = std::make_shared<plat::ImagePickerController>();
        picker->setDelegate(recorder);
        picker->setSourceType(plat::ImagePickerController::SourceType::SavedPhotosAlbum);
        picker->setMediaTypes({ plat::ImagePickerController::kMediaTypeMovie });
        picker->setAllowsEditing(allowsEditing);
        root->presentViewController(picker, true);
        settle();
    }
};

}
