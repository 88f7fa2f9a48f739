#include "screens/instructions.h"

#include <cstring>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "scene.h"

namespace {

void instructions_event(const SDL_Event* ev)
{
    if (is_quit_event(ev))
        scene_pop();
}

void instructions_reports(dyn_array* reports)
{
    for (uint32_t i = 0; i < reports->count; ++i) {
        const char* text = movie_report_at(reports, i)->text;
        if (text && !std::strcmp(text, "continue")) {
            scene_pop();
            return;
        }
    }
}

}  // namespace

void show_instructions()
{
    Movie* m = movie_instance(require_movie(INSTRUCTIONS_MOVIE));
    scene_push(scene_new(layer_new_with(instructions_event, nullptr, nullptr, instructions_reports, m)));
}
