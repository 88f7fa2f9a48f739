/*
 * Carries game callbacks inside movie reports, whose fields are only 32-bit numbers.
 * game_call_element builds a report whose first number indexes GAME_CALLS. game_calls_run, called
 * from the report handlers, runs that entry with the other three numbers.
 */
#include "play/calls.h"

#include "kvx_movie_play.h"
#include "movie.h"
#include "play/bat.h"

namespace {

using CallFn = void (*)(uint32_t a, uint32_t b, uint32_t c);

void call_bat_finish_size_change(uint32_t form, uint32_t gun, uint32_t)
{
    bat_finish_size_change(form, gun);
}

// Indexed by GameCall.
constexpr CallFn GAME_CALLS[] = {
    nullptr,
    call_bat_finish_size_change,
};
static_assert(sizeof GAME_CALLS / sizeof GAME_CALLS[0] == GAME_CALL_COUNT, "one callback per GameCall");

}  // namespace

Movie* game_call_element(GameCall call, uint32_t a, uint32_t b, uint32_t c)
{
    return movie_new_report(uint32_t(call), a, b, c);
}

int game_calls_run(dyn_array* reports)
{
    int run = 0;
    for (uint32_t i = 0; i < reports->count; ++i) {
        MovieReportRecord* r = movie_report_at(reports, i);
        uint32_t index = r->args[0];
        if (r->text || index == 0)
            continue;
        // Cleared before the bounds check, so an index outside the table is also dropped for every
        // later layer instead of being rechecked.
        r->args[0] = 0;  // done, whichever layer sees it next
        if (index >= GAME_CALL_COUNT)
            continue;
        GAME_CALLS[index](r->args[1], r->args[2], r->args[3]);
        ++run;
    }
    return run;
}
