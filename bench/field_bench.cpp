// The play field under load: a full level of 432 bricks.
//
// BM_SpawnFullLevel: bricks_spawn_level of 432 one-cell bricks (clearing the
// previous field first), movies and geoms included.
// BM_StepFullField: one physics step (phys_step, then the per-step rule that
// pins every body to z = 0) with 3 balls and 30 items in flight below and in
// front of a full field; the balls bounce between the bottom row of bricks
// and the loss line, the items fly under gravity.  Run 1,000 steps per
// measurement; the argument is the space: 0 simple (the game's), 1 hash,
// 2 sweep-and-prune.
// BM_BricksUpdate: one bricks_update of the full field, every brick breathing.
#include <benchmark/benchmark.h>

#include <vector>

#include "kvx_game.h"
#include "play/game_state.h"
#include "play/phys.h"
#include "play/tobo-brick.h"
#include "text.h"

namespace {

PhysObject ball_record{KIND_BALL};
PhysObject item_record{KIND_ITEM};

// Level 0 of area 0 as a full field of one-cell plain bricks.
void full_level(bool breathing)
{
    level_def& def = level_table[0][0];
    def = level_def{};
    for (int col = 0; col < LEVEL_COLS; ++col) {
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            brick_def& d = def.cells[level_cell_index(col, row)];
            d.col = uint8_t(col);
            d.row = uint8_t(row);
            d.rgba = 0x3366CCFF + uint32_t(row) * 0x0A000000;
            d.width = d.height = d.nhits = 1;
            if (breathing) {
                d.breath_dur = 2000;
                d.breath_phase = uint16_t(col * 80);
                d.breath_x = 2;
                d.breath_y = 2;
            }
        }
    }
    level_link_spans(&def);
    def.flags = LEVEL_LOADED;
    game.area = game.level = 0;
}

void start(PhysSpaceKind space, bool breathing)
{
    phys_init(space);
    game_state_reset();
    bricks_init();
    full_level(breathing);
    game_clock.now = 1000;
    bricks_spawn_level(game_clock.now);
}

void stop()
{
    bricks_clear_all();
    phys_shutdown();
}

void BM_SpawnFullLevel(benchmark::State& state)
{
    start(PhysSpaceKind::simple, false);
    for (auto _ : state)
        bricks_spawn_level(game_clock.now);
    state.counters["bricks"] = 432;
    stop();
}
BENCHMARK(BM_SpawnFullLevel)->Unit(benchmark::kMicrosecond);

std::vector<dGeomID> bodies;

void pin_bodies()
{
    for (dGeomID g : bodies)
        phys_flatten(g, 1, 1, 0);
}

void BM_StepFullField(benchmark::State& state)
{
    start(static_cast<PhysSpaceKind>(state.range(0)), false);
    srand(7);
    bodies.clear();
    for (int i = 0; i < 3; ++i) {
        dGeomID g = phys_sphere_body(phys_world, phys_space, 10, 10);
        dGeomSetData(g, &ball_record);
        phys_set_class(g, KIND_BALL);
        dBodySetGravityMode(dGeomGetBody(g), 0);
        phys_set_position(g, 150 + 150 * i, 540);
        phys_set_velocity(dGeomGetBody(g), 120 - 90 * i, -250);
        bodies.push_back(g);
    }
    for (int i = 0; i < 30; ++i) {
        dGeomID g = phys_sphere_body(phys_world, phys_space, 10, 12);
        dGeomSetData(g, &item_record);
        phys_set_class(g, KIND_ITEM);
        phys_set_position(g, 30 + 18 * i, 100 + rand_float(400));
        phys_launch(dGeomGetBody(g), rand_range(-600, 600), -rand_range(1200, 2400));
        bodies.push_back(g);
    }
    phys_stats = PhysStats{};
    for (auto _ : state) {
        phys_step();
        pin_bodies();
    }
    uint32_t tested = 0;
    for (auto& row : phys_stats.collide_calls)
        for (uint32_t n : row)
            tested += n;
    state.counters["pairs_per_step"] = double(tested) / double(phys_stats.steps);
    state.counters["touching_per_step"] = double(phys_stats.touching_pairs) / double(phys_stats.steps);
    for (dGeomID g : bodies)
        phys_destroy(phys_world, phys_space, g);
    bodies.clear();
    stop();
}
BENCHMARK(BM_StepFullField)->Arg(0)->Arg(1)->Arg(2)->Iterations(1000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_BricksUpdate(benchmark::State& state)
{
    start(PhysSpaceKind::simple, true);
    for (auto _ : state) {
        game_clock.now += 10;
        bricks_update(&game_clock);
    }
    stop();
}
BENCHMARK(BM_BricksUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
