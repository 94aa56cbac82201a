#include "platform/net/ScriptSandbox.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace plat {

namespace {

// Each block carries its size ahead of it, so the cap can be kept.
constexpr std::size_t kHeader = alignof(std::max_align_t);

ScriptSandbox& sandboxOf(void* udata)
{
    return *static_cast<ScriptSandbox*>(udata);
}

void* allocate(void* udata, duk_size_t size)
{
    auto& sandbox = sandboxOf(udata);
    if (size == 0)
        return nullptr;
    if (sandbox.pastDeadline())
        return nullptr;
    if (size > sandbox.byteLimit - sandbox.bytesInUse) {
        sandbox.refusedMemory = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    sandbox.bytesInUse += size;
    return block + kHeader;
}

void release(void* udata, void* pointer)
{
    if (!pointer)
        return;
    auto& sandbox = sandboxOf(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    sandbox.bytesInUse -= size;
    std::free(block);
}

void* reallocate(void* udata, void* pointer, duk_size_t size)
{
    if (!pointer)
        return allocate(udata, size);
    if (size == 0) {
        release(udata, pointer);
        return nullptr;
    }
    auto& sandbox = sandboxOf(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t oldSize;
    std::memcpy(&oldSize, block, sizeof oldSize);
    if (size > oldSize && sandbox.pastDeadline())
        return nullptr;
    if (size > oldSize && size - oldSize > sandbox.byteLimit - sandbox.bytesInUse) {
        sandbox.refusedMemory = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, kHeader + size));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    sandbox.bytesInUse = sandbox.bytesInUse - oldSize + size;
    return grown + kHeader;
}

// Only reached for an error outside every protected call, which our
// evaluations never make.
void fatal(void*, const char* message)
{
    logWarningf("duktape: fatal script engine error: %s", message ? message : "");
    std::abort();
}

}

ScriptSandbox::ScriptSandbox(double seconds, std::size_t bytes)
    : deadline(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)))
    , byteLimit(bytes)
{
}

duk_context* ScriptSandbox::createHeap()
{
    return duk_create_heap(allocate, reallocate, release, this, fatal);
}

ScriptSandbox& ScriptSandbox::of(duk_context* context)
{
    duk_memory_functions functions;
    duk_get_memory_functions(context, &functions);
    return sandboxOf(functions.udata);
}

bool ScriptSandbox::pastDeadline()
{
    if (!timedOut && Clock::now() >= deadline)
        timedOut = true;
    return timedOut;
}

}

// Called by duktape's executor every few thousand instructions, with the
// heap's user data: always a sandbox.
extern "C" int lenscrest_duktape_exec_timeout_check(void* udata)
{
    if (!udata)
        return 0;
    return plat::sandboxOf(udata).pastDeadline() ? 1 : 0;
}
