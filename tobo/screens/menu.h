// The main menu and the start of the game flow.
//
// After the splash the game opens the main menu: a scene over the movie
// "Main_Menu" whose reports are the menu's commands ("newgame",
// "backtogame", "quit", "options", "highscores", "instructions",
// "check_for_updates" and the maker's-site command).  While a game is in
// progress (game.game_running) the menu lies over the play scene and its
// first button reads "Back to Game".  The menu scene owns its movie; the
// menu music is handed to the movie player's free-running list so it keeps
// playing across screens.
//
// The small helpers every screen of the game uses live here too: finding a
// named element of a screen, playing a one-shot sound movie, starting music.
#pragma once

#include <cstdint>

struct Movie;

// Movie and element names of the main menu.
constexpr const char* MAIN_MENU_MOVIE = "Main_Menu";
constexpr const char* MAIN_MENU_NEWGAME_BUTTON = ".mm_newgame";
constexpr const char* MENU_MUSIC_MOVIE = "Music-Menu";

// The command of the menu entry that opens the maker's web site (the menu
// movie reports this text).
constexpr const char* MENU_SITE_COMMAND = "quillogames.com";

// Pushes the main menu scene and starts the menu music.
void show_main_menu();
// Starts m (an instance, which this call takes over) at real_clock; unless it
// finished at once it joins the free-running movies, which keep it playing
// across screens.
void play_music(Movie* m);
// Ends a game and returns to the menu: pops the play scene (the top scene)
// and shows the main menu.
void end_game_to_menu();

// Screen helpers -------------------------------------------------------------

// The element `name` of a screen: the first element of that name in root's
// tree, else the shared instance of the monad of that name; null when there
// is neither (the control then does nothing).
Movie* screen_element(Movie* root, const char* name);
// Plays the sound movie `name` once (fatal when it does not exist).
void play_sound_movie(const char* name);
