// SDL2 and SDL2_ttf, opened with dlopen on first use instead of being linked: a headless run that
// draws nothing loads neither of them, nor the display, sound and bus libraries SDL2 pulls in
// (about 45). Drawing a frame, decoding a picture, rendering text or opening a window opens them.
// For the engine's and the host's own files only.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

// Every function of the two libraries that is called, by its exported name.
#define RARO_SDL_FUNCTIONS(X)                                                                                            \
    X(SDL_GetError) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_Quit) X(SDL_GetCurrentVideoDriver)                   \
    X(SDL_GetDesktopDisplayMode) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowSurface)                        \
    X(SDL_UpdateWindowSurfaceRects) X(SDL_SetHintWithPriority) X(SDL_UpperBlit) X(SDL_PollEvent) X(SDL_RWFromFile)       \
    X(SDL_RWFromConstMem) X(SDL_RWclose) X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_ConvertSurfaceFormat)               \
    X(SDL_FreeSurface) X(SDL_LockSurface) X(SDL_UnlockSurface) X(SDL_UpperBlitScaled)
#define RARO_SDL_TTF_FUNCTIONS(X)                                                                                        \
    X(TTF_Init) X(TTF_WasInit) X(TTF_OpenFontRW) X(TTF_CloseFont) X(TTF_SetFontStyle) X(TTF_SetFontHinting)              \
    X(TTF_RenderUTF8_Blended)

namespace raro {

struct SdlLibrary {
#define RARO_SDL_MEMBER(name) decltype(&::name) name { nullptr };
    RARO_SDL_FUNCTIONS(RARO_SDL_MEMBER)
    RARO_SDL_TTF_FUNCTIONS(RARO_SDL_MEMBER)
#undef RARO_SDL_MEMBER
};

// The two libraries, opened on the first call and kept until the process ends; null when either
// cannot be opened or lacks a function (logged once): then nothing is drawn.
const SdlLibrary* sdl();
// Loads the two libraries into the process, binding and logging nothing, so that the first sdl()
// finds them loaded: a run that knows it will draw calls it on a thread of its own while it starts.
// Any thread; a library that cannot be loaded is left for sdl() to report.
void preloadSdl();

}
