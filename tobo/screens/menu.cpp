#include "screens/menu.h"

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "scene.h"

#include "play/game.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/tobo-brick.h"
#include "screens/attract.h"
#include "screens/flow.h"
#include "screens/highscores_screen.h"
#include "screens/map.h"
#include "screens/instructions.h"
#include "screens/options.h"
#include "screens/web_notice.h"
#include "tobo.h"

namespace {

// Frames a second of the main menu while the player leaves it alone: its
// slowest-changing motion needs no more (scene.h, calm_frame_rate).
constexpr int16_t MENU_CALM_FRAME_RATE = 20;

// A fresh game from area 0, level 0 (the career stays as it is).
bool cmd_newgame(Layer*, const MovieReportRecord*)
{
    game_new(game_random_fresh_seed());
    scene_pop();
    open_map();
    return true;
}

// Back to the game under the menu: its music, and the prompt that resumes it.
// Without a level in play below (a game resumed from its save, or the map
// left after a walk) the map opens instead of an empty or finished field.
bool cmd_backtogame(Layer*, const MovieReportRecord*)
{
    bool live = play_field_live();
    scene_pop();
    if (!live) {
        open_map();
        return true;
    }
    start_area_music();
    show_ready_go();
    return true;
}

bool cmd_quit(Layer*, const MovieReportRecord*)
{
    scene_pop();
    game_methods->request_quit();
    return true;
}

bool cmd_options(Layer*, const MovieReportRecord*)
{
    show_options();
    return true;
}

bool cmd_highscores(Layer*, const MovieReportRecord*)
{
    show_high_scores();
    return true;
}

bool cmd_instructions(Layer*, const MovieReportRecord*)
{
    show_instructions();
    return true;
}

bool cmd_check_for_updates(Layer*, const MovieReportRecord*)
{
    game_methods->open_web_page("checkup");
    web_notice_watch();
    return false;
}

bool cmd_site(Layer*, const MovieReportRecord*)
{
    game_methods->open_web_page("home");
    web_notice_watch();
    return false;
}

constexpr LayerCommand MENU_COMMANDS[] = {
    {"newgame", cmd_newgame},
    {"backtogame", cmd_backtogame},
    {"quit", cmd_quit},
    {"options", cmd_options},
    {"highscores", cmd_highscores},
    {"instructions", cmd_instructions},
    {"check_for_updates", cmd_check_for_updates},
    {MENU_SITE_COMMAND, cmd_site},
};

void menu_event(Layer*, const SDL_Event* ev)
{
    attract_note_input(ev);
    if (is_quit_event(ev))
        game_methods->request_quit();
}

// A web page the menu handed to the browser may turn out not to open; a
// menu left alone for a minute shows the demo.
void menu_update(Layer*, MovieClock* clock)
{
    web_notice_poll();
    attract_menu_update(clock);
}

void menu_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, MENU_COMMANDS, true); }

}  // namespace

Movie* screen_element(Movie* root, const char* name)
{
    if (Movie* m = movie_find_by_name(root, name))
        return m;
    Movie* t = game_methods->find_movie(name);
    if (t && (t->flags & MOVIE_MONAD))
        return movie_instance(t);
    return nullptr;
}

void play_sound_movie(const char* name)
{
    Movie* m = movie_play_by_name(name);
    if (movie_is_done(m))
        movie_free(m);
    else
        dyn_array_add(movie_forked_list(), m);
}

void play_music(Movie* m)
{
    if (!m)
        return;
    movie_start(m, &real_clock);
    if (movie_is_done(m))
        movie_free(m);
    else
        dyn_array_add(movie_forked_list(), m);
}

void show_main_menu()
{
    Movie* menu = movie_instance(require_movie(MAIN_MENU_MOVIE));
    if (auto* b = movie_if<MovieMouseAction>(screen_element(menu, MAIN_MENU_NEWGAME_BUTTON)))
        b->variant = game.game_running ? 1 : 0;
    Scene* scene = scene_new(layer_new_with(menu_event, menu_update, nullptr, menu_reports, menu));
    // Left alone, the menu only drifts its clouds, bobs its title and
    // twinkles (none faster than 25 pixels a second): fewer frames show it
    // just as well.
    scene->calm_frame_rate = MENU_CALM_FRAME_RATE;
    scene_push(scene);
    play_music(movie_instance(require_movie(MENU_MUSIC_MOVIE)));
}

void end_game_to_menu()
{
    bricks_clear_all();
    game_state_reset();
    scene_pop();
    show_main_menu();
}
