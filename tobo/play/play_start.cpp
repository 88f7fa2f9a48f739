/*
 * Runs the engine's own hook work first, then the game's: the physics world at post_system, and at
 * post_preload the levels, bricks, palette and bats, and the registrations of events, specials and
 * lasers.
 */
#include "play/play_start.h"

#include "kvx_game_methods.h"
#include "play/bat.h"
#include "play/events.h"
#include "play/lasers.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/tobo-brick.h"
#include "play/tobo-palette.h"
#include "play/tobo-specials.h"
#include "tobo.h"

void play_create_world()
{
    tobo_methods.next->post_system();
    phys_init();
}

void play_load_data()
{
    tobo_methods.next->post_preload();
    levels_load_all();
    bricks_init();
    palette_load();
    bats_create();
    events_register();
    specials_register();
    lasers_register();
}
