/*
 * Turns a textured quad into pixels along one of two paths. An axis-aligned quad gets a StretchKey
 * and a position from placementOf; its region is stretched once into a buffer of its own, and
 * drawStretched then copies or blends the part inside the area asked for. Other quads go through
 * drawTransformed, which maps each frame pixel back into the quad. Both paths share the 16.16
 * coordinates, the bilinear sampling, the tint and the blend. The functions keep no state between
 * calls, so threads may work at once as long as the pixels they write do not overlap.
 */
#include "engine/render/rasterizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>

namespace raro {

namespace {

// Beyond this many pixels from the frame a coordinate is not a place on it: such quads are left
// out rather than rasterised.
constexpr float kMaxCoordinate = 1 << 24;

// Exact comparison, without a tolerance: a transform that differs in its last bit counts as
// another one, which costs a redraw but cannot leave stale pixels on the frame.
bool sameTransform(const AffineTransform& x, const AffineTransform& y)
{
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

// Reads one texel as a 32-bit word through memcpy, since the bytes need not be aligned for an int.
// The row offset is computed in size_t so that a large picture does not overflow int. The caller
// keeps x and y inside the picture; nothing is checked here.
int load(const unsigned char* pixels, int width, int x, int y)
{
    int value;
    std::memcpy(&value, pixels + (static_cast<std::size_t>(y) * width + x) * 4, 4);
    return value;
}

// Bilinear: the four texels weighted by the fractions (0-255 of 256) between them, every channel
// in 16-bit lanes; rows first, then columns.
#if defined(__SSE2__)
uint32_t bilinear(int topLeft, int topRight, int bottomLeft, int bottomRight, uint32_t fx, uint32_t fy)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(topLeft), _mm_cvtsi32_si128(topRight)), zero);
    __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(bottomLeft), _mm_cvtsi32_si128(bottomRight)), zero);
    // The two weights add up to 256, so a lane reaches at most 255 * 256 = 65280 and fits 16
    // unsigned bits; the shift must therefore be the logical one. Equal texels come out unchanged,
    // 255 * 256 >> 8 = 255, so opaque areas stay fully opaque.
    __m128i rows = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fy))),
                                                _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fy)))),
                                  8);
    // After the row step the left texel fills the low four lanes and the right one the high four,
    // so the column weights are laid out the same way.
    __m128i weights = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fx)), _mm_set1_epi16(static_cast<short>(fx)));
    __m128i weighted = _mm_mullo_epi16(rows, weights);
    // Shifting by 8 bytes brings the right texel's products under the left one's, and the sum is
    // the weighted pair. With fx 128, left 0 and right 255 it gives 255 * 128 >> 8 = 127.
    __m128i sum = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}
#else
// The same steps a channel at a time, to the same bits: no sum leaves 16 bits.
uint32_t bilinear(int topLeft, int topRight, int bottomLeft, int bottomRight, uint32_t fx, uint32_t fy)
{
    auto channel = [](int texel, unsigned shift) { return (static_cast<uint32_t>(texel) >> shift) & 0xffu; };
    uint32_t result = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        uint32_t left = (channel(topLeft, shift) * (256 - fy) + channel(bottomLeft, shift) * fy) >> 8;
        uint32_t right = (channel(topRight, shift) * (256 - fy) + channel(bottomRight, shift) * fy) >> 8;
        result |= ((left * (256 - fx) + right * fx) >> 8) << shift;
    }
    return result;
}
#endif

// x * m / 255, rounded, for x and m up to 255.
uint32_t scaleChannel(uint32_t x, uint32_t m)
{
    // Adding 128 rounds, and adding t >> 8 turns the division by 256 into one by 255. For 255 and
    // 128, t is 32768, and (32768 + 128) >> 8 = 128, so full scale returns the other factor
    // exactly.
    uint32_t t = x * m + 128;
    return (t + (t >> 8)) >> 8;
}

// The quad's colour as a multiplier for the four channels, alpha included. The plain flag is
// worked out once so that untinted quads skip the multiplications, and drawStretched and
// coversOpaquely use it to choose or recognise the copying path.
struct Shading {
    uint32_t r, g, b, a;
    bool plain; // no tint: the sample as it is

    explicit Shading(const Quad& quad)
        : r(quad.r), g(quad.g), b(quad.b), a(quad.a), plain(quad.r == 255 && quad.g == 255 && quad.b == 255 && quad.a == 255)
    {
    }
    uint32_t apply(uint32_t p) const
    {
        if (plain)
            return p;
        return scaleChannel(p & 255, r) | scaleChannel((p >> 8) & 255, g) << 8 | scaleChannel((p >> 16) & 255, b) << 16
            | scaleChannel(p >> 24, a) << 24;
    }
};

// The source over an opaque destination, by the source's alpha; the result stays opaque.
void blendOnto(uint32_t& destination, uint32_t source)
{
    uint32_t alpha = source >> 24;
    if (alpha == 255) {
        destination = source;
        return;
    }
    if (alpha == 0)
        return;
    // Red and blue are blended together in one word, green on its own. A lane's sum is at most 255
    // * 255 + 128 = 65153, and the division's correction adds no more than 254, so nothing carries
    // into the neighbouring channel. Source 200 at alpha 128 over 100 gives 38428, which divides
    // to 150.
    uint32_t rest = 255 - alpha, d = destination;
    uint32_t rb = (source & 0x00FF00FF) * alpha + (d & 0x00FF00FF) * rest + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    uint32_t g = (source & 0x0000FF00) * alpha + (d & 0x0000FF00) * rest + 0x00008000;
    g = ((g + ((g >> 8) & 0x0000FF00)) >> 8) & 0x0000FF00;
    // Alpha is set rather than computed: the frame must stay opaque, because the blend above has
    // no term for the destination's alpha.
    destination = rb | g | 0xFF000000u;
}

// Texel coordinates in 16.16 fixed point, texel centres at whole numbers.
int64_t fixed(double texels)
{
    return std::llround(texels * 65536);
}

// The rectangle of texels a quad shows. With a trimmed frame it may lie partly outside the
// picture, so it bounds the coordinates, not the memory that may be read.
struct Region {
    int x0, y0, x1, y1; // texels, right and bottom exclusive
};

int clampTo(int64_t value, int low, int high)
{
    return static_cast<int>(std::clamp<int64_t>(value, low, high));
}

// A coordinate's two neighbouring texels inside [low, high) and the fraction between them.
struct Between {
    int first, second;
    uint32_t fraction;
};

// The shift by 16 rounds down for negative coordinates too, and the next 8 bits are the fraction:
// 2.75 is 180224, giving texels 2 and 3 and fraction 192. At -0.25 both neighbours clamp to low,
// so the border texel is repeated instead of a neighbour from the sheet. The range must not be
// empty, which regionOf sees to.
Between between(int64_t coordinate, int low, int high)
{
    int64_t whole = coordinate >> 16;
    return { clampTo(whole, low, high - 1), clampTo(whole + 1, low, high - 1), static_cast<uint32_t>((coordinate >> 8) & 255) };
}

uint32_t sample(const Picture& picture, const Between& x, const Between& y)
{
    const int w = picture.width;
    return bilinear(load(picture.pixels, w, x.first, y.first), load(picture.pixels, w, x.second, y.first),
                    load(picture.pixels, w, x.first, y.second), load(picture.pixels, w, x.second, y.second), x.fraction, y.fraction);
}

// The same, where texels outside `shown` read as transparent.
uint32_t sampleShown(const Picture& picture, const PixelRect& shown, const Between& x, const Between& y)
{
    const int w = picture.width;
    auto texel = [&](int column, int row) {
        // The bounds are tested before the load because between clamps to the region only, and
        // that may reach past the picture. Callers pass a rectangle already cut to the picture by
        // readableOf.
        return column >= shown.left && column < shown.right && row >= shown.top && row < shown.bottom ? load(picture.pixels, w, column, row) : 0;
    };
    return bilinear(texel(x.first, y.first), texel(x.second, y.first), texel(x.first, y.second), texel(x.second, y.second), x.fraction, y.fraction);
}

// The texels of the quad's picture that may be read: its shown texels inside the picture.
PixelRect readableOf(const Quad& quad)
{
    return quad.shown.intersection({ 0, 0, quad.picture->width, quad.picture->height });
}

// Rounds the quad's fractions to whole texels and fails when there is nothing to draw: no pixels,
// an empty region, or shown texels that miss the picture. The smaller fraction becomes the low
// edge whichever way round they come. Without shown texels the edges are clamped to the picture,
// which is what lets sample read without checks.
bool regionOf(const Quad& quad, Region& region)
{
    const Picture& picture = *quad.picture;
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || (!quad.shown.empty() && readableOf(quad).empty()))
        return false;
    // A region with shown texels may reach past the picture: only those texels are read.
    const long low = quad.shown.empty() ? 0L : -(1L << 24), high = 1L << 24;
    auto texels = [&](float fraction, int size) {
        return static_cast<int>(std::clamp(std::lround(fraction * size), low, quad.shown.empty() ? static_cast<long>(size) : high));
    };
    region = { texels(std::min(quad.u0, quad.u1), picture.width), texels(std::min(quad.v0, quad.v1), picture.height),
               texels(std::max(quad.u0, quad.u1), picture.width), texels(std::max(quad.v0, quad.v1), picture.height) };
    return region.x1 > region.x0 && region.y1 > region.y0;
}

// The first texel coordinate and the step a pixel, along one side: the region stretched edge to
// edge over count pixels, texel centres on pixel centres, backwards when mirrored.
void steps(int low, int high, int count, bool mirrored, int64_t& first, int64_t& step)
{
    // A region 0 to 4 over 8 pixels moves half a texel a pixel, from -0.25 to 3.25; mirrored, it
    // starts at 3.25 and goes down to -0.25. When the count equals the region's size, the
    // coordinates are whole numbers and the texels come through unfiltered. The count must not be
    // zero.
    const double perPixel = static_cast<double>(high - low) / count;
    step = fixed(mirrored ? -perPixel : perPixel);
    first = mirrored ? fixed(high - 0.5 * perPixel - 0.5) : fixed(low + 0.5 * perPixel - 0.5);
}

// Any quad not drawn stretched: each pixel's centre taken back into the quad's space on its own.
void drawTransformed(const Quad& quad, const Region& region, uint32_t* frame, int stride, const PixelRect& box)
{
    const AffineTransform& m = quad.world;
    double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
    const Rect& local = quad.local;
    // Written as negated comparisons so that NaN is turned away along with a collapsed transform
    // or an empty rectangle; past this point the divisions have a usable divisor.
    if (!(std::fabs(det) > 1e-12) || !(local.size.width > 0 && local.size.height > 0))
        return;
    const Picture& picture = *quad.picture;
    const Shading shading(quad);
    const PixelRect shown = readableOf(quad);
    double w = picture.width, h = picture.height;
    for (int y = box.top; y < box.bottom; ++y) {
        uint32_t* row = frame + static_cast<std::size_t>(y) * stride;
        double dy = y + 0.5 - m.ty;
        for (int x = box.left; x < box.right; ++x) {
            double dx = x + 0.5 - m.tx;
            // The inverse of the quad's transform applied to the pixel's centre. It starts from x
            // and y afresh instead of adding up steps from the box's corner, so the same pixel
            // gets the same result whichever tile is being drawn.
            double lx = (m.d * dx - m.c * dy) / det, ly = (m.a * dy - m.b * dx) / det;
            double fs = (lx - local.minX()) / local.size.width, ft = (ly - local.minY()) / local.size.height;
            // Half open, so a pixel centre exactly on the edge shared by two adjoining quads
            // belongs to one of them.
            if (!(fs >= 0 && fs < 1 && ft >= 0 && ft < 1))
                continue;
            double u, v;
            // A picture stored turned swaps the axes: u follows the quad's height and v its width.
            // In the upright case v starts at v1, since quad space runs upward while the picture's
            // rows run downward.
            if (quad.rotatedSource) {
                u = quad.u0 + (static_cast<double>(quad.u1) - quad.u0) * ft;
                v = quad.v0 + (static_cast<double>(quad.v1) - quad.v0) * fs;
            } else {
                u = quad.u0 + (static_cast<double>(quad.u1) - quad.u0) * fs;
                v = quad.v1 + (static_cast<double>(quad.v0) - quad.v1) * ft;
            }
            const Between sx = between(fixed(u * w - 0.5), region.x0, region.x1), sy = between(fixed(v * h - 0.5), region.y0, region.y1);
            uint32_t texel = quad.shown.empty() ? sample(picture, sx, sy) : sampleShown(picture, shown, sx, sy);
            blendOnto(row[x], shading.apply(texel));
        }
    }
}

}

// Combines the fields that StretchKey's equality compares, the two mirror flags packed into one
// number from 0 to 3. A field added to the equality may be left out here at the price of more
// collisions, but one hashed here must also be compared there.
std::size_t StretchKeyHash::operator()(const StretchKey& k) const
{
    std::size_t h = std::hash<const void*>()(k.picture);
    for (int value : { k.x0, k.y0, k.x1, k.y1, k.columns, k.rows, static_cast<int>(k.mirroredX) * 2 + static_cast<int>(k.mirroredY), k.shown.left,
                       k.shown.top, k.shown.right, k.shown.bottom })
        h ^= std::hash<int>()(value) + 0x9e3779b9 + (h << 6) + (h >> 2);
    return h;
}

// Decides whether a quad of the last frame can stand for one of the new frame, so it must compare
// whatever affects the pixels. The picture is compared by address, not by its contents.
bool Quad::operator==(const Quad& o) const
{
    return picture == o.picture && sameTransform(world, o.world) && local.origin == o.local.origin && local.size == o.local.size
        && u0 == o.u0 && v0 == o.v0 && u1 == o.u1 && v1 == o.v1 && rotatedSource == o.rotatedSource && r == o.r && g == o.g
        && b == o.b && a == o.a && reach == o.reach && shown == o.shown;
}

PixelRect reachOf(const AffineTransform& world, const Rect& local, const PixelRect& clip)
{
    Vec2 corners[4] = { world.apply(Vec2(local.minX(), local.minY())), world.apply(Vec2(local.maxX(), local.minY())),
                        world.apply(Vec2(local.maxX(), local.maxY())), world.apply(Vec2(local.minX(), local.maxY())) };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& corner : corners) {
        // Negated so that NaN fails as well. The bound also keeps the conversions to int below
        // within range.
        if (!(std::fabs(corner.x) < kMaxCoordinate && std::fabs(corner.y) < kMaxCoordinate))
            return {};
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    // Rounded outward, so partly covered pixels are included: 10.3 to 20.6 becomes 10 to 21.
    PixelRect box { static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)), static_cast<int>(std::ceil(maxX)),
                    static_cast<int>(std::ceil(maxY)) };
    PixelRect reach = box.intersection(clip);
    return reach.empty() ? PixelRect {} : reach;
}

// The quad's box, its edges cut to whole pixels towards zero, shows the picture's region
// stretched edge to edge; a box drawn leftward or upward is mirrored (local minX shows u0, local
// minY shows v1).
bool placementOf(const Quad& quad, Placement& placement)
{
    const AffineTransform& m = quad.world;
    Region region {};
    // Turned quads are refused here and left to drawTransformed. The region is checked last, and a
    // true result therefore means it has texels to show.
    if (quad.rotatedSource || !(std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f) || quad.reach.empty() || !regionOf(quad, region))
        return false;
    Vec2 p0 = m.apply(Vec2(quad.local.minX(), quad.local.minY()));
    Vec2 p1 = m.apply(Vec2(quad.local.maxX(), quad.local.maxY()));
    placement.left = static_cast<int>(std::min(p0.x, p1.x));
    placement.top = static_cast<int>(std::min(p0.y, p1.y));
    // The size is truncated on its own, not taken from the box's edges: 10.4 to 20.2 starts at 10
    // and gets 9 columns. It may come out as 0, in which case stretchedSpace makes no pixels and
    // nothing is drawn. As the quad's y runs upward, the usual case is p1.y above p0.y, not
    // mirrored.
    placement.key = { quad.picture, region.x0, region.y0, region.x1, region.y1, static_cast<int>(std::fabs(p1.x - p0.x)),
                      static_cast<int>(std::fabs(p1.y - p0.y)), p1.x < p0.x, p1.y > p0.y,
                      quad.shown.empty() ? PixelRect {} : readableOf(quad) };
    return true;
}

// Does the whole height as a single band, the form drawQuad uses when no stretched pixels are at
// hand.
Stretched stretch(const StretchKey& key)
{
    Stretched out = stretchedSpace(key);
    out.opaque = stretchRows(key, out, 0, out.rows);
    return out;
}

// Leaves pixels null and the size 0 when there is nothing to stretch; stretchRows and the drawing
// functions then find no work.
Stretched stretchedSpace(const StretchKey& key)
{
    Stretched out;
    if (key.columns <= 0 || key.rows <= 0 || !key.picture)
        return out;
    out.columns = key.columns;
    out.rows = key.rows;
    out.pixels.reset(new uint32_t[static_cast<std::size_t>(key.columns) * key.rows]);
    return out;
}

// Writes just the rows from firstRow up to endRow and leaves out.opaque alone, so bands on
// different threads share no written memory. The caller combines the results into the flag.
bool stretchRows(const StretchKey& key, Stretched& out, int firstRow, int endRow)
{
    if (!out.pixels)
        return false;
    int64_t sFirst, sStep, tFirst, tStep;
    steps(key.x0, key.x1, key.columns, key.mirroredX, sFirst, sStep);
    steps(key.y0, key.y1, key.rows, key.mirroredY, tFirst, tStep);
    std::vector<Between> columns(static_cast<std::size_t>(key.columns));
    // The column positions are the same for every row, so they are worked out once. Multiplying by
    // the index instead of adding steps makes a row's pixels independent of the band it falls in.
    for (int i = 0; i < key.columns; ++i)
        columns[static_cast<std::size_t>(i)] = between(sFirst + i * sStep, key.x0, key.x1);
    uint32_t opaque = 0xFF000000u;
    for (int j = firstRow; j < endRow; ++j) {
        const Between row = between(tFirst + j * tStep, key.y0, key.y1);
        uint32_t* out_row = out.pixels.get() + static_cast<std::size_t>(j) * key.columns;
        for (int i = 0; i < key.columns; ++i) {
            const Between& column = columns[static_cast<std::size_t>(i)];
            out_row[i] = key.shown.empty() ? sample(*key.picture, column, row) : sampleShown(*key.picture, key.shown, column, row);
            // The AND starts with the alpha bits only, and one pixel below 255 clears some of them
            // for good.
            opaque &= out_row[i];
        }
    }
    return opaque == 0xFF000000u;
}

// Lets the renderer skip clearing a tile. The box must be cut exactly as in drawStretched: if the
// two differed, pixels of the last frame could show through.
bool coversOpaquely(const Quad& quad, const Placement& placement, const Stretched& stretched, const PixelRect& area)
{
    const PixelRect box = quad.reach.intersection(area).intersection(
        { placement.left, placement.top, placement.left + stretched.columns, placement.top + stretched.rows });
    return stretched.opaque && Shading(quad).plain && box == area;
}

void drawStretched(const Quad& quad, const Placement& placement, const Stretched& stretched, uint32_t* frame, int stride,
                   const PixelRect& area)
{
    const PixelRect box = quad.reach.intersection(area).intersection(
        { placement.left, placement.top, placement.left + stretched.columns, placement.top + stretched.rows });
    if (box.empty() || quad.a == 0)
        return;
    const Shading shading(quad);
    const std::size_t width = static_cast<std::size_t>(box.right - box.left);
    for (int y = box.top; y < box.bottom; ++y) {
        // The box lies inside the placement, so both offsets are at least 0. An empty stretched
        // picture has already left above, before its null pixels would be used.
        const uint32_t* source = stretched.pixels.get() + static_cast<std::size_t>(y - placement.top) * stretched.columns
            + (box.left - placement.left);
        uint32_t* row = frame + static_cast<std::size_t>(y) * stride + box.left;
        if (shading.plain && stretched.opaque) {
            std::memcpy(row, source, width * 4);
        } else if (shading.plain) {
            for (std::size_t x = 0; x < width; ++x)
                blendOnto(row[x], source[x]);
        } else {
            for (std::size_t x = 0; x < width; ++x)
                blendOnto(row[x], shading.apply(source[x]));
        }
    }
}

// Stretches the whole picture again on each call for an axis-aligned quad, whatever the size of
// area; callers drawing many areas keep the Stretched and call drawStretched instead.
void drawQuad(const Quad& quad, uint32_t* frame, int stride, const PixelRect& area)
{
    const PixelRect box = quad.reach.intersection(area);
    Region region {};
    if (box.empty() || quad.a == 0 || !regionOf(quad, region))
        return;
    Placement placement;
    if (placementOf(quad, placement))
        drawStretched(quad, placement, stretch(placement.key), frame, stride, area);
    else
        drawTransformed(quad, region, frame, stride, box);
}

}
