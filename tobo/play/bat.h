// The bat: the player's paddle on the line y = 547.
//
// It follows the mouse horizontally within the walls, has three forms
// (0 normal, 1 extended, 2 laser) that change through short transition
// movies, explodes when the last ball is lost and rises again for a new
// life.  Each form is a static collision box that the game moves by hand;
// the physics never moves it.  Only the current form's box (game.bat_size)
// is in the space while a bat is on screen; between an explosion and the
// next arise none is, so balls and items pass the bat line.
//
// A form change builds one sequence: the old form's way back to normal
// ("Bat_%u_to_0"), the way out to the new form ("Bat_0_to_%u"), then a call
// element that runs bat_finish_size_change (play/calls.h).  While it runs the
// old box stays and collides as before.
//
// Lifetime: the three records and their boxes are made once at start-up
// (bats_create) and live for the run; each record owns its current movie.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "geom.h"

struct Movie;
struct MovieClock;
struct Surface;

constexpr float BAT_Y = 547;
constexpr float BAT_START_X = 300;
constexpr float BAT_HEIGHT = 24;
constexpr float BAT_DEPTH = 500;   // z length of the boxes
constexpr int BAT_FORMS = 3;
constexpr unsigned BAT_NORMAL = 0, BAT_EXTENDED = 1, BAT_LASER = 2;

struct bat {
    uint32_t kind = 2;        // KIND_BAT; first field: geoms point here
    uint32_t index = 0;       // the form
    Movie* movie = nullptr;   // the picture or the running transition, on the game clock
    dGeomID geom = nullptr;   // static box
};

// The three forms, indexed by form.
extern bat bats[BAT_FORMS];
// Set while a form change is under way.
extern int bat_changing;

// The length of a form's box (95 or 134) and the width the ball rules use
// (94 or 134).
float bat_box_length(unsigned form);
int bat_ball_width(unsigned form);

// Start-up (after the physics world): the three boxes, out of the space.
void bats_create();
// Frees the pictures and the boxes (shut-down and tests).
void bats_destroy();
// The centre of the current form's box.
Vec2 bat_position();
// True while the current form's box is in the space (a bat is on screen).
bool bat_present();
// Moves the bat under the clock's mouse x, kept within the walls.
void bat_follow_mouse(const MovieClock* clock);
// Follows the mouse unless the game clock is paused, then advances the
// picture.
void bat_update(MovieClock* clock);
void bat_draw(Surface* target);
// Frees the current form's picture, puts m (taken over) at the bat, marks it
// to run on the game clock and starts it.
void bat_set_movie(Movie* m);
// Starts a change to `form` (gun: the laser bat's picture after firing).
// Ignored while a change is under way unless forced; the same form, or a
// forced change, finishes at once without transition.
void bat_change_size(unsigned form, unsigned gun, bool force);
// The end of a form change (only while one is under way): the new box takes
// the old one's place, the picture "Bat_%u_%u", the bat under the pointer.
void bat_finish_size_change(unsigned form, unsigned gun);
// No bat on screen: frees the picture, takes the box out of the space, ends
// any form change (a new game, and the two below).
void bat_remove();
// The last ball is lost: the bat bursts ("Bat_Explode_%u", a blocking movie
// that reports "bat_explode_done") and leaves the space.
void bat_explode();
// A new life: no bat and no ball while "Bat_Arise" (blocking, reports
// "bat_arise_done") brings the new bat up.
void bat_arise();
// A click with the laser bat: asks the lasers for a shot and shows the guns
// that fired.
void bat_fire();
