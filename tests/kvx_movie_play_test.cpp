// The movie player: containers, timing, reports, transforms, sounds, forks
// and cargo slots, on clocks built by the test.
#include "kvx_movie_play.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_snd.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_parse.h"

namespace {

// Carries the engine's exit status out as a C++ exception, so a fatal error inside the player
// unwinds to the test's catch block instead of ending the process.
struct Quit {
    int status;
};
// Installed as the engine's exit function in SetUp; it always throws, which is what makes
// [[noreturn]] hold.
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

// The templates of one small script; freed with the object.
class Script {
public:
    // Parses the text under the file name "test.kmv" into a list of top-level templates that this
    // object owns.
    explicit Script(const char* text)
    {
        std::string bytes(text);
        // Two NUL bytes follow the text, and the size handed to movie_parse_buffer counts both.
        bytes.push_back('\0');
        bytes.push_back('\0');
        list_ = movie_parse_buffer(bytes.data(), bytes.size(), "test.kmv");
    }
    // Frees the templates and then the array that held them; nothing is freed when parsing
    // returned null.
    ~Script()
    {
        if (list_) {
            movie_list_free(list_);
            dyn_array_free(list_);
        }
    }
    // A script counts as parsed only when it yields at least one top-level element, so an empty
    // result fails as well.
    bool ok() const { return list_ && list_->count > 0; }
    // A new instance of top-level element i (the caller frees it).
    Movie* instance(uint32_t i = 0) const
    {
        // The EXPECT records which index was asked for, and the throw stops the test before a
        // missing template can reach movie_instance.
        EXPECT_TRUE(list_ && i < list_->count) << "script element " << i;
        if (!list_ || i >= list_->count)
            throw std::runtime_error("no such script element");
        // The tests treat each result as an element of its own, to start and free separately; two
        // calls on one index give two such elements.
        return movie_instance(static_cast<Movie*>(dyn_array_at(list_, i)));
    }

private:
    dyn_array* list_ = nullptr;
};

// Only now is set; the tests move time by writing now and calling movie_update.
MovieClock clock_at(uint32_t now)
{
    MovieClock c;
    c.now = now;
    return c;
}

// Looks up the i-th child of a container through movie_children; i must be below its child count.
Movie* child(Movie* m, uint32_t i) { return static_cast<Movie*>(dyn_array_at(movie_children(m), i)); }

// Copies the global report queue in order; a report with a null text, as numeric reports have,
// shows as "(none)".
std::vector<std::string> report_texts()
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < movie_reports()->count; ++i) {
        const char* t = movie_report_at(movie_reports(), i)->text;
        out.push_back(t ? t : "(none)");
    }
    return out;
}

// Reads the records that movie_draw appended to the global draw_list; draw_lists_clear empties it.
DrawRecord* record(uint32_t i) { return dyn_array_rec<DrawRecord>(&draw_list, i); }

class MoviePlayTest : public ::testing::Test {
protected:
    // Resets every global the player touches: settings, the exit hook, player state with its
    // reports and forks, the draw lists and both clocks. This keeps one test's leftovers from
    // changing another's counts.
    void SetUp() override
    {
        engine_settings_reset();
        engine_set_exit_function(throw_quit);
        movie_player_reset();
        draw_lists_clear();
        real_clock = MovieClock{};
        game_clock = MovieClock{};
    }
    // Undoes the same globals after each test, and also empties the sound table that the sound
    // tests fill.
    void TearDown() override
    {
        movie_player_reset();
        draw_lists_clear();
        snd_reset();
        engine_set_exit_function(nullptr);
        engine_settings_reset();
    }
};

// Timing ------------------------------------------------------------------------

TEST_F(MoviePlayTest, SequenceHandsOvershootFromChildToChild)
{
    // Three 100 ms delays updated only once, at 350: each later child must start where the one
    // before should have ended, at 0, 100 and 200, not at 350.
    Script s("sequence { delay { -dur 100 } delay { -dur 100 } delay { -dur 100 } }");
    ASSERT_TRUE(s.ok());
    Movie* seq = s.instance();
    MovieClock c = clock_at(0);
    movie_start(seq, &c);
    EXPECT_FALSE(movie_is_done(seq));
    c.now = 350;
    movie_update(seq, &c);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(movie_is_done(child(seq, i))) << i;
        EXPECT_EQ(child(seq, i)->start_time, 100 * i) << i;
    }
    // The last delay should have ended at 200 + 100 = 300, so at 350 it is 50 ms late, and the
    // sequence reports the same overshoot.
    EXPECT_EQ(child(seq, 2)->overshoot, 50u);
    EXPECT_TRUE(movie_is_done(seq));
    EXPECT_EQ(movie_overshoot(seq), 50u);
    movie_free(seq);
}

TEST_F(MoviePlayTest, SequenceLoopsTheRequestedNumberOfTimes)
{
    // Each pass is 100 + 50 ms; starting at 1000, pass one ends at 1150 and pass two at 1300.
    Script s("sequence { -loop 2 delay { -dur 100 } delay { -dur 50 } }");
    Movie* seq = s.instance();
    MovieClock c = clock_at(1000);
    movie_start(seq, &c);
    c.now = 1200;  // first round ends at 1150, second child of round two started at 1150+100
    movie_update(seq, &c);
    EXPECT_FALSE(movie_is_done(seq));
    // loops_done counts finished passes: one at 1200.
    EXPECT_EQ(movie_as<MovieSequence>(seq)->loops_done, 1);
    // Pass two ended at 1300, so at 1310 the sequence is done and 10 ms late.
    c.now = 1310;
    movie_update(seq, &c);
    EXPECT_TRUE(movie_is_done(seq));
    EXPECT_EQ(movie_overshoot(seq), 10u);
    movie_free(seq);
}

TEST_F(MoviePlayTest, NothingHappensBeforeTheClockPassesTheStart)
{
    // The test plays element 1, the sequence; element 0 is not used.
    Script s("delay { -dur 0 } sequence { delay { -dur 10 } }");
    Movie* seq = s.instance(1);
    MovieClock c = clock_at(500);
    movie_start(seq, &c);
    // An update at the start time itself leaves the 10 ms delay running; 509 is still 1 ms short
    // of 500 + 10, and 510 ends it.
    movie_update(seq, &c);
    EXPECT_FALSE(movie_is_done(seq));
    c.now = 509;
    movie_update(seq, &c);
    EXPECT_FALSE(movie_is_done(seq));
    c.now = 510;
    movie_update(seq, &c);
    EXPECT_TRUE(movie_is_done(seq));
    movie_free(seq);
}

TEST_F(MoviePlayTest, ChooseKInstancesChildrenOnlyWhenPlayed)
{
    // -choosek 2 over four delays: only two children ever play, and each is turned into an
    // instance only when the sequence reaches it.
    Script s("sequence { -choosek 2 delay { -dur 10 } delay { -dur 10 } delay { -dur 10 } delay { -dur 10 } }");
    Movie* seq = s.instance();
    // Tests the MOVIE_INSTANCE flag on the child at index i.
    auto is_instance = [&](uint32_t i) { return (child(seq, i)->flags & MOVIE_INSTANCE) != 0; };
    EXPECT_FALSE(is_instance(0));
    MovieClock c = clock_at(0);
    movie_start(seq, &c);
    EXPECT_TRUE(is_instance(0));
    EXPECT_FALSE(is_instance(1));
    // At 15 the first delay (0 to 10) is over, so the second is instanced; the last two never are.
    c.now = 15;
    movie_update(seq, &c);
    EXPECT_TRUE(is_instance(1));
    EXPECT_FALSE(is_instance(2));
    EXPECT_FALSE(is_instance(3));
    // The second delay ran 10 to 20, so at 25 both chosen children are done and so is the
    // sequence.
    c.now = 25;
    movie_update(seq, &c);
    EXPECT_TRUE(movie_is_done(seq));
    movie_free(seq);  // leaves the template pointers to the templates
}

TEST_F(MoviePlayTest, ParallelIsHeldByFiniteChildrenOnly)
{
    // Four parallels with different mixes of endless and finite children; each case below gives
    // the last time it must still run and the first time it must be done.
    Script s(R"(parallel { display { -f none.png } delay { -dur 500 } }
                parallel { wait { -cmd hold } delay { -dur 10 } }
                parallel { -dur 1000 wait { -cmd hold } }
                parallel { -loop 3 delay { -dur 100 } })");
    ASSERT_TRUE(s.ok());
    struct Case {
        uint32_t index;
        uint32_t not_done_at, done_at;
    };
    const Case cases[] = {
        {0, 499, 500},
        {1, 100000, UINT32_MAX},  // a wait never finishes
        {2, 999, 1000},
        {3, 101, 102},            // counts one loop per update once the delay is done
    };
    for (const Case& k : cases) {
        Movie* p = s.instance(k.index);
        MovieClock c = clock_at(0);
        movie_start(p, &c);
        // Steps of 1 ms for short cases and 997 ms for the 100000 ms case, so that case takes
        // about a hundred updates instead of a hundred thousand.
        for (uint32_t t = 1; t < k.not_done_at; t += (k.not_done_at > 1000 ? 997 : 1)) {
            c.now = t;
            movie_update(p, &c);
        }
        c.now = k.not_done_at;
        movie_update(p, &c);
        EXPECT_FALSE(movie_is_done(p)) << k.index;
        // UINT32_MAX marks the case that must never finish, so it gets no done check.
        if (k.done_at != UINT32_MAX) {
            c.now = k.done_at;
            movie_update(p, &c);
            EXPECT_TRUE(movie_is_done(p)) << k.index;
        }
        movie_free(p);
    }
}

TEST_F(MoviePlayTest, EmptyContainersAndBoxes)
{
    // The trailing nullptr ends the child list, so these containers are built with no children at
    // all.
    Movie* parallel = movie_new_parallel(0, 0, 0, nullptr);
    Movie* sequence = movie_new_sequence(0, 0, 0, nullptr);
    Movie* box = movie_new_box(1, movie_new_delay(100));
    MovieClock c = clock_at(0);
    for (Movie* m : {parallel, sequence, box})
        movie_start(m, &c);
    c.now = 150;
    for (Movie* m : {parallel, sequence, box})
        movie_update(m, &c);
    EXPECT_TRUE(movie_is_done(parallel));   // finishes at its first update
    EXPECT_FALSE(movie_is_done(sequence));  // never finishes
    EXPECT_TRUE(movie_is_done(box));        // finishes with its child
    // At 150 the box's 100 ms delay is 50 ms late, and the box reports its child's overshoot.
    EXPECT_EQ(movie_overshoot(box), 50u);
    for (Movie* m : {parallel, sequence, box})
        movie_free(m);
}

TEST_F(MoviePlayTest, EndlessTest)
{
    Script s(R"(display { -f a.png }
                display { -f a.png -dur 100 }
                sound { -f a.wav }
                report { -cmd x }
                wait { -cmd x }
                parallel { display { -f a.png } }
                parallel { display { -f a.png } delay { -dur 100 } }
                parallel { -loop forever delay { -dur 100 } }
                sequence { delay { -dur 100 } display { -f a.png } }
                sequence { delay { -dur 100 } }
                sequence { -loop forever delay { -dur 100 } }
                sequence { -choosek 1 delay { -dur 100 } display { -f a.png } }
                box { display { -f a.png } }
                box { -dur 10 display { -f a.png } }
                fork { display { -f a.png } }
                tween-alpha { -from 1 -to 0 delay { -dur 1 } }
                music { -f a.ogg })");
    ASSERT_TRUE(s.ok());
    // One flag per element above, in order, 17 in all. A wait is not endless by this test even
    // though it never finishes on its own, while a sound, a music element and a looping-forever
    // container are.
    const bool expected[] = {true, false, true, false, false, true, false, true, true,
                             false, true, false, true, false, false, true, true};
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        Movie* m = s.instance(i);
        EXPECT_EQ(movie_is_endless(m), expected[i]) << i;
        movie_free(m);
    }
    // A slot built with no target stands for a reference that has nothing to play.
    Movie* dangling = movie_new_slot("Nothing", nullptr);
    EXPECT_FALSE(movie_is_endless(dangling));
    EXPECT_TRUE(movie_is_done(dangling));  // a reference without target counts as done
    EXPECT_EQ(movie_overshoot(dangling), 0u);
    movie_free(dangling);
}

TEST_F(MoviePlayTest, ActionClockElementsRunOnTheGameClock)
{
    // -use-action-clock puts the box on game_clock, whatever clock movie_start is given.
    Script s("box { -use-action-clock true delay { -dur 100 } }");
    Movie* m = s.instance();
    real_clock.now = 5000;
    game_clock.now = 200;
    movie_start(m, &real_clock);
    // The start time comes from game_clock (200), not from the clock passed in (5000).
    EXPECT_EQ(m->start_time, 200u);
    real_clock.now = 9000;
    // Moving the real clock 4000 ms changes nothing, because the box reads only game_clock.
    movie_update(m, &real_clock);
    EXPECT_FALSE(movie_is_done(m));  // the game clock has not moved
    // The delay started at 200 and lasts 100, so it ends when game_clock reaches 300.
    game_clock.now = 300;
    movie_update(m, &real_clock);
    EXPECT_TRUE(movie_is_done(m));
    movie_free(m);
}

// Reports -------------------------------------------------------------------------

TEST_F(MoviePlayTest, ReportsFireWhenASequenceReachesThem)
{
    // Reports take no time: "first" fires at the start, and "second" fires when the delay before
    // it ends at 1000 + 100.
    Script s("sequence { report { -cmd first } delay { -dur 100 } report { -cmd second } delay { -dur 100 } }");
    Movie* seq = s.instance();
    MovieClock c = clock_at(1000);
    movie_start(seq, &c);
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"first"}));
    c.now = 1099;
    movie_update(seq, &c);
    EXPECT_EQ(report_texts().size(), 1u);
    c.now = 1100;
    movie_update(seq, &c);
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"first", "second"}));
    // Index 3 is the second delay, so after firing "second" the sequence started the next child
    // during the same update.
    EXPECT_EQ(movie_as<MovieSequence>(seq)->current, 3u);  // moved on in the same pass
    movie_reports_clear();
    EXPECT_EQ(movie_reports()->count, 0u);
    movie_free(seq);
}

TEST_F(MoviePlayTest, WhichReportsAreQueued)
{
    // Only the numeric report 7, 8, 9, 10 is queued, with a null text. The report with -cmd
    // ignore, the empty report and the numeric one whose first value is 0 are all dropped.
    Script s("report { -cmd ignore } report { }");
    Movie* ignored = s.instance(0);
    Movie* empty = s.instance(1);
    Movie* numbers = movie_new_report(7, 8, 9, 10);
    Movie* zero = movie_new_report(0, 5, 5, 5);
    MovieClock c = clock_at(1);
    for (Movie* m : {ignored, empty, numbers, zero}) {
        movie_start(m, &c);
        // Every report finishes during start, whether it was queued or not.
        EXPECT_TRUE(movie_is_done(m));
    }
    ASSERT_EQ(movie_reports()->count, 1u);
    const MovieReportRecord* r = movie_report_at(movie_reports(), 0);
    EXPECT_EQ(r->text, nullptr);
    EXPECT_EQ(r->args[0], 7u);
    EXPECT_EQ(r->args[3], 10u);
    for (Movie* m : {ignored, empty, numbers, zero})
        movie_free(m);
}

TEST_F(MoviePlayTest, LoopingSequenceOfInstantChildrenRestsBetweenPasses)
{
    // An endless loop of zero-time children must still let each update return. One start and nine
    // updates must queue at least 10 reports, and no more than 40.
    Script s("sequence { -loop forever report { -cmd tick } report { -cmd tock } }");
    Movie* seq = s.instance();
    MovieClock c = clock_at(10);
    movie_start(seq, &c);
    for (uint32_t t = 11; t < 20; ++t) {
        c.now = t;
        movie_update(seq, &c);  // must return
    }
    EXPECT_FALSE(movie_is_done(seq));
    EXPECT_GE(movie_reports()->count, 10u);
    EXPECT_LE(movie_reports()->count, 40u);
    movie_free(seq);
}

TEST_F(MoviePlayTest, LoopCountOfInstantChildrenIsExact)
{
    // Three passes of one report give exactly three reports, however the passes are spread over
    // the updates.
    Script s("sequence { -loop 3 report { -cmd r } }");
    Movie* seq = s.instance();
    MovieClock c = clock_at(0);
    movie_start(seq, &c);
    for (uint32_t t = 1; t < 10; ++t) {
        c.now = t;
        movie_update(seq, &c);
    }
    EXPECT_TRUE(movie_is_done(seq));
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"r", "r", "r"}));
    movie_free(seq);
}

// Transforms ----------------------------------------------------------------------

TEST_F(MoviePlayTest, RelativeTransformsAddUpAndClampDepth)
{
    // top_z is the parent's depth and z the child's offset; expected is their sum after clamping.
    struct Case {
        int16_t top_z, z, expected;
    };
    // 32000 + 1000 = 33000 clamps to 32766 and -33000 clamps to -32767, so the two bounds differ
    // by one; 10 + -3 = 7 stays as it is.
    const Case cases[] = {{32000, 1000, 32766}, {-32000, -1000, -32767}, {10, -3, 7}, {32766, 0, 32766}};
    for (const Case& k : cases) {
        // The parent sits at (10, 20), and a relative push of (1, 2) puts the top at (11, 22).
        xform_push(k.top_z, 10, 20, 1.0f, nullptr);
        xform_push_relative(1, 2, k.z, 1.0f, nullptr);
        EXPECT_EQ(xform_top()->z, k.expected) << k.top_z << " + " << k.z;
        EXPECT_FLOAT_EQ(xform_top()->x, 11);
        EXPECT_FLOAT_EQ(xform_top()->y, 22);
        // Two pops undo the two pushes, so each case starts from the same base entry.
        xform_pop();
        xform_pop();
    }
}

TEST_F(MoviePlayTest, AlphaIsInheritedOnlyByElementsWithoutTheirOwn)
{
    struct Case {
        float parent, own, expected;
    };
    // An own alpha of 0.5 stays 0.5 under a parent of 0.3 or 1.0, and an own alpha of 1.0 takes
    // the parent's 0.3. The expected value for 0.9995 is the parent's 0.5 times 0.9995, which is
    // 0.49975.
    const Case cases[] = {{0.3f, 0.5f, 0.5f}, {0.3f, 1.0f, 0.3f}, {1.0f, 0.5f, 0.5f}, {0.5f, 0.9995f, 0.49975f}};
    for (const Case& k : cases) {
        Movie* rect = movie_new_fill_rect(0, 0, 10, 10, 0xFF0000FF);
        rect->alpha = k.own;
        Movie* box = movie_new_box(1, rect);
        box->alpha = k.parent;
        MovieClock c = clock_at(0);
        movie_start(box, &c);
        // Cleared after start so that only this draw's records are counted.
        draw_lists_clear();
        movie_draw(box, nullptr);
        ASSERT_EQ(draw_list.count, 1u);
        EXPECT_NEAR(record(0)->alpha, k.expected, 1e-4) << k.parent << " " << k.own;
        movie_free(box);
    }
}

TEST_F(MoviePlayTest, DrawAccumulatesPositionAndDepth)
{
    // Positions and depths add up through the parallel, the box and the first fill-rect; the
    // second fill-rect is absolute and top-left, and draws as an outline.
    Script s(R"(parallel { -pos (100, 50) -z 5
                  box { -pos (10, 20) -z 32760 fill-rect { -pos (1, 2) -rect (20, 10) -z 100 -color #00ff00 } }
                  fill-rect { -abs true -pos (7, 7) -rect (2, 2) -topleft true -fill false } })");
    ASSERT_TRUE(s.ok());
    Movie* m = s.instance();
    MovieClock c = clock_at(0);
    movie_start(m, &c);
    movie_draw(m, nullptr);
    ASSERT_EQ(draw_list.count, 2u);
    const DrawRecord* fill = record(0);
    EXPECT_EQ(fill->kind, static_cast<uint32_t>(DRAW_FILL));
    EXPECT_EQ(fill->depth, 32766);  // 5 + 32760 + 100, clamped
    // The centre is 100 + 10 + 1 = 111 by 50 + 20 + 2 = 72, and the 20 by 10 rectangle reaches
    // half its size back from it, to 101 by 67.
    EXPECT_FLOAT_EQ(fill->rect.x, 111 - 10);
    EXPECT_FLOAT_EQ(fill->rect.y, 72 - 5);
    // #00ff00 becomes RGBA with full alpha added at the end.
    EXPECT_EQ(fill->color, 0x00FF00FFu);
    const DrawRecord* frame = record(1);
    EXPECT_EQ(frame->kind, static_cast<uint32_t>(DRAW_OUTLINE));
    EXPECT_FLOAT_EQ(frame->rect.x, 7);  // absolute, top-left
    EXPECT_FLOAT_EQ(frame->rect.y, 7);
    EXPECT_EQ(xform_depth(), 1u);  // only the identity stays
    // Finished elements draw nothing.
    movie_stop(m);
    draw_lists_clear();
    movie_draw(m, nullptr);
    EXPECT_EQ(draw_list.count, 0u);
    movie_free(m);
}

TEST_F(MoviePlayTest, ColourTweenTintsFillRectsBelowIt)
{
    // Halfway through a 1000 ms tween from black to white, the fill-rect two levels down is drawn
    // with 0x7F per channel in place of its own red.
    Script s("tween-color { -from #000000 -to #ffffff -dur 1000 box { fill-rect { -rect (4, 4) -color #ff0000 } } }");
    Movie* m = s.instance();
    MovieClock c = clock_at(0);
    movie_start(m, &c);
    c.now = 500;
    movie_update(m, &c);
    movie_draw(m, nullptr);
    ASSERT_EQ(draw_list.count, 1u);
    EXPECT_EQ(record(0)->color, 0x7F7F7FFFu);
    movie_free(m);
}

TEST_F(MoviePlayTest, DisplayWithoutImageIsFatal)
{
    // The image file never exists, so drawing takes the fatal path and the exit hook throws Quit
    // with status 1.
    Script s(R"(display { -f never.png })");
    Movie* m = s.instance();
    MovieClock c = clock_at(0);
    movie_start(m, &c);
    try {
        movie_draw(m, nullptr);
        ADD_FAILURE() << "no fatal error";
    } catch (const Quit& q) {
        EXPECT_EQ(q.status, 1);
    }
    // The player is reset after the aborted draw, as in the fatal sound cases, before the element
    // is freed.
    movie_player_reset();
    movie_free(m);
}

// Sounds and music ----------------------------------------------------------------

TEST_F(MoviePlayTest, CoalescedSoundsPlayOnce)
{
    // Both audio flags are raised so that sounds can play; -coalesce 100 keeps the sample from
    // playing again within 100 ms of its last play.
    audio_on = 1;
    audio_open = 1;
    snd_add("fx/hit.wav", "fx/hit.wav");
    Script s(R"(sound { -f fx/hit.wav -coalesce 100 })");
    Movie* a = s.instance();
    Movie* b = s.instance();
    // The sound id is filled in by hand from the table that snd_add just filled.
    for (Movie* m : {a, b})
        movie_as<MovieSound>(m)->snd_id = snd_lookup("fx/hit.wav");
    Sound* sample = snd_find("fx/hit.wav");
    ASSERT_NE(sample, nullptr);
    MovieClock c = clock_at(1000);
    movie_start(a, &c);
    EXPECT_TRUE(movie_is_done(a));
    EXPECT_EQ(sample->last_played, 1000u);
    c.now = 1050;
    // 1050 is 50 ms after the last play at 1000, inside the 100 ms window; at 1100 the full 100 ms
    // have passed, so b plays.
    movie_start(b, &c);
    EXPECT_EQ(sample->last_played, 1000u);  // held back
    c.now = 1100;
    movie_start(b, &c);
    EXPECT_EQ(sample->last_played, 1100u);
    // A clock running behind (the paused game clock) is not held back.
    c.now = 40;
    movie_start(a, &c);
    EXPECT_EQ(sample->last_played, 40u);
    // Sound off: nothing plays.
    audio_on = 0;
    c.now = 5000;
    movie_start(a, &c);
    EXPECT_EQ(sample->last_played, 40u);
    audio_open = 0;
    movie_free(a);
    movie_free(b);
}

TEST_F(MoviePlayTest, SoundsAndMusicNeverLoadedAreFatal)
{
    audio_on = 1;
    audio_open = 1;
    // None of these files was added with snd_add, so elements 0 and 1 are fatal on start; element
    // 2 names no file.
    Script s(R"(sound { -f fx/missing.wav } music { -f music/missing.ogg } music { -fade-out 100 })");
    for (uint32_t i = 0; i < 2; ++i) {
        audio_open = 1;  // the fatal error's shut-down closes it
        Movie* m = s.instance(i);
        MovieClock c = clock_at(10);
        try {
            movie_start(m, &c);
            ADD_FAILURE() << "no fatal error for " << i;
        } catch (const Quit& q) {
            EXPECT_EQ(q.status, 1);
        }
        // The player is reset after each fatal start before the element is freed.
        movie_player_reset();
        movie_free(m);
    }
    audio_open = 1;
    Movie* fade = s.instance(2);  // without a file: fades out, never fatal
    MovieClock c = clock_at(10);
    movie_start(fade, &c);
    EXPECT_TRUE(movie_is_done(fade));
    movie_free(fade);
    audio_open = 0;
}

// Forks -----------------------------------------------------------------------------

TEST_F(MoviePlayTest, ForkedCopiesOutliveTheirParent)
{
    // Starting the parent runs the fork at once, which makes two copies. Each copy is an absolute
    // box at the parent's accumulated position (100, 50) and depth 3.
    Script s("parallel { -pos (100, 50) -z 3 fork { -count 2 delay { -dur 500 } } delay { -dur 10 } }");
    Movie* parent = s.instance();
    MovieClock c = clock_at(0);
    movie_start(parent, &c);
    dyn_array* forked = movie_forked_list();
    ASSERT_EQ(forked->count, 2u);
    Movie* copy = static_cast<Movie*>(dyn_array_at(forked, 0));
    EXPECT_EQ(copy->kind, MovieKind::box);
    EXPECT_TRUE(copy->flags & MOVIE_ABS);
    EXPECT_FLOAT_EQ(copy->pos.x, 100);
    EXPECT_FLOAT_EQ(copy->pos.y, 50);
    EXPECT_EQ(copy->z, 3);
    // The copies stay in the forked list after their parent is freed, and movie_list_update plays
    // them on their own.
    movie_free(parent);
    c.now = 300;
    movie_list_update(forked, &c);
    EXPECT_FALSE(movie_is_done(copy));
    // The copies started at 0 with a 500 ms delay, so 300 is too early and 500 ends them.
    c.now = 500;
    movie_list_update(forked, &c);
    EXPECT_TRUE(movie_is_done(copy));
}

TEST_F(MoviePlayTest, ForkOnTheGameClockGivesItsCopiesTheGameClock)
{
    Script s("box { -use-action-clock true fork { delay { -dur 50 } } }");
    Movie* parent = s.instance();
    game_clock.now = 77;
    // real_clock.now is still 0 from SetUp, so the copy's start of 77 shows that it took the game
    // clock.
    movie_start(parent, &real_clock);
    ASSERT_EQ(movie_forked_list()->count, 1u);
    Movie* copy = static_cast<Movie*>(dyn_array_at(movie_forked_list(), 0));
    EXPECT_TRUE(copy->flags & MOVIE_ACTION_CLOCK);
    EXPECT_EQ(copy->start_time, 77u);
    EXPECT_EQ(movie_clock_for(copy), &game_clock);
    movie_free(parent);
}

TEST_F(MoviePlayTest, LateChildrenOfAGameClockSequenceKeepTheGameClock)
{
    // A sequence on the game clock hands each next child a copy of the game
    // clock set back by the overshoot: action-clock children keep that late
    // start, and a fork reached late still forks onto the game clock.
    Script s("box { -use-action-clock true sequence {"
             " box { -use-action-clock true delay { -dur 100 } }"
             " box { -use-action-clock true delay { -dur 100 } }"
             " fork { delay { -dur 500 } }"
             " delay { -dur 1000 } } }");
    ASSERT_TRUE(s.ok());
    Movie* m = s.instance();
    real_clock.now = 9000;
    game_clock.now = 1000;
    movie_start(m, &real_clock);
    game_clock.now = 1250;
    movie_update(m, &real_clock);
    Movie* seq = movie_as<MovieBox>(m)->child;
    // On game time the boxes run 1000 to 1100 and 1100 to 1200, and then the fork ends at once at
    // 1200. The final delay therefore starts at 1200, not at the update time of 1250.
    EXPECT_EQ(child(seq, 1)->start_time, 1100u);
    EXPECT_EQ(child(seq, 3)->start_time, 1200u);
    ASSERT_EQ(movie_forked_list()->count, 1u);
    Movie* copy = static_cast<Movie*>(dyn_array_at(movie_forked_list(), 0));
    EXPECT_TRUE(copy->flags & MOVIE_ACTION_CLOCK);
    // Unlike the late start its sibling received, the copy's start is read from the game clock
    // itself, which is at 1250.
    EXPECT_EQ(copy->start_time, 1250u);  // its own clock: the game clock
    movie_free(m);
}

TEST_F(MoviePlayTest, InstantChildrenPassTheLatenessOn)
{
    // Children that end as they start (reports, forks, empty slots) end at
    // their late start, so the child after them starts when they did.
    struct Case {
        const char* script;
        // At 350 each sequence has finished its last 100 ms delay or last instant child and is
        // late by 150 ms.
        uint32_t last;           // index of the last child
        uint32_t last_start;     // its start time
        uint32_t overshoot;      // the sequence's, at 350
    };
    const Case cases[] = {
        {"sequence { delay { -dur 100 } report { -cmd a } delay { -dur 100 } }", 2, 100, 150},
        {"sequence { delay { -dur 100 } report { -cmd a } fork { delay { -dur 5 } } report { -cmd b } delay { -dur 100 } }", 4, 100,
         150},
        {"sequence { delay { -dur 100 } delay { -dur 100 } report { -cmd a } }", 2, 200, 150},
    };
    // The first two cases end with a delay from 100 to 200; the third ends with a report at 200,
    // its own late start, so each sequence is 150 ms late.
    for (const Case& tc : cases) {
        Script s(tc.script);
        ASSERT_TRUE(s.ok()) << tc.script;
        Movie* seq = s.instance();
        MovieClock c = clock_at(0);
        movie_start(seq, &c);
        c.now = 350;
        movie_update(seq, &c);
        EXPECT_EQ(child(seq, tc.last)->start_time, tc.last_start) << tc.script;
        EXPECT_TRUE(movie_is_done(seq)) << tc.script;
        EXPECT_EQ(movie_overshoot(seq), tc.overshoot) << tc.script;
        movie_free(seq);
        movie_reports_clear();
    }
}

// Cargo slots --------------------------------------------------------------------

TEST_F(MoviePlayTest, ReferencesBorrowFromCargoSlotsAndGiveBack)
{
    // A reference named "Title" is the parallel's only child, and cargo is bound under the same
    // name.
    Movie* slot_ref = movie_new_reference("Title", nullptr);
    Movie* parent = movie_new_parallel(0, 0, 0, slot_ref, nullptr);
    Movie* bound = movie_new_delay(100);
    // The delay is placed in a cargo slot named "Title" on the parent; until the parent starts,
    // the slot holds it.
    movie_set_cargo(parent, "Title", bound);
    Movie* slot = movie_find_slot_any(movie_cargo(parent), "Title");
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(movie_as<MovieReference>(slot)->target, bound);

    MovieClock c = clock_at(0);
    // Starting the parent makes the reference borrow the delay: the slot empties, borrowed becomes
    // 1, and the delay starts at 0.
    movie_start(parent, &c);
    auto* ref = movie_as<MovieReference>(slot_ref);
    EXPECT_EQ(ref->target, bound);
    EXPECT_EQ(ref->borrowed, 1u);
    EXPECT_EQ(movie_as<MovieReference>(slot)->target, nullptr);
    EXPECT_EQ(bound->start_time, 0u);

    // The element ends inside an update: it goes back to its slot.
    c.now = 100;
    // The borrowed delay ends at 100, within this update, so the parallel finishes and hands the
    // delay back to its slot.
    movie_update(parent, &c);
    EXPECT_TRUE(movie_is_done(parent));
    EXPECT_EQ(ref->target, nullptr);
    EXPECT_EQ(movie_as<MovieReference>(slot)->target, bound);

    // Restarting borrows it again and restarts it.
    c.now = 1000;
    movie_start(parent, &c);
    EXPECT_EQ(ref->target, bound);
    EXPECT_EQ(bound->start_time, 1000u);
    EXPECT_FALSE(movie_is_done(bound));

    // Stopped by its owner from outside: still back in its own slot.
    movie_stop(parent);
    EXPECT_EQ(movie_as<MovieReference>(slot)->target, bound);
    movie_free(parent);  // frees the bound element with the slot
}

TEST_F(MoviePlayTest, ForkedCopiesLeaveTheCargoOfTheirParentsAlone)
{
    // The copy of a reference named like a bound slot of the fork's parent
    // does not take the bound element away; the parent's own reference does.
    Movie* fork = movie_new(MovieKind::fork);
    fork->flags |= MOVIE_INSTANCE;
    movie_add_child(fork, movie_new_reference("Title", nullptr));
    Movie* own_ref = movie_new_reference("Title", nullptr);
    Movie* parent = movie_new_parallel(0, 0, 0, fork, own_ref, nullptr);
    Movie* bound = movie_new_delay(100);
    movie_set_cargo(parent, "Title", bound);
    Movie* slot = movie_find_slot_any(movie_cargo(parent), "Title");
    ASSERT_NE(slot, nullptr);

    MovieClock c = clock_at(0);
    movie_start(parent, &c);
    ASSERT_EQ(movie_forked_list()->count, 1u);
    Movie* copy = static_cast<Movie*>(dyn_array_at(movie_forked_list(), 0));
    // The copy is a box whose child is the copied reference.
    Movie* copied_ref = movie_as<MovieBox>(copy)->child;
    ASSERT_EQ(copied_ref->kind, MovieKind::reference);
    // The copy found nothing to borrow, while the parent's own reference holds the bound delay.
    EXPECT_EQ(movie_as<MovieReference>(copied_ref)->target, nullptr);
    EXPECT_EQ(movie_as<MovieReference>(own_ref)->target, bound);
    movie_stop(parent);
    // Stopping the parent puts the delay back into its slot.
    EXPECT_EQ(movie_as<MovieReference>(slot)->target, bound);
    movie_free(parent);
}

TEST_F(MoviePlayTest, ReturnedElementGoesToAnUnboundSlotOfItsName)
{
    Movie* parent = movie_new_parallel(0, 0, 0, nullptr);
    movie_set_cargo(parent, "Slot", movie_new_delay(5));  // the nameless delay is named "Slot"
    auto* slot = movie_as<MovieReference>(movie_find_slot_any(movie_cargo(parent), "Slot"));
    Movie* element = slot->target;
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->name, "Slot");
    // The slot is emptied by hand so the element has an unbound slot of its name to return to.
    slot->target = nullptr;
    EXPECT_EQ(xform_find_slot("Slot"), nullptr);  // no cargo on the stack
    // Pushing a transform with the parent's cargo makes its slots findable by name through the
    // stack.
    xform_push(0, 0, 0, 1.0f, movie_cargo(parent));
    EXPECT_EQ(xform_find_slot("Slot"), slot);
    // The element goes back to the slot found by its name "Slot" on the transform stack.
    movie_return_to_slot(element);
    EXPECT_EQ(slot->target, element);
    xform_pop();
    movie_free(parent);
}

}  // namespace
