// Reading PNG and JPEG pictures through SDL2_image, which is opened on first use
// instead of being linked: a headless run that never decodes a picture does not load it,
// nor the TIFF, WebP and other codec libraries it pulls in. For the engine's own files only.
#pragma once

struct SDL_Surface;
struct SDL_RWops;

namespace raro {

class ImageCodec {
public:
    // The picture in the source, read as the type given ("PNG", "JPG"); the source is closed
    // either way. Null when it cannot be read or SDL2_image cannot be opened (logged once).
    static SDL_Surface* load(SDL_RWops* source, const char* type);
};

}
