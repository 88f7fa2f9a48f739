/*
 * Draws an area's summary chart and saves it as a PNG. area_plot_write paints an 800 by 450
 * software surface with SDL_gfx: a left axis of median seconds to finish and a right axis of balls
 * lost. Each level gets a slot with a bar coloured by how many games finished and a dot per game,
 * and a legend runs along the bottom. write_png then converts the surface row by row into an RGB
 * file with libpng.
 */
#include "area_plot.h"

#include <png.h>

#include <SDL.h>
#include <SDL_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int W = 800, H = 450;
// The plot box within the canvas; its 660-pixel width is split into eight level slots.
constexpr int LEFT = 70, RIGHT = 730, TOP = 60, BOTTOM = 370;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb BACK = {0xF7, 0xF1, 0xE3};     // cream
constexpr Rgb INK = {0x1B, 0x2A, 0x4A};      // dark blue
constexpr Rgb GRID = {0xD9, 0xD0, 0xBC};
constexpr Rgb ALL = {0x5C, 0xB8, 0x5C};      // every game finished
constexpr Rgb SOME = {0xF2, 0x9B, 0x38};     // some did
constexpr Rgb NONE = {0xD9, 0x4B, 0x3F};     // none did
constexpr Rgb BALLS = {0x2F, 0x8F, 0xD8};    // sky blue

void text(SDL_Surface* s, int x, int y, const std::string& t, Rgb c)
{
    stringRGBA(s, Sint16(x), Sint16(y), t.c_str(), c.r, c.g, c.b, 255);
}

void text_centred(SDL_Surface* s, int x, int y, const std::string& t, Rgb c)
{
    // Centres by half the 8-pixel width of each character of the SDL_gfx font.
    text(s, x - int(t.size()) * 4, y, t, c);
}

bool write_png(SDL_Surface* s, const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on a later write error, which frees its structs and returns false
    // while the unique_ptr closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, s->w, s->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(s->w) * 3);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // Each pixel is read as one 32-bit word, matching the 32-bit surface area_plot_write
        // makes; SDL_GetRGB splits it by the surface's format.
        auto* px = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            SDL_GetRGB(px[x], s->format, &row[size_t(x) * 3], &row[size_t(x) * 3 + 1], &row[size_t(x) * 3 + 2]);
        png_write_row(png, row.data());
    }
    SDL_UnlockSurface(s);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The file is released from the unique_ptr so that fclose's result can report a failed final
    // write.
    return std::fclose(f.release()) == 0;
}

// A round step for an axis that reaches top.
double nice_step(double top)
{
    // Aims for about five steps of 1, 2 or 5 times a power of ten: top 44 gives raw 8.8 and step
    // 10; top 12 gives raw 2.4 and step 5.
    double raw = top / 5, p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p)
            return m * p;
    return 10 * p;
}

}  // namespace

bool area_plot_write(const std::string& path, const std::string& title, const std::vector<PlotLevel>& levels,
                     std::string* error)
{
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> s(
        SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0), SDL_FreeSurface);
    if (!s) {
        *error = SDL_GetError();
        return false;
    }
    SDL_Surface* g = s.get();
    boxRGBA(g, 0, 0, W - 1, H - 1, BACK.r, BACK.g, BACK.b, 255);
    text(g, LEFT, 20, title, INK);

    // The time axis reaches at least 10 s, with 10% room above the tallest median; the ball axis
    // reaches at least 3.
    double top_s = 10;
    int top_balls = 3;
    for (const PlotLevel& l : levels) {
        top_s = std::max(top_s, l.median_finish_s * 1.1);
        for (int b : l.balls_lost)
            top_balls = std::max(top_balls, b);
    }
    double step = nice_step(top_s);
    // Rounded up to a whole number of steps: a 40 s median gives 44, step 10 and a top of 50.
    top_s = std::ceil(top_s / step) * step;
    const int plot_h = BOTTOM - TOP;

    // Grid and the left axis: game seconds.
    for (double v = 0; v <= top_s + 1e-9; v += step) {
        int y = BOTTOM - int(std::lround(v / top_s * plot_h));
        hlineRGBA(g, LEFT, RIGHT, Sint16(y), GRID.r, GRID.g, GRID.b, 255);
        char label[32];
        std::snprintf(label, sizeof label, "%g", v);
        text(g, LEFT - 8 - int(std::strlen(label)) * 8, y - 4, label, INK);
    }
    text(g, 8, TOP - 20, "median game s to finish", INK);
    // The right axis: balls lost.
    for (int b = 0; b <= top_balls; b += std::max(1, top_balls / 5)) {
        int y = BOTTOM - b * plot_h / top_balls;
        text(g, RIGHT + 8, y - 4, std::to_string(b), BALLS);
    }
    text(g, RIGHT - 40, TOP - 20, "balls lost", BALLS);
    lineRGBA(g, LEFT, TOP, LEFT, BOTTOM, INK.r, INK.g, INK.b, 255);
    lineRGBA(g, LEFT, BOTTOM, RIGHT, BOTTOM, INK.r, INK.g, INK.b, 255);

    const int slot = (RIGHT - LEFT) / 8;
    for (const PlotLevel& l : levels) {
        // Level n sits in slot n: with a slot of 82 pixels, level 0 centres at 111 and level 7 at
        // 685.
        int cx = LEFT + slot * l.level + slot / 2;
        text_centred(g, cx, BOTTOM + 10, "level " + std::to_string(l.level), INK);
        if (!l.exists) {
            text_centred(g, cx, BOTTOM + 24, "none", GRID);
            continue;
        }
        Rgb c = l.finished == l.games ? ALL : l.finished > 0 ? SOME : NONE;
        // A level no game finished gets a stub bar a twentieth of the plot high, so its colour
        // still shows.
        int bar_h = l.finished > 0 ? int(std::lround(l.median_finish_s / top_s * plot_h)) : plot_h / 20;
        boxRGBA(g, Sint16(cx - slot / 3), Sint16(BOTTOM - bar_h), Sint16(cx + slot / 3), BOTTOM - 1, c.r, c.g, c.b,
                255);
        rectangleRGBA(g, Sint16(cx - slot / 3), Sint16(BOTTOM - bar_h), Sint16(cx + slot / 3), BOTTOM - 1, INK.r,
                      INK.g, INK.b, 255);
        // One dot per game, spread across the bar.
        for (size_t i = 0; i < l.balls_lost.size(); ++i) {
            // Dots spread evenly over two thirds of the slot less a margin: with slot 82, three
            // games sit at -23, 0 and +23 pixels, and a single game sits at the centre.
            int dx = l.balls_lost.size() > 1
                         ? int(i) * (2 * slot / 3 - 8) / int(l.balls_lost.size() - 1) - (slot / 3 - 4)
                         : 0;
            int y = BOTTOM - l.balls_lost[i] * plot_h / top_balls;
            filledCircleRGBA(g, Sint16(cx + dx), Sint16(y), 3, BALLS.r, BALLS.g, BALLS.b, 255);
            circleRGBA(g, Sint16(cx + dx), Sint16(y), 3, INK.r, INK.g, INK.b, 255);
        }
        std::string done = std::to_string(l.finished) + "/" + std::to_string(l.games);
        // Among the three bar colours only ALL has this red value, so the all-finished count is
        // drawn in ink and the others in their bar colour.
        text_centred(g, cx, BOTTOM + 24, done, c.r == ALL.r ? INK : c);
        if (l.faults > 0)
            text_centred(g, cx, BOTTOM + 38, std::to_string(l.faults) + " faults", NONE);
    }
    // Legend.
    int lx = LEFT, ly = H - 24;
    for (auto [c, what] : {std::pair{ALL, "all finished"}, std::pair{SOME, "some finished"},
                           std::pair{NONE, "none finished"}}) {
        boxRGBA(g, Sint16(lx), Sint16(ly), Sint16(lx + 12), Sint16(ly + 8), c.r, c.g, c.b, 255);
        text(g, lx + 18, ly, what, INK);
        // The next legend entry starts past this one's text, at 8 pixels per character plus a gap.
        lx += 18 + int(std::strlen(what)) * 8 + 24;
    }
    filledCircleRGBA(g, Sint16(lx + 6), Sint16(ly + 4), 3, BALLS.r, BALLS.g, BALLS.b, 255);
    text(g, lx + 16, ly, "balls lost in one game", INK);

    if (!write_png(g, path)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
