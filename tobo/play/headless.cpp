/*
 * Drives the real game without a person. headless_open boots the engine with SDL's dummy drivers,
 * a private user folder and the fake tick source, then runs main-loop passes until the main menu's
 * movie is on top. headless_level_begin drops the last game's records, queued events and pointer
 * state, starts a seeded level, and wraps the ball–brick and ball–bat contact handlers so each
 * contact stamps the ball's watch entry. Each headless_pass queues mouse events, advances the
 * shared counter hs.now, runs one main-loop pass and then watch_step, which updates the counters
 * and fault records that headless_watch returns.
 */
#include "play/headless.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_video.h"
#include "movie.h"
#include "movie_library.h"
#include "scene.h"
#include "settings.h"
#include "wad.h"

#include "play/ball.h"
#include "play/bat.h"
#include "play/events.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/hud.h"
#include "play/lasers.h"
#include "play/phys.h"
#include "play/score.h"
#include "play/tobo-brick.h"
#include "play/tobo-specials.h"

namespace {

// Upper bound on the splash loop in headless_open: at 10 ms per pass this allows 12000 passes
// before it stops waiting for the main menu.
constexpr uint32_t SPLASH_LIMIT_MS = 120000;  // the splash ends long before this
// Start value of the fake counter; headless_open sets hs.now back to it before the engine starts.
constexpr uint32_t CLOCK_START_MS = 1000;

// The watch's view of one ball.
struct BallWatch {
    // Used only as a key: watch_of matches entries by this pointer, and watch_step rebuilds the
    // list every step, so balls that died drop out.
    const ball* b = nullptr;
    uint32_t last_touch_ms = 0;   // step time of its last brick or bat contact
    Vec2 anchor;                  // where it was when it last moved HEADLESS_REST_PX
    // Time the anchor was set; the at_rest fault fires when the ball stays within HEADLESS_REST_PX
    // of the anchor for HEADLESS_REST_MS.
    uint32_t anchor_ms = 0;
    // Each flag is copied forward from step to step, so each fault is reported at most once per
    // ball entry.
    bool stalled = false, resting = false, outside = false;   // reported for this ball
};

// The session's state: the fake clock, the level's watch.  Lives for the
// process; headless_level_begin resets the level's part.
struct Headless {
    // fake_ticks returns this as the engine's tick count; only headless_open and headless_pass
    // advance it, so engine time moves only when the driver moves it.
    uint32_t now = CLOCK_START_MS;   // the fake tick count
    // Set only by a completed headless_open; headless_close shuts down the archive, physics and
    // SDL only when it is set, so tests that skip headless_open skip that part.
    bool opened = false;
    std::string user_dir;            // private user folder (removed at close)
    HeadlessWatch watch;
    std::vector<BallWatch> balls;
    // Last value of game.last_brick_hit_ms seen; any change restarts the quiet stretch.
    uint32_t last_brick_hit_ms = 0;
    uint32_t quiet_since_ms = 0;
    // game.ball_in_play at the previous step, used to see play start (restart the quiet timer) and
    // play end (count a lost ball).
    int was_in_play = 0;
    // Saved by install_watch; the wrappers call them after noting the touch, so the game's own
    // contact handling is unchanged.
    ContactHandler ball_brick = nullptr, ball_bat = nullptr;   // the game's own handlers
};
Headless hs;

// Tick source for the engine's clocks while headless: the counter the driver advances, never wall
// time.
uint32_t fake_ticks() { return hs.now; }

ball* ball_at(uint32_t i) { return static_cast<ball*>(dyn_array_at(&balls, i)); }

// Linear search over the balls alive at the last step; null for a ball the watch has not seen yet.
BallWatch* watch_of(const ball* b)
{
    for (BallWatch& w : hs.balls)
        if (w.b == b)
            return &w;
    return nullptr;
}

// The contact handlers of the watch: note the touch, then the game's own.
void note_touch(dGeomID o1, dGeomID o2)
{
    // Either geom of the pair may be the ball, so both are checked; the non-ball geom is skipped.
    for (dGeomID g : {o1, o2}) {
        if (phys_kind_of(g) != KIND_BALL)
            continue;
        auto* b = static_cast<const ball*>(dGeomGetData(g));
        // A ball born since the last watch_step has no entry yet, so its touch is not recorded;
        // watch_step then starts its entry with the last touch at the current time.
        if (BallWatch* w = watch_of(b))
            w->last_touch_ms = phys_step_ms();
    }
}
void watch_ball_brick(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    note_touch(o1, o2);
    hs.ball_brick(o1, o2, contacts, n);
}
void watch_ball_bat(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    note_touch(o1, o2);
    hs.ball_bat(o1, o2, contacts, n);
}

// Puts the watch's handlers in front of the game's (once; events_register
// may have put the game's back since).
void install_watch()
{
    // The comparison keeps a second call from saving the wrapper itself as the game's handler,
    // which would make the wrapper call itself without end.
    if (contact_handlers[KIND_BALL][KIND_BRICK] != watch_ball_brick) {
        hs.ball_brick = contact_handlers[KIND_BALL][KIND_BRICK];
        phys_contact_handler_set(KIND_BALL, KIND_BRICK, watch_ball_brick);
    }
    if (contact_handlers[KIND_BALL][KIND_BAT] != watch_ball_bat) {
        hs.ball_bat = contact_handlers[KIND_BALL][KIND_BAT];
        phys_contact_handler_set(KIND_BALL, KIND_BAT, watch_ball_bat);
    }
}

// A fault is placed by step number, and the ball's centre at that step is kept with it.
void fault(HeadlessFault f, Vec2 where)
{
    hs.watch.faults.push_back({f, hs.watch.steps, where});
}

// Only the left, right and top walls are checked, so a ball below the field is not reported here;
// NaN or infinite coordinates fail isfinite and count as outside.
bool inside_field(Vec2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= float(WALL_LEFT_X) && p.x <= float(WALL_RIGHT_X) &&
           p.y >= float(WALL_TOP_Y);
}

// The watch after each step.
void watch_step()
{
    // All durations here use game_clock.now, not hs.now, so they are measured in game time.
    HeadlessWatch& w = hs.watch;
    ++w.steps;
    uint32_t now = game_clock.now;

    // Balls lost: the play goes off with no ball left.
    if (hs.was_in_play && !game.ball_in_play && game.game_running && balls_alive() == 0)
        ++w.balls_lost;

    // The longest stretch of live play without a brick hit.
    if (game.last_brick_hit_ms != hs.last_brick_hit_ms) {
        hs.last_brick_hit_ms = game.last_brick_hit_ms;
        // The quiet stretch restarts at this step's game time whenever the game's last-hit time
        // changes.
        hs.quiet_since_ms = now;
    }
    // When play begins, the stretch before it does not count as quiet.
    if (game.ball_in_play && !hs.was_in_play)
        hs.quiet_since_ms = now;
    // Measured only while no ball rides the bat. Example: quiet since 105000, now 112000, record
    // 5000 → longest_quiet_ms becomes 7000.
    if (game.ball_in_play && !balls_any_riding() && now - hs.quiet_since_ms > w.longest_quiet_ms)
        w.longest_quiet_ms = now - hs.quiet_since_ms;
    hs.was_in_play = game.ball_in_play;

    // Each alive ball: stall, rest, outside.
    std::vector<BallWatch> seen;
    // The list is rebuilt from scratch each step, so it holds exactly the balls alive now, in
    // array order.
    seen.reserve(balls.count);
    for (uint32_t i = 0; i < balls.count; ++i) {
        const ball* b = ball_at(i);
        // Dead slots and balls without geometry are skipped, and their old entries are dropped
        // with the old list.
        if (!b || !(b->flags & BALL_ALIVE) || !b->geom)
            continue;
        Vec2 p = ball_position(b);
        BallWatch bw;
        // A known ball keeps its timers and reported flags; a new one starts touched, anchored and
        // timed at now, so its first fault can come no sooner than the limits allow.
        if (const BallWatch* old = watch_of(b))
            bw = *old;
        else
            bw = {b, now, p, now};
        // A riding ball counts as touched and as moving each step, so neither stall nor rest can
        // fire while it rides, and both timers start fresh when it leaves.
        if (b->flags & BALL_RIDING) {
            bw.last_touch_ms = now;
            bw.anchor = p;
            bw.anchor_ms = now;
        }
        // Example: last touch at 100000, now 130000 → 30000 ≥ HEADLESS_STALL_MS, one stall fault,
        // not repeated for this entry.
        if (!bw.stalled && now - bw.last_touch_ms >= HEADLESS_STALL_MS) {
            bw.stalled = true;
            fault(HeadlessFault::stall, p);
        }
        // Distance from the anchor, not per-step motion: a ball creeping 0.1 px a step moves the
        // anchor only after passing 2 px, and 1000 ms of game time (100 steps of 10 ms) within
        // that radius makes it at rest.
        if (std::hypot(p.x - bw.anchor.x, p.y - bw.anchor.y) > HEADLESS_REST_PX) {
            bw.anchor = p;
            bw.anchor_ms = now;
        } else if (!bw.resting && now - bw.anchor_ms >= HEADLESS_REST_MS) {
            bw.resting = true;
            fault(HeadlessFault::at_rest, p);
        }
        if (!bw.outside && !inside_field(p)) {
            bw.outside = true;
            fault(HeadlessFault::outside, p);
        }
        seen.push_back(bw);
    }
    // Replaced only after the loop, so watch_of above saw the previous step's entries throughout.
    hs.balls = std::move(seen);
}

// Turns one step's input into SDL events queued before the pass, which the main loop reads like a
// real mouse.
void push_mouse_events(const HeadlessInput& in)
{
    // The pointer stays over the field (a click beside it could press the
    // in-game buttons).
    int x = std::clamp(int(in.bat_x), 0, int(WALL_RIGHT_X) + 8);
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    // The y is always the bat's row, so only x steers; the clamp above keeps x between 0 and 8 px
    // past the right wall, so it never wraps in Uint16.
    ev.motion.x = Uint16(x);
    ev.motion.y = Uint16(BAT_Y);
    SDL_PushEvent(&ev);
    if (!in.click)
        return;
    // Press then release at the same point within one pass, so a click never stays held into the
    // next step.
    for (bool down : {true, false}) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.x = Uint16(x);
        b.button.y = Uint16(BAT_Y);
        SDL_PushEvent(&b);
    }
}

// What both headless_close and headless_level_begin drop: the scene stack and the play field.
void free_play_records()
{
    scene_stack_reset();
    game_field_free();
}

}  // namespace

// Names used in reports; a value outside the three faults gives "?".
const char* headless_fault_name(HeadlessFault fault)
{
    switch (fault) {
    case HeadlessFault::stall:
        return "stall";
    case HeadlessFault::at_rest:
        return "ball at rest";
    case HeadlessFault::outside:
        return "ball outside the field";
    }
    return "?";
}

// Session ------------------------------------------------------------------------

bool headless_open(const std::string& data_dir, std::string* error)
{
    // Only readability is checked here; a damaged archive is found later by the engine itself.
    std::string wad = data_dir + "/data.wad";
    if (access(wad.c_str(), R_OK) != 0) {
        *error = "cannot read " + wad + " (build the data_wad target, or give the folder that holds it)";
        return false;
    }
    char tmpl[] = "/tmp/tamsi-headless-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the real folder name.
    if (!mkdtemp(tmpl)) {
        *error = std::string("cannot make a private user folder: ") + std::strerror(errno);
        return false;
    }
    hs.user_dir = tmpl;
    // XDG_DATA_HOME points the user data path at the private folder, so the machine user's saves
    // and settings are not touched.
    setenv("XDG_DATA_HOME", hs.user_dir.c_str(), 1);
    // Dummy drivers need no display or sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(data_dir.c_str()) != 0) {
        *error = "cannot enter " + data_dir;
        return false;
    }
    // The engine's methods are chosen and resolved before the arguments are parsed through them.
    game_methods = &engine_methods;
    resolve_game_methods();
    // A fixed command line, windowed and without audio; argc 3 excludes the trailing null.
    char prog[] = "tamsi", windowed[] = "-w", quiet[] = "--noaudio";
    char* argv[] = {prog, windowed, quiet, nullptr};
    game_methods->parse_args(3, argv);
    hs.now = CLOCK_START_MS;
    // Installed before engine start-up, so every clock reading during start-up and the splash
    // comes from hs.now.
    clock_set_tick_source(fake_ticks);
    engine_start_up();
    main_loop_begin();
    // The splash, the preload and the main menu, as a player sees them.
    while (hs.now < CLOCK_START_MS + SPLASH_LIMIT_MS) {
        hs.now += HEADLESS_STEP_MS;
        main_loop_pass();
        Scene* top = scene_top();
        if (top && top->base && top->base->movies.count > 0) {
            auto* m = static_cast<Movie*>(dyn_array_at(&top->base->movies, 0));
            if (m && m->name && std::strcmp(m->name, "Main_Menu") == 0)
                break;
        }
    }
    updates_per_frame = 32767;   // nothing is drawn
    hs.opened = true;
    return true;
}

void headless_close()
{
    // Play records go first, while the engine they belong to is still up; the archive, physics and
    // SDL go last and only after a real open.
    free_play_records();
    bats_destroy();
    hud_free();
    score_box_free();
    engine_movies_reset();
    movie_list_free(movie_forked_list());
    movie_reports_clear();
    game_state_reset();
    if (hs.opened) {
        if (the_wad) {
            std::fclose(the_wad->file);
            wad_close(the_wad);
            // Nulled so a second close does not close the archive again.
            the_wad = nullptr;
        }
        phys_shutdown();
        SDL_Quit();
    }
    // The clocks go back to the engine's own tick source.
    clock_set_tick_source(nullptr);
    if (!hs.user_dir.empty()) {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing; the failure is ignored.
        std::filesystem::remove_all(hs.user_dir, ec);
        hs.user_dir.clear();
    }
    hs.opened = false;
}

// Levels ---------------------------------------------------------------------------

void headless_level_begin(unsigned area, unsigned level, uint32_t seed, unsigned lives)
{
    // Re-installed at every level because tests may run without headless_open; the tick then reads
    // the fake time.
    clock_set_tick_source(fake_ticks);
    clock_tick();
    // Nothing of the last level may reach this one: no scene, no running
    // movie (a bat explosion's report), no pending mouse event.
    free_play_records();
    engine_movies_reset();
    movie_list_free(movie_forked_list());
    movie_reports_clear();
    // Pump then drain, so any event still queued, such as a last step's click, is thrown away.
    SDL_PumpEvents();
    SDL_Event ev;
    while (SDL_PollEvent(&ev) > 0) {
    }
    // The pointer where a replay's first step has it.
    Vec2 pointer = virtual_to_screen(float(HEADLESS_POINTER_X), BAT_Y);
    for (MovieClock* c : {&real_clock, &game_clock}) {
        c->button = 0;
        c->vmouse_x = HEADLESS_POINTER_X;
        c->vmouse_y = BAT_Y;
        c->mouse_x = pointer.x;
        c->mouse_y = pointer.y;
        c->rel_x = c->rel_y = 0;
    }
    main_loop_begin();

    // game_new seeds and resets first; area, level and lives are set after it and before
    // start_level.
    game_new(seed);
    game_loop_reset();
    game.area = uint8_t(area);
    game.level = uint8_t(level);
    // Capped at GAME_LIVES_MAX before narrowing to uint8_t.
    game.lives = uint8_t(std::min(lives, unsigned(GAME_LIVES_MAX)));
    // The same game-clock time in every run, so clock-driven motion starts alike.
    game_clock.now = HEADLESS_LEVEL_CLOCK_MS;
    game_clock_resume();
    start_level();

    // The watch is reset after the level starts, so the quiet timer begins at the level's clock
    // and at the hit time start_level left.
    hs.watch = HeadlessWatch{};
    hs.balls.clear();
    hs.last_brick_hit_ms = game.last_brick_hit_ms;
    hs.quiet_since_ms = game_clock.now;
    hs.was_in_play = 0;
    // Installed last, so the handlers the game registered during start-up are the ones wrapped.
    install_watch();
}

HeadlessOutcome headless_step(const HeadlessInput& in) { return headless_pass(in, HEADLESS_STEP_MS); }

HeadlessOutcome headless_pass(const HeadlessInput& in, uint32_t ms)
{
    // Events are queued before the clock moves, so the pass sees both the new input and the new
    // time.
    push_mouse_events(in);
    hs.now += ms;
    main_loop_pass();
    watch_step();
    return headless_outcome();
}

HeadlessOutcome headless_outcome()
{
    // Lost is checked first: once the game stops running the outcome is lost whatever the bricks.
    // Won needs no ball in play, the game clock paused and level_complete, all at once.
    if (!game.game_running)
        return HeadlessOutcome::lost;
    if (!game.ball_in_play && (game_clock.flags & CLOCK_PAUSED) && level_complete())
        return HeadlessOutcome::won;
    return HeadlessOutcome::playing;
}

const HeadlessWatch& headless_watch() { return hs.watch; }

uint32_t headless_steps() { return hs.watch.steps; }

uint64_t headless_state_digest()
{
    // FNV-1a over the game's numbers and bit patterns.
    uint64_t h = 1469598103934665603ull;
    // Bit patterns, not values: 0.0 and -0.0, or NaNs with different payloads, hash apart; the
    // order of the balls in the array also changes the digest.
    auto mix = [&h](const void* p, size_t n) {
        auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= 1099511628211ull;
        }
    };
    auto mix_vec = [&mix](Vec2 v) {
        mix(&v.x, sizeof v.x);
        mix(&v.y, sizeof v.y);
    };
    mix(&game.score, sizeof game.score);
    mix(&game.lives, sizeof game.lives);
    mix(&game.bat_size, sizeof game.bat_size);
    // Each brick adds whether it still has a movie and its hit count, in array order.
    for (const brick& b : game.bricks) {
        uint8_t present = b.movie != nullptr;
        mix(&present, 1);
        mix(&b.hits, sizeof b.hits);
    }
    for (uint32_t i = 0; i < balls.count; ++i) {
        const ball* b = ball_at(i);
        if (!b || !(b->flags & BALL_ALIVE))
            continue;
        mix(&b->flags, sizeof b->flags);
        mix_vec(ball_position(b));
        mix_vec(ball_velocity(b));
    }
    for (uint32_t i = 0; i < item_list.count; ++i) {
        auto* it = static_cast<const item*>(dyn_array_at(&item_list, i));
        if (!it || !(it->flags & ITEM_ALIVE) || !it->geom)
            continue;
        mix(&it->type, sizeof it->type);
        mix_vec(phys_get_position(it->geom));
    }
    Vec2 bat = bat_position();
    mix_vec(bat);
    return h;
}
