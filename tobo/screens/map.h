// The travel map and the road between areas.
//
// The map is a scene over whatever lies below (the play scene while a game
// runs): the island "Map_Bare", one icon per area that may be chosen
// ("L<area><selected><available>", area 0 always, the others once unlocked in
// the career) and a treasure marker "Map_T_<area>" for every treasure found.
// The movies place themselves; the map only starts and frees them.
//
// A click on an area reports "map-select/<N>": the first click selects it,
// a click on the selected area (one click on the area current when the map
// opened) chooses it.  Choosing the area the map opened on keeps the saved
// level; another area starts at its first level with the game's score and
// lives.  A new game choosing area 0 sees the story first.  "continue" leaves
// the map for the main menu; while no game runs it also removes an old play
// scene, so no field is left running without a game.  Closing the window
// saves what needs saving and quits; keys do nothing.
//
// After an area's last level, map_travel plays the walk to the next area
// ("Map_Anim_<from>_<to>", which reports "map-anim-done"), unlocks it, saves
// and opens the map again; after the last area the campaign ends with the
// congratulations.  Closing the window during the walk arrives at once (the
// new area unlocked and saved), then quits.
//
// Lifetime: the map's slots and markers are its layer's state and go with
// the scene; nothing of the map outlives it.
#pragma once

#include <cstdint>
#include <string_view>

constexpr const char* MAP_MOVIE = "Map_Bare";
constexpr const char* MAP_ICON_FORMAT = "L%02d%1d%1d";
constexpr const char* MAP_TREASURE_FORMAT = "Map_T_%02d";
constexpr const char* MAP_TRAVEL_FORMAT = "Map_Anim_%02d_%02d";
constexpr const char* MAP_SELECT_PREFIX = "map-select/";
constexpr const char* MAP_TRAVEL_DONE = "map-anim-done";

// Opens the map on the current `game.area` (selected).
void open_map();
// The walk from `from_area` to the next area, then the map; after the last
// area, saves and shows the congratulations.
void map_travel(unsigned from_area);

// The area number of a "map-select/N" report: N in plain decimal, 0..14;
// -1 for anything else (another command, no digits, junk, out of range).
int map_select_area(std::string_view command);

// For tests: true while the map scene is the top scene; the area whose slot
// is selected (-1 when the map is closed); whether area i shows an icon.
bool map_is_open();
int map_selected();
bool map_icon_shown(unsigned area);
// True while the travel animation is the top scene.
bool map_travel_showing();
