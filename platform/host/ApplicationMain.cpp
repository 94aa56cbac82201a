#include "platform/host/ApplicationMain.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/host/HostOptions.hpp"
#include "platform/host/HostScript.hpp"
#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Screen.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace plat {

namespace {

// Turns SIGINT and SIGTERM into a stop of the main loop, so a headless run
// ends through the application's terminate like any other.
class StopOnSignal {
public:
    StopOnSignal()
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        // Blocked before the application starts threads, which inherit it.
        pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
        m_thread = std::thread([this] {
            int signal = 0;
            sigwait(&m_signals, &signal);
            if (m_done)
                return;
            m_fired = true;
            RunLoop::main().post([] { RunLoop::main().stop(); });
        });
    }
    ~StopOnSignal()
    {
        m_done = true;
        if (!m_fired)
            pthread_kill(m_thread.native_handle(), SIGTERM);
        m_thread.join();
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

private:
    sigset_t m_signals;
    sigset_t m_previous;
    std::atomic<bool> m_done { false };
    std::atomic<bool> m_fired { false };
    std::thread m_thread;
};

void configureDevice(const HostOptions& options)
{
    Screen& screen = Screen::mainScreen();
    if (options.screenSize)
        screen.setBounds({ { 0, 0 }, *options.screenSize });
    if (options.scale)
        screen.setScale(*options.scale);
    if (options.idiom) {
        Device& device = Device::currentDevice();
        device.setUserInterfaceIdiom(*options.idiom);
        device.setModel(*options.idiom == Device::UserInterfaceIdiom::Pad ? "iPad" : "iPhone");
    }
}

}

int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate)
{
    std::string error;
    auto options = HostOptions::parse(argc, argv, &error);
    if (!options) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), HostOptions::usage());
        return 2;
    }
    if (options->help) {
        std::fputs(HostOptions::usage(), stdout);
        return 0;
    }
    std::optional<HostScript> script;
    if (options->mode == HostOptions::Mode::Script) {
        script = HostScript::load(options->script, &error);
        if (!script) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    configureDevice(*options);

    std::unique_ptr<SdlWindowHost> windowHost;
    if (options->mode == HostOptions::Mode::Window) {
#if LENSCREST_HAVE_SDL2
        windowHost = SdlWindowHost::open(&error);
        if (!windowHost) {
            std::fprintf(stderr, "--window: %s\n", error.c_str());
            return 1;
        }
#else
        std::fputs("--window: this build has no window (SDL2 was not found when it was built)\n", stderr);
        return 1;
#endif
    }
    std::optional<StopOnSignal> stopOnSignal;
    if (options->mode == HostOptions::Mode::Headless)
        stopOnSignal.emplace();

    Application& application = Application::sharedApplication();
    std::shared_ptr<ApplicationDelegate> delegate = makeDelegate ? makeDelegate() : nullptr;
    application.setDelegate(delegate);
    application.launch();

    int status = 0;
    switch (options->mode) {
    case HostOptions::Mode::Script:
        if (!script->run(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = 1;
        }
        break;
    case HostOptions::Mode::Window:
#if LENSCREST_HAVE_SDL2
        windowHost->run();
#endif
        break;
    case HostOptions::Mode::Headless:
        RunLoop::main().run();
        break;
    }
    application.terminate();
    windowHost.reset();
    return status;
}

}
