// A fixture for the play suites: the screen fixture with the physics world,
// the game record, the live bricks, the bat's boxes and the ball's contact
// handlers, and stand-ins for every movie play starts.  Sounds and music are
// report elements whose command names them, so a test hears them in the
// report queue; the bat's and Ready-Go's movies keep the real ones' timing
// and reports.
#pragma once

#include <string>
#include <vector>

#include "flow_scripts.h"
#include "item_scripts.h"
#include "screen_fixture.h"

#include "files/highscores.h"
#include "play/ball.h"
#include "play/bat.h"
#include "play/events.h"
#include "play/game.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/hud.h"
#include "play/lasers.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/score.h"
#include "play/tobo-brick.h"
#include "play/tobo-palette.h"
#include "play/tobo-specials.h"
#include "screens/highscores_screen.h"
#include "screens/menu.h"
#include "screens/qnet_board.h"

// A mouse-action of two variants (working, greyed out) whose clicked state
// of variant 0 reports `command`.
inline std::string play_button(const std::string& name, const std::string& command)
{
    return "mouse-action " + name +
           " { -monad true -auto-toggle false -rect (80, 60)\n"
           "  fill-rect { -rect (80, 60) } fill-rect { -rect (80, 60) } fill-rect { -rect (80, 60) }\n"
           "  report { -cmd " + command + " } fill-rect { -rect (80, 60) -dur 90 }\n"
           "  fill-rect { -rect (80, 60) } fill-rect { -rect (80, 60) } fill-rect { -rect (80, 60) }\n"
           "  fill-rect { -rect (80, 60) } fill-rect { -rect (80, 60) -dur 90 }\n}\n";
}

inline std::string play_sounds()
{
    std::string s;
    for (const char* name : {"Audio-Ball-x-Bat", "Audio-Ball-x-Wall", "Audio-Ball-x-Ball", "Audio-LoseBall",
                             "Audio-Brick-Solid", "Audio-Brick-Crack", "Audio-Brick-Explode", "Audio-Catch",
                             "Audio-Disrupt", "Audio-Earns-Fireball", "Audio-SlowDown", "Music-In-Game-00",
                             "Music-Menu"})
        s += "report " + std::string(name) + " { -cmd " + name + " }\n";
    return s;
}

inline const std::string PLAY_SCRIPTS =
    "glyph-set Font { -usegfx true }\n"
    "parallel Ball_Normal { -z -2000 fill-rect { -rect (20, 20) } }\n"
    "parallel Ball_Fire { -z -2000 fill-rect { -rect (20, 20) -color #ff8800 } }\n"
    "delay Ball_Normal_Ghost { -dur 220 }\n"
    "parallel Bat_0_0 { -z -1950 fill-rect { -rect (95, 24) } }\n"
    "parallel Bat_1_0 { -z -1950 fill-rect { -rect (134, 24) } }\n"
    "parallel Bat_2_0 { -z -1950 fill-rect { -rect (95, 24) } }\n"
    "sequence Bat_2_1 { delay { -dur 90 } fill-rect { -rect (95, 24) } }\n"
    "sequence Bat_2_2 { delay { -dur 90 } fill-rect { -rect (95, 24) } }\n"
    "sequence Bat_2_3 { delay { -dur 90 } fill-rect { -rect (95, 24) } }\n"
    "delay Bat_0_to_1 { -dur 210 }\n"
    "delay Bat_1_to_0 { -dur 210 }\n"
    "delay Bat_0_to_2 { -dur 240 }\n"
    "delay Bat_2_to_0 { -dur 240 }\n"
    "parallel Bat_Explode_0 { -z -2100 sequence { delay { -dur 1100 } report { -cmd bat_explode_done } } }\n"
    "parallel Bat_Explode_1 { -z -2100 sequence { delay { -dur 1100 } report { -cmd bat_explode_done } } }\n"
    "parallel Bat_Explode_2 { -z -2100 sequence { delay { -dur 1100 } report { -cmd bat_explode_done } } }\n"
    "parallel Bat_Arise { -pos (300, 547) sequence { delay { -dur 800 } report { -cmd bat_arise_done } } }\n"
    "delay Bat_Debris { -dur 200 }\n"
    "tween-alpha Brick_Debris_Tiny { -from 1 -to 0 -dur 600 fill-rect { -rect (4, 4) } }\n"
    "tween-alpha Brick_Debris_Tiny_G { -from 1 -to 0 -dur 600 fill-rect { -rect (4, 4) } }\n"
    "parallel Background {\n"
    "  fill-rect { -pos (400, 300) -rect (800, 600) -z 1000 }\n"
    "  box { -pos (666, 491) $InGame_Treasures_Button } box { -pos (752, 491) $InGame_Animals_Button }\n"
    "  box { -pos (666, 559) $InGame_Pause_Button } box { -pos (752, 559) $InGame_Menu_Button }\n"
    "}\n" +
    play_button("InGame_Treasures_Button", "treasures_button_clicked") +
    play_button("InGame_Animals_Button", "rescue_button_clicked") +
    play_button("InGame_Pause_Button", "pause_button_clicked") +
    play_button("InGame_Menu_Button", "menu_button_clicked") +
    "parallel Game_Area_00 { fill-rect { -pos (308, 303) -rect (600, 593) -z 990 } }\n"
    "parallel Score_Box { -pos (709, 47) display-text %Score_Box_Text { -rect (144, 34) -text \"0\" $Font } }\n"
    "parallel Lives_Left { -pos (646, 136) fill-rect { -rect (20, 12) } }\n"
    "parallel Ready-Go { -z -10000 sequence { delay { -dur 1170 } report { -cmd go } delay { -dur 30 } } }\n"
    "parallel Main_Menu { delay { -dur 100000 } $.mm_newgame }\n"
    "parallel Preload-highscoreInput { delay { -dur 1 } }\n" +
    script_button(".mm_newgame", 400, 222, "newgame", true) + play_sounds() + flow_scripts();

class PlayFixture : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        phys_init();
        game_state_reset();
        bricks_init();
        for (brick_nudge& n : brick_nudges)
            n = {};
        clear_level();
        load_script(PLAY_SCRIPTS);
        load_script(item_scripts());
        bats_create();
        // Every contact rule of play, as play_load_data sets them: without
        // the items' and shots' rules a falling gem never meets the bat or
        // the floor, and a level that waits for it is never won.
        events_register();
        specials_register();
        lasers_register();
        game_random_seed(1);
        game_loop_reset();
        score_changed = 0;
        shown_score = 0;
        game_clock.now = 5000;
        high_scores_reset();
    }
    void TearDown() override
    {
        scene_stack_reset();
        game_field_free();
        bricks_init();
        bats_destroy();
        hud_free();
        score_box_free();
        qnet_board_reset();
        high_scores_reset();
        engine_movies_reset();
        phys_shutdown();
        clear_level();
        game_state_reset();
        ScreenFixture::TearDown();
    }

    static void clear_level()
    {
        level_table[0][0] = level_def{};
        level_table[0][1] = level_def{};
    }
    static brick_def& cell(int col, int row, int level = 0)
    {
        return level_table[0][level].cells[level_cell_index(col, row)];
    }
    // A brick in the definition of level `level` of area 0.
    static brick_def& put(int col, int row, int nhits = 1, int w = 1, int h = 1, int level = 0)
    {
        brick_def& d = cell(col, row, level);
        d.rgba = 0x3366CCFF;
        d.width = uint8_t(w);
        d.height = uint8_t(h);
        d.nhits = uint8_t(nhits);
        return d;
    }
    // Sets col/row of every cell and links the spans, as loading does.
    static void finish_level(int level = 0)
    {
        level_def& def = level_table[0][level];
        test_level_finish(def);
        def.area = 0;
        def.level = uint8_t(level);
    }
    static void spawn()
    {
        finish_level();
        bricks_spawn_level(game_clock.now);
        for (brick& b : game.bricks)
            b.flags &= ~BRICK_HIDDEN;
    }

    // The bat of `form` on screen at x (a forced change: no transition).
    static void bat_at(float x, unsigned form = BAT_NORMAL)
    {
        real_clock.vmouse_x = game_clock.vmouse_x = x;
        bat_change_size(form, 0, true);
    }
    // A free ball at (x, y) moving at (vx, vy).
    static ball* free_ball(float x, float y, float vx, float vy)
    {
        ball* b = ball_new(nullptr);
        b->flags &= ~BALL_RIDING;
        phys_set_position(b->geom, x, y);
        phys_set_velocity(dGeomGetBody(b->geom), vx, vy);
        b->step_from = b->step_to = {x, y};
        return b;
    }
    static float speed(const ball* b)
    {
        Vec2 v = ball_velocity(b);
        return std::hypot(v.x, v.y);
    }
    // One physics step as the game runs it: collide and integrate, the
    // events, the balls' per-step rules.
    static void step()
    {
        phys_step();
        events_process();
        balls_step();
    }
    // The commands and sounds reported since the last call, in order.
    static std::vector<std::string> heard()
    {
        std::vector<std::string> out;
        dyn_array* q = movie_reports();
        for (uint32_t i = 0; i < q->count; ++i)
            if (movie_report_at(q, i)->text)
                out.emplace_back(movie_report_at(q, i)->text);
        movie_reports_clear();
        return out;
    }
    static int count_heard(const std::vector<std::string>& h, const std::string& what)
    {
        int n = 0;
        for (const std::string& s : h)
            n += s == what;
        return n;
    }
    static std::vector<ball*> live_balls()
    {
        std::vector<ball*> out;
        for (uint32_t i = 0; i < balls.count; ++i)
            if (auto* b = static_cast<ball*>(dyn_array_at(&balls, i)); b && (b->flags & BALL_ALIVE))
                out.push_back(b);
        return out;
    }
};
