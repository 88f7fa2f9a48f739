// The main loop, its clocks and services, driven pass by pass on a test
// clock (no sleeping): updates, reports, frames, presentation, frame-rate
// windows, input events, the engine's movie lists and the event tests.
#include "kvx_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvx_drects.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_video.h"
#include "movie.h"
#include "movie_parse.h"
#include "scene.h"

namespace {

struct Quit {
    int status;
};
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

uint32_t now_ms = 0;
uint32_t test_ticks() { return now_ms; }

// A screen that counts what it is given.
struct Counts {
    int updates = 0, draws = 0, reports = 0, events = 0;
    std::vector<std::string> report_texts;
    std::vector<uint8_t> event_types;
};
Counts counts;
void (*update_action)() = nullptr;

void count_event(Layer*, const SDL_Event* ev)
{
    ++counts.events;
    counts.event_types.push_back(ev->type);
}
void count_update(Layer*, MovieClock*)
{
    ++counts.updates;
    if (update_action)
        update_action();
}
void count_draw(Layer*, Surface*) { ++counts.draws; }
void count_reports(Layer*, dyn_array* reports)
{
    ++counts.reports;
    for (uint32_t i = 0; i < reports->count; ++i) {
        const char* t = movie_report_at(reports, i)->text;
        counts.report_texts.push_back(t ? t : "");
    }
}
Layer* counting_layer() { return layer_new(count_event, count_update, count_draw, count_reports); }

// The game object of the tests: records focus changes, finds test movies.
GameMethods test_methods;
std::vector<int> focus_calls;
dyn_array* test_templates = nullptr;

void record_focus(int lost)
{
    focus_calls.push_back(lost);
    wait_for_events = lost;
}
Movie* find_test_movie(const char* name)
{
    return test_templates ? movie_list_find_by_name(test_templates, name) : nullptr;
}

void parse_templates(const char* text)
{
    std::string bytes(text);
    bytes.push_back('\0');
    bytes.push_back('\0');
    test_templates = movie_parse_buffer(bytes.data(), bytes.size(), "game_test.kmv");
}

void run_passes(int n, uint32_t step_ms)
{
    for (int i = 0; i < n; ++i) {
        now_ms += step_ms;
        main_loop_pass();
    }
}

void push_event(const SDL_Event& ev)
{
    SDL_Event copy = ev;
    ASSERT_EQ(SDL_PushEvent(&copy), 0);
}

SDL_Event key(uint8_t type, int sym, int mod = 0)
{
    SDL_Event ev{};
    ev.type = type;
    ev.key.keysym.sym = static_cast<SDLKey>(sym);
    ev.key.keysym.mod = static_cast<SDLMod>(mod);
    return ev;
}

SDL_Event active(int gain, int state)
{
    SDL_Event ev{};
    ev.type = SDL_ACTIVEEVENT;
    ev.active.gain = static_cast<Uint8>(gain);
    ev.active.state = static_cast<Uint8>(state);
    return ev;
}

class GameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_settings_reset();
        fullscreen = 0;
        engine_set_exit_function(throw_quit);
        test_methods = engine_methods;
        test_methods.focus_changed = record_focus;
        test_methods.find_movie = find_test_movie;
        game_methods = &test_methods;
        reset_state();
        now_ms = 1000;
        clock_set_tick_source(test_ticks);
    }
    void TearDown() override
    {
        reset_state();
        clock_set_tick_source(nullptr);
        main_loop_set_sleep(nullptr);
        if (test_templates) {
            movie_list_free(test_templates);
            dyn_array_free(test_templates);
            test_templates = nullptr;
        }
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            video_reset();
            SDL_Quit();
        }
        drect_shutdown();
        engine_set_exit_function(nullptr);
        engine_settings_reset();
        game_methods = &engine_methods;
    }
    static void reset_state()
    {
        scene_stack_reset();
        movie_player_reset();
        engine_movies_reset();
        real_clock = MovieClock{};
        game_clock = MovieClock{};
        measured_fps = 14.0f;
        fps_quick_count = 0;
        updates_per_frame = 1;
        full_redraw = 0;
        wait_for_events = 0;
        mode_set_time = 0;
        counts = Counts{};
        update_action = nullptr;
        focus_calls.clear();
    }
    static void open_display(int w, int h)
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        video_set_mode_keep(0, w, h, 0);
        // Whatever the driver reported about the new window is not under test.
        SDL_Event pending;
        while (SDL_PollEvent(&pending)) {
        }
    }
};

// Clocks ------------------------------------------------------------------------

TEST_F(GameLoopTest, ClocksTickAndTheGameClockPauses)
{
    EXPECT_EQ(clock_tick(), 1000u);  // the first tick sees the whole count
    EXPECT_EQ(real_clock.now, 1000u);
    EXPECT_EQ(game_clock.now, 1000u);
    now_ms = 1010;
    EXPECT_EQ(clock_tick(), 10u);
    EXPECT_EQ(game_clock.delta, 10u);
    game_clock_pause();
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    now_ms = 1050;
    EXPECT_EQ(clock_tick(), 40u);
    EXPECT_EQ(real_clock.now, 1050u);
    EXPECT_EQ(game_clock.now, 1010u);
    EXPECT_EQ(game_clock.delta, 0u);
    game_clock_resume();
    now_ms = 1060;
    clock_tick();
    EXPECT_EQ(game_clock.now, 1020u);  // the paused 40 ms are never made up
    EXPECT_EQ(game_clock.delta, 10u);
    clock_set_now_from_ticks();
    EXPECT_EQ(game_clock.now, 1060u);
    EXPECT_EQ(real_clock.now, 1060u);
}

// Passes ------------------------------------------------------------------------

TEST_F(GameLoopTest, PassWithoutElapsedTimeSkipsTheUpdateButHandsOverReports)
{
    open_display(800, 600);
    scene_push(scene_new(counting_layer()));
    main_loop_begin();
    movie_report_add("hello", 0, 0, 0, 0);
    push_event(key(SDL_KEYDOWN, SDLK_a));
    main_loop_pass();  // the clock has not moved
    EXPECT_EQ(counts.updates, 0);
    EXPECT_EQ(counts.draws, 0);
    EXPECT_EQ(main_loop_frames_drawn(), 0u);
    EXPECT_EQ(counts.report_texts, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(movie_reports()->count, 0u);  // handed over and cleared
    EXPECT_EQ(counts.events, 1);
    run_passes(1, 1);
    EXPECT_EQ(counts.updates, 1);
    EXPECT_EQ(counts.draws, 1);
    EXPECT_EQ(main_loop_frames_drawn(), 1u);
}

TEST_F(GameLoopTest, OneFrameEveryUpdatesPerFramePasses)
{
    scene_push(scene_new(counting_layer()));
    main_loop_begin();
    updates_per_frame = 3;
    std::vector<uint32_t> frames;
    for (int i = 0; i < 10; ++i) {
        run_passes(1, 1);
        frames.push_back(main_loop_frames_drawn());
    }
    // Draws at the first pass (steps_left starts at 1), then every third.
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4}));
    EXPECT_EQ(counts.updates, 10);
}

TEST_F(GameLoopTest, StackChangeRestartsThePass)
{
    scene_push(scene_new(counting_layer()));
    main_loop_begin();
    update_action = [] {
        update_action = nullptr;
        scene_push(scene_new(counting_layer()));
    };
    movie_report_add("later", 0, 0, 0, 0);
    run_passes(1, 5);
    EXPECT_EQ(counts.updates, 1);
    EXPECT_EQ(counts.reports, 0);           // the pass ended before the reports
    EXPECT_EQ(movie_reports()->count, 1u);  // still queued
    EXPECT_EQ(main_loop_frames_drawn(), 0u);
    run_passes(1, 5);
    EXPECT_EQ(scene_depth(), 2);
    EXPECT_EQ(counts.updates, 2);  // the new top scene
    EXPECT_EQ(counts.report_texts, (std::vector<std::string>{"later"}));
}

TEST_F(GameLoopTest, MoviesReportAndForkThroughTheLoop)
{
    parse_templates("parallel Screen { sequence { delay { -dur 50 } report { -cmd go } } "
                    "fork { delay { -dur 30 } } }");
    ASSERT_NE(test_templates, nullptr);
    Movie* screen_movie = movie_instance(find_test_movie("Screen"));
    now_ms = 1000;
    clock_tick();
    main_loop_begin();
    scene_push(scene_new(layer_new_with(count_event, count_update, count_draw, count_reports, screen_movie)));
    EXPECT_EQ(movie_forked_list()->count, 1u);  // forked when the layer entered the stack
    run_passes(2, 10);  // 1020
    EXPECT_EQ(movie_forked_list()->count, 1u);
    run_passes(1, 10);  // 1030: the copy ends and the loop reaps it
    EXPECT_EQ(movie_forked_list()->count, 0u);
    run_passes(1, 10);
    EXPECT_TRUE(counts.report_texts.empty());
    run_passes(1, 10);  // 1050: the sequence reaches its report, handed over in the same pass
    EXPECT_EQ(counts.report_texts, (std::vector<std::string>{"go"}));
    EXPECT_EQ(movie_reports()->count, 0u);
}

TEST_F(GameLoopTest, EveryTwoSecondsAFrameIsAFullFlip)
{
    drect_init(8, 8, 800, 600);
    main_loop_begin();
    // Frames 16 ms apart: the flips come at 2 s and at 4 s of the clock,
    // whatever the frame rate.
    std::vector<uint32_t> flips_after;
    for (int frame = 1; frame <= 300; ++frame) {
        run_passes(1, 16);
        if (frame == 124 || frame == 125 || frame == 249 || frame == 250 || frame == 300)
            flips_after.push_back(main_loop_full_flips());
    }
    EXPECT_EQ(flips_after, (std::vector<uint32_t>{0, 1, 1, 2, 2}));
    // An expose (or regained focus) forces the next frame to be a full flip.
    full_redraw = 1;
    run_passes(1, 1);
    EXPECT_EQ(main_loop_full_flips(), 3u);
    EXPECT_EQ(full_redraw, 0);
}

// The resting loop ------------------------------------------------------------

uint32_t slept_ms = 0;
void fake_sleep(uint32_t ms)
{
    now_ms += ms;
    slept_ms += ms;
}

// Runs the loop as main_loop does, passes and rests, for `ms` of test time.
void run_resting(uint32_t ms)
{
    const uint32_t end = now_ms + ms;
    while (now_ms < end) {
        main_loop_pass();
        main_loop_rest();
    }
}

TEST_F(GameLoopTest, RestingLoopDrawsAtTheFrameRate)
{
    main_loop_set_sleep(fake_sleep);
    scene_push(scene_new(counting_layer()));
    main_loop_begin();
    slept_ms = 0;
    run_resting(1000);
    EXPECT_NEAR(static_cast<int>(main_loop_frames_drawn()), static_cast<int>(MAIN_LOOP_FRAME_RATE), 1);
    EXPECT_EQ(counts.updates, counts.draws);
    EXPECT_GE(slept_ms, 990u) << "the loop slept through its second, it did not spin";
    // More update passes per frame: the same frames, more updates between them.
    updates_per_frame = 2;
    const uint32_t frames = main_loop_frames_drawn();
    const int updates = counts.updates;
    run_resting(1000);
    EXPECT_NEAR(static_cast<int>(main_loop_frames_drawn() - frames), static_cast<int>(MAIN_LOOP_FRAME_RATE), 1);
    EXPECT_NEAR(counts.updates - updates, 2 * static_cast<int>(MAIN_LOOP_FRAME_RATE), 2);
}

TEST_F(GameLoopTest, RestAfterAStackChangeIsNone)
{
    main_loop_set_sleep(fake_sleep);
    scene_push(scene_new(counting_layer()));
    main_loop_begin();
    update_action = [] {
        update_action = nullptr;
        scene_push(scene_new(counting_layer()));
    };
    now_ms += 5;
    main_loop_pass();
    EXPECT_EQ(main_loop_rest(), 0u);  // the changed stack is updated at once
    main_loop_pass();
    EXPECT_GT(main_loop_rest(), 0u);
    // A loop that fell far behind runs its next pass at once, then keeps its
    // pace from there instead of racing to catch up.
    now_ms += 500;
    main_loop_pass();
    EXPECT_EQ(main_loop_rest(), 0u);
    main_loop_pass();
    const uint32_t rest = main_loop_rest();
    EXPECT_GE(rest, 1000 / MAIN_LOOP_FRAME_RATE);
    EXPECT_LE(rest, 1000 / MAIN_LOOP_FRAME_RATE + 1);
}

// A calm scene left alone draws at its own rate once CALM_AFTER_MS have
// passed without input or a stack change; an input event cuts a calm rest
// short within one full-rate pass and brings the full rate back at once.
TEST_F(GameLoopTest, CalmSceneLeftAloneRestsAtItsOwnRate)
{
    open_display(800, 600);
    main_loop_set_sleep(fake_sleep);
    Scene* calm = scene_new(counting_layer());
    calm->calm_frame_rate = 20;
    scene_push(calm);
    main_loop_begin();
    const uint32_t full_rest = 1000 / MAIN_LOOP_FRAME_RATE + 1;

    run_resting(CALM_AFTER_MS - 100);
    EXPECT_EQ(main_loop_calm_rate(), 0) << "a screen that has just opened runs at the full rate";
    EXPECT_NEAR(static_cast<int>(main_loop_frames_drawn()), static_cast<int>(MAIN_LOOP_FRAME_RATE) * 19 / 10, 2);
    run_resting(200);
    EXPECT_EQ(main_loop_calm_rate(), 20);
    uint32_t frames = main_loop_frames_drawn();
    run_resting(1000);
    EXPECT_NEAR(static_cast<int>(main_loop_frames_drawn() - frames), 20, 1);
    EXPECT_EQ(counts.updates, counts.draws);

    // Input during a calm rest ends it after one full-rate slice.
    main_loop_pass();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 10;
    push_event(motion);
    EXPECT_LE(main_loop_rest(), full_rest);
    main_loop_pass();  // reads the event
    EXPECT_EQ(main_loop_calm_rate(), 0);
    frames = main_loop_frames_drawn();
    run_resting(1000);
    EXPECT_NEAR(static_cast<int>(main_loop_frames_drawn() - frames), static_cast<int>(MAIN_LOOP_FRAME_RATE), 1);

    // A scene without a calm rate over it keeps the full rate; back on the
    // calm scene the full rate holds again for CALM_AFTER_MS.
    run_resting(CALM_AFTER_MS);
    EXPECT_EQ(main_loop_calm_rate(), 20);
    scene_push(scene_new(counting_layer()));
    run_resting(CALM_AFTER_MS + 500);
    EXPECT_EQ(main_loop_calm_rate(), 0);
    scene_pop();
    run_resting(100);
    EXPECT_EQ(main_loop_calm_rate(), 0);
    run_resting(CALM_AFTER_MS);
    EXPECT_EQ(main_loop_calm_rate(), 20);
}

// A frame that shows what the last one showed is counted but not rendered;
// a screen with something moving renders every frame.
TEST_F(GameLoopTest, UnchangedFramesAreNotRendered)
{
    open_display(800, 600);
    parse_templates("fill-rect Still { -pos (100, 100) -rect (50, 50) }\n"
                    "tween-linear Mover { -from (0, 300) -to (800, 300) -dur 8s fill-rect { -rect (20, 20) } }");
    ASSERT_NE(test_templates, nullptr);
    main_loop_set_sleep(fake_sleep);
    scene_push(scene_new(layer_new_with(nullptr, nullptr, nullptr, nullptr, movie_instance(find_test_movie("Still")))));
    main_loop_begin();
    run_resting(2100);
    EXPECT_GE(main_loop_frames_drawn(), 2 * MAIN_LOOP_FRAME_RATE - 1);
    EXPECT_LE(main_loop_frames_rendered(), 2u) << "only the first frame differs from the last";
    EXPECT_GE(main_loop_full_flips(), 2u) << "the display is still refreshed now and then";

    scene_replace(scene_new(layer_new_with(nullptr, nullptr, nullptr, nullptr, movie_instance(find_test_movie("Mover")))));
    const uint32_t frames = main_loop_frames_drawn(), rendered = main_loop_frames_rendered();
    run_resting(1000);
    EXPECT_EQ(main_loop_frames_rendered() - rendered, main_loop_frames_drawn() - frames);

    // An expose repaints even an unchanged screen.
    scene_replace(scene_new(layer_new_with(nullptr, nullptr, nullptr, nullptr, movie_instance(find_test_movie("Still")))));
    run_resting(200);
    const uint32_t before = main_loop_frames_rendered();
    run_resting(200);
    EXPECT_EQ(main_loop_frames_rendered(), before);
    full_redraw = 1;
    run_resting(20);
    EXPECT_EQ(main_loop_frames_rendered(), before + 1);
}

TEST_F(GameLoopTest, QuickFrameRateWindowsThenTheLongOne)
{
    main_loop_begin();
    fps_quick_count = 5;
    std::vector<uint32_t> measured_at;
    int16_t last_quick = fps_quick_count;
    for (int i = 0; i < 60; ++i) {  // 10 ms per frame up to 1600
        run_passes(1, 10);
        if (fps_quick_count != last_quick) {
            measured_at.push_back(now_ms);
            last_quick = fps_quick_count;
        }
    }
    EXPECT_EQ(measured_at, (std::vector<uint32_t>{1100, 1200, 1300, 1400, 1500}));
    EXPECT_NEAR(measured_fps, 100.0f, 1e-3);
    // Then the window is 2.5 s again: 20 ms frames show only at 4000.
    while (now_ms < 3980) {
        run_passes(1, 20);
        ASSERT_NEAR(measured_fps, 100.0f, 1e-3) << now_ms;
    }
    run_passes(1, 20);
    EXPECT_EQ(now_ms, 4000u);
    EXPECT_NEAR(measured_fps, (10 + (4000 - 1600) / 20) * 1000.0f / 2500.0f, 1e-3);
    EXPECT_EQ(fps_quick_count, 0);
}

// Events ------------------------------------------------------------------------

TEST_F(GameLoopTest, EventsReachBothClocksAndTheScreens)
{
    open_display(1600, 1200);
    scene_push(scene_new(counting_layer()));
    main_loop_begin();

    push_event(key(SDL_KEYDOWN, SDLK_LSHIFT));
    push_event(key(SDL_KEYDOWN, SDLK_RCTRL));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 800;
    motion.motion.y = 300;
    motion.motion.xrel = 4;
    motion.motion.yrel = -2;
    push_event(motion);
    run_passes(1, 1);
    for (MovieClock* c : {&real_clock, &game_clock}) {
        EXPECT_EQ(c->flags & (CLOCK_SHIFT | CLOCK_CTRL | CLOCK_ALT), CLOCK_SHIFT | CLOCK_CTRL);
        EXPECT_FLOAT_EQ(c->mouse_x, 800);
        EXPECT_FLOAT_EQ(c->vmouse_x, 400);
        EXPECT_FLOAT_EQ(c->vmouse_y, 150);
        EXPECT_FLOAT_EQ(c->rel_x, 4);
        EXPECT_FLOAT_EQ(c->rel_y, -2);
    }
    EXPECT_EQ(counts.events, 3);
    push_event(key(SDL_KEYUP, SDLK_LSHIFT));
    run_passes(1, 1);
    EXPECT_EQ(real_clock.flags & CLOCK_SHIFT, 0u);
    EXPECT_EQ(game_clock.flags & CLOCK_CTRL, CLOCK_CTRL);

    // A button change ends the reading, so one full update sees it.
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_RIGHT;
    push_event(down);
    push_event(key(SDL_KEYDOWN, SDLK_b));
    const int before = counts.events;
    run_passes(1, 1);
    EXPECT_EQ(real_clock.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(game_clock.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(counts.events, before + 1);
    run_passes(1, 1);
    EXPECT_EQ(counts.events, before + 2);
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.button = SDL_BUTTON_RIGHT;
    push_event(up);
    run_passes(1, 1);
    EXPECT_EQ(real_clock.button, 0);
    EXPECT_EQ(counts.event_types.back(), SDL_MOUSEBUTTONUP);
}

// A click whose press and release come in the same millisecond (a fast
// click, a remote desktop, a synthetic click) is still a click: each button
// change is seen by an update of its own, in order, whatever the timing.
TEST_F(GameLoopTest, PressAndReleaseInTheSameMillisecondIsAClick)
{
    parse_templates("mouse-action Button { -rect (40, 20) delay { -dur 100000 } delay { -dur 100000 } "
                    "delay { -dur 100000 } report { -cmd clicked } delay { -dur 1 } }");
    ASSERT_NE(test_templates, nullptr);
    open_display(800, 600);
    Movie* button = movie_instance(find_test_movie("Button"));
    button->pos0 = {100, 100};
    now_ms = 1000;
    clock_tick();
    main_loop_begin();
    scene_push(scene_new(layer_new_with(count_event, count_update, count_draw, count_reports, button)));
    run_passes(1, 1);

    struct Case {
        uint32_t step_ms;  // time between passes
        int clicks;        // clicks queued at once
    };
    const Case cases[] = {{0, 1}, {0, 3}, {1, 2}, {7, 1}};
    for (const Case& tc : cases) {
        counts.report_texts.clear();
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = 100;
        motion.motion.y = 100;
        push_event(motion);
        for (int i = 0; i < tc.clicks; ++i) {
            SDL_Event ev{};
            ev.type = SDL_MOUSEBUTTONDOWN;
            ev.button.button = SDL_BUTTON_LEFT;
            push_event(ev);
            ev.type = SDL_MOUSEBUTTONUP;
            push_event(ev);
        }
        run_passes(3 * tc.clicks + 3, tc.step_ms);
        EXPECT_EQ(counts.report_texts, std::vector<std::string>(tc.clicks, "clicked"))
            << tc.clicks << " clicks, " << tc.step_ms << " ms apart";
        run_passes(1, 1);
    }
}

TEST_F(GameLoopTest, FocusChangesAfterTheSettlingTime)
{
    open_display(640, 480);
    scene_push(scene_new(counting_layer()));
    clock_tick();
    main_loop_begin();
    ASSERT_GT(mode_set_time, real_clock.now);

    // Within 10 s of the mode change a loss is the mode change's own doing:
    // passed on and repainted, nothing else.
    full_redraw = 0;
    push_event(active(0, SDL_APPINPUTFOCUS));
    run_passes(1, 1);
    EXPECT_TRUE(focus_calls.empty());
    EXPECT_EQ(counts.events, 1);
    EXPECT_EQ(wait_for_events, 0);
    EXPECT_EQ(full_redraw, 1);
    run_passes(1, 1);
    EXPECT_EQ(full_redraw, 0);

    // Later, in full screen: a window of the same size, focus_changed(1), dispatched.
    now_ms = mode_set_time + 1;
    // The pass then blocks for the next event, so one is queued behind it.
    fullscreen = 1;
    push_event(active(0, SDL_APPACTIVE));
    push_event(key(SDL_KEYDOWN, SDLK_k));
    run_passes(1, 1);
    EXPECT_EQ(focus_calls, (std::vector<int>{1}));
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(display_width(), 640);
    EXPECT_EQ(display_height(), 480);
    EXPECT_EQ(counts.event_types, (std::vector<uint8_t>{SDL_ACTIVEEVENT, SDL_ACTIVEEVENT, SDL_KEYDOWN}));
    EXPECT_EQ(wait_for_events, 1);

    // Regaining focus (the loop now blocks for it), even within the settling
    // time of the mode change the loss made: repaint, not dispatched.
    ASSERT_LT(real_clock.now, mode_set_time);
    push_event(active(1, SDL_APPINPUTFOCUS));
    run_passes(1, 1);
    EXPECT_EQ(focus_calls, (std::vector<int>{1, 0}));
    EXPECT_EQ(counts.events, 3);
    EXPECT_EQ(wait_for_events, 0);
    EXPECT_EQ(full_redraw, 1);  // events come after this pass's frame
    const uint32_t flips = main_loop_full_flips();
    run_passes(1, 1);
    EXPECT_EQ(main_loop_full_flips(), flips + 1);
    EXPECT_EQ(full_redraw, 0);

    // Mouse-focus changes alone are ordinary events.
    push_event(active(0, SDL_APPMOUSEFOCUS));
    run_passes(1, 1);
    EXPECT_EQ(focus_calls.size(), 2u);
    EXPECT_EQ(counts.events, 4);
}

TEST_F(GameLoopTest, ExposeAsksForAFullRedraw)
{
    open_display(800, 600);
    main_loop_begin();
    SDL_Event ev{};
    ev.type = SDL_VIDEOEXPOSE;
    updates_per_frame = 100;  // no frame due in the next passes
    run_passes(1, 1);
    push_event(ev);
    run_passes(1, 1);
    EXPECT_EQ(full_redraw, 1);
}

// Event tests -------------------------------------------------------------------

TEST(EventTests, QuitPasteAndKeyClasses)
{
    struct Case {
        uint8_t type;
        int sym;
        int mod;
        bool quit, quit_or_q, paste;
    };
    const Case cases[] = {
        {SDL_QUIT, 0, 0, true, true, false},
        {SDL_KEYDOWN, SDLK_ESCAPE, 0, true, true, false},
        {SDL_KEYUP, SDLK_ESCAPE, 0, false, false, false},
        {SDL_KEYDOWN, 113, 0, false, true, false},
        {SDL_KEYUP, 113, 0, false, false, false},
        {SDL_KEYDOWN, 118, 0x40, false, false, true},
        {SDL_KEYDOWN, 118, 0x80, false, false, true},
        {SDL_KEYUP, 118, 0x40, false, false, true},  // the type is not tested
        {SDL_KEYDOWN, 118, 0x01, false, false, false},
        {SDL_KEYDOWN, 119, 0x40, false, false, false},
    };
    for (const Case& c : cases) {
        SDL_Event ev = key(c.type, c.sym, c.mod);
        EXPECT_EQ(is_quit_event(&ev), c.quit) << int(c.type) << " " << c.sym;
        EXPECT_EQ(is_quit_or_q_event(&ev), c.quit_or_q) << int(c.type) << " " << c.sym;
        EXPECT_EQ(is_paste_event(&ev), c.paste) << int(c.type) << " " << c.sym << " " << c.mod;
    }
    EXPECT_FALSE(is_quit_event(nullptr));
    EXPECT_FALSE(is_quit_or_q_event(nullptr));
    EXPECT_FALSE(is_paste_event(nullptr));

    struct KeyCase {
        int k;
        bool lower, digit;
        char ch;
    };
    const KeyCase keys[] = {
        {'a', true, false, 'a'}, {'z', true, false, 'z'}, {'A', false, false, 'A'}, {'0', false, true, '0'},
        {'9', false, true, '9'}, {256, false, true, '0'}, {264, false, true, '8'},  {265, false, true, '9'},
        {266, false, false, ' '}, {300, false, false, ' '}, {127, false, false, 127}, {-1, false, false, ' '},
        {'{', false, false, '{'},
    };
    for (const KeyCase& k : keys) {
        EXPECT_EQ(is_lower_letter(k.k), k.lower) << k.k;
        EXPECT_EQ(is_digit_key(k.k), k.digit) << k.k;
        EXPECT_EQ(is_name_key(k.k), k.lower || k.digit) << k.k;
        EXPECT_EQ(key_to_char(k.k), k.ch) << k.k;
    }
}

// Movie services ----------------------------------------------------------------

TEST_F(GameLoopTest, RequireMovieFindsOrStops)
{
    parse_templates("delay Bat_3_to_0 { -dur 100 } box Effect { -use-action-clock true delay { -dur 100 } }");
    ASSERT_NE(test_templates, nullptr);
    Movie* t = require_movie_f("Bat_%u_to_%u", 3u, 0u);
    EXPECT_STREQ(t->name, "Bat_3_to_0");
    EXPECT_EQ(require_movie_f2(nullptr, "Bat_%d_to_0", 3), t);
    EXPECT_FALSE(t->flags & MOVIE_INSTANCE);  // the template itself
    for (const char* name : {"Nothing", static_cast<const char*>(nullptr)}) {
        try {
            require_movie(name);
            ADD_FAILURE() << "no fatal error";
        } catch (const Quit& q) {
            EXPECT_EQ(q.status, 1);
        }
    }
    // A name longer than the buffer is cut, not overrun.
    std::string long_name(2000, 'x');
    EXPECT_THROW(require_movie_f("%s", long_name.c_str()), Quit);

    real_clock.now = 500;
    game_clock.now = 40;
    Movie* m = movie_play_by_name("Effect");
    EXPECT_TRUE(m->flags & MOVIE_INSTANCE);
    EXPECT_EQ(movie_clock_for(m), &game_clock);
    EXPECT_EQ(m->start_time, 40u);
    EXPECT_EQ(movie_clock_for(nullptr), &real_clock);
    movie_free(m);
}

TEST_F(GameLoopTest, ReapingFreesFinishedAndEscapedMovies)
{
    real_clock.now = 100;
    Movie* done = movie_new_delay(10);
    Movie* running = movie_new_delay(1000);
    Movie* escaped = movie_new_delay(1000);
    Movie* young = movie_new_delay(0);
    movie_play_fx(done);
    movie_play_fx(running);
    movie_play_fx(escaped);
    movie_play_fx(young);
    EXPECT_EQ(movie_fx_list()->count, 4u);
    real_clock.now = 200;
    movie_list_update(movie_fx_list(), &real_clock);
    escaped->pos = {-5, 300};   // its square (radius 1) lies left of the view
    young->pos = {-50, -50};
    young->start_time = 200;    // started at the clock's now: not reaped yet
    EXPECT_EQ(movie_list_reap(movie_fx_list()), 2);
    ASSERT_EQ(movie_fx_list()->count, 2u);  // compacted, order kept
    EXPECT_EQ(dyn_array_at(movie_fx_list(), 0), running);
    EXPECT_EQ(dyn_array_at(movie_fx_list(), 1), young);
    // An empty slot is reused by the next effect.
    dyn_array_at(movie_fx_list(), 0) = nullptr;
    movie_free(running);
    Movie* next = movie_new_delay(10);
    movie_play_fx(next);
    EXPECT_EQ(dyn_array_at(movie_fx_list(), 0), next);
}

TEST_F(GameLoopTest, BlockingMoviesKeepTheEngineBusyUntilReaped)
{
    real_clock.now = 100;
    EXPECT_TRUE(engine_is_idle());
    Movie* a = movie_new_delay(1000);
    Movie* b = movie_new_delay(1000);
    movie_play_blocking(a);
    movie_play_blocking(b);
    EXPECT_EQ(engine_busy_count(), 2);
    EXPECT_FALSE(engine_is_idle());
    real_clock.now = 200;
    a->pos = {400, 700};  // left the 800 x 600 view downward
    engine_reap();
    EXPECT_EQ(engine_busy_count(), 1);
    EXPECT_EQ(movie_blocking_list()->count, 1u);
    busy_begin();
    busy_end();
    EXPECT_EQ(engine_busy_count(), 1);
    real_clock.now = 1100;
    movie_list_update(movie_blocking_list(), &real_clock);
    engine_reap();
    EXPECT_TRUE(engine_is_idle());
}

}  // namespace
