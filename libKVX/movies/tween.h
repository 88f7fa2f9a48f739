// Motion, tweens and random modifiers.
//
// Every element moves by itself in closed form: its position at any time is
// computed from its start position, start velocity and constant
// acceleration (gravity plus force / mass) and the time since it started,
// never accumulated, so skipped frames cost no accuracy.  The four tween
// kinds build on that: tween-linear aims the flight so that it lands on
// `to` exactly when its duration ends, tween-bezier drives the position
// along a chain of cubic curves, tween-alpha fades opacity and tween-color
// blends a tint.  Random modifiers draw a fresh start value each time an
// element starts.
//
// The player (kvx_movie_play) calls these from its start and update passes;
// the kind-specific calls expect the element's transform to be pushed.
#pragma once

#include <cstdint>

#include "geom.h"

struct Movie;
struct MovieClock;
struct MovieTweenBezier;

// The motion step: unless the element is frozen or less than 0.001 s has
// passed since its start, pos, vel, angle and spin from the start values.
void movie_motion_step(Movie* m, const MovieClock* clock);

// Applies m's random modifiers in list order (before start resets pos/vel).
void movie_apply_modifiers(Movie* m);

// Kind-specific start and update of the four tween kinds.  Each start may
// finish the element at once (duration 0); each update applies the duration
// rule first.
void tween_linear_start(Movie* m, MovieClock* clock);
void tween_linear_update(Movie* m, MovieClock* clock);
void tween_bezier_start(Movie* m, MovieClock* clock);
void tween_bezier_update(Movie* m, MovieClock* clock);
void tween_alpha_start(Movie* m, MovieClock* clock);
void tween_alpha_update(Movie* m, MovieClock* clock);
void tween_color_start(Movie* m, MovieClock* clock);
void tween_color_update(Movie* m, MovieClock* clock);

// The offset of the path at parameter u (clamped to 0..1) from the point
// where the path starts; (0, 0) without segments.
Vec2 tween_bezier_eval(const MovieTweenBezier* m, float u);
// Joins the segments smoothly as the g1 / c1 switches ask (applied to a
// template when its resources are loaded).
void tween_bezier_continuity(MovieTweenBezier* m);

// Per channel floor(a + (b - a) * x), x clamped to 0..1; colours 0xRRGGBBAA.
uint32_t tween_color_blend(uint32_t a, uint32_t b, float x);
