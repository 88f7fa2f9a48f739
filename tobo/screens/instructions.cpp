/*
 * Shows the "Instructions" movie as a panel; "continue" or a quit event closes it through
 * panel_close with "Instructions_Out", and the panel-closed report finishes it.
 */
#include "screens/instructions.h"

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "scene.h"

#include "screens/panel.h"

namespace {

void instructions_event(Layer* self, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        panel_close(self, INSTRUCTIONS_OUT_MOVIE);
}

// Quit and "continue" take the same path, so both play the out movie before the panel goes.
bool close_instructions(Layer* self, const MovieReportRecord*) { return panel_close(self, INSTRUCTIONS_OUT_MOVIE); }

constexpr LayerCommand INSTRUCTIONS_COMMANDS[] = {
    {"continue", close_instructions},
    {PANEL_CLOSED_COMMAND, panel_closed},
};

void instructions_reports(Layer* self, dyn_array* reports)
{
    layer_dispatch_reports(self, reports, INSTRUCTIONS_COMMANDS, false);
}

}  // namespace

void show_instructions()
{
    Movie* m = movie_instance(require_movie(INSTRUCTIONS_MOVIE));
    panel_push(layer_new_with(instructions_event, nullptr, nullptr, instructions_reports, m));
}
