// Draws textured quads into an RGBA frame, one rectangle of the frame at a time. A pixel's value
// depends only on where it is and on the quads over it, never on the rectangle being drawn, so a
// frame drawn in pieces, in any order and on any thread, is byte for byte the frame drawn whole.
// Pictures are sampled bilinearly inside the quad's own region of its picture (a sprite sheet's
// neighbours never bleed in), tinted by the quad's colour and blended by its alpha over an opaque
// frame.
#pragma once

#include "engine/base/geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace raro {

// Whole frame pixels, right and bottom exclusive.
struct PixelRect {
    int left { 0 }, top { 0 }, right { 0 }, bottom { 0 };

    bool empty() const { return right <= left || bottom <= top; }
    PixelRect intersection(const PixelRect& o) const
    {
        return { std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom) };
    }
    PixelRect unionWith(const PixelRect& o) const
    {
        if (empty())
            return o;
        if (o.empty())
            return *this;
        return { std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom) };
    }
    bool operator==(const PixelRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

// Straight RGBA bytes, rows packed.
struct Picture {
    const unsigned char* pixels { nullptr };
    int width { 0 };
    int height { 0 };
};

struct Quad {
    const Picture* picture;
    AffineTransform world; // quad space to frame pixels, y down
    Rect local;
    float u0, v0, u1, v1;  // the picture's region, in fractions of its size
    bool rotatedSource;    // stored turned clockwise in its sheet
    unsigned char r, g, b, a;
    PixelRect reach;       // the pixels it may touch: its box, cut by its clip and the frame
    // The texels of the region that hold the picture, the rest reading as transparent (a trimmed
    // frame's region spans its untrimmed source, which may reach past the picture); empty: the
    // whole region, inside the picture.
    PixelRect shown {};

    bool operator==(const Quad& o) const;
};

// The pixels a quad covers, cut by the clip; empty when it covers none or lies out of reach of
// any frame.
PixelRect reachOf(const AffineTransform& world, const Rect& local, const PixelRect& clip);

// An unrotated picture on an axis-aligned quad draws the same pixels wherever the quad lies, given
// the picture, its region, the whole pixels it covers and its mirroring: once stretched to those
// pixels, each later frame only copies or blends them.
struct StretchKey {
    const Picture* picture { nullptr };
    int x0 { 0 }, y0 { 0 }, x1 { 0 }, y1 { 0 }; // the region, in texels
    int columns { 0 }, rows { 0 };
    bool mirroredX { false }, mirroredY { false };
    PixelRect shown {}; // the quad's

    bool operator==(const StretchKey& o) const
    {
        return picture == o.picture && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && columns == o.columns && rows == o.rows
            && mirroredX == o.mirroredX && mirroredY == o.mirroredY && shown == o.shown;
    }
};
struct StretchKeyHash {
    std::size_t operator()(const StretchKey& k) const;
};

struct Stretched {
    int columns { 0 }, rows { 0 };
    // Before the quad's tint. Not cleared when made: the bands that fill it touch its memory first,
    // each on its own thread.
    std::unique_ptr<uint32_t[]> pixels;
    bool opaque { false };        // every pixel fully opaque
};

struct Placement {
    StretchKey key;
    int left { 0 }, top { 0 }; // where the stretched pixels go in the frame
};

// Where a quad's stretched pixels go; false for a quad that is not drawn stretched (turned, turned
// in its sheet, or showing nothing).
bool placementOf(const Quad& quad, Placement& placement);
Stretched stretch(const StretchKey& key);
// The same in bands of rows, so that several threads may stretch one picture: the space once, then
// every band, on any thread, in any order; the picture is opaque when every band is.
Stretched stretchedSpace(const StretchKey& key);
bool stretchRows(const StretchKey& key, Stretched& out, int firstRow, int endRow);
// Whether drawStretched writes every pixel of area with an opaque pixel of its own, whatever lay
// there before: an untinted, opaque stretched picture over all of area.
bool coversOpaquely(const Quad& quad, const Placement& placement, const Stretched& stretched, const PixelRect& area);
// Draws the quad from its stretched pixels over the pixels of area: byte for byte what drawQuad
// draws.
void drawStretched(const Quad& quad, const Placement& placement, const Stretched& stretched, uint32_t* frame, int stride,
                   const PixelRect& area);

// Draws the quad over the pixels of area. The frame is opaque and its 32-bit words hold R, G, B, A
// in memory order; its rows are stride words apart, from the top.
void drawQuad(const Quad& quad, uint32_t* frame, int stride, const PixelRect& area);

}
