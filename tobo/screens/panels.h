// The small screens around play: the pause panel, game over, the story
// before the first level, the congratulations after the last one, and the
// two collections (treasures found and animals rescued over all games).
//
// Each is one movie on a scene or a dialog and ends on "continue" or a quit
// event (window close, Escape), except the pause panel, which has no
// commands: a quit event, the space bar or a mouse-button release resumes
// play.  Pause and the collections return to play through "Ready-Go"; the
// game clock stays paused until its "go".
//
// Game over fills "%GO_Stats_Text" (time played, the level lost as its
// place in the campaign, gems, bricks, and the career's treasures and
// animals) and runs its panel in, at rest and out, like the scorecards;
// then the high-score entry.  The congratulations end the campaign: the
// career is written and the save deleted (a finished campaign is not
// resumed), then the high-score entry.
//
// Lifetime: every panel's movies belong to its layer (or its state) and go
// with it.
#pragma once

#include <cstdint>

constexpr const char* PAUSE_MOVIE = "Pause_Scene";
constexpr const char* GAME_OVER_PRELOAD = "Preload-game_over";
constexpr const char* GAME_OVER_BACKGROUND = "GO_Background";
constexpr const char* GAME_OVER_PANEL_IN = "GO_Stats_In";
constexpr const char* GAME_OVER_PANEL = "GO_Stats";
constexpr const char* GAME_OVER_PANEL_OUT = "GO_Stats_Out";
constexpr const char* GAME_OVER_TEXT = "%GO_Stats_Text";
constexpr const char* STORY_MOVIE = "Story";
constexpr const char* CONGRATS_MOVIE = "Congrats";
constexpr const char* TREASURES_MOVIE = "Treasure_Scene";
constexpr const char* TREASURE_FORMAT = "Treasure_%02d";
constexpr const char* RESCUE_MOVIE = "Rescue";
constexpr const char* ANIMAL_FORMAT = "Animal_%02d";

// The six lines of the game-over panel, in the order of its text children.
constexpr int GAME_OVER_LINES = 6;

// Pauses the game clock and pushes the pause panel over play.
void show_pause();
// Pops the pause panel; the area music and "Ready-Go" resume play.
void resume_from_pause();
// The game-over panel as a dialog on the play scene, then the high-score
// entry.  The game has already ended (no game running, save deleted).
void show_game_over();
// The story, then start_level().
void show_story();
// The congratulations, then the end of the campaign and the high-score
// entry.
void show_congrats();
// The collections over play (the game clock already paused).
void show_treasures();
void show_rescued_animals();

// The element "%<name>"'s child i as a display text (null when missing).
struct Movie;
Movie* text_slot_child(const char* name, int i);
// True while the game-over dialog is open (tests).
bool game_over_showing();
