// Preferences: the player's settings in the key=value file "tamsi.cnf".
//
// The file is read once at start-up (the game's load_config hook, before the
// display and the mixer open) into prefs_table, a hash table from key text
// to value text; the known keys are then applied to the engine's settings.
// Keys the program does not know stay in the table and are written back
// unchanged.  prefs_save stores the settings into the table and writes it
// whole, scrambled (high bit set on every byte but the line feed), through a
// temporary file renamed over the old one, so a crash or a full disk during
// a save never leaves a half-written file.  The table lives for the whole
// run.
//
// config_file_read / config_file_write are general routines for such files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "hash.h"

// Modes of config_file_read.
constexpr int CONFIG_STRIP = 1;  // remove every space and tab in key and value
constexpr int CONFIG_TRIM = 2;   // remove white space around key and value
// Bytes of the line buffer: the first 127 bytes of a line count, the rest
// of a longer line is dropped.
constexpr int CONFIG_LINE_SIZE = 128;
// Keys one read adds at most (a real file has a handful); lines with further
// new keys are skipped, so that no file can make reading it slow.
constexpr uint32_t CONFIG_MAX_NEW_KEYS = 1024;

constexpr const char* PREFS_FILE = "tamsi.cnf";

// Keys of the preferences file.
constexpr const char* PREF_BPP = "pref-bpp";
constexpr const char* PREF_FULLSCREEN = "pref-fullscreen";
constexpr const char* PREF_AUDIO = "pref-audio";
constexpr const char* PREF_MUSIC_VOLUME = "pref-music-volume";
constexpr const char* PREF_EFFECTS_VOLUME = "pref-effects-volume";
constexpr const char* PREF_SCREEN_NAME = "pref-screen-name";
constexpr const char* PREF_LOCATION = "pref-location";

// Key text -> value text (pool strings owned by the table).
extern hash_table prefs_table;
// Full path of "tamsi.cnf"; computed by prefs_load.
extern char* prefs_path;
// The player's name and place on the online scoreboard; null when unset.
// Owned here (pool strings); whoever replaces one frees the old text.
extern char* screen_name;
extern char* location;

// The load_config hook: reads the file, applies it to the settings, then
// forces the video size to 800 x 600.
void prefs_load();
// Stores the settings into the table and writes the file, making the
// per-user folder again first when it is gone; a failed write is fatal
// ("Could not write to rc file").
void prefs_save();
// Applies one key's value to the settings (unknown keys do nothing).
void prefs_apply(const char* key, const char* value);
// Frees the table, the path and the scoreboard texts.  For tests.
void prefs_reset();

// Reads key=value lines of path into table (a later line replaces an earlier
// value of the same key).  Bytes are read with their high bit cleared; a
// zero byte, a carriage return or a scrambled line feed ends its line's
// text.  Returns 1 when the file could be opened,
// 0 otherwise (the table is then untouched).
int config_file_read(const char* path, int mode, hash_table* table);
// The same from an open stream, up to its end; returns 1.
int config_file_read_stream(FILE* f, int mode, hash_table* table);
// Writes every entry of table with a non-empty key and value as one line,
// scrambled when `scramble` is set.  The file is replaced atomically; on
// any failure the old file stays as it was and the result is 0, else 1.
int config_file_write(const char* path, const hash_table* table, int scramble);
