#include "screens/options.h"

#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <cmath>
#include <string>

#include "movie_mouse.h"
#include "screen_fixture.h"

#include "files/prefs.h"
#include "screens/menu.h"

namespace {

// A knob button: pressing it reports the grab, releasing it the release.
std::string script_knob(const std::string& name, const std::string& what, int y)
{
    return "mouse-action " + name + " { -monad true -rect (20, 20) -pos (0, " + std::to_string(y) +
           ")\n"
           "  delay { -dur 100000 } delay { -dur 100000 }\n"
           "  sequence { report { -cmd " + what + "-slider-grab } delay { -dur 100000 } }\n"
           "  report { -cmd " + what + "-slider-release } delay { -dur 1 }\n}\n";
}

// Tracks from x 200 to x 400 (the params' rect width is the end x); the
// music track is part of the screen, the effects track is not.
const std::string OPTIONS_SCRIPTS =
    "parallel Options {\n"
    "mouse-action %Fullscreen-Toggle { -monad true -rect (60, 40) -pos (600, 100)\n"
    "  delay { -dur 100000 } delay { -dur 100000 } delay { -dur 100000 }\n"
    "  report { -cmd toggle-fullscreen } delay { -dur 1 }\n"
    "  delay { -dur 100000 } delay { -dur 100000 } delay { -dur 100000 }\n"
    "  report { -cmd toggle-fullscreen } delay { -dur 1 }\n}\n"
    "fill-rect %Music-Slider-Params { -monad true -pos (200, 300) -rect (400, 4) }\n" +
    script_knob("%Music-Slider", "music", 290) +
    script_knob("%Effects-Slider", "effects", 390) + script_button(".ok", 400, 520, "continue") +
    "}\n"
    // A track described by a definition the screen never shows.
    "fill-rect %Effects-Slider-Params { -pos (200, 400) -rect (400, 4) }\n"
    "parallel Audio-Button { delay { -dur 50 } }\n"
    "parallel Main_Menu {\n" + script_button(".mm_options", 400, 200, "options") +
    "}\n"
    "parallel Music-Menu { delay { -dur 100000 } }\n";

Movie* element(const char* name) { return movie_instance(movie_lookup(name)); }
float knob_x(const char* name) { return element(name)->pos0.x; }
float knob_y(const char* name) { return element(name)->pos0.y; }
int mixer_volume() { return Mix_VolumeMusic(-1); }

class OptionsTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        Mix_VolumeMusic(static_cast<int>(music_volume * 128));
    }
    // A pointer motion at virtual x with the given button state.
    static void move_to(float x, uint8_t button = 1)
    {
        real_clock.vmouse_x = x;
        real_clock.button = button;
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        scene_event(&ev);
    }
    static bool forked_has(const char* name)
    {
        dyn_array* list = movie_forked_list();
        for (uint32_t i = 0; i < list->count; ++i) {
            auto* m = static_cast<Movie*>(dyn_array_at(list, i));
            if (m && m->name && std::string(m->name) == name)
                return true;
        }
        return false;
    }
};

TEST(SliderMath, KnobAndVolume)
{
    const SliderTrack t{200, 300, 400};
    struct Case {
        float volume, knob;
    };
    const Case knobs[] = {{0, 200}, {0.5f, 300}, {1, 400}, {-1, 200}, {2, 400}, {0.25f, 250}};
    for (const Case& c : knobs)
        EXPECT_FLOAT_EQ(slider_knob_x(t, c.volume), c.knob) << c.volume;
    struct Pointer {
        float x, volume;
    };
    const Pointer pointers[] = {{200, 0}, {300, 0.5f}, {400, 1}, {-50, 0}, {799, 1}, {350, 0.75f}};
    for (const Pointer& p : pointers)
        EXPECT_FLOAT_EQ(slider_volume(t, p.x), p.volume) << p.x;
    // A track drawn from right to left works the same way round.
    const SliderTrack r{400, 300, 200};
    EXPECT_FLOAT_EQ(slider_volume(r, 250), 0.75f);
    EXPECT_FLOAT_EQ(slider_volume(r, 100), 1.0f);
    EXPECT_FLOAT_EQ(slider_knob_x(r, 0.75f), 250);
}

TEST_F(OptionsTest, TrackComesFromAFillRect)
{
    load_script("fill-rect A { -pos (10, 20) -rect (90, 2) }\n"
                "fill-rect Flat { -pos (10, 20) -rect (10, 2) }\n"
                "delay B { -dur 5 }\n");
    SliderTrack t;
    ASSERT_TRUE(slider_track(movie_lookup("A"), &t));
    EXPECT_FLOAT_EQ(t.x0, 10);
    EXPECT_FLOAT_EQ(t.y, 20);
    EXPECT_FLOAT_EQ(t.x1, 90);
    EXPECT_FALSE(slider_track(movie_lookup("Flat"), &t));  // no length
    EXPECT_FALSE(slider_track(movie_lookup("B"), &t));     // not a fill-rect
    EXPECT_FALSE(slider_track(nullptr, &t));
}

TEST_F(OptionsTest, ScreenStartsFromTheSettings)
{
    load_script(OPTIONS_SCRIPTS);
    struct Case {
        int audio, full;
        float music, effects;
        float music_x, effects_x;
    };
    const Case cases[] = {
        {1, 0, 0.75f, 0.25f, 350, 250},
        {1, 1, 0.0f, 1.0f, 200, 400},
        {0, 0, 0.75f, 0.5f, 200, 200},  // sound off: both at the left end
    };
    for (const Case& c : cases) {
        scene_stack_reset();
        audio_on = c.audio;
        fullscreen = c.full;
        music_volume = c.music;
        effects_volume = c.effects;
        show_options();
        EXPECT_EQ(top_movie(), "Options");
        EXPECT_FLOAT_EQ(knob_x("%Music-Slider"), c.music_x);
        EXPECT_FLOAT_EQ(knob_x("%Effects-Slider"), c.effects_x);
        EXPECT_FLOAT_EQ(knob_y("%Music-Slider"), 290);  // the knobs keep their own y
        EXPECT_FLOAT_EQ(knob_y("%Effects-Slider"), 390);
        EXPECT_EQ(movie_as<MovieMouseAction>(element("%Fullscreen-Toggle"))->variant, c.full);
    }
}

TEST_F(OptionsTest, DraggingTheMusicKnob)
{
    load_script(OPTIONS_SCRIPTS);
    music_volume = 0.5f;
    Mix_VolumeMusic(64);
    show_options();
    report("music-slider-grab");
    EXPECT_EQ(options_screen_state()->music_grabbed, 1);
    struct Step {
        float pointer, volume, knob;
        int mixer;
    };
    const Step steps[] = {
        {350, 0.75f, 350, 96},
        {1000, 1.0f, 400, 128},  // past the end: the knob stays at the end
        {-20, 0.0f, 200, 0},
        {201, 0.005f, 201, 0},  // below one mixer step: the mixer keeps 0
        {205, 0.025f, 205, 3},
    };
    for (const Step& s : steps) {
        move_to(s.pointer);
        EXPECT_FLOAT_EQ(music_volume, s.volume) << s.pointer;
        EXPECT_FLOAT_EQ(knob_x("%Music-Slider"), s.knob) << s.pointer;
        EXPECT_FLOAT_EQ(knob_y("%Music-Slider"), 300) << s.pointer;  // on the track's line
        EXPECT_EQ(mixer_volume(), s.mixer) << s.pointer;
    }
    EXPECT_FLOAT_EQ(effects_volume, 0.75f);  // untouched
    report("music-slider-release");
    move_to(300);
    EXPECT_FLOAT_EQ(music_volume, 0.025f);
}

// The track fills up to the knob and the volume shows in per cent, from the
// start, while dragging and when a focused knob is moved with the keys.
TEST_F(OptionsTest, SlidersShowTheirLevelAndPercentage)
{
    load_script(OPTIONS_SCRIPTS +
                "fill-rect %Music-Slider-Fill { -monad true -pos (190, 296) -rect (0, 8) -topleft true }\n"
                "glyph-set Digits { -glyphwidth 10 -lineheight 20 -usegfx true }\n"
                "display-text %Music-Slider-Value { -monad true -text \"\" -rect (60, 20) $Digits }\n");
    audio_on = 1;
    music_volume = 0.75f;
    show_options();
    Movie* fill = element("%Music-Slider-Fill");
    Movie* value = element("%Music-Slider-Value");
    auto shown = [&] { return std::string(movie_as<MovieDisplayText>(value)->text); };
    EXPECT_FLOAT_EQ(movie_as<MovieFillRect>(fill)->rect.x, 350 - 190);
    EXPECT_EQ(shown(), "75%");
    report("music-slider-grab");
    move_to(210);
    EXPECT_FLOAT_EQ(movie_as<MovieFillRect>(fill)->rect.x, 210 - 190);
    EXPECT_EQ(shown(), "5%");
    report("music-slider-release");
    move_to(210, 0);

    // The keyboard: focus the music knob, then Right twice and Left once.
    real_clock.now += 10;
    scene_update(&real_clock);  // the knobs become the screen's buttons
    mouse_focus_set(element("%Music-Slider"));
    ASSERT_EQ(mouse_focused(), element("%Music-Slider"));
    for (SDLKey k : {SDLK_RIGHT, SDLK_RIGHT, SDLK_LEFT}) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = k;
        scene_event(&ev);
    }
    EXPECT_NEAR(music_volume, 0.10f, 1e-5);
    EXPECT_EQ(shown(), "10%");
    EXPECT_FLOAT_EQ(knob_x("%Music-Slider"), 220);
}

TEST_F(OptionsTest, SlowDragStillReachesTheMixer)
{
    load_script(OPTIONS_SCRIPTS);
    music_volume = 0;
    Mix_VolumeMusic(0);
    show_options();
    report("music-slider-grab");
    // One unit per motion is 1/200 of the track, less than one mixer step.
    for (int x = 200; x <= 400; ++x) {
        move_to(static_cast<float>(x));
        int expected = static_cast<int>(music_volume * 128);
        EXPECT_LE(std::abs(mixer_volume() - expected), 1) << x;
    }
    EXPECT_FLOAT_EQ(music_volume, 1.0f);
    EXPECT_GE(mixer_volume(), 127);
}

TEST_F(OptionsTest, DraggingTurnsSoundOn)
{
    load_script(OPTIONS_SCRIPTS);
    audio_on = 0;
    music_volume = 0.75f;
    effects_volume = 0.75f;
    show_options();
    report("effects-slider-grab");
    move_to(300);
    EXPECT_EQ(audio_on, 1);
    EXPECT_FLOAT_EQ(effects_volume, 0.5f);
    EXPECT_FLOAT_EQ(music_volume, 0.0f);  // the other slider starts from silence
    EXPECT_EQ(mixer_volume(), 0);
    EXPECT_FLOAT_EQ(knob_x("%Effects-Slider"), 300);
    EXPECT_FLOAT_EQ(knob_x("%Music-Slider"), 200);
}

TEST_F(OptionsTest, GrabsAndReleases)
{
    load_script(OPTIONS_SCRIPTS);
    show_options();
    report("music-slider-grab");
    report("effects-slider-grab");  // one knob at a time
    EXPECT_EQ(options_screen_state()->music_grabbed, 0);
    EXPECT_EQ(options_screen_state()->effects_grabbed, 1);
    report("music-slider-grab");
    EXPECT_EQ(options_screen_state()->effects_grabbed, 0);
    // The button came up somewhere without a release report: the next
    // event ends the drag and the knob stays.
    move_to(250, 0);
    EXPECT_EQ(options_screen_state()->music_grabbed, 0);
    EXPECT_FLOAT_EQ(knob_x("%Music-Slider"), 350);
    // Releasing the effects knob plays the button sound at the new volume.
    report("effects-slider-grab");
    report("effects-slider-release");
    EXPECT_EQ(options_screen_state()->effects_grabbed, 0);
    EXPECT_TRUE(forked_has("Audio-Button"));
}

TEST_F(OptionsTest, ContinueAndEscapeClose)
{
    load_script(OPTIONS_SCRIPTS);
    show_main_menu();
    show_options();
    report("continue");
    EXPECT_EQ(top_movie(), "Main_Menu");
    show_options();
    press_key(SDLK_ESCAPE, 27);
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(OptionsTest, ToggleFullscreenTwiceReturnsToTheWindow)
{
    load_script(OPTIONS_SCRIPTS);
    open_display();
    show_options();
    ASSERT_EQ(fullscreen, 0);
    // The toggle ends the handling of this pass: the "continue" after it
    // is not seen.
    movie_report_add("toggle-fullscreen", 0, 0, 0, 0);
    movie_report_add("continue", 0, 0, 0, 0);
    scene_reports(movie_reports());
    movie_reports_clear();
    EXPECT_EQ(fullscreen, 1);
    EXPECT_TRUE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
    EXPECT_EQ(top_movie(), "Options");
    report("toggle-fullscreen");
    EXPECT_EQ(fullscreen, 0);
    EXPECT_FALSE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
    EXPECT_EQ(display_width(), 800);
}

// The options screen used with the mouse through the main loop: open it
// from the menu, drag both knobs, toggle full screen, close it, and find
// the new values in the preferences file at the next save.
TEST_F(OptionsTest, MouseSessionOnATestClock)
{
    load_script(OPTIONS_SCRIPTS);
    prefs_reset();
    prefs_load();
    music_volume = 0.5f;
    effects_volume = 0.5f;
    open_display();
    show_main_menu();
    run_passes(2);
    click_at(400, 200);
    ASSERT_EQ(top_movie(), "Options");
    // Music knob at x 300: press, drag to 350, release.
    push_motion(300, 292);
    run_passes(3);
    push_button(true);
    run_passes(3);
    EXPECT_EQ(options_screen_state()->music_grabbed, 1);
    for (int x = 305; x <= 350; x += 5) {
        push_motion(x, 302);
        run_passes(1);
    }
    push_button(false);
    run_passes(3);
    EXPECT_EQ(options_screen_state()->music_grabbed, 0);
    EXPECT_NEAR(music_volume, 0.75f, 0.001f);
    EXPECT_EQ(mixer_volume(), 96);
    // Effects knob at x 300 dragged off the track's end, released outside it.
    push_motion(300, 392);
    run_passes(3);
    push_button(true);
    run_passes(3);
    push_motion(600, 460);
    run_passes(2);
    push_button(false);
    run_passes(3);
    EXPECT_EQ(options_screen_state()->effects_grabbed, 0);
    EXPECT_NEAR(effects_volume, 1.0f, 0.001f);
    // Full screen and back.
    click_at(600, 100);
    EXPECT_EQ(fullscreen, 1);
    click_at(600, 100);
    EXPECT_EQ(fullscreen, 0);
    click_at(600, 100);
    EXPECT_EQ(fullscreen, 1);
    click_at(400, 520);
    EXPECT_EQ(top_movie(), "Main_Menu");
    prefs_save();
    std::string saved = test_read_file(prefs_path);
    for (char& ch : saved)
        ch = static_cast<char>(ch & 0x7f);
    EXPECT_NE(saved.find("pref-music-volume=0.750\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("pref-effects-volume=1.000\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("pref-fullscreen=true\n"), std::string::npos) << saved;
    prefs_reset();
}

}  // namespace
