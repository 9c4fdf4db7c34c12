#include "engine/scene/texture.h"

#include "engine/base/log.h"
#include "engine/services/file_utils.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>

namespace raro {

RefPtr<Texture> Texture::loadFromFile(const std::string& fullPath)
{
    SDL_Surface* loaded = IMG_Load(fullPath.c_str());
    if (!loaded)
        return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        return nullptr;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    for (int row = 0; row < rgba->h; ++row)
        std::memcpy(pixels.data() + static_cast<std::size_t>(row) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(row) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    auto texture = createFromPixels(rgba->w, rgba->h, std::move(pixels));
    texture->m_path = fullPath;
    SDL_FreeSurface(rgba);
    return texture;
}

RefPtr<Texture> Texture::createFromPixels(int width, int height, std::vector<uint8_t> rgba)
{
    RefPtr<Texture> texture(new Texture());
    texture->m_width = width;
    texture->m_height = height;
    texture->m_pixels = std::move(rgba);
    return texture;
}

TextureCache& TextureCache::shared()
{
    static TextureCache* instance = new TextureCache();
    return *instance;
}

RefPtr<Texture> TextureCache::addImage(const std::string& path)
{
    std::string full = FileUtils::shared().fullPathForFilename(path);
    auto cached = m_textures.find(full);
    if (!full.empty() && cached != m_textures.end())
        return cached->second;
    RefPtr<Texture> texture = full.empty() ? nullptr : Texture::loadFromFile(full);
    if (!texture) {
        if (m_reported.insert(path).second)
            Log::write("picture: " + path + (full.empty() ? " not found" : " cannot be decoded"));
        return nullptr;
    }
    m_textures[full] = texture;
    return texture;
}

void TextureCache::removeAll()
{
    m_textures.clear();
    m_reported.clear();
}

}
