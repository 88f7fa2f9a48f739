// Support for fuzz builds of the game's file readers: the engine settings
// the preferences apply to (defined by the engine's start-up in the game).
#include "kvx_game_methods.h"

int fullscreen = 1;
float music_volume = 0.75f;
float effects_volume = 0.75f;
int audio_on = 1;
int screen_width = 800, screen_height = 600;
int screen_depth = 0;
