#include "platform/host/ApplicationMain.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/HomeLock.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/gl/GLContext.hpp"
#include "platform/host/CaptureFailureAlert.hpp"
#include "platform/host/HostOptions.hpp"
#include "platform/host/HostScript.hpp"
#include "platform/host/SdlWindowHost.hpp"
#include "platform/media/CaptureDeviceDiscovery.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Screen.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <thread>

namespace plat {

namespace {

// Leaving on the application's own way out: a take in progress is finished
// as when the application resigns active, then it terminates, as when the
// window closes.
void leave(Application& application)
{
    application.resignActive();
    application.terminate();
}

// SIGINT, SIGTERM and SIGHUP ask the application to leave: on the main
// loop's next turn it leaves, which ends a headless run, a script and a
// window alike. A second signal ends the process at once. One ignored when
// the program started (nohup, a background job) stays ignored.
class LeaveOnSignal {
public:
    LeaveOnSignal()
    {
        sigemptyset(&m_signals);
        for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
            struct sigaction current { };
            if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                continue;
            sigaddset(&m_signals, signal);
            m_wakeSignal = signal;
        }
        // Blocked before the application starts threads, which inherit it.
        pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
        if (!m_wakeSignal)
            return;
        m_thread = std::thread([this] {
            for (bool asked = false;;) {
                int signal = 0;
                sigwait(&m_signals, &signal);
                if (m_done)
                    return;
                if (asked) {
                    // As if none had been caught.
                    std::signal(signal, SIG_DFL);
                    pthread_sigmask(SIG_UNBLOCK, &m_signals, nullptr);
                    raise(signal);
                    std::_Exit(128 + signal);
                }
                asked = true;
                logf("Leaving on signal %d; another ends at once", signal);
                RunLoop::main().post([] {
                    leave(Application::sharedApplication());
                    RunLoop::main().stop();
                });
            }
        });
    }
    ~LeaveOnSignal()
    {
        m_done = true;
        if (m_thread.joinable()) {
            pthread_kill(m_thread.native_handle(), m_wakeSignal);
            m_thread.join();
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    LeaveOnSignal(const LeaveOnSignal&) = delete;
    LeaveOnSignal& operator=(const LeaveOnSignal&) = delete;

private:
    sigset_t m_signals;
    sigset_t m_previous;
    // One of the signals waited for, which wakes the waiting thread to end it.
    int m_wakeSignal { 0 };
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

std::string programName(int argc, char** argv)
{
    return std::filesystem::path(argc > 0 ? argv[0] : "lenscrest").filename().string();
}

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

// Runs the launched application the chosen way until it ends; answers the
// exit status.
int runUntilTheEnd(const HostOptions& options, const HostScript* script, [[maybe_unused]] SdlWindowHost* windowHost)
{
    switch (options.mode) {
    case HostOptions::Mode::Script: {
        std::string error;
        if (!script->run(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        break;
    }
    case HostOptions::Mode::Window:
#if LENSCREST_HAVE_SDL2
        windowHost->run();
#endif
        break;
    case HostOptions::Mode::Headless:
        RunLoop::main().run();
        break;
    }
    return 0;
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
    if (options->verbose)
        setLogThreshold(LogLevel::Debug);
    // Before anything starts a thread.
    LeaveOnSignal leaveOnSignal;
    // The camera and microphone: chosen, from the environment, or the machine's.
    auto fromEnvironment = [](const std::string& chosen, const char* variable) {
        const char* value = std::getenv(variable);
        return chosen.empty() && value ? std::string(value) : chosen;
    };
    std::string note;
    auto devices = chooseCaptureDevices(fromEnvironment(options->camera, "LENSCREST_CAMERA"),
        fromEnvironment(options->microphone, "LENSCREST_MICROPHONE"), &error, &note);
    if (!devices) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options->listDevices) {
        for (const auto& line : describeCaptureDevices(*devices))
            std::printf("%s\n", line.c_str());
        return 0;
    }
    // Before anything reads or writes the home: a second run on it would take
    // the first one's work in progress for leftovers. Held to the end.
    auto homeLock = HomeLock::take(applicationHomePath(), &error);
    if (!homeLock) {
        logError(error);
        return 1;
    }
    if (!note.empty())
        logWarning(note);
    CaptureDevice::setDevices(std::move(*devices));
    installCaptureFailureAlert();

    std::optional<HostScript> script;
    if (options->mode == HostOptions::Mode::Script) {
        script = HostScript::load(options->script, &error);
        if (!script) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    // Without its resources the application would run on with blank screens.
    // An Info.plist that is missing, unreadable or empty reads as empty.
    if (const Bundle& resources = Bundle::main(); resources.infoDictionary().empty()) {
        std::fprintf(stderr, "%s: no resources in %s: no readable Info.plist there (LENSCREST_RESOURCES names the resources folder)\n",
            programName(argc, argv).c_str(), resources.resourcePath().c_str());
        return 1;
    }
    configureDevice(*options);

    std::unique_ptr<SdlWindowHost> windowHost;
    if (options->mode == HostOptions::Mode::Window) {
#if LENSCREST_HAVE_SDL2
        windowHost = SdlWindowHost::open(&error, options->scale.has_value());
        if (!windowHost) {
            std::fprintf(stderr, "--window: %s\n", error.c_str());
            return 1;
        }
#else
        std::fputs("--window: this build has no window (SDL2 was not found when it was built)\n", stderr);
        return 1;
#endif
    }
    Application& application = Application::sharedApplication();
    std::shared_ptr<ApplicationDelegate> delegate = makeDelegate ? makeDelegate() : nullptr;
    application.setDelegate(delegate);
    int status = 0;
    try {
        application.launch();
        status = runUntilTheEnd(*options, script ? &*script : nullptr, windowHost.get());
    } catch (const FatalError& fatal) {
        // One line a person can act on, and a failure status, never an abort.
        std::string line = programName(argc, argv) + ": " + fatal.what();
        if (std::string reason = GLContext::lastFailure(); !reason.empty())
            line += " " + reason;
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    leave(application);
    // Whoever ends the process saves the settings: the main loop that would
    // have saved them takes no more turns.
    UserDefaults::standardUserDefaults().synchronize();
    windowHost.reset();
    return status;
}

}
