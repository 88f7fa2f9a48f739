// Support for fuzz builds of the game's file readers: the game's names and
// tobo.cpp's path of a per-user file (the engine settings the preferences
// apply to come from the engine's settings.cpp, linked by the script).
#include "tobo.h"

#include "platform.h"
#include "pool.h"

// The readers only build paths from the user folder.
const GameIdentity tobo_identity = {.user_folder = "tamsi-voro-fuzz"};

char* tobo_user_file(const char* name)
{
    char* dir = app_data_dir(tobo_identity.user_folder);
    char* path = path_join(dir, name);
    pool_free(dir);
    return path;
}
