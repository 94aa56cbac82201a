#pragma once

// SDL2 opened with dlopen the first time a window is asked for: a headless
// run never loads it, nor the twenty-odd libraries it brings (X, Wayland,
// sound servers). The window host calls SDL only through this table.

#include <SDL.h>

#include <string>

namespace plat {

struct SdlLibrary {
    decltype(&::SDL_SetHint) SDL_SetHint;
    decltype(&::SDL_WasInit) SDL_WasInit;
    decltype(&::SDL_Init) SDL_Init;
    decltype(&::SDL_GetError) SDL_GetError;
    decltype(&::SDL_GetDisplayUsableBounds) SDL_GetDisplayUsableBounds;
    decltype(&::SDL_CreateWindow) SDL_CreateWindow;
    decltype(&::SDL_DestroyWindow) SDL_DestroyWindow;
    decltype(&::SDL_GetWindowSize) SDL_GetWindowSize;
    decltype(&::SDL_SetWindowSize) SDL_SetWindowSize;
    decltype(&::SDL_CreateRenderer) SDL_CreateRenderer;
    decltype(&::SDL_DestroyRenderer) SDL_DestroyRenderer;
    decltype(&::SDL_SetRenderDrawColor) SDL_SetRenderDrawColor;
    decltype(&::SDL_RenderClear) SDL_RenderClear;
    decltype(&::SDL_RenderCopy) SDL_RenderCopy;
    decltype(&::SDL_RenderPresent) SDL_RenderPresent;
    decltype(&::SDL_CreateTexture) SDL_CreateTexture;
    decltype(&::SDL_DestroyTexture) SDL_DestroyTexture;
    decltype(&::SDL_SetTextureBlendMode) SDL_SetTextureBlendMode;
    decltype(&::SDL_UpdateTexture) SDL_UpdateTexture;
    decltype(&::SDL_StartTextInput) SDL_StartTextInput;
    decltype(&::SDL_PollEvent) SDL_PollEvent;
    decltype(&::SDL_GetMouseState) SDL_GetMouseState;
    decltype(&::SDL_GetModState) SDL_GetModState;

    // The library, opened on the first call and kept for the process;
    // nothing, with the reason in `error`, when it or one of its functions
    // is missing.
    static const SdlLibrary* load(std::string* error = nullptr);
};

}
