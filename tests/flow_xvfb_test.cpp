// The campaign as a person plays it, end to end: the real archive
// (build/data.wad), a real X window (run under xvfb-run), the real main loop
// on a test clock, and clicks on the real buttons wherever the screens put
// them.  Only the levels are shorter: after start-up every level of areas 0
// and 1 is one wide brick over the middle of the field, so that a ball sent
// straight up from the middle wins it.
//
// From a first run: the main menu, "New Game", the map, the story, each of
// area 0's eight levels won with its scorecards (an animal rescued in one, a
// treasure found in another), the walk to area 1 and the map on it, area 1
// started; the window closed in play.  Started again in the same user
// folder: the resume prompt, the map on area 1, the map's "Back" to the
// menu, whose "Back to Game" (no field left) reopens the map, area 1 played
// again; pause and resume through "Ready-Go"; every ball lost, the game-over
// panel, the high-score entry and the menu.
//
// With FLOW_SHOTS_DIR set, each step leaves a picture of the window there
// (NN-name.bmp) and a line in index.txt (tools/flow_e2e_shots makes PNGs of
// them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kvx_snd.h"
#include "kvx_splash_screen.h"
#include "kvx_surface.h"
#include "kvx_xsdl.h"
#include "movie_mouse.h"
#include "movie_text.h"
#include "pool.h"
#include "screen_fixture.h"
#include "wad.h"

#include "files/highscores.h"
#include "files/prefs.h"
#include "files/save.h"
#include "play/ball.h"
#include "play/bat.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/hud.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/score.h"
#include "play/tobo-brick.h"
#include "play/tobo-specials.h"
#include "play_autopilot.h"
#include "screens/highscores_screen.h"
#include "screens/map.h"
#include "screens/qnet_board.h"
#include "screens/panels.h"
#include "screens/scorecards.h"

namespace fs = std::filesystem;

namespace {

// The one brick of a short level: six cells wide in the middle of row 9.
constexpr int SHORT_COL = 9, SHORT_ROW = 9, SHORT_WIDTH = 6;
// The level of area 0 whose brick holds an animal, and the one with a treasure.
constexpr int ANIMAL_LEVEL = 2, ANIMAL = 3;
constexpr int TREASURE_LEVEL = 5, TREASURE = 0;
// The pointer's height over the bat.
constexpr int BAT_ROW_Y = 547;

std::string path_string(char* path)
{
    std::string s = path;
    pool_free(path);
    return s;
}
std::string save_path_string() { return path_string(save_path()); }
std::string career_path_string() { return path_string(career_path()); }

class FlowXvfbTest : public ScreenFixture {
protected:
    std::string shots;  // FLOW_SHOTS_DIR, or empty
    int shot_number = 0;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        use_game_archive(true);
        if (HasFatalFailure())
            return;
        if (const char* d = std::getenv("FLOW_SHOTS_DIR")) {
            shots = d;
            fs::create_directories(shots);
            std::ofstream(shots + "/index.txt", std::ios::trunc);
        }
    }
    void TearDown() override
    {
        game_reset_all();
        ScreenFixture::TearDown();
    }

    // What a new process would start without: every game record and every
    // registry the engine fills at start-up.
    static void game_reset_all()
    {
        updates_per_frame = 1;
        scene_stack_reset();
        game_field_free();
        bats_destroy();
        hud_free();
        score_box_free();
        qnet_board_reset();  // its icon holds images of the archive about to go
        engine_movies_reset();
        phys_shutdown();
        game_loop_reset();
        game_state_reset();
        save_files_reset();
        prefs_reset();
        high_scores_reset();
    }

    // Start-up as the engine's run hook does it, then the levels shortened.
    void start_game()
    {
        engine_start_up();
        main_loop_begin();
        updates_per_frame = 4;  // every pass updates; one in four draws
    }

    [[noreturn]] static void exit_here() { throw ScreenQuit{0}; }

    // The window closed in play: the game's quit (its save, then the end of
    // the program).  The program ends here by a throw, so that the test can
    // free the game's records before the engine's shut-down, as the end of
    // the process would.  Returns the exit status.
    static int close_window()
    {
        tobo_methods.exit_game = exit_here;
        SDL_Event ev{};
        ev.type = SDL_QUIT;
        SDL_PushEvent(&ev);
        int status = -1;
        try {
            run_passes(10);
        } catch (const ScreenQuit& q) {
            status = q.status;
        }
        tobo_methods.exit_game = engine_methods.exit_game;
        return status;
    }

    // The next process on the same user folder: everything of this one goes
    // (the game's records, then the engine's shut-down: mixer, archive, SDL,
    // physics), then start-up again.
    void restart_game()
    {
        game_reset_all();
        try {
            engine_quit(0);
        } catch (const ScreenQuit&) {
        }
        splash_reset();
        movie_player_reset();
        movie_monad_cache_clear();
        movie_library_reset();
        surface_registry_reset();
        snd_reset();
        engine_errors_clear();
        video_reset();
        real_clock = MovieClock{};
        game_clock = MovieClock{};
        engine_settings_reset();
        fullscreen = 0;
        game_methods = &engine_methods;
        resolve_game_methods();
        start_game();
    }

    // Every level of areas 0 and 1 becomes one wide brick of its own colour.
    static void shorten_levels()
    {
        for (int area = 0; area < 2; ++area) {
            for (int l = 0; l < LEVEL_LEVELS; ++l) {
                level_def& def = level_table[area][l];
                def = level_def{};
                brick_def& b = def.cells[level_cell_index(SHORT_COL, SHORT_ROW)];
                static constexpr uint32_t colours[] = {0xF4A340FF, 0x4FA3D9FF, 0x7CC46BFF, 0xE86A5AFF};
                b.rgba = colours[(area * LEVEL_LEVELS + l) % 4];
                b.width = SHORT_WIDTH;
                b.height = 1;
                b.nhits = 1;
                if (area == 0 && l == ANIMAL_LEVEL) {
                    b.special_id = SPECIAL_ANIMAL;
                    b.special_k = ANIMAL;
                } else if (area == 0 && l == TREASURE_LEVEL) {
                    b.special_id = SPECIAL_TREASURE;
                    b.special_k = TREASURE;
                }
                test_level_finish(def);
                def.area = uint8_t(area);
                def.level = uint8_t(l);
            }
        }
    }

    // A picture of the window (FLOW_SHOTS_DIR) after a drawn frame.
    void shot(const std::string& name, const std::string& caption)
    {
        if (shots.empty())
            return;
        int saved = updates_per_frame;
        updates_per_frame = 1;
        run_passes(1);
        updates_per_frame = saved;
        char file[64];
        std::snprintf(file, sizeof file, "%02d-%s", ++shot_number, name.c_str());
        ASSERT_EQ(SDL_SaveBMP(SDL_GetVideoSurface(), (shots + "/" + file + ".bmp").c_str()), 0) << file;
        std::ofstream(shots + "/index.txt", std::ios::app) << file << ".png  " << caption << "\n";
    }

    static bool wait_until(bool (*done)(), int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            if (done())
                return true;
            run_passes(1);
        }
        return done();
    }

    // Does `m` (a button's child for one state) report `command`?  Other
    // buttons inside it do not count.
    static bool reports_command(Movie* m, const char* command)
    {
        m = movie_follow(m);
        if (!m || m->kind == MovieKind::mouse_action)
            return false;
        if (m->kind == MovieKind::report) {
            const char* c = movie_as<MovieReport>(m)->command;
            return c && std::strcmp(c, command) == 0;
        }
        if (m->kind == MovieKind::box)
            return reports_command(movie_as<MovieBox>(m)->child, command);
        if (dyn_array* children = movie_children(m))
            for (uint32_t i = 0; i < children->count; ++i)
                if (reports_command(static_cast<Movie*>(dyn_array_at(children, i)), command))
                    return true;
        return false;
    }
    // The button of the top screen whose click reports `command` (in the
    // variant it shows), as the keyboard focus lists them; -1 when none.
    static int button_for(const char* command)
    {
        for (uint32_t i = 0; i < mouse_focus_count(); ++i) {
            Movie* b = mouse_focus_button(i);
            auto* a = movie_as<MovieMouseAction>(b);
            dyn_array* children = movie_children(b);
            uint32_t clicked = MOUSE_CLICKED + MOUSE_STATES * a->variant;
            if (children && clicked < children->count &&
                reports_command(static_cast<Movie*>(dyn_array_at(children, clicked)), command))
                return int(i);
        }
        return -1;
    }
    // Waits (at most `ms`) for a button that reports `command` and clicks
    // the middle of it with the mouse.
    static bool click_command(const char* command, int ms = 3000)
    {
        int i = -1;
        for (int t = 0; t <= ms && (i = button_for(command)) < 0; t += 10)
            run_passes(1);
        if (i < 0)
            return false;
        Rect r = mouse_focus_button_rect(uint32_t(i));
        click_at(int(r.x + r.w / 2), int(r.y + r.h / 2));
        return true;
    }

    // The lowest falling item, if any (its place in *at).
    static bool lowest_item(Vec2* at)
    {
        bool any = false;
        for (uint32_t i = 0; i < item_list.count; ++i) {
            auto* it = static_cast<item*>(dyn_array_at(&item_list, i));
            if (!it || !(it->flags & ITEM_ALIVE))
                continue;
            Vec2 p = item_position(it);
            if (!any || p.y > at->y)
                *at = p;
            any = true;
        }
        return any;
    }
    // The lowest free ball coming down, if any (its place in *at, where it
    // meets the bat in *x).
    static bool ball_coming(Vec2* at, float* x)
    {
        bool any = false;
        for (uint32_t i = 0; i < balls.count; ++i) {
            auto* b = static_cast<ball*>(dyn_array_at(&balls, i));
            if (!b || !(b->flags & BALL_ALIVE) || (b->flags & BALL_RIDING))
                continue;
            Vec2 p = ball_position(b);
            float land = 0;
            if (autopilot_landing(p, ball_velocity(b), &land) && (!any || p.y > at->y)) {
                *at = p;
                *x = land;
                any = true;
            }
        }
        return any;
    }
    // One pass of a player who keeps the balls up and catches what falls:
    // the pointer goes under whichever is nearer the bat.
    static void play_pass()
    {
        Vec2 item_at{}, ball_at{};
        float x = 0;
        bool item = lowest_item(&item_at);
        bool ball = ball_coming(&ball_at, &x);
        if (item && (!ball || item_at.y > ball_at.y))
            x = item_at.x;
        else if (!ball)
            x = autopilot_target(game_clock.now, bat_position().x);
        push_motion(int(std::clamp(x, 0.0f, 799.0f)), BAT_ROW_Y);
        run_passes(1);
    }
    static bool ball_riding() { return game.ball_in_play && balls_any_riding() && ready_go_showing == 0; }
    static bool card_showing()
    {
        Scorecard c;
        return scorecard_showing(&c);
    }
    // Waits for the bat to carry its ball, with the pointer under the brick.
    static bool wait_for_riding_ball()
    {
        const int middle = 8 + (SHORT_COL + SHORT_WIDTH / 2) * 25;
        for (int t = 0; t < 5000 && !ball_riding(); t += 10) {
            push_motion(middle, BAT_ROW_Y);
            run_passes(1);
        }
        return ball_riding();
    }
    // Sends the ball up from the middle and plays until the cards open.  The
    // ball sticks to the bat when it comes back (as with the catch
    // power-up), so that the bat is free to catch what the brick held.
    static bool win_short_level()
    {
        if (!wait_for_riding_ball())
            return false;
        push_button(true);
        run_passes(2);
        push_button(false);
        game.catch_on = 1;
        for (int t = 0; t < 60000 && !card_showing(); t += 10)
            play_pass();
        return card_showing();
    }

    // How many texts of the top screen's movie run onto a second row (a name
    // plate of the map is one row a text).
    static int texts_wrapped()
    {
        Scene* s = scene_top();
        if (!s || !s->base || s->base->movies.count == 0)
            return -1;
        int wrapped = 0;
        movie_visit_kind(static_cast<Movie*>(dyn_array_at(&s->base->movies, 0)), MovieKind::display_text,
                         [](Movie* m, void* data) {
                             auto* t = movie_as<MovieDisplayText>(m);
                             for (uint32_t i = 1; i < t->laid_out.count; ++i) {
                                 auto* a = static_cast<Movie*>(dyn_array_at(&t->laid_out, 0));
                                 auto* b = static_cast<Movie*>(dyn_array_at(&t->laid_out, i));
                                 if (std::fabs(a->pos0.y - b->pos0.y) > 0.5f) {
                                     ++*static_cast<int*>(data);
                                     return;
                                 }
                             }
                         },
                         &wrapped);
        return wrapped;
    }

    // The life icons of the last drawn frame: how many were drawn, and how
    // many of them something other than the cards' veil (a fill of the
    // whole screen) lies in front of, even in part.
    static void life_icons_seen(int* drawn, int* covered)
    {
        *drawn = *covered = 0;
        auto rect_of = [](const DrawRecord& r) {
            if (r.kind == DRAW_IMAGE && r.surface && r.surface->pixels)
                return Rect{r.x, r.y, float(r.surface->pixels->w), float(r.surface->pixels->h)};
            return r.rect;
        };
        auto overlap = [](const Rect& a, const Rect& b) {
            return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
        };
        for (uint32_t i = 0; i < draw_list.count; ++i) {
            const DrawRecord* icon = dyn_array_rec<DrawRecord>(&draw_list, i);
            if (icon->kind != DRAW_IMAGE || !icon->surface || !icon->surface->name ||
                !std::strstr(icon->surface->name, "life_icon"))
                continue;
            ++*drawn;
            const Rect at = rect_of(*icon);
            for (uint32_t j = 0; j < draw_list.count; ++j) {
                const DrawRecord* r = dyn_array_rec<DrawRecord>(&draw_list, j);
                const Rect over = rect_of(*r);
                bool veil = r->kind == DRAW_FILL && over.w >= 800 && over.h >= 600;
                if (r->depth < icon->depth && !veil && overlap(at, over)) {
                    ++*covered;
                    break;
                }
            }
        }
    }

    // The card `card` at rest (its main panel up).
    static bool card_at_rest(Scorecard card, int ms = 3000)
    {
        for (int t = 0; t < ms; t += 10) {
            Scorecard c;
            const char* panel = scorecard_panel_name();
            if (scorecard_showing(&c) && c == card && panel && std::strstr(panel, "_In") == nullptr &&
                std::strstr(panel, "_Out") == nullptr)
                return true;
            run_passes(1);
        }
        return false;
    }
};

TEST_F(FlowXvfbTest, TheCampaignFromANewGameToTheNextAreaAQuitAResumeAndAGameOver)
{
    // --- A first run --------------------------------------------------------------
    start_game();
    ASSERT_TRUE(wait_for("Main_Menu", 30000)) << "top: " << top_movie();
    shorten_levels();
    run_passes(150);  // the buttons slide in
    shot("main-menu", "first run: no career, the main menu opens");

    ASSERT_TRUE(click_command("newgame"));
    ASSERT_TRUE(wait_until(map_is_open, 1000));
    EXPECT_EQ(map_selected(), 0);
    EXPECT_TRUE(map_icon_shown(0));
    EXPECT_FALSE(map_icon_shown(1));
    run_passes(100);
    EXPECT_EQ(texts_wrapped(), 0) << "a name on the map runs off its plate";
    shot("map-new-game", "New Game: the map, area 0 chosen, area 1 still locked");

    // One click on the area the map opened on starts it: a new game in
    // area 0 sees the story first.
    ASSERT_TRUE(click_command("map-select/0"));
    ASSERT_TRUE(wait_for("Story", 1000)) << "top: " << top_movie();
    run_passes(150);
    shot("story", "the story's first page");
    run_passes(700);
    shot("story-page-2", "the story turns its pages by itself");
    ASSERT_TRUE(click_command("continue"));
    ASSERT_EQ(scene_depth(), 1);
    EXPECT_EQ(game.game_running, 1u);

    // Area 0, level by level.
    for (int l = 0; l < LEVEL_LEVELS; ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        ASSERT_EQ(game.area, 0u);
        ASSERT_EQ(game.level, unsigned(l));
        ASSERT_EQ(bricks_breakable_left(), 1);
        if (l == 0) {
            ASSERT_TRUE(wait_for_riding_ball());
            shot("level-0", "level 0: the bat carries its ball under the one brick");
        }
        ASSERT_TRUE(win_short_level()) << "the level was not won";
        EXPECT_EQ(bricks_breakable_left(), 0);

        ASSERT_TRUE(card_at_rest(Scorecard::stats));
        if (l == 0) {
            shot("card-stats", "level 0 won: the statistics card");
            // Under the veil the panel beside the field still shows every
            // spare life: no card lies over the lives card.
            run_passes(8);
            int drawn = 0, covered = 0;
            life_icons_seen(&drawn, &covered);
            EXPECT_EQ(drawn, int(game.lives));
            EXPECT_EQ(covered, 0) << "a card covers the life icons";
        }
        ASSERT_TRUE(click_command("continue"));
        ASSERT_TRUE(card_at_rest(Scorecard::gems));
        if (l == 0) {
            run_passes(400);  // the count, class by class
            shot("card-gems", "the gem card after its count");
        }
        ASSERT_TRUE(click_command("continue"));
        if (l == ANIMAL_LEVEL) {
            ASSERT_TRUE(card_at_rest(Scorecard::animals)) << "no animal rescued";
            EXPECT_EQ(game.animal_first, ANIMAL);
            run_passes(50);
            shot("card-animals", "level 2: the animal rescued");
            ASSERT_TRUE(click_command("continue"));
        }
        if (l == TREASURE_LEVEL) {
            ASSERT_TRUE(card_at_rest(Scorecard::treasure)) << "no treasure found";
            run_passes(50);
            shot("card-treasure", "level 5: the treasure found");
            ASSERT_TRUE(click_command("continue"));
        }
        if (l + 1 < LEVEL_LEVELS) {
            ASSERT_TRUE(card_at_rest(Scorecard::travel));
            if (l == 0 || l == 6)
                shot("card-travel-" + std::to_string(l), "the travel card names the next level");
            ASSERT_TRUE(click_command("continue"));
            // The next level starts: saved, one scene, the next brick.
            ASSERT_TRUE(wait_until([] { return !card_showing() && bricks_breakable_left() == 1; }, 2000));
            EXPECT_TRUE(fs::exists(save_path_string()));
        }
    }
    EXPECT_EQ(career.animal_rescued[ANIMAL], 1u);
    EXPECT_EQ(career.treasure_found[TREASURE], 1u);

    // After the last level of area 0: the walk to area 1, then the map.
    ASSERT_TRUE(wait_until(map_travel_showing, 2000));
    run_passes(150);
    shot("travel", "after area 0's last level: the walk to area 1");
    ASSERT_TRUE(wait_until(map_is_open, 6000));
    EXPECT_EQ(game.area, 1u);
    EXPECT_EQ(game.level, 0u);
    EXPECT_EQ(career.area_unlocked[1], 1u);
    EXPECT_EQ(map_selected(), 1);
    EXPECT_TRUE(map_icon_shown(1));
    run_passes(100);
    shot("map-area-1", "the map after the walk: area 1 open and chosen, the treasure marked");

    // Area 1 starts; the window is closed in play.
    ASSERT_TRUE(click_command("map-select/1"));
    ASSERT_TRUE(wait_for_riding_ball());
    shot("area-1", "area 1, level 0");
    const uint32_t score = game.score, lives = game.lives;
    EXPECT_EQ(close_window(), 0);
    EXPECT_TRUE(fs::exists(save_path_string()));
    EXPECT_TRUE(fs::exists(career_path_string()));

    // --- The next run -------------------------------------------------------------
    restart_game();
    ASSERT_TRUE(wait_for("Resume_Game", 30000)) << "top: " << top_movie();
    shorten_levels();
    EXPECT_EQ(game.game_running, 1u);
    EXPECT_EQ(game.area, 1u);
    EXPECT_EQ(game.level, 0u);
    EXPECT_EQ(game.score, score);
    EXPECT_EQ(game.lives, lives);
    EXPECT_EQ(career.area_unlocked[1], 1u);
    run_passes(100);
    shot("resume-prompt", "started again: the resume prompt");

    ASSERT_TRUE(click_command("yes"));
    ASSERT_TRUE(wait_until(map_is_open, 1000));
    EXPECT_EQ(map_selected(), 1);
    run_passes(100);
    shot("map-resumed", "resumed: the map on area 1");

    // The map's Back leads to the menu of a running game; its "Back to
    // Game", with no field to go back to, opens the map again.
    ASSERT_TRUE(click_command("continue"));
    ASSERT_TRUE(wait_for("Main_Menu", 1000)) << "top: " << top_movie();
    run_passes(150);
    shot("menu-in-game", "the map's Back: the menu of a running game (Back to Game)");
    ASSERT_TRUE(click_command("backtogame"));
    ASSERT_TRUE(wait_until(map_is_open, 1000)) << "top: " << top_movie();
    EXPECT_EQ(scene_depth(), 1);

    ASSERT_TRUE(click_command("map-select/1"));
    ASSERT_TRUE(wait_for_riding_ball());
    EXPECT_EQ(game.area, 1u);
    EXPECT_EQ(game.level, 0u);

    // Pause with the in-game button; a mouse release resumes through
    // "Ready-Go", and the game clock stands still until its "go".
    run_passes(50);
    ASSERT_TRUE(click_command("pause_button_clicked"));
    ASSERT_EQ(paused, 1);
    ASSERT_EQ(top_movie(), "Pause_Scene");
    const uint32_t paused_at = game_clock.now;
    run_passes(100);
    EXPECT_EQ(game_clock.now, paused_at);
    shot("pause", "the pause panel");
    push_button(true);
    run_passes(2);
    push_button(false);
    run_passes(20);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(ready_go_showing, 1);
    EXPECT_EQ(game_clock.now, paused_at);
    shot("ready-go", "resumed: Ready-Go, play still frozen");
    ASSERT_TRUE(wait_until([] { return ready_go_showing == 0; }, 5000));
    run_passes(20);
    EXPECT_GT(game_clock.now, paused_at);

    // Every ball lost: the ball goes up from the left edge and the bat waits
    // at the right one, so the brick in the middle stays.
    for (int t = 0; t < 120000 && game.game_running; t += 10) {
        if (ball_riding()) {
            push_motion(0, BAT_ROW_Y);
            run_passes(5);
            push_button(true);
            run_passes(2);
            push_button(false);
            run_passes(5);
        }
        push_motion(799, BAT_ROW_Y);
        run_passes(1);
    }
    ASSERT_EQ(game.game_running, 0u);
    EXPECT_EQ(game.lives, 0u);
    EXPECT_EQ(game.area, 1u);  // lost, not won
    EXPECT_FALSE(fs::exists(save_path_string()));
    EXPECT_TRUE(fs::exists(career_path_string()));
    ASSERT_TRUE(wait_until(game_over_showing, 5000));
    run_passes(150);
    shot("game-over", "every ball lost: the game-over panel (level 8 of the campaign, the career's finds)");
    // The level lost as its place in the campaign; one treasure and one
    // animal in the career.
    for (auto [line, text] : {std::pair{1, "8"}, std::pair{4, "1"}, std::pair{5, "1"}}) {
        auto* t = movie_if<MovieDisplayText>(text_slot_child(GAME_OVER_TEXT, line));
        ASSERT_NE(t, nullptr) << line;
        EXPECT_STREQ(t->text, text) << line;
    }
    ASSERT_TRUE(click_command("continue"));
    ASSERT_TRUE(wait_until(high_score_entry_active, 2000));
    run_passes(100);
    for (SDL_Event ev : {key_event(SDLK_a, 'A', KMOD_LSHIFT), key_event(SDLK_d, 'd'), key_event(SDLK_a, 'a')}) {
        SDL_PushEvent(&ev);
        run_passes(3);
    }
    shot("high-score-entry", "the high-score entry");
    push_key(SDLK_RETURN);
    ASSERT_TRUE(wait_for("Main_Menu", 3000)) << "top: " << top_movie();
    EXPECT_EQ(scene_depth(), 1);
    run_passes(150);
    shot("menu-after-game", "the game ended: the main menu (New Game)");
    bool found = false;
    for (uint32_t i = 0; i < high_scores.count; ++i)
        found = found || (high_score_at(i)->score == int32_t(score) && std::strcmp(high_score_at(i)->name, "Ada") == 0);
    EXPECT_TRUE(found) << "the score " << score << " is not in the table";
}

}  // namespace
