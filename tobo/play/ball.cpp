/*
 * Keeps the list of balls, each a pooled record that owns an ODE sphere geom and a movie, and
 * applies the ball rules that sit between the physics and the drawing. ball_new adds a ball,
 * riding the bat or split from a source. After each physics step, balls_step runs ball_step:
 * riding balls are pinned to the bat, free ones are pushed out of walls, kicked from rest,
 * speed-checked, angle-corrected and caught. Each ball then records the step's two end positions,
 * which balls_update blends for drawing. The BALL_SPEED_CHECK flag carries a request from
 * ball_aim_at_bat, and from anything else that sets it, to the next ball_step; game.catch_on and
 * game.bat_size come from the shared game record.
 */
#include "play/ball.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "play/bat.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/phys.h"
#include "pool.h"
#include "screens/menu.h"

dyn_array balls;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// Angle correction limits: within 15 degrees of straight right, within 7.5
// degrees of vertical.
constexpr float FLAT_LIMIT = PI / 12;
constexpr float STEEP_LOW = 1.4398966f;
constexpr float STEEP_HIGH = 1.7016960f;
constexpr float COS_15 = 0.9659258f, SIN_15 = 0.25881904f;
constexpr float SIN_7_5 = 0.13052619f, COS_7_5 = 0.9914449f;
constexpr float DISRUPT_SPREAD = PI / 6;   // new balls leave within 30 degrees of their source
constexpr int DISRUPT_BALLS = 3;
constexpr int DISRUPT_PER_SOURCE = 2;
constexpr float SLOW_BALL_SPEED = 176;
constexpr float CATCH_AIM_BELOW = 8;      // the assist aims this far below the riding spot
constexpr uint32_t MAX_FIRE_LEVEL = 3;

// Slots may be null after balls_reap, so every caller goes through alive() or checks for null.
ball* ball_at(uint32_t i) { return static_cast<ball*>(dyn_array_at(&balls, i)); }

bool alive(const ball* b) { return b && (b->flags & BALL_ALIVE); }

dBodyID body_of(const ball* b) { return b->geom ? dGeomGetBody(b->geom) : nullptr; }

// The movie runs on the game clock, so the ball's animation pauses and runs with the game rather
// than the wall clock.
Movie* new_picture(bool fire, Vec2 pos)
{
    Movie* m = movie_instance(require_movie(fire ? BALL_FIRE_MOVIE : BALL_MOVIE));
    m->flags |= MOVIE_ACTION_CLOCK;
    m->pos0 = m->pos = pos;
    movie_start(m, &game_clock);
    return m;
}

// With the default offsets (0, -24) the spot is the bat centre moved 24 px up.
Vec2 riding_spot(const ball* b)
{
    Vec2 bat = bat_position();
    return {bat.x + b->ride_dx, bat.y + b->ride_dy};
}

void set_velocity(ball* b, Vec2 v)
{
    if (dBodyID body = body_of(b))
        phys_set_velocity(body, v.x, v.y);
}

void rotate_velocity(ball* b, float angle)
{
    Vec2 v = ball_velocity(b);
    float c = std::cos(angle), s = std::sin(angle);
    set_velocity(b, {v.x * c - v.y * s, v.x * s + v.y * c});
}

// A ball more than half its radius into a wall is put back against it,
// moving away from it.  The bat jumps to the pointer in one step and can
// drive a ball beside it into the side wall faster than the contacts push it
// out; an ordinary bounce never goes that deep (3 px a step at the top
// speed), so it is left to the contacts.
void keep_inside_walls(ball* b)
{
    // Example: a ball is moved back only when its centre is more than 5 px past left, that is,
    // beyond WALL_LEFT_X + 5; a push of 3 px is left alone.
    constexpr float DEPTH = BALL_RADIUS / 2;
    const float left = float(WALL_LEFT_X) + BALL_RADIUS, right = float(WALL_RIGHT_X) - BALL_RADIUS;
    const float top = float(WALL_TOP_Y) + BALL_RADIUS;
    Vec2 p = ball_position(b), v = ball_velocity(b);
    bool moved = false;
    if (p.x < left - DEPTH) {
        p.x = left;
        v.x = std::fabs(v.x);
        moved = true;
    } else if (p.x > right + DEPTH) {
        p.x = right;
        v.x = -std::fabs(v.x);
        moved = true;
    }
    if (p.y < top - DEPTH) {
        p.y = top;
        v.y = std::fabs(v.y);
        moved = true;
    }
    if (moved) {
        phys_set_position(b->geom, p.x, p.y);
        set_velocity(b, v);
    }
}

// Order matters: the wall push and the at-rest kick come before the speed check, so the clamp and
// the correction see the final velocity. step_to is read last, after every position change of this
// step.
void ball_step(ball* b)
{
    phys_flatten(b->geom, 1, 1, 0);
    dBodyID body = body_of(b);
    if (b->flags & BALL_RIDING) {
        phys_stop_body(body);
        Vec2 p = riding_spot(b);
        phys_set_position(b->geom, p.x, p.y);
    } else {
        keep_inside_walls(b);
        Vec2 v = ball_velocity(b);
        if (std::hypot(v.x, v.y) < GEOM_EPSILON) {
            // A free ball at rest would stay so for ever (the speed clamp
            // leaves a stopped body alone): send it up at the lowest speed.
            phys_set_velocity(body, 0, -BALL_SPEED_MIN);
            b->flags |= BALL_SPEED_CHECK;
        }
        if (b->flags & BALL_SPEED_CHECK) {
            b->flags &= ~BALL_SPEED_CHECK;
            phys_clamp_speed(body, BALL_SPEED_MIN, BALL_SPEED_MAX);
            set_velocity(b, ball_corrected_velocity(ball_velocity(b)));
        }
        // The assist acts only on a ball moving down (y grows downward) within 75 px of the bat
        // centre, and only while no ball already rides.
        if (game.catch_on && bat_present() && !balls_any_riding()) {
            Vec2 p = ball_position(b);
            Vec2 bat = bat_position();
            if (ball_velocity(b).y > 0 && std::hypot(p.x - bat.x, p.y - bat.y) <= BALL_CATCH_RADIUS)
                ball_aim_at_bat(b);
        }
    }
    b->step_from = b->step_to;
    b->step_to = ball_position(b);
}

}  // namespace

// Life cycle ---------------------------------------------------------------------

ball* ball_new(ball* source)
{
    // The record is placement-built in pool memory; ball_free pairs this with an explicit
    // destructor call and pool_free.
    auto* b = new (pool_alloc(sizeof(ball))) ball{};
    b->flags = BALL_ALIVE;
    if (source)
        b->flags |= source->flags & BALL_FIRE_MASK;
    b->geom = phys_sphere_body(phys_world, phys_space, BALL_MASS, BALL_RADIUS);
    phys_set_class(b->geom, KIND_BALL);
    dGeomSetData(b->geom, b);
    dBodySetGravityMode(dGeomGetBody(b->geom), 0);

    Vec2 pos;
    if (source) {
        pos = ball_position(source);
        phys_set_position(b->geom, pos.x, pos.y);
        set_velocity(b, ball_velocity(source));
        rotate_velocity(b, game_rand_signed() * DISRUPT_SPREAD);
    } else {
        b->flags |= BALL_RIDING;
        pos = riding_spot(b);
        phys_set_position(b->geom, pos.x, pos.y);
    }
    // Both ends are set to the start position, so the first interpolated draw does not blend from
    // the origin.
    b->step_from = b->step_to = pos;
    b->movie = new_picture(ball_fire_level(b) > 0, pos);
    dyn_array_add(&balls, b);
    return b;
}

void ball_free(ball* b)
{
    // Null slots left by balls_reap reach here through balls_free_all and are skipped.
    if (!b)
        return;
    b->flags &= ~BALL_ALIVE;
    movie_free(b->movie);
    phys_destroy(phys_world, phys_space, b->geom);
    b->~ball();
    pool_free(b);
}

void balls_free_all()
{
    for (uint32_t i = 0; i < balls.count; ++i)
        ball_free(ball_at(i));
    dyn_array_reset(&balls);
}

void balls_reset()
{
    // The list is emptied first, so the new riding ball is the only one.
    balls_free_all();
    ball_new(nullptr);
}

void balls_reap()
{
    for (uint32_t i = 0; i < balls.count; ++i) {
        ball* b = ball_at(i);
        if (b && !alive(b)) {
            ball_free(b);
            // The slot is nulled rather than removed, so the indices of the other balls do not
            // shift during the loop.
            dyn_array_at(&balls, i) = nullptr;
        }
    }
}

int balls_alive()
{
    int n = 0;
    for (uint32_t i = 0; i < balls.count; ++i)
        n += alive(ball_at(i));
    return n;
}

bool balls_any_riding()
{
    for (uint32_t i = 0; i < balls.count; ++i)
        if (ball* b = ball_at(i); alive(b) && (b->flags & BALL_RIDING))
            return true;
    return false;
}

// Per step and per update --------------------------------------------------------

void balls_step()
{
    for (uint32_t i = 0; i < balls.count; ++i)
        if (ball* b = ball_at(i); alive(b) && b->geom && b->movie)
            ball_step(b);
}

void balls_update(MovieClock* clock)
{
    // Example: f = 0.25, step_from (100, 200) and step_to (104, 196) draw the ball at (101, 199).
    float f = phys_step_fraction();
    for (uint32_t i = 0; i < balls.count; ++i) {
        ball* b = ball_at(i);
        if (!alive(b) || !b->geom || !b->movie)
            continue;
        if (b->flags & BALL_RIDING) {
            // The bat moved this update: the ball sits on it, not a step behind.
            Vec2 p = riding_spot(b);
            phys_set_position(b->geom, p.x, p.y);
            b->step_from = b->step_to = p;
        }
        Vec2 p = {b->step_from.x + (b->step_to.x - b->step_from.x) * f,
                  b->step_from.y + (b->step_to.y - b->step_from.y) * f};
        b->movie->pos0 = b->movie->pos = p;
        movie_update(b->movie, clock);
    }
}

void balls_draw(Surface* target)
{
    for (uint32_t i = 0; i < balls.count; ++i)
        if (ball* b = ball_at(i); alive(b) && b->movie)
            movie_draw(b->movie, target);
}

void balls_release()
{
    for (uint32_t i = 0; i < balls.count; ++i) {
        ball* b = ball_at(i);
        if (!alive(b) || !(b->flags & BALL_RIDING))
            continue;
        b->flags &= ~BALL_RIDING;
        // Only the sign of vy counts in ball_bat_bounce, along with the speed of (0, -200); the
        // direction comes from the riding offset.
        ball_bat_bounce(b, 0, -BALL_RELEASE_SPEED);
    }
}

// One ball ------------------------------------------------------------------------

Vec2 ball_position(const ball* b) { return b->geom ? phys_get_position(b->geom) : Vec2{}; }

Vec2 ball_velocity(const ball* b)
{
    dBodyID body = body_of(b);
    return body ? phys_get_velocity(body) : Vec2{};
}

unsigned ball_fire_level(const ball* b) { return (b->flags & BALL_FIRE_MASK) >> BALL_FIRE_SHIFT; }

// Example: speed 200 with a big speed-up gives k = 204.46 / 200 ≈ 1.0223, which scales both
// components and keeps the direction.
void ball_speed_up(ball* b, bool big)
{
    Vec2 v = ball_velocity(b);
    float s = std::hypot(v.x, v.y);
    if (s < GEOM_EPSILON)
        return;
    float k = (s + (big ? BALL_SPEED_UP_BIG : BALL_SPEED_UP_SMALL)) / s;
    set_velocity(b, {v.x * k, v.y * k});
}

void ball_jitter(ball* b, float max_angle) { rotate_velocity(b, game_rand_signed() * max_angle); }

void ball_bat_bounce(ball* b, float vx, float vy)
{
    int w = bat_ball_width(game.bat_size);
    int half = w / 2;
    // The offset of the ball from the bat centre is clamped to half the ball width of the bat.
    // Example: width 100 and e = 50 give f = √(2500 + 2500) ≈ 70.7, len ≈ 86.6, and at speed 200 a
    // velocity of (115.5, -163.3), 35.26 degrees off vertical. At e = 0 the ball goes straight up.
    float e = std::clamp(ball_position(b).x - bat_position().x, float(-half), float(half));
    // w * w / 4 is integer division, so for an odd width the quarter is rounded down.
    float f = std::sqrt(float(w * w / 4) + e * e);
    float dy = vy < 0 ? -f : f;
    float len = std::hypot(e, dy);
    float s = std::hypot(vx, vy);
    set_velocity(b, {e / len * s, dy / len * s});
    ball_speed_up(b, false);
}

Vec2 ball_corrected_velocity(Vec2 v)
{
    // Taking the absolute value of atan2 folds up and down together. A leftward ball has theta
    // near π and falls through both tests.
    float theta = std::fabs(std::atan2(v.y, v.x));
    float s = std::hypot(v.x, v.y);
    Vec2 out;
    if (theta < FLAT_LIMIT)
        out = {COS_15 * s, SIN_15 * s};
    else if (theta > STEEP_LOW && theta < STEEP_HIGH)
        out = {SIN_7_5 * s, COS_7_5 * s};
    else
        return v;
    return {std::copysign(out.x, v.x < 0 ? -1.0f : 1.0f), std::copysign(out.y, v.y < 0 ? -1.0f : 1.0f)};
}

void ball_aim_at_bat(ball* b)
{
    Vec2 bat = bat_position();
    // Example: a bat width of 100 limits ride_dx to ±45.
    float span = BALL_CATCH_SPAN * float(bat_ball_width(game.bat_size));
    b->ride_dx = std::clamp(ball_position(b).x - bat.x, -span, span);
    b->ride_dy = BALL_RIDE_DY;
    Movie* ghost = movie_instance(require_movie(BALL_GHOST_MOVIE));
    ghost->pos0 = ghost->pos = b->movie->pos;
    movie_play_fx(ghost);
    if (!(b->flags & BALL_CATCH_SOUNDED))
        play_sound_movie("Audio-Catch");
    b->flags |= BALL_CATCH_SOUNDED;
    // The target is 8 px below the riding spot, that is, 16 px above the bat centre. Setting
    // BALL_SPEED_CHECK lets the next step clamp the aimed speed back into 175–300.
    phys_aim_velocity(body_of(b), bat.x + b->ride_dx, bat.y + BALL_RIDE_DY + CATCH_AIM_BELOW);
    b->flags |= BALL_SPEED_CHECK;
}

void ball_set_fire(ball* b)
{
    Vec2 pos = b->movie ? b->movie->pos : ball_position(b);
    movie_free(b->movie);
    b->movie = new_picture(true, pos);
    // Fire levels run 0 → 2 → 3: one fireball gives 2, and a second reaches the cap.
    uint32_t level = std::min(ball_fire_level(b) + 2, MAX_FIRE_LEVEL);
    b->flags = (b->flags & ~BALL_FIRE_MASK) | level << BALL_FIRE_SHIFT;
}

// Power-ups ------------------------------------------------------------------------

void balls_fireball()
{
    // Riding balls are launched first, so the fire applies to balls in flight.
    balls_release();
    for (uint32_t i = 0; i < balls.count; ++i)
        if (ball* b = ball_at(i); alive(b) && ball_fire_level(b) < MAX_FIRE_LEVEL)
            ball_set_fire(b);
    play_sound_movie("Audio-Earns-Fireball");
}

void balls_slow()
{
    for (uint32_t i = 0; i < balls.count; ++i)
        if (ball* b = ball_at(i); b && body_of(b))
            phys_clamp_speed(body_of(b), BALL_SPEED_MIN, SLOW_BALL_SPEED);
    play_sound_movie("Audio-SlowDown");
}

void balls_disrupt()
{
    // Example: one ball alive gives one source and two new balls, so n reaches 3. Two alive give
    // two sources; the first adds one ball and the second adds none.
    int n = balls_alive();
    if (n >= DISRUPT_BALLS)
        return;
    balls_release();
    // Catch is switched off, so the new balls are not drawn straight back onto the bat by the
    // assist.
    game.catch_on = 0;
    // Only the balls alive before are sources (a new ball may take any free
    // slot of the list); fewer than three of them exist.
    ball* sources[DISRUPT_BALLS] = {};
    int count = 0;
    for (uint32_t i = 0; i < balls.count && count < DISRUPT_BALLS; ++i)
        if (ball* b = ball_at(i); alive(b))
            sources[count++] = b;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < DISRUPT_PER_SOURCE && n < DISRUPT_BALLS; ++k, ++n)
            ball_new(sources[i]);
    play_sound_movie("Audio-Disrupt");
}
