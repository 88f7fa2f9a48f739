/*
 * Turns each fatal error into a thrown FuzzFatal and silences warnings.
 */
#include "play_fuzz_support.h"

#include "kvx_game_methods.h"

[[noreturn]] void fatal_error(const char*, const char*, int, const char*, ...) { throw FuzzFatal{}; }
void warning_log(const char*, ...) {}
