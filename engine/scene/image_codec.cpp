/*
 * Looks up SDL2_image's decoding function at run time on first use and calls it through a pointer
 * that stays null when the library or the function is missing.
 */
#include "engine/scene/image_codec.h"

#include "engine/base/log.h"
#include "engine/scene/sdl_library.h"

#include <SDL2/SDL_image.h>

#include <dlfcn.h>

namespace raro {

namespace {

struct Library {
    decltype(&IMG_LoadTyped_RW) loadTyped { nullptr };
};

// Opened once, on the first call, and kept until the process ends.
const Library& library()
{
    // A failed open is kept as well, so later calls do not retry it.
    static const Library opened = [] {
        Library functions;
        void* handle = dlopen(RARO_SDL2_IMAGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            functions.loadTyped = reinterpret_cast<decltype(&IMG_LoadTyped_RW)>(dlsym(handle, "IMG_LoadTyped_RW"));
        }
        if (!functions.loadTyped) {
            const char* why = dlerror();
            Log::write(std::string("pictures: ") + RARO_SDL2_IMAGE_LIBRARY + " cannot be loaded" + (why ? std::string(": ") + why : ""));
            functions = {};
        }
        return functions;
    }();
    return opened;
}

}

SDL_Surface* ImageCodec::load(SDL_RWops* source, const char* type)
{
    if (!source)
        return nullptr;
    if (!library().loadTyped) {
        sdl()->SDL_RWclose(source);
        return nullptr;
    }
    // The 1 hands over the closing of the source, so only the path above closes it by hand.
    return library().loadTyped(source, 1, type);
}

}
