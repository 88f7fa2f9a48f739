#include "movie_mouse.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <string>
#include <vector>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "scene.h"
#include "text.h"

namespace {

// The test button: centred on (100, 100), 40 x 20, so it covers
// x 80..120 and y 90..110.
constexpr float BX = 100, BY = 100;
constexpr uint32_t CLICK_MS = 100;   // how long a clicked movie plays
constexpr uint32_t LEAVE_MS = 50;    // how long a leaving movie plays

Movie* report(const std::string& command)
{
    Movie* r = movie_new(MovieKind::report);
    r->flags |= MOVIE_INSTANCE;
    movie_as<MovieReport>(r)->command = text_dup(command.c_str());
    return r;
}

// The movie of state s in variant v: endless delays for idle, hover and
// pressed; a report "click<v>" followed by a 100 ms delay for clicked; a
// 50 ms delay for leaving.  Every child is named "<v>:<s>".
Movie* state_movie(int v, int s)
{
    Movie* m;
    if (s == MOUSE_CLICKED)
        m = movie_new_sequence(0, 0, 0, report("click" + std::to_string(v)), movie_new_delay(CLICK_MS), nullptr);
    else
        m = movie_new_delay(s == MOUSE_LEAVING ? LEAVE_MS : 0);
    m->name = text_dup((std::to_string(v) + ":" + std::to_string(s)).c_str());
    return m;
}

Movie* make_button(int variants, float w = 40, float h = 20)
{
    Movie* m = movie_new(MovieKind::mouse_action);
    m->flags |= MOVIE_INSTANCE;
    m->pos0 = {BX, BY};
    movie_as<MovieMouseAction>(m)->rect = {w, h};
    for (int v = 0; v < variants; ++v)
        for (int s = 0; s < 5; ++s)
            movie_add_child(m, state_movie(v, s));
    return m;
}

MovieMouseAction* mouse(Movie* m) { return movie_as<MovieMouseAction>(m); }

std::vector<std::string> reported()
{
    std::vector<std::string> out;
    dyn_array* q = movie_reports();
    for (uint32_t i = 0; i < q->count; ++i)
        out.push_back(movie_report_at(q, i)->text ? movie_report_at(q, i)->text : "(null)");
    return out;
}

std::string current_name(Movie* m)
{
    Movie* c = mouse_current_child(m);
    return c && c->name ? c->name : "-";
}

class MovieMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        movie_player_reset();
        scene_stack_reset();
        clock = MovieClock{};
        real_clock = MovieClock{};
    }
    void TearDown() override
    {
        scene_stack_reset();
        movie_player_reset();
    }
    // Moves the mouse (virtual units) and sets the button, then updates m
    // at time `now`.
    void step(Movie* m, uint32_t now, float x, float y, uint8_t button)
    {
        clock.now = now;
        clock.vmouse_x = x;
        clock.vmouse_y = y;
        clock.button = button;
        movie_update(m, &clock);
    }
    MovieClock clock;
};

// Move in, press, release: hover, pressed, clicked; the click switches to
// variant 1, whose clicked movie (index 8) plays and reports.
TEST_F(MovieMouseTest, ClickSwitchesVariant)
{
    Movie* b = make_button(2);
    clock.now = 10;
    movie_start(b, &clock);
    EXPECT_EQ(mouse(b)->state, MOUSE_IDLE);
    EXPECT_EQ(current_name(b), "0:0");

    struct Step {
        uint32_t now;
        float x, y;
        uint8_t button;
        uint8_t state, variant;
        const char* child;
    } steps[] = {
        {20, BX, BY, 0, MOUSE_HOVER, 0, "0:1"},
        {30, BX + 19, BY + 9, 1, MOUSE_PRESSED, 0, "0:2"},
        {40, BX - 20, BY - 10, 0, MOUSE_CLICKED, 1, "1:3"},  // top-left corner is inside
        {100, BX, BY, 0, MOUSE_CLICKED, 1, "1:3"},           // the clicked movie still plays
        {140, BX, BY, 0, MOUSE_CLICKED, 1, "1:3"},           // ...and ends in this update
        {141, BX, BY, 0, MOUSE_HOVER, 1, "1:1"},             // hover again
    };
    for (const Step& s : steps) {
        step(b, s.now, s.x, s.y, s.button);
        EXPECT_EQ(mouse(b)->state, s.state) << "at " << s.now;
        EXPECT_EQ(mouse(b)->variant, s.variant) << "at " << s.now;
        EXPECT_EQ(current_name(b), s.child) << "at " << s.now;
        if (s.now == 40) {
            EXPECT_EQ(reported(), std::vector<std::string>{"click1"});
        }
    }
    EXPECT_EQ(reported().size(), 1u);  // no second click while hovering

    // The next click toggles back to variant 0.
    movie_reports_clear();
    step(b, 150, BX, BY, 1);
    step(b, 160, BX, BY, 0);
    EXPECT_EQ(mouse(b)->variant, 0);
    EXPECT_EQ(reported(), std::vector<std::string>{"click0"});
    movie_free(b);
}

TEST_F(MovieMouseTest, NoToggleWithoutAutoToggleOrFullRow)
{
    Movie* fixed = make_button(2);
    mouse(fixed)->auto_toggle = 0;
    Movie* short_row = make_button(0);
    for (int s = 0; s < 4; ++s)  // four children: no complete row
        movie_add_child(short_row, state_movie(0, s));
    for (Movie* b : {fixed, short_row}) {
        clock.now = 10;
        movie_start(b, &clock);
        step(b, 20, BX, BY, 1);
        step(b, 30, BX, BY, 0);
        EXPECT_EQ(mouse(b)->state, MOUSE_CLICKED);
        EXPECT_EQ(mouse(b)->variant, 0);
    }
    EXPECT_EQ(reported(), (std::vector<std::string>{"click0", "click0"}));
    movie_free(fixed);
    movie_free(short_row);
}

// Leaving from hover plays the leaving movie, then rests idle; leaving while
// pressed is no click.
TEST_F(MovieMouseTest, LeaveAndPressedLeave)
{
    Movie* b = make_button(1);
    clock.now = 10;
    movie_start(b, &clock);
    step(b, 20, BX, BY, 0);
    ASSERT_EQ(mouse(b)->state, MOUSE_HOVER);
    step(b, 30, BX + 20, BY, 0);  // the right edge is outside (half-open)
    EXPECT_EQ(mouse(b)->state, MOUSE_LEAVING);
    EXPECT_EQ(current_name(b), "0:4");
    step(b, 70, 0, 0, 0);
    EXPECT_EQ(mouse(b)->state, MOUSE_LEAVING);
    step(b, 80, 0, 0, 0);  // the 50 ms leaving movie ends in this update
    EXPECT_EQ(mouse(b)->state, MOUSE_LEAVING);
    step(b, 81, 0, 0, 0);
    EXPECT_EQ(mouse(b)->state, MOUSE_IDLE);
    EXPECT_EQ(current_name(b), "0:0");

    step(b, 90, BX, BY, 1);
    EXPECT_EQ(mouse(b)->state, MOUSE_PRESSED);
    step(b, 100, BX, BY + 10, 1);  // the bottom edge is outside
    EXPECT_EQ(mouse(b)->state, MOUSE_LEAVING);
    step(b, 110, BX, BY, 0);  // back in with the button up: hover, no click
    EXPECT_EQ(mouse(b)->state, MOUSE_HOVER);
    EXPECT_TRUE(reported().empty());
    movie_free(b);
}

// A click belongs to the button the press began on: pressing on A,
// dragging onto B and releasing there fires neither; entering a button
// with the button held is hover; a press that leaves and comes back is
// pressed again and clicks.
TEST_F(MovieMouseTest, AClickBelongsToTheButtonItBeganOn)
{
    constexpr float OTHER = 100;  // B sits this far right of A
    Movie* a = make_button(1);
    Movie* b = make_button(1);
    b->pos0 = {BX + OTHER, BY};
    clock.now = 10;
    movie_start(a, &clock);
    movie_start(b, &clock);
    struct Step {
        float x;
        uint8_t button;
        uint8_t state_a, state_b;
    } steps[] = {
        {BX, 0, MOUSE_HOVER, MOUSE_IDLE},
        {BX, 1, MOUSE_PRESSED, MOUSE_IDLE},
        {BX + OTHER, 1, MOUSE_LEAVING, MOUSE_HOVER},  // held while entering B: not pressed
        {BX + OTHER, 0, MOUSE_LEAVING, MOUSE_HOVER},  // released on B: nothing
        {BX + OTHER, 1, MOUSE_LEAVING, MOUSE_PRESSED},
        {BX, 1, MOUSE_HOVER, MOUSE_LEAVING},          // dragged back onto A
        {BX + OTHER, 1, MOUSE_LEAVING, MOUSE_PRESSED},  // and onto B again: pressed again
        {BX + OTHER, 0, MOUSE_LEAVING, MOUSE_CLICKED},
    };
    uint32_t now = 20;
    for (const Step& st : steps) {
        clock.now = now += 10;
        clock.vmouse_x = st.x;
        clock.vmouse_y = BY;
        clock.button = st.button;
        movie_update(a, &clock);
        movie_update(b, &clock);
        EXPECT_EQ(mouse(a)->state, st.state_a) << "at " << now;
        EXPECT_EQ(mouse(b)->state, st.state_b) << "at " << now;
        if (st.state_b != MOUSE_CLICKED) {
            EXPECT_TRUE(reported().empty()) << "at " << now;
        }
    }
    EXPECT_EQ(reported(), std::vector<std::string>{"click0"});
    movie_free(a);
    movie_free(b);
}

// A button held while a fresh button starts under the pointer (a screen
// opened by a press) was pressed elsewhere: its release is no click.
TEST_F(MovieMouseTest, ButtonHeldAtStartIsNoClick)
{
    Movie* b = make_button(1);
    clock.now = 10;
    clock.vmouse_x = BX;
    clock.vmouse_y = BY;
    clock.button = 1;
    movie_start(b, &clock);
    EXPECT_EQ(mouse(b)->state, MOUSE_HOVER);
    step(b, 20, BX, BY, 1);
    EXPECT_EQ(mouse(b)->state, MOUSE_HOVER);
    step(b, 30, BX, BY, 0);
    EXPECT_EQ(mouse(b)->state, MOUSE_HOVER);
    EXPECT_TRUE(reported().empty());
    step(b, 40, BX, BY, 1);  // a press of its own does count
    step(b, 50, BX, BY, 0);
    EXPECT_EQ(reported(), std::vector<std::string>{"click0"});
    movie_free(b);
}

TEST_F(MovieMouseTest, VariantSetByCodeSelectsTheRow)
{
    Movie* b = make_button(3);
    clock.now = 10;
    movie_start(b, &clock);
    mouse(b)->variant = 2;
    step(b, 20, BX, BY, 0);
    EXPECT_EQ(current_name(b), "2:1");
    // A variant past the table shows nothing and stays put.
    mouse(b)->variant = 7;
    step(b, 30, 0, 0, 0);
    EXPECT_EQ(mouse(b)->state, MOUSE_LEAVING);
    EXPECT_EQ(mouse_current_child(b), nullptr);
    movie_free(b);
}

TEST_F(MovieMouseTest, TopLeftRectangle)
{
    Movie* b = make_button(1);
    mouse(b)->topleft = 1;
    clock.now = 10;
    movie_start(b, &clock);
    struct Probe {
        float x, y;
        uint8_t state;
    } probes[] = {{BX, BY, MOUSE_HOVER}, {BX + 39.9f, BY + 19.9f, MOUSE_HOVER}, {BX - 1, BY, MOUSE_LEAVING}};
    uint32_t now = 20;
    for (const Probe& p : probes) {
        step(b, now += 10, p.x, p.y, 0);
        EXPECT_EQ(mouse(b)->state, p.state) << p.x << "," << p.y;
    }
    movie_free(b);
}

// With no rectangle given, the largest image of the state movies sizes it.
TEST_F(MovieMouseTest, SizeFromImages)
{
    SDL_Surface* big = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 32, 32, 0, 0, 0, 0);
    SDL_Surface* small = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 48, 32, 0, 0, 0, 0);
    ASSERT_TRUE(big && small);
    Surface s_big, s_small, s_unloaded;
    s_big.pixels = big;
    s_small.pixels = small;
    Movie* b = make_button(0, 0, 0);
    Surface* images[] = {&s_big, &s_unloaded, &s_small};
    for (Surface* s : images) {
        Movie* d = movie_new(MovieKind::display);
        d->flags |= MOVIE_INSTANCE;
        movie_as<MovieDisplay>(d)->surface = s;
        // The image may sit deeper in the state movie.
        movie_add_child(b, movie_new_parallel(0, 0, 0, d, nullptr));
    }
    clock.now = 10;
    movie_start(b, &clock);
    EXPECT_NEAR(mouse(b)->rect.x, 64, 0.001);
    EXPECT_NEAR(mouse(b)->rect.y, 48, 0.001);
    step(b, 20, BX + 31.9f, BY - 23.9f, 0);
    EXPECT_EQ(mouse(b)->state, MOUSE_HOVER);
    step(b, 30, BX + 32.1f, BY, 0);
    EXPECT_EQ(mouse(b)->state, MOUSE_LEAVING);
    movie_free(b);
    SDL_FreeSurface(big);
    SDL_FreeSurface(small);
}

// Images are loaded at the display's scale; the rectangle they give is in
// virtual units, the units of the mouse position it is tested against.
TEST_F(MovieMouseTest, SizeFromImagesOnAScaledDisplay)
{
    struct Case {
        int display_w, display_h;
        float w, h;  // the rectangle for a 64 x 32 image that scale
    };
    const Case cases[] = {{800, 600, 64, 32}, {1600, 1200, 32, 16}, {1600, 600, 32, 32}};
    for (const Case& tc : cases) {
        SDL_Surface* display = SDL_CreateRGBSurface(SDL_SWSURFACE, tc.display_w, tc.display_h, 32, 0, 0, 0, 0);
        SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 32, 32, 0, 0, 0, 0);
        ASSERT_TRUE(display && image);
        SDL_Surface* saved = screen->pixels;
        screen->pixels = display;
        Surface loaded;
        loaded.pixels = image;
        Movie* b = make_button(0, 0, 0);
        Movie* d = movie_new(MovieKind::display);
        d->flags |= MOVIE_INSTANCE;
        movie_as<MovieDisplay>(d)->surface = &loaded;
        movie_add_child(b, d);
        clock.now = 10;
        movie_start(b, &clock);
        screen->pixels = saved;
        EXPECT_NEAR(mouse(b)->rect.x, tc.w, 0.001) << tc.display_w << "x" << tc.display_h;
        EXPECT_NEAR(mouse(b)->rect.y, tc.h, 0.001) << tc.display_w << "x" << tc.display_h;
        movie_free(b);
        SDL_FreeSurface(image);
        SDL_FreeSurface(display);
    }
}

// A button on a screen under a dialog keeps its state; the dialog's own
// button follows the mouse; once the dialog closes the screen's button
// reacts again.
TEST_F(MovieMouseTest, BlockedUnderDialog)
{
    Movie* screen_button = make_button(1);
    Movie* dialog_button = make_button(1);
    real_clock = MovieClock{};
    real_clock.now = 10;
    scene_push(scene_new(layer_new_with(nullptr, nullptr, nullptr, nullptr, screen_button)));
    dialog_push(layer_new_with(nullptr, nullptr, nullptr, nullptr, dialog_button));

    real_clock.now = 20;
    real_clock.vmouse_x = BX;
    real_clock.vmouse_y = BY;
    scene_update(&real_clock);
    EXPECT_FALSE(mouse_blocked());  // lowered again after the pass
    EXPECT_EQ(mouse(screen_button)->state, MOUSE_IDLE);
    EXPECT_EQ(mouse(dialog_button)->state, MOUSE_HOVER);

    dialog_pop();
    real_clock.now = 30;
    scene_update(&real_clock);
    EXPECT_EQ(mouse(screen_button)->state, MOUSE_HOVER);
}

// Restarting a button takes its state from the mouse again; a click left
// over from the last run (button up inside) only hovers and reports nothing.
TEST_F(MovieMouseTest, RestartTakesTheStateAgainWithoutRepeatingAClick)
{
    struct Case {
        uint8_t before;
        float x;
        uint8_t button;
        uint8_t after;
    };
    const Case cases[] = {
        {MOUSE_CLICKED, BX, 0, MOUSE_HOVER},  {MOUSE_PRESSED, BX, 0, MOUSE_HOVER},
        {MOUSE_PRESSED, BX, 1, MOUSE_PRESSED}, {MOUSE_IDLE, BX, 0, MOUSE_HOVER},
        {MOUSE_CLICKED, 300, 0, MOUSE_LEAVING}, {MOUSE_IDLE, 300, 0, MOUSE_IDLE},
    };
    for (const Case& tc : cases) {
        Movie* b = make_button(1);
        mouse(b)->state = tc.before;
        clock.now = 10;
        clock.vmouse_x = tc.x;
        clock.vmouse_y = BY;
        clock.button = tc.button;
        movie_start(b, &clock);
        EXPECT_EQ(mouse(b)->state, tc.after) << int(tc.before) << " at " << tc.x;
        EXPECT_TRUE(reported().empty()) << int(tc.before) << " at " << tc.x;
        movie_reports_clear();
        movie_free(b);
    }
}

SDL_Event key_down(SDLKey sym, int mod = KMOD_NONE)
{
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = sym;
    ev.key.keysym.mod = static_cast<SDLMod>(mod);
    return ev;
}

// The keyboard reaches a screen's buttons in reading order: Tab and Down
// (and Right) forward, Shift+Tab and Up (and Left) back, wrapping round;
// Enter or Space clicks the focused one; the mouse takes control back.
TEST_F(MovieMouseTest, FocusOrderWithTabAndArrows)
{
    // Five buttons: a row of two at the top (given right one first), one in
    // the middle, a slider knob and one at the bottom.
    struct Place {
        float x, y;
    };
    const Place places[] = {{300, 100}, {100, 104}, {200, 300}, {200, 400}, {200, 500}};
    Movie* root = movie_new(MovieKind::parallel);
    root->flags |= MOVIE_INSTANCE;
    std::vector<Movie*> buttons;
    for (const Place& p : places) {
        Movie* b = make_button(1);
        b->pos0 = {p.x, p.y};
        movie_add_child(root, b);
        buttons.push_back(b);
    }
    mouse(buttons[3])->adjustable = 1;
    real_clock = MovieClock{};
    real_clock.now = 10;
    real_clock.vmouse_x = real_clock.vmouse_y = -100;  // the pointer is elsewhere
    scene_push(scene_new(layer_new_with(nullptr, nullptr, nullptr, nullptr, root)));
    real_clock.now = 20;
    scene_update(&real_clock);
    ASSERT_EQ(mouse_focus_count(), 5u);
    const std::vector<Movie*> order = {buttons[1], buttons[0], buttons[2], buttons[3], buttons[4]};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(mouse_focus_button(i), order[i]) << i;
    EXPECT_EQ(mouse_focused(), nullptr);

    struct Step {
        SDLKey sym;
        int mod;
        int focused;  // index into `order`
        bool used;
    } steps[] = {
        {SDLK_TAB, KMOD_NONE, 0, true},   {SDLK_TAB, KMOD_NONE, 1, true},  {SDLK_DOWN, KMOD_NONE, 2, true},
        {SDLK_RIGHT, KMOD_NONE, 3, true}, {SDLK_RIGHT, KMOD_NONE, 3, false},  // the slider keeps Left/Right
        {SDLK_DOWN, KMOD_NONE, 4, true},  {SDLK_TAB, KMOD_NONE, 0, true},  // round to the first
        {SDLK_TAB, KMOD_LSHIFT, 4, true}, {SDLK_UP, KMOD_NONE, 3, true},   {SDLK_UP, KMOD_NONE, 2, true},
        {SDLK_LEFT, KMOD_NONE, 1, true},  {SDLK_ESCAPE, KMOD_NONE, 1, false},
    };
    for (const Step& st : steps) {
        SDL_Event ev = key_down(st.sym, st.mod);
        EXPECT_EQ(mouse_focus_key(&ev), st.used) << st.sym;
        EXPECT_EQ(mouse_focused(), order[st.focused]) << st.sym;
    }
    // The focused button shows its hover look although the pointer is away.
    real_clock.now = 30;
    scene_update(&real_clock);
    EXPECT_EQ(mouse(order[1])->state, MOUSE_HOVER);
    EXPECT_EQ(mouse(order[0])->state, MOUSE_IDLE);

    // Enter presses it: pressed for one update, then clicked.
    SDL_Event enter = key_down(SDLK_RETURN);
    EXPECT_TRUE(mouse_focus_key(&enter));
    real_clock.now = 31;
    scene_update(&real_clock);
    EXPECT_EQ(mouse(order[1])->state, MOUSE_PRESSED);
    EXPECT_TRUE(reported().empty());
    real_clock.now = 32;
    scene_update(&real_clock);
    EXPECT_EQ(mouse(order[1])->state, MOUSE_CLICKED);
    EXPECT_EQ(reported(), std::vector<std::string>{"click0"});

    // Moving the mouse ends keyboard control; Space then is the screen's.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(mouse_focus_key(&motion));
    EXPECT_EQ(mouse_focused(), nullptr);
    SDL_Event space = key_down(SDLK_SPACE);
    EXPECT_FALSE(mouse_focus_key(&space));
    // A freed button is forgotten with its focus.
    ASSERT_TRUE(mouse_focus_key(&enter) == false);
    SDL_Event tab = key_down(SDLK_TAB);
    ASSERT_TRUE(mouse_focus_key(&tab));
    scene_pop();
    EXPECT_EQ(mouse_focused(), nullptr);
    EXPECT_EQ(mouse_focus_count(), 0u);
}

TEST_F(MovieMouseTest, DrawsTheCurrentStateMovie)
{
    Movie* b = make_button(0);
    for (int s = 0; s < 5; ++s)
        movie_add_child(b, movie_new_fill_rect(0, 0, 4, 4, 0x000000FF + (static_cast<uint32_t>(s) << 8)));
    clock.now = 10;
    movie_start(b, &clock);
    step(b, 20, BX, BY, 1);
    ASSERT_EQ(mouse(b)->state, MOUSE_PRESSED);
    draw_lists_clear();
    movie_draw(b, nullptr);
    ASSERT_EQ(draw_list.count, 1u);
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 0)->color, 0x000002FFu);
    draw_lists_clear();
    movie_free(b);
}

}  // namespace
