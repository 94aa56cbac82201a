/*
 * Runs a script against a page in an isolated child through ScriptSandbox::runIsolated, giving it
 * a small DOM-like binding built with duktape: document lookups, element tag, id, innerHTML and
 * attributes, and window.scrollBy. In the child, element objects carry raw node pointers.
 * Attribute changes are made on the document as the child sees it and also sent to the parent as
 * tagged messages; scrolls, the completion value and any failure line are sent the same way. The
 * parent collects the messages and, once the child has ended, logs any failure and applies the
 * scrolls. It applies attribute changes only to pointers found in its own tree, then returns the
 * result text.
 */
#include "platform/ui/WebScriptEvaluator.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/net/ScriptSandbox.hpp"
#include "platform/ui/HTMLDocument.hpp"

#include <duktape.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Everything one evaluation's binding needs, reached through the heap's
// user data (the sandbox it derives from). Strings made for the script live
// here, not on the C++ stack: duktape reports errors with longjmp, which
// would skip local destructors.
struct EvaluationState : plat::ScriptSandbox {
    using ScriptSandbox::ScriptSandbox;
    plat::HTMLDocument* document { nullptr };
    const plat::WebScriptEvaluator::ScrollBy* scrollBy { nullptr };
    bool documentChanged { false };
    // Holds the bytes handed to duk_push_lstring and to sendToParent; it is reused by every
    // binding call.
    std::string scratch;
    std::vector<plat::HTMLNode*> scratchNodes;
    // In a child process: where each change of the page is reported.
    const plat::ScriptSandbox::SendToParent* sendToParent { nullptr };
};

// What a child tells its parent, one message each: the first byte says what.
constexpr char kSetAttribute = 'A';    // node pointer, name, NUL, value
constexpr char kRemoveAttribute = 'R'; // node pointer, name
constexpr char kScrollBy = 'S';        // two doubles
constexpr char kResult = 'V';          // the completion value as text
constexpr char kFailure = 'E';         // the line to log

// Uses its own stack rather than recursion and gathers the address of every node, the root and
// text nodes included.
void collectNodes(plat::HTMLDocument& document, std::unordered_set<const plat::HTMLNode*>& nodes)
{
    std::vector<const plat::HTMLNode*> pending { &document.root() };
    while (!pending.empty()) {
        const plat::HTMLNode* node = pending.back();
        pending.pop_back();
        nodes.insert(node);
        for (const auto& child : node->children())
            pending.push_back(child.get());
    }
}

// The layout is the kind byte, then the pointer's own bytes in native order, then the name with no
// terminator; the parent reads the pointer back with memcpy.
std::string nodeMessage(char kind, const plat::HTMLNode* node, std::string_view name)
{
    std::string message(1, kind);
    message.append(reinterpret_cast<const char*>(&node), sizeof node);
    message.append(name);
    return message;
}

// The heap's sandbox is the EvaluationState that made it in run, so the downcast holds for heaps
// from state.createHeap.
EvaluationState& stateOf(duk_context* context)
{
    return static_cast<EvaluationState&>(plat::ScriptSandbox::of(context));
}

// A hidden symbol key, so script code cannot read or enumerate the node pointer.
constexpr const char* kNodeKey = DUK_HIDDEN_SYMBOL("node");
constexpr const char* kElementPrototypeKey = "elementPrototype";

// Each call makes a new wrapper, so two lookups of the same node give distinct objects. The
// prototype comes from the stash entry set up in bindAndRun.
void pushElement(duk_context* context, plat::HTMLNode* node)
{
    if (!node) {
        duk_push_null(context);
        return;
    }
    duk_push_object(context);
    duk_push_pointer(context, node);
    duk_put_prop_string(context, -2, kNodeKey);
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kElementPrototypeKey);
    duk_set_prototype(context, -3);
    // Pops the stash, leaving only the wrapper (or null) on the stack.
    duk_pop(context);
}

// Pushes the nodes gathered in the state's scratch list as an array.
void pushScratchNodes(duk_context* context)
{
    auto& state = stateOf(context);
    // The array's index stays fixed because pushElement leaves exactly one value, which
    // put_prop_index pops.
    duk_idx_t array = duk_push_array(context);
    for (duk_uarridx_t i = 0; i < state.scratchNodes.size(); ++i) {
        pushElement(context, state.scratchNodes[i]);
        duk_put_prop_index(context, array, i);
    }
}

// An object without the hidden pointer, such as the prototype itself, gives null from
// duk_get_pointer. That raises a TypeError by longjmp, so nothing needing destruction may be live
// on the C++ stack here.
plat::HTMLNode* thisElement(duk_context* context)
{
    duk_push_this(context);
    duk_get_prop_string(context, -1, kNodeKey);
    auto* node = static_cast<plat::HTMLNode*>(duk_get_pointer(context, -1));
    duk_pop_2(context);
    if (!node)
        (void)duk_type_error(context, "not an element");
    return node;
}

void pushScratch(duk_context* context)
{
    auto& state = stateOf(context);
    // duktape copies the bytes into its own string, so scratch may be overwritten right after.
    duk_push_lstring(context, state.scratch.data(), state.scratch.size());
}

duk_ret_t elementInnerHTML(duk_context* context)
{
    plat::HTMLNode* node = thisElement(context);
    stateOf(context).scratch = node->innerHTML();
    pushScratch(context);
    return 1;
}

// The tag name is uppercased byte by byte.
duk_ret_t elementTagName(duk_context* context)
{
    plat::HTMLNode* node = thisElement(context);
    auto& scratch = stateOf(context).scratch;
    scratch = node->name();
    for (auto& c : scratch)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    pushScratch(context);
    return 1;
}

// A missing id gives an empty string, unlike getAttribute, which gives null.
duk_ret_t elementId(duk_context* context)
{
    plat::HTMLNode* node = thisElement(context);
    stateOf(context).scratch = node->attribute("id").value_or("");
    pushScratch(context);
    return 1;
}

duk_ret_t elementGetAttribute(duk_context* context)
{
    // The name points into duktape's string at argument slot 0 and stays valid while that slot
    // lives.
    const char* name = duk_safe_to_string(context, 0);
    plat::HTMLNode* node = thisElement(context);
    auto value = node->attribute(name);
    if (!value) {
        duk_push_null(context);
        return 1;
    }
    stateOf(context).scratch = std::move(*value);
    pushScratch(context);
    return 1;
}

// The value is read with its length, so embedded NULs are kept. The name comes from a C string and
// has none, so the parent can split at the first NUL.
duk_ret_t elementSetAttribute(duk_context* context)
{
    const char* name = duk_safe_to_string(context, 0);
    duk_size_t length = 0;
    const char* value = duk_safe_to_lstring(context, 1, &length);
    plat::HTMLNode* node = thisElement(context);
    auto& state = stateOf(context);
    node->setAttribute(name, std::string(value, length));
    state.documentChanged = true;
    if (state.sendToParent) {
        state.scratch = nodeMessage(kSetAttribute, node, name);
        state.scratch.push_back('\0');
        state.scratch.append(value, length);
        (*state.sendToParent)(state.scratch);
    }
    return 0;
}

duk_ret_t elementRemoveAttribute(duk_context* context)
{
    const char* name = duk_safe_to_string(context, 0);
    plat::HTMLNode* node = thisElement(context);
    auto& state = stateOf(context);
    node->removeAttribute(name);
    state.documentChanged = true;
    if (state.sendToParent) {
        state.scratch = nodeMessage(kRemoveAttribute, node, name);
        (*state.sendToParent)(state.scratch);
    }
    return 0;
}

// Returns a fresh array that does not follow later changes to the tree.
duk_ret_t elementGetElementsByTagName(duk_context* context)
{
    const char* name = duk_safe_to_string(context, 0);
    plat::HTMLNode* node = thisElement(context);
    stateOf(context).scratchNodes = node->descendantsNamed(name);
    pushScratchNodes(context);
    return 1;
}

duk_ret_t documentTitle(duk_context* context)
{
    auto& state = stateOf(context);
    state.scratch = state.document->title();
    pushScratch(context);
    return 1;
}

// A document without a body gives null, through pushElement.
duk_ret_t documentBody(duk_context* context)
{
    pushElement(context, stateOf(context).document->body());
    return 1;
}

duk_ret_t documentForms(duk_context* context)
{
    auto& state = stateOf(context);
    state.scratchNodes = state.document->forms();
    pushScratchNodes(context);
    return 1;
}

duk_ret_t documentGetElementById(duk_context* context)
{
    const char* id = duk_safe_to_string(context, 0);
    pushElement(context, stateOf(context).document->elementById(id));
    return 1;
}

duk_ret_t documentGetElementsByTagName(duk_context* context)
{
    const char* name = duk_safe_to_string(context, 0);
    auto& state = stateOf(context);
    state.scratchNodes = state.document->elementsByTagName(name);
    pushScratchNodes(context);
    return 1;
}

// Non-finite arguments are ignored: scrollBy("a") or a missing argument converts to NaN and does
// nothing. The two doubles are sent in native byte order.
duk_ret_t windowScrollBy(duk_context* context)
{
    double x = duk_to_number(context, 0);
    double y = duk_to_number(context, 1);
    auto& state = stateOf(context);
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0;
    if (state.sendToParent) {
        state.scratch.assign(1, kScrollBy);
        state.scratch.append(reinterpret_cast<const char*>(&x), sizeof x);
        state.scratch.append(reinterpret_cast<const char*>(&y), sizeof y);
        (*state.sendToParent)(state.scratch);
    } else if (state.scrollBy && *state.scrollBy) {
        (*state.scrollBy)(x, y);
    }
    return 0;
}

// The index is normalized because the pushes below shift relative indexes. This defines a getter
// with no setter, enumerable.
void defineGetter(duk_context* context, duk_idx_t object, const char* name, duk_c_function getter)
{
    object = duk_normalize_index(context, object);
    duk_push_string(context, name);
    duk_push_c_function(context, getter, 0);
    duk_def_prop(context, object, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE);
}

// nargs is fixed, so extra arguments are dropped and missing ones arrive as undefined.
void defineMethod(duk_context* context, duk_idx_t object, const char* name, duk_c_function method, duk_idx_t arguments)
{
    object = duk_normalize_index(context, object);
    duk_push_c_function(context, method, arguments);
    duk_put_prop_string(context, object, name);
}

// Builds the binding and runs the script; on the value stack: the result.
duk_ret_t bindAndRun(duk_context* context, void* udata)
{
    auto& script = *static_cast<std::string_view*>(udata);

    duk_push_global_stash(context);
    duk_push_object(context);
    defineGetter(context, -1, "tagName", elementTagName);
    defineGetter(context, -1, "id", elementId);
    defineGetter(context, -1, "innerHTML", elementInnerHTML);
    defineMethod(context, -1, "getAttribute", elementGetAttribute, 1);
    defineMethod(context, -1, "setAttribute", elementSetAttribute, 2);
    defineMethod(context, -1, "removeAttribute", elementRemoveAttribute, 1);
    defineMethod(context, -1, "getElementsByTagName", elementGetElementsByTagName, 1);
    duk_put_prop_string(context, -2, kElementPrototypeKey);
    duk_pop(context);

    duk_push_global_object(context);
    duk_push_global_object(context);
    duk_put_prop_string(context, -2, "window");
    defineMethod(context, -1, "scrollBy", windowScrollBy, 2);
    duk_push_object(context);
    defineGetter(context, -1, "title", documentTitle);
    defineGetter(context, -1, "body", documentBody);
    defineGetter(context, -1, "forms", documentForms);
    defineMethod(context, -1, "getElementById", documentGetElementById, 1);
    defineMethod(context, -1, "getElementsByTagName", documentGetElementsByTagName, 1);
    duk_put_prop_string(context, -2, "document");
    duk_pop(context);

    duk_eval_lstring(context, script.data(), script.size());
    return 1;
}

}

namespace plat {

std::string WebScriptEvaluator::evaluate(HTMLDocument& document, std::string_view script, const ScrollBy& scrollBy,
    bool* documentChanged)
{
    // Uses default limits.
    return evaluate(document, script, scrollBy, documentChanged, Limits {});
}

std::string WebScriptEvaluator::evaluate(HTMLDocument& document, std::string_view script, const ScrollBy& scrollBy,
    bool* documentChanged, const Limits& limits)
{
    // The body run in the child. Every path sends exactly one kResult or kFailure message.
    auto run = [&](const ScriptSandbox::SendToParent& send) {
        EvaluationState state(limits.seconds, limits.bytes);
        state.document = &document;
        state.sendToParent = &send;
        duk_context* context = state.createHeap();
        if (!context) {
            send(std::string(1, kFailure) + "WebScriptEvaluator: no memory for the script engine");
            return;
        }
        if (duk_safe_call(context, bindAndRun, &script, 0, 1) != DUK_EXEC_SUCCESS) {
            const char* message = duk_safe_to_string(context, -1);
            // Timing out is checked before the memory cap, so a script stopped for both reasons is
            // reported as timed out.
            if (state.timedOut)
                send(kFailure + format("WebScriptEvaluator: script stopped after %g seconds", limits.seconds));
            else if (state.refusedMemory)
                send(kFailure + format("WebScriptEvaluator: script stopped at its memory cap (%s)", message));
            else
                send(kFailure + format("WebScriptEvaluator: script failed: %s", message));
        } else if (!duk_is_null_or_undefined(context, -1)) {
            duk_size_t length = 0;
            // The completion value is turned into text: the script 1+1 gives "2".
            const char* text = duk_safe_to_lstring(context, -1, &length);
            send(kResult + std::string(text, length));
        } else {
            send(std::string(1, kResult));
        }
    };

    // Changes are made once the child has ended, on nodes of this page only.
    std::vector<std::string> changes;
    std::string result;
    std::string failure;
    // Empty messages and unknown kinds are dropped; a later kResult or kFailure replaces an
    // earlier one.
    auto ending = ScriptSandbox::runIsolated(limits.seconds, run, [&](std::string_view message) {
        if (message.empty())
            return;
        switch (message.front()) {
        case kSetAttribute:
        case kRemoveAttribute:
        case kScrollBy:
            changes.emplace_back(message);
            break;
        case kResult:
            result = message.substr(1);
            break;
        case kFailure:
            failure = message.substr(1);
            break;
        }
    });
    // Only one line is logged: a kill first, then the child's failure, then a failure to run at
    // all.
    if (ending == ScriptSandbox::IsolatedEnding::Killed)
        logf("WebScriptEvaluator: script stopped after %g seconds", limits.seconds);
    else if (!failure.empty())
        log(failure);
    else if (ending == ScriptSandbox::IsolatedEnding::Failed)
        log("WebScriptEvaluator: the script engine could not be run");
    // A result is kept only when the child finished and reported no failure.
    if (ending != ScriptSandbox::IsolatedEnding::Finished || !failure.empty())
        result.clear();

    // The set of page nodes is built on the first attribute change, so a script that only scrolls
    // never walks the tree.
    std::unordered_set<const HTMLNode*> pageNodes;
    bool changed = false;
    // Changes are applied in the order sent, scrolls interleaved with attribute changes.
    for (const std::string& change : changes) {
        if (change.front() == kScrollBy) {
            // A scroll message of any other length is skipped.
            if (change.size() != 1 + 2 * sizeof(double))
                continue;
            double x;
            double y;
            std::memcpy(&x, change.data() + 1, sizeof x);
            std::memcpy(&y, change.data() + 1 + sizeof x, sizeof y);
            if (scrollBy)
                scrollBy(x, y);
            continue;
        }
        // A message too short to hold a pointer is skipped.
        if (change.size() < 1 + sizeof(HTMLNode*))
            continue;
        HTMLNode* node;
        std::memcpy(&node, change.data() + 1, sizeof node);
        if (pageNodes.empty())
            collectNodes(document, pageNodes);
        // A pointer that is not a node of this document is skipped without being dereferenced.
        if (!pageNodes.contains(node))
            continue;
        std::string_view rest = std::string_view(change).substr(1 + sizeof node);
        if (change.front() == kRemoveAttribute) {
            node->removeAttribute(std::string(rest));
        } else {
            auto split = rest.find('\0');
            // A set message without the NUL between name and value is skipped.
            if (split == std::string_view::npos)
                continue;
            node->setAttribute(std::string(rest.substr(0, split)), std::string(rest.substr(split + 1)));
        }
        // Only applied attribute changes count, not scrolls.
        changed = true;
    }
    if (documentChanged)
        *documentChanged = changed;
    return result;
}

}
