/*
 * Runs the motion and tween kinds of the movie player. A shared kinematic step moves any element
 * from pos0 and vel0 under its constant acceleration, using the seconds since it started, and the
 * per-kind start/update pairs add their own targets on top. The linear tween picks vel0 at start
 * so that path ends on `to`; the bezier tween sets pos from a chain of relative cubic segments;
 * the alpha and colour tweens interpolate `from` to `to` over `duration`. Each update first asks
 * movie_duration_rule whether to go on, then updates the children; bezier and alpha re-push the
 * transform so the children see the new value.
 */
#include "tween.h"

#include <algorithm>
#include <cmath>

#include "clock.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "text.h"

namespace {

// Seconds since m started on this clock (with the head start of an
// element that keeps in step with it).
float seconds_since_start(const Movie* m, const MovieClock* clock)
{
    // Signed 64-bit arithmetic makes a clock behind start_time give a negative time instead of
    // wrapping. Example: now 1500, start_time 1000, head_start 250 gives 0.75 s.
    return static_cast<float>(static_cast<int64_t>(clock->now) - static_cast<int64_t>(m->start_time) +
                              m->head_start) *
           0.001f;
}

// The constant acceleration of m: force / mass + gravity.
Vec2 acceleration(const Movie* m)
{
    // A massless element would divide by zero; it then feels gravity only.
    if (m->mass == 0.0f)
        return m->gravity;
    return {m->force.x / m->mass + m->gravity.x, m->force.y / m->mass + m->gravity.y};
}

void start_children(Movie* m, MovieClock* clock) { movie_list_start(&movie_as_container(m)->children, clock); }

void update_children(Movie* m, MovieClock* clock) { movie_list_update(&movie_as_container(m)->children, clock); }

// A new value for a vector target.
Vec2 random_vector(Vec2 current, const MovieModifier* mod)
{
    const float a = mod->a.f, b = mod->b.f, c = mod->c.f, d = mod->d.f;
    switch (static_cast<MovieModDist>(mod->distribution)) {
    case MovieModDist::random_scale:
        // random_scale multiplies the current value per axis, x by a..c and y by b..d: with
        // current (10, 4), a 0.5 and c 1.5, x lands between 5 and 15.
        return {current.x * rand_range(a, c), current.y * rand_range(b, d)};
    case MovieModDist::random_range:
        return {rand_range(a, c), rand_range(b, d)};
    case MovieModDist::on_ellipse:
        return rand_on_ellipse(a, b);
    case MovieModDist::in_ellipse:
        return rand_in_ellipse(a, b);
    case MovieModDist::in_ring:
        return rand_in_ring(a, b, c, d);
    }
    return current;  // an unknown distribution leaves the value alone
}

// A whole number of ms drawn from the whole-ms bounds of a modifier.
uint32_t random_ms(const MovieModifier* mod)
{
    // The bounds are whole milliseconds in the unsigned slots; a draw at or below zero becomes 0,
    // and any other draw is truncated.
    const float v = rand_range(static_cast<float>(mod->a.u), static_cast<float>(mod->b.u));
    return v <= 0.0f ? 0u : static_cast<uint32_t>(v);
}

// The result is a blend of the two colour bounds at a random fraction, which tween_color_blend
// clamps to 0..1.
uint32_t random_color(const MovieModifier* mod) { return tween_color_blend(mod->a.u, mod->b.u, rand_float(1.0f)); }

void apply_modifier(Movie* m, const MovieModifier* mod)
{
    // Kind-specific targets check the element's kind with movie_if, so a target that does not fit
    // (alpha_to on a fill rect, say) changes nothing.
    switch (static_cast<MovieModTarget>(mod->target)) {
    case MovieModTarget::pos0:
        m->pos0 = random_vector(m->pos0, mod);
        break;
    case MovieModTarget::vel0:
        m->vel0 = random_vector(m->vel0, mod);
        break;
    case MovieModTarget::gravity:
        m->gravity = random_vector(m->gravity, mod);
        break;
    case MovieModTarget::linear_to:
        if (auto* t = movie_if<MovieTweenLinear>(m))
            t->to = random_vector(t->to, mod);
        break;
    case MovieModTarget::alpha_from:
        if (auto* t = movie_if<MovieTweenAlpha>(m))
            t->from = rand_range(mod->a.f, mod->b.f);
        break;
    case MovieModTarget::alpha_to:
        if (auto* t = movie_if<MovieTweenAlpha>(m))
            t->to = rand_range(mod->a.f, mod->b.f);
        break;
    case MovieModTarget::bezier_t0:
        if (auto* t = movie_if<MovieTweenBezier>(m))
            t->t0 = rand_range(mod->a.f, mod->b.f);
        break;
    case MovieModTarget::duration:
        m->duration = random_ms(mod);
        break;
    case MovieModTarget::start_offset:
        if (auto* music = movie_if<MovieMusic>(m))
            music->start_offset = random_ms(mod);
        break;
    case MovieModTarget::color:
        if (auto* f = movie_if<MovieFillRect>(m))
            f->color = random_color(mod);
        else if (auto* g = movie_if<MovieGlyphSet>(m))
            g->color = random_color(mod);
        break;
    case MovieModTarget::color_to:
        if (auto* t = movie_if<MovieTweenColor>(m))
            t->to = random_color(mod);
        break;
    case MovieModTarget::color_from:
        if (auto* t = movie_if<MovieTweenColor>(m))
            t->from = random_color(mod);
        break;
    }
    // Any other target code does nothing.
}

const BezierSegment* segment_at(const MovieTweenBezier* m, uint32_t i)
{
    return dyn_array_rec<BezierSegment>(&m->segments, i);
}

}  // namespace

void movie_motion_step(Movie* m, const MovieClock* clock)
{
    const float t = seconds_since_start(m, clock);
    // At a time within GEOM_EPSILON of zero, or while frozen, pos, vel, angle and last_update keep
    // their values.
    if (std::fabs(t) <= GEOM_EPSILON || m->frozen)
        return;
    const Vec2 a = acceleration(m);
    // Closed-form constant-acceleration motion, so the result does not depend on the frame rate.
    // Example: pos0 0, vel0 5, a 10, t 2 gives pos 30 and vel 25.
    m->pos = {m->pos0.x + m->vel0.x * t + a.x * t * t * 0.5f, m->pos0.y + m->vel0.y * t + a.y * t * t * 0.5f};
    m->vel = {m->vel0.x + a.x * t, m->vel0.y + a.y * t};
    m->angle = m->angle0 + m->spin0 * t;
    m->spin = m->spin0;
    m->last_update = clock->now;
}

void movie_apply_modifiers(Movie* m)
{
    // Modifiers run in list order, so a later one on the same target overwrites an earlier one.
    for (const MovieModifier* mod = m->modifiers; mod; mod = mod->next)
        apply_modifier(m, mod);
}

// tween-linear ---------------------------------------------------------------

void tween_linear_start(Movie* m, MovieClock* clock)
{
    auto* t = movie_as<MovieTweenLinear>(m);
    // A zero-duration tween is marked done at once and never starts its children.
    if (m->duration == 0) {
        m->flags |= MOVIE_DONE;
        return;
    }
    const float T = static_cast<float>(m->duration) * 0.001f;
    if (float_is_zero(T)) {
        m->vel0 = m->pos0;
    } else {
        // Aim so that pos0 + vel0 T + a T^2 / 2 lands on `to`.
        const Vec2 a = acceleration(m);
        // Example: pos0 (0, 0), to (10, 0), T 2 s and gravity (0, 10) give vel0 (5, -10); at T, y
        // = -10·2 + 10·4/2 = 0 and x = 10.
        m->vel0 = {(t->to.x - m->pos0.x) / T - a.x * T * 0.5f, (t->to.y - m->pos0.y) / T - a.y * T * 0.5f};
    }
    m->vel = m->vel0;
    // Both are reset to their start values, so the first frame begins at pos0.
    m->pos = m->pos0;
    start_children(m, clock);
}

void tween_linear_update(Movie* m, MovieClock* clock)
{
    if (!movie_duration_rule(m, clock))
        return;
    update_children(m, clock);
}

// tween-bezier ---------------------------------------------------------------

Vec2 tween_bezier_eval(const MovieTweenBezier* m, float u)
{
    const uint32_t n = m->segments.count;
    if (n == 0 || !m->segments.items)
        return {0, 0};
    // Example: 4 segments, u 0.6 gives s 2.4, segment i 2, local f 0.4.
    u = std::clamp(u, 0.0f, 1.0f);
    const float s = u * static_cast<float>(n);
    uint32_t i = static_cast<uint32_t>(std::floor(s));
    float f = s - static_cast<float>(i);
    // u of exactly 1 gives i = n, which is folded into the end of the last segment.
    if (i >= n) {
        i = n - 1;
        f = 1.0f;
    }
    Vec2 start{0, 0};
    // Each segment's points are relative to its own start, so segment i starts at the sum of the
    // earlier end points; this walk costs i steps per call.
    for (uint32_t k = 0; k < i; ++k)
        start = vec_add(start, segment_at(m, k)->e);
    const BezierSegment* seg = segment_at(m, i);
    const float g = 1.0f - f;
    // Cubic Bernstein weights with the segment's start as origin, so the start point's term drops
    // out.
    const float w1 = 3.0f * f * g * g, w2 = 3.0f * f * f * g, w3 = f * f * f;
    return {start.x + w1 * seg->c1.x + w2 * seg->c2.x + w3 * seg->e.x,
            start.y + w1 * seg->c1.y + w2 * seg->c2.y + w3 * seg->e.y};
}

void tween_bezier_continuity(MovieTweenBezier* m)
{
    if (!m->segments.items)
        return;
    // Starts at 1 because the first segment has no predecessor to match.
    for (uint32_t i = 1; i < m->segments.count; ++i) {
        const BezierSegment* p = segment_at(m, i - 1);
        auto* seg = dyn_array_rec<BezierSegment>(&m->segments, i);
        // With relative points, e - c2 of the previous segment is its outgoing tangent at the
        // joint.
        const Vec2 incoming{p->e.x - p->c2.x, p->e.y - p->c2.y};
        // c1 copies that tangent's direction and length; g1 keeps this segment's c1 length but
        // turns it onto the incoming direction, and a near-zero tangent collapses c1 to zero. With
        // neither flag the segment is left as it is.
        if (m->c1) {
            seg->c1 = incoming;
        } else if (m->g1) {
            const float len = std::hypot(seg->c1.x, seg->c1.y);
            const float in_len = std::hypot(incoming.x, incoming.y);
            const Vec2 unit = in_len < GEOM_EPSILON ? Vec2{0, 0} : Vec2{incoming.x / in_len, incoming.y / in_len};
            seg->c1 = {unit.x * len, unit.y * len};
        }
    }
}

void tween_bezier_start(Movie* m, MovieClock* clock)
{
    if (m->duration == 0) {
        m->flags |= MOVIE_DONE;
        return;
    }
    start_children(m, clock);
}

void tween_bezier_update(Movie* m, MovieClock* clock)
{
    if (!movie_duration_rule(m, clock))
        return;
    auto* b = movie_as<MovieTweenBezier>(m);
    const float t = seconds_since_start(m, clock);
    const float T = static_cast<float>(m->duration) * 0.001f;
    // u runs from t0 to 1 as t goes from 0 to T. Example: t0 0.5, T 2 s, t 1 s gives 0.75; values
    // past 1 are clamped by the evaluation.
    const float u = b->t0 + (1.0f - b->t0) * t / T;
    const Vec2 p = tween_bezier_eval(b, u);
    m->pos = {m->pos0.x + p.x, m->pos0.y + p.y};
    // The children follow the point on the curve, not the motion step's.
    xform_pop();
    movie_xform_push(m);
    update_children(m, clock);
}

// tween-alpha ----------------------------------------------------------------

// The element's transform record was pushed with its old opacity; the
// children (and the copies of forks among them) take the new one.
void repush_alpha(Movie* m)
{
    xform_pop();
    movie_xform_push(m);
}

void tween_alpha_start(Movie* m, MovieClock* clock)
{
    // Opacity is set to `from` even for a zero-duration tween, and re-pushed before the children
    // start so they begin with it.
    m->alpha = movie_as<MovieTweenAlpha>(m)->from;
    if (m->duration == 0)
        m->flags |= MOVIE_DONE;
    repush_alpha(m);
    start_children(m, clock);
}

void tween_alpha_update(Movie* m, MovieClock* clock)
{
    if (!movie_duration_rule(m, clock))
        return;
    auto* a = movie_as<MovieTweenAlpha>(m);
    const float elapsed = static_cast<float>(movie_elapsed(m, clock));
    // Example: from 0, to 1, duration 2000 and 500 ms elapsed give alpha 0.25.
    m->alpha = a->from + (a->to - a->from) / static_cast<float>(m->duration) * elapsed;
    repush_alpha(m);
    update_children(m, clock);
}

// tween-color ----------------------------------------------------------------

uint32_t tween_color_blend(uint32_t a, uint32_t b, float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    uint32_t out = 0;
    // Each of the four bytes is interpolated on its own and floored. Example: 0x00 to 0xFF at x
    // 0.5 gives floor(127.5) = 127.
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        const auto c = static_cast<uint32_t>(std::floor(ca + (cb - ca) * x));
        out |= (c & 0xFF) << shift;
    }
    return out;
}

void tween_color_start(Movie* m, MovieClock* clock)
{
    auto* c = movie_as<MovieTweenColor>(m);
    // current restarts at `from` so a restarted tween does not show its old end colour.
    c->current = c->from;
    if (m->duration == 0)
        m->flags |= MOVIE_DONE;
    start_children(m, clock);
}

void tween_color_update(Movie* m, MovieClock* clock)
{
    if (!movie_duration_rule(m, clock))
        return;
    auto* c = movie_as<MovieTweenColor>(m);
    const float elapsed = static_cast<float>(movie_elapsed(m, clock));
    // Past the duration the fraction exceeds 1, but the blend clamps it so the colour stays at
    // `to`.
    c->current = tween_color_blend(c->from, c->to, elapsed / static_cast<float>(m->duration));
    update_children(m, clock);
}
