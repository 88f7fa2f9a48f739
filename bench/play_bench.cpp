// Play under load, on the real archive (build/data.wad, run from anywhere).
//
// BM_PlayLevelThreeBalls: level 0 of area 0 played from its start to its
// end on the fake clock, as fast as the machine allows and without drawing:
// the new bat rises, the ball is released and disrupted into three, a
// tireless player (tests/play_autopilot.h) holds the bat under the next ball
// coming down, and a lost ball is made up by disrupt again.  Each pass of the
// real main loop advances the clocks by 10 ms.  Counters: game_s (game
// seconds the level took), game_s_per_s (game seconds simulated per real
// second).
//
// BM_PlaySceneFrame/drects:0|1/draw:1: one pass of the main loop that
// updates and draws a busy play scene at 800 x 600 (32 bits): the
// frame and panel, the area picture, 432 bricks (a full field of solid
// stones and plain bricks), three balls kept in play by the same player,
// the bat, the score box counting and the life icons; the clocks advance
// 16 ms a pass, so every pass is a drawn frame.  With dirty rectangles on
// (1) and off (0); draw:0 runs the same passes without drawing (the
// update's own cost).  SDL's dummy driver by default; with
// SDL_VIDEODRIVER=x11 under xvfb-run the frames are presented to an X
// display.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvx_drects.h"
#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_snd.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "movie_library.h"
#include "scene.h"
#include "text.h"
#include "wad.h"

#include "play/ball.h"
#include "play/bat.h"
#include "play/events.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/hud.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/score.h"
#include "play/tobo-brick.h"
#include "play/tobo-palette.h"
#include "play/tobo-specials.h"
#include "play/lasers.h"
#include "files/prefs.h"
#include "screens/attract.h"
#include "screens/menu.h"
#include "../tests/play_autopilot.h"

namespace {

uint32_t fake_now = 1000;
uint32_t fake_ticks() { return fake_now; }

// The archive, the display and the game's data, set up once per benchmark.
struct World {
    FILE* file = nullptr;

    // A display of `depth` bits with a grid of grid x rows cells (grid x
    // grid when rows is 0).
    bool open(bool drects, std::string* error, int depth = 32, int grid = 8, int rows = 0)
    {
        // SDL's dummy driver unless told otherwise (SDL_VIDEODRIVER=x11 under
        // xvfb-run shows what presenting to a real display costs).
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine_settings_reset();
        fullscreen = 0;
        noaudio = 1;
        audio_set_enabled(0);
        drects_enabled = drects;
        game_methods = &engine_methods;
        resolve_game_methods();
        std::string path = std::string(KVX_BENCH_BINARY_DIR) + "/data.wad";
        file = std::fopen(path.c_str(), "rb");
        if (!file) {
            *error = "build data.wad first: " + path;
            return false;
        }
        the_wad = wad_open(file);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            *error = SDL_GetError();
            return false;
        }
        video_set_mode_keep(0, 800, 600, depth);
        if (drects)
            drect_init(grid, rows > 0 ? rows : grid, 800, 600);
        movie_library_parse_wad(the_wad);
        movie_index_names();
        if (!movie_resolve_all(&movie_library, movie_lookup)) {
            *error = "the archive's scripts have errors";
            return false;
        }
        require_movie("Preload-Play");
        phys_init();
        game_state_reset();
        levels_load_all();
        bricks_init();
        palette_load();
        bats_create();
        events_register();
        clock_set_tick_source(fake_ticks);
        clock_tick();
        main_loop_begin();
        return true;
    }

    // Everything the world made goes with it, before its physics does: a
    // demo the menu started, and every body of the game (a later World
    // starts a new physics world, whose space the old bodies do not
    // belong to).
    void close()
    {
        attract_stop();
        attract_reset();
        scene_stack_reset();
        balls_free_all();
        bricks_clear_all();
        items_clear_all();
        lasers_clear_all();
        shields_clear_all();
        events_clear();
        bats_destroy();
        hud_free();
        score_box_free();
        engine_movies_reset();
        phys_shutdown();
        drect_shutdown();
        video_reset();
        SDL_Quit();
        clock_set_tick_source(nullptr);
        if (the_wad)
            wad_close(the_wad);
        the_wad = nullptr;
        if (file)
            std::fclose(file);
        file = nullptr;
    }
};

void move_mouse(float x)
{
    real_clock.vmouse_x = game_clock.vmouse_x = x;
}

// One pass of the loop, ms later, with the player's hand on the mouse.
void pass(uint32_t ms)
{
    move_mouse(autopilot_target(game_clock.now, bat_position().x));
    fake_now += ms;
    main_loop_pass();
    if (game.ball_in_play) {
        if (balls_any_riding())
            balls_release();
        if (balls_alive() < 3)
            balls_disrupt();
    }
}

void BM_PlayLevelThreeBalls(benchmark::State& state)
{
    World world;
    std::string error;
    if (!world.open(false, &error)) {
        state.SkipWithError(error.c_str());
        world.close();
        return;
    }
    updates_per_frame = 32767;  // nothing drawn
    double game_ms = 0;
    int levels = 0;
    for (auto _ : state) {
        scene_stack_reset();
        game_new(uint32_t(levels + 1));
        game.lives = 255;
        start_level();
        uint32_t start = game_clock.now;
        // To the level's end (at most ten game minutes).
        while (!(game.game_running && !game.ball_in_play && bricks_breakable_left() == 0) &&
               game_clock.now - start < 600000)
            pass(10);
        game_ms += game_clock.now - start;
        ++levels;
    }
    state.counters["game_s"] = game_ms / 1000.0 / levels;
    state.counters["game_s_per_s"] = benchmark::Counter(game_ms / 1000.0, benchmark::Counter::kIsRate);
    world.close();
}
BENCHMARK(BM_PlayLevelThreeBalls)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A full field: solid stones (picture 3) and plain bricks in rows of colours
// that take 200 hits (so the level goes on for the whole run).
void full_field()
{
    level_def& def = level_table[0][0];
    for (int col = 0; col < LEVEL_COLS; ++col) {
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            brick_def& d = def.cells[level_cell_index(col, row)];
            d = brick_def{};
            d.col = uint8_t(col);
            d.row = uint8_t(row);
            d.width = d.height = 1;
            if ((col + row) % 3 == 0) {
                d.movie_id = 3;
            } else {
                d.rgba = 0x3366CCFF + uint32_t(row) * 0x0A000000;
                d.nhits = 200;
            }
        }
    }
    level_link_spans(&def);
    def.flags = LEVEL_LOADED;
}

void BM_PlaySceneFrame(benchmark::State& state)
{
    bool drects = state.range(0) != 0;
    bool draw = state.range(1) != 0;
    World world;
    std::string error;
    if (!world.open(drects, &error)) {
        state.SkipWithError(error.c_str());
        world.close();
        return;
    }
    updates_per_frame = 1;
    full_field();
    game_new(5);
    game.lives = 4;
    start_level();
    for (int i = 0; i < 120; ++i)  // the bat rises, three balls fly
        pass(16);
    // Without drawing: what the update alone costs.
    if (!draw)
        updates_per_frame = 32767;
    for (auto _ : state) {
        game.score += 3;  // the score box keeps counting
        pass(16);
    }
    int bricks = 0;
    for (const brick& b : game.bricks)
        bricks += b.movie != nullptr;
    state.counters["balls"] = balls_alive();
    state.counters["bricks"] = bricks;
    state.SetItemsProcessed(state.iterations());
    world.close();
    levels_load_all();
}
BENCHMARK(BM_PlaySceneFrame)
    ->ArgNames({"drects", "draw"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

// What a frame costs on average, and how much of the display it presents,
// on the game's own screens at its default 16 bits per pixel, for grids of
// grid x rows cells (grid x grid when rows is 0; grid 0: no dirty rectangles, a full render and flip every
// frame).  One iteration is one pass of the main loop 16 ms after the last
// (a drawn frame, rendered and presented only when something changed).
//   screen 0: the idle main menu (clouds drifting, the title bobbing,
//             twinkles), after its opening animation, with its demo off
//             (it would start after a minute of the fake clock);
//   screen 1: the busy play scene of BM_PlaySceneFrame.
// Counters: presented = share of the display presented per frame,
// rendered = share of frames that changed, image_MB = the pixels of every
// loaded image.
void BM_ScreenGrid(benchmark::State& state)
{
    const int screen_kind = int(state.range(0));
    const int grid = int(state.range(1));
    const int rows = int(state.range(2));
    World world;
    std::string error;
    if (!world.open(grid > 0, &error, 16, grid, rows)) {
        state.SkipWithError(error.c_str());
        world.close();
        return;
    }
    updates_per_frame = 1;
    // The menu left alone for a minute shows the demo, another screen: the
    // measurement is of the menu.
    hash_set_free(&prefs_table, PREF_ATTRACT, int32_t(std::strlen(PREF_ATTRACT) + 1), text_dup("0"));
    if (screen_kind == 0) {
        show_main_menu();
        for (int i = 0; i < 300; ++i)  // the buttons land, the title settles
            pass(16);
    } else {
        full_field();
        game_new(5);
        game.lives = 4;
        start_level();
        for (int i = 0; i < 120; ++i)
            pass(16);
    }
    const uint32_t frames0 = main_loop_frames_drawn(), rendered0 = main_loop_frames_rendered();
    const uint64_t pixels0 = main_loop_pixels_presented();
    for (auto _ : state) {
        if (screen_kind == 1)
            game.score += 3;
        pass(16);
    }
    // What the loaded images hold (the registry keeps them for the run).
    double image_bytes = 0;
    for (uint32_t i = 0; i < surface_registry.count; ++i) {
        const auto* s = static_cast<const Surface*>(dyn_array_at(&surface_registry, i));
        if (s->pixels)
            image_bytes += double(s->pixels->pitch) * s->pixels->h;
    }
    state.counters["image_MB"] = image_bytes / (1024.0 * 1024.0);
    const double frames = double(main_loop_frames_drawn() - frames0);
    state.counters["presented"] = double(main_loop_pixels_presented() - pixels0) / (800.0 * 600.0) / frames;
    state.counters["rendered"] = double(main_loop_frames_rendered() - rendered0) / frames;
    world.close();
    hash_delete_free(&prefs_table, PREF_ATTRACT, int32_t(std::strlen(PREF_ATTRACT) + 1));
    levels_load_all();
}
BENCHMARK(BM_ScreenGrid)
    ->ArgNames({"screen", "grid", "rows"})
    ->ArgsProduct({{0, 1}, {0, 4, 8, 12, 16, 24, 32}, {0}})
    ->ArgsProduct({{0, 1}, {16}, {12}})
    ->ArgsProduct({{0, 1}, {20}, {15}})
    ->ArgsProduct({{0, 1}, {25}, {20}})
    ->ArgsProduct({{0, 1}, {32}, {24}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
