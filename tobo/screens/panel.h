// Panels: the screens that open over another one (options, high scores,
// instructions).
//
// A panel screen is a scene pushed with `over_below`, so the screen under it
// stays on screen and keeps moving, dimmed by the panel's veil, while the
// panel slides in with all its contents (the screen's movie, under 0.4 s).
// Closing swaps in the screen's out movie (its name with "_Out"), which
// slides the panel away and reports "panel_closed" at its end; the screen
// pops only then.  A screen without an out movie pops at once.
#pragma once

struct Layer;
struct MovieReportRecord;

// The report of an out movie that has finished.
constexpr const char* PANEL_CLOSED_COMMAND = "panel_closed";

// Pushes a new scene over `layer` (which it owns) as a panel.
void panel_push(Layer* layer);
// Starts closing the panel whose base layer is `self`: its first movie is
// replaced by a new instance of `out_movie`, started now.  A second call
// while it closes does nothing.  Returns true when the scene popped at once
// (no such out movie), false while the out movie plays.
bool panel_close(Layer* self, const char* out_movie);
// True while `self` plays an out movie.
bool panel_closing(const Layer* self);
// The handler of PANEL_CLOSED_COMMAND in a panel's command table: the out
// movie has ended, so the panel's scene pops; returns true (the stack changed).
bool panel_closed(Layer* self, const MovieReportRecord* report);
