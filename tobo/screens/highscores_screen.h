// High scores: the table screen and the name-entry dialog at the end of a
// game, over the table of files/highscores.h.
#pragma once

#include <cstdint>

#include <SDL.h>

struct Movie;

// Characters accepted in a typed name.
constexpr const char* HIGH_SCORE_NAME_CHARS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.!";

// Movies and elements of the two screens.  The row formats give one literal
// per-cent sign: row 3 of the table shows its name in "%HS_Name_3".
constexpr const char* HS_TABLE_MOVIE = "High_Scores";
constexpr const char* HS_TABLE_OUT_MOVIE = "High_Scores_Out";
constexpr const char* HS_NAME_FORMAT = "%%HS_Name_%d";
constexpr const char* HS_SCORE_FORMAT = "%%HS_Score_%d";
constexpr const char* HS_INPUT_NAME_FORMAT = "%%HS_Input_Name_%d";
constexpr const char* HS_INPUT_SCORE_FORMAT = "%%HS_Input_Score_%d";
constexpr const char* HS_ENTRY_PRELOAD = "Preload-highscoreInput";
constexpr const char* HS_ENTRY_BACKGROUND = "NHS_Background";
constexpr const char* HS_ENTRY_PANEL_IN = "NHS_Dialog_In";
constexpr const char* HS_ENTRY_PANEL = "NHS_Dialog";
constexpr const char* HS_ENTRY_PANEL_OUT = "NHS_Dialog_Out";

// Pushes the table screen: the first HIGH_SCORE_ROWS entries in the
// "%HS_Name_%d" / "%HS_Score_%d" text elements; "continue" or a quit event
// closes it.
void show_high_scores();
// The entry screen at the end of a game with this score: when it ranks, a
// dialog on the top scene (the play scene) where the player types a name;
// Enter, a quit event or the panel's "out-done" stores it, saves the table
// and ends the game (end_game_to_menu).  A score that does not rank ends
// the game at once.
void enter_high_score(int32_t score);
// True while the entry dialog is open.
bool high_score_entry_active();
// The entry dialog's running panel movie (null when closed).  For tests.
Movie* high_score_entry_panel();
