// Float rectangles and 2-D vectors in virtual screen units, with the shared
// absolute tolerance of 0.001 for every equality test.
#pragma once

#include <cstdint>

constexpr float GEOM_EPSILON = 0.001f;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct ScreenRect {
    int16_t x = 0, y = 0, w = 0, h = 0;
};

struct Vec2 {
    float x = 0, y = 0;
};

// Grows r by mx, my around its centre.
Rect rect_inflate(Rect r, float mx, float my);
Rect rect_centered(float cx, float cy, float w, float h);
Rect rect_union(Rect a, Rect b);
bool rect_equal(Rect a, Rect b);
// True when the interiors meet; touching edges do not count.
bool rect_overlap(Rect a, Rect b);
bool rect_contains_point(Rect r, float px, float py);
bool rect_contains_rect(Rect outer, Rect inner);
// b when a contains b, a when b contains a, else all zero.
Rect rect_nested_inner(Rect a, Rect b);
ScreenRect rect_round(Rect r);
Rect rect_move_center(Rect r, float cx, float cy);

Vec2 rand_on_ellipse(float rx, float ry);
Vec2 rand_in_ring(float rx0, float ry0, float rx1, float ry1);
Vec2 rand_in_ellipse(float rx, float ry);
Vec2 vec_rotate_random(float vx, float vy, float max_angle);
Vec2 vec_add(Vec2 a, Vec2 b);
Vec2 vec_normalize(Vec2 v);
bool vec_equal(Vec2 a, Vec2 b);
Vec2 vec_lengthen(Vec2 v, float d);
Vec2 vec_div(Vec2 v, float s);
// Sort order of points: by y, then by x; -1, 0 or 1.
int point_compare(Vec2 a, Vec2 b);

bool float_near(float a, float b);
bool float_is_one(float x);
bool float_is_zero(float x);
