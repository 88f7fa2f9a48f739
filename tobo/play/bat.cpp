/*
 * Keeps one record per bat form, each with a static collision box, and treats the one picked by
 * game.bat_size as the bat. Only that box is ever put into phys_space, and only after a form
 * change finishes. bat_change_size queues a transition movie whose last element calls
 * bat_finish_size_change. The bat_changing flag, cleared by finish and by bat_remove, makes a
 * second change wait unless it is forced.
 */
#include "play/bat.h"

#include <algorithm>
#include <cmath>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "play/ball.h"
#include "play/calls.h"
#include "play/game_state.h"
#include "play/lasers.h"
#include "play/phys.h"

bat bats[BAT_FORMS];
int bat_changing = 0;

namespace {

// Box lengths and the widths the ball rules use, per form.
constexpr float BOX_LENGTH[BAT_FORMS] = {95, 134, 95};
constexpr int BALL_WIDTH[BAT_FORMS] = {94, 134, 94};

// The modulo keeps an out-of-range game.bat_size inside the array, so a size of 4 picks form 1.
bat& current() { return bats[game.bat_size % BAT_FORMS]; }

// A null geom counts as absent, so callers need not check for null first.
bool in_space(dGeomID g) { return g && dGeomGetSpace(g) != nullptr; }

void take_out(dGeomID g)
{
    if (in_space(g))
        dSpaceRemove(dGeomGetSpace(g), g);
}

void put_in(dGeomID g)
{
    // Adds the geom only when it has no space, so calling this twice never inserts it twice.
    if (g && !in_space(g))
        dSpaceAdd(phys_space, g);
}

void free_picture(bat& b)
{
    movie_free(b.movie);
    b.movie = nullptr;
}

// A new instance of the bat picture "Bat_<form>_<gun>".
Movie* picture(unsigned form, unsigned gun) { return movie_instance(require_movie_f("Bat_%u_%u", form, gun)); }

}  // namespace

float bat_box_length(unsigned form) { return BOX_LENGTH[form % BAT_FORMS]; }

int bat_ball_width(unsigned form) { return BALL_WIDTH[form % BAT_FORMS]; }

void bats_create()
{
    bats_destroy();
    for (unsigned form = 0; form < BAT_FORMS; ++form) {
        bat& b = bats[form];
        b.index = form;
        b.geom = phys_box_geom(phys_world, phys_space, BOX_LENGTH[form], BAT_HEIGHT, BAT_DEPTH);
        phys_set_position(b.geom, BAT_START_X, BAT_Y);
        phys_set_class(b.geom, KIND_BAT);
        dGeomSetData(b.geom, &b);
        // The boxes are built inside the space and then taken straight out, so no bat collides
        // until bat_finish_size_change puts the current box in.
        take_out(b.geom);
    }
    bat_changing = 0;
}

void bats_destroy()
{
    for (bat& b : bats) {
        free_picture(b);
        if (b.geom)
            phys_destroy(phys_world, phys_space, b.geom);
        // bats_create calls this first, so creating the bats again frees the earlier boxes and
        // pictures.
        b = bat{};
    }
    bat_changing = 0;
}

Vec2 bat_position()
{
    dGeomID g = current().geom;
    return g ? phys_get_position(g) : Vec2{};
}

bool bat_present() { return in_space(current().geom); }

void bat_follow_mouse(const MovieClock* clock)
{
    bat& b = current();
    if (!b.geom)
        return;
    Vec2 p = phys_get_position(b.geom);
    // The bat does not move while the pointer is within GEOM_EPSILON of the box centre.
    if (std::fabs(clock->vmouse_x - p.x) <= GEOM_EPSILON)
        return;
    float half = BOX_LENGTH[b.index] / 2;
    // For a 95-long box the centre stays between WALL_LEFT_X + 47.5 and WALL_RIGHT_X - 47.5.
    float x = std::clamp(clock->vmouse_x, half + float(WALL_LEFT_X), float(WALL_RIGHT_X) - half);
    phys_set_position(b.geom, x, p.y);
    if (b.movie)
        b.movie->pos0 = b.movie->pos = {x, p.y};
}

void bat_update(MovieClock* clock)
{
    if (!(game_clock.flags & CLOCK_PAUSED))
        bat_follow_mouse(clock);
    if (Movie* m = current().movie)
        movie_update(m, clock);
}

void bat_draw(Surface* target)
{
    if (Movie* m = current().movie)
        movie_draw(m, target);
}

void bat_set_movie(Movie* m)
{
    bat& b = current();
    free_picture(b);
    b.movie = m;
    // m must not be null; with no box, bat_position yields the zero vector.
    m->pos0 = m->pos = bat_position();
    m->flags |= MOVIE_ACTION_CLOCK;
    movie_start(m, &game_clock);
}

void bat_change_size(unsigned form, unsigned gun, bool force)
{
    if (bat_changing && !force)
        return;
    bat_changing = 1;
    unsigned from = game.bat_size;
    if (form == from || force) {
        bat_finish_size_change(form, gun);
        return;
    }
    if (from != BAT_LASER && form == BAT_LASER)
        game.laser_level = 0;
    Movie* seq = movie_new_sequence(0, 0, 0, nullptr);
    if (from != BAT_NORMAL)
        movie_add_child(seq, movie_instance(require_movie_f("Bat_%u_to_0", from)));
    if (form != BAT_NORMAL)
        movie_add_child(seq, movie_instance(require_movie_f("Bat_0_to_%u", form)));
    movie_add_child(seq, game_call_element(GameCall::bat_finish_size_change, form, 0));
    bat_set_movie(seq);
}

void bat_finish_size_change(unsigned form, unsigned gun)
{
    // A change cut short by bat_remove clears the flag, so a late call from its sequence does
    // nothing.
    if (!bat_changing)
        return;
    bat& old = current();
    // Read before bat_size changes, because bat_position reads the current form's box.
    Vec2 p = bat_position();
    take_out(old.geom);
    game.bat_size = uint8_t(form % BAT_FORMS);
    bat& now = current();
    // The old record still holds the transition sequence; for the same form, bat_set_movie frees
    // it instead.
    if (&old != &now)
        free_picture(old);  // the finished transition
    put_in(now.geom);
    phys_set_position(now.geom, p.x, BAT_Y);
    bat_set_movie(picture(game.bat_size, gun));
    bat_follow_mouse(&real_clock);
    bat_changing = 0;
}

void bat_remove()
{
    bat& b = current();
    free_picture(b);
    take_out(b.geom);
    bat_changing = 0;
}

void bat_explode()
{
    // Read before bat_remove; the box still exists after removal, it is just out of the space.
    Vec2 p = bat_position();
    bat_remove();
    Movie* m = movie_instance(require_movie_f("Bat_Explode_%u", unsigned(game.bat_size)));
    m->pos0 = m->pos = p;
    movie_play_blocking(m);
}

void bat_arise()
{
    bat_remove();
    balls_free_all();
    movie_play_blocking(movie_instance(require_movie("Bat_Arise")));
}

void bat_fire()
{
    if (game.bat_size != BAT_LASER || bat_changing)
        return;
    Vec2 p = bat_position();
    // A result of zero means no gun fired, so the picture stays as it is.
    int guns = lasers_fire(p.x, p.y, game_clock.now);
    if (guns)
        bat_set_movie(picture(BAT_LASER, unsigned(guns)));
}
