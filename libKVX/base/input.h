// Tests on input events and key codes, shared by the main loop, the
// screens and text entry.  An event is an SDL event; none is allowed and
// answers false.
#pragma once

#include <SDL.h>

// A quit event, or a key-down of Escape; false for null.
bool is_quit_event(const SDL_Event* ev);
// The same, or a key-down of the letter q.
bool is_quit_or_q_event(const SDL_Event* ev);
// The key v with either Ctrl key held (the event type is not tested).
bool is_paste_event(const SDL_Event* ev);
// a..z.
bool is_lower_letter(int k);
// 0..9 or keypad 0..9.
bool is_digit_key(int k);
// A lower letter or a digit key.
bool is_name_key(int k);
// 0..127 unchanged, keypad 0..9 -> '0'..'9', anything else a space.
char key_to_char(int k);
