#pragma once

// platform/host: what runs the application: the main loop, the command line,
// scripted taps and screenshots, and the SDL window. Start here.

#include <functional>
#include <memory>

namespace plat {

class ApplicationDelegate;

using ApplicationDelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// The platform's application loop: makes the delegate, launches the
// application and runs the main loop until it ends, then has the
// application resign active (a take in progress is finished) and tells it
// it terminates. The command line (HostOptions) chooses how: headless until
// a signal; in a window on the display until the window closes; or through
// a script that ends the run. SIGINT, SIGTERM or SIGHUP ends any of them
// the same way (a second one ends the process at once). The settings are
// saved on the way out. Answers the exit status: 0, 1 when the window or a
// script step failed or a FatalError ended the run (said in one line), 2
// for a bad command line or an unreadable script.
int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate);

}
