// Draws the scene graph as the engine would on a phone, in software, into a picture of the frame
// size: no GPU and no display needed. The design space (1152 points wide, y up) is scaled to the
// frame's width. What is drawn, in drawing order (local z-order then insertion; global z-order
// above all):
//   sprites (sheet frames, trimmed or rotated, or whole pictures) with anchor, position, scale,
//   rotation, horizontal flip, colour and opacity (opacity multiplies down the tree);
//   labels and texts with the font engine that measured them;
//   buttons in their normal, pressed or disabled look; loading bars cut by their percentage;
//   scroll, list and page views clipped to their box, and the page indicator.
#pragma once

#include "engine/base/geometry.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace raro {

class Label;
class Node;
class SpriteFrame;

class Renderer {
public:
    Renderer(int widthPixels, int heightPixels);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool isReady() const { return m_renderer != nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Draws the tree under root over a black frame.
    void draw(Node* root);
    // The last frame as straight RGBA bytes, rows top first.
    std::vector<unsigned char> pixels() const;
    // Writes the last frame as PNG; false when it cannot be written.
    bool savePng(const std::string& path) const;
    SDL_Surface* surface() const { return m_surface; }

private:
    struct Clip {
        bool active { false };
        float minX { 0 }, minY { 0 }, maxX { 0 }, maxY { 0 }; // frame pixels, y down
    };
    enum class Part { Node, PageIndicator };
    struct Command {
        const Node* node;
        AffineTransform world;   // node space to frame pixels
        float opacity;
        Clip clip;
        Part part { Part::Node };
    };

    void collect(const Node* node, const AffineTransform& parent, float opacity, Clip clip, std::vector<Command>& out) const;
    void execute(const Command& command);
    void drawFrame(const SpriteFrame* frame, const AffineTransform& world, const Size& size, float fraction, bool flipped,
                   unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void drawLabel(const Label& label, const AffineTransform& world, unsigned char alpha);
    void drawIndicator(const Node& pageView, const AffineTransform& world, unsigned char alpha);
    void drawQuad(SDL_Texture* texture, const AffineTransform& world, const Rect& local, float u0, float v0, float u1, float v1,
                  bool rotatedSource, unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    SDL_Texture* textureOf(const std::string& path, int& width, int& height);
    SDL_Texture* textOf(const std::string& font, int size, bool bold, const std::string& line, int& width, int& height);

    int m_width;
    int m_height;
    SDL_Surface* m_surface { nullptr };
    SDL_Renderer* m_renderer { nullptr };
    struct CachedTexture {
        SDL_Texture* texture;
        int width;
        int height;
    };
    std::map<std::string, CachedTexture> m_textures;
    std::map<std::tuple<std::string, int, bool, std::string>, CachedTexture> m_texts;
    std::set<SDL_Texture*> m_opaque; // pictures without transparency: copied, not blended
    SDL_Texture* m_white { nullptr };
};

}
