// The game object: Tamsi Voro's hooks into the engine.
//
// register_game_methods chains the game's record in front of the engine's;
// hooks the game leaves empty run the engine's defaults.
#pragma once

#include "kvx_game_methods.h"

// The game's record of hooks (filled by register_game_methods).
extern GameMethods tobo_methods;

const char* tobo_title();
const char* tobo_short_name();
const char* tobo_version();
const char* tobo_web_tag_prefix();
// The save_state hook: writes the preferences.
void tobo_save_state();
// Pre-warms the block pool (the early_init hook).
void tobo_early_init();
// Engine default, then marks that the game has a window icon.
void tobo_pre_video();
