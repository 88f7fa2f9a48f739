// The movie language: scanner and parser of movie scripts.
//
// One script ("mvs/NAME.kmv" in the wad) holds one or more top-level
// definitions such as
//
//     /** The title screen. */
//     parallel Title { -pos (400, 300)
//         display { -f gfx/title.png }
//         sequence { delay { -dur 1.5s } report { -cmd title_shown } }
//     }
//
// The parser turns the text into template elements (movie.h) and knows
// nothing of the wad, the library or playing.  It is written by hand: a
// longest-match scanner (keywords need a delimiter after them, so `box{` is a
// keyword and `boxes` a name) and a recursive-descent parser that counts its
// nesting like a parser stack (room for 10000 entries).  Any syntax error
// abandons the whole file (no movies from it) after recording
// "syntax error" and, inside an element's body, "unrecognized attribute in
// KIND"; a bad cargo item only records its message.  Messages go to the
// engine's error list (errors.h) with the file name and line.
//
// `[` and `]` outside strings and comments jam the scanner: the message
// "flex scanner jammed" is recorded with the file and line (or handed to a
// handler a tool installs with movie_parse_set_jam_handler) and the file is
// abandoned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyn_array.h"

struct Movie;
struct WadEntry;

// Parser limits.
constexpr uint32_t MOVIE_PARSE_STACK_INITIAL = 200;
constexpr uint32_t MOVIE_PARSE_STACK_MAX = 10000;
// Scripts larger than this are refused (recorded as an error).
constexpr uint32_t MOVIE_SCRIPT_MAX_SIZE = 64u << 20;

// Parses one script.  `text` holds `length` bytes, normally ending with two
// zero bytes that `length` includes (a text without them is accepted too).
// `file_name` (null: "<memory buffer>") is used in messages.  Returns a new
// array (dyn_array_free it after taking the elements) of the top-level
// elements in file order, or null when the parse was abandoned.
dyn_array* movie_parse_buffer(const char* text, size_t length, const char* file_name);
// Reads a positioned wad entry whole, reduces every byte to 7 bits, appends
// two zero bytes and parses it under the entry's name.  Null when the entry
// cannot be read in full (recorded as an error) or the parse was abandoned.
dyn_array* movie_parse_wad_entry(WadEntry* entry);
// Records "movie parse error: MSG in file FILE near line N \n" (MSG "NULL"
// and FILE "null" when missing) with the current file and line.
void movie_parse_error(const char* message);
// The file name and line the parser is at (for tools); "null" and 0 outside a parse.
const char* movie_parse_current_file();
int movie_parse_current_line();

// Called when the scanner meets a character no token can start with (`[`
// or `]`); the default records `message` in the error list like
// movie_parse_error.  The parser then abandons the file after recording a
// syntax error.  Null restores the default.
using MovieJamHandler = void (*)(const char* message, const char* file, int line);
void movie_parse_set_jam_handler(MovieJamHandler handler);

// The 147 colour keywords of CSS3 / SVG 1.1 ("#tomato"): the RGB value of a
// lower-case name as 0xRRGGBBFF; false when the name is unknown.
bool movie_color_keyword(const char* name, size_t length, uint32_t* color);
