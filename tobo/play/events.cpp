/*
 * Handles ball contacts during the collision pass. Each handler adds contact joints and sets ball
 * flags at once, but brick hits, bat bounces and shield breaks are pushed as collision_events.
 * events_process runs those events after the step and then reaps dead items, shots and balls. Each
 * event handler rechecks that its ball is alive, since a floor contact in the same step may have
 * cleared BALL_ALIVE.
 */
#include "play/events.h"

#include <numbers>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "play/ball.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/lasers.h"
#include "play/phys.h"
#include "play/tobo-brick.h"
#include "play/tobo-specials.h"
#include "screens/menu.h"

dyn_array collision_events;

namespace {

constexpr float JITTER_ANGLE = std::numbers::pi_v<float> / 16;  // up to 11.25 degrees
// Used as game_rand_int(4) == 1 after a brick hit: the draw is 0 to 3 and only one value matches,
// so the ball jitters on one hit in four.
constexpr int JITTER_ONE_IN = 4;
constexpr const char* BAT_SPARK_MOVIE = "Bat_Debris";

// The two geoms of a pair, with the one of `kind` first.  False when neither
// is of that kind.
bool order(dGeomID o1, dGeomID o2, PhysKind kind, dGeomID* mine, dGeomID* other)
{
    // o1 is checked first, so when both geoms are of `kind` o1 becomes `mine`.
    if (phys_kind_of(o1) == kind) {
        *mine = o1;
        *other = o2;
        return true;
    }
    if (phys_kind_of(o2) == kind) {
        *mine = o2;
        *other = o1;
        return true;
    }
    return false;
}

template <typename T>
T* record(dGeomID g)
{
    void* data = dGeomGetData(g);
    // A geom without data of its own falls back to its body's data; a geom with neither gives
    // null.
    if (!data && dGeomGetBody(g))
        data = dBodyGetData(dGeomGetBody(g));
    return static_cast<T*>(data);
}

bool alive(const ball* b) { return b && (b->flags & BALL_ALIVE); }
bool riding(const ball* b) { return b->flags & BALL_RIDING; }

void bounce(dGeomID o1, dGeomID o2, dContact* contacts, int n) { make_contacts(o1, o2, contacts, n, 1.0f); }

// The first contact's normal turned to point from `mine` into the other
// geom (ODE's normal points into the pair's first geom).
void normal_from(dGeomID mine, const dContact& c, float* dx, float* dy)
{
    // Example: mine is g1 and ODE gives (0, 1); s = -1 turns it to (0, -1), toward the other geom.
    float s = c.geom.g1 == mine ? -1.0f : 1.0f;
    *dx = float(c.geom.normal[0]) * s;
    *dy = float(c.geom.normal[1]) * s;
}

}  // namespace

// The stack ------------------------------------------------------------------------

void events_push(const collision_event& event)
{
    dyn_array_push_rec(&collision_events, &event, sizeof event);
}

void events_process()
{
    // The count is rechecked on each pass, so events that a handler pushes are popped and run in
    // this same loop.
    while (collision_events.count > 0) {
        collision_event e;
        dyn_array_pop_rec(&collision_events, &e, sizeof e);
        if (e.handler)
            e.handler(&e);
    }
    // Reaping comes only after every event has run, so the ball pointers the events hold still
    // point at live records while their handlers run.
    items_reap();
    lasers_reap();
    balls_reap();
}

void events_clear() { collision_events.count = 0; }

void events_register()
{
    phys_contact_handler_set(KIND_BALL, KIND_BALL, on_ball_ball);
    phys_contact_handler_set(KIND_BALL, KIND_BAT, on_ball_bat);
    phys_contact_handler_set(KIND_BALL, KIND_WALL, on_ball_wall);
    phys_contact_handler_set(KIND_BALL, KIND_BRICK, on_ball_brick);
    phys_contact_handler_set(KIND_BALL, KIND_SHIELD, on_ball_shield);
}

// Contact handlers -----------------------------------------------------------------

void on_ball_ball(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    ball* a = record<ball>(o1);
    ball* b = record<ball>(o2);
    // Two riding balls neither sound nor bounce; when only one rides, the sound plays but there is
    // no bounce or speed check.
    if (riding(a) && riding(b))
        return;
    play_sound_movie("Audio-Ball-x-Ball");
    if (riding(a) || riding(b))
        return;
    bounce(o1, o2, contacts, n);
    a->flags |= BALL_SPEED_CHECK;
    b->flags |= BALL_SPEED_CHECK;
}

void on_ball_bat(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    dGeomID mine, other;
    if (!order(o1, o2, KIND_BALL, &mine, &other))
        return;
    ball* b = record<ball>(mine);
    if (riding(b))
        return;
    // Only one ball is caught at a time: with a ball already riding, the next one bounces as
    // usual.
    if (game.catch_on && !balls_any_riding()) {
        b->flags |= BALL_RIDING;
        b->flags &= ~BALL_CATCH_SOUNDED;
        return;
    }
    Movie* spark = movie_instance(require_movie(BAT_SPARK_MOVIE));
    spark->pos0 = spark->pos = {float(contacts[0].geom.pos[0]), float(contacts[0].geom.pos[1])};
    movie_play_fx(spark);
    bounce(o1, o2, contacts, n);
    b->flags |= BALL_SPEED_CHECK;
    collision_event e;
    e.type = EVENT_BALL_BAT;
    e.handler = event_ball_bat;
    e.ball = b;
    e.x = float(contacts[0].geom.pos[0]);
    e.y = float(contacts[0].geom.pos[1]);
    events_push(e);
}

void on_ball_wall(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    dGeomID mine, wall;
    if (!order(o1, o2, KIND_BALL, &mine, &wall))
        return;
    ball* b = record<ball>(mine);
    // The floor is recognised by its geom data; the ball loses BALL_ALIVE without bouncing and is
    // freed by the next reap.
    if (dGeomGetData(wall) == &floor_object) {
        b->flags &= ~BALL_ALIVE;
        return;
    }
    bounce(o1, o2, contacts, n);
    if (!riding(b))
        play_sound_movie("Audio-Ball-x-Wall");
    b->flags |= BALL_SPEED_CHECK;
}

void on_ball_brick(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    dGeomID mine, other;
    if (!order(o1, o2, KIND_BALL, &mine, &other))
        return;
    ball* b = record<ball>(mine);
    brick* br = record<brick>(other);
    const brick_def& def = *brick_def_of(br);
    unsigned fire = ball_fire_level(b);
    // Example: def.nhits 3, br->hits 1, fire 2 gives 1 + 2 >= 3, so the ball passes through
    // without contact joints and dx, dy stay (0, 0). With fire 1, 2 < 3 and it bounces. When
    // def.nhits is 0, the ball never passes.
    bool passes = fire > 0 && def.nhits != 0 && br->hits + fire >= def.nhits;
    collision_event e;
    e.type = EVENT_BRICK_HIT;
    e.handler = event_brick_hit;
    e.ball = b;
    e.brick = br;
    e.x = float(contacts[0].geom.pos[0]);
    e.y = float(contacts[0].geom.pos[1]);
    if (!passes) {
        bounce(o1, o2, contacts, n);
        b->flags |= BALL_SPEED_CHECK;
        normal_from(mine, contacts[0], &e.dx, &e.dy);
    }
    events_push(e);
}

void on_ball_shield(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    // With shields off there are no contact joints, so the ball goes through the shield.
    if (!game.shields_on)
        return;
    dGeomID mine, other;
    if (!order(o1, o2, KIND_BALL, &mine, &other))
        return;
    ball* b = record<ball>(mine);
    bounce(o1, o2, contacts, n);
    play_sound_movie("Audio-Ball-x-Wall");
    b->flags |= BALL_SPEED_CHECK;
    // Only the first shield contact of a step pushes an event; later ones in the same step still
    // bounce and sound.
    if (shield_hit_this_step)
        return;
    shield_hit_this_step = 1;
    collision_event e;
    e.type = EVENT_BALL_SHIELD;
    e.handler = event_ball_shield;
    e.ball = b;
    e.x = float(contacts[0].geom.pos[0]);
    e.y = float(contacts[0].geom.pos[1]);
    events_push(e);
}

// Event handlers --------------------------------------------------------------------

void event_brick_hit(collision_event* e)
{
    // The ball may have hit the floor after this contact was recorded.
    if (!alive(e->ball))
        return;
    unsigned fire = ball_fire_level(e->ball);
    brick_hit(e->brick, e->x, e->y, e->dx, e->dy, uint8_t(fire ? fire : 1));
    if (game_rand_int(JITTER_ONE_IN) == 1)
        ball_jitter(e->ball, JITTER_ANGLE);
    ball_speed_up(e->ball, true);
}

void event_ball_bat(collision_event* e)
{
    if (!alive(e->ball))
        return;
    Vec2 v = ball_velocity(e->ball);
    ball_bat_bounce(e->ball, v.x, v.y);
    play_sound_movie("Audio-Ball-x-Bat");
}

void event_ball_shield(collision_event* e)
{
    // An earlier event in the same pass may have turned the shields off.
    if (!alive(e->ball) || !game.shields_on)
        return;
    ball_speed_up(e->ball, false);
    shield_break();
    game.shields_on = shields_count() > 0;
}
