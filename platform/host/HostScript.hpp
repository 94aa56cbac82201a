#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A headless run driven the way a person would use the screen, one step a
// line ('#' starts a comment; points are in the key window's coordinates):
//   tap X Y [COUNT]
//   drag X1 Y1 X2 Y2 [SECONDS]
//   swipe X1 Y1 X2 Y2
//   press X Y SECONDS
//   wait SECONDS
//   button INDEX      presses a button of the alert (or else the action
//                     sheet) showing on top, by its index; kept for old
//                     scripts, a tap on the button is what a person does
//   screenshot FILE
//   type TEXT         types the rest of the line (single spaces kept) into
//                     the view being edited, as the keyboard would
//   return            presses the keyboard's Return key in that view
//   key escape|return presses the key as in the window: Escape closes what
//                     is in front, Return presses an alert's default button
//                     or else is the keyboard's Return
//   settle on|off     off: later steps touch at once, in the middle of an
//                     animation or a load, as a person in a hurry would
//   strict on|off     off: a key, button, type or return step that finds
//                     nothing to act on does nothing, as in the window,
//                     rather than ending the script as a mistake
// Time passes on the run loop's clock, so under a virtual clock a wait is
// instant and exact. On the real clock a person looks before touching: each
// touch, key and button step first waits (up to kSettleSeconds) until no
// animation is running, no screen is moving (which would take no touch)
// and no URL load is in flight, so that a script
// written on a quick machine taps the same screens on a busy one (unless
// "settle off" says otherwise).
class HostScript {
public:
    struct Step {
        enum class Kind {
            Tap,
            Drag,
            Swipe,
            Press,
            Wait,
            Button,
            Screenshot,
            Type,
            Return,
            Key,
            Settle,
            Strict
        };
        Kind kind;
        std::vector<double> numbers;
        // The file of a screenshot, the text of a type step, the key of a
        // key step, "on" or "off" for settle and strict.
        std::string file;
        int line { 0 };
    };

    // Nothing, and the reason as "NAME:LINE: ...", when a line is wrong.
    static std::optional<HostScript> parse(std::string_view text, std::string_view name, std::string* error = nullptr);
    static std::optional<HostScript> load(const std::filesystem::path& path, std::string* error = nullptr);

    static constexpr double kSettleSeconds = 20;

    const std::vector<Step>& steps() const { return m_steps; }

    // Runs the steps in order on the application's key window, turning the
    // main loop after each; stops at the first that fails, and ends early,
    // as a success, once the application has terminated (a signal).
    bool run(std::string* error = nullptr) const;

private:
    std::string m_name;
    std::vector<Step> m_steps;
};

}
