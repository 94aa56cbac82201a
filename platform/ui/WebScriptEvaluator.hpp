#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

class HTMLDocument;

// Runs one script with duktape against a small binding of a page:
// `document` (title, body, getElementById, getElementsByTagName, forms) and
// its elements (tagName, id, innerHTML, getAttribute, setAttribute,
// removeAttribute, getElementsByTagName), and `window.scrollBy(x, y)`.
// Each evaluation has a fresh interpreter, a time limit and a memory cap,
// and runs in a child process that is killed when it outlives the limit
// (ScriptSandbox::runIsolated), so a call returns once the script has used
// the limit plus a quarter of processor time, whatever the script does. The child works on its copy of the
// page; its attribute changes and scrolls are sent back as they happen and
// made here, in order, after it ends (also those made before a kill).
class WebScriptEvaluator {
public:
    struct Limits {
        double seconds { 1 };
        std::size_t bytes { 16 * 1024 * 1024 };
    };

    using ScrollBy = std::function<void(double x, double y)>;

    // The completion value as a string: "" for undefined or null, and for a
    // script that throws, runs out of time or memory (logged).
    // `documentChanged` learns whether the script changed an attribute.
    static std::string evaluate(HTMLDocument& document, std::string_view script, const ScrollBy& scrollBy,
        bool* documentChanged = nullptr);
    static std::string evaluate(HTMLDocument& document, std::string_view script, const ScrollBy& scrollBy,
        bool* documentChanged, const Limits& limits);
};

}
