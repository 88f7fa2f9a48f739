/*
 * Plays trees of movie elements. movie_start, movie_update and movie_draw dispatch on an element's
 * kind and recurse into its children. Each of them brackets an element with a push and a pop on
 * the shared transform stack, so a child's position, depth, opacity and colour are built up from
 * its parents. Reference elements resolve to targets, which may be borrowed from cargo slots found
 * on that stack and are given back when stopped. Sequences and boxes pass a finished child's
 * overshoot on, so chained elements keep time. Fork elements put copies on a forked list owned
 * here, and reports queue into a list that is emptied each pass.
 */
#include "kvx_movie_play.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>

#include "clock.h"
#include "fatal.h"
#include "kvx_snd.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_library.h"
#include "movie_mouse.h"
#include "movie_text.h"
#include "pool.h"
#include "settings.h"
#include "text.h"
#include "tween.h"

namespace {

// Marks the private copy of game_clock that a sequence hands a late child
// (its `now` set back by the previous child's overshoot).  Such a copy still
// counts as the game clock: an action-clock child keeps the late time instead
// of jumping to game_clock's now, and a fork on it gives its copies the game
// clock.
constexpr uint32_t CLOCK_GAME_COPY = 0x80000000u;

// A copy marked CLOCK_GAME_COPY also counts as game time, so a late sequence child is not moved
// back onto game_clock's own now.
bool is_game_clock(const MovieClock* clock)
{
    return clock == &game_clock || (clock->flags & CLOCK_GAME_COPY);
}

// The clock an element runs on when the caller passes `clock`.
MovieClock* clock_for(const Movie* m, MovieClock* clock)
{
    // Switches to game_clock only when the element asks for it and the caller's clock is not
    // already game time. For example, an action-clock child passed real_clock runs on game_clock,
    // but one passed a late game copy keeps that copy.
    return (m->flags & MOVIE_ACTION_CLOCK) && !is_game_clock(clock) ? &game_clock : clock;
}

// The player's global state: lives for the whole run; movie_player_reset
// empties it for tests.
struct PlayerState {
    dyn_array xforms;   // MovieXform records; strictly nested pushes and pops
    dyn_array reports;  // MovieReportRecord records, emptied once per main-loop pass
    dyn_array forked;   // Movie* copies made by fork elements; owned here
};
// start_fork swaps xforms out while it runs, so every call reached from a fork's copies sees a
// stack of their own.
PlayerState player;

Movie* child_at(const dyn_array* list, uint32_t i) { return static_cast<Movie*>(dyn_array_at(list, i)); }

// How many leading children a parallel or sequence plays.
uint32_t choose_count(uint32_t choose_k, uint32_t count) { return choose_k != 0 && choose_k < count ? choose_k : count; }

// Child i of a sequence, instanced on first use: a sequence choosing fewer
// children than it has starts out holding the template's pointers.
Movie* sequence_child(MovieSequence* s, uint32_t i)
{
    // Takes a reference to the array slot, so the new instance replaces the template pointer in
    // place; later calls find MOVIE_INSTANCE set and return the instance unchanged.
    Movie*& slot = reinterpret_cast<Movie*&>(dyn_array_at(&s->children, i));
    if (slot && !(slot->flags & MOVIE_INSTANCE))
        slot = movie_instance(slot);
    return slot;
}

// Skips null entries and stops at limit, so a choose count below the array size leaves the
// remaining children untouched.
void list_start(dyn_array* list, MovieClock* clock, uint32_t limit)
{
    for (uint32_t i = 0; i < list->count && i < limit; ++i)
        if (Movie* m = child_at(list, i))
            movie_start(m, clock);
}

void list_update(dyn_array* list, MovieClock* clock, uint32_t limit)
{
    for (uint32_t i = 0; i < list->count && i < limit; ++i)
        if (Movie* m = child_at(list, i))
            movie_update(m, clock);
}

void list_draw(dyn_array* list, Surface* target, uint32_t limit)
{
    for (uint32_t i = 0; i < list->count && i < limit; ++i)
        if (Movie* m = child_at(list, i))
            movie_draw(m, target);
}

// A new instance of the movie named `name`, or null when there is none.
Movie* instance_by_name(const char* name)
{
    Movie* t = movie_find(name);
    return t ? movie_instance(t) : nullptr;
}

// Drops a reference's current target before it receives another one: an
// owned target is freed, a borrowed one goes back to its slot.
void release_target(MovieReference* r)
{
    if (!r->target)
        return;
    if (r->borrowed)
        movie_return_to_slot(r->target);
    else
        movie_free(r->target);
    r->target = nullptr;
}

// Step 2 of starting: resolves a reference to the element it plays, taking
// it from a cargo slot when one of its name is on the transform stack.
// Returns the element to start, or null when nothing more is to be done.
Movie* start_reference(MovieReference* r, MovieClock** clock)
{
    // Cleared first, so a restarted reference is not seen as finished while its target is being
    // resolved.
    r->flags &= ~MOVIE_DONE;
    // A slot is looked up only for a named reference, and the innermost cargo on the transform
    // stack wins.
    Movie* slot_movie = r->name ? xform_find_slot(r->name) : nullptr;
    if (slot_movie) {
        auto* slot = movie_as<MovieReference>(slot_movie);
        if (slot->target) {
            // The old target is released only when it differs, so the element about to be bound is
            // never freed or handed back by mistake.
            if (r->target != slot->target)
                release_target(r);
            r->target = slot->target;
            // The slot gives up its element, and the reference now holds it, marked borrowed so
            // that movie_stop sends it back to the slot instead of freeing it.
            slot->target = nullptr;
            r->borrowed = 1;
            // A bound element that is still running keeps running.
            if (!movie_is_done(r->target))
                return nullptr;
        } else if (!(r->target && r->borrowed)) {
            // An element already borrowed from this slot is simply restarted.
            if (Movie* fresh = instance_by_name(r->name)) {
                // Released only once a fresh instance exists, so an unknown template name keeps
                // the old target.
                release_target(r);
                r->target = fresh;
            }
            r->borrowed = 1;
        }
    } else if (!r->target) {
        // With no slot of this name, the template is instanced once and kept across restarts. A
        // null result means the name is unknown, and nothing starts.
        r->target = instance_by_name(r->name);
        r->borrowed = 0;
    }
    if (r->target)
        *clock = clock_for(r->target, *clock);
    return r->target;
}

void queue_report(const MovieReport* r)
{
    // A command of "ignore" is dropped, and so is a report with neither a command nor a first
    // argument.
    if (r->command && std::strcmp(r->command, "ignore") == 0)
        return;
    if (!r->command && r->args[0] == 0)
        return;
    movie_report_add(r->command, r->args[0], r->args[1], r->args[2], r->args[3]);
}

void start_sound(MovieSound* s, const MovieClock* clock)
{
    // Does nothing while audio is switched off or the mixer is closed.
    if (!audio_on || !audio_open)
        return;
    Sound* sample = snd_get_by_id(s->snd_id);
    if (!sample)
        FATAL("snd_get_by_id() returned NULL for sound movie \"%s\", m->snd_id='%s' (%u)... (Did you forget to "
              "preload it?)\n",
              s->name ? s->name : "NULL", s->snd_id.name ? s->snd_id.name : "NULL",
              static_cast<unsigned>(s->snd_id.id));
    // A sample played on the other clock (whose time runs behind) or never
    // played at all is not held back.
    const uint32_t now = clock->now;
    // Coalescing example: with coalesce 100 and last_played 1000, a start at 1050 is skipped and a
    // start at 1100 plays. A now below last_played skips the test altogether.
    if (s->coalesce != 0 && sample->last_played != 0 && now >= sample->last_played &&
        now - sample->last_played < s->coalesce)
        return;
    sample->last_played = now;
    // The effects volume scales the element's own volume: 0.75 times 0.5 plays at 0.375.
    snd_set_volume(sample, effects_volume * s->volume);
    if (s->loop == 1)
        snd_play(sample);
}

void start_music(MovieMusic* m)
{
    if (!audio_on || !audio_open)
        return;
    // A music element with no file is a request to fade the current music out over fade_out.
    if (!m->file) {
        music_fade_out(m->fade_out);
        return;
    }
    Mix_Music* music = music_find(m->file);
    if (!music)
        FATAL("Movie `%s` tried to play a music file (\"%s\") that was never loaded. Did you forget to preload "
              "it?\n",
              m->name ? m->name : "NULL", m->file);
    // A cycle count of zero or less is passed to music_play as 0.
    music_play(music, m->cycle > 0 ? m->cycle : 0, m->fade_in, m->start_offset);
}

// Start of a fork element: independent copies of its children on the
// forked list, placed where the fork is.
void start_fork(MovieFork* f, MovieClock* clock)
{
    // A fork is done at once; it draws nothing and only spawns copies.
    f->flags |= MOVIE_DONE;
    // Copied before the swap, because afterwards xform_top would look at the new, empty stack.
    const MovieXform here = *xform_top();
    // A copy runs on its own from its first pass on, as it does on the
    // forked list: on a stack of its own it neither borrows from the cargo
    // slots of the fork's parents nor gives anything back to them.
    const dyn_array outer = player.xforms;
    player.xforms = dyn_array{};
    // Makes count rounds over every child: count 3 with two children pushes six copies.
    for (uint32_t n = 0; n < f->count; ++n) {
        for (uint32_t i = 0; i < f->children.count; ++i) {
            Movie* child = child_at(&f->children, i);
            if (!child)
                continue;
            Movie* copy = movie_instance(child);
            // A relative copy is wrapped in an absolute box placed at the fork's composed
            // position, opacity and depth, because on the forked list it has no parent to take
            // them from.
            if (!(copy->flags & MOVIE_ABS)) {
                copy = movie_new_box(1, copy);
                copy->flags |= MOVIE_ABS;
                copy->pos0 = copy->pos = {here.x, here.y};
                copy->alpha = here.alpha;
                copy->z = here.z;
            }
            // A fork running on game time gives its copies the action-clock flag, so they keep
            // game time when the forked list updates them later.
            if (is_game_clock(clock))
                copy->flags |= MOVIE_ACTION_CLOCK;
            MovieClock* own = movie_clock_for(copy);
            // Started and given a first update at once, on the temporary stack, so no cargo slot
            // of the fork's parents is borrowed.
            movie_start(copy, own);
            movie_update(copy, own);
            dyn_array_push(&player.forked, copy);
        }
    }
    dyn_array_clear(&player.xforms);
    player.xforms = outer;
}

void start_parallel(MovieParallel* p, MovieClock* clock)
{
    p->loops_done = 0;
    if (p->shuffle)
        dyn_array_shuffle(&p->children);
    // The shuffle comes before choosing, so a choose_k below the child count starts a random
    // subset.
    list_start(&p->children, clock, choose_count(p->choose_k, p->children.count));
}

void start_sequence(MovieSequence* s, MovieClock* clock)
{
    s->loops_done = 0;
    if (s->shuffle)
        dyn_array_shuffle(&s->children);
    const uint32_t k = choose_count(s->choose_k, s->children.count);
    // Starts children in order until one is still running. Instant children, such as reports and
    // sounds, finish as they start, so a report followed by a display starts both in this pass.
    for (uint32_t i = 0; i < k; ++i) {
        // Set before each start, so current ends up naming the child left running, or the last
        // child tried.
        s->current = i;
        Movie* child = sequence_child(s, i);
        if (!child)
            continue;
        movie_start(child, clock);
        if (!movie_is_done(child))
            break;
    }
}

void update_box(MovieBox* b, MovieClock* clock)
{
    // movie_duration_rule returns false before the start time, or once the box's own duration has
    // run out; in that case it has already stopped the box.
    if (!movie_duration_rule(b, clock))
        return;
    if (!b->child) {
        b->flags |= MOVIE_DONE;
        return;
    }
    movie_update(b->child, clock);
    if (movie_is_done(b->child)) {
        // The box ends exactly when its child did, so a sequence around it
        // keeps time.
        const uint32_t e = movie_overshoot(b->child);
        // The overshoot is read before movie_stop, which may hand a borrowed target back to its
        // slot.
        movie_stop(b);
        b->overshoot = e;
    }
}

void update_parallel(MovieParallel* p, MovieClock* clock)
{
    if (!movie_duration_rule(p, clock))
        return;
    // A parallel with no children finishes at once.
    if (p->children.count == 0) {
        p->flags |= MOVIE_DONE;
        return;
    }
    const uint32_t k = choose_count(p->choose_k, p->children.count);
    list_update(&p->children, clock, k);
    uint32_t finite = 0, finished = 0, present = 0, latest = 0;
    for (uint32_t i = 0; i < k && i < p->children.count; ++i) {
        const Movie* c = child_at(&p->children, i);
        if (!c)
            continue;
        ++present;
        if (!movie_is_endless(c))
            ++finite;
        if (movie_is_done(c))
            ++finished;
        latest = std::max(latest, movie_overshoot(c));
    }
    // A round ends only when every finite child is done, so a parallel whose children are all
    // endless never completes a round here. A list holding only null entries counts a round on
    // every pass.
    if (present > 0 && !(finite > 0 && finished >= finite))
        return;
    // With loop 0 or less, the children never end the parallel; only its own duration can.
    if (p->loop <= 0)
        return;
    ++p->loops_done;
    // For example, with loop 2 the second finished round stops the parallel, which passes on the
    // latest overshoot among its children.
    if (p->loops_done >= p->loop) {
        movie_stop(p);
        p->overshoot = latest;
    }
}

void update_sequence(MovieSequence* s, MovieClock* clock)
{
    if (!movie_duration_rule(s, clock))
        return;
    const uint32_t k = choose_count(s->choose_k, s->children.count);
    if (k == 0)
        return;
    // current can be out of range after choose_k or the child count changes, so it wraps back to
    // the first child.
    if (s->current >= k)
        s->current = 0;
    // Children that finish the moment they start (reports, sounds, forks)
    // take no time; a looping sequence of only such children would cycle
    // forever within one pass, so it rests after one full round of them.
    uint32_t instant = 0;
    // A child that finished the moment it was started late ended at its
    // late start, not at `now`: its overshoot (taken on the late clock)
    // is short by the lateness, which the next child must still make up.
    uint32_t late_by = 0;
    Movie* child = sequence_child(s, s->current);
    if (child)
        movie_update(child, clock);
    // A null child counts as done (see movie_is_done), so empty entries are stepped over like
    // instant children.
    while (movie_is_done(child)) {
        // The finished child is handled (and counted) at the next pass.
        if (instant >= k)
            return;
        movie_stop(child);
        // The overshoot plus any lateness carried over: a child that ran 30 ms past its end makes
        // the next child start 30 ms before now.
        const uint32_t e = movie_overshoot(child) + late_by;
        // A round ends at the last chosen child; with loop 0 or less the sequence repeats forever.
        if (s->current + 1 >= k && s->loop > 0) {
            ++s->loops_done;
            if (s->loops_done >= s->loop) {
                s->flags |= MOVIE_DONE;
                s->overshoot = e;
                return;
            }
        }
        s->current = (s->current + 1) % k;
        child = sequence_child(s, s->current);
        // The next child starts on a copy of the clock whose now is set back by e, so its elapsed
        // time already includes the overshoot. When e exceeds now, the copy keeps now unchanged.
        MovieClock late = *clock;
        if (is_game_clock(clock))
            late.flags |= CLOCK_GAME_COPY;
        if (late.now >= e)
            late.now -= e;
        late_by = 0;
        if (child)
            movie_start(child, &late);
        if (movie_is_done(child)) {
            ++instant;
            // The lateness carried to the next child: with now 1000 and e 30, late.now is 970 and
            // late_by is 30.
            late_by = clock->now - late.now;
        } else {
            instant = 0;
            // A running child gets its first update on the caller's clock, so it makes up the time
            // lost since its late start in this same pass.
            movie_update(child, clock);
        }
    }
}

// Queues a display element's image at the top transform.
void draw_display(MovieDisplay* d, Surface* target)
{
    if (!d->surface)
        FATAL("Error: image \"%s\" was never loaded.\nSee the above stack trace to find the movie name.\n",
              d->image ? d->image : "null");
    const MovieXform* top = xform_top();
    const Vec2 p = virtual_to_screen(top->x, top->y);
    // Only the low five bits select the blend mode.
    const uint32_t mode = d->blend & 31;
    if (d->topleft)
        draw_image(d->surface, target, p.x, p.y, top->z, top->alpha, d->angle, mode);
    else
        draw_image_centered(d->surface, target, p.x, p.y, top->z, top->alpha, d->angle, mode);
}

void draw_fill_rect(MovieFillRect* f, Surface* target)
{
    const MovieXform* top = xform_top();
    // A colour set on the transform stack (by a colour tween above) overrides the rectangle's own
    // colour.
    const uint32_t color = (top->color_set & 1) ? top->color : f->color;
    const Rect r = virtual_rect_to_screen(top->x, top->y, f->rect.x, f->rect.y);
    const uint32_t mode = (f->rect_flags & FILL_RECT_BLEND_MASK) >> FILL_RECT_BLEND_SHIFT;
    const bool topleft = f->rect_flags & FILL_RECT_TOPLEFT;
    if (f->rect_flags & FILL_RECT_FILL) {
        if (topleft)
            draw_fill(r.x, r.y, r.w, r.h, target, color, top->z, top->alpha, f->angle, mode);
        else
            draw_fill_centered(r.x, r.y, r.w, r.h, target, color, top->z, top->alpha, f->angle, mode);
    } else {
        if (topleft)
            draw_outline(r.x, r.y, r.w, r.h, target, color, top->z, top->alpha, mode);
        else
            draw_outline_centered(r.x, r.y, r.w, r.h, target, color, top->z, top->alpha, mode);
    }
}

bool any_endless(const dyn_array* list, uint32_t limit)
{
    for (uint32_t i = 0; i < list->count && i < limit; ++i)
        if (movie_is_endless(child_at(list, i)))
            return true;
    return false;
}

// A null child counts as finite, so any null entry makes this false; an empty list gives true.
bool all_endless(const dyn_array* list)
{
    for (uint32_t i = 0; i < list->count; ++i)
        if (!movie_is_endless(child_at(list, i)))
            return false;
    return true;
}

}  // namespace

// Transform stack -------------------------------------------------------------

void xform_push(int16_t z, float x, float y, float alpha, Movie* cargo)
{
    // An absolute record takes its values as given and copies nothing from the current top.
    MovieXform rec;
    rec.x = x;
    rec.y = y;
    rec.alpha = alpha;
    rec.z = z;
    rec.cargo = cargo;
    dyn_array_push_rec(&player.xforms, &rec, sizeof rec);
}

void xform_push_identity() { xform_push(0, 0, 0, 1.0f, nullptr); }

void xform_push_relative(float x, float y, int16_t z, float alpha, Movie* cargo)
{
    // An empty stack first gets an identity base, so xform_top below is never null.
    if (player.xforms.count == 0)
        xform_push_identity();
    const MovieXform top = *xform_top();
    MovieXform rec;
    rec.x = top.x + x;
    rec.y = top.y + y;
    // Depths add up and are clamped to the allowed range: a parent at z 10 with an offset of 5
    // gives 15.
    rec.z = static_cast<int16_t>(std::clamp(static_cast<int>(top.z) + z, MOVIE_Z_MIN, MOVIE_Z_MAX));
    // An element with an opacity of its own does not inherit its parent's.
    rec.alpha = alpha;
    // For example, opacity 1 under a parent at 0.5 gives 0.5, while opacity 0.8 under the same
    // parent stays 0.8.
    if (!float_is_one(top.alpha) && float_is_one(alpha))
        rec.alpha = top.alpha * alpha;
    rec.cargo = cargo;
    // A colour set further up is copied into every nested record until the record that set it is
    // popped.
    if (top.color_set & 1) {
        rec.color = top.color;
        rec.color_set = 1;
    }
    dyn_array_push_rec(&player.xforms, &rec, sizeof rec);
}

void xform_pop()
{
    // Popping an empty stack does nothing.
    if (player.xforms.count > 0)
        dyn_array_pop_rec(&player.xforms, nullptr, sizeof(MovieXform));
}

MovieXform* xform_top()
{
    if (player.xforms.count == 0)
        return nullptr;
    return static_cast<MovieXform*>(dyn_array_top_rec(&player.xforms, sizeof(MovieXform)));
}

// Only the top record changes; records pushed after it take the colour through
// xform_push_relative.
void xform_set_color(uint32_t color)
{
    if (MovieXform* top = xform_top()) {
        top->color = color;
        top->color_set = 1;
    }
}

Movie* xform_find_slot(std::string_view name)
{
    // movie_find_slot_any compares zero-terminated names.
    char buf[TEXT_FORMAT_SIZE];
    // Names longer than 511 bytes are cut to that length.
    const size_t n = std::min(name.size(), sizeof buf - 1);
    std::memcpy(buf, name.data(), n);
    buf[n] = 0;
    // Searches from the top of the stack, so the innermost cargo with a matching slot wins.
    for (uint32_t i = player.xforms.count; i-- > 0;) {
        const MovieXform* rec = dyn_array_rec<MovieXform>(&player.xforms, i);
        if (!rec->cargo)
            continue;
        if (Movie* slot = movie_find_slot_any(rec->cargo, buf))
            return slot;
    }
    return nullptr;
}

uint32_t xform_depth() { return player.xforms.count; }

void movie_xform_push(Movie* m)
{
    // An absolute element's record ignores the identity base, while a relative one composes with
    // it.
    if (player.xforms.count == 0)
        xform_push_identity();
    Movie* cargo = movie_cargo(m);
    if (m->flags & MOVIE_ABS)
        xform_push(m->z, m->pos.x, m->pos.y, m->alpha, cargo);
    else
        xform_push_relative(m->pos.x, m->pos.y, m->z, m->alpha, cargo);
}

// For example, duration 500 reached at an elapsed time of 520 records an overshoot of 20 and stops
// the element.
bool movie_duration_rule(Movie* m, const MovieClock* clock)
{
    // A now equal to start_time also waits, so an element started on this pass's clock is not
    // advanced until time moves on.
    if (clock->now <= m->start_time)
        return false;
    const uint32_t t = movie_elapsed(m, clock);
    if (m->duration != 0 && t >= m->duration) {
        m->overshoot = t - m->duration;
        movie_stop(m);
        return false;
    }
    return true;
}

// head_start lets an element begin part of the way through its duration.
uint32_t movie_elapsed(const Movie* m, const MovieClock* clock) { return clock->now - m->start_time + m->head_start; }

void movie_return_to_slot(Movie* e)
{
    if (!e)
        return;
    // Unnamed elements, and named ones with no matching slot on the stack, are freed.
    if (e->name) {
        for (uint32_t i = player.xforms.count; i-- > 0;) {
            const MovieXform* rec = dyn_array_rec<MovieXform>(&player.xforms, i);
            if (!rec->cargo)
                continue;
            if (Movie* slot = movie_find_slot(rec->cargo, e->name)) {
                movie_as<MovieReference>(slot)->target = e;
                return;
            }
        }
    }
    movie_free(e);
}

// Entry points ----------------------------------------------------------------

MovieClock* movie_clock_for(const Movie* m)
{
    // A null element gets real_clock.
    return m && (m->flags & MOVIE_ACTION_CLOCK) ? &game_clock : &real_clock;
}

void movie_start(Movie* m, MovieClock* clock)
{
    if (!m)
        return;
    clock = clock_for(m, clock);
    // Follows a chain of references for at most MOVIE_REFERENCE_CHAIN_MAX links; a longer chain
    // starts nothing.
    for (int i = 0; m && m->kind == MovieKind::reference; ++i) {
        if (i == MOVIE_REFERENCE_CHAIN_MAX)
            return;
        m = start_reference(movie_as<MovieReference>(m), &clock);
    }
    if (!m)
        return;

    movie_apply_modifiers(m);
    m->pos = m->pos0;
    m->vel = m->vel0;
    // pos and vel were just reset from pos0 and vel0, so each restart replays motion from the
    // beginning.
    m->start_time = clock->now;
    m->head_start = 0;
    // In-step elements share a phase: with duration 1000, now 12345 and step_phase 55, head_start
    // is 400. The sum is widened to 64 bits so it cannot wrap.
    if ((m->flags & MOVIE_IN_STEP) && m->duration > 0)
        m->head_start = static_cast<uint32_t>((uint64_t{clock->now} + m->step_phase) % m->duration);
    m->flags &= ~MOVIE_DONE;
    m->overshoot = 0;

    // Pushed before any child starts, so children compose with this element and can find its cargo
    // slots; it is popped at the end.
    movie_xform_push(m);
    // Targets already held by this element's cargo slots are restarted along with it.
    if (Movie* cargo = movie_cargo(m)) {
        const dyn_array& slots = movie_as<MovieCargo>(cargo)->slots;
        for (uint32_t i = 0; i < slots.count; ++i)
            if (auto* slot = static_cast<MovieReference*>(dyn_array_at(&slots, i)); slot && slot->target)
                movie_start(slot->target, clock);
    }

    switch (m->kind) {
    case MovieKind::box:
        movie_start(movie_as<MovieBox>(m)->child, clock);
        break;
    case MovieKind::parallel:
        start_parallel(movie_as<MovieParallel>(m), clock);
        break;
    case MovieKind::sequence:
        start_sequence(movie_as<MovieSequence>(m), clock);
        break;
    case MovieKind::fork:
        start_fork(movie_as<MovieFork>(m), clock);
        break;
    case MovieKind::mouse_action:
        movie_mouse_start(m, clock);
        break;
    case MovieKind::display_text:
        movie_text_start(m, clock);
        break;
    case MovieKind::tween_linear:
        tween_linear_start(m, clock);
        break;
    case MovieKind::tween_bezier:
        tween_bezier_start(m, clock);
        break;
    case MovieKind::tween_alpha:
        tween_alpha_start(m, clock);
        break;
    case MovieKind::tween_color:
        tween_color_start(m, clock);
        break;
    case MovieKind::report:
        // Reports, sounds and music are marked done when they start, so a sequence counts them as
        // taking no time.
        m->flags |= MOVIE_DONE;
        queue_report(movie_as<MovieReport>(m));
        break;
    case MovieKind::sound:
        m->flags |= MOVIE_DONE;
        start_sound(movie_as<MovieSound>(m), clock);
        break;
    case MovieKind::music:
        m->flags |= MOVIE_DONE;
        start_music(movie_as<MovieMusic>(m));
        break;
    case MovieKind::reference:
    case MovieKind::display:
    case MovieKind::fill_rect:
    case MovieKind::cargo:
    case MovieKind::delay:
    case MovieKind::glyph_set:
    case MovieKind::wait:
        break;
    }
    xform_pop();
}

void movie_update(Movie* m, MovieClock* clock)
{
    m = movie_follow(m);
    // References are followed to their target, and a finished element does nothing.
    if (!m || (m->flags & MOVIE_DONE))
        return;
    clock = clock_for(m, clock);
    movie_motion_step(m, clock);
    movie_xform_push(m);
    switch (m->kind) {
    case MovieKind::box:
        update_box(movie_as<MovieBox>(m), clock);
        break;
    case MovieKind::parallel:
        update_parallel(movie_as<MovieParallel>(m), clock);
        break;
    case MovieKind::sequence:
        update_sequence(movie_as<MovieSequence>(m), clock);
        break;
    case MovieKind::fork:
        // A fork's whole work happens in start_fork.
        m->flags |= MOVIE_DONE;
        break;
    case MovieKind::display:
    case MovieKind::fill_rect:
    case MovieKind::delay:
    case MovieKind::sound:
    case MovieKind::music:
        // These elements end only by their duration; with duration 0 they keep running until
        // stopped.
        movie_duration_rule(m, clock);
        break;
    case MovieKind::mouse_action:
        movie_mouse_update(m, clock);
        break;
    case MovieKind::display_text:
        movie_text_update(m, clock);
        break;
    case MovieKind::tween_linear:
        tween_linear_update(m, clock);
        break;
    case MovieKind::tween_bezier:
        tween_bezier_update(m, clock);
        break;
    case MovieKind::tween_alpha:
        tween_alpha_update(m, clock);
        break;
    case MovieKind::tween_color:
        tween_color_update(m, clock);
        break;
    case MovieKind::reference:
    case MovieKind::report:
    case MovieKind::cargo:
    case MovieKind::glyph_set:
    case MovieKind::wait:
        break;
    }
    xform_pop();
}

void movie_draw(Movie* m, Surface* target)
{
    m = movie_follow(m);
    if (!m || (m->flags & MOVIE_DONE))
        return;
    movie_xform_push(m);
    switch (m->kind) {
    case MovieKind::box:
        movie_draw(movie_as<MovieBox>(m)->child, target);
        break;
    case MovieKind::parallel: {
        auto* p = movie_as<MovieParallel>(m);
        list_draw(&p->children, target, choose_count(p->choose_k, p->children.count));
        break;
    }
    case MovieKind::sequence: {
        auto* s = movie_as<MovieSequence>(m);
        // Only the current child is drawn.
        const uint32_t k = choose_count(s->choose_k, s->children.count);
        // A child still held as a template pointer has never played.
        if (s->current < k)
            if (Movie* c = child_at(&s->children, s->current); c && (c->flags & MOVIE_INSTANCE))
                movie_draw(c, target);
        break;
    }
    case MovieKind::tween_color:
        // Set on this element's own record, so the colour reaches the children drawn below it and
        // is dropped at the pop.
        xform_set_color(movie_as<MovieTweenColor>(m)->current);
        list_draw(&movie_as_container(m)->children, target, UINT32_MAX);
        break;
    case MovieKind::tween_linear:
    case MovieKind::tween_alpha:
    case MovieKind::tween_bezier:
        list_draw(&movie_as_container(m)->children, target, UINT32_MAX);
        break;
    case MovieKind::display:
        draw_display(movie_as<MovieDisplay>(m), target);
        break;
    case MovieKind::fill_rect:
        draw_fill_rect(movie_as<MovieFillRect>(m), target);
        break;
    case MovieKind::mouse_action:
        movie_mouse_draw(m, target);
        break;
    case MovieKind::display_text:
        movie_text_draw(m, target);
        break;
    case MovieKind::reference:
    case MovieKind::fork:
    case MovieKind::report:
    case MovieKind::cargo:
    case MovieKind::delay:
    case MovieKind::glyph_set:
    case MovieKind::sound:
    case MovieKind::music:
    case MovieKind::wait:
        break;
    }
    xform_pop();
}

void movie_stop(Movie* m)
{
    // Follows references and boxes without cargo in a loop instead of recursing, for at most
    // MOVIE_REFERENCE_CHAIN_MAX links.
    for (int i = 0; m && i < MOVIE_REFERENCE_CHAIN_MAX; ++i) {
        m->flags |= MOVIE_DONE;
        if (m->kind == MovieKind::reference) {
            auto* r = movie_as<MovieReference>(m);
            // A borrowed target goes back to its slot as it stands, without being stopped itself.
            if (r->borrowed && r->target) {
                Movie* t = r->target;
                r->target = nullptr;
                movie_return_to_slot(t);
                return;
            }
            m = r->target;
            continue;
        }
        if (dyn_array* children = movie_children(m)) {
            // Borrowed elements below go back to m's own slots even when
            // the owner stops m from outside an update (m's cargo is then
            // not on the stack).
            Movie* cargo = movie_cargo(m);
            // The push makes movie_return_to_slot find m's own slots before any others.
            if (cargo)
                xform_push(0, 0, 0, 1.0f, cargo);
            for (uint32_t k = 0; k < children->count; ++k) {
                Movie* c = child_at(children, k);
                // Template pointers held by a sequence have never played.
                if (c && ((c->flags & MOVIE_INSTANCE) || !(m->flags & MOVIE_INSTANCE)))
                    movie_stop(c);
            }
            if (cargo)
                xform_pop();
        }
        // A box with shares_child set does not stop its child.
        if (m->kind == MovieKind::box && !movie_as<MovieBox>(m)->shares_child) {
            auto* b = movie_as<MovieBox>(m);
            // Without cargo, the child is stopped by the next turn of the loop rather than by
            // recursion.
            if (!b->cargo) {
                m = b->child;
                continue;
            }
            xform_push(0, 0, 0, 1.0f, b->cargo);
            movie_stop(b->child);
            xform_pop();
        }
        return;
    }
}

bool movie_is_done(const Movie* m)
{
    m = movie_follow(m);
    // A null element counts as done.
    return !m || (m->flags & MOVIE_DONE);
}

bool movie_is_endless(const Movie* m)
{
    m = movie_follow(m);
    if (!m)
        return false;
    // Duration 0 means no time limit, and any nonzero duration makes the element finite. Sounds
    // and music are the exception: they always count as endless.
    const bool timeless = m->duration == 0;
    switch (m->kind) {
    case MovieKind::box:
        return timeless && movie_is_endless(movie_as<MovieBox>(m)->child);
    case MovieKind::parallel: {
        const auto* p = movie_as<MovieParallel>(m);
        // A parallel is endless when it loops forever (loop 0) or when none of its children ever
        // finishes; a sequence is endless when it loops forever or when any chosen child is
        // endless.
        return timeless && p->children.count > 0 && (p->loop == 0 || all_endless(&p->children));
    }
    case MovieKind::sequence: {
        const auto* s = movie_as<MovieSequence>(m);
        return timeless && s->children.count > 0 &&
               (s->loop == 0 || any_endless(&s->children, choose_count(s->choose_k, s->children.count)));
    }
    case MovieKind::mouse_action:
        return timeless && any_endless(&movie_as<MovieMouseAction>(m)->children, UINT32_MAX);
    case MovieKind::display:
    case MovieKind::fill_rect:
    case MovieKind::delay:
    case MovieKind::display_text:
    case MovieKind::tween_linear:
    case MovieKind::tween_bezier:
    case MovieKind::tween_alpha:
    case MovieKind::tween_color:
        return timeless;
    case MovieKind::sound:
    case MovieKind::music:
        return true;
    case MovieKind::reference:
    case MovieKind::fork:
    case MovieKind::report:
    case MovieKind::cargo:
    case MovieKind::glyph_set:
    case MovieKind::wait:
        return false;
    }
    return false;
}

uint32_t movie_overshoot(const Movie* m)
{
    m = movie_follow(m);
    return m ? m->overshoot : 0;
}

void movie_list_start(dyn_array* list, MovieClock* clock) { list_start(list, clock, UINT32_MAX); }

void movie_list_update(dyn_array* list, MovieClock* clock) { list_update(list, clock, UINT32_MAX); }

void movie_list_draw(dyn_array* list, Surface* target) { list_draw(list, target, UINT32_MAX); }

void movie_list_stop(dyn_array* list)
{
    for (uint32_t i = 0; i < list->count; ++i)
        if (Movie* m = child_at(list, i))
            movie_stop(m);
}

// Reports ---------------------------------------------------------------------

dyn_array* movie_reports() { return &player.reports; }

void movie_reports_clear()
{
    // Each report owns its copy of the text, which is freed here before the records are dropped.
    for (uint32_t i = 0; i < player.reports.count; ++i)
        pool_free(movie_report_at(&player.reports, i)->text);
    dyn_array_reset(&player.reports);
}

void movie_report_add(const char* text, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    MovieReportRecord rec;
    // The text is copied, so the caller's string need not outlive the pass; a null text stays
    // null.
    rec.text = text_dup(text);
    rec.args[0] = a;
    rec.args[1] = b;
    rec.args[2] = c;
    rec.args[3] = d;
    dyn_array_push_rec(&player.reports, &rec, sizeof rec);
}

MovieReportRecord* movie_report_at(dyn_array* reports, uint32_t i)
{
    return dyn_array_rec<MovieReportRecord>(reports, i);
}

dyn_array* movie_forked_list() { return &player.forked; }

void movie_player_reset()
{
    movie_reports_clear();
    movie_list_free(&player.forked);
    dyn_array_reset(&player.xforms);
}
