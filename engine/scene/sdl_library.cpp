/*
 * Opens SDL2 and SDL2_ttf at run time and fills a table of function pointers from the lists in the
 * header. sdl() does this once and hands out the table only when every function was found, so a
 * caller checks one pointer, not each member. preloadSdl() merely brings the libraries into the
 * process beforehand, which leaves sdl() little more than the symbol lookups.
 */
#include "engine/scene/sdl_library.h"

#include "engine/base/log.h"
#include "engine/base/result.h"

#include <dlfcn.h>

#include <string>

namespace raro {

namespace {

// The function named in the library, into the member; false when it is missing.
template <typename Function>
bool bind(void* handle, const char* name, Function& member)
{
    member = reinterpret_cast<Function>(dlsym(handle, name));
    return member != nullptr;
}

Result<void> openAll(SdlLibrary& functions)
{
    // RTLD_NOW resolves the library's own symbols at once, so an unmet one fails here, where it
    // can be reported, and not at a later call.
    void* core = dlopen(RARO_SDL2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!core)
        return Error { std::string(RARO_SDL2_LIBRARY) + " cannot be loaded: " + dlerror() };
    void* fonts = dlopen(RARO_SDL2_TTF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!fonts)
        return Error { std::string(RARO_SDL2_TTF_LIBRARY) + " cannot be loaded: " + dlerror() };
// One name serves as both the exported symbol and the table member; the first one missing ends
// openAll() with its name in the error.
#define RARO_SDL_BIND(library, name)                                                                                    \
    if (!bind(library, #name, functions.name))                                                                            \
        return Error { std::string(#name) + " is missing from the loaded SDL libraries" };
#define RARO_SDL_BIND_CORE(name) RARO_SDL_BIND(core, name)
#define RARO_SDL_BIND_FONTS(name) RARO_SDL_BIND(fonts, name)
    RARO_SDL_FUNCTIONS(RARO_SDL_BIND_CORE)
    RARO_SDL_TTF_FUNCTIONS(RARO_SDL_BIND_FONTS)
#undef RARO_SDL_BIND_FONTS
#undef RARO_SDL_BIND_CORE
#undef RARO_SDL_BIND
    return {};
}

}

void preloadSdl()
{
    // Kept loaded, as sdl() keeps them: the handles are never closed.
    dlopen(RARO_SDL2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    dlopen(RARO_SDL2_TTF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
}

const SdlLibrary* sdl()
{
    // Initialised once even when threads race, the others waiting. A failure is remembered as
    // null, so it is neither retried nor logged again.
    static const SdlLibrary* opened = [] {
        static SdlLibrary functions;
        const Result<void> opened = openAll(functions);
        if (opened)
            return static_cast<const SdlLibrary*>(&functions);
        Log::write("drawing: " + opened.error());
        return static_cast<const SdlLibrary*>(nullptr);
    }();
    return opened;
}

}
