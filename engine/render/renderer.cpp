/*
 * Draws a scene tree into an RGBA frame kept in memory, redrawing just the tiles whose quads
 * changed. A draw walks the tree into commands, sorts them by global order, resolves them into
 * quads, decodes the pictures that show for the first time, and compares the quads with those of
 * the frame already in the pixels. The tiles that differ are then drawn in parallel from cached
 * stretched pictures. Quads, stretches and lookups refer to pictures by address, so the picture
 * caches must keep their entries in place.
 */
#include "engine/render/renderer.h"

#include "engine/base/geometry.h"
#include "engine/render/png_file.h"
#include "engine/render/tile_workers.h"
#include "engine/scene/font.h"
#include "engine/scene/label.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sdl_library.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "engine/services/file_utils.h"
#include "engine/ui/button.h"
#include "engine/ui/loading_bar.h"
#include "engine/ui/page_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace raro {

namespace {

// Tiles are squares of this many pixels: small enough that an animated thumbnail redraws a few,
// large enough that handing them out costs little beside drawing them.
constexpr int kTile = 128;
// Threads drawing a frame, the calling one included: the frame's pixels, not its rows, set the
// cost, and beyond this the memory bandwidth, not the cores, limits it.
constexpr unsigned kMaxDrawingThreads = 8;
// The frame's words hold red in the low byte and alpha in the high one; blending expects the
// destination to be opaque from the start.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// A stretched picture no frame has drawn for this many frames is let go of.
constexpr unsigned long kStretchedFramesKept = 120;
// Rows a thread stretches at a time.
constexpr int kStretchBand = 64;

// Rounds before clamping, so 127.5 becomes 128 and an overshoot such as 255.4 stays 255.
unsigned char channel(float value)
{
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

// A frame-pixel edge as an int: NaN and values beyond the frame land on its edges.
int edge(float value, int limit)
{
    if (!(value > 0))
        return 0;
    // The comparison comes before the cast because converting a float too large for an int is
    // undefined. Callers have already rounded the value down or up, so the cast loses nothing.
    return value < static_cast<float>(limit) ? static_cast<int>(value) : limit;
}

// Bounds that a command's quads are cut to. While active is false the four numbers mean nothing
// and the whole frame is open.
struct Clip {
    bool active { false };
    float minX { 0 }, minY { 0 }, maxX { 0 }, maxY { 0 }; // frame pixels, y down
};

// Depends on the order in which values are mixed, so the same numbers in other fields give another
// hash.
uint64_t mixHash(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

uint64_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Narrows the search in markChanges; the equality of Quad decides. Part of the reach is left out,
// which can only lead to more comparisons.
uint64_t hashOf(const Quad& q)
{
    uint64_t h = reinterpret_cast<uintptr_t>(q.picture);
    for (float f : { q.world.a, q.world.b, q.world.c, q.world.d, q.world.tx, q.world.ty, q.local.origin.x, q.local.origin.y,
                     q.local.size.width, q.local.size.height, q.u0, q.v0, q.u1, q.v1 })
        h = mixHash(h, bitsOf(f));
    h = mixHash(h, static_cast<uint64_t>(q.r) | q.g << 8 | q.b << 16 | static_cast<uint64_t>(q.a) << 24 | static_cast<uint64_t>(q.rotatedSource) << 32);
    h = mixHash(h, static_cast<uint64_t>(static_cast<uint32_t>(q.shown.left)) << 32 | static_cast<uint32_t>(q.shown.top));
    h = mixHash(h, static_cast<uint64_t>(static_cast<uint32_t>(q.shown.right)) << 32 | static_cast<uint32_t>(q.shown.bottom));
    return mixHash(h, static_cast<uint64_t>(static_cast<uint32_t>(q.reach.left)) << 32 | static_cast<uint32_t>(q.reach.top));
}

// Pixels together with a Picture that points into them. Copying one would leave the copy's picture
// pointing at the first one's memory, so the pointer has to be set again wherever the struct ends
// up.
struct OwnedPicture {
    std::vector<unsigned char> pixels;
    Picture picture;
};

// A picture of the texture cache, kept alive as long as the renderer: its size at once, its pixels
// once a frame draws it (null until then); no texture once it failed to decode.
struct CachedPicture {
    RefPtr<Texture> texture;
    Picture picture;
};

using InParallel = std::function<void(std::size_t, const std::function<void(std::size_t)>&)>;

// A surface's pixels in straight RGBA into owned; nothing for an empty one. SDL_ttf's ARGB8888
// is reordered here, what a conversion to RGBA32 does, without a surface between; any other
// format is converted.
void copyAsRgba(SDL_Surface* surface, OwnedPicture& owned)
{
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        // The converted surface is a new one and is freed here; the surface passed in stays the
        // caller's. If the conversion fails, owned keeps no pixels and its picture stays null.
        SDL_Surface* rgba = sdl()->SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        if (rgba && rgba->format->format == SDL_PIXELFORMAT_RGBA32) {
            const std::size_t rowBytes = static_cast<std::size_t>(std::max(0, rgba->w)) * 4;
            owned.pixels.resize(rowBytes * static_cast<std::size_t>(std::max(0, rgba->h)));
            for (int row = 0; row < rgba->h; ++row)
                std::memcpy(owned.pixels.data() + row * rowBytes, static_cast<const unsigned char*>(rgba->pixels) + row * rgba->pitch, rowBytes);
        }
        if (rgba)
            sdl()->SDL_FreeSurface(rgba);
    } else if (surface->w > 0 && surface->h > 0) {
        owned.pixels.resize(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h) * 4);
        unsigned char* out = owned.pixels.data();
        for (int row = 0; row < surface->h; ++row) {
            // Rows are stepped by the pitch in bytes, which may be larger than four times the
            // width, while the output is packed.
            const auto* argb = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(surface->pixels) + row * surface->pitch);
            for (int x = 0; x < surface->w; ++x, out += 4) {
                // The word holds alpha, red, green and blue from the top byte down: 0x80FF4020 is
                // written as FF, 40, 20, 80.
                out[0] = static_cast<unsigned char>(argb[x] >> 16);
                out[1] = static_cast<unsigned char>(argb[x] >> 8);
                out[2] = static_cast<unsigned char>(argb[x]);
                out[3] = static_cast<unsigned char>(argb[x] >> 24);
            }
        }
    }
    if (!owned.pixels.empty())
        owned.picture = { owned.pixels.data(), surface->w, surface->h };
}

}

// The caches that last from frame to frame and the working lists of the frame being drawn. The
// lists are members so that their memory is reused, and they are valid only in the step of a draw
// that fills them and the steps after it.
struct Renderer::Impl {
    enum class Part { Node, PageIndicator };
    // One thing to draw, with what it inherits from its ancestors already worked out. The node
    // pointer is not owned; collect and resolve run within the same draw, and the list is cleared
    // before the next.
    struct Command {
        const Node* node;
        AffineTransform world; // node space to frame pixels
        float opacity;
        Clip clip;
        Part part { Part::Node };
    };

    Impl(int width, int height);

    void collect(const Node* node, const AffineTransform& parent, float opacity, Clip clip);
    void resolve(const Command& command);
    void addFrame(const SpriteFrame* frame, const AffineTransform& world, const Size& size, float fraction, bool flipped,
                  unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void addLabel(const Label& label, const AffineTransform& world, unsigned char alpha);
    void addIndicator(const Node& pageView, const AffineTransform& world, unsigned char alpha);
    void addQuad(const Picture* picture, const AffineTransform& world, const Rect& local, float u0, float v0, float u1, float v1,
                 bool rotated, unsigned char r, unsigned char g, unsigned char b, unsigned char a, const PixelRect& shown = {});
    const Picture* pictureOf(const std::string& path);
    const Picture* textOf(const std::string& font, int size, bool bold, const std::string& line);

    int tileIndexOf(int x, int y) const { return (y / kTile) * tilesWide + x / kTile; }
    void inParallel(bool singleThreaded, std::size_t count, const std::function<void(std::size_t)>& job);
    void decodePictures(const InParallel& inParallel);
    void markTiles(const PixelRect& reach);
    void markChanges();
    void drawTiles(const InParallel& inParallel);

    int width;
    int height;
    // Declared before frame, dirty and tileQuads on purpose: members are initialised in this
    // order, and the constructor sizes the later ones from the earlier.
    int tilesWide;
    int tilesHigh;
    std::vector<uint32_t> frame;
    // A map leaves its elements where they are as it grows, so quads, undecoded and the stretch
    // keys may hold addresses into it. A path that gave no texture stays in too, so it is not
    // loaded again each frame.
    std::map<std::string, CachedPicture> pictures;
    std::unordered_map<const Picture*, CachedPicture*> undecoded; // those no frame has drawn yet
    // One picture for each line of text in a given font, size and weight. The colour is not part
    // of the key: glyphs are drawn white and tinted by the quad.
    std::map<std::tuple<std::string, int, bool, std::string>, OwnedPicture> texts;
    OwnedPicture white;
    std::vector<Command> commands;
    // Set by resolve and read by addQuad, which saves passing it through the functions between
    // them.
    Clip clip;                     // of the command being resolved
    std::vector<Quad> quads;       // the frame being built
    // Describes exactly what is in the frame's pixels, and the next draw compares against it. It
    // may be replaced only together with the pixels.
    std::vector<Quad> shown;       // the frame in the pixels
    bool hasFrame { false };
    std::vector<char> dirty;       // by tile, of the frame being drawn
    std::vector<std::vector<uint32_t>> tileQuads; // by tile, the quads over it, in drawing order
    std::vector<int> dirtyTiles;
    // The rectangle around the tiles drawn last, emptied at the start of each draw.
    PixelRect changed;
    std::unordered_multimap<uint64_t, std::size_t> shownByHash;
    std::vector<char> matched;
    std::unique_ptr<TileWorkers> workers;
    struct CachedStretch {
        Stretched pixels;
        // The value of draws when a quad last asked for it, which tells how long it has been idle.
        unsigned long lastDrawn { 0 };
    };
    // Elements of an unordered_map keep their address through rehashing, so stretchedOf may point
    // into it. The key holds the picture's address, which works because the pictures stay cached.
    std::unordered_map<StretchKey, CachedStretch, StretchKeyHash> stretches;
    std::vector<Placement> placements;        // by quad
    std::vector<const Stretched*> stretchedOf; // by quad; null: drawn as it is
    // Counts the draws that reach prepareStretches. A still scene does not advance it, so its
    // stretched pictures do not grow old meanwhile.
    unsigned long draws { 0 };

    void prepareStretches(const InParallel& inParallel);
};

// The tile counts are rounded up so that a partial tile covers the rest: 1280 pixels make 10
// tiles, 1300 make 11. The white picture is a single opaque texel that takes on the quad's colour,
// used for plain shapes.
Renderer::Impl::Impl(int widthPixels, int heightPixels)
    : width(widthPixels)
    , height(heightPixels)
    , tilesWide((widthPixels + kTile - 1) / kTile)
    , tilesHigh((heightPixels + kTile - 1) / kTile)
    , frame(static_cast<std::size_t>(widthPixels) * heightPixels, kOpaqueBlack)
    , dirty(static_cast<std::size_t>(tilesWide) * tilesHigh)
    , tileQuads(dirty.size())
{
    white.pixels.assign(4, 255);
    white.picture = { white.pixels.data(), 1, 1 };
}

// Sizes below 1 are raised to 1, so there is at least one tile. Redrawing every frame is turned on
// only when the environment variable is exactly 1.
Renderer::Renderer(int widthPixels, int heightPixels)
    : m_width(std::max(1, widthPixels)), m_height(std::max(1, heightPixels)), m_impl(std::make_unique<Impl>(m_width, m_height))
{
    const char* always = std::getenv("RARO_REDRAW_EVERY_FRAME");
    m_alwaysRedraw = always && std::strcmp(always, "1") == 0;
}

Renderer::~Renderer() = default;

bool Renderer::isReady() const
{
    return sdl() != nullptr;
}

void Renderer::setSingleThreaded(bool single)
{
    m_singleThreaded = single;
}

// Whole tiles, so usually larger than what really changed; empty when the last draw left the
// pixels alone.
PixelRect Renderer::changedArea() const
{
    return m_impl->changed;
}

// Adds a node and its subtree to the commands in drawing order: children with a negative local
// order, the node, then the rest. The loop stops at the first child that is not negative, so it
// relies on the children being sorted by local order. An invisible node hides its whole subtree.
void Renderer::Impl::collect(const Node* node, const AffineTransform& parent, float opacity, Clip parentClip)
{
    if (!node->isVisible())
        return;
    AffineTransform world = parent * node->nodeToParentTransform();
    // Opacity multiplies down the tree: a node at 128 under a parent at 128 gets about 0.252,
    // which resolve turns into 64.
    float shown = opacity * static_cast<float>(node->getOpacity()) / 255.0f;
    // The node itself is cut by its parent's clip; its own clipping rectangle applies to its
    // children.
    Command self { node, world, shown, parentClip, Part::Node };
    auto* widget = dynamic_cast<const Widget*>(node);
    Clip inner = parentClip;
    if (widget && widget->isClippingEnabled()) {
        // From the corners themselves: an origin and a size lose a far edge to rounding.
        const Size& size = node->getContentSize();
        Vec2 corners[4] = { world.apply(Vec2(0, 0)), world.apply(Vec2(size.width, 0)), world.apply(Vec2(0, size.height)),
                            world.apply(Vec2(size.width, size.height)) };
        // Takes the box around the four transformed corners, so a turned widget clips to that
        // upright box and not to its slanted outline.
        Clip own { true, corners[0].x, corners[0].y, corners[0].x, corners[0].y };
        for (const Vec2& corner : corners) {
            own.minX = std::min(own.minX, corner.x);
            own.minY = std::min(own.minY, corner.y);
            own.maxX = std::max(own.maxX, corner.x);
            own.maxY = std::max(own.maxY, corner.y);
        }
        // Nested clips are intersected, so a child can narrow the visible area but not widen it.
        if (parentClip.active) {
            own.minX = std::max(own.minX, parentClip.minX);
            own.minY = std::max(own.minY, parentClip.minY);
            own.maxX = std::min(own.maxX, parentClip.maxX);
            own.maxY = std::min(own.maxY, parentClip.maxY);
        }
        inner = own;
    }
    const auto& children = node->getChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        collect(children[i].get(), world, shown, inner);
    commands.push_back(self);
    for (; i < children.size(); ++i)
        collect(children[i].get(), world, shown, inner);
    // The page indicator sits above the pages.
    if (auto* pages = dynamic_cast<const PageView*>(node); pages && pages->isIndicatorEnabled())
        commands.push_back({ node, world, shown, parentClip, Part::PageIndicator });
}

// Returns true only when the frame's pixels were drawn anew; false means they are as before,
// because SDL is not available or because nothing changed. A null root is an empty scene, which
// draws as black.
bool Renderer::draw(Node* root)
{
    Impl& impl = *m_impl;
    impl.commands.clear();
    impl.quads.clear();
    impl.changed = {};
    if (!isReady())
        return false;
    if (root) {
        // A frame adds and removes no files while its labels ask for their fonts again and again.
        FileUtils::RememberedLookups sameFiles;
        // Design points to frame pixels: one scale from the frame's width, y turned downward.
        Size visible = SceneRunner::shared().getVisibleSize();
        // A point at height y lands on the frame's height minus scale * y. With a frame 1280 by
        // 720 and 640 points across, the scale is 2 and y = 100 lands on row 520.
        float scale = visible.width > 0 ? static_cast<float>(m_width) / visible.width : 1.0f;
        AffineTransform toPixels { scale, 0, 0, -scale, 0, static_cast<float>(m_height) };
        impl.collect(root, toPixels, 1.0f, Clip());
        // The sort must be stable: nodes with the same global order have to keep the order collect
        // gave them.
        std::stable_sort(impl.commands.begin(), impl.commands.end(), [](const Impl::Command& a, const Impl::Command& b) {
            return a.node->getGlobalZOrder() < b.node->getGlobalZOrder();
        });
        for (const auto& command : impl.commands)
            impl.resolve(command);
    }
    const InParallel inParallel = [&](std::size_t count, const std::function<void(std::size_t)>& job) {
        impl.inParallel(m_singleThreaded, count, job);
    };
    // Comes before the comparison because it removes the quads of pictures that cannot be decoded.
    // Otherwise such quads would look new against the frame in the pixels.
    impl.decodePictures(inParallel);
    if (impl.hasFrame && !m_alwaysRedraw && impl.quads == impl.shown)
        return false;
    if (impl.hasFrame && !m_alwaysRedraw)
        impl.markChanges();
    else
        std::fill(impl.dirty.begin(), impl.dirty.end(), 1);
    impl.drawTiles(inParallel);
    // Done only after the tiles are drawn, so that shown matches the pixels. The old list ends up
    // in quads, where the next draw clears it and uses its memory again.
    std::swap(impl.quads, impl.shown);
    impl.hasFrame = true;
    return true;
}

void Renderer::Impl::markTiles(const PixelRect& reach)
{
    // Without this check an empty rectangle at the origin would still mark tile 0, since (0 - 1) /
    // 128 is 0 in integers.
    if (reach.empty())
        return;
    // The right and bottom edges are exclusive, hence the minus one: a bottom of 128 ends in tile
    // row 0, and 129 reaches row 1. The reach was cut to the frame by addQuad, which keeps the
    // index in range.
    for (int ty = reach.top / kTile; ty <= (reach.bottom - 1) / kTile; ++ty)
        for (int tx = reach.left / kTile; tx <= (reach.right - 1) / kTile; ++tx)
            dirty[static_cast<std::size_t>(ty) * tilesWide + tx] = 1;
}

// A tile stays as it is when the same quads lie over it in the same order. Every quad of one frame
// without an equal in the other marks the tiles it reaches; so does a quad drawn after one that
// it used to lie under, which covers every tile where the two overlap.
void Renderer::Impl::markChanges()
{
    std::fill(dirty.begin(), dirty.end(), 0);
    shownByHash.clear();
    for (std::size_t i = 0; i < shown.size(); ++i)
        shownByHash.emplace(hashOf(shown[i]), i);
    matched.assign(shown.size(), 0);
    std::size_t latest = 0;
    bool any = false;
    for (const Quad& quad : quads) {
        auto range = shownByHash.equal_range(hashOf(quad));
        std::size_t found = shown.size();
        for (auto it = range.first; it != range.second; ++it) {
            // Of several equal quads still unmatched, the earliest is taken, so duplicates pair
            // off one to one and in order.
            if (!matched[it->second] && shown[it->second] == quad && (found == shown.size() || it->second < found))
                found = it->second;
        }
        if (found == shown.size()) {
            markTiles(quad.reach);
            continue;
        }
        matched[found] = 1;
        // The variable latest is the furthest old position matched so far. If A, B, C becomes B,
        // A, C, then B sets it to 1, A at 0 is behind it and marks its tiles, and C at 2 moves it
        // on.
        if (any && found < latest)
            markTiles(quad.reach);
        else
            latest = found;
        any = true;
    }
    // What has gone must be redrawn where it used to be. A quad that moved is thus marked twice,
    // here at its old place and above at its new one.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!matched[i])
            markTiles(shown[i].reach);
    }
}

// Returns when all jobs are done. A single job runs on the calling thread without waking the
// others, as do all jobs in single-threaded mode, where they run in index order.
void Renderer::Impl::inParallel(bool singleThreaded, std::size_t count, const std::function<void(std::size_t)>& job)
{
    if (singleThreaded || count < 2) {
        for (std::size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    if (!workers) {
        // The hardware count may be reported as 0, which the clamp turns into 1. One is taken off
        // because the calling thread works too: with 8 cores, 7 workers are started. They are made
        // on first use and kept.
        unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDrawingThreads);
        workers = std::make_unique<TileWorkers>(static_cast<int>(threads) - 1);
    }
    workers->run(count, job);
}

// Only a picture that shows is decoded, and those a frame shows first are decoded together; the
// quads of one that cannot be decoded are left out, as if it had no texture.
void Renderer::Impl::decodePictures(const InParallel& inParallel)
{
    std::vector<CachedPicture*> due;
    std::vector<const Texture*> textures;
    for (const Quad& quad : quads) {
        auto found = undecoded.find(quad.picture);
        if (found == undecoded.end())
            continue;
        CachedPicture* cached = found->second;
        // Taken out before decoding, so a picture is tried once whether or not it succeeds, and a
        // second quad with the same picture does not add it again. Text and the white texel are
        // not in this table and pass by.
        undecoded.erase(found);
        due.push_back(cached);
        // Two names may lead to one texture, which decodes once.
        if (std::find(textures.begin(), textures.end(), cached->texture.get()) == textures.end())
            textures.push_back(cached->texture.get());
    }
    if (due.empty())
        return;
    Texture::decodeAll(textures, inParallel);
    // Goes over the cached pictures rather than the textures, since two of them may share a
    // texture and each needs its own pointer. A failed one drops its texture, which makes
    // pictureOf return null for it in later frames.
    for (CachedPicture* cached : due) {
        const std::vector<uint8_t>& rgba = cached->texture->getPixels();
        if (rgba.empty())
            cached->texture = nullptr;
        else
            cached->picture.pixels = rgba.data();
    }
    // Keeps the remaining quads in drawing order. It need not run when nothing was due, because
    // pictures without pixels reach the quads only through undecoded.
    quads.erase(std::remove_if(quads.begin(), quads.end(), [](const Quad& quad) { return !quad.picture->pixels; }), quads.end());
}

// Hands the quads out to the marked tiles and draws each tile as one job. Tiles do not overlap, so
// the jobs write to separate pixels, and the lists they read are complete before the first job
// starts.
void Renderer::Impl::drawTiles(const InParallel& inParallel)
{
    dirtyTiles.clear();
    for (std::size_t i = 0; i < dirty.size(); ++i) {
        tileQuads[i].clear();
        if (dirty[i])
            dirtyTiles.push_back(static_cast<int>(i));
    }
    if (dirtyTiles.empty())
        return;
    // Going through the quads in order keeps every tile's list in drawing order, which the
    // blending depends on.
    for (std::size_t q = 0; q < quads.size(); ++q) {
        const PixelRect& reach = quads[q].reach;
        for (int ty = reach.top / kTile; ty <= (reach.bottom - 1) / kTile; ++ty)
            for (int tx = reach.left / kTile; tx <= (reach.right - 1) / kTile; ++tx) {
                std::size_t tile = static_cast<std::size_t>(ty) * tilesWide + tx;
                if (dirty[tile])
                    tileQuads[tile].push_back(static_cast<uint32_t>(q));
            }
    }
    // Must be finished before the tile jobs start: they read placements and stretchedOf without a
    // lock.
    prepareStretches(inParallel);
    auto drawTile = [this](std::size_t job) {
        int tile = dirtyTiles[job];
        int left = (tile % tilesWide) * kTile, top = (tile / tilesWide) * kTile;
        // Tiles at the right and bottom are cut to the frame: with a width of 1300, the last
        // column covers 1280 to 1300.
        PixelRect area { left, top, std::min(width, left + kTile), std::min(height, top + kTile) };
        // Black first, unless the first quad writes over all of it anyway (a background).
        const std::vector<uint32_t>& over = tileQuads[tile];
        // Only the first quad may stand in for the black fill. A covering quad further up would
        // come too late, as those below it blend with what is already in the tile.
        if (over.empty() || !stretchedOf[over[0]] || !coversOpaquely(quads[over[0]], placements[over[0]], *stretchedOf[over[0]], area)) {
            for (int y = area.top; y < area.bottom; ++y)
                std::fill_n(frame.data() + static_cast<std::size_t>(y) * width + area.left, area.right - area.left, kOpaqueBlack);
        }
        for (uint32_t q : tileQuads[tile]) {
            if (stretchedOf[q])
                drawStretched(quads[q], placements[q], *stretchedOf[q], frame.data(), width, area);
            else
                drawQuad(quads[q], frame.data(), width, area);
        }
    };
    inParallel(dirtyTiles.size(), drawTile);
    // Runs on the calling thread once the jobs are done, so the union needs no lock. Two tiles in
    // opposite corners give the whole frame.
    for (int tile : dirtyTiles) {
        int left = (tile % tilesWide) * kTile, top = (tile / tilesWide) * kTile;
        changed = changed.unionWith({ left, top, std::min(width, left + kTile), std::min(height, top + kTile) });
    }
}

// Every quad that can be drawn stretched finds its stretched pixels, the missing ones made in
// parallel; those no frame drew for a while are let go of.
void Renderer::Impl::prepareStretches(const InParallel& inParallel)
{
    ++draws;
    placements.resize(quads.size());
    // Null means the quad goes through drawQuad. The entry in placements may then be left over
    // from an earlier frame and must not be read.
    stretchedOf.assign(quads.size(), nullptr);
    std::vector<std::size_t> missing;
    std::vector<StretchKey> missingKeys;
    for (std::size_t q = 0; q < quads.size(); ++q) {
        if (!placementOf(quads[q], placements[q]))
            continue;
        auto found = stretches.find(placements[q].key);
        if (found != stretches.end()) {
            // Quads count as drawn even if their tiles stay untouched this time, so a still
            // background does not lose its stretched pixels while something else moves.
            found->second.lastDrawn = draws;
            stretchedOf[q] = &found->second.pixels;
        } else {
            missing.push_back(q);
            // Several quads may want the same missing picture; it is stretched once and shared.
            if (std::find(missingKeys.begin(), missingKeys.end(), placements[q].key) == missingKeys.end())
                missingKeys.push_back(placements[q].key);
        }
    }
    // In bands of rows: a full-frame background alone is several threads' work.
    struct Band {
        std::size_t key;
        int first, end;
    };
    std::vector<Stretched> made(missingKeys.size());
    std::vector<Band> bands;
    // A picture 720 rows high makes 12 bands, the last from row 704 to 720. One without any pixels
    // has 0 rows and gets no band.
    for (std::size_t i = 0; i < missingKeys.size(); ++i) {
        made[i] = stretchedSpace(missingKeys[i]);
        for (int row = 0; row < made[i].rows; row += kStretchBand)
            bands.push_back({ i, row, std::min(made[i].rows, row + kStretchBand) });
    }
    // One char a band, not vector<bool>, whose neighbouring flags share a byte and could not be
    // written from several threads.
    std::vector<char> opaque(bands.size());
    inParallel(bands.size(), [&](std::size_t b) { opaque[b] = stretchRows(missingKeys[bands[b].key], made[bands[b].key], bands[b].first, bands[b].end); });
    // Starts from true where there are pixels, then one band that is not opaque turns it off. This
    // is done after the jobs, so the shared flag is touched by a single thread.
    for (std::size_t i = 0; i < missingKeys.size(); ++i)
        made[i].opaque = made[i].pixels != nullptr;
    for (std::size_t b = 0; b < bands.size(); ++b)
        made[bands[b].key].opaque = made[bands[b].key].opaque && opaque[b];
    for (std::size_t i = 0; i < missingKeys.size(); ++i)
        stretches.emplace(missingKeys[i], CachedStretch { std::move(made[i]), draws });
    // Looked up again because the pixels were moved into the cache just above; pointers into made
    // would not outlive this function.
    for (std::size_t q : missing)
        stretchedOf[q] = &stretches.find(placements[q].key)->second.pixels;
    // Stretches of the current frame have an idle count of 0, so none that stretchedOf points to
    // is erased. One last used at draw 10 goes at draw 131.
    for (auto it = stretches.begin(); it != stretches.end();) {
        if (draws - it->second.lastDrawn > kStretchedFramesKept)
            it = stretches.erase(it);
        else
            ++it;
    }
}

// Turns one command into quads according to the node's type; a node of no listed type draws
// nothing itself, though its children have commands of their own. Commands whose opacity rounds to
// 0 are dropped here and so cost nothing later.
void Renderer::Impl::resolve(const Command& command)
{
    const Node& node = *command.node;
    unsigned char alpha = channel(command.opacity * 255);
    if (alpha == 0)
        return;
    clip = command.clip;
    if (command.part == Part::PageIndicator) {
        addIndicator(node, command.world, alpha);
        return;
    }
    const Color3B& color = node.getColor();
    const Size& size = node.getContentSize();
    if (auto* label = dynamic_cast<const Label*>(&node)) {
        addLabel(*label, command.world, alpha);
    } else if (auto* sprite = dynamic_cast<const Sprite*>(&node)) {
        addFrame(sprite->getSpriteFrame().get(), command.world, size, 1, sprite->isFlippedX(), color.r, color.g, color.b, alpha);
    } else if (auto* button = dynamic_cast<const Button*>(&node)) {
        addFrame(button->getCurrentFrame(), command.world, size, 1, button->isFlippedX(), color.r, color.g, color.b, alpha);
    } else if (auto* bar = dynamic_cast<const LoadingBar*>(&node)) {
        // The percentage becomes the fraction of the picture's width that addFrame shows.
        addFrame(bar->getFrame(), command.world, size, bar->getPercent() / 100.0f, false, color.r, color.g, color.b, alpha);
    }
}

void Renderer::Impl::addQuad(const Picture* picture, const AffineTransform& world, const Rect& local, float u0, float v0, float u1, float v1,
                             bool rotated, unsigned char r, unsigned char g, unsigned char b, unsigned char a, const PixelRect& shown)
{
    PixelRect limit { 0, 0, width, height };
    if (clip.active) {
        // The clip is rounded outward to whole pixels: 10.5 to 20.2 lets through pixels 10 to 20.
        // There is no partial cover at its edges.
        PixelRect own { edge(std::floor(clip.minX), width), edge(std::floor(clip.minY), height), edge(std::ceil(clip.maxX), width),
                        edge(std::ceil(clip.maxY), height) };
        limit = limit.intersection(own);
    }
    PixelRect reach = reachOf(world, local, limit);
    if (reach.empty())
        return; // nothing of it would show
    // The reach kept here lies inside the frame and is not empty. The tile loops and the drawing
    // functions index memory on that ground without checking again.
    quads.push_back({ picture, world, local, u0, v0, u1, v1, rotated, r, g, b, a, reach, shown });
}

// Works out where a sprite frame sits on its node and which part of the texture it shows. Quad
// space runs upward from the node's lower left corner, the texture downward from its top, so
// vertical margins are converted between the two. A null frame, a missing texture or an untrimmed
// size of 0 draws nothing.
void Renderer::Impl::addFrame(const SpriteFrame* frame, const AffineTransform& world, const Size& size, float fraction, bool flipped,
                              unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    if (!frame || fraction <= 0)
        return;
    const Picture* picture = pictureOf(frame->getTextureFile());
    if (!picture)
        return;
    const Rect& rect = frame->getRect();
    const Size& original = frame->getOriginalSize();
    if (original.width <= 0 || original.height <= 0)
        return;
    // Where the trimmed picture sits inside the untrimmed one, in fractions of the node's size.
    float sx = size.width / original.width, sy = size.height / original.height;
    // The offset is measured between centres: an original width of 100, a trimmed width of 60 and
    // an offset of 5 leave 20 + 5 = 25 on the left, then scaled to the node's size.
    float left = ((original.width - rect.size.width) / 2 + frame->getOffset().x) * sx;
    float bottom = ((original.height - rect.size.height) / 2 + frame->getOffset().y) * sy;
    Rect local(left, bottom, rect.size.width * sx * fraction, rect.size.height * sy);
    const Rect stored = frame->getStoredRect();
    float storedWidth = stored.size.width, storedHeight = stored.size.height;
    const float textureWidth = static_cast<float>(picture->width), textureHeight = static_cast<float>(picture->height);
    float originX = rect.origin.x, originY = rect.origin.y;
    PixelRect shown {};
    if (rect.size != original || frame->getOffset() != Vec2()) {
        // A trimmed frame is drawn as its whole source, the trimmed-away texels transparent, so
        // that it shows the pixels the untrimmed frame would, edges and filtering included.
        const float fromLeft = (original.width - rect.size.width) / 2 + frame->getOffset().x;
        const float fromBottom = (original.height - rect.size.height) / 2 + frame->getOffset().y;
        // Rounded to whole texels so that the widened region stays aligned with the texture. With
        // heights 80 and 50 and an offset of 5, the bottom margin is 20 and the top margin 80 - 50
        // - 20 = 10.
        const float trimmedLeft = std::round(fromLeft), trimmedTop = std::round(original.height - rect.size.height - fromBottom);
        // Must be taken before the origin and size are widened below: it marks the texels that
        // really belong to this frame, while the widened region may run over its neighbours in the
        // sheet.
        shown = { static_cast<int>(stored.origin.x), static_cast<int>(stored.origin.y), static_cast<int>(stored.origin.x + storedWidth),
                  static_cast<int>(stored.origin.y + storedHeight) };
        if (frame->isRotated()) {
            // Turned clockwise, the source's top edge is the stored region's right side.
            originX -= original.height - rect.size.height - trimmedTop;
            // The source's left edge is the stored region's top side, so the left margin moves the
            // origin up; the bottom margin was taken off x just before. Width and height change
            // places for the same reason.
            originY -= trimmedLeft;
            storedWidth = original.height;
            storedHeight = original.width;
        } else {
            originX -= trimmedLeft;
            originY -= trimmedTop;
            storedWidth = original.width;
            storedHeight = original.height;
        }
        local = Rect(0, 0, size.width * fraction, size.height);
    }
    float u0 = originX / textureWidth, v0 = originY / textureHeight;
    float u1 = (originX + storedWidth) / textureWidth;
    float v1 = (originY + storedHeight) / textureHeight;
    // Cuts the texture along with the rectangle, so a partly filled bar reveals its picture
    // instead of squeezing it. From 0.2 to 0.6 at a quarter, u1 becomes 0.3.
    if (!frame->isRotated())
        u1 = u0 + (u1 - u0) * fraction;
    AffineTransform placed = world;
    // Maps x to width - x before the node's own transform, so the picture mirrors about the node's
    // middle and a trimmed margin changes sides with it.
    if (flipped)
        placed = world * AffineTransform { -1, 0, 0, 1, size.width, 0 };
    addQuad(picture, placed, local, u0, v0, u1, v1, frame->isRotated(), r, g, b, a, shown);
}

// Places one quad for each line, from the top down, in units of the node's space. The glyph
// pictures are made at the rounded font size and scaled by the node's transform, one texel to a
// unit. The tint is the label's text colour, not the node's colour.
void Renderer::Impl::addLabel(const Label& label, const AffineTransform& world, unsigned char alpha)
{
    const auto& lines = label.getLines();
    float lineHeight = label.getLineHeight();
    if (lines.empty() || lineHeight <= 0)
        return;
    const Size& size = label.getContentSize();
    float total = lineHeight * static_cast<float>(lines.size());
    float top = size.height;
    // In a box 100 high, two lines of 30 make a block of 60: centred, it starts at 80 and the
    // second line at 50; at the bottom, it starts at 60. A block taller than the box sticks out on
    // both sides when centred.
    if (label.getVerticalAlignment() == TextVAlignment::Center)
        top = size.height - (size.height - total) / 2;
    else if (label.getVerticalAlignment() == TextVAlignment::Bottom)
        top = total;
    const Color4B& color = label.getTextColor();
    int fontSize = static_cast<int>(std::lround(label.getFontSize()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Picture* text = textOf(label.getFontFile(), fontSize, label.isBold(), lines[i]);
        // An empty line has no picture but still takes up its place, because the position is
        // computed from the index.
        if (!text)
            continue;
        const float lineWidth = static_cast<float>(text->width), lineHeightPixels = static_cast<float>(text->height);
        float x = 0;
        if (label.getHorizontalAlignment() == TextHAlignment::Center)
            x = (size.width - lineWidth) / 2;
        else if (label.getHorizontalAlignment() == TextHAlignment::Right)
            x = size.width - lineWidth;
        float lineTop = top - lineHeight * static_cast<float>(i);
        Rect local(x, lineTop - lineHeightPixels, lineWidth, lineHeightPixels);
        // The text colour's alpha and the node's are multiplied, rounding down: 128 with 128 gives
        // 64.
        addQuad(text, world, local, 0, 0, 1, 1, false, color.r, color.g, color.b, static_cast<unsigned char>(color.a * alpha / 255));
    }
}

void Renderer::Impl::addIndicator(const Node& pageView, const AffineTransform& world, unsigned char alpha)
{
    // The cast needs no check because collect adds the indicator part for PageView nodes alone.
    auto& pages = static_cast<const PageView&>(pageView);
    std::size_t count = pages.getPageCount();
    const Size& size = pageView.getContentSize();
    const float dot = 24, gap = 24;
    // Centres the row, whose last dot has no gap after it: 3 dots take 3 * 48 - 24 = 120, so on a
    // width of 600 they start at 240.
    float startX = size.width / 2 - (static_cast<float>(count) * (dot + gap) - gap) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        // The current page's dot is full white, the others grey; the shade tints the one white
        // texel.
        unsigned char shade = static_cast<int>(i) == pages.getCurrentPageIndex() ? 255 : 130;
        Rect local(startX + static_cast<float>(i) * (dot + gap), size.height * 0.2f, dot, dot);
        addQuad(&white.picture, world, local, 0, 0, 1, 1, false, shade, shade, shade, alpha);
    }
}

// Gives the picture's address, the same on each call for a path, or null if it has no texture. The
// size is known at once, which is enough to build quads; the pixels stay null until decodePictures
// fills them in.
const Picture* Renderer::Impl::pictureOf(const std::string& path)
{
    auto found = pictures.find(path);
    if (found == pictures.end()) {
        CachedPicture cached;
        cached.texture = TextureCache::shared().addImage(path);
        if (cached.texture)
            cached.picture = { nullptr, cached.texture->getPixelsWide(), cached.texture->getPixelsHigh() };
        found = pictures.emplace(path, std::move(cached)).first;
        // Registered only now, with the addresses inside the map; the local value was moved from
        // and is about to vanish.
        if (found->second.texture)
            undecoded.emplace(&found->second.picture, &found->second);
    }
    return found->second.texture ? &found->second.picture : nullptr;
}

// Renders a line at most once for its font, size and weight. Failures and empty lines are stored
// as well, without pixels, so they return null later without asking the font again.
const Picture* Renderer::Impl::textOf(const std::string& fontFile, int size, bool bold, const std::string& line)
{
    auto key = std::make_tuple(fontFile, size, bold, line);
    auto found = texts.find(key);
    if (found == texts.end()) {
        OwnedPicture owned;
        Font* font = Font::get(fontFile, size, bold);
        TTF_Font* drawable = font && !line.empty() ? font->drawable() : nullptr;
        // White, so that multiplying by the quad's colour gives exactly the text colour.
        SDL_Surface* glyphs = drawable ? sdl()->TTF_RenderUTF8_Blended(drawable, line.c_str(), SDL_Color { 255, 255, 255, 255 }) : nullptr;
        if (glyphs) {
            copyAsRgba(glyphs, owned);
            sdl()->SDL_FreeSurface(glyphs);
        }
        found = texts.emplace(key, std::move(owned)).first;
        // The vector's storage moved with it; the picture points at the stored copy.
        found->second.picture.pixels = found->second.pixels.empty() ? nullptr : found->second.pixels.data();
    }
    return found->second.picture.pixels ? &found->second.picture : nullptr;
}

// A copy of the frame, rows from the top and packed, that later draws do not change.
std::vector<unsigned char> Renderer::pixels() const
{
    std::vector<unsigned char> out(m_impl->frame.size() * 4);
    std::memcpy(out.data(), m_impl->frame.data(), out.size());
    return out;
}

// A view into the frame itself, without a copy: the next draw changes the bytes under it, and it
// must not outlive the renderer. The last value is the row length in bytes.
Renderer::FrameView Renderer::frame() const
{
    return { reinterpret_cast<const unsigned char*>(m_impl->frame.data()), m_width, m_height, m_width * 4 };
}

bool Renderer::savePng(const std::string& path) const
{
    if (!isReady())
        return false; // nothing could be drawn
    return writePngFile(path, m_width, m_height, reinterpret_cast<const unsigned char*>(m_impl->frame.data())).ok();
}

}
