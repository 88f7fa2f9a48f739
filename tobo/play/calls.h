// Calls carried by movie reports.
//
// Some of the game's movies end by calling back into the game: the bat's
// form change runs bat_finish_size_change when its transition movies are
// over.  A report carries only 32-bit numbers, so it cannot hold a function
// on a 64-bit machine; instead it carries an index into GAME_CALLS, the small
// table of the game's callbacks, and three numbers for the call.
//
// A call element is a report without a command whose first number is the
// index (the player queues such a report because that number is not 0).
// Every layer of the top scene sees the same report queue, so whichever
// layer runs the calls first marks each one done (index 0): each call runs
// exactly once.
#pragma once

#include <cstdint>

#include "dyn_array.h"

struct Movie;

// Index into the table of callbacks; 0 is "no call".  The values only live
// in running movies, never in files.
enum class GameCall : uint32_t {
    none = 0,
    bat_finish_size_change = 1,  // (form, gun)
};
constexpr uint32_t GAME_CALL_COUNT = 2;

// A new report element (the caller owns it) that, when the player reaches
// it, makes the game run `call` with the numbers a, b, c.
Movie* game_call_element(GameCall call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
// Runs the call of every report of the queue that carries one, in queue
// order, and marks each done so that no other layer runs it again.  Returns
// the number of calls run.  An index outside the table is dropped.
int game_calls_run(dyn_array* reports);
