// Fatal errors, the warning log and the end of the process.
//
// An unrecoverable condition anywhere in the engine or the game calls
// fatal_error (or FATAL, which fills in the function, file and line): the
// message goes to standard error and into a message box, and the process
// ends with status 1 through the orderly shut-down that the application
// layer installs (engine_quit: mixer, archive, SDL, scoreboard goodbye).
// Until one is installed, and in tools that have none, the process simply
// exits.  Nothing is retried and no error codes travel upward.
//
// The warning log is for conditions worth a line to a developer but not to
// a player; it writes nothing unless KVX_WARNINGS is set.
#pragma once

// Reports "Error: MSG (in function F in FILE:LINE)." on standard error and
// in a message box, then ends the process with status 1; never returns.
[[noreturn]] void fatal_error(const char* func, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
#define FATAL(...) fatal_error(__func__, __FILE__, __LINE__, __VA_ARGS__)
// Shows text in a message box titled "Error" (and always on standard error);
// with_system_error appends "System error [errno]: message".  The box comes
// from a desktop tool (zenity, kdialog or xmessage) when there is a desktop
// and KVX_NO_MESSAGE_BOX is unset; it is not waited for.
void system_error_box(const char* text, int with_system_error);
// The warning log: one line on standard error when KVX_WARNINGS is set,
// nothing otherwise.
void warning_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Installs the orderly shut-down that fatal_error ends with (the
// application layer's engine_quit); it must end in process_exit.  Null
// leaves only process_exit.
void fatal_set_shutdown(void (*shutdown)(int status));
// Ends the process with status through the exit function; never returns.
[[noreturn]] void process_exit(int status);
// For tests: replaces the exit function of process_exit (e.g. with one that
// throws or jumps back into the test); null restores std::exit.
void engine_set_exit_function(void (*fn)(int status));
