// The instructions screen: a scene over the movie "Instructions", opened
// from the main menu and closed by "continue" or a quit event.
#pragma once

constexpr const char* INSTRUCTIONS_MOVIE = "Instructions";
constexpr const char* INSTRUCTIONS_OUT_MOVIE = "Instructions_Out";

// Pushes the instructions scene.
void show_instructions();
