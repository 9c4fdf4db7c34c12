/*
 * Maps a rectangle's four corners and returns the smallest upright rectangle around them, so a
 * quarter turn makes 2x1 into 1x2.
 */
#include "engine/base/geometry.h"

#include <algorithm>

namespace raro {

Rect AffineTransform::apply(const Rect& r) const
{
    Vec2 corners[] = { apply(Vec2(r.minX(), r.minY())), apply(Vec2(r.maxX(), r.minY())),
                       apply(Vec2(r.minX(), r.maxY())), apply(Vec2(r.maxX(), r.maxY())) };
    // Starting from a real corner, not zero, keeps the origin from stretching the result.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

}
