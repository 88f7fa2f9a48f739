// The game flow over the real scene stack: start-up, the resume prompt, the
// map, the walk between areas, the scorecards, pause, game over, the
// congratulations and the collections, on stand-in movies that keep the
// real ones' names and reports (flow_scripts.h).
#include "screens/flow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "fatal.h"
#include "platform.h"
#include "movie_text.h"
#include "pool.h"

#include "files/prefs.h"
#include "files/save.h"
#include "play_fixture.h"
#include "screens/map.h"
#include "screens/panels.h"
#include "screens/scorecards.h"

namespace fs = std::filesystem;

namespace {

class FlowTest : public PlayFixture {
protected:
    std::string save_file, career_file;

    void SetUp() override
    {
        PlayFixture::SetUp();
        std::string dir = test_temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        char* p = save_path();
        save_file = p;
        pool_free(p);
        p = career_path();
        career_file = p;
        pool_free(p);
        save_files_reset();
        // A full table: no score ranks, so the high-score entry ends at once.
        for (uint32_t i = 0; i < HIGH_SCORE_ROWS; ++i)
            high_score_insert(i, 1000000, "x");
        open_display();
        // One brick in each of the first levels of areas 0..3.
        for (int level = 0; level < 2; ++level) {
            put(11, 5, 1, 1, 1, level);
            finish_level(level);
        }
    }
    void TearDown() override
    {
        save_files_reset();
        PlayFixture::TearDown();
    }

    // Writes a save of a running game at (area, level) and/or a career.
    void files(bool save, bool career_valid, uint8_t area = 2, uint8_t level = 5)
    {
        fs::remove(save_file);
        fs::remove(career_file);
        if (save) {
            game_state_reset();
            game.game_running = 1;
            game.area = area;
            game.level = level;
            game.score = 777;
            ASSERT_EQ(game_state_write(save_file.c_str()), 1);
        }
        if (career_valid) {
            career = career_record{};
            career.area_unlocked[1] = 1;
            ASSERT_EQ(career_write(career_file.c_str()), 1);
        } else if (save) {
            ASSERT_TRUE(test_write_file(career_file, "damaged"));
        }
        game_state_reset();
        save_files_reset();
    }
    static std::string text_of(Movie* m)
    {
        auto* t = movie_if<MovieDisplayText>(m);
        return t && t->text ? t->text : "";
    }
    static void escape() { press_key(SDLK_ESCAPE, 27); }
    // Runs passes until the top card is `want` (or `limit` passes went by).
    static bool until_card(Scorecard want, int limit = 100)
    {
        Scorecard c{};
        for (int i = 0; i < limit; ++i) {
            if (scorecard_showing(&c) && c == want)
                return true;
            run_passes(1);
        }
        return false;
    }
};

// (files at start-up, command) -> (scenes, top movie, running, files after).
TEST_F(FlowTest, StartUpAndResumeTable)
{
    struct Case {
        const char* name;
        bool save;
        bool career;
        const char* command;  // reported to the top scene after start-up; "" none, "esc" Escape
        int depth;
        const char* top;
        bool running;
        int area;
        int level;
    };
    const Case cases[] = {
        {"no career: the menu", false, false, "", 1, "Main_Menu", false, 0, 0},
        {"career and save: the prompt", true, true, "", 1, "Resume_Game", true, 2, 5},
        {"yes: the map on the saved area", true, true, "yes", 1, "Map_Bare", true, 2, 5},
        {"no: the menu, the game forgotten", true, true, "no", 1, "Main_Menu", false, 0, 0},
        {"Escape is no", true, true, "esc", 1, "Main_Menu", false, 0, 0},
        // A valid save with a damaged career: the game can still be resumed.
        {"damaged career: the prompt", true, false, "", 1, "Resume_Game", true, 2, 5},
        {"damaged career, yes: the map", true, false, "yes", 1, "Map_Bare", true, 2, 5},
    };
    for (const Case& c : cases) {
        scene_stack_reset();
        files(c.save, c.career);
        flow_start();
        if (!std::strcmp(c.command, "esc"))
            escape();
        else if (*c.command)
            report(c.command);
        EXPECT_EQ(scene_depth(), c.depth) << c.name;
        EXPECT_EQ(top_movie(), c.top) << c.name;
        EXPECT_EQ(game.game_running != 0, c.running) << c.name;
        EXPECT_EQ(game.area, c.area) << c.name;
        EXPECT_EQ(game.level, c.level) << c.name;
        if (top_movie() == "Map_Bare") {
            EXPECT_EQ(map_selected(), c.area) << c.name;
        }
        // Nothing here writes a file.
        EXPECT_EQ(fs::exists(save_file), c.save) << c.name;
    }
}

// Mended: "Welcome Back!" asks to resume only when there is a game to
// resume.  A career alone (however it was made), or a save that cannot be
// played on, leads to the main menu, where the career still opens its areas
// to a new game.
TEST_F(FlowTest, TheResumePromptOnlyWithAGameToResume)
{
    auto save_bytes = [this](uint8_t area, bool running) {
        game_state_reset();
        game.game_running = running;
        game.area = area;
        game.score = 4321;
        EXPECT_EQ(game_state_write(save_file.c_str()), 1);
        std::string bytes = test_read_file(save_file);
        game_state_reset();
        return bytes;
    };
    auto career_bytes = [this](bool reserved_set) {
        career = career_record{};
        career.area_unlocked[2] = 1;
        EXPECT_EQ(career_write(career_file.c_str()), 1);
        std::string bytes = test_read_file(career_file);
        if (reserved_set)
            bytes[248] = 1;  // a hand-made "saved game" flag past the flags
        save_files_reset();
        return bytes;
    };
    const std::string good = save_bytes(3, true);
    std::string old_version = good;
    old_version[4] = 13;
    const std::string finished = save_bytes(3, false);
    const std::string out_of_range = save_bytes(LEVEL_AREAS, true);
    const std::string career_ok = career_bytes(false);
    const std::string career_flagged = career_bytes(true);

    struct Case {
        const char* name;
        const std::string* save;  // null: no file; &folder: a folder in its place
        const std::string* career;
        bool prompt;
    };
    const std::string folder;
    const std::string empty;
    const std::string short_save = good.substr(0, GAME_STATE_FILE_SIZE - 1);
    const Case cases[] = {
        {"nothing", nullptr, nullptr, false},
        {"a valid career, no save", nullptr, &career_ok, false},
        {"a career with a set byte past its flags, no save", nullptr, &career_flagged, false},
        {"a career and an empty save", &empty, &career_ok, false},
        {"a career and a save one byte short", &short_save, &career_ok, false},
        {"a career and a save of another version", &old_version, &career_ok, false},
        {"a career and the save of a finished game", &finished, &career_ok, false},
        {"a career and a damaged save (area 15)", &out_of_range, &career_ok, false},
        {"a career and a save that cannot be read (a folder)", &folder, &career_ok, false},
        {"a career and a save", &good, &career_ok, true},
        {"a flagged career and a save", &good, &career_flagged, true},
        {"a save without a career", &good, nullptr, true},
    };
    for (const Case& c : cases) {
        scene_stack_reset();
        fs::remove_all(save_file);
        fs::remove(career_file);
        if (c.save == &folder) {
            fs::create_directories(save_file);
        } else if (c.save) {
            ASSERT_TRUE(test_write_file(save_file, *c.save)) << c.name;
        }
        if (c.career) {
            ASSERT_TRUE(test_write_file(career_file, *c.career)) << c.name;
        }
        game_state_reset();
        save_files_reset();
        flow_start();
        EXPECT_EQ(scene_depth(), 1) << c.name;
        EXPECT_EQ(top_movie(), c.prompt ? "Resume_Game" : "Main_Menu") << c.name;
        EXPECT_EQ(game.game_running != 0, c.prompt) << c.name;
        EXPECT_EQ(game.area, c.prompt ? 3 : 0) << c.name;
        // The career is read either way: its areas stay open.
        EXPECT_EQ(career.area_unlocked[2] != 0, c.career != nullptr) << c.name;
        if (!c.prompt) {
            EXPECT_EQ(movie_as<MovieMouseAction>(movie_instance(movie_lookup(".mm_newgame")))->variant, 0)
                << c.name << ": the menu offers a game to go back to";
        }
    }
    fs::remove_all(save_file);
}

// Mended dead end: the map's "continue" without a game removes the old play
// scene (a "newgame" from the in-game menu left it) and opens the menu.
TEST_F(FlowTest, MapContinueWithoutAGameLeavesNoFieldRunning)
{
    game.game_running = 1;
    start_level();
    run_passes(85);
    report("menu_button_clicked");
    report("newgame");
    ASSERT_EQ(scene_depth(), 2);
    ASSERT_EQ(top_movie(), "Map_Bare");
    report("continue");
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Main_Menu");
    EXPECT_EQ(game.game_running, 0u);
    EXPECT_EQ(movie_as<MovieMouseAction>(movie_instance(movie_lookup(".mm_newgame")))->variant, 0);
}

// With a game running and nothing below, the map's "continue" opens the
// menu (never an empty stack), whose "Back to Game" reopens the map.
TEST_F(FlowTest, MapContinueOnAResumedGameKeepsTheStackAlive)
{
    files(true, true);
    flow_start();
    report("yes");
    report("continue");
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Main_Menu");
    EXPECT_EQ(movie_as<MovieMouseAction>(movie_instance(movie_lookup(".mm_newgame")))->variant, 1);
    report("backtogame");
    EXPECT_EQ(top_movie(), "Map_Bare");
}

// The program's end in these tests: a throw where the process would exit,
// without the engine's shut-down (which would take the physics world from
// under the next case).  The exit status itself is the program test's below.
int program_ends = 0;
[[noreturn]] void end_program_here()
{
    ++program_ends;
    throw ScreenQuit{0};
}

// Closing the window on the map, or during the walk to the next area, quits
// as on the screens around play, after saving what needs saving (the walk
// first arrives: the area reached is kept); Escape does nothing there.
TEST_F(FlowTest, ClosingTheWindowOnTheMapSavesAndQuits)
{
    struct Case {
        const char* name;
        bool running;  // a game runs (the map after a walk) or not (a new game's map)
        bool walk;     // closed during the walk from area 1 to area 2
        int area;      // the saved game's area
    };
    const Case cases[] = {
        {"a game running: saved on its area", true, false, 1},
        {"a new game: nothing to save", false, false, 0},
        {"the walk: saved on the area reached", true, true, 2},
    };
    tobo_methods.exit_game = end_program_here;
    for (const Case& c : cases) {
        scene_stack_reset();
        files(false, false);
        game.game_running = c.running;
        game.area = 1;
        game.level = c.walk ? 7 : 0;
        game.score = 4321;
        career.area_unlocked[1] = 1;
        if (c.walk)
            map_travel(1);
        else
            open_map();
        escape();
        EXPECT_TRUE(c.walk ? map_travel_showing() : map_is_open()) << c.name;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        program_ends = 0;
        try {
            scene_event(&quit);
        } catch (const ScreenQuit&) {
        }
        EXPECT_EQ(program_ends, 1) << c.name;
        EXPECT_EQ(fs::exists(save_file), c.running) << c.name;
        // The career unlocked area 1 since it was read: written either way.
        EXPECT_TRUE(fs::exists(career_file)) << c.name;
        if (c.running) {
            scene_stack_reset();
            game_state_reset();
            save_files_reset();
            ASSERT_EQ(game_load_all(), 1) << c.name;
            EXPECT_EQ(game.area, c.area) << c.name;
            EXPECT_EQ(game.level, 0) << c.name;
            EXPECT_EQ(game.score, 4321u) << c.name;
            EXPECT_EQ(career.area_unlocked[2] != 0, c.walk) << c.name;
        }
    }
}

TEST_F(FlowTest, MapSelectionRules)
{
    struct Case {
        const char* name;
        uint8_t area, level;
        bool running;
        const char* clicks[3];
        const char* top;  // after the clicks
        int area_after, level_after;
    };
    const Case cases[] = {
        {"one click on the current area starts it, keeping its level", 2, 5, true, {"map-select/2"}, "", 2, 5},
        {"a click on another area only selects it", 2, 5, true, {"map-select/1"}, "Map_Bare", 2, 5},
        {"another area chosen starts at its first level", 2, 5, true, {"map-select/1", "map-select/1"}, "", 1, 0},
        {"new game in area 0: the story first", 0, 0, false, {"map-select/0"}, "Story", 0, 0},
        {"new game in area 1: no story", 0, 0, false, {"map-select/1", "map-select/1"}, "", 1, 0},
        {"junk is ignored", 2, 5, true, {"map-select/", "map-select/15", "map-select/1x"}, "Map_Bare", 2, 5},
        {"more junk", 2, 5, true, {"map-select/-1", "map-select/ 1", "map-select/001"}, "Map_Bare", 2, 5},
    };
    for (const Case& c : cases) {
        scene_stack_reset();
        game_state_reset();
        career.area_unlocked[1] = career.area_unlocked[2] = 1;
        game.area = c.area;
        game.level = c.level;
        game.game_running = c.running;
        open_map();
        for (const char* click : c.clicks)
            if (click)
                report(click);
        EXPECT_EQ(top_movie(), c.top) << c.name;
        EXPECT_EQ(game.area, c.area_after) << c.name;
        EXPECT_EQ(game.level, c.level_after) << c.name;
    }
    EXPECT_EQ(map_select_area("map-select/14"), 14);
    EXPECT_EQ(map_select_area("map-select/0"), 0);
    EXPECT_EQ(map_select_area("map-select/99999999999"), -1);
    EXPECT_EQ(map_select_area("continue"), -1);
}

// The field's effects end with play: a points popup of the last hit (on the
// game clock, which freezes when the level is won) shows neither over the
// cards nor over the map, nor goes on in the next level or game.
TEST_F(FlowTest, EffectsOfTheFieldEndWithPlay)
{
    struct Case {
        const char* name;
        void (*end)();
        bool (*next_screen)();
    };
    const Case cases[] = {
        {"an area's last level won: the walk and the map",
         [] {
             game.level = 7;
             bricks_clear_all();
             run_passes(1);
             escape();  // statistics
             escape();  // gems
             run_passes(35);
         },
         map_is_open},
        {"a level won: the cards", [] { bricks_clear_all(); run_passes(1); },
         [] { return scorecard_showing(nullptr); }},
        {"the cards: the next level",
         [] {
             bricks_clear_all();
             run_passes(1);
             for (Scorecard card : {Scorecard::stats, Scorecard::gems, Scorecard::travel}) {
                 ASSERT_TRUE(until_card(card));
                 escape();
             }
             run_passes(85);
         },
         [] { return !scorecard_showing(nullptr) && game.level == 1 && game.ball_in_play != 0; }},
        {"New Game from the in-game menu: the map",
         [] {
             report("menu_button_clicked");
             report("newgame");
         },
         map_is_open},
    };
    for (const Case& c : cases) {
        scene_stack_reset();
        game_new(1);
        game.game_running = 1;
        start_level();
        run_passes(85);
        ASSERT_EQ(game.ball_in_play, 1u) << c.name;
        if (!movie_lookup("Field_Popup"))
            load_script("parallel Field_Popup { -pos (400, 300) fill-rect { -rect (60, 20) } "
                        "delay { -dur 100000 } }\n");
        Movie* popup = movie_instance(movie_lookup("Field_Popup"));
        popup->flags |= MOVIE_ACTION_CLOCK;
        movie_play_fx(popup);
        run_passes(2);
        ASSERT_GE(movie_fx_list()->count, 1u) << c.name;
        c.end();
        EXPECT_TRUE(c.next_screen()) << c.name << ": top " << top_movie();
        run_passes(5);
        EXPECT_EQ(movie_fx_list()->count, 0u) << c.name;
    }
}

TEST_F(FlowTest, LockedAreasShowNoIconAndFoundTreasuresAMarker)
{
    career.area_unlocked[3] = 1;
    game.area = 3;
    open_map();
    for (unsigned a = 0; a < LEVEL_AREAS; ++a)
        EXPECT_EQ(map_icon_shown(a), a == 0 || a == 3) << a;
    EXPECT_EQ(map_selected(), 3);
    // A click on a locked area selects it (it has no icon to click), and
    // closing the map takes the selected area.
    report("map-select/7");
    EXPECT_EQ(map_selected(), 7);
}

TEST_F(FlowTest, TravelFromArea13UnlocksTheLastAreaSavesAndOpensTheMap)
{
    game.game_running = 1;
    game.area = 13;
    game.level = 7;
    career.treasure_found[4] = 1;
    start_level();
    map_travel(13);
    EXPECT_TRUE(map_travel_showing());
    EXPECT_EQ(top_movie(), "Map_Anim_13_14");
    run_passes(35);
    EXPECT_TRUE(map_is_open());
    EXPECT_EQ(game.area, 14);
    EXPECT_EQ(game.level, 0);
    EXPECT_TRUE(career.area_unlocked[14]);
    EXPECT_EQ(map_selected(), 14);
    EXPECT_TRUE(map_icon_shown(14));
    // Saved at the end of the walk: the game and the unlock.
    ASSERT_TRUE(fs::exists(save_file));
    game_state_reset();
    save_files_reset();
    EXPECT_EQ(game_load_all(), 1);
    EXPECT_EQ(game.area, 14);
    EXPECT_TRUE(career.area_unlocked[14]);
}

// Mended: a finished campaign is not resumable.  After area 14 the game
// saves, congratulates, then writes the career and deletes the save.
TEST_F(FlowTest, TheEndAfterArea14)
{
    game.game_running = 1;
    game.area = 14;
    game.level = 7;
    game.score = 12345;
    start_level();
    career.animal_rescued[3] = 1;
    map_travel(14);
    EXPECT_EQ(top_movie(), "Congrats");
    EXPECT_TRUE(fs::exists(save_file));
    report("continue");
    EXPECT_FALSE(fs::exists(save_file));
    ASSERT_TRUE(fs::exists(career_file));
    save_files_reset();
    EXPECT_EQ(career_read(career_file.c_str()), 1);
    EXPECT_TRUE(career.animal_rescued[3]);
    // No rank: the high-score entry ended the game to the menu.
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Main_Menu");
    EXPECT_EQ(game.game_running, 0u);
}

TEST_F(FlowTest, ScorecardsComeInOrderAndNameTheNextLevel)
{
    struct Case {
        const char* name;
        uint8_t animals;
        bool treasure;
        uint8_t level;
        std::vector<Scorecard> cards;
    };
    const Case cases[] = {
        {"nothing rescued", 0, false, 0, {Scorecard::stats, Scorecard::gems, Scorecard::travel}},
        {"one animal", 1, false, 0, {Scorecard::stats, Scorecard::gems, Scorecard::animals, Scorecard::travel}},
        {"a treasure", 0, true, 6, {Scorecard::stats, Scorecard::gems, Scorecard::treasure, Scorecard::travel}},
        {"both", 2, true, 0,
         {Scorecard::stats, Scorecard::gems, Scorecard::animals, Scorecard::treasure, Scorecard::travel}},
    };
    for (const Case& c : cases) {
        scene_stack_reset();
        game_new(1);  // frees the last case's field
        game.game_running = 1;
        game.area = 0;
        game.level = c.level;
        start_level();
        game.animals_rescued = c.animals;
        game.animal_first = 4;
        game.animal_second = 9;
        game.treasure_caught = c.treasure;
        game.treasure_id = 11;
        scorecard_stats();
        for (Scorecard want : c.cards) {
            ASSERT_TRUE(until_card(want)) << c.name << " card " << int(want);
            run_passes(15);  // in-done
            const std::string panel = scorecard_panel_name();
            EXPECT_FALSE(panel.ends_with("_In")) << c.name << ": the panel at rest after in-done";
            if (want == Scorecard::travel) {
                EXPECT_EQ(text_of(movie_find_by_name(scorecard_panel(), SC_TRAVEL_NAME)), level_name(0, c.level + 1))
                    << c.name;
            }
            report("continue");
            EXPECT_EQ(std::string(scorecard_panel_name()), panel + "_Out") << c.name;
            report("continue");  // a second one is ignored
            EXPECT_EQ(std::string(scorecard_panel_name()), panel + "_Out") << c.name;
            run_passes(15);  // out-done
        }
        EXPECT_FALSE(scorecard_showing(nullptr)) << c.name;
        EXPECT_EQ(game.level, c.level + 1) << c.name;
    }
}

TEST_F(FlowTest, AfterLevel7TheWalkFollowsWithoutATravelCard)
{
    game.game_running = 1;
    game.level = 7;
    start_level();
    scorecard_stats();
    escape();  // statistics
    escape();  // gems
    EXPECT_FALSE(scorecard_showing(nullptr));
    EXPECT_EQ(top_movie(), "Map_Anim_00_01");
}

// The gem count runs on the real-time clock: the same counts and awards at
// every update rate, ten counts a second, at least half a second a class.
TEST_F(FlowTest, GemTallyInTimeAtEveryRate)
{
    for (uint32_t step : {33u, 17u, 7u, 4u}) {
        scene_stack_reset();
        game_new(1);  // frees the last case's field
        game.game_running = 1;
        start_level();
        game.gems_caught[2] = game.gems_dropped[2] = 3;
        scorecard_gems();
        // When each count of class 2 and each award appeared (ms from the
        // card's opening).
        std::vector<uint32_t> counts, awards;
        for (uint32_t t = step; t <= 4500; t += step) {
            screen_test_now += step;
            main_loop_pass();
            std::string shown = text_of(text_slot_child(SC_GEMS_TEXT, 2));
            if (shown != std::to_string(counts.size()))
                counts.push_back(t);
            if (uint32_t(scorecard_awards()) != awards.size())
                awards.push_back(t);
        }
        ASSERT_EQ(counts.size(), 3u) << step;
        ASSERT_EQ(awards.size(), 2u) << step;
        // Classes 0 and 1 hold at least half a second each, after "in-done".
        EXPECT_GE(counts[0], 100u + 2 * GEM_TALLY_HOLD_MS + GEM_TALLY_STEP_MS) << step;
        EXPECT_LE(counts[0], 100u + 2 * GEM_TALLY_HOLD_MS + GEM_TALLY_STEP_MS + 4 * step) << step;
        for (size_t i = 1; i < counts.size(); ++i) {
            EXPECT_GE(counts[i] - counts[i - 1], GEM_TALLY_STEP_MS) << step;
            EXPECT_LE(counts[i] - counts[i - 1], GEM_TALLY_STEP_MS + step) << step;
        }
        // The class's award after its half second; the overall one after
        // the last class.
        EXPECT_GE(awards[0] - counts[0], GEM_TALLY_HOLD_MS - GEM_TALLY_STEP_MS - step) << step;
        EXPECT_GE(awards[1] - awards[0], 3 * GEM_TALLY_HOLD_MS) << step;
        EXPECT_TRUE(scorecard_award_shown("sc_gems_100_2")) << step;
        EXPECT_TRUE(scorecard_award_shown("sc_gems_perfect")) << step;
    }
}

TEST_F(FlowTest, NoGemsNoAwards)
{
    game.game_running = 1;
    start_level();
    game.gems_caught[1] = 2;
    game.gems_dropped[1] = 3;
    scorecard_gems();
    run_passes(500);
    EXPECT_EQ(scorecard_awards(), 0);
}

TEST_F(FlowTest, GameOverShowsTheGameAndTheCareer)
{
    career.treasure_found[0] = career.treasure_found[14] = career.treasure_found[5] = 1;
    for (int k = 0; k < 30; k += 6)
        career.animal_rescued[k] = 1;
    game.game_running = 1;
    start_level();
    game.game_running = 0;
    game.area = 1;
    game.level = 2;
    game.game_time_ms = (3600 + 2 * 60 + 5) * 1000;
    game.gems_total = 1234;
    game.bricks_total = 56;
    show_game_over();
    ASSERT_TRUE(game_over_showing());
    const char* want[] = {"01:02:05", "10", "1,234", "56", "3", "5"};
    for (int i = 0; i < GAME_OVER_LINES; ++i)
        EXPECT_EQ(text_of(text_slot_child(GAME_OVER_TEXT, i)), want[i]) << i;
    run_passes(15);
    report("continue");
    run_passes(15);
    EXPECT_FALSE(game_over_showing());
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(FlowTest, PauseAndResumeThroughReadyGo)
{
    game.game_running = 1;
    start_level();
    run_passes(85);
    ASSERT_EQ(game.ball_in_play, 1u);
    // Focus lost under a dialog or another scene: no pause.
    report("menu_button_clicked");
    EXPECT_FALSE(flow_focus_lost());
    report("backtogame");
    EXPECT_FALSE(flow_focus_lost());  // Ready-Go is a dialog
    run_passes(125);
    ASSERT_EQ(scene_dialog_count(), 0);
    EXPECT_TRUE(flow_focus_lost());
    EXPECT_EQ(top_movie(), "Pause_Scene");
    EXPECT_EQ(paused, 1);
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    press_key(SDLK_a, 'a');
    EXPECT_EQ(top_movie(), "Pause_Scene");
    press_key(SDLK_SPACE, ' ');
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(ready_go_showing, 1);
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    run_passes(125);
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
    // The pause button; a mouse release resumes.
    report("pause_button_clicked");
    EXPECT_EQ(top_movie(), "Pause_Scene");
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    scene_event(&up);
    EXPECT_EQ(ready_go_showing, 1);
}

TEST_F(FlowTest, CollectionsShowWhatTheCareerHolds)
{
    game.game_running = 1;
    start_level();
    run_passes(85);
    report("treasures_button_clicked");
    EXPECT_EQ(top_movie(), "Treasure_Scene");
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    Layer* layer = scene_top()->base;
    EXPECT_EQ(movie_children(static_cast<Movie*>(layer->state))->count, 0u);
    escape();
    EXPECT_EQ(ready_go_showing, 1);
    run_passes(125);
    career.animal_rescued[2] = career.animal_rescued[29] = 1;
    report("rescue_button_clicked");
    EXPECT_EQ(top_movie(), "Rescue");
    auto* group = static_cast<Movie*>(scene_top()->base->state);
    ASSERT_EQ(movie_children(group)->count, 2u);
    EXPECT_STREQ(static_cast<Movie*>(dyn_array_at(movie_children(group), 1))->name, "Animal_29");
    report("continue");
    EXPECT_EQ(ready_go_showing, 1);
}

// Mended: the career is written at game over even though no game runs any
// more (rescues of the last level survive); the save goes.
TEST_F(FlowTest, GameOverKeepsTheCareerAndDeletesTheSave)
{
    game.game_running = 1;
    start_level();
    game_save_all();
    ASSERT_TRUE(fs::exists(save_file));
    career.animal_rescued[12] = 1;
    game.lives = 0;
    run_passes(85);
    for (ball* b : live_balls())
        b->flags &= ~BALL_ALIVE;
    run_passes(200);
    EXPECT_EQ(game.game_running, 0u);
    EXPECT_TRUE(game_over_showing());
    EXPECT_FALSE(fs::exists(save_file));
    save_files_reset();
    ASSERT_EQ(career_read(career_file.c_str()), 1);
    EXPECT_TRUE(career.animal_rescued[12]);
}

// A quit signal (a plain kill, the end of the session, Ctrl-C) saves as the
// window's close button does and ends the program, whatever screen is up,
// even one that takes a close for something else (the pause panel resumes,
// a scorecard skips); before start-up has read the files it leaves the
// saved game alone.
TEST_F(FlowTest, AQuitSignalSavesAndEndsTheProgram)
{
    enum class After { game_saved, old_save_kept, no_save };
    struct Case {
        const char* name;
        int sig;
        void (*screen)();
        After after;
    };
    const Case cases[] = {
        {"SIGTERM in play", SIGTERM, [] {}, After::game_saved},
        {"SIGINT on the pause panel", SIGINT, [] { show_pause(); }, After::game_saved},
        {"SIGHUP on a scorecard", SIGHUP, [] { bricks_clear_all(); run_passes(1); }, After::game_saved},
        {"SIGTERM on the in-game menu", SIGTERM, [] { report("menu_button_clicked"); }, After::game_saved},
        {"SIGINT at the resume prompt", SIGINT,
         [] {
             scene_stack_reset();
             game_new(1);
             flow_start();
         },
         After::old_save_kept},
        {"SIGHUP during the splash", SIGHUP,
         [] {
             scene_stack_reset();
             game_new(1);
             save_files_unread();
         },
         After::old_save_kept},
        {"SIGTERM on a new game's map", SIGTERM,
         [] {
             scene_stack_reset();
             game_new(1);
             open_map();
         },
         After::no_save},
    };
    tobo_methods.exit_game = end_program_here;
    for (const Case& c : cases) {
        // A saved game from an earlier run (area 2, level 5), then a game at
        // area 0, level 1 in play.
        scene_stack_reset();
        game_new(1);
        files(true, true);
        game.game_running = 1;
        game.level = 1;
        game.score = 4321;
        start_level();
        run_passes(85);
        ASSERT_EQ(game.ball_in_play, 1u) << c.name;
        c.screen();

        quit_signals_install();
        ASSERT_EQ(raise(c.sig), 0) << c.name;
        EXPECT_EQ(quit_signal_pending(), c.sig) << c.name;
        program_ends = 0;
        try {
            run_passes(2);
        } catch (const ScreenQuit&) {
        }
        EXPECT_EQ(program_ends, 1) << c.name;
        EXPECT_EQ(quit_signal_pending(), 0) << c.name;

        // The field goes before the save is read into the game record.
        scene_stack_reset();
        game_new(1);
        save_files_reset();
        if (c.after == After::no_save) {
            EXPECT_FALSE(fs::exists(save_file)) << c.name;
            continue;
        }
        // The game in play (area 0, level 1) or the save from before start-up.
        struct Saved {
            int area, level;
            uint32_t score;
        };
        const Saved want = c.after == After::game_saved ? Saved{0, 1, 4321} : Saved{2, 5, 777};
        ASSERT_EQ(game_load_all(), 1) << c.name;
        EXPECT_EQ(game.area, want.area) << c.name;
        EXPECT_EQ(game.level, want.level) << c.name;
        EXPECT_EQ(game.score, want.score) << c.name;
    }
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        signal(sig, SIG_DFL);
}

// While the window lacks the focus the loop waits for events; a quit
// signal ends the wait at once (SDL's own wait would go on until the next
// event).
TEST_F(FlowTest, AQuitSignalEndsTheWaitForEvents)
{
    tobo_methods.exit_game = end_program_here;
    show_main_menu();
    run_passes(2);
    quit_signals_install();
    wait_for_events = 1;
    const auto begin = std::chrono::steady_clock::now();
    // The signal comes while the pass waits.  Nothing from another thread
    // ends SDL's wait, so a wait that does not end at the signal would hang
    // the suite: a watchdog ends it with a message instead.
    std::atomic<bool> woken{false};
    std::thread sender([&woken] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGTERM);
        for (int i = 0; i < 500 && !woken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!woken) {
            std::fputs("AQuitSignalEndsTheWaitForEvents: the wait for events went on through a quit signal\n",
                       stderr);
            std::abort();
        }
    });
    run_passes(1);
    woken = true;
    const auto waited = std::chrono::steady_clock::now() - begin;
    sender.join();
    program_ends = 0;
    try {
        run_passes(1);
    } catch (const ScreenQuit&) {
    }
    wait_for_events = 0;
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(program_ends, 1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        signal(sig, SIG_DFL);
}

// The program itself (build/tobo/tamsi on SDL's dummy drivers, in a user
// folder of its own): a kill, Ctrl-C or a closed terminal ends it with
// status 0, and the saved game of an earlier run is still there.
TEST(FlowProgram, AQuitSignalEndsTheProgramWithStatusZero)
{
    const std::string build = KVX_TEST_BINARY_DIR;
    const std::string program = build + "/tobo/tamsi";
    if (access((build + "/data.wad").c_str(), R_OK) != 0 || access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "build the game and its data first";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string dir = test_temp_dir("FlowProgram_" + std::to_string(sig));
        const std::string folder = dir + "/" + tobo_identity.user_folder;
        const std::string err_file = dir + "/stderr.txt";
        // A saved game of an earlier run.
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        game_state_reset();
        game.game_running = 1;
        game.area = 4;
        fs::create_directories(folder);
        ASSERT_EQ(game_state_write((folder + "/" + SAVE_FILE).c_str()), 1);
        game_state_reset();
        const std::string saved = test_read_file(folder + "/" + SAVE_FILE);

        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(build.c_str()) != 0)
                _exit(126);
            int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("KVX_NO_MESSAGE_BOX", "1", 1);
            setenv("KVX_STARTUP_TIMES", "1", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // Running its main loop: the first frame is out.
        bool up = false;
        for (int t = 0; t < 60000 && !up; t += 20) {
            up = test_read_file(err_file).find("first frame presented") != std::string::npos;
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(up) << sig << ": " << test_read_file(err_file);
        kill(pid, sig);
        int status = 0;
        pid_t done = 0;
        for (int t = 0; t < 30000 && done == 0; t += 20) {
            done = waitpid(pid, &status, WNOHANG);
            if (done == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << sig << ": the program went on running";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status)) << sig << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << sig;
        EXPECT_EQ(test_read_file(folder + "/" + SAVE_FILE), saved) << sig << ": the saved game changed";
        EXPECT_TRUE(fs::exists(folder + "/" + PREFS_FILE)) << sig << ": the preferences were not saved";
    }
}

// The game ships every movie of the screens around play: one missing from
// the archive is a fatal error that names it, never a screen skipped.
std::string missing_movie;
Movie* lookup_all_but_missing(const char* name)
{
    return missing_movie == name ? nullptr : movie_lookup(name);
}

TEST_F(FlowTest, AScreenWhoseMovieIsMissingIsAFatalErrorNamingIt)
{
    struct Case {
        const char* missing;
        void (*open)();
    };
    const Case cases[] = {
        {"Resume_Game", show_resume_prompt},
        {"Map_Bare", open_map},
        {"L0011", open_map},
        {"Map_Anim_03_04", [] { map_travel(3); }},
        {"Story", show_story},
        {"Congrats", [] { map_travel(14); }},
        {"Pause_Scene", show_pause},
        {"Preload-game_over", show_game_over},
        {"GO_Background", show_game_over},
        {"SC_Background", scorecard_stats},
        {"SC_Stats_In", scorecard_stats},
        {"SC_Travel_In", scorecard_travel},
        {"scthumb00", scorecard_travel},
        {"Treasure_Scene", show_treasures},
        {"Rescue", show_rescued_animals},
    };
    // The error ends the test's "process" at once, without the engine's
    // shut-down (which would take the physics world from under the field);
    // the next test's set-up installs it again.
    fatal_set_shutdown(nullptr);
    for (const Case& c : cases) {
        scene_stack_reset();
        game_new(1);
        game.game_running = 1;
        start_level();
        missing_movie = c.missing;
        tobo_methods.find_movie = lookup_all_but_missing;
        int status = -1;
        testing::internal::CaptureStderr();
        try {
            c.open();
        } catch (const ScreenQuit& q) {
            status = q.status;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        tobo_methods.find_movie = movie_lookup;
        EXPECT_EQ(status, 1) << c.missing;
        EXPECT_NE(err.find("Failed to find movie \"" + missing_movie + "\""), std::string::npos)
            << c.missing << ": " << err;
    }
    missing_movie.clear();
}

}  // namespace
