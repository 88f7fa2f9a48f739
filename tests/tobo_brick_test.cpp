/*
 * Tests the brick field: definitions written into the cells of level_table[0][0] are spawned into
 * game.bricks, each with a movie and, for a known shape, a physics geom. The bricks are then shown
 * by an appear cascade, drawn, moved by breathing and nudges, and cracked or broken by brick_hit,
 * with sounds, score and debris. The fixture resets physics, game state, bricks, picture offsets
 * and movies, and pins the game clock. It also loads scripts whose sound movies report a word, so
 * a test can read which sounds played. Each test follows one order: put cells, spawn (which first
 * finishes the level), then update or hit.
 */
#include "play/tobo-brick.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "item_scripts.h"
#include "kvx_surface.h"
#include "kvx_xsdl.h"
#include "play/phys.h"
#include "play/tobo-palette.h"
#include "screen_fixture.h"

namespace {

// Stand-ins for the game's movies: the sounds report what they are, so a test
// can hear them; brick pictures are coloured squares named like the game's.
const std::string BRICK_SCRIPTS =
    "report Audio-Brick-Solid { -cmd solid }\n"
    "report Audio-Brick-Crack { -cmd crack }\n"
    "report Audio-Brick-Explode { -cmd explode }\n"
    "tween-alpha Brick_Debris_Tiny { -from 1 -to 0 -dur 600 fill-rect { -rect (4, 4) } fill-rect { -rect (6, 6) } }\n"
    "tween-alpha Brick_Debris_Tiny_G { -from 1 -to 0 -dur 600 fill-rect { -rect (4, 4) } }\n"
    "parallel ACR010_0 { delay { -dur 500 } }\n"
    "parallel ACR010_1 { delay { -dur 500 } }\n"
    "fill-rect B0070 { -rect (24, 24) -color #ff0000 }\n"
    "fill-rect B0071 { -rect (24, 24) -color #aa0000 }\n"
    "fill-rect B0072 { -rect (24, 24) -color #550000 }\n"
    "fill-rect B0100 { -rect (24, 24) -color #00ffff }\n";

// Colours are packed as 0xRRGGBBAA; this is opaque green, which the drawn-pixel probes read back
// as 0x00FF00 once the alpha byte is dropped.
constexpr uint32_t GREEN = 0x00FF00FF;

class BrickTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Physics is started before bricks_init and before any spawn, since spawned bricks put
        // their geoms into phys_space.
        phys_init();
        game_state_reset();
        bricks_init();
        level_table[0][0] = level_def{};
        // brick_nudges is a global table indexed by picture number that some tests write, so it is
        // zeroed here to keep an offset from shifting another test's pictures.
        for (brick_nudge& n : brick_nudges)
            n = {};
        // A fixed clock lets tests compare appear times and last_brick_hit_ms with game_clock.now
        // exactly.
        game_clock.now = 5000;
        load_script(BRICK_SCRIPTS);
        load_script(item_scripts());
    }
    void TearDown() override
    {
        // Bricks are cleared while physics is still running, since clearing frees their geoms; the
        // level definition is reset again so its cells do not carry into the next test.
        bricks_clear_all();
        bricks_init();
        engine_movies_reset();
        phys_shutdown();
        level_table[0][0] = level_def{};
        ScreenFixture::TearDown();
    }

    // Returns a reference into the one level definition the tests use, so writes go straight into
    // what spawn reads.
    static brick_def& cell(int col, int row) { return level_table[0][0].cells[level_cell_index(col, row)]; }
    // A brick of the definition at (col, row).
    static brick_def& put(int col, int row, uint32_t rgba, int w = 1, int h = 1, int nhits = 1, int movie_id = 0)
    {
        // Sizes and hit count are narrowed to bytes and the picture number to 16 bits. nhits 0
        // makes a solid brick and movie_id 0 a plain coloured one; otherwise the picture is named
        // B, the three-digit id and the crack digit (id 7 gives B0070, B0071, B0072). The
        // definition is returned so a test can set shape, breath or special fields.
        brick_def& d = cell(col, row);
        d.rgba = rgba;
        d.width = uint8_t(w);
        d.height = uint8_t(h);
        d.nhits = uint8_t(nhits);
        d.movie_id = uint16_t(movie_id);
        return d;
    }
    // Sets col/row of every cell and links the spans, as loading does.
    static void finish_level()
    {
        level_def& def = level_table[0][0];
        test_level_finish(def);
    }
    static void spawn()
    {
        // The level must be finished before spawning, since spawning relies on the spans it links;
        // bricks spawn at game_clock.now, which is where the appear cascade starts.
        finish_level();
        bricks_spawn_level(game_clock.now);
    }
    static void update_at(uint32_t now)
    {
        // The clock is set before the update so time-driven state (cascade, breathing, nudges) is
        // judged at the new time.
        game_clock.now = now;
        bricks_update(&game_clock);
    }
    // The commands reported since the last call, in order.
    static std::vector<std::string> heard()
    {
        std::vector<std::string> out;
        dyn_array* q = movie_reports();
        // A report with no text is kept as an empty string so the order and count of reports still
        // match.
        for (uint32_t i = 0; i < q->count; ++i)
            out.emplace_back(movie_report_at(q, i)->text ? movie_report_at(q, i)->text : "");
        movie_reports_clear();
        return out;
    }
    static std::vector<Movie*> effects(const char* name)
    {
        std::vector<Movie*> out;
        dyn_array* fx = movie_fx_list();
        for (uint32_t i = 0; i < fx->count; ++i) {
            auto* m = static_cast<Movie*>(dyn_array_at(fx, i));
            // Null entries and unnamed movies are skipped; names must match exactly, so asking for
            // Brick_Debris_Tiny does not also collect Brick_Debris_Tiny_G.
            if (m && m->name && std::string(m->name) == name)
                out.push_back(m);
        }
        return out;
    }
    static std::string picture_name(const brick* b)
    {
        // Gives an empty string when the brick has no movie or its movie has no name.
        return b->movie && b->movie->name ? b->movie->name : "";
    }
    // A screen pixel and the colour expected there as 0xRRGGBB, with alpha left out.
    struct Probe {
        int x, y;
        uint32_t rgb;
    };
    // Draws the bricks over a blue screen and checks the colour at each probe.
    void expect_bricks_drawn(std::initializer_list<Probe> probes)
    {
        // The blue background makes any pixel not covered by a brick read as 0x0000FF; draw lists
        // are cleared first so only this call's queue is sorted and rendered.
        fill_rect(Rect{0, 0, 800, 600}, screen, 0x0000FFFF, 0);
        draw_lists_clear();
        bricks_draw(screen);
        draw_list_sort(&draw_list);
        draw_list_render(&draw_list);
        SDL_Surface* s = screen->pixels;
        // The surface is locked for the pixel reads and unlocked afterwards; a failed lock stops
        // the check before any read.
        ASSERT_EQ(SDL_LockSurface(s), 0);
        for (const Probe& p : probes) {
            uint8_t r, g, b, a;
            pixel_get(s, p.x, p.y, &r, &g, &b, &a);
            EXPECT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, p.rgb) << p.x << "," << p.y;
        }
        SDL_UnlockSurface(s);
    }
};

TEST_F(BrickTest, ALargeBrickSpawnsOnceWithItsBoxAtTheCentre)
{
    // A 3 x 2 brick anchored at column 4, row 5 covers columns 4 to 6 and rows 5 to 6.
    put(4, 5, GREEN, 3, 2);
    spawn();
    // Only the anchor gets a movie, so counting movies over every slot counts bricks.
    int present = 0;
    for (const brick& b : game.bricks)
        present += b.movie != nullptr;
    EXPECT_EQ(present, 1);
    brick* b = brick_at(4, 5);
    ASSERT_NE(b->movie, nullptr);
    ASSERT_NE(b->geom, nullptr);
    EXPECT_EQ(b->kind, uint32_t(KIND_BRICK));
    dVector3 len;
    dGeomBoxGetLengths(b->geom, len);
    // A box side is the cell count times 25, less 1: 3 × 25 − 1 = 74 wide and 2 × 25 − 1 = 49
    // high.
    EXPECT_DOUBLE_EQ(len[0], 74);
    EXPECT_DOUBLE_EQ(len[1], 49);
    EXPECT_DOUBLE_EQ(len[2], 100);
    Vec2 c = phys_get_position(b->geom);
    // The centre is the middle of the covered pixels: the left edge 9 + 4 × 25 = 109 plus (74 − 1)
    // / 2 gives 145.5, and the top 10 + 5 × 25 = 135 plus (49 − 1) / 2 gives 159.
    EXPECT_FLOAT_EQ(c.x, 145.5f);
    EXPECT_FLOAT_EQ(c.y, 159);
    // The geom's data points back at its brick, so contact handling can reach the brick from the
    // geom.
    EXPECT_EQ(dGeomGetData(b->geom), b);
    EXPECT_EQ(dGeomGetCategoryBits(b->geom), 4u);
    EXPECT_EQ(dGeomGetCollideBits(b->geom), 0x21u);
    // The covered cells are owned and stay empty.
    for (auto [col, row] : {std::pair{5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}}) {
        EXPECT_EQ(cell(col, row).owner, &cell(4, 5));
        EXPECT_EQ(brick_at(col, row)->movie, nullptr);
        EXPECT_EQ(brick_at(col, row)->geom, nullptr);
    }
}

TEST_F(BrickTest, ADiscBrickCollidesAsACapsuleAndAnUnknownShapeIsNeverHit)
{
    // Shape 1 gives a capsule whose radius, 24.5, is half the 49 px side of a 2 x 2 brick; shape 7
    // keeps its movie but gets no geom, so nothing can touch it.
    put(2, 2, GREEN, 2, 2).shape = 1;
    put(8, 2, GREEN).shape = 7;
    spawn();
    dGeomID disc = brick_at(2, 2)->geom;
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(dGeomGetClass(disc), dCapsuleClass);
    dReal radius, length;
    dGeomCapsuleGetParams(disc, &radius, &length);
    EXPECT_DOUBLE_EQ(radius, 24.5);
    EXPECT_NE(brick_at(8, 2)->movie, nullptr);
    EXPECT_EQ(brick_at(8, 2)->geom, nullptr);
}

TEST_F(BrickTest, APlainBrickIsItsColourInABlackFrame)
{
    open_display();
    video_set_mode_keep(0, 800, 600, 32);  // exact colours
    put(0, 0, GREEN);
    spawn();
    // Spawned bricks start hidden, so one update is needed before drawing; a time past the spawn
    // time shows this single brick.
    update_at(game_clock.now + 1);
    // The brick's cell starts at (9, 10): a 24 x 24 frame, a 20 x 20 colour.
    expect_bricks_drawn({
        {9, 10, 0x000000},  {10, 11, 0x000000}, {11, 12, 0x00FF00}, {20, 20, 0x00FF00}, {30, 31, 0x00FF00},
        {31, 32, 0x000000}, {32, 33, 0x000000}, {33, 34, 0x0000FF}, {8, 10, 0x0000FF},  {20, 9, 0x0000FF},
    });
}

// Each case pairs hits taken and hits allowed with a crack level. A two-hit brick goes from 0
// straight to 2 after one hit, a three-hit brick goes 0, 1, 3 and a four-hit one 1, 2, 3 after its
// first three hits.
TEST(PlainCrackLevel, CracksAsThePictureBricksDo)
{
    struct Case {
        unsigned hits, nhits, level;
    };
    const Case cases[] = {
        {0, 1, 0}, {0, 2, 0}, {1, 2, 2},  {0, 3, 0},  {1, 3, 1}, {2, 3, 3},
        {1, 4, 1}, {2, 4, 2}, {3, 4, 3}, {1, 9, 1}, {5, 9, 3}, {200, 255, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain_crack_level(c.hits, c.nhits), c.level) << c.hits << " of " << c.nhits;
}

// With the plain looks in the archive a plain brick is an instance of the
// look of its size and crack level, every fill-rect in its colour, in place
// at its cell's top-left corner; a size without a look keeps the bare frame.
TEST_F(BrickTest, APlainBrickWearsTheLookOfItsSizeAndCracks)
{
    open_display();
    video_set_mode_keep(0, 800, 600, 32);  // exact colours
    std::string looks;
    // Looks exist for 1 x 1 at levels 0, 1 and 3 and for 2 x 1 at level 0, matching the 0, 1, 3
    // progression of the three-hit brick below; each look is a 20 x 20 fill-rect at (2, 2) from
    // its top-left.
    for (const char* look : {"1x1_0", "1x1_1", "1x1_3", "2x1_0"})
        looks += std::string("parallel Brick_Plain_") + look +
                 " { fill-rect { -pos (2, 2) -rect (20, 20) -topleft true } }\n";
    load_script(looks);
    put(0, 0, GREEN, 1, 1, 3);
    put(2, 0, 0xFF8000FF, 2, 1, 1);
    put(5, 0, GREEN, 4, 1, 1);
    spawn();
    brick* b = brick_at(0, 0);
    EXPECT_EQ(picture_name(b), "Brick_Plain_1x1_0");
    EXPECT_EQ(picture_name(brick_at(2, 0)), "Brick_Plain_2x1_0");
    EXPECT_EQ(picture_name(brick_at(5, 0)), "");  // the bare look: no size 4 x 1
    // Unlike picture bricks, which sit at the brick's centre, a look is placed at the cell's
    // top-left corner, (9, 10) for cell (0, 0).
    EXPECT_FLOAT_EQ(b->movie->pos.x, 9);
    EXPECT_FLOAT_EQ(b->movie->pos.y, 10);

    update_at(game_clock.now + 1500);  // past the appear cascade
    // Column 2 starts at x 59, so the orange fill covers 61 to 80 and x 70 is orange; column 5
    // starts at 134, so (135, 10) lies on its bare frame.
    expect_bricks_drawn({
        {20, 20, 0x00FF00}, {10, 11, 0x0000FF},   // the colour; the look keeps the corner clear
        {70, 20, 0xFF8000}, {135, 10, 0x000000},  // the second look; the bare frame
    });

    // Hit by hit it cracks, in place, keeping its colour.
    brick_hit(b, 20, 20, 0, -1, 1);
    // The arguments after the brick are the hit point, a push direction (here straight up) and the
    // damage; each one-damage hit swaps in the next look and plays crack.
    EXPECT_EQ(picture_name(b), "Brick_Plain_1x1_1");
    brick_hit(b, 20, 20, 0, -1, 1);
    EXPECT_EQ(picture_name(b), "Brick_Plain_1x1_3");
    EXPECT_FLOAT_EQ(b->movie->pos.x, 9);
    // The crack look is recoloured too: its fill-rect carries the brick's rgba, not a colour from
    // the look script.
    auto* fill = movie_if<MovieFillRect>(movie_find_by_kind(b->movie, MovieKind::fill_rect));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->color, GREEN);
    EXPECT_EQ(heard(), (std::vector<std::string>{"crack", "crack"}));
}

TEST_F(BrickTest, APictureBrickShowsThePictureOfItsHitCount)
{
    put(3, 3, 0, 1, 1, 3, 7);
    put(5, 3, 0, 1, 1, 0, 7);  // solid
    spawn();
    brick* b = brick_at(3, 3);
    EXPECT_EQ(picture_name(b), "B0070");
    Vec2 at = b->movie->pos;
    // The picture swaps in place, keeping the position of the B0070 it replaces.
    brick_hit(b, 95, 95, 0, -1, 1);
    EXPECT_EQ(picture_name(b), "B0071");
    EXPECT_FLOAT_EQ(b->movie->pos.x, at.x);
    EXPECT_EQ(heard(), std::vector<std::string>{"crack"});
    brick_hit(b, 95, 95, 0, -1, 1);
    EXPECT_EQ(picture_name(b), "B0072");
    // Each hit stamps last_brick_hit_ms with the clock.
    EXPECT_EQ(game.last_brick_hit_ms, game_clock.now);

    brick* solid = brick_at(5, 3);
    // Drains earlier reports so only the solid brick's sounds are checked.
    heard();
    for (int i = 0; i < 3; ++i)
        brick_hit(solid, 140, 95, 0, -1, 1);
    EXPECT_EQ(picture_name(solid), "B0070");
    // A solid brick's hit count stays 0 over the three hits, so it keeps its first picture, plays
    // solid each time and is left out of bricks_breakable_left.
    EXPECT_EQ(solid->hits, 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"solid", "solid", "solid"}));
    EXPECT_EQ(bricks_breakable_left(), 1);
}

TEST_F(BrickTest, PictureOffsetsShiftThePictureInsideItsBrick)
{
    put(3, 3, 0, 1, 1, 1, 7);
    // Picture 7 gets an offset of (−3, 4); spawning wraps its picture in a box so the offset moves
    // the inner picture, not the brick's centre.
    brick_nudges[7] = {-3, 4};
    spawn();
    Movie* m = brick_at(3, 3)->movie;
    ASSERT_EQ(m->kind, MovieKind::box);
    Movie* inner = movie_as<MovieBox>(m)->child;
    EXPECT_FLOAT_EQ(inner->pos.x, -3);
    // Cell (3, 3) starts at (84, 85), so its 24 px brick has its centre at 84 + 11.5 = 95.5 and 85
    // + 11.5 = 96.5.
    EXPECT_FLOAT_EQ(inner->pos.y, 4);
    EXPECT_FLOAT_EQ(m->pos.x, 95.5f);  // the brick's centre
    EXPECT_FLOAT_EQ(m->pos.y, 96.5f);
}

TEST_F(BrickTest, DamageBreaksABrickWhenItReachesItsHits)
{
    struct Case {
        int nhits;
        uint8_t hits_before;
        uint8_t damage;
        bool breaks;
    };
    // Each case gives the hits already taken plus the damage of one hit; the brick breaks when the
    // sum reaches nhits, and the count is held at 255 so 254 + 3 still breaks.
    const Case cases[] = {
        {2, 0, 2, true},      // a level-2 fireball on a two-hit brick
        {2, 0, 1, false},
        {3, 1, 3, true},
        {255, 254, 3, true},  // the counter saturates instead of wrapping to 1
        {255, 250, 255, true},
    };
    for (const Case& c : cases) {
        // Each case rebuilds the field, since a broken brick leaves its slot without a movie.
        bricks_clear_all();
        level_table[0][0] = level_def{};
        put(6, 6, GREEN, 1, 1, c.nhits);
        spawn();
        // The counters are set to known values so one break shows as +10 score and +1 to both
        // bricks_broken and bricks_total.
        game.score = 0;
        game.bricks_broken = 0;
        game.bricks_total = 7;
        brick* b = brick_at(6, 6);
        b->hits = c.hits_before;
        brick_hit(b, 170, 170, 0, -1, c.damage);
        EXPECT_EQ(b->movie == nullptr, c.breaks) << c.nhits << " " << int(c.hits_before) << "+" << int(c.damage);
        EXPECT_EQ(b->geom == nullptr, c.breaks);
        EXPECT_EQ(game.score, c.breaks ? 10u : 0u);
        EXPECT_EQ(game.bricks_broken, c.breaks ? 1 : 0);
        EXPECT_EQ(game.bricks_total, c.breaks ? 8u : 7u);
        EXPECT_EQ(heard(), std::vector<std::string>{c.breaks ? "explode" : "crack"});
    }
}

TEST_F(BrickTest, TheFieldAppearsBottomRightFirstWithinOneAndAHalfSeconds)
{
    // 200 bricks: rows 0..7 fully (192) and 8 more on row 8.
    int n = 0;
    for (int row = 0; row < LEVEL_ROWS && n < 200; ++row)
        for (int col = 0; col < LEVEL_COLS && n < 200; ++col, ++n)
            put(col, row, GREEN);
    uint32_t now = game_clock.now;
    spawn();
    std::vector<uint32_t> times;
    // Walking rows bottom to top and columns right to left, skipping empty cells, lists the bricks
    // in their appear order: the first at the spawn time, each next 7 ms later, so the 200th comes
    // at 199 × 7 = 1393 ms.
    for (int row = LEVEL_ROWS - 1; row >= 0; --row) {
        for (int col = LEVEL_COLS - 1; col >= 0; --col) {
            brick* b = brick_at(col, row);
            if (!b->movie)
                continue;
            EXPECT_TRUE(b->flags & BRICK_HIDDEN);
            times.push_back(b->appear_ms);
        }
    }
    ASSERT_EQ(times.size(), 200u);
    EXPECT_EQ(times[0], now);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 7u) << i;
    // Half-way through, exactly the bricks whose time came are showing.
    update_at(now + 700);
    int showing = 0;
    for (const brick& b : game.bricks)
        showing += b.movie && !(b.flags & BRICK_HIDDEN);
    // At 700 ms the bricks with k × 7 ≤ 700 show, k = 0 to 100, which is 101 bricks.
    EXPECT_EQ(showing, 101);
    // 1500 ms is past the last appear time of 1393 ms, so none is hidden.
    update_at(now + 1500);
    for (const brick& b : game.bricks)
        EXPECT_FALSE(b.flags & BRICK_HIDDEN);
}

TEST_F(BrickTest, OneBrickShowsAtOnce)
{
    put(0, 0, GREEN);
    spawn();
    EXPECT_EQ(brick_at(0, 0)->appear_ms, game_clock.now);
    // An update at exactly the appear time shows the brick, so the time check includes equality.
    update_at(game_clock.now);
    EXPECT_FALSE(brick_at(0, 0)->flags & BRICK_HIDDEN);
}

std::vector<dGeomID> bricks_touched;
// Contact handler for ball against brick: it records whichever geom is the brick, then hands on to
// contact_bounce so the ball still bounces; being a plain function, it keeps its record in a
// global.
void record_ball_brick(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    bricks_touched.push_back(phys_kind_of(o1) == KIND_BRICK ? o1 : o2);
    contact_bounce(o1, o2, contacts, n);
}

TEST_F(BrickTest, AHiddenBrickCanAlreadyBeHit)
{
    // A full row cascades from the right, so column 0 is the last to appear.
    for (int col = 0; col < LEVEL_COLS; ++col)
        put(col, 2, GREEN);
    spawn();
    brick* last = brick_at(0, 2);  // shows last
    ASSERT_TRUE(last->flags & BRICK_HIDDEN);
    ASSERT_NE(last->geom, nullptr);
    // A hidden brick's geom is already in the physics space, which is why the ball can hit it.
    EXPECT_EQ(dGeomGetSpace(last->geom), phys_space);

    bricks_touched.clear();
    phys_contact_handler_set(KIND_BALL, KIND_BRICK, record_ball_brick);
    static PhysObject ball{KIND_BALL};
    dGeomID g = phys_sphere_body(phys_world, phys_space, 10, 10);
    dGeomSetData(g, &ball);
    phys_set_class(g, KIND_BALL);
    phys_set_position(g, 20.5f, 72);  // just under the brick at (0, 2)
    // One physics step must record exactly one ball-brick contact, with the hidden brick.
    phys_step();
    ASSERT_EQ(bricks_touched.size(), 1u);
    EXPECT_EQ(bricks_touched[0], last->geom);
    phys_destroy(phys_world, phys_space, g);
}

TEST_F(BrickTest, BreathingTracesAFigureEight)
{
    brick_def& d = put(10, 4, 0, 1, 1, 1, 7);
    d.breath_dur = 2000;
    d.breath_phase = 300;
    d.breath_x = 10;
    d.breath_y = 6;
    spawn();
    brick* b = brick_at(10, 4);
    Vec2 rest = brick_centre(10, 4, 1, 1);
    struct Case {
        uint32_t t;  // (now + phase) mod 2000
        float dx, dy;
    };
    // The cases fit a = 2π × t / 2000, dx = 10 sin a and dy = 6 sin a cos a: at t = 250, a = π/4
    // gives dx = 7.071 and dy = 6 × 0.5 = 3; at 1250, sin and cos are both negative, so dx turns
    // left while dy stays positive.
    const Case cases[] = {
        {0, 0, 0},
        {500, 10, 0},                 // a quarter: fully right
        {250, 7.0710678f, 3.0f},      // an eighth: sin a cos a = 1/2
        {750, 7.0710678f, -3.0f},
        {1000, 0, 0},
        {1250, -7.0710678f, 3.0f},    // the left loop turns the other way: an eight
        {1500, -10, 0},
        {1750, -7.0710678f, -3.0f},
    };
    for (const Case& c : cases) {
        // 40000 is a multiple of 2000, so a clock of 40000 − 300 + t puts (now + phase) mod 2000
        // at t.
        update_at(40000 - 300 + c.t);
        EXPECT_NEAR(b->movie->pos.x - rest.x, c.dx, 0.001) << c.t;
        EXPECT_NEAR(b->movie->pos.y - rest.y, c.dy, 0.001) << c.t;
        // The geom moves with the picture, so the ball meets the brick where it is drawn.
        Vec2 g = phys_get_position(b->geom);
        EXPECT_NEAR(g.x - rest.x, c.dx, 0.001) << c.t;
        EXPECT_NEAR(g.y - rest.y, c.dy, 0.001) << c.t;
    }
}

TEST_F(BrickTest, AnExplosionNudgesTheNeighboursForAFifthOfASecond)
{
    put(10, 10, GREEN);
    put(11, 10, GREEN);   // 25 px to the right
    put(10, 16, GREEN);   // 150 px below: out of reach
    spawn();
    // Two seconds on, the cascade is over and the bricks sit at rest.
    uint32_t t0 = game_clock.now + 2000;
    update_at(t0);
    brick* near = brick_at(11, 10);
    brick* far = brick_at(10, 16);
    Vec2 rest = near->movie->pos;
    float hx = brick_at(10, 10)->movie->pos.x, hy = brick_at(10, 10)->movie->pos.y;
    // Hit at the brick's own centre, pushed along (3, 4), whose unit direction is (0.6, 0.8).
    brick_hit(brick_at(10, 10), hx, hy, 3, 4, 1);
    EXPECT_EQ(brick_at(10, 10)->movie, nullptr);
    ASSERT_TRUE(near->flags & BRICK_NUDGING);
    EXPECT_FALSE(far->flags & BRICK_NUDGING);
    // The expected push is 9 px scaled by (120 − distance) / 120: the neighbour 25 px away gets 95
    // / 120 × 9 = 7.125, while the brick 150 px away is beyond 120 and is left alone.
    float strength = (120 - 25) / 120.0f * 9;
    EXPECT_NEAR(near->nudge_x, 0.6f * strength, 0.001);
    EXPECT_NEAR(near->nudge_y, 0.8f * strength, 0.001);
    update_at(t0 + 100);  // the peak
    EXPECT_NEAR(near->movie->pos.x - rest.x, 0.6f * strength, 0.001);
    EXPECT_NEAR(near->movie->pos.y - rest.y, 0.8f * strength, 0.001);
    // The nudge lasts 200 ms; after it the brick is back at rest and no longer flagged.
    update_at(t0 + 200);
    EXPECT_FALSE(near->flags & BRICK_NUDGING);
    EXPECT_NEAR(near->movie->pos.x, rest.x, 0.001);
    EXPECT_NEAR(near->movie->pos.y, rest.y, 0.001);
}

TEST_F(BrickTest, APlainBrickBurstsIntoDebrisOfItsColour)
{
    put(4, 4, 0x3366CCFF);
    spawn();
    brick_hit(brick_at(4, 4), 120, 115, 0, -1, 1);
    // The one-rect debris script is used, placed at the hit point, with every fill-rect recoloured
    // to the brick's rgba.
    auto pieces = effects("Brick_Debris_Tiny_G");
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FLOAT_EQ(pieces[0]->pos.x, 120);
    EXPECT_FLOAT_EQ(pieces[0]->pos.y, 115);
    int rects = 0;
    movie_visit_kind(pieces[0], MovieKind::fill_rect, [](Movie* m, void* n) {
        EXPECT_EQ(movie_as<MovieFillRect>(m)->color, 0x3366CCFFu);
        ++*static_cast<int*>(n);
    }, &rects);
    EXPECT_EQ(rects, 1);
    // Hit at (0, 0) (a push without a place): no debris.
    put(6, 4, GREEN);
    spawn();
    // Movies are reset so the empty check only sees effects from the second hit.
    engine_movies_reset();
    brick_hit(brick_at(6, 4), 0, 0, 0, -1, 1);
    EXPECT_TRUE(effects("Brick_Debris_Tiny_G").empty());
}

// A picture brick whose image the test paints.
class PictureDebrisTest : public BrickTest {
protected:
    // Registered surfaces are dropped after the base teardown, so the surface made by make_picture
    // does not outlive the test.
    void TearDown() override
    {
        BrickTest::TearDown();
        surface_registry_reset();
    }
    void make_picture(bool any_opaque)
    {
        // An 8 x 8 ARGB surface: all transparent, or with an opaque two-pixel run at (2, 2) in
        // (200, 40, 10) and one half-transparent pixel at (5, 6) in (10, 90, 250).
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        SDL_FillRect(s, nullptr, 0);  // all transparent
        if (any_opaque) {
            SDL_Rect r{2, 2, 2, 1};
            SDL_FillRect(s, &r, SDL_MapRGBA(s->format, 200, 40, 10, 255));
            r = SDL_Rect{5, 6, 1, 1};
            SDL_FillRect(s, &r, SDL_MapRGBA(s->format, 10, 90, 250, 128));
        }
        surface_add("test/picture", 0, 1, 1)->pixels = s;
        // The script names the picture B0200, picture 20 at crack level 0, so a brick with
        // movie_id 20 shows it.
        load_script("display B0200 { -f test/picture }\n");
    }
};

TEST_F(PictureDebrisTest, PiecesTakeColoursOfOpaquePixels)
{
    make_picture(true);
    put(4, 4, 0, 1, 1, 1, 20);
    spawn();
    brick_hit(brick_at(4, 4), 120, 115, 0, -1, 1);
    auto pieces = effects("Brick_Debris_Tiny");
    // Each rect of the four pieces must take the colour of one painted pixel at full alpha: 200,
    // 40, 10 gives 0xC8280AFF and 10, 90, 250 gives 0x0A5AFAFF, the latter though that pixel's
    // alpha is 128.
    ASSERT_EQ(pieces.size(), 4u);
    for (Movie* p : pieces) {
        movie_visit_kind(p, MovieKind::fill_rect, [](Movie* m, void*) {
            uint32_t c = movie_as<MovieFillRect>(m)->color;
            EXPECT_TRUE(c == 0xC8280AFFu || c == 0x0A5AFAFFu) << std::hex << c;
        }, nullptr);
    }
}

TEST_F(PictureDebrisTest, APictureWithoutOpaquePixelsGivesNoDebris)
{
    make_picture(false);
    put(4, 4, 0, 1, 1, 1, 20);
    spawn();
    brick_hit(brick_at(4, 4), 120, 115, 0, -1, 1);
    // With nothing opaque to sample the brick still breaks, but no debris is made.
    EXPECT_EQ(brick_at(4, 4)->movie, nullptr);
    EXPECT_TRUE(effects("Brick_Debris_Tiny").empty());
}

TEST_F(BrickTest, AnAnimalBrickBreaksWithoutExplosion)
{
    struct Case {
        uint8_t special;
        bool explodes;
        std::vector<std::string> sounds;  // the burst's, then the drop's
    };
    // Special 1 frees an animal, with no debris, no nudge and the animal sound in place of the
    // explosion; 0 explodes plainly; 2 explodes and then frees treasure.
    for (const Case& c : {Case{1, false, {"Audio-AnimalFree"}}, Case{0, true, {"explode"}},
                          Case{2, true, {"explode", "Audio-TreasureFree"}}}) {
        bricks_clear_all();
        engine_movies_reset();
        level_table[0][0] = level_def{};
        put(10, 10, GREEN).special_id = c.special;
        put(11, 10, GREEN);
        spawn();
        // Drains earlier reports so only the hit's sounds are compared.
        heard();
        brick_hit(brick_at(10, 10), 270, 265, 0, -1, 1);
        EXPECT_EQ(brick_at(10, 10)->movie, nullptr);
        EXPECT_EQ(effects("Brick_Debris_Tiny_G").size(), c.explodes ? 1u : 0u) << int(c.special);
        EXPECT_EQ(bool(brick_at(11, 10)->flags & BRICK_NUDGING), c.explodes) << int(c.special);
        EXPECT_EQ(heard(), c.sounds);
        EXPECT_EQ(game.bricks_broken, 1);
        // bricks_broken is zeroed so the next case again expects 1.
        game.bricks_broken = 0;
    }
}

TEST_F(BrickTest, SomePicturesBurstWithTheirOwnExplosion)
{
    put(4, 4, 0, 1, 1, 1, 10);
    spawn();
    Vec2 at = brick_at(4, 4)->movie->pos;
    brick_hit(brick_at(4, 4), 120, 115, 0, -1, 1);
    auto a = effects("ACR010_0");
    auto b = effects("ACR010_1");
    // Picture 10 bursts with one of two explosion movies, and the test accepts either; it sits at
    // the brick's position and depth in place of the tiny debris.
    ASSERT_EQ(a.size() + b.size(), 1u);
    Movie* m = a.empty() ? b[0] : a[0];
    EXPECT_FLOAT_EQ(m->pos.x, at.x);
    EXPECT_EQ(m->z, brick_depth(4, 4));
    EXPECT_TRUE(effects("Brick_Debris_Tiny").empty());
}

TEST_F(BrickTest, LightningBreaksEveryBreakableBrickSilently)
{
    put(1, 1, GREEN, 1, 1, 3);
    put(2, 1, GREEN, 1, 1, 0);  // solid
    put(3, 1, 0, 1, 1, 2, 7);
    spawn();
    heard();
    game.score = 0;
    // Lightning breaks the two breakable bricks with no sound, scoring 2 × 10 = 20, and leaves the
    // solid one unmoved and clearing at 0.
    bricks_destroy_all();
    EXPECT_EQ(brick_at(1, 1)->movie, nullptr);
    EXPECT_EQ(brick_at(3, 1)->movie, nullptr);
    EXPECT_NE(brick_at(2, 1)->movie, nullptr);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(game.score, 20u);
    EXPECT_EQ(clearing, 0);
    EXPECT_FALSE(brick_at(2, 1)->flags & BRICK_NUDGING);
    EXPECT_EQ(bricks_breakable_left(), 0);
}

TEST_F(BrickTest, ClearingFreesMoviesAndGeoms)
{
    put(1, 1, GREEN);
    put(4, 4, 0, 2, 2, 1, 7);
    spawn();
    EXPECT_EQ(bricks_breakable_left(), 2);
    bricks_clear_all();
    for (int col = 0; col < LEVEL_COLS; ++col) {
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            brick* b = brick_at(col, row);
            EXPECT_EQ(b->movie, nullptr);
            EXPECT_EQ(b->geom, nullptr);
            // Clearing keeps each slot's column and row, so brick_at still maps to its cell
            // afterwards.
            EXPECT_EQ(b->col, col);
            EXPECT_EQ(b->row, row);
        }
    }
    EXPECT_EQ(dSpaceGetNumGeoms(phys_space), 4);  // the walls
}

}  // namespace

// The field on the real main loop, as the play screen will drive it: the
// physics steps, the bricks and the effects run on the game clock's time.
namespace field_scene {

// Per-frame update: physics advances to the game clock's time, then bricks follow the game clock
// while effects run on real_clock, and finished movies are reaped last.
void update(Layer*, MovieClock*)
{
    phys_advance(game_clock.now, nullptr);
    bricks_update(&game_clock);
    movie_list_update(movie_fx_list(), &real_clock);
    engine_reap();
}

void draw(Layer*, Surface* target)
{
    bricks_draw(target);
    movie_list_draw(movie_fx_list(), target);
}

// Counts bricks that have a movie and are no longer hidden; covered cells and broken bricks have
// no movie and are not counted.
int showing()
{
    int n = 0;
    for (const brick& b : game.bricks)
        n += b.movie && !(b.flags & BRICK_HIDDEN);
    return n;
}

}  // namespace field_scene

TEST_F(BrickTest, TheFieldComesToLifeOnTheMainLoop)
{
    open_display();
    // Two rows of plain bricks, a breathing one and a picture brick.
    for (int col = 0; col < LEVEL_COLS; col += 2) {
        put(col, 3, GREEN, 2, 1);
        put(col, 4, 0x3366CCFF, 2, 1, 2);
    }
    brick_def& breathing = put(10, 8, 0xFFAA00FF, 2, 1);
    breathing.breath_dur = 1000;
    breathing.breath_x = 8;
    put(4, 8, 0, 1, 1, 3, 7);
    // LEVEL_COLS / 2 two-wide bricks on each of rows 3 and 4, plus the breathing brick and the
    // picture brick.
    int total = 2 * (LEVEL_COLS / 2) + 2;

    struct Sample {
        int pass;
        int showing;
        float breath_x;
    };
    std::vector<std::vector<Sample>> runs;
    // The same field runs at 60 and at 144 passes per second, each sampled at the same game times.
    for (int rate : {60, 144}) {
        bricks_clear_all();
        engine_movies_reset();
        scene_stack_reset();
        // Each run starts at a whole 10 s of the clock, so the breathing
        // (which follows the clock itself) starts at the same phase.
        screen_test_now = (screen_test_now / 10000 + 1) * 10000;
        clock_tick();
        main_loop_begin();
        spawn();  // at the game clock's time
        scene_push(scene_new(layer_new(nullptr, field_scene::update, field_scene::draw, nullptr)));
        uint32_t start = screen_test_now;
        std::vector<Sample> samples;
        // 1.6 s of the cascade at this rate, with a pass every 200 ms of game
        // time as well, where the field is sampled.
        std::vector<uint32_t> times;
        // At 60 Hz this gives 96 passes at rounded multiples of 1000 / 60 ms; the 200 ms times are
        // merged in and duplicates removed, so each sample falls on a pass.
        for (int i = 1; i <= rate * 16 / 10; ++i)
            times.push_back(uint32_t(std::lround(i * 1000.0 / rate)));
        for (uint32_t t = 200; t <= 1600; t += 200)
            times.push_back(t);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        for (uint32_t t : times) {
            screen_test_now = start + t;
            main_loop_pass();
            // Samples are taken only on whole 200 ms times, eight per run from 200 to 1600.
            if (t % 200 == 0)
                samples.push_back({int(t), field_scene::showing(), brick_at(10, 8)->movie->pos.x});
        }
        runs.push_back(samples);
    }
    // The cascade shows a growing part of the field and the whole of it
    // within 1.5 s, at the same pace whatever the update rate; the breathing
    // brick sways the same way too.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    ASSERT_GE(runs[0].size(), 7u);
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].showing, runs[1][i].showing) << runs[0][i].pass;
        EXPECT_NEAR(runs[0][i].breath_x, runs[1][i].breath_x, 0.001) << runs[0][i].pass;
        // Up to 1400 ms each sample must show more bricks than the last; after that the field can
        // already be complete.
        if (i > 0 && runs[0][i].pass <= 1400) {
            EXPECT_GT(runs[0][i].showing, runs[0][i - 1].showing) << runs[0][i].pass;
        }
    }
    EXPECT_LT(runs[0][0].showing, total / 2);
    EXPECT_EQ(runs[0].back().showing, total);
    EXPECT_NE(runs[0][0].breath_x, runs[0][1].breath_x);

    // A hit changes the picture; a break leaves debris and nudges the
    // neighbours, the debris ends and is freed, the nudge settles.
    brick* picture = brick_at(4, 8);
    // One hit on the three-hit picture brick moves it to its second picture.
    brick_hit(picture, 120, 215, 0, -1, 1);
    EXPECT_EQ(picture_name(picture), "B0071");
    brick* blue = brick_at(6, 4);
    Vec2 rest = brick_at(8, 4)->movie->pos;
    // Two damage breaks the two-hit blue brick at once, and the upward push lifts its neighbour at
    // column 8.
    brick_hit(blue, 183, 125, 0, -1, 2);
    EXPECT_EQ(blue->movie, nullptr);
    EXPECT_EQ(effects("Brick_Debris_Tiny_G").size(), 1u);
    EXPECT_TRUE(brick_at(8, 4)->flags & BRICK_NUDGING);
    run_passes(10);  // 100 ms: the neighbour is at its furthest
    EXPECT_LT(brick_at(8, 4)->movie->pos.y, rest.y - 1);
    run_passes(70);  // the debris movie (600 ms) has ended
    EXPECT_TRUE(effects("Brick_Debris_Tiny_G").empty());
    EXPECT_FALSE(brick_at(8, 4)->flags & BRICK_NUDGING);
    EXPECT_FLOAT_EQ(brick_at(8, 4)->movie->pos.y, rest.y);
    EXPECT_GT(main_loop_frames_drawn(), 100u);
}
