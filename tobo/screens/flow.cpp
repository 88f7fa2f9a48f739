/*
 * Runs the game's flow around the menus: after the splash the saved game decides between the
 * resume prompt and the main menu, and losing the window focus may open the pause panel. The
 * resume prompt is its own scene over the "Resume_Game" movie: "yes" pops it and opens the map on
 * the saved game, while "no" or a quit event pops it, clears the field and the game state, and
 * opens the main menu. Both hooks call the engine's next handler before their own step.
 */
#include "screens/flow.h"

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "movie.h"
#include "scene.h"

#include "files/save.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/tobo-brick.h"
#include "screens/map.h"
#include "screens/menu.h"
#include "screens/panels.h"
#include "tobo.h"

namespace {

bool resume_yes(Layer*, const MovieReportRecord*)
{
    // The prompt's scene goes first, so the map's scene lands where the prompt was.
    scene_pop();
    open_map();
    return true;
}

// The saved game is forgotten (the file goes at the next save point); the
// career stays.
void resume_no()
{
    scene_pop();
    // The field and the game state are emptied before the menu opens, so no saved level remains
    // behind it.
    bricks_clear_all();
    game_state_reset();
    show_main_menu();
}

bool cmd_no(Layer*, const MovieReportRecord*)
{
    resume_no();
    return true;
}

constexpr LayerCommand RESUME_COMMANDS[] = {
    {"yes", resume_yes},
    {"no", cmd_no},
};

void resume_event(Layer*, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        resume_no();
}

void resume_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, RESUME_COMMANDS, true); }

}  // namespace

void show_resume_prompt()
{
    Movie* m = movie_instance(require_movie(RESUME_MOVIE));
    scene_push(scene_new(layer_new_with(resume_event, nullptr, nullptr, resume_reports, m)));
}

void flow_start()
{
    if (game_load_all())
        show_resume_prompt();
    else
        show_main_menu();
}

void flow_splash_done()
{
    tobo_methods.next->splash_done();
    flow_start();
}

bool flow_focus_lost()
{
    // A scene depth of 1 means only the play scene is on the stack. Every condition must hold, or
    // the focus loss changes nothing.
    if (!(game.ball_in_play && scene_dialog_count() == 0 && game.game_running && !paused && scene_depth() == 1))
        return false;
    show_pause();
    return true;
}

void flow_focus_changed(int lost)
{
    tobo_methods.next->focus_changed(lost);
    if (lost)
        flow_focus_lost();
}

// With depth 2 or more, something lies over the play scene; a cleared field (0 breakable bricks)
// does not count as live.
bool play_field_live() { return scene_depth() >= 2 && bricks_breakable_left() > 0; }
