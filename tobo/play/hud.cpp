/*
 * Keeps the play screen's surrounding movies: a frame movie made once and kept, an area picture
 * replaced on each hud_show_area, and one life icon per shown life in life_icons. hud_update and
 * hud_draw handle them in the same order, background first. hud_free releases all of them and
 * empties the state, so the next hud_show_area makes the frame again.
 */
#include "play/hud.h"

#include <algorithm>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "play/game_state.h"
#include "play/level.h"
#include "screens/menu.h"

dyn_array life_icons;

namespace {

struct Hud {
    Movie* background = nullptr;  // kept for the run
    Movie* area = nullptr;        // the current area's picture
};
Hud hud;

}  // namespace

void hud_show_area(unsigned area)
{
    if (!hud.background) {
        hud.background = movie_instance(require_movie(BACKGROUND_MOVIE));
        movie_start(hud.background, &real_clock);
    }
    movie_free(hud.area);
    // area % LEVEL_AREAS wraps area numbers past the last picture back to the first.
    hud.area = movie_instance(require_movie_f(AREA_MOVIE_FORMAT, area % LEVEL_AREAS));
    movie_start(hud.area, &real_clock);
}

void lives_refresh()
{
    movie_list_free(&life_icons);
    // Example: 7 lives shows LIFE_ICONS_SHOWN (5) icons, 0 lives none; the old icons are freed
    // first, so repeated calls do not stack.
    uint32_t shown = std::min<uint32_t>(game.lives, LIFE_ICONS_SHOWN);
    for (uint32_t i = 0; i < shown; ++i) {
        Movie* m = movie_instance(require_movie(LIVES_MOVIE));
        m->pos0.x += LIFE_ICON_SPACING * float(i);
        m->pos = m->pos0;
        movie_start(m, &game_clock);
        dyn_array_push(&life_icons, m);
    }
}

void ingame_buttons_enable(bool on)
{
    for (const char* name : INGAME_BUTTONS)
        if (auto* b = movie_if<MovieMouseAction>(screen_element(hud.background, name)))
            b->variant = on ? 0 : 1;
}

Movie* hud_background() { return hud.background; }

void hud_update(MovieClock* clock)
{
    if (hud.background)
        movie_update(hud.background, clock);
    if (hud.area)
        movie_update(hud.area, clock);
    movie_list_update(&life_icons, clock);
}

void hud_draw(Surface* target)
{
    if (hud.background)
        movie_draw(hud.background, target);
    if (hud.area)
        movie_draw(hud.area, target);
    movie_list_draw(&life_icons, target);
}

void hud_free()
{
    movie_free(hud.background);
    movie_free(hud.area);
    hud = Hud{};
    movie_list_free(&life_icons);
}
