// Mouse actions: every button, clickable icon and hot spot.
//
// A mouse-action element is a hit rectangle plus a table of child movies,
// read as rows of five per variant: child `state + 5 * variant` is the
// movie shown in that interaction state.  Each update the element compares
// the clock's virtual mouse position and button with its rectangle, moves
// through the states
//
//   0 idle -> 1 hover -> 2 pressed -> 3 clicked -> (clicked child ends) 1
//   any state but idle -> 4 leaving -> (leaving child ends) 0
//
// and plays the child of the new state.  A click belongs to the element the
// press began on: an element enters the pressed state only when the button
// went down while the pointer was inside it (it stays "armed" while the
// button is held, so leaving and coming back shows it pressed again);
// entering with the button already held is hover, and releasing elsewhere
// fires nothing.  The clicked child normally holds a
// report element, which is how a click becomes a command.  With
// `auto_toggle` a click advances the variant (toggle buttons); game code may
// also set `variant` of a monad button directly.
//
// While the scene stack updates a layer that lies under another one it
// raises the mouse block depth kept here; while the depth is above zero an
// element keeps its state, so only the topmost layer reacts to the pointer.
//
// The keyboard reaches the same buttons: every mouse-action element that
// follows the pointer in an update pass (the mouse block does not hold it)
// is a button of the screen for the keyboard.  Tab and Shift+Tab, Down and
// Up, Right and Left move a focus through them in reading order (rows from
// top to bottom, each from left to right, wrapping round); Enter, the
// keypad's Enter or Space presses the focused button, which then goes
// through pressed and clicked as under the mouse.  The focused button shows
// its hover look and a ring.  Moving the mouse hands control back to the
// pointer (the focus goes); after a focus key, every screen that opens
// focuses its first button.  Escape and all other keys are the screen's.
//
// The movie player calls the movie_mouse_* entry points for the
// mouse-action kind with the element's transform already pushed.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "geom.h"

struct Movie;
struct MovieClock;
struct Surface;

// Interaction states (`state`).
enum MouseState : uint8_t {
    MOUSE_IDLE = 0,
    MOUSE_HOVER = 1,
    MOUSE_PRESSED = 2,
    MOUSE_CLICKED = 3,
    MOUSE_LEAVING = 4,
};
// Children per variant row.
constexpr uint32_t MOUSE_STATES = 5;

// The state m would take now: its rectangle around the top transform
// record's position, tested against the clock's virtual mouse position and
// button, given m's current state and whether its press began inside it
// (armed, or the button went down since m's last update).  m must be a
// mouse-action element.
uint8_t mouse_state_for(Movie* m, const MovieClock* clock);
// Number of variant rows of m (child count / 5).
uint32_t mouse_variant_count(Movie* m);
// The child of m's current state and variant; null when absent.
Movie* mouse_current_child(Movie* m);

// Player entry points (mouse-action kind; m's transform is pushed) -------------------

// Sizes the rectangle from the state images when it is not given, takes
// the current state (a click left over from the last run counts as hover)
// and starts its child.
void movie_mouse_start(Movie* m, MovieClock* clock);
// Follows the mouse until the state settles, switching children, then
// updates the current child.
void movie_mouse_update(Movie* m, MovieClock* clock);
// Draws the child of the current state and variant.
void movie_mouse_draw(Movie* m, Surface* target);

// The mouse block depth ------------------------------------------------------

// Raise / lower the depth around the update of a covered layer.
void mouse_block_raise();
void mouse_block_lower();
// The depth (a signed 16-bit counter, 0 at start).
int16_t mouse_block_depth();
// True while the depth is above zero.
bool mouse_blocked();
// Back to 0 (tests, scene stack reset).
void mouse_block_reset();

// Keyboard focus ---------------------------------------------------------------

// The colour of the focus ring (0xRRGGBBAA) and its distance from the
// button's rectangle, in virtual units.
constexpr uint32_t MOUSE_FOCUS_COLOR = 0xFFB020FF;
constexpr float MOUSE_FOCUS_MARGIN = 4.0f;

// The scene stack calls these around the update of the top scene: the
// buttons of the last pass are forgotten, and afterwards the focus is kept
// only if its button took part (or, in keyboard mode, goes to the first).
void mouse_focus_begin_pass();
void mouse_focus_end_pass();
// Handles a focus key (see the banner) and returns true when the event was
// used; a mouse motion ends keyboard mode and returns false.  Enter and
// Space are used only while a button has the focus, Left and Right not
// while the focused button is `adjustable`.
bool mouse_focus_key(const SDL_Event* event);
// The focused element (a mouse-action instance), or null.
Movie* mouse_focused();
// Gives the focus to m (a button of the last pass) or takes it away (null).
void mouse_focus_set(Movie* m);
// The buttons of the last pass in focus order, and their count.
uint32_t mouse_focus_count();
Movie* mouse_focus_button(uint32_t i);
// The rectangle (virtual units) button i took up in the last pass; empty
// when there is no such button.  Window tests click its centre.
Rect mouse_focus_button_rect(uint32_t i);
// Forgets m: called when a mouse-action element is freed.
void mouse_focus_forget(Movie* m);
// Forgets every button and the focus and ends keyboard mode (stack
// changes, tests).
void mouse_focus_reset();
