// The direct PNG reader against SDL2_image: picture bytes in, every chunk's CRC made to hold (or
// nearly every mutation would stop at the first check); whenever the direct reader takes a picture,
// SDL2_image must read it too, to the same RGBA pixels.
#include "engine/base/byte_order.h"
#include "engine/scene/plain_png.h"
#include "fuzz/fuzz_support.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <isa-l/crc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Rewrites the CRC of every chunk that fits in the bytes.
void repairCrcs(std::vector<uint8_t>& png)
{
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = raro::bigEndian(&png[at]);
        if (length > png.size() - at - 12)
            return;
        const uint32_t crc = crc32_gzip_refl(0, &png[at + 4], 4 + static_cast<uint64_t>(length));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

std::vector<uint8_t> throughSdlImage(const std::string& path, int width, int height)
{
    std::vector<uint8_t> pixels;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    SDL_Surface* rgba = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (rgba && rgba->w == width && rgba->h == height) {
        for (int y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
            pixels.insert(pixels.end(), row, row + static_cast<std::size_t>(width) * 4);
        }
    }
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(loaded);
    return pixels;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The size the picture's header claims, as the texture reads it before decoding; kept small so
    // that a run spends its time on the data, not on one huge picture.
    constexpr uint32_t kLargestSide = 512;
    if (size < 24)
        return 0;
    const uint32_t width = raro::bigEndian(data + 16), height = raro::bigEndian(data + 20);
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
        return 0;
    std::vector<uint8_t> png(data, data + size);
    repairCrcs(png);
    const std::string path = raro::fuzz::writeInput(raro::fuzz::world() + "picture.png", png.data(), png.size());
    std::vector<uint8_t> direct;
    if (!raro::readPlainPng(path, static_cast<int>(width), static_cast<int>(height), direct))
        return 0;
    if (direct != throughSdlImage(path, static_cast<int>(width), static_cast<int>(height)))
        std::abort(); // taken directly, but not the pixels SDL2_image gives
    return 0;
}
