/*
 * Draws a node tree into an in-memory RGBA surface through SDL's software renderer. Each draw
 * walks the tree into commands, sorts them by global z-order, and resolves them into textured
 * quads. The quads are painted only when their list differs from the one already on the surface,
 * unless redrawing is forced. Pictures and rendered text lines are cached as textures until the
 * renderer is destroyed, which is what lets quads be compared by texture pointer.
 */
#include "engine/render/renderer.h"

#include "engine/base/geometry.h"
#include "engine/scene/font.h"
#include "engine/scene/image_codec.h"
#include "engine/scene/label.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sdl_library.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/loading_bar.h"
#include "engine/ui/page_view.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace raro {

namespace {

// Beyond this many pixels from the frame a coordinate is not a place on it: such drawings are
// left out rather than handed to the rasteriser.
constexpr float kMaxCoordinate = 1 << 24;

// Rounds to the nearest whole value before clamping, so half opacity, 127.5, becomes 128.
unsigned char channel(float value)
{
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

// True for scaling, mirroring and moving only. A quarter turn is not counted, although its box is
// upright too; the tolerance absorbs rounding in the sine.
bool isAxisAligned(const AffineTransform& t)
{
    return std::fabs(t.b) < 1e-6f && std::fabs(t.c) < 1e-6f;
}

// Compares exactly, since any tolerance here could leave a small movement undrawn.
bool sameTransform(const AffineTransform& x, const AffineTransform& y)
{
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

bool sameRect(const Rect& x, const Rect& y)
{
    return x.origin == y.origin && x.size == y.size;
}

// A frame-pixel edge as an int: NaN and values beyond the frame land on its edges.
int edge(float value, int limit)
{
    // Written as a negation so that NaN, which fails every comparison, also takes this branch.
    if (!(value > 0))
        return 0;
    // The comparison comes before the cast, which would be undefined for a float beyond the int
    // range.
    return value < static_cast<float>(limit) ? static_cast<int>(value) : limit;
}

// The area that children of clipping widgets may draw in, already intersected with the clips of
// their ancestors. An empty intersection shows as a minimum above its maximum.
struct Clip {
    bool active { false };
    float minX { 0 }, minY { 0 }, maxX { 0 }, maxY { 0 }; // frame pixels, y down

    bool operator==(const Clip& o) const
    {
        // Two inactive clips are equal whatever their bounds hold, since the bounds are not used.
        return active == o.active && (!active || (minX == o.minX && minY == o.minY && maxX == o.maxX && maxY == o.maxY));
    }
};

// One textured rectangle as it is handed to the rasteriser; a frame is a list of them. Textures
// live as long as the renderer and never change, so equal lists draw equal pictures.
struct Quad {
    SDL_Texture* texture;
    AffineTransform world; // quad space to frame pixels
    Rect local;
    // Texture coordinates as fractions of the whole texture, with v0 at the top edge.
    float u0, v0, u1, v1;
    // Set when the picture is stored turned in its texture; execute then assigns the coordinates
    // to other corners.
    bool rotatedSource;
    unsigned char r, g, b, a;
    Clip clip;

    bool operator==(const Quad& o) const
    {
        return texture == o.texture && sameTransform(world, o.world) && sameRect(local, o.local) && u0 == o.u0 && v0 == o.v0
            && u1 == o.u1 && v1 == o.v1 && rotatedSource == o.rotatedSource && r == o.r && g == o.g && b == o.b && a == o.a
            && clip == o.clip;
    }
};

// A null texture records a failed load or rendering, so that it is not tried again.
struct CachedTexture {
    SDL_Texture* texture;
    int width;
    int height;
};

}

struct Renderer::Impl {
    enum class Part { Node, PageIndicator };
    // One node's turn to draw, kept apart from the walk so that all turns can be sorted first. The
    // node pointer does not own and is read only during the draw that collected it.
    struct Command {
        const Node* node;
        AffineTransform world; // node space to frame pixels
        // Product of the opacities of the node and its ancestors, from 0 to 1.
        float opacity;
        Clip clip;
        Part part { Part::Node };
    };

    Impl(int width, int height);
    ~Impl();

    void collect(const Node* node, const AffineTransform& parent, float opacity, Clip clip);
    void resolve(const Command& command);
    void addFrame(const SpriteFrame* frame, const AffineTransform& world, const Size& size, float fraction, bool flipped,
                  unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void addLabel(const Label& label, const AffineTransform& world, unsigned char alpha);
    void addIndicator(const Node& pageView, const AffineTransform& world, unsigned char alpha);
    void execute(const Quad& quad);
    SDL_Texture* textureOf(const std::string& path, int& width, int& height);
    SDL_Texture* textOf(const std::string& font, int size, bool bold, const std::string& line, int& width, int& height);

    int width;
    int height;
    SDL_Surface* surface { nullptr };
    SDL_Renderer* renderer { nullptr };
    std::map<std::string, CachedTexture> textures;
    // Keyed by font file, size, boldness and text. Colour is absent because the glyphs are
    // rendered white and tinted when painted.
    std::map<std::tuple<std::string, int, bool, std::string>, CachedTexture> texts;
    std::set<SDL_Texture*> opaque; // pictures without transparency: copied, not blended
    SDL_Texture* white { nullptr };
    std::vector<Command> commands;
    Clip clip;                     // of the command being resolved
    std::vector<Quad> quads;       // the frame being built
    std::vector<Quad> shown;       // the frame on the surface
    bool hasFrame { false };
};

// A failure to open SDL or to make the surface leaves renderer null, which isReady reports and
// draw checks before doing anything.
Renderer::Impl::Impl(int widthPixels, int heightPixels) : width(widthPixels), height(heightPixels)
{
    if (!sdl())
        return; // nothing can be drawn: logged where SDL failed to open
    surface = sdl()->SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface)
        renderer = sdl()->SDL_CreateSoftwareRenderer(surface);
    if (renderer) {
        sdl()->SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        uint32_t opaqueWhite = 0xffffffff;
        // A single white pixel, stretched and tinted to paint the plain squares of the page
        // indicator.
        white = sdl()->SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
        sdl()->SDL_UpdateTexture(white, nullptr, &opaqueWhite, 4);
        sdl()->SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);
    }
}

// Textures belong to the renderer and the renderer paints into the surface, so they are released
// in that order. If SDL never opened, the maps are empty and the pointers null, and sdl() is not
// called through.
Renderer::Impl::~Impl()
{
    for (auto& entry : textures)
        sdl()->SDL_DestroyTexture(entry.second.texture);
    for (auto& entry : texts)
        sdl()->SDL_DestroyTexture(entry.second.texture);
    if (white)
        sdl()->SDL_DestroyTexture(white);
    if (renderer)
        sdl()->SDL_DestroyRenderer(renderer);
    if (surface)
        sdl()->SDL_FreeSurface(surface);
}

// Sizes are raised to at least 1 before the surface is made from them. Members initialise in
// declaration order, so m_width and m_height have to be declared before m_impl.
Renderer::Renderer(int widthPixels, int heightPixels)
    : m_width(std::max(1, widthPixels)), m_height(std::max(1, heightPixels)), m_impl(std::make_unique<Impl>(m_width, m_height))
{
    const char* always = std::getenv("RARO_REDRAW_EVERY_FRAME");
    // Read once at construction; only the exact text "1" turns off the skipping of unchanged
    // frames.
    m_alwaysRedraw = always && std::strcmp(always, "1") == 0;
}

Renderer::~Renderer() = default;

bool Renderer::isReady() const
{
    return m_impl->renderer != nullptr;
}

// Walks the tree depth first and records commands from back to front: children with negative local
// z, the node itself, then the other children. An invisible node hides its whole subtree.
void Renderer::Impl::collect(const Node* node, const AffineTransform& parent, float opacity, Clip parentClip)
{
    if (!node->isVisible())
        return;
    // The node's own transform applies first, then the parent's.
    AffineTransform world = parent * node->nodeToParentTransform();
    // Opacity multiplies down the tree: 128 inside 128 gives about 0.252, which resolve turns into
    // an alpha of 64.
    float shown = opacity * static_cast<float>(node->getOpacity()) / 255.0f;
    // Takes the parent's clip, so a clipping widget cuts its children but not its own picture.
    Command self { node, world, shown, parentClip, Part::Node };
    auto* widget = dynamic_cast<const Widget*>(node);
    Clip inner = parentClip;
    if (widget && widget->isClippingEnabled()) {
        // From the corners themselves: an origin and a size lose a far edge to rounding.
        const Size& size = node->getContentSize();
        Vec2 corners[4] = { world.apply(Vec2(0, 0)), world.apply(Vec2(size.width, 0)), world.apply(Vec2(0, size.height)),
                            world.apply(Vec2(size.width, size.height)) };
        // Starts from one corner and grows over all four, because turning or the downward y axis
        // can make any of them the smallest. A rotated widget therefore clips to the upright box
        // around it.
        Clip own { true, corners[0].x, corners[0].y, corners[0].x, corners[0].y };
        for (const Vec2& corner : corners) {
            own.minX = std::min(own.minX, corner.x);
            own.minY = std::min(own.minY, corner.y);
            own.maxX = std::max(own.maxX, corner.x);
            own.maxY = std::max(own.maxY, corner.y);
        }
        // Intersects with the inherited clip. A widget spanning 0 to 100 under a parent spanning
        // 150 to 200 gets minX 150 and maxX 100, and execute drops what it contains.
        if (parentClip.active) {
            own.minX = std::max(own.minX, parentClip.minX);
            own.minY = std::max(own.minY, parentClip.minY);
            own.maxX = std::min(own.maxX, parentClip.maxX);
            own.maxY = std::min(own.maxY, parentClip.maxY);
        }
        inner = own;
    }
    const auto& children = node->getChildren();
    // The index carries over between the two loops. The first stops at the first child whose z is
    // not negative, so this depends on the children being sorted by local z.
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

// Returns true only when the surface was repainted, and false when nothing changed or there is no
// renderer. A null root gives an empty list and so a black frame.
bool Renderer::draw(Node* root)
{
    Impl& impl = *m_impl;
    if (!impl.renderer)
        return false;
    impl.commands.clear();
    impl.quads.clear();
    if (root) {
        // Design points to frame pixels: one scale from the frame's width, y turned downward.
        Size visible = SceneRunner::shared().getVisibleSize();
        float scale = visible.width > 0 ? static_cast<float>(m_width) / visible.width : 1.0f;
        // With a scale of 0.5 and a frame 800 pixels high, the point (100, 200) lands on (50,
        // 700). The bottom edge stays fixed, so a difference in aspect ratio shows at the top.
        AffineTransform toPixels { scale, 0, 0, -scale, 0, static_cast<float>(m_height) };
        impl.collect(root, toPixels, 1.0f, Clip());
        // The sort must be stable: nodes with equal global z keep the order of the walk, which
        // carries their local z and nesting.
        std::stable_sort(impl.commands.begin(), impl.commands.end(), [](const Impl::Command& a, const Impl::Command& b) {
            return a.node->getGlobalZOrder() < b.node->getGlobalZOrder();
        });
        for (const auto& command : impl.commands)
            impl.resolve(command);
    }
    // Without hasFrame, an empty first list would equal the empty shown list and the surface would
    // never be cleared to black.
    if (impl.hasFrame && !m_alwaysRedraw && impl.quads == impl.shown)
        return false;
    // The last quad of the previous frame may have left its clip set.
    sdl()->SDL_RenderSetClipRect(impl.renderer, nullptr);
    sdl()->SDL_SetRenderDrawColor(impl.renderer, 0, 0, 0, 255);
    sdl()->SDL_RenderClear(impl.renderer);
    for (const Quad& quad : impl.quads)
        impl.execute(quad);
    // SDL may queue drawing commands; the flush ensures the surface holds the finished picture
    // before frame or pixels reads it.
    sdl()->SDL_RenderFlush(impl.renderer);
    // The new list becomes the shown one without copying, and the old list's storage is reused for
    // the next frame.
    std::swap(impl.quads, impl.shown);
    impl.hasFrame = true;
    return true;
}

// Turns one command into quads. The first matching type decides what is drawn, and a node matching
// none adds nothing, though its children have commands of their own.
void Renderer::Impl::resolve(const Command& command)
{
    const Node& node = *command.node;
    unsigned char alpha = channel(command.opacity * 255);
    if (alpha == 0)
        return;
    // addFrame, addLabel and addIndicator read the clip from this member, so it must be set before
    // they are called.
    clip = command.clip;
    if (command.part == Part::PageIndicator) {
        addIndicator(node, command.world, alpha);
        return;
    }
    const Color3B& color = node.getColor();
    const Size& size = node.getContentSize();
    if (auto* label = dynamic_cast<const Label*>(&node)) {
        // A label is tinted with its text colour, so the node colour is not passed on.
        addLabel(*label, command.world, alpha);
    } else if (auto* sprite = dynamic_cast<const Sprite*>(&node)) {
        addFrame(sprite->getSpriteFrame().get(), command.world, size, 1, sprite->isFlippedX(), color.r, color.g, color.b, alpha);
    } else if (auto* button = dynamic_cast<const Button*>(&node)) {
        addFrame(button->getCurrentFrame(), command.world, size, 1, button->isFlippedX(), color.r, color.g, color.b, alpha);
    } else if (auto* bar = dynamic_cast<const LoadingBar*>(&node)) {
        addFrame(bar->getFrame(), command.world, size, bar->getPercent() / 100.0f, false, color.r, color.g, color.b, alpha);
    }
}

// Adds a quad for a picture, which may be trimmed, mirrored, or cut to the left fraction of its
// width. Nothing is added when the frame, its texture or its original size is missing or empty.
void Renderer::Impl::addFrame(const SpriteFrame* frame, const AffineTransform& world, const Size& size, float fraction, bool flipped,
                              unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    if (!frame || fraction <= 0)
        return;
    int textureWidth = 0, textureHeight = 0;
    SDL_Texture* texture = textureOf(frame->getTextureFile(), textureWidth, textureHeight);
    if (!texture || textureWidth <= 0 || textureHeight <= 0)
        return;
    const Rect& rect = frame->getRect();
    const Size& original = frame->getOriginalSize();
    if (original.width <= 0 || original.height <= 0)
        return;
    // Where the trimmed picture sits inside the untrimmed one, in fractions of the node's size.
    float sx = size.width / original.width, sy = size.height / original.height;
    // The offset moves the trimmed picture from the centre of the untrimmed one. With an original
    // width of 100, a trimmed width of 60, an offset of 10 and a node 200 wide, left is (20 + 10)
    // * 2 = 60.
    float left = ((original.width - rect.size.width) / 2 + frame->getOffset().x) * sx;
    float bottom = ((original.height - rect.size.height) / 2 + frame->getOffset().y) * sy;
    Rect local(left, bottom, rect.size.width * sx * fraction, rect.size.height * sy);
    const Rect stored = frame->getStoredRect();
    const float storedWidth = stored.size.width, storedHeight = stored.size.height;
    float u0 = rect.origin.x / static_cast<float>(textureWidth), v0 = rect.origin.y / static_cast<float>(textureHeight);
    float u1 = (rect.origin.x + storedWidth) / static_cast<float>(textureWidth);
    float v1 = (rect.origin.y + storedHeight) / static_cast<float>(textureHeight);
    // Cuts the source by the same fraction as the width, so a partly filled bar is cropped and not
    // squeezed. At 0.25, u from 0.2 to 0.6 becomes 0.2 to 0.3.
    if (!frame->isRotated())
        u1 = u0 + (u1 - u0) * fraction;
    AffineTransform placed = world;
    // Maps x to width - x before the world transform, mirroring about the node's own middle, so a
    // trimmed picture's offset is mirrored with it.
    if (flipped)
        placed = world * AffineTransform { -1, 0, 0, 1, size.width, 0 };
    quads.push_back({ texture, placed, local, u0, v0, u1, v1, frame->isRotated(), r, g, b, a, clip });
}

// Paints one quad, as a scaled copy when it is upright and as two triangles otherwise. Clip, blend
// mode and tint persist in SDL between calls, so each is set again for every quad painted.
void Renderer::Impl::execute(const Quad& quad)
{
    // Corners bottom-left, bottom-right, top-right, top-left.
    const Rect& local = quad.local;
    Vec2 corners[4] = { quad.world.apply(Vec2(local.minX(), local.minY())), quad.world.apply(Vec2(local.maxX(), local.minY())),
                        quad.world.apply(Vec2(local.maxX(), local.maxY())), quad.world.apply(Vec2(local.minX(), local.maxY())) };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& corner : corners) {
        // The negated test also rejects NaN coordinates.
        if (!(std::fabs(corner.x) < kMaxCoordinate && std::fabs(corner.y) < kMaxCoordinate))
            return;
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    if (maxX < 0 || maxY < 0 || minX > static_cast<float>(width) || minY > static_cast<float>(height))
        return; // wholly outside the frame
    if (quad.clip.active) {
        const Clip& c = quad.clip;
        // Rounds outward so that partly covered pixels stay visible: 10.4 to 20.2 becomes 10 to
        // 21, a width of 11. Both edges are limited to the frame before the width is taken.
        int left = edge(std::floor(c.minX), width), top = edge(std::floor(c.minY), height);
        SDL_Rect rect { left, top, edge(std::ceil(c.maxX), width) - left, edge(std::ceil(c.maxY), height) - top };
        if (rect.w <= 0 || rect.h <= 0)
            return;
        sdl()->SDL_RenderSetClipRect(renderer, &rect);
    } else {
        sdl()->SDL_RenderSetClipRect(renderer, nullptr);
    }
    SDL_Texture* texture = quad.texture;
    // Copying without blending needs both an opaque picture and full alpha; a fading opaque
    // picture must still blend.
    sdl()->SDL_SetTextureBlendMode(texture, quad.a == 255 && opaque.count(texture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    sdl()->SDL_SetTextureColorMod(texture, quad.r, quad.g, quad.b);
    sdl()->SDL_SetTextureAlphaMod(texture, quad.a);
    float u0 = quad.u0, v0 = quad.v0, u1 = quad.u1, v1 = quad.v1;
    if (!quad.rotatedSource && isAxisAligned(quad.world)) {
        // The fast path: a scaled copy, mirrored where the transform mirrors.
        const Vec2& p0 = corners[0];
        const Vec2& p1 = corners[2];
        int tw = 0, th = 0;
        sdl()->SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        // The source is in whole texels, so a bar filled by less than half a texel rounds to
        // nothing and is skipped below.
        SDL_Rect source { static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround(v0 * th)),
                          static_cast<int>(std::lround((u1 - u0) * tw)), static_cast<int>(std::lround((v1 - v0) * th)) };
        if (source.w <= 0 || source.h <= 0)
            return;
        // Corners 0 and 2 are opposite, but y runs down in the frame and the transform may mirror,
        // so position and size are taken without assuming which is smaller.
        SDL_FRect target { std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y) };
        // In an upright picture the top right corner lies to the right of the bottom left one and
        // has the smaller y. Either relation reversed means a mirrored axis.
        int flip = (p1.x < p0.x ? SDL_FLIP_HORIZONTAL : 0) | (p1.y > p0.y ? SDL_FLIP_VERTICAL : 0);
        sdl()->SDL_RenderCopyExF(renderer, texture, &source, &target, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    // Listed in the order of the corners; v1 is the lower edge of the picture.
    SDL_FPoint uv[4] = { { u0, v1 }, { u1, v1 }, { u1, v0 }, { u0, v0 } };
    if (quad.rotatedSource) {
        // Stored turned clockwise: the picture's top edge runs down the stored region's right side.
        uv[0] = { u0, v0 };
        uv[1] = { u0, v1 };
        uv[2] = { u1, v1 };
        uv[3] = { u1, v0 };
    }
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = SDL_Vertex { { corners[i].x, corners[i].y }, { quad.r, quad.g, quad.b, quad.a }, uv[i] };
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const int indices[6] = { 0, 1, 2, 0, 2, 3 };
    // The vertices already carry tint and alpha, so the texture's own modulation goes back to
    // neutral.
    sdl()->SDL_SetTextureColorMod(texture, 255, 255, 255);
    sdl()->SDL_SetTextureAlphaMod(texture, 255);
    sdl()->SDL_RenderGeometry(renderer, texture, vertices, 4, indices, 6);
}

// Adds one quad per line of text, each drawn at its bitmap's own size in the label's space.
void Renderer::Impl::addLabel(const Label& label, const AffineTransform& world, unsigned char alpha)
{
    const auto& lines = label.getLines();
    float lineHeight = label.getLineHeight();
    if (lines.empty() || lineHeight <= 0)
        return;
    const Size& size = label.getContentSize();
    float total = lineHeight * static_cast<float>(lines.size());
    // The upper edge of the first line, with y upward. For a height of 100 and two lines of 20, it
    // is 100 for top, 70 for centre and 40 for bottom alignment.
    float top = size.height;
    if (label.getVerticalAlignment() == TextVAlignment::Center)
        top = size.height - (size.height - total) / 2;
    else if (label.getVerticalAlignment() == TextVAlignment::Bottom)
        top = total;
    const Color4B& color = label.getTextColor();
    int fontSize = static_cast<int>(std::lround(label.getFontSize()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int lineWidth = 0, lineHeightPixels = 0;
        SDL_Texture* text = textOf(label.getFontFile(), fontSize, label.isBold(), lines[i], lineWidth, lineHeightPixels);
        // An empty line has no texture. It is skipped, but the index still advances, so it keeps
        // its height as a gap.
        if (!text)
            continue;
        float x = 0;
        // A line wider than the label gives a negative x and overhangs both sides equally.
        if (label.getHorizontalAlignment() == TextHAlignment::Center)
            x = (size.width - static_cast<float>(lineWidth)) / 2;
        else if (label.getHorizontalAlignment() == TextHAlignment::Right)
            x = size.width - static_cast<float>(lineWidth);
        // Lines are spaced by the label's line height, not by the height of each bitmap.
        float lineTop = top - lineHeight * static_cast<float>(i);
        Rect local(x, lineTop - static_cast<float>(lineHeightPixels), static_cast<float>(lineWidth), static_cast<float>(lineHeightPixels));
        // The text colour's own alpha is scaled by the node's: 128 with 128 gives 64. The product
        // is computed as an int, so it does not overflow.
        quads.push_back({ text, world, local, 0, 0, 1, 1, false, color.r, color.g, color.b,
                          static_cast<unsigned char>(color.a * alpha / 255), clip });
    }
}

void Renderer::Impl::addIndicator(const Node& pageView, const AffineTransform& world, unsigned char alpha)
{
    // The cast holds because collect records indicator commands only for page views.
    auto& pages = static_cast<const PageView&>(pageView);
    std::size_t count = pages.getPageCount();
    const Size& size = pageView.getContentSize();
    const float dot = 24, gap = 24;
    // Centres the row, leaving out the gap after the last dot. Three pages in a width of 300 take
    // 3 * 48 - 24 = 120, so the dots start at 90, 138 and 186.
    float startX = size.width / 2 - (static_cast<float>(count) * (dot + gap) - gap) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char shade = static_cast<int>(i) == pages.getCurrentPageIndex() ? 255 : 130;
        Rect local(startX + static_cast<float>(i) * (dot + gap), size.height * 0.2f, dot, dot);
        quads.push_back({ white, world, local, 0, 0, 1, 1, false, shade, shade, shade, alpha, clip });
    }
}

// Returns the texture for a picture file, loading it on first request. The size is that of the
// whole texture, which addFrame divides by to get its coordinates.
SDL_Texture* Renderer::Impl::textureOf(const std::string& path, int& textureWidth, int& textureHeight)
{
    auto found = textures.find(path);
    if (found == textures.end()) {
        CachedTexture cached { nullptr, 0, 0 };
        RefPtr<Texture> picture = TextureCache::shared().addImage(path);
        const std::vector<uint8_t>* rgba = picture ? &picture->getPixels() : nullptr;
        if (rgba && !rgba->empty()) {
            cached.width = picture->getPixelsWide();
            cached.height = picture->getPixelsHigh();
            cached.texture = sdl()->SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, cached.width, cached.height);
            if (cached.texture) {
                // Rows are tightly packed at four bytes per pixel, so the pixel data must hold
                // width * height * 4 bytes.
                sdl()->SDL_UpdateTexture(cached.texture, nullptr, rgba->data(), cached.width * 4);
                // A picture without transparency is copied, not blended: the same result, much faster.
                bool isOpaque = true;
                // Looks at the alpha byte of each pixel and stops at the first that is not 255.
                for (std::size_t i = 3; i < rgba->size() && isOpaque; i += 4)
                    isOpaque = (*rgba)[i] == 255;
                if (isOpaque)
                    opaque.insert(cached.texture);
                sdl()->SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
            }
        }
        // Failures are stored as well, so a picture that could not be loaded costs one attempt and
        // not one per frame.
        found = textures.emplace(path, cached).first;
    }
    textureWidth = found->second.width;
    textureHeight = found->second.height;
    return found->second.texture;
}

// Renders a line once in white, so that one texture serves every colour, and keeps it for later
// frames.
SDL_Texture* Renderer::Impl::textOf(const std::string& fontFile, int size, bool bold, const std::string& line, int& textWidth, int& textHeight)
{
    auto key = std::make_tuple(fontFile, size, bold, line);
    auto found = texts.find(key);
    if (found == texts.end()) {
        CachedTexture cached { nullptr, 0, 0 };
        Font* font = Font::get(fontFile, size, bold);
        // Empty text is not rendered at all; its null texture is cached and makes addLabel skip
        // the line.
        TTF_Font* drawable = font && !line.empty() ? font->drawable() : nullptr;
        SDL_Surface* glyphs = drawable ? sdl()->TTF_RenderUTF8_Blended(drawable, line.c_str(), SDL_Color { 255, 255, 255, 255 }) : nullptr;
        if (glyphs) {
            cached.width = glyphs->w;
            cached.height = glyphs->h;
            cached.texture = sdl()->SDL_CreateTextureFromSurface(renderer, glyphs);
            if (cached.texture) {
                sdl()->SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
                sdl()->SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
            }
            // The texture has its own copy of the glyphs, so the surface can go whether or not the
            // texture was made.
            sdl()->SDL_FreeSurface(glyphs);
        }
        found = texts.emplace(key, cached).first;
    }
    textWidth = found->second.width;
    textHeight = found->second.height;
    return found->second.texture;
}

// Returns a tightly packed copy of the frame, or all zero bytes when there is no surface.
std::vector<unsigned char> Renderer::pixels() const
{
    std::vector<unsigned char> out(static_cast<std::size_t>(m_width) * m_height * 4);
    FrameView view = frame();
    if (!view.rgba)
        return out;
    // Copies row by row because the surface's pitch may be larger than width * 4.
    for (int row = 0; row < m_height; ++row)
        std::memcpy(out.data() + static_cast<std::size_t>(row) * m_width * 4, view.rgba + static_cast<std::size_t>(row) * view.pitch,
                    static_cast<std::size_t>(m_width) * 4);
    return out;
}

// The view borrows the surface's memory: it must not outlive the renderer, and the next repaint
// changes what it shows.
Renderer::FrameView Renderer::frame() const
{
    SDL_Surface* surface = m_impl->surface;
    if (!surface)
        return {};
    // A software surface of this format needs no locking: its pixels are always in place.
    return { static_cast<const unsigned char*>(surface->pixels), m_width, m_height, surface->pitch };
}

bool Renderer::savePng(const std::string& path) const
{
    return ImageCodec::savePng(m_impl->surface, path);
}

}
