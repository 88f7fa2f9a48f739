#include "play/lasers.h"

#include "play/game_state.h"

int lasers_fire(float, float, uint32_t) { return 0; }

void lasers_update(MovieClock*) {}

void lasers_draw(Surface*) {}

void lasers_reap() {}

void lasers_clear_all() { game.laser_level = 0; }

int shields_count() { return 0; }

void shield_break() {}

void shields_update(MovieClock*) {}

void shields_draw(Surface*) {}

void shields_clear_all() { game.shields_on = 0; }
