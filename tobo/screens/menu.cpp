#include "screens/menu.h"

#include <cstring>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "scene.h"

#include "screens/highscores_screen.h"
#include "screens/instructions.h"
#include "screens/options.h"
#include "tobo.h"

const char* menu_site_command = "quillogames.com";
int game_running = 0;

namespace {

// A menu command: runs it and tells whether the scene stack changed (the
// report handler must then return at once).
struct MenuCommand {
    const char* name;
    bool (*run)();
};

bool cmd_quit()
{
    scene_pop();
    game_methods->request_quit();
    return true;
}

bool cmd_options()
{
    show_options();
    return true;
}

bool cmd_highscores()
{
    show_high_scores();
    return true;
}

bool cmd_instructions()
{
    show_instructions();
    return true;
}

bool cmd_check_for_updates()
{
    game_methods->open_web_page("checkup");
    return false;
}

bool cmd_site()
{
    game_methods->open_web_page("home");
    return false;
}

constexpr MenuCommand MENU_COMMANDS[] = {
    {"quit", cmd_quit},
    {"options", cmd_options},
    {"highscores", cmd_highscores},
    {"instructions", cmd_instructions},
    {"check_for_updates", cmd_check_for_updates},
};

void menu_event(const SDL_Event* ev)
{
    if (is_quit_event(ev))
        game_methods->request_quit();
}

void menu_reports(dyn_array* reports)
{
    for (uint32_t i = 0; i < reports->count; ++i) {
        const char* text = movie_report_at(reports, i)->text;
        if (!text)
            continue;
        bool changed = false;
        bool known = false;
        for (const MenuCommand& c : MENU_COMMANDS) {
            if (!std::strcmp(text, c.name)) {
                known = true;
                changed = c.run();
                break;
            }
        }
        if (!known && menu_site_command && !std::strcmp(text, menu_site_command)) {
            known = true;
            changed = cmd_site();
        }
        if (!known)
            warning_log("Received unrecognized command \"%s\"", text);
        if (changed)
            return;
    }
}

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
        b->variant = game_running ? 1 : 0;
    scene_push(scene_new(layer_new_with(menu_event, nullptr, nullptr, menu_reports, menu)));
    play_music(movie_instance(require_movie(MENU_MUSIC_MOVIE)));
}

void menu_splash_done()
{
    tobo_methods.next->splash_done();
    show_main_menu();
}

void end_game_to_menu()
{
    scene_pop();
    show_main_menu();
}
