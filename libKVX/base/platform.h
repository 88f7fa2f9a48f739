// Platform services: the few operating-system services the game needs
// outside SDL, as a small POSIX/XDG layer.
//
// The per-user folder is $XDG_DATA_HOME (default ~/.local/share) joined with
// the game's relative folder (its identity's user_folder).  Strings returned as
// "new" come from the block pool and belong to the caller.  Helper programs
// (the clipboard reader, the browser opener, the message box) are run
// directly with an argument vector, never through a shell.
#pragma once

#include <cstdio>

// New text: the user's data folder joined with `relative`; creates every
// missing folder of it.
char* app_data_dir(const char* relative);
// New text: dir + "/" + file (file alone when dir is null; null when file is).
char* path_join(const char* dir, const char* file);
// Creates path, building missing parents first; 1 when path was created
// (0 for a folder that already existed, as callers ignore the result).
int make_dirs(const char* path);
// Creates the folder that holds path (and its missing parents), so a file
// can be written there even after the folder was deleted while the game
// ran; 1 when the folder exists afterwards.
int make_parent_dirs(const char* path);
// New text up to the later of the last '/' or '\\'; null when neither occurs.
char* parent_dir(const char* path);
// Linux has no hidden attribute: the game's files already live in a folder
// below the user's data folder, which file managers do not show by default,
// so this only checks that the path exists and does nothing else.
void set_hidden(const char* path, int on);
void file_delete(const char* path);
// Writes a file so that a crash or a full disk never leaves it half written:
// write(f, ctx) fills a temporary file in the same folder, which is synced
// and renamed over `path` only when everything succeeded.  `mode` is the
// new file's permission bits.  Returns 1 on success; on failure the old file
// is untouched, no temporary remains, and errno tells why.
int file_write_atomic(const char* path, unsigned mode, bool (*write)(FILE* f, void* ctx), void* ctx);
// Removes the temporary files that file_write_atomic leaves for path when
// the process dies during a write (path, a full stop and six letters or
// digits, in path's folder); call it for each file before it is first read
// or written.  Returns how many were removed.
int file_write_atomic_leftovers_remove(const char* path);
// New text: the account name (password database), then $USER, then
// $USERNAME; null when none is known.
char* user_name();
// New text: the desktop clipboard's text via xclip, xsel or wl-paste; null
// when no tool is installed or the clipboard holds no text.
char* clipboard_text();
// Opens address in the desktop's browser (xdg-open, not waited for);
// false when the opener could not even be started.  browser_state() tells
// later how it went.
bool open_in_browser(const char* address);
// How the last open_in_browser went, asked without waiting: the opener may
// still run (it lives as long as the browser on some desktops), have handed
// the page over, or have failed (not installed, no browser found).
enum class BrowserState { none, running, opened, failed };
BrowserState browser_state();
// Forgets the last opener (tests).
void browser_state_reset();
// Nothing to do on X11 through SDL 1.2: windows are not kept on top.
void set_not_topmost();
// Single-instance test: takes an advisory lock on a file named after
// window_class in the per-user folder of the identity in force.  Returns 1 when another running copy
// holds it (that copy keeps the player's attention), 0 when this process now
// holds it for the rest of its life.
int activate_existing(const char* title, const char* window_class);
// Releases the single-instance lock (tests).
void platform_release_instance_lock();
void set_env(const char* name, const char* value);

// Quit requests from outside the window: SIGTERM (a plain kill, the end of
// the session), SIGINT (Ctrl-C in a terminal) and SIGHUP (the terminal or
// the login closed).  The handler only records the signal; the main loop
// reads the record each pass and answers it as it answers the window's close
// button, so the game saves and the process ends normally.  Once a signal
// was recorded, a second one of the same kind takes the default action and
// ends the process at once, so a stuck shut-down can still be interrupted.
void quit_signals_install();
// The quit signal recorded and not yet cleared (SIGTERM, SIGINT, SIGHUP), or
// 0.  Safe to call at any time.
int quit_signal_pending();
// Forgets a recorded quit signal (tests).
void quit_signal_clear();
// Bits per pixel of the desktop (SDL's best video mode), cached; 0 unknown.
int desktop_depth();

// Runs argv[0] with argv (PATH search, no shell); returns the child's pid or
// -1.  When `out` is given, the child's standard output is read into a new
// text there (the call then waits for the child).
int platform_spawn(const char* const* argv, char** out);
// True when a program of that name is on PATH.
bool platform_has_program(const char* name);
