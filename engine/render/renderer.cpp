#include "engine/render/renderer.h"

#include "engine/scene/font.h"
#include "engine/scene/label.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"
#include "engine/scene/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/loading_bar.h"
#include "engine/ui/page_view.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace raro {

namespace {

unsigned char channel(float value)
{
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

bool isAxisAligned(const AffineTransform& t)
{
    return std::fabs(t.b) < 1e-6f && std::fabs(t.c) < 1e-6f;
}

}

Renderer::Renderer(int widthPixels, int heightPixels) : m_width(std::max(1, widthPixels)), m_height(std::max(1, heightPixels))
{
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, SDL_PIXELFORMAT_RGBA32);
    if (m_surface)
        m_renderer = SDL_CreateSoftwareRenderer(m_surface);
    if (m_renderer) {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
        uint32_t white = 0xffffffff;
        m_white = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
        SDL_UpdateTexture(m_white, nullptr, &white, 4);
        SDL_SetTextureBlendMode(m_white, SDL_BLENDMODE_BLEND);
    }
}

Renderer::~Renderer()
{
    for (auto& entry : m_textures)
        SDL_DestroyTexture(entry.second.texture);
    for (auto& entry : m_texts)
        SDL_DestroyTexture(entry.second.texture);
    if (m_white)
        SDL_DestroyTexture(m_white);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
}

void Renderer::collect(const Node* node, const AffineTransform& parent, float opacity, Clip clip, std::vector<Command>& out) const
{
    if (!node->isVisible())
        return;
    AffineTransform world = parent * node->nodeToParentTransform();
    float shown = opacity * static_cast<float>(node->getOpacity()) / 255.0f;
    Command self { node, world, shown, clip, Part::Node };
    auto* widget = dynamic_cast<const Widget*>(node);
    Clip inner = clip;
    if (widget && widget->isClippingEnabled()) {
        const Size& size = node->getContentSize();
        Rect box = world.apply(Rect(0, 0, size.width, size.height));
        Clip own { true, box.minX(), box.minY(), box.maxX(), box.maxY() };
        if (clip.active) {
            own.minX = std::max(own.minX, clip.minX);
            own.minY = std::max(own.minY, clip.minY);
            own.maxX = std::min(own.maxX, clip.maxX);
            own.maxY = std::min(own.maxY, clip.maxY);
        }
        inner = own;
    }
    const auto& children = node->getChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        collect(children[i].get(), world, shown, inner, out);
    out.push_back(self);
    for (; i < children.size(); ++i)
        collect(children[i].get(), world, shown, inner, out);
    // The page indicator sits above the pages.
    if (auto* pages = dynamic_cast<const PageView*>(node); pages && pages->isIndicatorEnabled())
        out.push_back({ node, world, shown, clip, Part::PageIndicator });
}

void Renderer::draw(Node* root)
{
    if (!m_renderer)
        return;
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    if (!root)
        return;
    // Design points to frame pixels: one scale from the frame's width, y turned downward.
    Size visible = SceneRunner::shared().getVisibleSize();
    float scale = visible.width > 0 ? static_cast<float>(m_width) / visible.width : 1.0f;
    AffineTransform toPixels { scale, 0, 0, -scale, 0, static_cast<float>(m_height) };
    std::vector<Command> commands;
    collect(root, toPixels, 1.0f, Clip(), commands);
    std::stable_sort(commands.begin(), commands.end(),
                     [](const Command& a, const Command& b) { return a.node->getGlobalZOrder() < b.node->getGlobalZOrder(); });
    for (const auto& command : commands)
        execute(command);
    SDL_RenderFlush(m_renderer);
}

void Renderer::execute(const Command& command)
{
    if (command.clip.active) {
        SDL_Rect rect { static_cast<int>(std::floor(command.clip.minX)), static_cast<int>(std::floor(command.clip.minY)),
                        static_cast<int>(std::ceil(command.clip.maxX - std::floor(command.clip.minX))),
                        static_cast<int>(std::ceil(command.clip.maxY - std::floor(command.clip.minY))) };
        if (rect.w <= 0 || rect.h <= 0)
            return;
        SDL_RenderSetClipRect(m_renderer, &rect);
    } else {
        SDL_RenderSetClipRect(m_renderer, nullptr);
    }
    const Node& node = *command.node;
    unsigned char alpha = channel(command.opacity * 255);
    if (alpha == 0)
        return;
    if (command.part == Part::PageIndicator) {
        drawIndicator(node, command.world, alpha);
        return;
    }
    const Color3B& color = node.getColor();
    const Size& size = node.getContentSize();
    if (auto* label = dynamic_cast<const Label*>(&node)) {
        drawLabel(*label, command.world, alpha);
    } else if (auto* sprite = dynamic_cast<const Sprite*>(&node)) {
        drawFrame(sprite->getSpriteFrame().get(), command.world, size, 1, sprite->isFlippedX(), color.r, color.g, color.b, alpha);
    } else if (auto* button = dynamic_cast<const Button*>(&node)) {
        drawFrame(button->getCurrentFrame(), command.world, size, 1, button->isFlippedX(), color.r, color.g, color.b, alpha);
    } else if (auto* bar = dynamic_cast<const LoadingBar*>(&node)) {
        drawFrame(bar->getFrame(), command.world, size, bar->getPercent() / 100.0f, false, color.r, color.g, color.b, alpha);
    }
}

void Renderer::drawFrame(const SpriteFrame* frame, const AffineTransform& world, const Size& size, float fraction, bool flipped,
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
    float left = ((original.width - rect.size.width) / 2 + frame->getOffset().x) * sx;
    float bottom = ((original.height - rect.size.height) / 2 + frame->getOffset().y) * sy;
    Rect local(left, bottom, rect.size.width * sx * fraction, rect.size.height * sy);
    const Rect stored = frame->getStoredRect();
    const float storedWidth = stored.size.width, storedHeight = stored.size.height;
    float u0 = rect.origin.x / static_cast<float>(textureWidth), v0 = rect.origin.y / static_cast<float>(textureHeight);
    float u1 = (rect.origin.x + storedWidth) / static_cast<float>(textureWidth);
    float v1 = (rect.origin.y + storedHeight) / static_cast<float>(textureHeight);
    if (!frame->isRotated())
        u1 = u0 + (u1 - u0) * fraction;
    if (flipped) {
        AffineTransform mirror { -1, 0, 0, 1, size.width, 0 };
        drawQuad(texture, world * mirror, local, u0, v0, u1, v1, frame->isRotated(), r, g, b, a);
    } else {
        drawQuad(texture, world, local, u0, v0, u1, v1, frame->isRotated(), r, g, b, a);
    }
}

void Renderer::drawQuad(SDL_Texture* texture, const AffineTransform& world, const Rect& local, float u0, float v0, float u1,
                        float v1, bool rotatedSource, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    SDL_SetTextureBlendMode(texture, a == 255 && m_opaque.count(texture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(texture, r, g, b);
    SDL_SetTextureAlphaMod(texture, a);
    if (!rotatedSource && isAxisAligned(world)) {
        // The fast path: a scaled copy, mirrored where the transform mirrors.
        Vec2 p0 = world.apply(Vec2(local.minX(), local.minY()));
        Vec2 p1 = world.apply(Vec2(local.maxX(), local.maxY()));
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        SDL_Rect source { static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround(v0 * th)),
                          static_cast<int>(std::lround((u1 - u0) * tw)), static_cast<int>(std::lround((v1 - v0) * th)) };
        if (source.w <= 0 || source.h <= 0)
            return;
        SDL_FRect target { std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y) };
        int flip = (p1.x < p0.x ? SDL_FLIP_HORIZONTAL : 0) | (p1.y > p0.y ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(m_renderer, texture, &source, &target, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    // Corners bottom-left, bottom-right, top-right, top-left, with their texture coordinates.
    Vec2 corners[4] = { world.apply(Vec2(local.minX(), local.minY())), world.apply(Vec2(local.maxX(), local.minY())),
                        world.apply(Vec2(local.maxX(), local.maxY())), world.apply(Vec2(local.minX(), local.maxY())) };
    SDL_FPoint uv[4] = { { u0, v1 }, { u1, v1 }, { u1, v0 }, { u0, v0 } };
    if (rotatedSource) {
        // Stored turned clockwise: the picture's top edge runs down the stored region's right side.
        uv[0] = { u0, v0 };
        uv[1] = { u0, v1 };
        uv[2] = { u1, v1 };
        uv[3] = { u1, v0 };
    }
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = SDL_Vertex { { corners[i].x, corners[i].y }, { r, g, b, a }, uv[i] };
    const int indices[6] = { 0, 1, 2, 0, 2, 3 };
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    SDL_RenderGeometry(m_renderer, texture, vertices, 4, indices, 6);
}

void Renderer::drawLabel(const Label& label, const AffineTransform& world, unsigned char alpha)
{
    const auto& lines = label.getLines();
    float lineHeight = label.getLineHeight();
    if (lines.empty() || lineHeight <= 0)
        return;
    const Size& size = label.getContentSize();
    float total = lineHeight * static_cast<float>(lines.size());
    float top = size.height;
    if (label.getVerticalAlignment() == TextVAlignment::Center)
        top = size.height - (size.height - total) / 2;
    else if (label.getVerticalAlignment() == TextVAlignment::Bottom)
        top = total;
    const Color4B& color = label.getTextColor();
    int fontSize = static_cast<int>(std::lround(label.getFontSize()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int width = 0, height = 0;
        SDL_Texture* text = textOf(label.getFontFile(), fontSize, label.isBold(), lines[i], width, height);
        if (!text)
            continue;
        float x = 0;
        if (label.getHorizontalAlignment() == TextHAlignment::Center)
            x = (size.width - static_cast<float>(width)) / 2;
        else if (label.getHorizontalAlignment() == TextHAlignment::Right)
            x = size.width - static_cast<float>(width);
        float lineTop = top - lineHeight * static_cast<float>(i);
        Rect local(x, lineTop - static_cast<float>(height), static_cast<float>(width), static_cast<float>(height));
        drawQuad(text, world, local, 0, 0, 1, 1, false, color.r, color.g, color.b,
                 static_cast<unsigned char>(color.a * alpha / 255));
    }
}

void Renderer::drawIndicator(const Node& pageView, const AffineTransform& world, unsigned char alpha)
{
    auto& pages = static_cast<const PageView&>(pageView);
    std::size_t count = pages.getPageCount();
    const Size& size = pageView.getContentSize();
    const float dot = 24, gap = 24;
    float startX = size.width / 2 - (static_cast<float>(count) * (dot + gap) - gap) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char shade = static_cast<int>(i) == pages.getCurrentPageIndex() ? 255 : 130;
        Rect local(startX + static_cast<float>(i) * (dot + gap), size.height * 0.2f, dot, dot);
        drawQuad(m_white, world, local, 0, 0, 1, 1, false, shade, shade, shade, alpha);
    }
}

SDL_Texture* Renderer::textureOf(const std::string& path, int& width, int& height)
{
    auto found = m_textures.find(path);
    if (found == m_textures.end()) {
        CachedTexture cached { nullptr, 0, 0 };
        RefPtr<Texture> picture = TextureCache::shared().addImage(path);
        if (picture) {
            cached.width = picture->getPixelsWide();
            cached.height = picture->getPixelsHigh();
            cached.texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, cached.width, cached.height);
            if (cached.texture) {
                const auto& rgba = picture->getPixels();
                SDL_UpdateTexture(cached.texture, nullptr, rgba.data(), cached.width * 4);
                // A picture without transparency is copied, not blended: the same result, much faster.
                bool opaque = true;
                for (std::size_t i = 3; i < rgba.size() && opaque; i += 4)
                    opaque = rgba[i] == 255;
                if (opaque)
                    m_opaque.insert(cached.texture);
                SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
            }
        }
        found = m_textures.emplace(path, cached).first;
    }
    width = found->second.width;
    height = found->second.height;
    return found->second.texture;
}

SDL_Texture* Renderer::textOf(const std::string& fontFile, int size, bool bold, const std::string& line, int& width, int& height)
{
    auto key = std::make_tuple(fontFile, size, bold, line);
    auto found = m_texts.find(key);
    if (found == m_texts.end()) {
        CachedTexture cached { nullptr, 0, 0 };
        Font* font = Font::get(fontFile, size, bold);
        SDL_Surface* glyphs = font && !line.empty() ? TTF_RenderUTF8_Blended(font->handle(), line.c_str(), SDL_Color { 255, 255, 255, 255 }) : nullptr;
        if (glyphs) {
            cached.width = glyphs->w;
            cached.height = glyphs->h;
            cached.texture = SDL_CreateTextureFromSurface(m_renderer, glyphs);
            if (cached.texture) {
                SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
            }
            SDL_FreeSurface(glyphs);
        }
        found = m_texts.emplace(key, cached).first;
    }
    width = found->second.width;
    height = found->second.height;
    return found->second.texture;
}

std::vector<unsigned char> Renderer::pixels() const
{
    std::vector<unsigned char> out(static_cast<std::size_t>(m_width) * m_height * 4);
    if (!m_surface)
        return out;
    SDL_LockSurface(m_surface);
    for (int row = 0; row < m_height; ++row)
        std::memcpy(out.data() + static_cast<std::size_t>(row) * m_width * 4,
                    static_cast<const unsigned char*>(m_surface->pixels) + static_cast<std::size_t>(row) * m_surface->pitch,
                    static_cast<std::size_t>(m_width) * 4);
    SDL_UnlockSurface(m_surface);
    return out;
}

bool Renderer::savePng(const std::string& path) const
{
    return m_surface && IMG_SavePNG(m_surface, path.c_str()) == 0;
}

}
