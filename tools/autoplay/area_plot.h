// A picture of one area's levels as autoplay found them: per level a bar
// for the median game time of its finished games (green when every game
// finished, orange when some did, red when none did), a dot per game for
// the balls it lost, and the level's finish count under it.  Drawn with
// SDL_gfx's primitives and its built-in 8x8 font, written with libpng.
#pragma once

#include <string>
#include <vector>

struct PlotLevel {
    int level = 0;                   // 0..7
    bool exists = false;             // the archive has the level
    int games = 0, finished = 0;
    double median_finish_s = 0;      // of the finished games
    std::vector<int> balls_lost;     // one per game
    int faults = 0;
};

// Writes the area's chart to path (PNG, 800 x 450); false with a message.
bool area_plot_write(const std::string& path, const std::string& title, const std::vector<PlotLevel>& levels,
                     std::string* error);
