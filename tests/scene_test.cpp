// The scene stack: operations, the passes and their order, the early stop
// after a stack change, input routing and the mouse block depth.
#include "scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_mouse.h"
#include "movie_parse.h"

namespace {

// What the callbacks saw, in order: "<layer>:<callback>" entries.
std::vector<std::string> calls;
// Mouse block depth seen by each on_update.
std::vector<int> depths;

// A delay the base layer owns, to see whether the movies ran before the callback.
Movie* probe = nullptr;
std::vector<bool> probe_done_in_callback;  // one entry per on_update

// Layer callbacks are plain functions; one family per layer name.
template <char Name>
struct Callbacks {
    static inline int events = 0;
    static inline void (*on_reports_action)() = nullptr;
    static inline void (*on_update_action)() = nullptr;
    static void on_event(Layer*, const SDL_Event*)
    {
        ++events;
        calls.push_back(std::string(1, Name) + ":event");
    }
    static void on_update(Layer*, MovieClock*)
    {
        calls.push_back(std::string(1, Name) + ":update");
        depths.push_back(mouse_block_depth());
        if (probe)
            probe_done_in_callback.push_back(movie_is_done(probe));
        if (on_update_action)
            on_update_action();
    }
    static void on_draw(Layer*, Surface*)
    {
        calls.push_back(std::string(1, Name) + ":draw");
        draw_fill(Name, 0, 1, 1, nullptr, Name, 0, 1, 0, 0);  // tags the draw order
    }
    static void on_reports(Layer*, dyn_array*)
    {
        calls.push_back(std::string(1, Name) + ":reports");
        if (on_reports_action)
            on_reports_action();
    }
    static void reset()
    {
        events = 0;
        on_reports_action = nullptr;
        on_update_action = nullptr;
    }
    static Layer* layer(Movie* movie = nullptr)
    {
        return layer_new_with(on_event, on_update, on_draw, on_reports, movie);
    }
};
using Base = Callbacks<'B'>;
using Low = Callbacks<'L'>;
using Top = Callbacks<'T'>;
using Other = Callbacks<'O'>;

Movie* delay(uint32_t ms)
{
    return movie_new_delay(ms);
}

// A fill-rect movie whose colour tags its place in the draw order.
Movie* tagged_rect(uint32_t tag) { return movie_new_fill_rect(0, 0, 1, 1, tag); }

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene_stack_reset();
        movie_player_reset();
        draw_lists_clear();
        real_clock = MovieClock{};
        calls.clear();
        depths.clear();
        probe = nullptr;
        probe_done_in_callback.clear();
        Base::reset();
        Low::reset();
        Top::reset();
        Other::reset();
    }
    void TearDown() override
    {
        scene_stack_reset();
        movie_player_reset();
        draw_lists_clear();
    }
    // A scene with a base layer and dialogs L (below) and T (topmost).
    static void push_covered_scene()
    {
        scene_push(scene_new(Base::layer()));
        dialog_push(Low::layer());
        dialog_push(Top::layer());
    }
};

TEST_F(SceneTest, EmptyStackAndNullArguments)
{
    EXPECT_EQ(scene_depth(), 0);
    EXPECT_EQ(scene_dialog_count(), 0);
    EXPECT_EQ(scene_top(), nullptr);
    layer_free(nullptr);
    scene_free(nullptr);
    EXPECT_EQ(scene_update(&real_clock), 0);
    EXPECT_EQ(scene_reports(movie_reports()), 0);
    scene_draw(nullptr);
    EXPECT_TRUE(calls.empty());
}

// A layer's own state reaches its callbacks and is freed with the layer.
struct Counter {
    int seen = 0;
    int* freed = nullptr;
};
void count_in_state(Layer* self, MovieClock*) { ++static_cast<Counter*>(self->state)->seen; }
void free_counter(void* state) { ++*static_cast<Counter*>(state)->freed; }

TEST_F(SceneTest, LayerStateReachesItsCallbacksAndIsFreedWithIt)
{
    int freed = 0;
    Counter counter{0, &freed};
    Layer* layer = layer_new(nullptr, count_in_state, nullptr, nullptr);
    layer->state = &counter;
    layer->free_state = free_counter;
    scene_push(scene_new(layer));
    scene_update(&real_clock);
    scene_update(&real_clock);
    EXPECT_EQ(counter.seen, 2);
    EXPECT_EQ(freed, 0);
    scene_pop();
    EXPECT_EQ(freed, 1);
}

// The table form of a report handler: each report runs the command its text
// names, in queue order, until one ends the pass.
std::vector<std::string> ran;
bool note_a(Layer*, const MovieReportRecord* r)
{
    ran.push_back(std::string("a") + std::to_string(r->args[0]));
    return false;
}
bool note_stop(Layer*, const MovieReportRecord*)
{
    ran.push_back("stop");
    return true;
}
constexpr LayerCommand COMMANDS[] = {{"a", note_a}, {"stop", note_stop}};

TEST_F(SceneTest, ReportsDispatchThroughOneTable)
{
    ran.clear();
    movie_reports_clear();
    movie_report_add("a", 1, 0, 0, 0);
    movie_report_add("unknown", 0, 0, 0, 0);
    movie_report_add("a", 2, 0, 0, 0);
    movie_report_add("stop", 0, 0, 0, 0);
    movie_report_add("a", 3, 0, 0, 0);
    EXPECT_TRUE(layer_dispatch_reports(nullptr, movie_reports(), COMMANDS, false));
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a2", "stop"}));
    ran.clear();
    movie_reports_clear();
    movie_report_add("a", 4, 0, 0, 0);
    EXPECT_FALSE(layer_dispatch_reports(nullptr, movie_reports(), COMMANDS, true));
    EXPECT_EQ(ran, (std::vector<std::string>{"a4"}));
    movie_reports_clear();
}

TEST_F(SceneTest, OperationsCountAndSetTheChangeFlag)
{
    scene_changed = 0;
    scene_push(scene_new(Base::layer()));
    EXPECT_EQ(scene_changed, 1);
    EXPECT_EQ(scene_depth(), 1);
    scene_changed = 0;
    dialog_push(Low::layer());
    EXPECT_EQ(scene_changed, 1);
    EXPECT_EQ(scene_dialog_count(), 1);
    dialog_replace(Top::layer());
    EXPECT_EQ(scene_dialog_count(), 1);
    EXPECT_EQ(static_cast<Layer*>(dyn_array_top(&scene_top()->dialogs))->on_event, Top::on_event);
    scene_changed = 0;
    dialog_pop();
    EXPECT_EQ(scene_changed, 1);
    EXPECT_EQ(scene_dialog_count(), 0);
    dialog_replace(Low::layer());  // nothing to pop: just pushes
    EXPECT_EQ(scene_dialog_count(), 1);

    scene_push(scene_new(Other::layer()));
    EXPECT_EQ(scene_depth(), 2);
    EXPECT_EQ(scene_dialog_count(), 0);  // the new top has none
    scene_replace(scene_new(Top::layer()));
    EXPECT_EQ(scene_depth(), 2);
    EXPECT_EQ(scene_top()->base->on_event, Top::on_event);
    scene_pop();
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(scene_dialog_count(), 1);  // the scene below kept its dialog
    scene_pop();
    scene_changed = 0;
    scene_pop();  // empty: nothing to free
    EXPECT_EQ(scene_depth(), 0);
    scene_replace(scene_new(Base::layer()));
    EXPECT_EQ(scene_depth(), 1);
}

// Every operation counts, so a screen can tell it was covered in between.
TEST_F(SceneTest, TheStackCountsItsChanges)
{
    struct Case {
        const char* what;
        void (*op)();
        uint32_t counted;
    };
    const Case cases[] = {
        {"push", [] { scene_push(scene_new(Base::layer())); }, 1},
        {"dialog push", [] { dialog_push(Low::layer()); }, 1},
        {"dialog pop", [] { dialog_pop(); }, 1},
        {"dialog replace", [] { dialog_replace(Low::layer()); }, 1},
        {"replace", [] { scene_replace(scene_new(Other::layer())); }, 2},
        {"pop", [] { scene_pop(); }, 1},
        {"update, draw, event", [] {
             scene_push(scene_new(Base::layer()));
             uint32_t before = scene_stack_changes();
             scene_update(&real_clock);
             scene_draw(nullptr);
             SDL_Event ev{};
             ev.type = SDL_KEYDOWN;
             scene_event(&ev);
             EXPECT_EQ(scene_stack_changes(), before);
         }, 1},
        {"reset", [] { scene_stack_reset(); }, 1},
    };
    for (const Case& c : cases) {
        uint32_t before = scene_stack_changes();
        c.op();
        EXPECT_EQ(scene_stack_changes() - before, c.counted) << c.what;
    }
}

TEST_F(SceneTest, EnteringTheStackStartsTheLayersMovies)
{
    Movie* base_movie = delay(100);
    Movie* dialog_movie = delay(100);
    Scene* scene = scene_new(Base::layer(base_movie));
    real_clock.now = 1234;
    scene_push(scene);
    EXPECT_EQ(base_movie->start_time, 1234u);
    real_clock.now = 2000;
    dialog_push(Top::layer(dialog_movie));
    EXPECT_EQ(dialog_movie->start_time, 2000u);
    EXPECT_EQ(base_movie->start_time, 1234u);
}

TEST_F(SceneTest, UpdateOrderAndMouseBlockDepth)
{
    probe = delay(10);
    scene_push(scene_new(Base::layer(probe)));
    dialog_push(Low::layer());
    dialog_push(Top::layer());
    real_clock.now = 50;
    EXPECT_EQ(scene_update(&real_clock), 0);
    // The base runs its callback before its movies.
    EXPECT_EQ(probe_done_in_callback, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(calls, (std::vector<std::string>{"B:update", "L:update", "T:update"}));
    // Covered layers are blocked; the topmost is not.
    EXPECT_EQ(depths, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(mouse_block_depth(), 0);

    // Without dialogs the base is not blocked.  The probe goes with the
    // replaced base.
    probe = nullptr;
    scene_replace(scene_new(Other::layer()));
    depths.clear();
    scene_update(&real_clock);
    EXPECT_EQ(depths, (std::vector<int>{0}));
}

TEST_F(SceneTest, DialogRunsItsMoviesBeforeItsCallback)
{
    scene_push(scene_new(Base::layer()));
    probe = delay(10);
    dialog_push(Top::layer(probe));
    real_clock.now = 50;
    scene_update(&real_clock);
    EXPECT_EQ(probe_done_in_callback, (std::vector<bool>{false, true}));
}

TEST_F(SceneTest, StackChangeDuringUpdateEndsThePass)
{
    Movie* base_movie = delay(10);
    scene_push(scene_new(Base::layer(base_movie)));
    dialog_push(Top::layer());
    Base::on_update_action = [] { dialog_pop(); };
    real_clock.now = 50;
    EXPECT_EQ(scene_update(&real_clock), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:update"}));
    EXPECT_FALSE(movie_is_done(base_movie));  // its movies were not updated
    EXPECT_EQ(mouse_block_depth(), 0);  // the raised depth was lowered again
}

TEST_F(SceneTest, StackChangeInsideAReportHandlerEndsThePass)
{
    push_covered_scene();
    Low::on_reports_action = [] { dialog_pop(); };  // frees T
    EXPECT_EQ(scene_reports(movie_reports()), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:reports", "L:reports"}));
    EXPECT_EQ(scene_dialog_count(), 1);

    // The freed layer is not drawn in that frame.
    calls.clear();
    scene_draw(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:draw", "L:draw"}));

    // A base handler that replaces the scene: no dialog of the old scene sees the reports.
    calls.clear();
    Base::on_reports_action = [] { scene_replace(scene_new(Other::layer())); };
    EXPECT_EQ(scene_reports(movie_reports()), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:reports"}));
    calls.clear();
    EXPECT_EQ(scene_reports(movie_reports()), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"O:reports"}));
}

TEST_F(SceneTest, EveryLayerSeesTheReportsBottomUp)
{
    push_covered_scene();
    scene_changed = 1;  // a stale flag is cleared by the pass
    EXPECT_EQ(scene_reports(movie_reports()), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:reports", "L:reports", "T:reports"}));
}

TEST_F(SceneTest, OnlyTheTopmostLayerGetsInput)
{
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    scene_push(scene_new(Base::layer()));
    scene_changed = 0;
    EXPECT_EQ(scene_event(&ev), 0);
    EXPECT_EQ(Base::events, 1);
    dialog_push(Low::layer());
    dialog_push(Top::layer());
    scene_changed = 0;
    scene_event(&ev);
    scene_event(&ev);
    EXPECT_EQ(Base::events, 1);
    EXPECT_EQ(Low::events, 0);
    EXPECT_EQ(Top::events, 2);
    // An event handler that changes the stack reports it.
    Top::reset();
    static Layer* replacement;
    replacement = Other::layer();
    scene_changed = 0;
    auto* top = static_cast<Layer*>(dyn_array_top(&scene_top()->dialogs));
    top->on_event = [](Layer*, const SDL_Event*) { dialog_replace(replacement); };
    EXPECT_EQ(scene_event(&ev), 1);
    scene_event(&ev);
    EXPECT_EQ(Other::events, 1);
}

TEST_F(SceneTest, DrawOrderIsBaseThenDialogsBottomUp)
{
    scene_push(scene_new(Base::layer(tagged_rect(1))));
    dialog_push(Top::layer(tagged_rect(2)));
    scene_draw(nullptr);
    // Base callback, base movies, dialog movies, dialog callback.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < draw_list.count; ++i)
        order.push_back(dyn_array_rec<DrawRecord>(&draw_list, i)->color);
    EXPECT_EQ(order, (std::vector<uint32_t>{'B', 1, 2, 'T'}));
}

// A panel scene lets the scene below show behind everything it draws, and
// keeps the movies below playing without their callbacks; an ordinary scene
// hides the one below.
TEST_F(SceneTest, APanelShowsTheLiveSceneBelowBehindIt)
{
    Movie* below_clock = delay(50);  // ends while the panel is open
    Movie* below_rect = tagged_rect(1);
    below_rect->z = 1000;  // as far back as a backdrop
    Movie* below_frame = tagged_rect(3);
    below_frame->z = 1001;  // one step behind it (a frame around a colour)
    Layer* below = Base::layer(below_rect);
    dyn_array_push(&below->movies, below_frame);
    dyn_array_push(&below->movies, below_clock);
    scene_push(scene_new(below));
    Movie* panel_rect = tagged_rect(2);
    panel_rect->z = 1500;  // the panel's own veil, further back than the backdrop
    Scene* panel = scene_new(Top::layer(panel_rect));
    panel->over_below = true;
    scene_push(panel);

    real_clock.now = 60;
    scene_update(&real_clock);
    EXPECT_TRUE(movie_is_done(below_clock));
    EXPECT_EQ(calls, (std::vector<std::string>{"T:update"}));  // no callback below

    draw_lists_clear();
    scene_draw(nullptr);
    draw_list_sort(&draw_list);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < draw_list.count; ++i)
        order.push_back(dyn_array_rec<DrawRecord>(&draw_list, i)->color);
    // Farthest first: the scene below in its own order, then the panel's
    // records.
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 1, 'B', 2, 'T'}));

    panel->over_below = false;
    draw_lists_clear();
    scene_draw(nullptr);
    EXPECT_EQ(draw_list.count, 2u);  // the panel's own records only
}

TEST_F(SceneTest, CoveredButtonsKeepTheirState)
{
    const char script[] = "mouse-action { -rect (100, 100) delay { -dur 0 } delay { -dur 0 } delay { -dur 0 } "
                          "delay { -dur 0 } delay { -dur 0 } }";
    std::string bytes(script, sizeof script);
    bytes.push_back('\0');
    dyn_array* parsed = movie_parse_buffer(bytes.data(), bytes.size(), "button.kmv");
    ASSERT_NE(parsed, nullptr);
    Movie* button = movie_instance(static_cast<Movie*>(dyn_array_at(parsed, 0)));
    auto* action = movie_as<MovieMouseAction>(button);

    real_clock.vmouse_x = 500;  // outside
    real_clock.vmouse_y = 500;
    scene_push(scene_new(Base::layer(button)));
    dialog_push(Top::layer());
    real_clock.vmouse_x = 10;  // inside, while covered
    real_clock.vmouse_y = 10;
    real_clock.now = 10;
    scene_update(&real_clock);
    EXPECT_EQ(action->state, 0);
    dialog_pop();
    real_clock.now = 20;
    scene_update(&real_clock);
    EXPECT_EQ(action->state, 1);  // hover once uncovered

    scene_stack_reset();
    movie_list_free(parsed);
    dyn_array_free(parsed);
}

}  // namespace
