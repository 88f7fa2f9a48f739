// Start-up of play: the two calls the game object's hooks make for it.
//
// The physics world exists from the moment the display is up (post_system);
// the level definitions, the live cells and the palette's picture offsets are
// read and set up while the splash plays (post_preload, after "begin-preload"), so that
// starting a level later touches no file.
#pragma once

// The post_system hook: the engine's own work, then the physics world.
void play_create_world();
// The post_preload hook: the engine's own work, then the 120 level
// definitions, the live cells, the palette, the bat's three boxes and the
// ball's contact handlers.
void play_load_data();
