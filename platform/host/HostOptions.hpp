#pragma once

#include "platform/graphics/Size.hpp"
#include "platform/ui/Device.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace plat {

// The host's command line.
struct HostOptions {
    enum class Mode {
        Headless,
        Window,
        Script
    };

    Mode mode { Mode::Headless };
    std::filesystem::path script;
    std::optional<Size> screenSize;
    std::optional<double> scale;
    std::optional<Device::UserInterfaceIdiom> idiom;
    bool help { false };
    // Debug lines in the log too, not only warnings and errors.
    bool verbose { false };
    // The camera and microphone to film with (see chooseCaptureDevices);
    // empty for LENSCREST_CAMERA / LENSCREST_MICROPHONE, else the machine's.
    std::string camera;
    std::string microphone;
    bool listDevices { false };

    // Nothing, and the reason, for a command line that makes no sense.
    static std::optional<HostOptions> parse(int argc, char** argv, std::string* error = nullptr);
    static const char* usage();
};

}
