/*
 * Opens SDL2 at run time with dlopen, once per process, and fills a table of function pointers by
 * looking each name up with dlsym. Every later call gets the same table, or the same failure: a
 * library that will not open, or the first function it lacks.
 */
#if LENSCREST_HAVE_SDL2

#include "platform/host/SdlLibrary.hpp"

#include <dlfcn.h>

#include <mutex>

namespace plat {

namespace {

constexpr const char* kSdlLibraryName = "libSDL2-2.0.so.0";

template<typename Function>
bool bindSdlFunction(void* handle, Function& function, const char* name, std::string& missing)
{
    // The first missing name is kept, but every later symbol is still looked up.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function && missing.empty())
        missing = name;
    return function != nullptr;
}

}

const SdlLibrary* SdlLibrary::load(std::string* error)
{
    static SdlLibrary library;
    static std::string failure;
    static std::once_flag once;
    // call_once makes the attempt exactly once even with concurrent callers; a failure is never
    // retried.
    std::call_once(once, [] {
        // Never closed: SDL keeps threads and its display connection for the
        // rest of the process.
        void* handle = dlopen(kSdlLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            failure = std::string("SDL2 cannot be loaded: ") + (reason ? reason : kSdlLibraryName);
            return;
        }
        std::string missing;
// #name turns the field's name into the symbol looked up, so each field is filled from the
// function of the same name.
#define LENSCREST_BIND_SDL(name) bindSdlFunction(handle, library.name, #name, missing)
        LENSCREST_BIND_SDL(SDL_SetHint);
        LENSCREST_BIND_SDL(SDL_WasInit);
        LENSCREST_BIND_SDL(SDL_Init);
        LENSCREST_BIND_SDL(SDL_GetError);
        LENSCREST_BIND_SDL(SDL_GetDisplayUsableBounds);
        LENSCREST_BIND_SDL(SDL_CreateWindow);
        LENSCREST_BIND_SDL(SDL_DestroyWindow);
        LENSCREST_BIND_SDL(SDL_GetWindowSize);
        LENSCREST_BIND_SDL(SDL_SetWindowSize);
        LENSCREST_BIND_SDL(SDL_CreateRenderer);
        LENSCREST_BIND_SDL(SDL_DestroyRenderer);
        LENSCREST_BIND_SDL(SDL_SetRenderDrawColor);
        LENSCREST_BIND_SDL(SDL_RenderClear);
        LENSCREST_BIND_SDL(SDL_RenderCopy);
        LENSCREST_BIND_SDL(SDL_RenderPresent);
        LENSCREST_BIND_SDL(SDL_CreateTexture);
        LENSCREST_BIND_SDL(SDL_DestroyTexture);
        LENSCREST_BIND_SDL(SDL_SetTextureBlendMode);
        LENSCREST_BIND_SDL(SDL_UpdateTexture);
        LENSCREST_BIND_SDL(SDL_StartTextInput);
        LENSCREST_BIND_SDL(SDL_PollEvent);
        LENSCREST_BIND_SDL(SDL_GetMouseState);
        LENSCREST_BIND_SDL(SDL_GetModState);
#undef LENSCREST_BIND_SDL
        if (!missing.empty())
            failure = std::string(kSdlLibraryName) + " has no " + missing;
    });
    // On failure the table may be partly filled, so it is never handed out.
    if (!failure.empty()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return &library;
}

}

#endif
