// The notice that a web page could not be opened.
//
// The menu's web entries ("Check for Updates", the maker's site) hand the
// page to the desktop's browser through the engine and then call
// web_notice_watch().  The opener runs on its own; the menu's update asks
// web_notice_poll() how it went, and when it failed (no opener installed,
// no browser found) a small dialog over the menu says so and shows the
// site's address, instead of a click that seems to do nothing.  Watching
// stops once the opener has handed the page over, or after a while.
#pragma once

#include <cstdint>

constexpr const char* WEB_NOTICE_MOVIE = "Web_Notice";
constexpr const char* WEB_NOTICE_ADDRESS = "%Web_Notice_Address";
// How long an opener is watched, ms of real_clock.
constexpr uint32_t WEB_NOTICE_WATCH_MS = 20000;

// Starts watching the opener the last web page was handed to.
void web_notice_watch();
// Shows the notice when the watched opener failed; call once per update of
// the screen that opened the page.  Returns true when the notice opened
// (the scene stack changed).
bool web_notice_poll();
// The address shown: the host of `url` ("www.example.com" for
// "http://www.example.com/x.cgi?y"), written into `out` (size n).
void web_notice_address(const char* url, char* out, uint32_t n);
// Pushes the notice dialog over the top scene with the site's address.
void show_web_notice();
// Stops watching (tests).
void web_notice_reset();
