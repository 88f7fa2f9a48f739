/*
 * Manages laser shots and shields in the physics world. lasers_fire makes capsule bodies launched
 * along -y with gravity off; a wall contact marks a shot dead, and brick contacts record the
 * lowest hit of a step and queue an EVENT_LASER_HIT, whose handler damages the brick and starts a
 * burst. Dead shots stay in laser_shots until lasers_reap frees them and nulls their slots.
 * Shields are planes at stacked heights; shield_break removes the first and moves the rest one
 * place.
 */
#include "play/lasers.h"

#include <cmath>
#include <new>
#include <numbers>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "play/events.h"
#include "play/game_state.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/tobo-brick.h"
#include "pool.h"
#include "screens/menu.h"

dyn_array laser_shots;
dyn_array shields;
uint32_t laser_last_fire_ms = 0;
int laser_next_gun = 0;

namespace {

constexpr float LASER_RADIUS = 4;
constexpr float LASER_LENGTH = 16;
constexpr float LASER_MASS = 1;
constexpr float LASER_EXPLODE_DROP = 8;  // the burst shows this far below the hit

laser_shot* shot_at(uint32_t i) { return static_cast<laser_shot*>(dyn_array_at(&laser_shots, i)); }
shield* shield_at(uint32_t i) { return static_cast<shield*>(dyn_array_at(&shields, i)); }
// Null slots left by lasers_reap and dead shots both count as not alive.
bool alive(const laser_shot* s) { return s && (s->flags & LASER_ALIVE); }

// Undoes laser_new: the movie, the physics body, the destructor, then the pool memory.
void shot_free(laser_shot* s)
{
    movie_free(s->movie);
    phys_destroy(phys_world, phys_space, s->geom);
    s->~laser_shot();
    pool_free(s);
}

laser_shot* laser_new(float x, float y)
{
    // Placement new in pool memory, so shot_free must destroy and pool_free it rather than delete
    // it.
    auto* s = new (pool_alloc(sizeof(laser_shot))) laser_shot{};
    s->flags = LASER_ALIVE;
    s->geom = phys_capsule_body(phys_world, phys_space, LASER_MASS, LASER_RADIUS, LASER_LENGTH);
    phys_set_class(s->geom, KIND_LASER);
    dGeomSetData(s->geom, s);
    dBodyID body = dGeomGetBody(s->geom);
    // Gravity is off, so it does not bend the shot's path.
    dBodySetGravityMode(body, 0);
    dMatrix3 r;
    // A quarter turn about x, so the capsule lies along the field's y axis.
    dRFromAxisAndAngle(r, 1, 0, 0, std::numbers::pi / 2);
    dGeomSetRotation(s->geom, r);
    phys_set_position(s->geom, x, y);
    phys_launch(body, 0, -LASER_IMPULSE);
    Movie* m = movie_instance(require_movie("LZR_0"));
    m->flags |= MOVIE_ACTION_CLOCK;
    m->pos0 = m->pos = {x, y};
    movie_start(m, &game_clock);
    s->movie = m;
    dyn_array_add(&laser_shots, s);
    return s;
}

// Finds which geom of the pair has the given kind, returning its data as mine and the other geom;
// false when neither has it. When both have it, o1 wins.
template <typename T>
bool pick(dGeomID o1, dGeomID o2, PhysKind kind, T** mine, dGeomID* other)
{
    if (phys_kind_of(o1) == kind) {
        *mine = static_cast<T*>(dGeomGetData(o1));
        *other = o2;
        return true;
    }
    if (phys_kind_of(o2) == kind) {
        *mine = static_cast<T*>(dGeomGetData(o2));
        *other = o1;
        return true;
    }
    return false;
}

// A "Shield"-like movie (name) lowered to place index; returns the line's y.
Movie* shield_movie(const char* name, int index)
{
    Movie* m = movie_instance(require_movie(name));
    m->flags |= MOVIE_ACTION_CLOCK;
    m->pos0.y += SHIELD_SPACING * float(index);
    m->pos.y = m->pos0.y;
    movie_start(m, &game_clock);
    return m;
}

void shield_free(shield* sh)
{
    movie_free(sh->movie);
    if (sh->geom)
        dGeomDestroy(sh->geom);
    sh->~shield();
    pool_free(sh);
}

// Each remaining shield gets a fresh "Shield_Up" movie at its new index, and its plane moves to
// that movie's y, so shield i is always SHIELD_SPACING*i from the first place.
void shields_relayout()
{
    for (uint32_t i = 0; i < shields.count; ++i) {
        shield* sh = shield_at(i);
        movie_free(sh->movie);
        sh->movie = shield_movie("Shield_Up", int(i));
        // Normal (0,-1,0) with depth -y gives the plane y equal to the movie's y, in the same form
        // as shield_add.
        dGeomPlaneSetParams(sh->geom, 0, -1, 0, -sh->movie->pos0.y);
    }
}

}  // namespace

// Shots -----------------------------------------------------------------------------------

int lasers_fire(float x, float y, uint32_t now)
{
    // Laser levels 0 and 1 use the slow cooldown, 2 the fast one. A last fire time of 0 means
    // never fired, so the first shot is never held back; with last fire at 5000 and cooldown c,
    // calls before 5000+c return 0.
    uint32_t cooldown = game.laser_level >= 2 ? LASER_COOLDOWN_FAST_MS : LASER_COOLDOWN_MS;
    if (laser_last_fire_ms != 0 && now < laser_last_fire_ms + cooldown)
        return 0;
    int guns = 0;
    // Level 0 fires one shot and higher levels two; laser_next_gun flips after each shot, so
    // single shots alternate left and right across calls. The return value ORs the gun bits used.
    int shots = game.laser_level == 0 ? 1 : 2;
    for (int i = 0; i < shots; ++i) {
        float dx = laser_next_gun == 0 ? -LASER_GUN_DX : LASER_GUN_DX;
        laser_new(x + dx, y + LASER_GUN_DY);
        guns |= laser_next_gun == 0 ? LASER_GUN_LEFT : LASER_GUN_RIGHT;
        laser_next_gun ^= 1;
    }
    play_sound_movie("Audio-Laser-Fire");
    laser_last_fire_ms = now;
    return guns;
}

void lasers_update(MovieClock* clock)
{
    for (uint32_t i = 0; i < laser_shots.count; ++i) {
        laser_shot* s = shot_at(i);
        if (!alive(s))
            continue;
        phys_sync_movie(s->geom, s->movie);
        movie_update(s->movie, clock);
    }
}

void lasers_draw(Surface* target)
{
    for (uint32_t i = 0; i < laser_shots.count; ++i)
        if (laser_shot* s = shot_at(i); alive(s))
            movie_draw(s->movie, target);
}

// Slots are nulled, not removed, so the indices of live shots never shift and the count stays the
// same.
void lasers_reap()
{
    for (uint32_t i = 0; i < laser_shots.count; ++i) {
        laser_shot* s = shot_at(i);
        if (s && !alive(s)) {
            shot_free(s);
            dyn_array_at(&laser_shots, i) = nullptr;
        }
    }
}

void lasers_clear_all()
{
    for (uint32_t i = 0; i < laser_shots.count; ++i)
        if (laser_shot* s = shot_at(i))
            shot_free(s);
    dyn_array_reset(&laser_shots);
    // Clearing the shots also resets the laser level and gun order, so the next fire is a single
    // left-gun shot.
    game.laser_level = 0;
    laser_last_fire_ms = 0;
    laser_next_gun = 0;
}

void laser_level_up()
{
    if (game.laser_level < 2)
        ++game.laser_level;
}

// Marks the shot dead for lasers_reap and hands the burst movie to movie_play_fx; the shot's own
// movie stays until it is reaped.
void laser_explode(laser_shot* shot, float x, float y)
{
    shot->flags &= ~LASER_ALIVE;
    Movie* m = movie_instance(require_movie("LZX_0"));
    m->flags |= MOVIE_ACTION_CLOCK;
    m->pos0 = m->pos = {x, y};
    movie_play_fx(m);
}

void lasers_register()
{
    phys_contact_handler_set(KIND_WALL, KIND_LASER, on_wall_laser);
    phys_contact_handler_set(KIND_BRICK, KIND_LASER, on_brick_laser);
}

void on_wall_laser(dGeomID o1, dGeomID o2, dContact*, int)
{
    laser_shot* s;
    dGeomID wall;
    if (pick(o1, o2, KIND_LASER, &s, &wall))
        s->flags &= ~LASER_ALIVE;
}

void on_brick_laser(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    laser_shot* s;
    dGeomID other;
    // With n < 1 there is no contact point to use; a dead shot ignores further bricks.
    if (n < 1 || !pick(o1, o2, KIND_LASER, &s, &other) || !alive(s))
        return;
    auto* b = static_cast<brick*>(dGeomGetData(other));
    float x = float(contacts[0].geom.pos[0]);
    float y = float(contacts[0].geom.pos[1]);
    // A shot touching two bricks in one step sends one event; the record keeps the contact with
    // the larger y, and the event handler reads the record, not the event's brick.
    if (s->hit) {
        // Already recorded this step: keep the lower brick.
        if (y > s->hit_y) {
            s->hit = b;
            s->hit_x = x;
            s->hit_y = y;
        }
        return;
    }
    s->hit = b;
    s->hit_x = x;
    s->hit_y = y;
    collision_event e;
    e.type = EVENT_LASER_HIT;
    e.handler = event_laser_hit;
    e.laser = s;
    e.brick = b;
    e.x = x;
    e.y = y;
    events_push(e);
}

void event_laser_hit(collision_event* e)
{
    laser_shot* s = e->laser;
    if (!alive(s))
        return;
    brick* b = s->hit;
    s->hit = nullptr;
    // A brick without a movie is skipped, and animal specials take no damage from lasers, but the
    // shot bursts either way.
    if (b && b->movie) {
        const brick_def* def = brick_def_of(b);
        if (def && def->special_id != SPECIAL_ANIMAL)
            brick_hit(b, s->hit_x, s->hit_y, 0, -1, 1);
    }
    laser_explode(s, s->hit_x, s->hit_y + LASER_EXPLODE_DROP);
}

// Shields ---------------------------------------------------------------------------------

int shields_count() { return int(shields.count); }

void shield_add(int index)
{
    auto* sh = new (pool_alloc(sizeof(shield))) shield{};
    sh->movie = shield_movie("Shield", index);
    // An ODE plane has no body, so it stays where it is placed; index sets its place.
    sh->geom = dCreatePlane(phys_space, 0, -1, 0, -sh->movie->pos0.y);
    phys_set_class(sh->geom, KIND_SHIELD);
    dGeomSetData(sh->geom, sh);
    dyn_array_add(&shields, sh);
    play_sound_movie("Audio-Shield-Up");
}

void shields_from_power_up()
{
    // At SHIELDS_MAX the power-up adds nothing; otherwise the new shield takes the next index.
    if (shields_count() >= SHIELDS_MAX)
        return;
    shield_add(shields_count());
    game.shields_on = 1;
}

void shield_break()
{
    if (shields.count == 0)
        return;
    // The first shield is taken out by shifting the later pointers down one slot, then freed, then
    // the rest are relaid at their new indices.
    shield* top = shield_at(0);
    for (uint32_t i = 1; i < shields.count; ++i)
        dyn_array_at(&shields, i - 1) = dyn_array_at(&shields, i);
    --shields.count;
    Movie* vanish = movie_instance(require_movie("Shield_Vanish"));
    vanish->flags |= MOVIE_ACTION_CLOCK;
    movie_play_fx(vanish);
    shield_free(top);
    shields_relayout();
    game.shields_on = shields.count > 0;
}

void shields_update(MovieClock* clock)
{
    for (uint32_t i = 0; i < shields.count; ++i)
        movie_update(shield_at(i)->movie, clock);
}

void shields_draw(Surface* target)
{
    for (uint32_t i = 0; i < shields.count; ++i)
        movie_draw(shield_at(i)->movie, target);
}

void shields_clear_all()
{
    // Frees every shield without the vanish movie or sound.
    for (uint32_t i = 0; i < shields.count; ++i)
        shield_free(shield_at(i));
    dyn_array_reset(&shields);
    game.shields_on = 0;
}
