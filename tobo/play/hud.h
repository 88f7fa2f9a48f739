// The playing screen around the field: the frame and panel ("Background",
// with the four in-game buttons inside it), the area picture
// ("Game_Area_%02u"), and the life icons on the panel's lives card.  (The
// score box is play/score.h's.)
//
// These movies place themselves; the play scene updates them on the
// real-time clock, so they keep moving while play is paused.
//
// Lifetime: "Background" is made at the first level start and kept for the
// run; the area picture is replaced at each level start; the life icons are
// rebuilt whenever the number of lives changes.  hud_free releases all of
// them (tests, shut-down).
#pragma once

#include <cstdint>

#include "dyn_array.h"

struct Movie;
struct MovieClock;
struct Surface;

constexpr const char* BACKGROUND_MOVIE = "Background";
constexpr const char* AREA_MOVIE_FORMAT = "Game_Area_%02u";
constexpr const char* LIVES_MOVIE = "Lives_Left";
constexpr float LIFE_ICON_SPACING = 30;
// Icons that fit on the lives card; more spare lives still count.
constexpr uint32_t LIFE_ICONS_SHOWN = 5;
// The in-game buttons, shared instances drawn inside "Background".
constexpr const char* INGAME_BUTTONS[] = {
    "InGame_Treasures_Button",
    "InGame_Pause_Button",
    "InGame_Animals_Button",
    "InGame_Menu_Button",
};

// One icon movie per spare life shown (the first at the movie's own place).
extern dyn_array life_icons;

// Starts "Background" once and replaces the area picture by the one of
// `area` (mod 15).
void hud_show_area(unsigned area);
// Rebuilds the life icons from game.lives, started on the game clock.
void lives_refresh();
// Variant 0 (working) or 1 (greyed out, silent) of the four in-game buttons.
void ingame_buttons_enable(bool on);
// The frame and panel movie (null before the first level).
Movie* hud_background();
// Per update on the real-time clock: background, area picture, life icons.
void hud_update(MovieClock* clock);
void hud_draw(Surface* target);
void hud_free();
