/*
 * Runs the falling items a broken brick releases: item_drop builds a pooled record around an ODE
 * sphere and a picture movie and adds it to item_list, items_update keeps each picture on its
 * sphere, and items_draw shows them. A bat contact only pushes an event carrying the item pointer,
 * and item_caught applies the effect later and clears ITEM_ALIVE, as does a touch on the floor.
 * Dead records stay in the list until items_reap frees them, so reaping must come after the step's
 * events are handled or those pointers would dangle. Effects reach the shared `game` state, the
 * bat, the balls and the score.
 */
#include "play/tobo-specials.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "fatal.h"
#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "play/ball.h"
#include "play/bat.h"
#include "play/events.h"
#include "play/game.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/hud.h"
#include "play/lasers.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/rescue.h"
#include "play/score.h"
#include "play/tobo-brick.h"
#include "pool.h"
#include "text.h"
#include "screens/menu.h"

// Slots hold item pointers owned by the list; items_reap nulls a slot in place, so the indices of
// the other items do not shift.
dyn_array item_list;

namespace {

// Scaled by game_rand_signed in item_drop to give the launch angle from vertical.
constexpr float LAUNCH_SPREAD = std::numbers::pi_v<float> / 6;  // within 30 degrees of straight up
constexpr int PARTICLE_SHAPES = 27;
constexpr int PARTICLE_SIZES = 5;
constexpr int PARTICLE_COLOURS = 8;
constexpr uint32_t BURST_FADE_MS = 1000;
constexpr float BURST_SPEED = 300;
constexpr float BURST_GRAVITY = 1100;
constexpr int EXTRA_LIFE_SPARKLES = 34;
constexpr int BOUNCER_SPARKLES = 34;
// Library movie whose loading pulls in every item picture and message.
constexpr const char* PRELOAD_ITEMS = "Preload-Items";

// The picture of each power-up type (3..11).
constexpr const char* POWER_UP_MOVIES[] = {"PUp_Laser",     "PUp_Extend",  "PUp_Catch",
                                           "PUp_Disrupt",   "PUp_Extra",   "PUp_Fireball",
                                           "PUp_Slow_Ball", "PUp_Shields", "PUp_Lightning"};

// Null for a slot items_reap has emptied.
item* item_at(uint32_t i) { return static_cast<item*>(dyn_array_at(&item_list, i)); }

// The record was built with placement new in pool memory, so it is destroyed explicitly and handed
// back to the pool rather than deleted.
void item_free(item* it)
{
    movie_free(it->movie);
    phys_destroy(phys_world, phys_space, it->geom);
    it->~item();
    pool_free(it);
}

// Accepts null, so callers can pass a reaped slot.
bool alive(const item* it) { return it && (it->flags & ITEM_ALIVE); }

Movie* new_picture(const item* it, Vec2 at)
{
    Movie* m;
    // Numbered pictures come from `sub`, e.g. gem kind 3 gives "Gem_03"; power-ups index the table
    // by type minus ITEM_LASERS, so fireball (8) gives entry 5, "PUp_Fireball".
    if (it->type == ITEM_GEM)
        m = require_movie_f("Gem_%02u", unsigned(it->sub));
    else if (it->type == ITEM_ANIMAL)
        m = require_movie_f("Animal_%02u", unsigned(it->sub));
    else if (it->type == ITEM_TREASURE)
        m = require_movie_f("Treasure_%02u", unsigned(it->sub));
    else if (it->type == ITEM_BOUNCER)
        m = require_movie_f("Bouncer_%u", unsigned(it->sub));
    else
        m = require_movie(POWER_UP_MOVIES[it->type - ITEM_LASERS]);
    // The item owns this instance: item_free and bouncer_caught release it with movie_free.
    m = movie_instance(m);
    m->flags |= MOVIE_ACTION_CLOCK;
    m->pos0 = m->pos = at;
    movie_start(m, &game_clock);
    return m;
}

// Plays a one-shot effect movie at (x, y).
void effect_at(Movie* m, float x, float y)
{
    m = movie_instance(m);
    m->flags |= MOVIE_ACTION_CLOCK;
    m->pos0 = m->pos = {x, y};
    movie_play_fx(m);
}

// A contact pair may list the item first or second; this puts the item's geom in `mine`, and
// returns false when neither geom is an item.
bool record_of(dGeomID o1, dGeomID o2, dGeomID* mine, dGeomID* other)
{
    if (phys_kind_of(o1) == KIND_ITEM) {
        *mine = o1;
        *other = o2;
        return true;
    }
    if (phys_kind_of(o2) == KIND_ITEM) {
        *mine = o2;
        *other = o1;
        return true;
    }
    return false;
}

// Works because item_drop stores the record as the geom's data.
item* item_of(dGeomID g) { return static_cast<item*>(dGeomGetData(g)); }

}  // namespace

// Life of an item -------------------------------------------------------------------

item* item_drop(uint32_t type, uint32_t k, float x, float y)
{
    // Checked before anything is allocated, so a bad type leaks nothing.
    if (type >= ITEM_TYPE_COUNT)
        FATAL("Bogus specials type encountered.");
    auto* it = new (pool_alloc(sizeof(item))) item{};
    it->type = type;
    it->flags = ITEM_ALIVE;
    float mass = ITEM_MASS;
    float radius = ITEM_RADIUS;
    if (type == ITEM_GEM) {
        // An out-of-range gem kind falls back to the last kind, and a bouncer level above 2 to
        // level 2.
        k = std::min<uint32_t>(k, GEM_KINDS - 1);
        mass = gem_table[k].mass;
        radius = gem_table[k].radius;
    } else if (type == ITEM_BOUNCER) {
        k = std::min<uint32_t>(k, 2);
        radius = BOUNCER_RADIUS;
    }
    it->sub = uint8_t(k);
    if (type == ITEM_ANIMAL)
        play_sound_movie("Audio-AnimalFree");
    else if (type == ITEM_TREASURE)
        play_sound_movie("Audio-TreasureFree");

    it->geom = phys_sphere_body(phys_world, phys_space, mass, radius);
    phys_set_class(it->geom, KIND_ITEM);
    // Needed by item_of, which turns a contact's geom back into this record.
    dGeomSetData(it->geom, it);
    phys_set_position(it->geom, x, y);

    // y grows downward, so (0, -1) is straight up; lightning keeps it.
    float dx = 0, dy = -1;
    if (type != ITEM_LIGHTNING) {
        // E.g. a random factor of 1 gives a = pi/6: dx = 0.5, dy = -0.866.
        float a = game_rand_signed() * LAUNCH_SPREAD;
        dx = std::sin(a);
        dy = -std::cos(a);
    }
    // The impulse, e.g. s = 1800 at a = 0 gives (0, -1800).
    float s = game_rand_range(ITEM_LAUNCH_MIN, ITEM_LAUNCH_MAX);
    phys_launch(dGeomGetBody(it->geom), s * dx, s * dy);

    it->movie = new_picture(it, {x, y});
    dyn_array_add(&item_list, it);
    return it;
}

void items_update(MovieClock* clock)
{
    // Dead items wait here for items_reap and no longer follow their sphere.
    for (uint32_t i = 0; i < item_list.count; ++i) {
        item* it = item_at(i);
        if (!it || !(it->flags & ITEM_ALIVE) || !it->geom)
            continue;
        phys_flatten(it->geom, 1, 1, 0);
        phys_sync_movie(it->geom, it->movie);
        if (it->movie)
            movie_update(it->movie, clock);
    }
}

void items_draw(Surface* target)
{
    for (uint32_t i = 0; i < item_list.count; ++i) {
        item* it = item_at(i);
        if (it && (it->flags & ITEM_ALIVE) && it->movie)
            movie_draw(it->movie, target);
    }
}

// Only clears slots; the list keeps its count.
void items_reap()
{
    for (uint32_t i = 0; i < item_list.count; ++i) {
        item* it = item_at(i);
        if (it && !(it->flags & ITEM_ALIVE)) {
            item_free(it);
            dyn_array_at(&item_list, i) = nullptr;
        }
    }
}

// Frees alive items too, then empties the list.
void items_clear_all()
{
    for (uint32_t i = 0; i < item_list.count; ++i)
        if (item* it = item_at(i))
            item_free(it);
    dyn_array_reset(&item_list);
}

bool items_any_alive()
{
    for (uint32_t i = 0; i < item_list.count; ++i)
        if (item* it = item_at(i); it && (it->flags & ITEM_ALIVE))
            return true;
    return false;
}

void items_preload()
{
    // Set only after a successful load, so a call made while the movie is missing is retried next
    // time.
    static bool loaded = false;
    if (loaded || !game_methods || !game_methods->find_movie || !game_methods->find_movie(PRELOAD_ITEMS))
        return;
    require_movie(PRELOAD_ITEMS);
    loaded = true;
}

Vec2 item_position(const item* it) { return it->geom ? phys_get_position(it->geom) : Vec2{}; }

void specials_drop_lightning(float x, float y) { item_drop(ITEM_LIGHTNING, 0, x, y); }

void brick_drop(const brick*, const brick_def& def, float x, float y)
{
    // A special named by the level wins; otherwise a bouncer when game_rand_int(20) returns 1,
    // else the gem roll.
    if (def.special_id != 0) {
        item_drop(def.special_id, def.special_k, x, y);
        return;
    }
    if (game_rand_int(BOUNCER_ONE_IN) == 1) {
        item_drop(ITEM_BOUNCER, 0, x, y);
        return;
    }
    // The gems leave from the brick's centre.
    Vec2 c = brick_centre(def.col, def.row, def.width, def.height);
    gem_chance(c.x, c.y);
}

// Catching ----------------------------------------------------------------------------

void caught_message(const char* name)
{
    Vec2 bat = bat_position();
    effect_at(require_movie(name), bat.x, bat.y - CAUGHT_MESSAGE_RISE);
}

void particle_burst(int step, float x, float y, int count, int size, int colour, int first)
{
    // A step of 0 or less would never end the loop.
    step = std::max(step, 1);
    // The parent fades out over 1 s, taking every particle child with it.
    Movie* burst = movie_new_tween_alpha(1, 0, BURST_FADE_MS, nullptr);
    burst->z = PARTICLE_BURST_Z;
    burst->flags |= MOVIE_ACTION_CLOCK;
    for (int l = first; l < count; l += step) {
        // rand_int rather than the game's generator, so the look of a burst leaves the seeded play
        // sequence untouched.
        int shape = rand_int(PARTICLE_SHAPES);
        int sz = size < 0 ? rand_int(PARTICLE_SIZES) : std::min(size, PARTICLE_SIZES - 1);
        int col = colour < 0 ? rand_int(PARTICLE_COLOURS) : std::min(colour, PARTICLE_COLOURS - 1);
        // E.g. shape 5, size 2, colour 7 gives "PF0527".
        Movie* p = movie_instance(require_movie_f("PF%02d%d%d", shape, sz, col));
        // Spreads particles over 30..150 degrees: with count 34, particle 0 leaves at 30 degrees
        // and particle 17 at 90, straight up, with velocity (0, -300).
        float a = (float(l) / float(count) * 120.0f + 30.0f) * std::numbers::pi_v<float> / 180.0f;
        p->pos0 = p->pos = {x, y};
        p->vel0 = p->vel = {BURST_SPEED * std::cos(a), -BURST_SPEED * std::sin(a)};
        p->gravity = {0, BURST_GRAVITY};
        movie_add_child(burst, p);
    }
    movie_play_fx(burst);
}

void bouncer_caught(item* it)
{
    // One step can bring several contact events; e.g. last catch at 5000 and now 5150 is ignored,
    // so a touch pays once.
    if (!alive(it) || game_clock.now < it->last_catch_ms + BOUNCER_GUARD_MS)
        return;
    it->last_catch_ms = game_clock.now;
    unsigned level = std::min<unsigned>(it->sub, 2);
    add_score(BOUNCER_POINTS[level]);
    Vec2 at = item_position(it);
    effect_at(require_movie_f("Bouncer_Rising_%u", level), at.x, at.y);
    // Levels 0 and 1 rise and stay alive with a fresh picture in place; level 2 pays 1000, dies
    // and bursts into sparkles.
    if (level < 2) {
        it->sub = uint8_t(level + 1);
        movie_free(it->movie);
        it->movie = new_picture(it, at);
        return;
    }
    it->flags &= ~ITEM_ALIVE;
    it->sub = 0;
    particle_burst(1, at.x, at.y - CAUGHT_MESSAGE_RISE, BOUNCER_SPARKLES, -1, -1, 0);
}

void item_caught(item* it)
{
    // Later events for an item already handled, e.g. a second contact point in the same step, do
    // nothing.
    if (!alive(it))
        return;
    switch (it->type) {
    case ITEM_GEM:
        gem_caught(it);
        break;
    case ITEM_ANIMAL:
        animal_caught(it);
        break;
    case ITEM_TREASURE:
        treasure_caught_at(it);
        break;
    case ITEM_LASERS:
        ++game.specials_caught;
        caught_message("Lasers_Caught_Msg");
        // Catch is switched off and held balls released before the bat changes; a laser bat that
        // catches lasers again levels them up instead.
        game.catch_on = 0;
        balls_release();
        if (game.bat_size == BAT_LASER)
            laser_level_up();
        else
            bat_change_size(BAT_LASER, 0, false);
        break;
    case ITEM_EXTEND:
        ++game.specials_caught;
        caught_message("Extend_Caught_Msg");
        game.catch_on = 0;
        balls_release();
        bat_change_size(BAT_EXTENDED, 0, false);
        break;
    case ITEM_CATCH:
        // Catch brings the bat back to normal size and keeps balls released or held as they are.
        bat_change_size(BAT_NORMAL, 0, false);
        ++game.specials_caught;
        caught_message("Catch_Caught_Msg");
        play_sound_movie("Audio-CatchCaught");
        game.catch_on = 1;
        break;
    case ITEM_DISRUPT:
        ++game.specials_caught;
        caught_message("Disrupt_Caught_Msg");
        game.catch_on = 0;
        balls_release();
        balls_disrupt();
        break;
    case ITEM_EXTRA_LIFE: {
        ++game.specials_caught;
        lives_add_one();
        Vec2 at = item_position(it);
        particle_burst(1, at.x, at.y - CAUGHT_MESSAGE_RISE, EXTRA_LIFE_SPARKLES, -1, -1, 0);
        caught_message("ExtraLife_Caught_Msg");
        break;
    }
    case ITEM_FIREBALL:
        ++game.specials_caught;
        caught_message("Fireball_Caught_Msg");
        game.catch_on = 0;
        balls_fireball();
        break;
    case ITEM_SLOW_BALL:
        ++game.specials_caught;
        caught_message("SlowBall_Caught_Msg");
        balls_slow();
        break;
    case ITEM_SHIELDS:
        ++game.specials_caught;
        caught_message("Shields_Caught_Msg");
        shields_from_power_up();
        break;
    case ITEM_LIGHTNING:
        ++game.specials_caught;
        bricks_destroy_all();
        play_sound_movie("Audio-Lightning");
        break;
    case ITEM_BOUNCER:
        bouncer_caught(it);
        // Returns before the flag clear below: bouncer_caught decides whether the bouncer lives.
        return;
    default:
        FATAL("Bogus specials type encountered.");
    }
    it->flags &= ~ITEM_ALIVE;
}

// Contacts ------------------------------------------------------------------------------

void specials_register()
{
    // Handlers are keyed by the kind pair; the items' records carry KIND_ITEM through
    // phys_set_class.
    phys_contact_handler_set(KIND_BAT, KIND_ITEM, on_bat_item);
    phys_contact_handler_set(KIND_WALL, KIND_ITEM, on_wall_item);
}

void on_bat_item(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    dGeomID mine, other;
    if (!record_of(o1, o2, &mine, &other))
        return;
    item* it = item_of(mine);
    if (!alive(it))
        return;
    // Only bouncers get physical contacts with the bat; other items pass through it and are just
    // recorded.
    if (it->type == ITEM_BOUNCER)
        make_contacts(o1, o2, contacts, n, 1.0f);
    // One event per contact point; item_caught's alive check turns the extras into no-ops.
    for (int i = 0; i < n; ++i) {
        collision_event e;
        e.type = EVENT_ITEM_CAUGHT;
        e.handler = event_item_caught;
        e.item = it;
        e.x = float(contacts[i].geom.pos[0]);
        e.y = float(contacts[i].geom.pos[1]);
        events_push(e);
    }
}

void on_wall_item(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    dGeomID mine, wall;
    if (!record_of(o1, o2, &mine, &wall))
        return;
    item* it = item_of(mine);
    // The floor object is the loss line: the item dies there without bouncing and without effect.
    if (dGeomGetData(wall) == &floor_object) {
        it->flags &= ~ITEM_ALIVE;
        return;
    }
    make_contacts(o1, o2, contacts, n, 1.0f);
}

// Entry from the event queue, after the physics step.
void event_item_caught(collision_event* e) { item_caught(e->item); }
