// levelpic: pictures of levels, drawn by the game's own engine, so a level
// designer can review levels without playing them.
//
//   levelpic [-w WAD] [-o DIR] [AREA LEVEL]...
//       Each level given (every loaded level of the archive when none is
//       given) becomes DIR/level_AA_L.png: the 800 x 600 screen with the
//       field's bricks in place at their first frame.  Without levels given,
//       DIR/area_AA.png is also written for every area: a contact sheet of its
//       eight levels.
//   levelpic [-w WAD] [-o DIR] [--pace MS] --show AREA LEVEL
//       The level coming to life, as frames DIR/show_NN_WHAT.png: the appear
//       cascade half-way and complete, breathing, a brick hit (its picture
//       changes), a brick breaking with debris and its neighbours nudged, and
//       what the broken brick releases (a gem or a bouncer, when the game's
//       generator gives one) thrown up and falling.
//       Runs in a real window when a display is there (for example under
//       xvfb-run), else on SDL's dummy driver; --pace holds each frame on
//       the window that long, so a screen grabber can catch it.
//
// WAD defaults to data.wad in the current folder; DIR to the current folder.
// The field's backdrop is the game's "Background" and "Game_Area_AA" movies
// when the archive has them, else a plain dark-blue field.
#include <SDL.h>
#include <SDL_rotozoom.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_library.h"
#include "play/game_state.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/tobo-brick.h"
#include "play/tobo-palette.h"
#include "play/tobo-specials.h"
#include "tool_picture.h"
#include "wad.h"

namespace {

constexpr const char* USAGE =
    "usage: levelpic [-w WAD] [-o DIR] [AREA LEVEL]...\n"
    "       levelpic [-w WAD] [-o DIR] [--pace MS] --show AREA LEVEL\n"
    "Draws levels of the archive with the game's engine: one PNG per level\n"
    "(level_AA_L.png), and a contact sheet per area (area_AA.png) when no level\n"
    "is named.  --show writes frames of the level coming to life.\n";

// The part of the screen that shows the field: the walls are at x 8 and 608.
constexpr int FIELD_W = 616;
constexpr int FIELD_H = 470;
// Contact sheets: four columns of half-size fields, two rows.
constexpr int SHEET_COLS = 4;
constexpr int SHEET_GAP = 12;
constexpr int LABEL_H = 16;
constexpr uint32_t BACKDROP = 0x0B2550FF;  // the house's dark blue
constexpr uint32_t FIELD_BLUE = 0x1B3F7AFF;
constexpr uint32_t LABEL_INK = 0xFFE9B0FF;

struct Options {
    std::string wad = "data.wad";
    std::string out = ".";
    bool show = false;
    int pace_ms = 0;
    std::vector<std::pair<int, int>> levels;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "levelpic: %s\n", what);
    std::exit(1);
}

// The backdrop movies of the field, when the archive has them.
struct Backdrop {
    Movie* background = nullptr;
    Movie* area = nullptr;
};
Backdrop backdrop;

Movie* start_if_known(const char* name)
{
    Movie* t = game_methods->find_movie(name);
    if (!t || !movie_load_resources(t, the_wad))
        return nullptr;
    Movie* m = movie_instance(t);
    movie_start(m, movie_clock_for(m));
    movie_update(m, movie_clock_for(m));
    return m;
}

void backdrop_for(int area)
{
    if (!backdrop.background)
        backdrop.background = start_if_known("Background");
    movie_free(backdrop.area);
    char name[32];
    std::snprintf(name, sizeof name, "Game_Area_%02u", unsigned(area % LEVEL_AREAS));
    backdrop.area = start_if_known(name);
}

// Renders the field as it stands to the screen surface.
void render()
{
    draw_lists_clear();
    if (!backdrop.background && !backdrop.area) {
        fill_rect(Rect{0, 0, 800, 600}, screen, BACKDROP, 0);
        fill_rect(Rect{8, 7, 600, 593}, screen, FIELD_BLUE, 0);
    }
    if (backdrop.background)
        movie_draw(backdrop.background, screen);
    if (backdrop.area)
        movie_draw(backdrop.area, screen);
    bricks_draw(screen);
    items_draw(screen);
    movie_list_draw(movie_fx_list(), screen);
    draw_list_sort(&draw_list);
    draw_list_render(&draw_list);
    draw_list_render(&overlay_list);
}

// Brings the level to life and shows every brick at its first frame.
void spawn_still(int area, int level)
{
    game.area = uint8_t(area);
    game.level = uint8_t(level);
    backdrop_for(area);
    bricks_spawn_level(game_clock.now);
    for (brick& b : game.bricks)
        b.flags &= ~BRICK_HIDDEN;
}

std::string level_file(const Options& o, int area, int level)
{
    char name[32];
    std::snprintf(name, sizeof name, "/level_%02d_%d.png", area, level);
    return o.out + name;
}

void save_screen(const std::string& path)
{
    SDL_Flip(screen->pixels);
    if (!tool_picture_write_png(screen->pixels, path))
        fail(("cannot write " + path).c_str());
    std::printf("%s\n", path.c_str());
}

// One area's contact sheet from the levels drawn so far (null: not loaded).
void write_sheet(const Options& o, int area, SDL_Surface* const* thumbs)
{
    int tw = FIELD_W / 2, th = FIELD_H / 2;
    int rows = (LEVEL_LEVELS + SHEET_COLS - 1) / SHEET_COLS;
    int w = SHEET_COLS * (tw + SHEET_GAP) + SHEET_GAP;
    int h = rows * (th + LABEL_H + SHEET_GAP) + SHEET_GAP + LABEL_H;
    SDL_Surface* sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    Surface target;
    target.pixels = sheet;
    fill_rect(Rect{0, 0, float(w), float(h)}, &target, BACKDROP, 0);
    char text[64];
    std::snprintf(text, sizeof text, "AREA %02d  %s", area, area_name(area));
    for (size_t i = 0; text[i]; ++i)
        draw_glyph(uint8_t(text[i]), float(SHEET_GAP + 8 * i), 6, &target, LABEL_INK);
    for (int l = 0; l < LEVEL_LEVELS; ++l) {
        int x = SHEET_GAP + (l % SHEET_COLS) * (tw + SHEET_GAP);
        int y = SHEET_GAP + LABEL_H + (l / SHEET_COLS) * (th + LABEL_H + SHEET_GAP);
        std::snprintf(text, sizeof text, "%02d_%d %s", area, l, thumbs[l] ? level_name(area, l) : "(none)");
        for (size_t i = 0; text[i] && 8 * i < size_t(tw); ++i)
            draw_glyph(uint8_t(text[i]), float(x + 8 * i), float(y), &target, LABEL_INK);
        if (!thumbs[l])
            continue;
        SDL_Rect part{0, 0, uint16_t(tw), uint16_t(th)};
        SDL_Rect at{int16_t(x), int16_t(y + LABEL_H), 0, 0};
        SDL_BlitSurface(thumbs[l], &part, sheet, &at);
    }
    char name[32];
    std::snprintf(name, sizeof name, "/area_%02d.png", area);
    if (!tool_picture_write_png(sheet, o.out + name))
        fail("cannot write a contact sheet");
    std::printf("%s\n", (o.out + name).c_str());
    SDL_FreeSurface(sheet);
}

// The field part of the screen at half size.  The copy is two pixels larger
// than the field, because smoothing darkens the last row and column.
SDL_Surface* thumbnail()
{
    const int w = FIELD_W + 2, h = FIELD_H + 2;
    SDL_Surface* field = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Rect src{0, 0, uint16_t(w), uint16_t(h)};
    SDL_BlitSurface(screen->pixels, &src, field, nullptr);
    SDL_Surface* half = zoomSurface(field, 0.5, 0.5, SMOOTHING_ON);
    SDL_FreeSurface(field);
    return half;
}

void draw_levels(const Options& o)
{
    if (!o.levels.empty()) {
        for (auto [area, level] : o.levels) {
            if (!(level_table[area][level].flags & LEVEL_LOADED)) {
                std::fprintf(stderr, "levelpic: level %02d_%d is not in the archive\n", area, level);
                continue;
            }
            spawn_still(area, level);
            render();
            save_screen(level_file(o, area, level));
        }
        return;
    }
    for (int area = 0; area < LEVEL_AREAS; ++area) {
        SDL_Surface* thumbs[LEVEL_LEVELS] = {};
        bool any = false;
        for (int level = 0; level < LEVEL_LEVELS; ++level) {
            if (!(level_table[area][level].flags & LEVEL_LOADED))
                continue;
            spawn_still(area, level);
            render();
            save_screen(level_file(o, area, level));
            thumbs[level] = thumbnail();
            any = true;
        }
        if (any)
            write_sheet(o, area, thumbs);
        for (SDL_Surface* t : thumbs)
            SDL_FreeSurface(t);
    }
}

// --show ---------------------------------------------------------------------

// Game time the world has been stepped to.
uint32_t world_ms = 0;

// Brings the clocks to game time t; what a broken brick released flies on in
// the world's own steps.
void advance_to(uint32_t t)
{
    while (world_ms < t) {
        world_ms = std::min(t, world_ms + PHYS_STEP_MS);
        phys_advance(world_ms, nullptr);
    }
    game_clock.now = real_clock.now = t;
}

// Advances the field and the effects to game time t and writes a frame.
void show_frame(const Options& o, uint32_t t, int n, const char* what)
{
    advance_to(t);
    bricks_update(&game_clock);
    items_update(&game_clock);
    movie_list_update(movie_fx_list(), &real_clock);
    movie_list_reap(movie_fx_list());
    render();
    char name[64];
    std::snprintf(name, sizeof name, "/show_%02d_%s.png", n, what);
    save_screen(o.out + name);
    for (int waited = 0; waited < o.pace_ms; waited += 20) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        SDL_Delay(20);
    }
}

// The present breakable brick nearest the middle of the field, a picture
// brick when there is one (its cracks and debris show best); with
// several_hits, one that survives its first hit.
brick* pick_brick(bool several_hits)
{
    brick* best = nullptr;
    float best_score = 1e9f;
    for (brick& b : game.bricks) {
        if (!b.movie)
            continue;
        const brick_def& d = *brick_def_of(&b);
        if (d.nhits == 0 || (several_hits && d.nhits < 2))
            continue;
        float dx = b.movie->pos.x - 308, dy = b.movie->pos.y - 300;
        float score = dx * dx + dy * dy + (d.movie_id ? 0 : 1e6f);
        if (score < best_score)
            best = &b, best_score = score;
    }
    return best;
}

void show_level(const Options& o, int area, int level)
{
    if (!(level_table[area][level].flags & LEVEL_LOADED))
        fail("that level is not in the archive");
    game.area = uint8_t(area);
    game.level = uint8_t(level);
    backdrop_for(area);
    uint32_t t0 = game_clock.now = real_clock.now = 1000;
    bricks_spawn_level(t0);
    phys_clock_reset();
    phys_advance(world_ms = t0, nullptr);
    int n = 0;
    show_frame(o, t0 + 400, n++, "cascade");
    show_frame(o, t0 + 1600, n++, "field");
    show_frame(o, t0 + 2100, n++, "breathing");
    uint32_t t = t0 + 2600;
    if (brick* b = pick_brick(true)) {
        advance_to(t);
        Vec2 p = b->movie->pos;
        brick_hit(b, p.x, p.y + 10, 0, -1, 1);
        show_frame(o, t + 10, n++, "hit");
        t += 400;
    }
    if (brick* b = pick_brick(false)) {
        advance_to(t);
        const brick_def& d = *brick_def_of(b);
        Vec2 p = brick_centre(d.col, d.row, d.width, d.height);
        brick_hit(b, p.x, p.y + 10, 0, -1, d.nhits);
        show_frame(o, t + 60, n++, "break");
        show_frame(o, t + 100, n++, "nudge");
        show_frame(o, t + 300, n++, "debris");
        show_frame(o, t + 900, n++, "after");
    }
}

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-w" || a == "-o") && i + 1 < argc)
            (a == "-w" ? o.wad : o.out) = argv[++i];
        else if (a == "--show")
            o.show = true;
        else if (a == "--pace" && i + 1 < argc)
            o.pace_ms = std::atoi(argv[++i]);
        else if (a == "-h" || a == "--help")
            std::fputs(USAGE, stdout), std::exit(0);
        else {
            char* end = nullptr;
            long v = std::strtol(a.c_str(), &end, 10);
            if (a.empty() || *end)
                std::fputs(USAGE, stderr), std::exit(2);
            numbers.push_back(int(v));
        }
    }
    if (numbers.size() % 2 != 0 || (o.show && numbers.size() != 2))
        std::fputs(USAGE, stderr), std::exit(2);
    for (size_t i = 0; i < numbers.size(); i += 2) {
        if (numbers[i] < 0 || numbers[i] >= LEVEL_AREAS || numbers[i + 1] < 0 || numbers[i + 1] >= LEVEL_LEVELS)
            fail("areas are 0..14 and levels 0..7");
        o.levels.emplace_back(numbers[i], numbers[i + 1]);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    tool_picture_engine_start("levelpic", o.wad, o.show);
    phys_init();
    game_state_reset();
    levels_load_all();
    bricks_init();
    palette_load();

    if (o.show)
        show_level(o, o.levels[0].first, o.levels[0].second);
    else
        draw_levels(o);

    items_clear_all();
    bricks_clear_all();
    engine_movies_reset();
    movie_free(backdrop.background);
    movie_free(backdrop.area);
    phys_shutdown();
    tool_picture_engine_stop();
    return 0;
}
