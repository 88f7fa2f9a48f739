// The splash screen and the engine's web-page command.
//
// Between start-up and the game's first screen the engine plays the movie
// "SPLASH" in a scene of its own.  The movie decides when the bulk of the
// resources is loaded by reporting "begin-preload"; the engine then runs the
// game's preload and post_preload hooks.  When the movie has finished, or
// the player presses Escape once loading is complete, splash_finish
// releases the resources named by "SPLASH-UNLOAD", pops the splash scene and
// calls the splash_done hook, where the game opens its first screen.
// Closing the window during the splash quits through request_quit.
//
// State lives from start_splash to splash_finish; the preloaded flag stays
// set for the rest of the run.
#pragma once

struct Movie;

// The query value "os" that names the platform the program runs on.
constexpr const char* WEB_PAGE_OS = "linux";

// Engine default of the start_splash hook: plays "SPLASH" (fatal when it
// is missing) in a new scene pushed on the scene stack.
void start_splash();
// Ends the splash: unloads "SPLASH-UNLOAD", frees the movie, pops the
// splash scene and calls splash_done.  Nothing when no splash is running.
void splash_finish();
// The playing splash movie; null before start_splash and after the end.
Movie* splash_movie();
// True once "begin-preload" has been handled.
bool splash_preloaded();

// New text (pool; caller frees): the maker's web page URL for a menu tag:
// web_url() + "?x=game&t=SHORT&v=VERSION&os=linux&b=TAG", values escaped;
// TAG is prefixed with web_tag_prefix() + "-" unless it already starts with
// the prefix.  A null tag counts as "".
char* web_page_url(const char* tag);
// Engine default of the open_web_page hook: saves the game (save_state),
// then leaves full screen and opens web_page_url(tag) in the browser.
void open_web_page(const char* tag);

// For tests: forgets the splash (without touching the scene stack) and
// clears the preloaded flag.
void splash_reset();
