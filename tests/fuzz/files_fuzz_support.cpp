// Support for fuzz builds of the game's file readers: the game's names (the
// engine settings the preferences apply to come from the engine's
// settings.cpp, linked by the script).
#include "tobo.h"

// The readers only build paths from the user folder.
const GameIdentity tobo_identity = {.user_folder = "tamsi-voro-fuzz"};
