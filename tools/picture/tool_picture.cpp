/*
 * Brings the engine up just far enough to draw movies off-screen, and saves surfaces as PNG files.
 * Start turns sound off and picks SDL drivers before SDL_Init, opens the archive into the_wad,
 * sets the screen and resolves the movie library. Stop undoes this in reverse order. wad_file is
 * kept between the two calls so stop can close it after wad_close.
 */
#include "tool_picture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "errors.h"
#include "kvx_game_methods.h"
#include "kvx_snd.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "movie_library.h"
#include "wad.h"

namespace {

// The open archive's file, from start to stop.
FILE* wad_file = nullptr;

[[noreturn]] void fail(const char* tool, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
    std::exit(1);
}

}  // namespace

void tool_picture_engine_start(const char* tool, const std::string& wad_path, bool window)
{
    // SDL reads these variables at SDL_Init, so they must be set before it is called.
    if (!window || !std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    noaudio = 1;
    audio_set_enabled(0);  // pictures only: sounds are neither loaded nor played

    game_methods = &engine_methods;
    resolve_game_methods();
    wad_file = std::fopen(wad_path.c_str(), "rb");
    if (!wad_file)
        fail(tool, "cannot open " + wad_path);
    the_wad = wad_open(wad_file);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        fail(tool, SDL_GetError());
    video_set_mode_keep(0, 800, 600, 32);
    movie_library_parse_wad(the_wad);
    movie_index_names();
    // Errors queued while parsing end the tool even when resolving succeeds.
    if (!movie_resolve_all(&movie_library, movie_lookup) || engine_errors_pending()) {
        engine_errors_print(stderr);
        fail(tool, "the archive's movie scripts have errors");
    }
}

void tool_picture_engine_stop()
{
    SDL_Quit();
    wad_close(the_wad);
    std::fclose(wad_file);
    wad_file = nullptr;
}

bool tool_picture_write_png(SDL_Surface* s, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // On any write error libpng jumps back here, so this branch frees both structs and closes the
    // file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, s->w, s->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Three bytes per pixel, reused for each row; a width of 800 gives 2400 bytes.
    std::vector<png_byte> row(size_t(s->w) * 3);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            uint8_t r, g, b, a;
            // Alpha is read but dropped, since the PNG is plain RGB.
            pixel_get(s, x, y, &r, &g, &b, &a);
            row[size_t(x) * 3] = r;
            row[size_t(x) * 3 + 1] = g;
            row[size_t(x) * 3 + 2] = b;
        }
        png_write_row(png, row.data());
    }
    SDL_UnlockSurface(s);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose can fail while flushing buffered data, so its result decides success.
    return std::fclose(f) == 0;
}
