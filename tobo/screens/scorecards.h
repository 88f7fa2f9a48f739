// The scorecards that sum up a cleared level, one after another.
//
// statistics -> gems -> [animals] -> [treasure] -> travel -> next level,
// or, after the area's last level, the walk to the next area (map_travel).
// Each card is a dialog on the frozen play scene with "SC_Background" as its
// layer movie and one panel that comes in ("<card>_In", reports "in-done"),
// rests until "continue" and goes out ("<card>_Out", reports "out-done");
// then the next card opens.  A quit event (Escape, window close) skips to the
// next card at once.  A second "continue" during the out panel is ignored.
//
// The gem card counts the level's gems class by class on the real-time
// clock: a count every GEM_TALLY_STEP_MS and at least GEM_TALLY_HOLD_MS a
// class (the time spent counting included), whatever the frame rate; a class
// caught whole ("perfect") gets an award, and every class caught whole gets
// the overall one.
//
// Lifetime: a card's panel, extra movies, highlight and awards are its
// layer's state; everything a card made is freed before the next opens.
#pragma once

#include <cstdint>

struct Movie;

constexpr const char* SC_BACKGROUND = "SC_Background";
constexpr const char* SC_STATS_TEXT = "%SC_Stats_Text";
constexpr const char* SC_GEMS_TEXT = "%SC_Gems_Text";
constexpr const char* SC_TRAVEL_NAME = "sctravel_nam";
constexpr const char* SC_THUMB_SLOT = "SCTHUMB";
constexpr const char* SC_THUMB_FORMAT = "scthumb%02d";
constexpr const char* SC_TRAVEL_STEP_FORMAT = "SC_Travel_%d";
constexpr const char* SC_GEM_HIGHLIGHT_FORMAT = "SC_Gem_Highlight_%d";
constexpr const char* SC_GEM_AWARD_FORMAT = "sc_gems_100_%d";
constexpr const char* SC_GEMS_PERFECT = "sc_gems_perfect";
constexpr const char* SC_TALLY_SOUND = "Audio-Points-Tally";
constexpr const char* SC_PERFECT_SOUND = "Audio-Perfect-Item";

constexpr int GEM_CLASSES = 6;
constexpr uint32_t GEM_TALLY_STEP_MS = 100;
constexpr uint32_t GEM_TALLY_HOLD_MS = 500;
// Rescued animals and found treasures sit in front of the card.
constexpr int16_t SC_ANIMAL_Z = -5000;
constexpr int16_t SC_TREASURE_Z = -5001;

// The cards, in the order they come.
enum class Scorecard { stats, gems, animals, treasure, travel };

// Starts the sequence for the level just cleared (the play field has
// cleared ball_in_play, paused the game clock, disabled its buttons).
void scorecard_stats();
void scorecard_gems();
void scorecard_animals();
void scorecard_treasure();
void scorecard_travel();
// The end of the sequence below the area's last level: the next level of
// the area, after a save.
void next_level();

// For tests: the card on top (false when none is open), the name of its
// current panel's template, the gem count shown for class k and the award
// movies showing.
bool scorecard_showing(Scorecard* card);
const char* scorecard_panel_name();
Movie* scorecard_panel();
int scorecard_awards();
bool scorecard_award_shown(const char* name);
