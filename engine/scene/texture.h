// A picture (PNG or JPEG) in straight RGBA, 8 bits a channel, rows top to bottom. Loading reads
// only the file's header, for its size; the pixels are decoded on first use, so a run that never
// draws a picture never pays for it, and a drawn picture is the same however it was loaded.
// Textures are shared through the texture cache, keyed by full path.
#pragma once

#include "engine/base/ref_counted.h"
#include "engine/base/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace raro {

class Texture : public RefCounted {
public:
    // Pictures larger than this on a side are refused before anything is decoded.
    static constexpr int kMaxSide = 8192;

    // The reason, when the file cannot be read, is neither PNG nor JPEG, or claims a size of 0 or
    // above kMaxSide on a side.
    static Result<RefPtr<Texture>> loadFromFile(const std::string& fullPath);
    static RefPtr<Texture> createFromPixels(int width, int height, std::vector<uint8_t> rgba);

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    // width * height * 4 bytes, decoded on the first call; empty (logged once) when the file
    // cannot be decoded or no longer matches the size its header gave.
    const std::vector<uint8_t>& getPixels() const;
    bool isDecoded() const { return m_state != State::Pending; }
    // Decodes the pending ones among these distinct textures, the plain PNGs at once: run(count,
    // job) calls job(i) for every i below count, on whichever threads it has, and returns when all
    // are done. The others, and the logging of failures, as getPixels() does, on the calling thread.
    static void decodeAll(const std::vector<const Texture*>& textures,
                          const std::function<void(std::size_t, const std::function<void(std::size_t)>&)>& run);
    const std::string& getPath() const { return m_path; }

private:
    enum class Format { Png, Jpeg };
    // A failure is logged once, by the first getPixels() after it, on the thread that owns the log.
    enum class State { Pending, Decoded, FailedUnlogged, Failed };
    Texture() = default;
    // These log nothing. A plain PNG is read directly (false, and nothing changed, for any other
    // picture), touching only this texture: distinct textures may be read on several threads. The
    // rest through SDL2_image.
    void decode() const;
    bool decodePlain() const;
    void decodeThroughCodec() const;

    int m_width { 0 };
    int m_height { 0 };
    Format m_format { Format::Png };
    std::string m_path;
    mutable State m_state { State::Decoded };
    mutable std::vector<uint8_t> m_pixels;
};

class TextureCache {
public:
    static TextureCache& shared();
    static void destroyInstance(); // tests: ends the instance; the next shared() makes a new one
    // The texture of a picture file, resolved along the search paths; null (logged once per name)
    // when it cannot be found or is refused.
    RefPtr<Texture> addImage(const std::string& path);
    void removeAll();
    // Decodes every picture as it is added instead of on first use: the cost of the old way, for
    // benchmarks. Also switched on by the environment variable RARO_DECODE_PICTURES_EAGERLY=1.
    void setDecodeOnAdd(bool eager) { m_decodeOnAdd = eager; }

private:
    TextureCache();

    std::unordered_map<std::string, RefPtr<Texture>> m_textures;
    std::set<std::string> m_reported;
    bool m_decodeOnAdd { false };
};

}
