#pragma once

// platform/host: what runs the application: the main loop, the command line,
// scripted taps and screenshots, and the SDL window. Start here.

#include <functional>
#include <memory>

namespace plat {

class ApplicationDelegate;

using ApplicationDelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// The platform's application loop: makes the delegate, launches the
// application and runs the main loop until it ends, then tells the
// application it terminates. The command line (HostOptions) chooses how:
// headless until SIGINT or SIGTERM; in a window on the display until the
// window closes; or through a script that ends the run. The settings are
// saved on the way out. Answers the exit status: 0, 1 when the window or a
// script step failed or a FatalError ended the run (said in one line), 2
// for a bad command line or an unreadable script.
int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate);

}
