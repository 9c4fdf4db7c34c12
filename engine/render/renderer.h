// Draws the scene graph as the engine would on a phone, in software, into a picture of the frame
// size: no GPU and no display needed. The design space (1152 points wide, y up) is scaled to the
// frame's width. What is drawn, in drawing order (local z-order then insertion; global z-order
// above all):
//   sprites (sheet frames, trimmed or rotated, or whole pictures) with anchor, position, scale,
//   rotation, horizontal flip, colour and opacity (opacity multiplies down the tree);
//   labels and texts with the font engine that measured them;
//   buttons in their normal, pressed or disabled look; loading bars cut by their percentage;
//   scroll, list and page views clipped to their box, and the page indicator.
// A picture is decoded once a frame shows it, those a frame shows first together, by the workers.
// A frame whose every drawing is the same as the last frame's is not drawn again: the picture is
// already what a full redraw would make. Otherwise only the tiles that a changed, moved, shown,
// hidden or reordered drawing touches are drawn again, by worker threads; every pixel is drawn the
// same way whatever tile it falls in, so the frame is byte for byte a full redraw.
#pragma once

#include "engine/render/rasterizer.h"

#include <memory>
#include <string>
#include <vector>

namespace raro {

class Node;

class Renderer {
public:
    Renderer(int widthPixels, int heightPixels);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool isReady() const;
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Draws the tree under root over a black frame; false when the frame is unchanged and was
    // left as it was.
    bool draw(Node* root);
    // Draws every frame in full, changed or not: the reference that skipping is measured against.
    // Also switched on by the environment variable RARO_REDRAW_EVERY_FRAME=1, for benchmarks.
    void setAlwaysRedraw(bool always) { m_alwaysRedraw = always; }
    // Draws on the calling thread alone (tiles in turn), as a reference for the workers' frames.
    void setSingleThreaded(bool single);
    // The pixels the last draw changed (empty when it left the frame as it was).
    PixelRect changedArea() const;

    // The last frame as straight RGBA bytes, rows top first.
    std::vector<unsigned char> pixels() const;
    // The last frame in place, valid until the next draw: rows of pitch bytes, RGBA.
    struct FrameView {
        const unsigned char* rgba { nullptr };
        int width { 0 };
        int height { 0 };
        int pitch { 0 };
    };
    FrameView frame() const;
    // Writes the last frame as PNG; false when it cannot be written.
    bool savePng(const std::string& path) const;

private:
    struct Impl;
    int m_width;
    int m_height;
    bool m_alwaysRedraw { false };
    bool m_singleThreaded { false };
    std::unique_ptr<Impl> m_impl;
};

}
