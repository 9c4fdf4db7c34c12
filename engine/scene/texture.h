// A decoded picture (PNG or JPEG, through SDL2_image) in straight RGBA, 8 bits a channel, rows
// top to bottom. Textures are shared through the texture cache, keyed by full path.
#pragma once

#include "engine/base/geometry.h"
#include "engine/base/ref_counted.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace raro {

class Texture : public RefCounted {
public:
    // Null when the file cannot be read or decoded.
    static RefPtr<Texture> loadFromFile(const std::string& fullPath);
    static RefPtr<Texture> createFromPixels(int width, int height, std::vector<uint8_t> rgba);

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    const std::vector<uint8_t>& getPixels() const { return m_pixels; } // width * height * 4 bytes
    const std::string& getPath() const { return m_path; }

private:
    Texture() = default;

    int m_width { 0 };
    int m_height { 0 };
    std::vector<uint8_t> m_pixels;
    std::string m_path;
};

class TextureCache {
public:
    static TextureCache& shared();
    // The texture of a picture file, resolved along the search paths; null (logged once per name)
    // when it cannot be found or decoded.
    RefPtr<Texture> addImage(const std::string& path);
    void removeAll();

private:
    std::unordered_map<std::string, RefPtr<Texture>> m_textures;
    std::set<std::string> m_reported;
};

}
