#include "play/game.h"

#include <cstring>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "movie.h"
#include "scene.h"

#include "play/ball.h"
#include "play/bat.h"
#include "play/calls.h"
#include "play/events.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/hud.h"
#include "play/lasers.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/score.h"
#include "play/tobo-brick.h"
#include "play/tobo-specials.h"
#include "files/prefs.h"
#include "files/save.h"
#include "screens/panels.h"
#include "screens/qnet_board.h"
#include "screens/scorecards.h"
#include "screens/menu.h"

int paused = 0;
int ready_go_showing = 0;

namespace {

constexpr float LIGHTNING_X = 8, LIGHTNING_SPAN = 600, LIGHTNING_Y = 50;
constexpr int16_t READY_GO_QUICK_MEASURES = 5;

// The play scene's own state; reset by a level start.
struct PlayLoop {
    uint32_t last_play_ms = 0;   // game-clock time of the last update (playing time)
};
PlayLoop loop;

bool no_dialog() { return scene_dialog_count() == 0; }

// The steps of phys_advance: each step's collision events, the balls'
// per-step rules and the moving bricks' geoms.  They run at the step's own
// time: the game clock reads the time the step ended while they run, so a
// hit, a nudge or a bouncer's catch is timed by the step, not by the update
// that happened to run it, and the game comes out the same at any update
// rate.
void after_step()
{
    uint32_t now = game_clock.now;
    game_clock.now = phys_step_ms();
    events_process();
    balls_step();
    bricks_step(game_clock.now);
    game_clock.now = now;
}

// The last life is lost: the game ends (the save goes, the career stays
// with what this game added to it) and the game-over panel opens.
void game_over()
{
    game.game_running = 0;
    game.ball_in_play = 0;
    game_save_all();
    bricks_clear_all();
    items_clear_all();
    show_game_over();
}

// The field's effects (points, debris, sparks) go with the field: none is
// left to show over the scorecards, the map or the next level.
void field_effects_clear() { movie_list_free(movie_fx_list()); }

// The level is cleared: play freezes, its effects go, and the scorecards sum
// it up.
void level_won()
{
    game.ball_in_play = 0;
    game_clock_pause();
    field_effects_clear();
    ingame_buttons_enable(false);
    scorecard_stats();
}

// The pointer and both clocks' mouse at virtual (x, y): the new bat appears
// under the pointer without a jump back to where the pointer was.
void move_pointer(float x, float y)
{
    Vec2 s = virtual_to_screen(x, y);
    if (SDL_GetVideoSurface())
        SDL_WarpMouse(Uint16(s.x), Uint16(s.y));
    for (MovieClock* c : {&real_clock, &game_clock}) {
        c->mouse_x = s.x;
        c->mouse_y = s.y;
        c->vmouse_x = x;
        c->vmouse_y = y;
    }
}

// Commands -----------------------------------------------------------------------

// Each returns true when the scene stack changed (the report handler must
// then return at once).

bool cmd_qnet_icon(Layer*, const MovieReportRecord*)
{
    qnet_icon_clicked();
    return scene_changed != 0;
}

bool cmd_qnet_disconnect(Layer*, const MovieReportRecord*)
{
    if (qnet_mode != QNET_MODE_SMALL)
        return false;
    qnet_disconnect();
    prefs_save();
    return false;
}

bool cmd_qnet_max(Layer*, const MovieReportRecord*)
{
    qnet_max_clicked();
    return scene_changed != 0;
}

bool cmd_pause(Layer*, const MovieReportRecord*)
{
    show_pause();
    return true;
}

bool cmd_rescue(Layer*, const MovieReportRecord*)
{
    game_clock_pause();
    show_rescued_animals();
    return true;
}

bool cmd_treasures(Layer*, const MovieReportRecord*)
{
    game_clock_pause();
    show_treasures();
    return true;
}

bool cmd_menu(Layer*, const MovieReportRecord*)
{
    game_clock_pause();
    show_main_menu();
    return true;
}

bool cmd_go(Layer*, const MovieReportRecord*)
{
    if (!ready_go_showing)
        return false;
    ready_go_showing = 0;
    dialog_pop();
    game_clock_resume();
    ingame_buttons_enable(true);
    return true;
}

bool cmd_bat_explode_done(Layer*, const MovieReportRecord*)
{
    if (game.lives > 0) {
        --game.lives;
        lives_refresh();
        game.catch_on = 0;
        bat_arise();
        return false;
    }
    game_over();
    return true;
}

bool cmd_bat_arise_done(Layer*, const MovieReportRecord*)
{
    game.ball_in_play = 1;
    move_pointer(BAT_START_X, BAT_Y);
    bat_change_size(BAT_NORMAL, 0, true);
    balls_reset();
    ingame_buttons_enable(true);
    return false;
}

// The commands of the in-game buttons and the online board count only when
// no blocking movie runs and no dialog is open.
template <bool (*run)(Layer*, const MovieReportRecord*)>
bool when_idle(Layer* self, const MovieReportRecord* report)
{
    return engine_is_idle() && no_dialog() && run(self, report);
}

constexpr LayerCommand PLAY_COMMANDS[] = {
    {"qnet_icon_clicked", when_idle<cmd_qnet_icon>},
    {"qnet_disconnect", when_idle<cmd_qnet_disconnect>},
    {"qnet_max", when_idle<cmd_qnet_max>},
    {"rescue_button_clicked", when_idle<cmd_rescue>},
    {"treasures_button_clicked", when_idle<cmd_treasures>},
    {"menu_button_clicked", when_idle<cmd_menu>},
    {"pause_button_clicked", when_idle<cmd_pause>},
    {"go", cmd_go},
    {"bat_explode_done", cmd_bat_explode_done},
    {"bat_arise_done", cmd_bat_arise_done},
};

// The "Ready-Go" dialog only runs the calls its reports carry; its "go"
// reaches the play scene's handler.
void ready_go_reports(Layer*, dyn_array* reports) { game_calls_run(reports); }

}  // namespace

// Games and levels ------------------------------------------------------------------

void game_field_free()
{
    bricks_clear_all();
    balls_free_all();
    items_clear_all();
    lasers_clear_all();
    shields_clear_all();
    events_clear();
    field_effects_clear();
    bat_remove();
}

void game_new(uint32_t seed)
{
    game_field_free();
    game_state_reset();
    phys_reset();
    game_random_seed(seed);
    loop = PlayLoop{};
    paused = 0;
}

void level_stats_reset()
{
    game.level_time_ms = 0;
    game.shields_on = 0;
    game.lightning_sent = 0;
    game.last_brick_hit_ms = 0;
    game.catch_on = 0;
    game.animals_rescued = 0;
    game.animal_first = 0;
    game.animal_second = 0;
    game.treasure_caught = 0;
    game.treasure_id = 0;
    std::memset(game.gems_caught, 0, sizeof game.gems_caught);
    std::memset(game.gems_dropped, 0, sizeof game.gems_dropped);
    game.specials_caught = 0;
    game.bricks_broken = 0;
    game.laser_level = 0;
}

Layer* game_layer_new() { return layer_new(game_input, game_update, game_draw, game_commands); }

void start_level()
{
    if (scene_depth() == 0)
        scene_push(scene_new(game_layer_new()));
    hud_show_area(game.area);
    bat_change_size(BAT_NORMAL, 0, true);
    bricks_spawn_level(game_clock.now);
    items_preload();
    shields_clear_all();
    lasers_clear_all();
    items_clear_all();
    events_clear();
    level_stats_reset();
    shown_score = game.score;
    score_box_refresh(&real_clock);
    lives_refresh();
    qnet_level_start();
    balls_reset();
    game.game_running = 1;
    game.ball_in_play = 0;
    game_clock_resume();
    // The steps of the level fall every 10 ms from its start, however often
    // the game is updated.
    phys_clock_reset();
    phys_advance(game_clock.now, nullptr);
    loop = PlayLoop{};
    loop.last_play_ms = game_clock.now;
    bat_arise();
    start_area_music();
}

bool level_complete() { return bricks_breakable_left() == 0 && !items_any_alive(); }

bool lightning_due()
{
    if (game.area > LIGHTNING_LAST_AREA || game.last_brick_hit_ms == 0 || balls_alive() == 0)
        return false;
    int left = bricks_breakable_left();
    return left > 0 && left <= LIGHTNING_BRICKS_LEFT &&
           game_clock.now - game.last_brick_hit_ms > LIGHTNING_QUIET_MS;
}

void start_area_music() { play_music(movie_instance(require_movie_f(AREA_MUSIC_FORMAT, unsigned(game.area)))); }

void show_ready_go()
{
    fps_quick_count = int16_t(fps_quick_count + READY_GO_QUICK_MEASURES);
    ready_go_showing = 1;
    dialog_push(layer_new_with(nullptr, nullptr, nullptr, ready_go_reports,
                               movie_instance(require_movie(READY_GO_MOVIE))));
}

void lives_add_one()
{
    if (game.lives < GAME_LIVES_MAX)
        ++game.lives;
    lives_refresh();
}

void game_loop_reset()
{
    loop = PlayLoop{};
    paused = 0;
    ready_go_showing = 0;
}

// The play scene's callbacks ----------------------------------------------------------

void game_update(Layer*, MovieClock* clock)
{
    // 1. Playing time: the game clock's advance since the last update.
    uint32_t now = game_clock.now;
    if (!paused && game.game_running) {
        uint32_t d = now - loop.last_play_ms;
        game.game_time_ms += d;
        game.level_time_ms += d;
    }
    loop.last_play_ms = now;

    // 2, 3. The physics steps due, each followed by its events and the
    // balls' per-step rules.
    if (!(game_clock.flags & CLOCK_PAUSED)) {
        // The last update moved the bricks to its own time; the steps start
        // from where they were when the last step ended.
        bricks_step(phys_step_ms());
        phys_advance(now, after_step);
    }

    // 4. On the game clock.
    bat_update(&game_clock);
    balls_update(&game_clock);
    lasers_update(&game_clock);
    items_update(&game_clock);
    bricks_update(&game_clock);
    score_counter_update(&game_clock);
    shields_update(&game_clock);

    // 5. On the real-time clock.
    hud_update(clock);
    qnet_frame(clock);
    movie_list_update(movie_fx_list(), clock);
    movie_list_update(movie_blocking_list(), clock);
    engine_reap();

    // 6. The end checks, first match only.
    if (game.game_running && game.ball_in_play && level_complete() && no_dialog()) {
        level_won();
    } else if (game.game_running && game.ball_in_play && balls_alive() == 0) {
        play_sound_movie("Audio-LoseBall");
        bat_explode();
        game.ball_in_play = 0;
    } else if (game.game_running && game.ball_in_play && no_dialog() && !game.lightning_sent && lightning_due()) {
        game.lightning_sent = 1;
        specials_drop_lightning(LIGHTNING_X + game_rand_float(LIGHTNING_SPAN), LIGHTNING_Y);
    }
}

void game_draw(Layer*, Surface* target)
{
    if (!target || !target->pixels)
        return;
    hud_draw(target);
    balls_draw(target);
    bat_draw(target);
    bricks_draw(target);
    lasers_draw(target);
    items_draw(target);
    shields_draw(target);
    score_box_draw(target);
    qnet_draw(target);
    movie_list_draw(movie_fx_list(), target);
    movie_list_draw(movie_blocking_list(), target);
}

void game_input(Layer*, const SDL_Event* ev)
{
    if (paused) {
        if (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_p)
            paused = 0;
        return;
    }
    if (ev->type == SDL_QUIT) {
        game_methods->request_quit();
        return;
    }
    if (!engine_is_idle())
        return;
    if (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_p) {
        if (ev->key.keysym.mod & KMOD_SHIFT)
            game_clock_resume();
        else
            game_clock_pause();
    } else if (ev->type == SDL_MOUSEBUTTONDOWN && game.ball_in_play && no_dialog()) {
        balls_release();
        if (game.bat_size == BAT_LASER)
            bat_fire();
    }
}

void game_commands(Layer* self, dyn_array* reports)
{
    game_calls_run(reports);
    layer_dispatch_reports(self, reports, PLAY_COMMANDS, true);
}
