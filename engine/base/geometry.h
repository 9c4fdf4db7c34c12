// Points, sizes, rectangles, colours and the 2D affine transform the scene graph is placed with.
// Units are design points unless a declaration says otherwise; y grows upward.
#pragma once

#include <cmath>

namespace raro {

struct Vec2 {
    float x { 0 };
    float y { 0 };

    Vec2() = default;
    Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(const Vec2& o) const { return { x + o.x, y + o.y }; }
    Vec2 operator-(const Vec2& o) const { return { x - o.x, y - o.y }; }
    Vec2 operator*(float s) const { return { x * s, y * s }; }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }
};

struct Size {
    float width { 0 };
    float height { 0 };

    Size() = default;
    Size(float w, float h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

struct Rect {
    Vec2 origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    Vec2 center() const { return { origin.x + size.width / 2, origin.y + size.height / 2 }; }
    bool containsPoint(const Vec2& p) const { return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY(); }
};

struct Color3B {
    unsigned char r { 255 };
    unsigned char g { 255 };
    unsigned char b { 255 };

    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Row-major 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    float a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(float x, float y) { return { 1, 0, 0, 1, x, y }; }
    static AffineTransform scaling(float sx, float sy) { return { sx, 0, 0, sy, 0, 0 }; }
    // Clockwise rotation by the given degrees, as nodes are rotated.
    static AffineTransform rotationClockwise(float degrees)
    {
        float radians = -degrees * static_cast<float>(M_PI) / 180.0f;
        float cosine = std::cos(radians), sine = std::sin(radians);
        return { cosine, sine, -sine, cosine, 0, 0 };
    }

    // this applied after other: (this * other)(p) = this(other(p)).
    AffineTransform operator*(const AffineTransform& o) const
    {
        return { a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                 a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty };
    }
    Vec2 apply(const Vec2& p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // The axis-aligned box around the transformed rectangle.
    Rect apply(const Rect& r) const;
};

}
