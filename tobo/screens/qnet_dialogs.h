// The online board's dialogs: the player's name, their place, connecting,
// and the welcome or the apology that follows.
//
// They open one after another on the full board's scene, the first time
// the player opens the board in a game (screens/qnet_board.h):
//   name -> place -> connect -> success or failure.
// The name and place dialogs show an editable text ("%qn_username",
// "%qn_location") filled with the stored preference or a default, and take
// typing through the engine's one text-entry routine: letters a to z (upper
// case with Shift), digits of the main keyboard and the keypad, and the
// space bar, up to 10 characters for a name and 16 for a place; Backspace
// and Delete remove the last character.  Enter or the dialog's button
// ("qnet_dlg_continue") confirms: a text of nothing but spaces does
// nothing, anything else is trimmed, each word capitalised, cut to size and
// stored in the preferences (`screen_name`, `location`).  Escape or the
// window's close button leaves the board.
//
// The connect dialog says hello with the name and place and waits, without
// blocking, until the connection has nothing left to send; then the
// success dialog (a ticket came back) or the failure dialog opens.  Both
// close on "qnet_dlg_continue".
//
// Lifetime: each dialog is a layer on the board's scene, owning its movie;
// the text elements are the scripts' shared instances.
#pragma once

#include <SDL.h>

struct Movie;

constexpr const char* QNET_NAME_DIALOG = "QNet_Name_Dlg";
constexpr const char* QNET_PLACE_DIALOG = "QNet_Loc_Dlg";
constexpr const char* QNET_CONNECT_DIALOG = "QNet_Conn_Dlg";
constexpr const char* QNET_SUCCESS_DIALOG = "QNet_Success_Dlg";
constexpr const char* QNET_FAILURE_DIALOG = "QNet_Fail_Dlg";
constexpr const char* QNET_NAME_TEXT = "%qn_username";
constexpr const char* QNET_PLACE_TEXT = "%qn_location";
constexpr const char* QNET_DIALOG_CONTINUE = "qnet_dlg_continue";
// The default name when the system gives none the dialog can show.
constexpr const char* QNET_GUEST_NAME = "Guest";
// What the name and place dialogs accept.
constexpr const char* QNET_TYPED_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

// Text rules -------------------------------------------------------------------

// New text: `user` (the system's user name) with only the characters the
// name dialog accepts, trimmed and cut to 10, or "Guest" when nothing is
// left.
char* qnet_default_name(const char* user);
// New text: `typed` trimmed, each space-separated word capitalised (first
// letter upper case, the rest lower case), cut to max_chars and trimmed
// again; null when nothing but spaces was typed.
char* qnet_tidy_text(const char* typed, int max_chars);
// The place offered to a player without one: a planet chosen by the sum of
// the name's letters (each in lower case; other characters count 0) modulo
// nine.
const char* qnet_planet_for(const char* name);
// Feeds a key-down to an editable text through display_text_key, keypad
// digits as "0".."9" whatever the Num Lock; true when the key was taken.
bool qnet_dialog_key(const SDL_Event* event, Movie* text);

// Dialogs (on the board's scene) ---------------------------------------------

// The name dialog, filled with `screen_name` or the default name.
void qnet_name_dialog();
// The place dialog, filled with `location` or the planet for the name.
void qnet_place_dialog();
// The connect dialog: queues the hello and waits for it.
void qnet_connect_dialog();
void qnet_success_dialog();
void qnet_failure_dialog();
// The editable text of the name or place dialog that is open, or null.
Movie* qnet_dialog_text();
// The name of the open dialog's movie, or "" (tests).
const char* qnet_dialog_open();
