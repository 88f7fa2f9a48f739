#include "screens/attract.h"

#include <cmath>
#include <cstring>

#include "hash.h"
#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_video.h"
#include "movie.h"
#include "scene.h"

#include "files/prefs.h"
#include "files/save.h"
#include "play/ball.h"
#include "play/bat.h"
#include "play/bot.h"
#include "play/game.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/level.h"
#include "play/tobo-brick.h"
#include "play/tobo-specials.h"
#include "screens/menu.h"

namespace {

constexpr uint8_t DEMO_LIVES = 9;
constexpr float POINTER_SLACK = 2;   // pointer jitter (px) that is not input
constexpr const char* DEMO_SKILL = "good";

// The attract state for the run.
struct Attract {
    bool running = false;
    uint32_t idle_since_ms = 0;   // real_clock time of the last input on the menu
    bool idle_started = false;
    uint32_t menu_stack_changes = 0;   // scene_stack_changes() at the menu's last update
    int next_level = 0;           // index into the campaign of the next demo level
    uint32_t level_started_ms = 0;
    career_record career_kept;    // the player's career while the demo runs
    float pointer_x = 0, pointer_y = 0;   // the real pointer (display px) at the start
    int cursor = SDL_ENABLE;              // the pointer's visibility before the demo
    bool restarting = false;              // one demo level gives way to the next
    Layer* play = nullptr;                // the demo scene's play layer (the scene owns it)
};
Attract at;

// The demo's play layer: the base of the scene below the attract panel.
Layer* demo_layer() { return at.running ? at.play : nullptr; }

// The next level the archive has, from the attract's place in the campaign.
bool next_demo_level(unsigned* area, unsigned* level)
{
    for (int i = 0; i < LEVEL_AREAS * LEVEL_LEVELS; ++i) {
        int k = (at.next_level + i) % (LEVEL_AREAS * LEVEL_LEVELS);
        if (level_table[k / LEVEL_LEVELS][k % LEVEL_LEVELS].flags & LEVEL_LOADED) {
            *area = unsigned(k / LEVEL_LEVELS);
            *level = unsigned(k % LEVEL_LEVELS);
            at.next_level = k + 1;
            return true;
        }
    }
    return false;
}

// Frees everything the demo's game holds (the scenes aside).
void free_demo_game()
{
    game_field_free();
    game_state_reset();
    game_loop_reset();
    career = at.career_kept;
}

// Back on the menu: the pointer, the menu's music, a new minute to wait.
void leave_demo()
{
    // The press that ended the demo is no click on the menu.
    real_clock.button = game_clock.button = 0;
    SDL_ShowCursor(at.cursor == SDL_DISABLE ? SDL_DISABLE : SDL_ENABLE);
    play_music(movie_instance(require_movie(MENU_MUSIC_MOVIE)));
    at.idle_since_ms = real_clock.now;
}

// The input that ends the demo: a key, a button, or the pointer moved
// (not the game's own warp of it to a new bat's place).
bool is_player_input(const SDL_Event* ev)
{
    switch (ev->type) {
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
        return true;
    case SDL_MOUSEMOTION: {
        Vec2 warp = virtual_to_screen(BAT_START_X, BAT_Y);
        if (std::fabs(ev->motion.x - warp.x) < 1 && std::fabs(ev->motion.y - warp.y) < 1)
            return false;
        return std::fabs(ev->motion.x - at.pointer_x) > POINTER_SLACK ||
               std::fabs(ev->motion.y - at.pointer_y) > POINTER_SLACK;
    }
    default:
        return false;
    }
}

void attract_event(Layer*, const SDL_Event* ev)
{
    if (is_quit_event(ev)) {
        game_methods->request_quit();
        return;
    }
    if (is_player_input(ev))
        attract_stop();
}

// Starts the demo's next level on the demo scene.
bool begin_level()
{
    unsigned area, level;
    if (!next_demo_level(&area, &level))
        return false;
    uint32_t seed = game_random_fresh_seed();
    game_new(seed);
    game_loop_reset();
    game.area = uint8_t(area);
    game.level = uint8_t(level);
    game.lives = DEMO_LIVES;
    start_level();
    // A demo is no game: no scorecards, no game over, no save, no lightning.
    game.game_running = 0;
    BotSkill skill;
    bot_skill_named(DEMO_SKILL, &skill);
    bot_reset(seed, skill);
    at.level_started_ms = real_clock.now;
    return true;
}

// The demo's update: the bot's hand, then the play scene's own update.
void attract_update(Layer*, MovieClock* clock)
{
    Layer* play = demo_layer();
    if (!play)
        return;
    HeadlessInput in = bot_decide(game_clock.now);
    Vec2 s = virtual_to_screen(float(in.bat_x), BAT_Y);
    game_clock.mouse_x = s.x;
    game_clock.vmouse_x = float(in.bat_x);
    if (in.click) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = SDL_PRESSED;
        game_input(play, &ev);
    }
    game_update(play, clock);
    // What the demo caught is not the player's.
    career = at.career_kept;
    game.lives = DEMO_LIVES;

    bool lost = game.ball_in_play && balls_alive() == 0;
    bool cleared = bricks_breakable_left() == 0 && !items_any_alive();
    if (lost || cleared || real_clock.now - at.level_started_ms >= ATTRACT_LEVEL_MS) {
        // The next demo level on a fresh field.
        scene_pop();
        scene_pop();
        free_demo_game();
        at.running = false;
        at.restarting = true;
        bool next = attract_start();
        at.restarting = false;
        if (!next)
            leave_demo();
    }
}

// The play scene's commands (the bat's reports, the calls of its movies).
void attract_reports(Layer*, dyn_array* reports)
{
    if (Layer* play = demo_layer())
        game_commands(play, reports);
}

bool attract_movie_exists() { return game_methods->find_movie(ATTRACT_MOVIE) != nullptr; }


}  // namespace

bool attract_enabled()
{
    auto* v = static_cast<const char*>(hash_get(&prefs_table, PREF_ATTRACT, int32_t(std::strlen(PREF_ATTRACT) + 1)));
    return !(v && std::strcmp(v, "0") == 0);
}

bool attract_menu_update(const MovieClock* clock)
{
    // Something covered the menu since its last update (a game, a panel),
    // it is a new menu, or a dialog is over it: the minute starts now.  How
    // long ago the last update was says nothing: a busy machine or a window
    // without focus updates the menu seldom, and that is no input.
    uint32_t changes = scene_stack_changes();
    if (!at.idle_started || changes != at.menu_stack_changes || scene_dialog_count() > 0) {
        at.idle_started = true;
        at.idle_since_ms = clock->now;
    }
    at.menu_stack_changes = changes;
    if (at.running || clock->now - at.idle_since_ms < ATTRACT_IDLE_MS)
        return false;
    if (!attract_start()) {
        at.idle_since_ms = clock->now;   // try again after another minute
        return false;
    }
    return true;
}

void attract_note_input(const SDL_Event* ev)
{
    if (ev->type == SDL_KEYDOWN || ev->type == SDL_MOUSEBUTTONDOWN || ev->type == SDL_MOUSEMOTION)
        at.idle_since_ms = real_clock.now;
}

bool attract_start()
{
    if (at.running || !attract_enabled() || game.game_running || !attract_movie_exists())
        return false;
    at.career_kept = career;
    at.pointer_x = real_clock.mouse_x;
    at.pointer_y = real_clock.mouse_y;
    at.play = game_layer_new();
    scene_push(scene_new(at.play));
    if (!begin_level()) {
        scene_pop();
        free_demo_game();
        return false;
    }
    Scene* panel = scene_new(layer_new_with(attract_event, attract_update, nullptr, attract_reports,
                                            movie_instance(require_movie(ATTRACT_MOVIE))));
    panel->over_below = true;
    scene_push(panel);
    if (!at.restarting)
        at.cursor = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_DISABLE);
    at.running = true;
    return true;
}

void attract_stop()
{
    if (!at.running)
        return;
    at.running = false;
    // The attract panel and the demo's scene; the menu is on top again.
    scene_pop();
    scene_pop();
    free_demo_game();
    leave_demo();
}

bool attract_running() { return at.running; }

void attract_reset() { at = Attract{}; }
