// Text and glyph sets: every string the game shows on screen.
//
// A display-text element lays its string out as a grid of glyphs taken from
// a glyph-set: either one small movie per character code (so a letter may be
// an image, an animation or anything else) or, with the glyph set's usegfx
// flag, the built-in 8 x 8 font drawn in the set's colour.  The layout is a
// list of glyph instances (`laid_out`, owned by the display-text) whose
// `pos0` is the glyph's place inside the W x H box centred on the element.
// Text wraps by words, is aligned per line and as a block, may be revealed
// letter by letter (`glyphs_per_second`) and may be edited with the keyboard.
//
// The glyph set of a display-text is shared with its template; this module
// never frees it.  Game code finds a text element by name (conventionally a
// monad named "%...") and calls the display_text_set family.
//
// The movie player calls movie_text_start/update/draw for the display-text
// kind with the element's transform already pushed; a glyph-set element
// itself neither updates nor draws.
#pragma once

#include <SDL.h>
#include <cstdint>

struct Movie;
struct MovieClock;
struct Surface;

// Glyphs-per-line value that means "no wrapping".
constexpr uint32_t TEXT_UNLIMITED_GLYPHS = 99999871;
// `shown` while the whole text is revealed at once.
constexpr uint32_t TEXT_SHOW_ALL = 2147483647;
// Size of the buffer the number setters print into.
constexpr int TEXT_NUMBER_BUFFER = 32;

// Glyph sets ------------------------------------------------------------------

// The character code to look up for c in `set` (a glyph-set element): codes
// outside 0..127 become 0; under foldcase a letter without a glyph of its
// own uses the other case's glyph when that one exists.
int glyph_for(int c, const Movie* set);
// The glyph movie for c (a template slot of the set, may be null).  With
// usegfx: one shared internal element whose `glyph_code` is set to c; it is
// never freed and is only valid until the next call.
Movie* glyph_element(int c, Movie* set);
// The glyph-set element a display-text uses (references followed); null
// when there is none.
Movie* display_text_glyph_set(Movie* m);

// Setting text ------------------------------------------------------------------
// Every setter accepts a null m (and does nothing); m must otherwise be a
// display-text element.

// Sets a copy of text (null counts as "") and lays out again.  Setting the
// text it already shows does nothing, so running glyph animations go on.
// Passing the element's own `text` re-measures it and lays out.
void display_text_set(Movie* m, const char* text);
// Lays out again with the current text.
void display_text_relayout(Movie* m);
// n printed with format ("%d" / "%u" when null) into a 32-byte buffer.
void display_text_set_int(Movie* m, int32_t n, const char* format);
void display_text_set_uint(Movie* m, uint32_t n, const char* format);
// n with thousands separators ("1,234,567").
void display_text_set_thousands(Movie* m, int32_t n);
void display_text_set_thousands_u(Movie* m, uint32_t n);
// "HH:MM:SS" of a time in milliseconds.
void display_text_set_time(Movie* m, uint32_t ms);
// Appends c (c <= 0 is ignored) and lays out; a cursor at the end stays at
// the end.
void display_text_append_char(Movie* m, int c);
// Removes up to n characters from the end; the cursor moves back with them.
void display_text_backspace(Movie* m, uint32_t n);
// The one text-entry routine: feeds a key-down to an editable text.
// Typing goes through the case rule (TEXT_LOWERCASE wins over
// TEXT_UPPERCASE), then `allowed` and `max_len`; Backspace and Delete (by
// their key symbols) remove the last character; Ctrl+V pastes the
// clipboard's printable characters under the same rules.  Returns true when
// the key was taken (the text may be unchanged, as for Backspace on an
// empty text or a paste of nothing); false for other events, elements that
// are not texts, a character the rules reject, a full text and control
// keys such as Enter, Tab or Escape, which are left to the screen.
bool display_text_key(const SDL_Event* event, Movie* m);
// Replaces the clipboard reader of paste (null restores the desktop's).
// For tests.
void display_text_set_clipboard(char* (*source)());

// Layout ---------------------------------------------------------------------------

// Replaces `laid_out` with fresh glyph instances for the current text and
// places the cursor.  No glyph set lays out to nothing; an empty text lays
// out no glyphs but still places the cursor where typing begins.
void display_text_layout(Movie* m);

// Player entry points (display-text kind; m's transform is pushed) -------------------

// Resets the reveal, lays out and starts the cursor (editable) and the glyphs.
void movie_text_start(Movie* m, MovieClock* clock);
// Duration rule, typewriter reveal, then updates the cursor and the glyphs.
void movie_text_update(Movie* m, MovieClock* clock);
// Queues the revealed glyphs (built-in font or glyph movies), then the cursor.
void movie_text_draw(Movie* m, Surface* target);
