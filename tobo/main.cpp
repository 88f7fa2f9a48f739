// The platform entry: the command line is already split by the system.
#include "kvx_game_methods.h"

int main(int argc, char** argv) { return engine_main(argc, argv); }
