// Attract mode: after a minute without input on the main menu, the bot plays
// a demo level behind the menu; any input ends it.
//
// The demo is the real game on the real play scene, with the bot's hand
// instead of the player's: a scene of the play layer, and over it, as a panel
// (the screen below stays drawn behind), the menu's title and buttons over a
// navy veil that dims the field ("Attract_Menu").  A panel's screen below
// does not run its own update, so the demo's update and its movies' reports
// go through this module to the play scene's callbacks.
//
// Nothing of the player's changes: the demo runs only while no game is in
// progress, the game record counts it as no game (no scorecards, no game
// over, no save, no lightning), the career the demo's catches would mark is
// put back after every update, and the pointer, hidden while the demo runs,
// is the player's again when it ends.  A demo lost, cleared or two minutes
// long gives way to the next demo level.
//
// Off with "pref-attract=0" in the preferences file.
//
// Lifetime: one attract state for the run; the demo's scenes exist only
// while it runs.
#pragma once

#include <SDL.h>
#include <cstdint>

struct MovieClock;

// Input-free time on the main menu before the demo starts.
constexpr uint32_t ATTRACT_IDLE_MS = 60000;
// A demo level gives way to the next after this long.
constexpr uint32_t ATTRACT_LEVEL_MS = 120000;
constexpr const char* ATTRACT_MOVIE = "Attract_Menu";
// The preferences key that turns the demo off ("0").
constexpr const char* PREF_ATTRACT = "pref-attract";

// False when the preferences say "pref-attract=0".
bool attract_enabled();
// The main menu's update: counts input-free time on real_clock and starts
// the demo when it is due.  True when it started (the scene stack changed).
bool attract_menu_update(const MovieClock* clock);
// The main menu's input: any key, button or pointer motion starts the
// input-free time again.
void attract_note_input(const SDL_Event* event);
// Starts the demo now (from the main menu); false when it cannot (turned
// off, a game in progress, no level, no "Attract_Menu").
bool attract_start();
// Ends the demo: back to the main menu as it was.
void attract_stop();
bool attract_running();
// The state back to its start (tests).
void attract_reset();
