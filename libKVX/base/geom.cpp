/*
 * Provides rectangle and vector arithmetic in floats, random points on and inside ellipses, and
 * the tolerance comparisons that every equality test here uses. Containment tests are half-open,
 * including the left and top edges and excluding the right and bottom ones, and rect_contains_rect
 * is built on that point test. The random helpers draw angles and radii from rand_signed and
 * rand_float.
 */
#include "geom.h"

#include <cmath>
#include <numbers>

#include "text.h"

// mx and my are total growths split over both sides: {10, 10, 4, 4} with mx 2 becomes x 9, w 6.
Rect rect_inflate(Rect r, float mx, float my) { return {r.x - mx / 2, r.y - my / 2, r.w + mx, r.h + my}; }

// A zero-size rectangle at the centre inflated to full size: centre 50 and width 20 give x 40.
Rect rect_centered(float cx, float cy, float w, float h) { return rect_inflate({cx, cy, 0, 0}, w, h); }

Rect rect_union(Rect a, Rect b)
{
    float x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
    // The bounding box of both, covering any gap between disjoint rectangles.
    float x1 = std::fmax(a.x + a.w, b.x + b.w), y1 = std::fmax(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool rect_equal(Rect a, Rect b)
{
    return float_near(a.x, b.x) && float_near(a.y, b.y) && float_near(a.w, b.w) && float_near(a.h, b.h);
}

bool rect_overlap(Rect a, Rect b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool rect_contains_point(Rect r, float px, float py)
{
    // Half-open: the point x is inside but x + w is not.
    return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}

bool rect_contains_rect(Rect outer, Rect inner)
{
    // The far corner is tested with the half-open rule, so a rectangle tested against itself gives
    // false, since (x + w, y + h) lies outside.
    return rect_contains_point(outer, inner.x, inner.y) &&
           rect_contains_point(outer, inner.x + inner.w, inner.y + inner.h);
}

Rect rect_nested_inner(Rect a, Rect b)
{
    if (rect_contains_rect(a, b))
        return b;
    if (rect_contains_rect(b, a))
        return a;
    return {};
}

ScreenRect rect_round(Rect r)
{
    // Rounds halves upward: 2.5 becomes 3 and -1.5 becomes -1.
    auto f = [](float v) { return static_cast<int16_t>(std::floor(v + 0.5f)); };
    return {f(r.x), f(r.y), f(r.w), f(r.h)};
}

Rect rect_move_center(Rect r, float cx, float cy) { return {cx - r.w / 2, cy - r.h / 2, r.w, r.h}; }

Vec2 rand_on_ellipse(float rx, float ry)
{
    float t = rand_signed() * 2 * std::numbers::pi_v<float>;
    return {rx * std::cos(t), ry * std::sin(t)};
}

Vec2 rand_in_ring(float rx0, float ry0, float rx1, float ry1)
{
    float t = rand_signed() * 2 * std::numbers::pi_v<float>;
    float c = std::cos(t), s = std::sin(t);
    // Each axis draws its own radius between the inner and outer one, so the point lies between
    // the two ellipses.
    float rx = rx0 + rand_float(rx1 - rx0);
    float ry = ry0 + rand_float(ry1 - ry0);
    return {c * rx, s * ry};
}

Vec2 rand_in_ellipse(float rx, float ry) { return rand_in_ring(0, 0, rx, ry); }

Vec2 vec_rotate_random(float vx, float vy, float max_angle)
{
    float t = rand_signed() * max_angle;
    float c = std::cos(t), s = std::sin(t);
    // Rotates (vx, vy) by the random angle t.
    return {vx * c + vy * s, -vx * s + vy * c};
}

Vec2 vec_add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }

Vec2 vec_normalize(Vec2 v)
{
    float len = std::hypot(v.x, v.y);
    // A vector within tolerance of zero length gives the zero vector instead of dividing by nearly
    // nothing.
    if (len <= GEOM_EPSILON)
        return {};
    return {v.x / len, v.y / len};
}

bool vec_equal(Vec2 a, Vec2 b) { return float_near(a.x, b.x) && float_near(a.y, b.y); }

Vec2 vec_lengthen(Vec2 v, float d)
{
    float len = std::hypot(v.x, v.y);
    if (len <= GEOM_EPSILON)
        return v;
    // Scales so the length grows by d: (3, 4) with d 5 gives k 2 and (6, 8).
    float k = (len + d) / len;
    return {v.x * k, v.y * k};
}

Vec2 vec_div(Vec2 v, float s)
{
    float k = 1 / s;
    return {v.x * k, v.y * k};
}

int point_compare(Vec2 a, Vec2 b)
{
    if (vec_equal(a, b))
        return 0;
    // Points with y within tolerance of each other are ordered by x.
    if (a.y < b.y || (float_near(a.y, b.y) && a.x < b.x))
        return -1;
    return 1;
}

bool float_near(float a, float b) { return std::fabs(a - b) <= GEOM_EPSILON; }
bool float_is_one(float x) { return std::fabs(x - 1) <= GEOM_EPSILON; }
bool float_is_zero(float x) { return std::fabs(x) <= GEOM_EPSILON; }
