// The game object: Tamsi Voro's hooks into the engine.
//
// register_game_methods chains the game's record in front of the engine's;
// hooks the game leaves empty run the engine's defaults.  The game's names
// (title, maker, per-user folder, scoreboard) are its identity record.
#pragma once

#include "kvx_game_methods.h"

// The game's record of hooks (filled by register_game_methods).
extern GameMethods tobo_methods;

// The game's names, handed to the engine through the game object.
extern const GameIdentity tobo_identity;

// New text: the full path of the file `name` in the per-user folder, which
// is made (again) when it is missing.
char* tobo_user_file(const char* name);

// The save_state hook: the preferences, the save and the career
// (game_save_all).
void tobo_save_state();
// Pre-warms the block pool (the early_init hook).
void tobo_early_init();
// Engine default, then marks that the game has a window icon.
void tobo_pre_video();
