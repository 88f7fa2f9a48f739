// Balls: ODE spheres that fly without gravity, bounce perfectly off walls,
// bricks, shields and each other, and are steered by the bat.
//
// Whatever the physics did, a bat hit sets the outgoing direction from where
// the ball met the bat (ball_bat_bounce).  The game keeps the speed between
// 175 and 300 px/s, raises it a little at every brick and bat contact, and
// keeps a ball from travelling almost horizontally or almost vertically, so
// that no ball stalls or bounces for ever on one line.  Several balls may be
// in play (disrupt); a ball can ride on the bat (at a new life, or with the
// catch power-up) until a click releases it.  Fire levels let a ball smash
// through bricks.
//
// Time: the rules that decide where a ball goes (flattening, riding, the
// speed check and angle correction, the catch assist) run after every 0.01 s
// physics step (balls_step), so a ball behaves the same at every frame rate.
// Once per update the pictures follow (balls_update): a free ball is drawn
// where it was between its last two steps, at the fraction of a step that
// the game clock has moved past the last one, so it glides at any frame rate.
//
// Contact handling is the events module's; this module owns the ball record,
// the list of balls and the ball side of the power-ups.
//
// Lifetime: a ball lives from ball_new until it crosses the loss line (the
// contact clears its alive bit; balls_reap frees it after the events) or
// the balls are freed (explosion, new life, level start).  Every ball owns
// its movie and its geom.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "dyn_array.h"
#include "geom.h"

struct Movie;
struct MovieClock;
struct Surface;

// `ball` flags.
constexpr uint32_t BALL_ALIVE = 1u << 0;
constexpr uint32_t BALL_FIRE_SHIFT = 1;              // bits 1-2: fire level 0..3
constexpr uint32_t BALL_FIRE_MASK = 3u << BALL_FIRE_SHIFT;
constexpr uint32_t BALL_RIDING = 1u << 3;            // rides the bat (caught)
constexpr uint32_t BALL_CATCH_SOUNDED = 1u << 5;     // catch sound played on this approach
constexpr uint32_t BALL_SPEED_CHECK = 1u << 6;       // bounced: check speed and angle after the step

constexpr float BALL_RADIUS = 10;
constexpr float BALL_MASS = 10;
constexpr float BALL_SPEED_MIN = 175;                // px/s
constexpr float BALL_SPEED_MAX = 300;
constexpr float BALL_SPEED_UP_BIG = 125.0f / 28;     // per brick contact: 4.4642858
constexpr float BALL_SPEED_UP_SMALL = 125.0f / 56;   // per bat or shield contact: 2.2321429
constexpr float BALL_RELEASE_SPEED = 200;
constexpr float BALL_CATCH_RADIUS = 75;              // catch assist reach from the bat centre
constexpr float BALL_RIDE_DY = -24;                  // riding: centre this far above the bat's
constexpr float BALL_CATCH_SPAN = 0.45f;             // riding offset limit, times the bat width
constexpr const char* BALL_MOVIE = "Ball_Normal";
constexpr const char* BALL_FIRE_MOVIE = "Ball_Fire";
constexpr const char* BALL_GHOST_MOVIE = "Ball_Normal_Ghost";

struct ball {
    uint32_t kind = 1;            // KIND_BALL; first field: geoms point here
    uint32_t flags = 0;           // BALL_*
    Movie* movie = nullptr;       // "Ball_Normal" or "Ball_Fire", on the game clock
    dGeomID geom = nullptr;       // sphere r 10, body of mass 10, gravity off
    float ride_dx = 0;            // offset from the bat centre while riding
    float ride_dy = BALL_RIDE_DY;
    Vec2 step_from;               // position before the last physics step (drawing)
    Vec2 step_to;                 // position after it
};

// Every ball (pointers; null slots allowed, new balls take the first).
extern dyn_array balls;

// A new ball.  With a source (disrupt): at the source's place, with its fire
// level and its velocity turned by up to 30 degrees either way.  Without:
// riding the bat at the riding offset.  The list owns it.
ball* ball_new(ball* source);
// Clears alive, frees the movie, geom and record.  The caller removes it
// from the list.
void ball_free(ball* b);
// Frees every ball and empties the list.
void balls_free_all();
// Frees every ball, then adds one riding the bat.
void balls_reset();
// Frees and nulls every slot whose ball is no longer alive.
void balls_reap();
int balls_alive();
bool balls_any_riding();

// The per-step rules of every alive ball (after each physics step and its
// events): flatten; a riding ball sits on the bat; a ball that bounced gets
// its speed clamped and its angle corrected; a free ball found at rest is
// sent upward; the catch assist.
void balls_step();
// Per update: pictures follow the balls, and advance.
void balls_update(MovieClock* clock);
// Per frame: queues every alive ball's picture.
void balls_draw(Surface* target);

// Releases every alive riding ball: it leaves upward at the release speed in
// the direction its riding offset gives.
void balls_release();

Vec2 ball_position(const ball* b);
Vec2 ball_velocity(const ball* b);
unsigned ball_fire_level(const ball* b);
// Adds BALL_SPEED_UP_BIG (big) or BALL_SPEED_UP_SMALL to the speed; a ball at
// rest stays at rest.
void ball_speed_up(ball* b, bool big);
// Turns the velocity by a random angle in [-max_angle, max_angle).
void ball_jitter(ball* b, float max_angle);
// The bat deflection: keeps the speed (plus the small speed-up) and sets the
// direction from where the ball is along the bat: straight up at the centre,
// 35.26 degrees from vertical at either end.  (vx, vy) is the velocity after
// the physics bounce.
void ball_bat_bounce(ball* b, float vx, float vy);
// The angle correction of a bounce: within 15 degrees of straight right the
// velocity turns to 15 degrees; within 7.5 degrees of vertical, to 7.5
// degrees off it; each component keeps its sign (0 counts as positive).
// Anything else, leftward travel included, is returned unchanged.
Vec2 ball_corrected_velocity(Vec2 v);
// The catch assist: the ball heads for its riding spot on the bat, leaving a
// ghost; the catch sound once per approach.
void ball_aim_at_bat(ball* b);
// Fireball: level + 2 (at most 3), and the fire picture.
void ball_set_fire(ball* b);

// The power-ups' effects on the balls.
void balls_fireball();
void balls_slow();
void balls_disrupt();
