#include "screens/instructions.h"

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "scene.h"

namespace {

void instructions_event(Layer*, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        scene_pop();
}

bool close_instructions(Layer*, const MovieReportRecord*)
{
    scene_pop();
    return true;
}

constexpr LayerCommand INSTRUCTIONS_COMMANDS[] = {
    {"continue", close_instructions},
};

void instructions_reports(Layer* self, dyn_array* reports)
{
    layer_dispatch_reports(self, reports, INSTRUCTIONS_COMMANDS, false);
}

}  // namespace

void show_instructions()
{
    Movie* m = movie_instance(require_movie(INSTRUCTIONS_MOVIE));
    scene_push(scene_new(layer_new_with(instructions_event, nullptr, nullptr, instructions_reports, m)));
}
