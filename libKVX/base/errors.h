// The error list: problems found while loading scripts and their resources.
//
// The movie language's parser and the movie library record every error they
// find here instead of stopping at the first; start-up then turns a
// non-empty list into one fatal "Failed sanity check" after printing every
// record, so that a script author sees all that is wrong at once.  The list
// owns its records' texts and lives until engine_errors_clear.
#pragma once

#include <cstdio>

#include "dyn_array.h"

// One recorded error.
struct EngineError {
    char* text = nullptr;  // owned
    char* file = nullptr;  // owned; null when none
    int line = 0;
};

// Appends a record with copies of text and file (either may be null).
void engine_error_add(const char* text, const char* file, int line);
// Formats into a 512-character buffer and adds it with no file and line 0.
void engine_error_addf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when any error was recorded.
bool engine_errors_pending();
// The list of EngineError records (a record array).
const dyn_array* engine_errors();
// Frees every record (tests, tools).
void engine_errors_clear();
// Writes every recorded error to `out`, one a line, so that a start-up that
// stops on them tells the script author what and where.
void engine_errors_print(FILE* out);
