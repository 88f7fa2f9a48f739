// What the picture tools (levelpic, moviepic) share: starting the engine far
// enough to draw movies of an archive on an off-screen 800 x 600 screen, and
// writing a surface as a PNG file.
//
// The engine's state is global, so there is one engine per process: a tool
// calls tool_picture_engine_start once, draws, then tool_picture_engine_stop.
#pragma once

#include <SDL.h>
#include <string>

// Starts SDL (its dummy video driver, unless `window` and a display is there),
// without sound, sets the 800 x 600 32-bit screen, opens the archive at
// wad_path as the_wad and reads its movie library with every reference
// resolved.  On failure prints "TOOL: reason" (and the scripts' errors) and
// exits with status 1.
void tool_picture_engine_start(const char* tool, const std::string& wad_path, bool window);

// Quits SDL and closes the archive opened by tool_picture_engine_start.  The
// caller frees its movies first.
void tool_picture_engine_stop();

// Writes a surface of any depth as an 8-bit RGB PNG at path; false when the
// file cannot be written.
bool tool_picture_write_png(SDL_Surface* s, const std::string& path);
