/*
 * Tells a picture's type and size from its first bytes and turns its pixels into RGBA only when
 * they are needed. loadFromFile leaves a texture Pending; getPixels or decodeAll then tries the
 * direct PNG reader and falls back to SDL2_image. The mutable state records the outcome, so a
 * settled picture is not decoded again even if it failed. The cache hands out one shared texture
 * per full path and can ask for the pixels as soon as a picture is added.
 */
#include "engine/scene/texture.h"

#include "engine/base/byte_order.h"
#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "engine/scene/image_codec.h"
#include "engine/scene/plain_png.h"
#include "engine/scene/sdl_library.h"
#include "engine/services/file_utils.h"


#include <cstdlib>
#include <cstring>
#include <fstream>

namespace raro {

namespace {

// A PNG's size is in its first chunk, which must be IHDR: length, type, width, height.
bool readPngSize(std::istream& in, uint32_t& width, uint32_t& height)
{
    // The stream must stand just behind the 8 signature bytes, as loadFromFile leaves it. The 16
    // bytes are length at 0, type at 4, width at 8 and height at 12.
    unsigned char chunk[16];
    if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk) || std::memcmp(chunk + 4, "IHDR", 4) != 0)
        return false;
    width = bigEndian(chunk + 8);
    height = bigEndian(chunk + 12);
    return true;
}

bool isFrameHeader(unsigned char marker)
{
    // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// A JPEG's size is in its frame header, which comes after any number of other segments.
bool readJpegSize(std::istream& in, uint32_t& width, uint32_t& height)
{
    // Eight bytes were already read for the type check, so go back to just behind FF D8, where the
    // first marker starts.
    in.seekg(2);
    while (in) {
        int byte = in.get();
        if (byte != 0xff)
            return false;
        // A marker may be preceded by any number of FF fill bytes; EOF also ends this loop.
        while (byte == 0xff)
            byte = in.get();
        if (byte == EOF)
            return false;
        auto marker = static_cast<unsigned char>(byte);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue; // markers without a segment
        if (marker == 0xd9 || marker == 0xda)
            return false; // the image data or its end before any frame header
        // The length counts its own two bytes. A value below 2 is malformed, and the subtraction
        // before the skip below would wrap around.
        unsigned char length[2];
        if (!in.read(reinterpret_cast<char*>(length), 2) || bigEndian(length, 2) < 2)
            return false;
        if (isFrameHeader(marker)) {
            // One byte of sample precision, then the height before the width, two bytes each.
            unsigned char frame[5];
            if (!in.read(reinterpret_cast<char*>(frame), sizeof frame))
                return false;
            height = bigEndian(frame + 1, 2);
            width = bigEndian(frame + 3, 2);
            return true;
        }
        // The two length bytes are already consumed: a segment of length 16 has 14 bytes left to
        // skip.
        in.seekg(bigEndian(length, 2) - 2, std::ios::cur);
    }
    return false;
}

}

Result<RefPtr<Texture>> Texture::loadFromFile(const std::string& fullPath)
{
    std::ifstream in(fullPath, std::ios::binary);
    unsigned char magic[8] = {};
    if (!in || !in.read(reinterpret_cast<char*>(magic), sizeof magic))
        return Error { "cannot be read" };
    static const unsigned char kPngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    Format format;
    uint32_t width = 0, height = 0;
    bool sized = false;
    if (std::memcmp(magic, kPngSignature, sizeof magic) == 0) {
        format = Format::Png;
        sized = readPngSize(in, width, height);
    } else if (magic[0] == 0xff && magic[1] == 0xd8) {
        format = Format::Jpeg;
        sized = readJpegSize(in, width, height);
    } else {
        return Error { "is neither PNG nor JPEG" };
    }
    if (!sized || width == 0 || height == 0)
        return Error { "has no readable size" };
    // Checked before the casts to int. It also bounds the pixel buffer: 8192 * 8192 * 4 is
    // 268435456 bytes.
    if (width > static_cast<uint32_t>(kMaxSide) || height > static_cast<uint32_t>(kMaxSide))
        return Error { "claims " + std::to_string(width) + "x" + std::to_string(height) + " pixels, more than "
                       + std::to_string(kMaxSide) + " on a side" };
    RefPtr<Texture> texture(new Texture());
    texture->m_width = static_cast<int>(width);
    texture->m_height = static_cast<int>(height);
    texture->m_format = format;
    texture->m_path = fullPath;
    // A new texture starts as Decoded; without this line getPixels would return the empty buffer
    // and never read the file.
    texture->m_state = State::Pending;
    return texture;
}

RefPtr<Texture> Texture::createFromPixels(int width, int height, std::vector<uint8_t> rgba)
{
    // The default state, Decoded, fits here: the pixels are present and there is no file to read.
    RefPtr<Texture> texture(new Texture());
    texture->m_width = width;
    texture->m_height = height;
    texture->m_pixels = std::move(rgba);
    return texture;
}

const std::vector<uint8_t>& Texture::getPixels() const
{
    if (m_state == State::Pending)
        decode();
    if (m_state == State::FailedUnlogged) {
        Log::write("picture: " + m_path + " cannot be decoded");
        m_state = State::Failed;
    }
    return m_pixels;
}

void Texture::decodeAll(const std::vector<const Texture*>& textures,
                        const std::function<void(std::size_t, const std::function<void(std::size_t)>&)>& run)
{
    std::vector<const Texture*> pending;
    for (const Texture* texture : textures) {
        if (texture->m_state == State::Pending)
            pending.push_back(texture);
    }
    // The result of decodePlain is dropped on purpose: a picture it could not read stays Pending,
    // and the loop below decodes it. Each job changes only its own texture, which is why the
    // textures must be distinct.
    run(pending.size(), [&](std::size_t i) { pending[i]->decodePlain(); });
    // The others through SDL2_image, here: its error state lives with the thread that sets it, and
    // a thread of ours that is not SDL's would never give it back.
    for (const Texture* texture : pending)
        texture->getPixels();
}

void Texture::decode() const
{
    if (!decodePlain())
        decodeThroughCodec();
}

bool Texture::decodePlain() const
{
    if (m_format != Format::Png || !readPlainPng(m_path, m_width, m_height, m_pixels))
        return false;
    m_state = State::Decoded;
    return true;
}

void Texture::decodeThroughCodec() const
{
    // Failure is assumed first, so the early return below needs no state change; only a complete
    // copy sets Decoded.
    m_state = State::FailedUnlogged;
    SDL_RWops* file = sdl() ? sdl()->SDL_RWFromFile(m_path.c_str(), "rb") : nullptr;
    SDL_Surface* loaded = ImageCodec::load(file, m_format == Format::Png ? "PNG" : "JPG");
    SDL_Surface* rgba = loaded ? sdl()->SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (loaded)
        sdl()->SDL_FreeSurface(loaded);
    // The file may have changed since its header was read. The copy below relies on the header's
    // size, so another size counts as a failure.
    if (!rgba || rgba->w != m_width || rgba->h != m_height) {
        if (rgba)
            sdl()->SDL_FreeSurface(rgba);
        return;
    }
    m_pixels.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4);
    sdl()->SDL_LockSurface(rgba);
    // Row by row, because the surface's pitch may be larger than the width * 4 bytes that a row
    // takes in m_pixels.
    for (int row = 0; row < m_height; ++row)
        std::memcpy(m_pixels.data() + static_cast<std::size_t>(row) * m_width * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(row) * rgba->pitch,
                    static_cast<std::size_t>(m_width) * 4);
    sdl()->SDL_UnlockSurface(rgba);
    sdl()->SDL_FreeSurface(rgba);
    m_state = State::Decoded;
}

TextureCache::TextureCache()
{
    const char* eager = std::getenv("RARO_DECODE_PICTURES_EAGERLY");
    m_decodeOnAdd = eager && std::strcmp(eager, "1") == 0;
}

TextureCache& TextureCache::shared()
{
    return sharedInstance<TextureCache>([] { return new TextureCache(); }, [](TextureCache* instance) { delete instance; });
}

void TextureCache::destroyInstance()
{
    endInstance<TextureCache>();
}

RefPtr<Texture> TextureCache::addImage(const std::string& path)
{
    std::string full = FileUtils::shared().fullPathForFilename(path);
    auto cached = m_textures.find(full);
    if (!full.empty() && cached != m_textures.end())
        return cached->second;
    const Result<RefPtr<Texture>> loaded = full.empty() ? Error { "not found" } : Texture::loadFromFile(full);
    if (!loaded) {
        // Failures are not cached: a later call looks for the file again, but the same name is
        // logged only once.
        if (m_reported.insert(path).second)
            Log::write("picture: " + path + " " + loaded.error());
        return nullptr;
    }
    const RefPtr<Texture>& texture = *loaded;
    if (m_decodeOnAdd)
        texture->getPixels();
    // Keyed by the resolved path, so two names that lead to the same file share one texture.
    m_textures[full] = texture;
    return texture;
}

void TextureCache::removeAll()
{
    // Textures still referenced elsewhere live on, but adding their path again loads a new one.
    // Forgetting the reported names lets them be logged again.
    m_textures.clear();
    m_reported.clear();
}

}
