// Support for the fuzz builds of the game's file readers: fatal_error throws
// FuzzFatal instead of ending the process, so a target can tell a refused
// input from a crash and carry on with the next one.
#pragma once

struct FuzzFatal {};
