/*
 * Parses the command line into HostOptions in one pass and supplies the usage text. Each option
 * sets one field. Options that need a value consume the next argument. The first bad option ends
 * the parse, with a message placed in `error`. Window and Script modes exclude each other, but
 * repeating the same one is accepted.
 */
#include "platform/host/HostOptions.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace plat {

namespace {

// The whole text must parse: "12px" fails because parsing stops at 'p'. Zero, negatives, "inf" and
// "nan" are refused too.
std::optional<double> positiveNumber(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

}

const char* HostOptions::usage()
{
    return "usage: lenscrest [--window | --script FILE] [--screen WIDTHxHEIGHT] [--scale S] [--idiom phone|pad]\n"
           "                 [--camera C] [--microphone M] [--list-devices]\n"
           "  (no option)      run headless until interrupted\n"
           "  --window         show the screen in a window on $DISPLAY: the mouse is a finger, the wheel\n"
           "                   scrolls, Ctrl + wheel pinches, the keyboard types into text fields, Return and\n"
           "                   Escape answer an alert\n"
           "  --script FILE    run FILE's taps, drags, swipes, typing, keys, waits and screenshots headless, then exit\n"
           "  --screen WxH     screen size in points (480x320)\n"
           "  --scale S        pixels per point (in a window: from the display's size; else 1)\n"
           "  --idiom I        phone or pad (phone)\n"
           "  --verbose        log debug lines too, not only warnings and errors (or LENSCREST_LOG=debug)\n"
           "  --camera C       film with C: a camera (/dev/video0), a movie file (played as the camera, looping,\n"
           "                   its sound as the microphone), lavfi:GRAPH, or synthetic ($LENSCREST_CAMERA;\n"
           "                   the machine's first camera)\n"
           "  --microphone M   record from M: pulse[:SOURCE], alsa[:DEVICE], a movie file, lavfi:GRAPH, or\n"
           "                   synthetic ($LENSCREST_MICROPHONE; PulseAudio's default, else ALSA's)\n"
           "  --list-devices   print the cameras and microphones found, one per line, and exit\n";
}

// argv[0] is skipped. When the same valued option is given twice, the later value overwrites the
// earlier one.
std::optional<HostOptions> HostOptions::parse(int argc, char** argv, std::string* error)
{
    HostOptions options;
    // `error` may be null, in which case the message is dropped and only the empty result reports
    // failure.
    auto fail = [&](std::string message) -> std::optional<HostOptions> {
        if (error)
            *error = std::move(message);
        return std::nullopt;
    };
    bool modeChosen = false;
    // Passing the same mode twice, as in --window --window, succeeds; passing the other mode after
    // one was chosen returns false.
    auto chooseMode = [&](Mode mode) {
        if (modeChosen && options.mode != mode)
            return false;
        options.mode = mode;
        modeChosen = true;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // A value is taken by advancing i, so the loop does not read it again as an option. At the
        // last argument nothing is returned and i stays put.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // --help does not stop the loop, so a later bad option still fails the parse.
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--verbose") {
            options.verbose = true;
        } else if (option == "--window") {
            if (!chooseMode(Mode::Window))
                return fail("--window and --script exclude each other");
        } else if (option == "--script") {
            // The file is taken before the mode check, so "--script" with no file reports the
            // missing file first.
            auto file = value();
            if (!file)
                return fail("--script needs a file");
            if (!chooseMode(Mode::Script))
                return fail("--window and --script exclude each other");
            options.script = std::string(*file);
        } else if (option == "--screen") {
            // A missing value becomes empty text and fails like a malformed one. Example:
            // "480x320" splits at index 3 into 480 and 320. "480" has no 'x' and fails, and so
            // does "480x320x1", because "320x1" is not a number.
            auto text = value().value_or("");
            auto x = text.find('x');
            auto width = x == std::string_view::npos ? std::nullopt : positiveNumber(text.substr(0, x));
            auto height = x == std::string_view::npos ? std::nullopt : positiveNumber(text.substr(x + 1));
            if (!width || !height)
                return fail("--screen needs WIDTHxHEIGHT in points, such as 480x320");
            options.screenSize = Size { *width, *height };
        } else if (option == "--scale") {
            auto scale = positiveNumber(value().value_or(""));
            if (!scale)
                return fail("--scale needs a positive number");
            options.scale = *scale;
        } else if (option == "--idiom") {
            auto idiom = value().value_or("");
            if (idiom == "phone")
                options.idiom = Device::UserInterfaceIdiom::Phone;
            else if (idiom == "pad")
                options.idiom = Device::UserInterfaceIdiom::Pad;
            else
                return fail("--idiom is phone or pad");
        } else if (option == "--camera" || option == "--microphone") {
            auto device = value();
            // An empty argument such as --camera "" is refused as well as a missing one.
            if (!device || device->empty())
                return fail(std::string(option) + " needs a device");
            (option == "--camera" ? options.camera : options.microphone) = std::string(*device);
        } else if (option == "--list-devices") {
            options.listDevices = true;
        } else {
            // Any other argument, positional ones included, ends the parse.
            return fail("unknown option " + std::string(option));
        }
    }
    return options;
}

}
