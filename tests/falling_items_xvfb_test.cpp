// Everything that falls, in a real game: the real archive (build/data.wad),
// a real X window (run under xvfb-run) and the real main loop on a test
// clock.  Level 0 of area 0 is replaced by a level made here: rows of plain
// bricks and one brick of each power-up, a bouncer, an animal and a treasure.
// So that one item falls at a time and the bat can give it its whole
// attention, the player holds the level's specials back and hands them out in
// turn: the next brick to break releases the next item (lightning last, as it
// clears the field).  A tireless player keeps the balls in play, goes under
// each item and catches it; a missed item comes round again.
//
// With SPECIALS_SHOTS_DIR set, the screen is kept as PNG pictures (the X
// server's own picture, through ImageMagick's import): each item falling and
// each effect just after the catch, with an index.txt saying what each shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "screen_fixture.h"

#include "files/highscores.h"
#include "files/prefs.h"
#include "play/ball.h"
#include "play/bat.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/hud.h"
#include "play/lasers.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/tobo-brick.h"
#include "play/tobo-specials.h"
#include "play_autopilot.h"

namespace {

struct Turn {
    uint8_t special;
    uint8_t k;
    const char* name;  // for pictures and messages
};

// The order in which the level's specials are handed out.
// The fireball burns through bricks, so it comes late.
const Turn TURNS[] = {
    {ITEM_LASERS, 0, "lasers"},       {ITEM_SHIELDS, 0, "shields"},       {ITEM_EXTEND, 0, "extend"},
    {ITEM_DISRUPT, 0, "disrupt"},     {ITEM_SLOW_BALL, 0, "slow-ball"},   {ITEM_EXTRA_LIFE, 0, "extra-life"},
    {ITEM_BOUNCER, 0, "bouncer"},     {ITEM_ANIMAL, 3, "animal"},         {ITEM_TREASURE, 0, "treasure"},
    {ITEM_CATCH, 0, "catch"},         {ITEM_FIREBALL, 0, "fireball"},     {ITEM_LIGHTNING, 0, "lightning"},
};
constexpr int TURN_COUNT = int(std::size(TURNS));

// Where the item's centre is when it touches the top of the bat.
constexpr float CATCH_Y = BAT_Y - BAT_HEIGHT / 2 - ITEM_RADIUS;

class SpecialsXvfbTest : public ScreenFixture {
protected:
    std::string shots;
    std::ofstream index;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        use_game_archive(false);
        if (HasFatalFailure() || IsSkipped())
            return;
        if (const char* d = std::getenv("SPECIALS_SHOTS_DIR")) {
            shots = d;
            index.open(shots + "/index.txt");
        }
    }
    void TearDown() override
    {
        updates_per_frame = 1;
        scene_stack_reset();
        balls_free_all();
        items_clear_all();
        lasers_clear_all();
        shields_clear_all();
        bricks_clear_all();
        prefs_reset();
        high_scores_reset();
        game_state_reset();
        ScreenFixture::TearDown();
    }

    // The level: five rows of plain three-hit bricks, a row of the twelve
    // specials (one brick each) and a row of one-hit bricks below them.
    static level_def test_level()
    {
        level_def def{};
        auto brick = [&](int col, int row, uint32_t rgba, int nhits) -> brick_def& {
            brick_def& d = def.cells[level_cell_index(col, row)];
            d.rgba = rgba;
            d.width = 2;
            d.height = 1;
            d.nhits = uint8_t(nhits);
            return d;
        };
        const uint32_t colours[] = {0xF2A33AFF, 0xE8735AFF, 0x5B9BD5FF, 0x8E7CC3FF, 0xE27AA5FF, 0x57C2A8FF};
        for (int col = 0; col < LEVEL_COLS; col += 2) {
            for (int row = 1; row <= 5; ++row)
                brick(col, row, colours[row - 1], 3);
            brick(col, 9, colours[5], 1);
        }
        for (int i = 0; i < TURN_COUNT; ++i) {
            brick_def& d = brick(2 * i, 7, 0xF7D154FF, 1);
            d.special_id = TURNS[i].special;
            d.special_k = TURNS[i].k;
        }
        test_level_finish(def);
        return def;
    }

    // Every breakable brick of the live level releases `special` (0: the
    // random drops) when it breaks.
    static void hand_out(uint8_t special, uint8_t k)
    {
        level_def* def = current_level_def();
        for (brick_def& d : def->cells) {
            if (d.owner || brick_def_is_empty(d) || d.nhits == 0)
                continue;
            d.special_id = special;
            d.special_k = k;
        }
    }

    // The alive item of `type` (the first), or null.
    static item* find_item(uint32_t type)
    {
        for (uint32_t i = 0; i < item_list.count; ++i)
            if (auto* it = static_cast<item*>(dyn_array_at(&item_list, i));
                it && (it->flags & ITEM_ALIVE) && it->type == type)
                return it;
        return nullptr;
    }

    // Seconds until something at height y moving down at vy (with
    // acceleration g) reaches height line; a large number when never.
    static float time_to(float y, float vy, float g, float line)
    {
        float d = line - y;
        if (g == 0)
            return vy > 0 ? d / vy : 1e9f;
        float disc = vy * vy + 2 * g * d;
        return disc < 0 ? 1e9f : (-vy + std::sqrt(disc)) / g;
    }

    // The x the bat should be at: under whichever comes down first, the
    // item (if any) or the balls.
    static float target_x(const item* it)
    {
        float ball_x = autopilot_target(game_clock.now, bat_position().x);
        if (!it)
            return ball_x;
        Vec2 p = phys_get_position(it->geom);
        Vec2 v = phys_get_velocity(dGeomGetBody(it->geom));
        float t_item = time_to(p.y, v.y, float(PHYS_GRAVITY), CATCH_Y);
        float t_ball = 1e9f, landing = ball_x;
        for (uint32_t i = 0; i < balls.count; ++i) {
            auto* b = static_cast<ball*>(dyn_array_at(&balls, i));
            if (!b || !(b->flags & BALL_ALIVE) || (b->flags & BALL_RIDING))
                continue;
            Vec2 bp = ball_position(b), bv = ball_velocity(b);
            float x;
            if (autopilot_landing(bp, bv, &x)) {
                float t = (BAT_Y + BALL_RIDE_DY - bp.y) / bv.y;
                if (t < t_ball)
                    t_ball = t, landing = x;
            }
        }
        // The item, where it will be when it reaches the bat, reflected off
        // the side walls.
        const float lo = float(WALL_LEFT_X) + ITEM_RADIUS, hi = float(WALL_RIGHT_X) - ITEM_RADIUS;
        float u = std::fmod(p.x + v.x * std::min(t_item, 3.0f) - lo, 2 * (hi - lo));
        if (u < 0)
            u += 2 * (hi - lo);
        float item_x = lo + (u > hi - lo ? 2 * (hi - lo) - u : u);
        if (t_ball < t_item && t_ball < 0.25f)
            return landing;
        return item_x;
    }

    // One pass with the pointer at x; a riding ball is released by a click
    // unless hold is set; fire when asked.
    static void pass_at(float x, bool hold = false, bool fire = false)
    {
        push_motion(int(std::clamp(x, 0.0f, 799.0f)), 547);
        if ((game.ball_in_play && balls_any_riding() && !hold) || fire) {
            push_button(true);
            run_passes(1);
            push_button(false);
        }
        run_passes(1);
    }

    // Plays on for at most `ms` of game time until done() holds.
    template <typename F>
    static bool play_until(F done, int ms)
    {
        for (int t = 0; t < ms && !done(); t += 10)
            pass_at(target_x(nullptr));
        return done();
    }

    // A picture of the game's window now (drawn afresh), when pictures are
    // asked for: the window is found with xdotool and taken with import.
    void shot(const std::string& name, const std::string& what)
    {
        if (shots.empty())
            return;
        // Drawn at the last of these passes, whatever the count was.
        int16_t upf = updates_per_frame;
        updates_per_frame = 1;
        run_passes(std::max<int>(upf, 1));
        updates_per_frame = upf;
        std::string path = shots + "/" + name + ".png";
        std::string cmd = "import -window \"$(xdotool search --onlyvisible --name . | head -n 1)\" '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
            path = shots + "/" + name + ".bmp";
            ASSERT_EQ(SDL_SaveBMP(SDL_GetVideoSurface(), path.c_str()), 0) << path;
        }
        index << name << ".png: " << what << "\n";
        index.flush();
    }
};

TEST_F(SpecialsXvfbTest, EachSpecialFallsAndIsCaughtWithItsEffect)
{
    engine_start_up();
    main_loop_begin();
    updates_per_frame = shots.empty() ? 8 : 4;  // every pass updates; one in 8 (4) draws
    ASSERT_TRUE(wait_for("Main_Menu", 30000)) << "top: " << top_movie();
    level_table[0][0] = test_level();
    run_passes(150);

    new_game_in_first_area();
    ASSERT_EQ(game.game_running, 1u);
    ASSERT_EQ(game.area, 0u);
    ASSERT_EQ(game.level, 0u);
    for (int i = 0; i < 300 && !game.ball_in_play; ++i)
        run_passes(1);
    ASSERT_EQ(game.ball_in_play, 1u);
    game.lives = 5;  // a few to spare: balls are lost while the bat chases items
    lives_refresh();
    play_until([] { return false; }, 1500);  // the bricks' arrival
    shot("00-level", "the test level: rows of plain bricks; the yellow row holds one of each special");

    int caught = 0, attempts = 0;
    for (int turn = 0; turn < TURN_COUNT && game.game_running; ++attempts) {
        ASSERT_LT(attempts, 3 * TURN_COUNT) << "too many items missed";
        const Turn& t = TURNS[turn];
        SCOPED_TRACE(t.name);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", turn + 1);
        std::string base = prefix + std::string(t.name);

        // Play until a brick releases the item.
        hand_out(t.special, t.k);
        item* it = nullptr;
        for (int i = 0; i < 60000 && !(it = find_item(t.special)) && game.game_running; ++i)
            pass_at(target_x(nullptr));
        ASSERT_NE(it, nullptr) << "no brick released the " << t.name << " (game running " << int(game.game_running)
                               << ", " << bricks_breakable_left() << " bricks left)";
        hand_out(0, 0);

        // Under it while it falls.
        uint32_t before_specials = game.specials_caught, before_score = game.score;
        uint8_t before_animals = game.animals_rescued;
        uint32_t before_treasure = game.treasure_caught;
        bool fall_shot = false;
        int bounces = 0;
        uint8_t level = it->sub;
        uint32_t last_score = game.score;
        while (find_item(t.special) == it && game.game_running) {
            last_score = game.score;
            Vec2 p = phys_get_position(it->geom);
            Vec2 v = phys_get_velocity(dGeomGetBody(it->geom));
            if (!fall_shot && v.y > 0 && p.y > 260 && p.y < 420) {
                shot(base + "-falling", std::string("the ") + t.name + " item falling");
                fall_shot = true;
            }
            pass_at(target_x(it), t.special == ITEM_CATCH);
            if (t.special == ITEM_BOUNCER && find_item(t.special) == it && it->sub != level) {
                level = it->sub;
                ++bounces;
                for (int i = 0; i < 12 && find_item(t.special) == it; ++i)
                    pass_at(target_x(it));
                shot(base + "-bounce-" + std::to_string(bounces),
                     "the bouncer's catch " + std::to_string(bounces) +
                         ": its points rising, the bouncer at its next level on its way up");
            }
        }
        // A bouncer's last catch pays 1000 as it goes.
        bool bouncer_done = t.special == ITEM_BOUNCER && bounces == 2 && game.score - last_score >= 1000;
        bool got = game.specials_caught > before_specials || game.animals_rescued > before_animals ||
                   game.treasure_caught > before_treasure || bouncer_done;
        if (!got) {
            std::printf("the %s was missed; it comes round again\n", t.name);
            continue;
        }
        ++caught;

        // The effect.
        switch (t.special) {
        case ITEM_LASERS:
            EXPECT_TRUE(play_until([] { return game.bat_size == BAT_LASER && !bat_changing; }, 2000));
            shot(base + "-caught", "lasers caught: the message over the laser bat");
            for (int i = 0; i < 6; ++i)
                pass_at(target_x(nullptr), false, i == 0);
            EXPECT_GT(laser_shots.count, 0u);
            shot(base + "-shot", "the laser bat fires: a shot on its way up");
            break;
        case ITEM_SHIELDS:
            pass_at(target_x(nullptr));
            EXPECT_EQ(game.shields_on, 1u);
            shot(base + "-caught", "shields caught: the message and the shield line below the bat");
            break;
        case ITEM_EXTEND:
            EXPECT_TRUE(play_until([] { return game.bat_size == BAT_EXTENDED && !bat_changing; }, 2000));
            shot(base + "-caught", "extend caught: the long bat and the message");
            break;
        case ITEM_DISRUPT:
            EXPECT_GE(balls_alive(), 3);
            for (int i = 0; i < 12; ++i)
                pass_at(target_x(nullptr));
            shot(base + "-caught", "disrupt caught: the ball splits in three, the message");
            break;
        case ITEM_FIREBALL:
            pass_at(target_x(nullptr));
            shot(base + "-caught", "fireball caught: the balls burn, the message");
            break;
        case ITEM_SLOW_BALL:
            pass_at(target_x(nullptr));
            shot(base + "-caught", "slow ball caught: the message");
            break;
        case ITEM_EXTRA_LIFE:
            for (int i = 0; i < 8; ++i)
                pass_at(target_x(nullptr));
            shot(base + "-caught", "extra life caught: the sparkle burst, the message, one more life");
            break;
        case ITEM_BOUNCER:
            EXPECT_GE(game.score - before_score, 1350u);
            for (int i = 0; i < 8; ++i)
                pass_at(target_x(nullptr));
            shot(base + "-caught", "the bouncer's third catch: 1000 points rising and its sparkle burst");
            break;
        case ITEM_ANIMAL:
            EXPECT_EQ(game.animal_first, t.k);
            pass_at(target_x(nullptr));
            shot(base + "-caught", "the animal rescued: the message");
            play_until([] { return false; }, 400);
            shot(base + "-caught-later", "the animal rescued, 0.4 s on");
            break;
        case ITEM_TREASURE:
            EXPECT_EQ(game.treasure_id, t.k);
            pass_at(target_x(nullptr));
            shot(base + "-caught", "the treasure caught: the message");
            break;
        case ITEM_CATCH: {
            EXPECT_EQ(game.catch_on, 1u);
            pass_at(target_x(nullptr), true);
            shot(base + "-caught", "catch caught: the message");
            bool riding = false;
            for (int i = 0; i < 60000 && !riding && game.game_running; ++i) {
                pass_at(target_x(nullptr), true);
                riding = balls_any_riding();
            }
            EXPECT_TRUE(riding);
            shot(base + "-held", "catch: the ball held on the bat until the click");
            break;
        }
        case ITEM_LIGHTNING:
            EXPECT_EQ(bricks_breakable_left(), 0);
            shot(base + "-caught", "lightning caught: every breakable brick breaks at once");
            for (int i = 0; i < 8; ++i)
                pass_at(target_x(nullptr));
            shot(base + "-caught-later", "lightning caught, 0.1 s on: the debris of every brick, the level won");
            break;
        default:
            break;
        }
        ++turn;
    }
    EXPECT_EQ(caught, TURN_COUNT);
}

}  // namespace
