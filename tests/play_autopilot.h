// A player that never tires: where to hold the bat so that it meets the next
// ball coming down, a little off-centre so that the balls leave at changing
// angles and reach every brick.  Used by the play benchmark and the window
// test, which play whole levels without a person.
#pragma once

#include <cmath>
#include <cstdint>

#include "play/ball.h"
#include "play/bat.h"
#include "play/phys.h"

// The x at which a ball now at (x, y) moving at (vx, vy) reaches the height
// of a ball on the bat, reflected off the side walls; false when it moves up.
inline bool autopilot_landing(Vec2 p, Vec2 v, float* x)
{
    const float lo = float(WALL_LEFT_X) + BALL_RADIUS, hi = float(WALL_RIGHT_X) - BALL_RADIUS;
    const float line = BAT_Y + BALL_RIDE_DY;
    if (v.y <= 0 || p.y > line)
        return false;
    float t = (line - p.y) / v.y;
    float u = p.x + v.x * t - lo;
    float period = 2 * (hi - lo);
    u = std::fmod(u, period);
    if (u < 0)
        u += period;
    *x = lo + (u > hi - lo ? period - u : u);
    return true;
}

// Where the bat should go at game time now_ms: under the ball that comes
// down first (or, when none does, under the lowest ball), shifted by an
// offset that changes every 1.7 s between -30 and +30 px.
inline float autopilot_target(uint32_t now_ms, float current_x)
{
    float best_t = 1e9f, best_x = current_x, lowest_y = -1e9f, lowest_x = current_x;
    bool coming = false;
    for (uint32_t i = 0; i < balls.count; ++i) {
        auto* b = static_cast<ball*>(dyn_array_at(&balls, i));
        if (!b || !(b->flags & BALL_ALIVE) || (b->flags & BALL_RIDING))
            continue;
        Vec2 p = ball_position(b), v = ball_velocity(b);
        if (p.y > lowest_y) {
            lowest_y = p.y;
            lowest_x = p.x;
        }
        float x;
        if (autopilot_landing(p, v, &x)) {
            float t = (BAT_Y + BALL_RIDE_DY - p.y) / v.y;
            if (t < best_t) {
                best_t = t;
                best_x = x;
                coming = true;
            }
        }
    }
    float offset = float(int(now_ms / 1700) % 7 - 3) * 10.0f;
    return (coming ? best_x : lowest_x) - offset;
}
