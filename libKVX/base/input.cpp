/*
 * Answers small questions about SDL events and key codes: quit requests, the paste shortcut, and
 * which keys may enter a name and as what character.
 */
#include "input.h"

bool is_quit_event(const SDL_Event* ev)
{
    if (!ev)
        return false;
    return ev->type == SDL_QUIT || (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_ESCAPE);
}

bool is_quit_or_q_event(const SDL_Event* ev)
{
    if (!ev)
        return false;
    return is_quit_event(ev) || (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_q);
}

bool is_paste_event(const SDL_Event* ev)
{
    if (!ev)
        return false;
    return ev->key.keysym.sym == SDLK_v && (ev->key.keysym.mod & KMOD_CTRL);
}

bool is_lower_letter(int k) { return k >= 'a' && k <= 'z'; }

bool is_digit_key(int k) { return (k >= '0' && k <= '9') || (k >= SDLK_KP0 && k <= SDLK_KP9); }

bool is_name_key(int k) { return is_lower_letter(k) || is_digit_key(k); }

char key_to_char(int k)
{
    // Codes 0..127 stand for their own character. Keypad digits map by their offset from SDLK_KP0,
    // so SDLK_KP0+7 gives '7'.
    if (k >= 0 && k <= 127)
        return static_cast<char>(k);
    if (k >= SDLK_KP0 && k <= SDLK_KP9)
        return static_cast<char>('0' + (k - SDLK_KP0));
    return ' ';
}
