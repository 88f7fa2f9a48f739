// The game flow around the menus: what opens after the splash, the resume
// prompt, and the pause on a lost window focus.
//
// After the splash the game reads its save and career; with a saved game to
// resume it asks "Resume_Game": "yes" opens the map on the saved game, "no"
// (or Escape, or closing the window) forgets it and opens the main menu.
// Without one (no save, a damaged or unreadable one, a finished game's) the
// main menu opens at once, whatever the career holds: there is nothing to
// welcome the player back to.
//
// Losing the window focus in play (a ball live, a game running, no dialog,
// nothing over the play scene, not already paused) opens the pause panel.
#pragma once

constexpr const char* RESUME_MOVIE = "Resume_Game";

// The splash_done hook: the engine's own handling, then the save files and
// the resume prompt or the main menu.
void flow_splash_done();
// The focus_changed hook: the engine's own handling, then the pause rule.
void flow_focus_changed(int lost);
// After the splash: reads the save and the career, then the resume prompt
// (a saved game to resume) or the main menu.
void flow_start();
// The window lost the focus: opens the pause panel when play is live with
// nothing over it; true when it did.
bool flow_focus_lost();
// Pushes the resume prompt.
void show_resume_prompt();
// True when a level is in play under the top scene: the play scene lies at
// the bottom of the stack and its field still holds bricks to break.
bool play_field_live();
