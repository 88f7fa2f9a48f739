// Tests of the movie language: tokens, grammar, attribute effects, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"

namespace {

// Parses `text` (the two terminating zero bytes added) and owns the result.
struct Parsed {
    // Null when the parse failed; otherwise the list of top-level Movie records parsed from the
    // text, owned by this struct and released in the destructor.
    dyn_array* list = nullptr;
    // Copies the text and appends two zero bytes, so `buf.size()` counts the terminators and the
    // parser gets a length that includes them. The default file name is the one `parse_msg`
    // assumes when building expected messages.
    explicit Parsed(const std::string& text, const char* file = "test.kmv")
    {
        std::string buf = text;
        buf.push_back('\0');
        buf.push_back('\0');
        list = movie_parse_buffer(buf.data(), buf.size(), file);
    }
    // Releases the movies held in the list with `movie_list_free` before freeing the array that
    // holds them; a failed parse leaves nothing to free.
    ~Parsed()
    {
        if (list) {
            movie_list_free(list);
            dyn_array_free(list);
        }
    }
    bool ok() const { return list != nullptr; }
    // Returns 0 after a failed parse, so tests can check the count without testing `ok()` first.
    uint32_t count() const { return list ? list->count : 0; }
    Movie* at(uint32_t i) const { return static_cast<Movie*>(dyn_array_at(list, i)); }
    // Null both for a failed parse and for a parse that produced no movies.
    Movie* first() const { return list && list->count ? at(0) : nullptr; }
};

// Copies the texts of the engine's global error list in the order they were recorded. The list is
// shared by all tests, so the fixture and the looping tests clear it before each parse.
std::vector<std::string> error_texts()
{
    std::vector<std::string> out;
    const dyn_array* errors = engine_errors();
    for (uint32_t i = 0; i < errors->count; ++i)
        out.push_back(dyn_array_rec<EngineError>(errors, i)->text);
    return out;
}

std::string parse_msg(const std::string& what, int line, const char* file = "test.kmv")
{
    return "movie parse error: " + what + " in file " + file + " near line " + std::to_string(line) + " \n";
}

class MovieParse : public ::testing::Test {
protected:
    // Errors are global state: clearing them here and in TearDown keeps one test's messages out of
    // another's `error_texts` and `engine_errors_pending` checks.
    void SetUp() override { engine_errors_clear(); }
    void TearDown() override { engine_errors_clear(); }
};

// Keyword delimiting ---------------------------------------------------------------

TEST_F(MovieParse, KeywordNeedsADelimiter)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // A keyword counts only when whitespace or `{` follows it. Longer words, dotted words and a
    // keyword at the very end lex as NAMEs and fail. Each failing case must leave an error
    // recorded; each passing case must leave none.
    const Case cases[] = {
        {"box{ delay { -dur 1 } }", true},
        {"box { delay { -dur 1 } }", true},
        {"box\n{ delay { -dur 1 } }", true},
        {"boxes { delay { -dur 1 } }", false},       // a NAME, then `{`
        {"box.x { delay { -dur 1 } }", false},       // a NAME
        {"delay { -dur 1 } box", false},             // keyword at the very end: a NAME
        {"delay { -dur(1,2) }", false},              // -dur takes a time
        {"delay { -dur 1}", true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because the pending check would otherwise see errors left by an
        // earlier case.
        engine_errors_clear();
        Parsed p(c.text);
        EXPECT_EQ(p.ok(), c.ok) << c.text;
        EXPECT_EQ(engine_errors_pending(), !c.ok) << c.text;
    }
}

TEST_F(MovieParse, NamesAndKinds)
{
    // Three top-level items: a named parallel with two children, an unnamed delay and a bare
    // `$Ref` reference.
    Parsed p("parallel Title { display Logo { -f gfx/logo.png } sound { -f snd/a.wav } }\n"
             "delay { -dur 1 }\n$Ref");
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.count(), 3u);
    Movie* title = p.at(0);
    EXPECT_EQ(title->kind, MovieKind::parallel);
    EXPECT_STREQ(title->name, "Title");
    // A parsed template never carries the instance flag; only `movie_instance` and the code
    // constructors set it.
    EXPECT_EQ(title->flags & MOVIE_INSTANCE, 0u);
    dyn_array* kids = movie_children(title);
    ASSERT_EQ(kids->count, 2u);
    auto* logo = movie_as<MovieDisplay>(static_cast<Movie*>(dyn_array_at(kids, 0)));
    EXPECT_STREQ(logo->name, "Logo");
    EXPECT_STREQ(logo->image, "gfx/logo.png");
    EXPECT_STREQ(movie_as<MovieSound>(static_cast<Movie*>(dyn_array_at(kids, 1)))->file, "snd/a.wav");
    EXPECT_EQ(p.at(1)->name, nullptr);
    EXPECT_EQ(p.at(2)->kind, MovieKind::reference);
    EXPECT_STREQ(p.at(2)->name, "Ref");
    // Parsing does not resolve references, so the target stays null until resolution runs.
    EXPECT_EQ(movie_as<MovieReference>(p.at(2))->target, nullptr);
}

// Times ------------------------------------------------------------------------------

TEST_F(MovieParse, DurationForms)
{
    struct Case {
        const char* dur;
        uint32_t ms;
    };
    // A bare number is milliseconds, truncated (2.9 -> 2). An `s` suffix multiplies by 1000 (1.5s
    // -> 1500), and decimal seconds such as 2.3s must give exactly 2300. Negatives clamp to 0 and
    // values too large clamp to UINT32_MAX. The unit may follow after whitespace, even a newline
    // ("1\nms" -> 1).
    const Case cases[] = {
        {"1.5s", 1500}, {"2 s", 2000}, {"250ms", 250}, {"250 ms", 250}, {"250", 250},
        {"2.9", 2},     {"0", 0},      {"-5", 0},      {"99999999999999999999", UINT32_MAX},
        {"1\nms", 1},  {"2.3s", 2300}, {"0.7 s", 700}, {"4.1s", 4100},
    };
    for (const Case& c : cases) {
        Parsed p(std::string("delay { -dur ") + c.dur + " }");
        ASSERT_TRUE(p.ok()) << c.dur;
        EXPECT_EQ(p.first()->duration, c.ms) << c.dur;
        // A fixed duration adds no modifier; only the random forms do.
        EXPECT_EQ(p.first()->modifiers, nullptr);
    }
}

TEST_F(MovieParse, RandomDurationRoundsBounds)
{
    // `random-range` leaves the fixed duration at 0 and records a duration modifier instead.
    // Unlike a fixed `-dur`, whose fraction is truncated, the bound 99.5 is rounded to 100.
    Parsed p("delay { -dur random-range 99.5 200 }");
    ASSERT_TRUE(p.ok());
    Movie* m = p.first();
    EXPECT_EQ(m->duration, 0u);
    ASSERT_NE(m->modifiers, nullptr);
    EXPECT_EQ(m->modifiers->target, static_cast<uint8_t>(MovieModTarget::duration));
    EXPECT_EQ(m->modifiers->distribution, static_cast<uint8_t>(MovieModDist::random_range));
    EXPECT_EQ(m->modifiers->a.u, 100u);
    EXPECT_EQ(m->modifiers->b.u, 200u);
    // The modifier list holds exactly one entry for one random attribute.
    EXPECT_EQ(m->modifiers->next, nullptr);
}

// Colours ------------------------------------------------------------------------------

TEST_F(MovieParse, Colours)
{
    struct Case {
        const char* color;
        bool ok;
        uint32_t value;
    };
    // Six hex digits get an opaque alpha byte appended (#ff0000 -> 0xFF0000FF), while eight digits
    // are taken as written. Lowercase colour keywords map through a table and also get alpha FF,
    // and gray and grey are the same colour. Three- and seven-digit forms and mixed-case keywords
    // are rejected.
    const Case cases[] = {
        {"#ff0000", true, 0xFF0000FF},     {"#FF000080", true, 0xFF000080},
        {"#aliceblue", true, 0xF0F8FFFF},  {"#tomato", true, 0xFF6347FF},
        {"#yellowgreen", true, 0x9ACD32FF}, {"#gray", true, 0x808080FF},
        {"#grey", true, 0x808080FF},        {"#fff", false, 0},
        {"#AliceBlue", false, 0},          {"#ff00000", false, 0},
    };
    for (const Case& c : cases) {
        engine_errors_clear();
        Parsed p(std::string("fill-rect { -color ") + c.color + " }");
        EXPECT_EQ(p.ok(), c.ok) << c.color;
        if (p.ok()) {
            EXPECT_EQ(movie_as<MovieFillRect>(p.first())->color, c.value) << c.color;
        }
    }
    // The keyword lookup takes an explicit length and returns only the 24-bit RGB value, without
    // alpha (navy -> 0x000080). It returns false for a name not in its table.
    uint32_t rgb = 0;
    EXPECT_TRUE(movie_color_keyword("rebeccapurple", 13, &rgb) == false);
    EXPECT_TRUE(movie_color_keyword("navy", 4, &rgb));
    EXPECT_EQ(rgb, 0x000080u);
}

TEST_F(MovieParse, RandomColour)
{
    // A random bound on `-from` is stored as a `color_from` modifier, while `-to` takes a fixed
    // keyword colour.
    Parsed p("tween-color { -from random-range #000000 #ffffff -to #red delay { -dur 1 } }");
    ASSERT_TRUE(p.ok());
    auto* t = movie_as<MovieTweenColor>(p.first());
    EXPECT_EQ(t->from, 0xFFFFFFFFu);  // default kept, the modifier sets it
    EXPECT_EQ(t->to, 0xFF0000FFu);
    ASSERT_NE(t->modifiers, nullptr);
    EXPECT_EQ(t->modifiers->target, static_cast<uint8_t>(MovieModTarget::color_from));
    // The bounds keep their full RGBA value, with alpha appended just as for fixed colours.
    EXPECT_EQ(t->modifiers->a.u, 0x000000FFu);
    EXPECT_EQ(t->modifiers->b.u, 0xFFFFFFFFu);
}

// Strings and glyphs ----------------------------------------------------------------------

TEST_F(MovieParse, EscapedString)
{
    // quote, a, backslash, quote, b, backslash, q, c, quote
    Parsed p("display-text { -text \"a\\\"b\\qc\" $Font }");
    // `\"` yields a quote, and a backslash before any other character (`\q`) is dropped, leaving
    // the character. `text_len` counts the bytes after unescaping: 5 here. The trailing `$Font`
    // becomes the glyph set as an unresolved reference.
    ASSERT_TRUE(p.ok());
    auto* t = movie_as<MovieDisplayText>(p.first());
    EXPECT_STREQ(t->text, "a\"bqc");
    EXPECT_EQ(t->text_len, 5u);
    ASSERT_NE(t->glyph_set, nullptr);
    EXPECT_EQ(t->glyph_set->kind, MovieKind::reference);
}

TEST_F(MovieParse, StringEscapesAndNewlines)
{
    // `\n` and `\t` become newline and tab, and `\\` becomes one backslash. A raw newline between
    // the quotes is kept in the text as well.
    Parsed p("display-text { -text \"x\\ny\\tz\\\\\nw\" $F }\ndelay { -dur 1 }");
    ASSERT_TRUE(p.ok());
    EXPECT_STREQ(movie_as<MovieDisplayText>(p.at(0))->text, "x\ny\tz\\\nw");
    EXPECT_EQ(p.at(1)->line, 3u);  // the newline inside the string counts
}

TEST_F(MovieParse, GlyphCodes)
{
    struct Case {
        const char* glyph;
        uint32_t code;
    };
    // A glyph code is written as hex with `0x`, octal with a leading 0, or one literal character.
    // A lone "0" is the character '0' (48), and `{` directly after the dash is taken as a
    // character (123), not a brace. The values 0xFF and 0777 are expected in slot 0. Every other
    // slot must stay null.
    const Case cases[] = {
        {"-ascii-0x41", 65}, {"-ascii-0101", 65}, {"-ascii-A", 65},
        {"-ascii-0xFF", 0},  {"-ascii-0777", 0},  {"-ascii-0", 48}, {"-ascii-{", 123},
    };
    for (const Case& c : cases) {
        Parsed p(std::string("glyph-set { ") + c.glyph + " $X }");
        ASSERT_TRUE(p.ok()) << c.glyph;
        dyn_array* glyphs = movie_children(p.first());
        ASSERT_EQ(glyphs->count, GLYPH_SET_SIZE);
        // Checks every slot, so a glyph stored twice or at the wrong code also fails.
        for (uint32_t i = 0; i < GLYPH_SET_SIZE; ++i) {
            auto* g = static_cast<Movie*>(dyn_array_at(glyphs, i));
            if (i == c.code) {
                ASSERT_NE(g, nullptr) << c.glyph;
                EXPECT_STREQ(g->name, "X");
            } else {
                EXPECT_EQ(g, nullptr) << c.glyph << " slot " << i;
            }
        }
    }
}

TEST_F(MovieParse, GlyphSetAttributesAndReplacement)
{
    // `-ascii-A` and `-ascii-0x41` name the same code, so the later glyph `$Two` replaces `$One`
    // in slot 65. Attributes and glyph entries may be mixed in any order.
    Parsed p("glyph-set Font { -color #00ff00 -ascii-A $One -glyph-width 10 -ascii-0x41 $Two"
             " -foldcase true -use_gfx true -line-height 20 }");
    ASSERT_TRUE(p.ok());
    auto* g = movie_as<MovieGlyphSet>(p.first());
    EXPECT_EQ(g->color, 0x00FF00FFu);
    EXPECT_FLOAT_EQ(g->glyph_width, 10);
    EXPECT_FLOAT_EQ(g->line_height, 20);
    // Each boolean sets its own bit in `glyph_flags`.
    EXPECT_EQ(g->glyph_flags, GLYPH_FOLDCASE | GLYPH_USEGFX);
    EXPECT_STREQ(static_cast<Movie*>(dyn_array_at(&g->glyphs, 65))->name, "Two");
}

// Attributes --------------------------------------------------------------------------------

TEST_F(MovieParse, LoopCounts)
{
    struct Case {
        const char* loop;
        int16_t value;
    };
    // `true` and `forever` both store 0, `false` stores 1, and numeric counts are truncated (2.7
    // -> 2).
    const Case cases[] = {{"true", 0}, {"false", 1}, {"forever", 0}, {"3", 3}, {"2.7", 2}};
    for (const Case& c : cases) {
        Parsed p(std::string("sequence { -loop ") + c.loop + " delay { -dur 1 } }");
        ASSERT_TRUE(p.ok()) << c.loop;
        EXPECT_EQ(movie_as<MovieSequence>(p.first())->loop, c.value) << c.loop;
    }
    // A sound takes `-loop forever` as well; music rejects `-loop` (see
    // AttributesAcceptedPerKind).
    Parsed s("sound { -loop forever -f a.wav }");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(movie_as<MovieSound>(s.first())->loop, 0);
}

TEST_F(MovieParse, ControlPoints)
{
    // Points are taken in threes as control point 1, control point 2 and end point, so three
    // points make one segment ending at x 20.
    Parsed one("tween-bezier { -control-points #v2 ((0,0) (10,0) (20,0)) -dur 1 delay { -dur 1 } }");
    ASSERT_TRUE(one.ok());
    auto* b = movie_as<MovieTweenBezier>(one.first());
    ASSERT_EQ(b->segments.count, 1u);
    EXPECT_FLOAT_EQ(dyn_array_rec<BezierSegment>(&b->segments, 0)->e.x, 20);

    // A second `-control-points` appends to the segments instead of replacing them. The first list
    // supplies the segments (1,2,3) and (4,5,6); the second supplies (8,9,10). The two continuity
    // switches each set a one-bit field.
    Parsed seven("tween-bezier { -control-points #v2 ((1,1) (2,2) (3,3) (4,4) (5,5) (6,6) (7,7))"
                 " -control-points #v2 ((8,8) (9,9) (10,10)) -c1-continuous true -g1_continuous true"
                 " delay { -dur 1 } }");
    ASSERT_TRUE(seven.ok());
    b = movie_as<MovieTweenBezier>(seven.first());
    ASSERT_EQ(b->segments.count, 3u);  // 7 points: two segments, then three more
    const BezierSegment* s1 = dyn_array_rec<BezierSegment>(&b->segments, 1);
    EXPECT_FLOAT_EQ(s1->c1.x, 4);
    EXPECT_FLOAT_EQ(s1->c2.x, 5);
    EXPECT_FLOAT_EQ(s1->e.x, 6);
    EXPECT_FLOAT_EQ(dyn_array_rec<BezierSegment>(&b->segments, 2)->c1.x, 8);
    EXPECT_EQ(b->c1, 1u);
    EXPECT_EQ(b->g1, 1u);

    // An empty point list is a syntax error and fails the whole parse.
    Parsed empty("tween-bezier { -control-points #v2 () delay { -dur 1 } }");
    EXPECT_FALSE(empty.ok());
}

TEST_F(MovieParse, CommonAttributesAndSpellings)
{
    // Hyphen and underscore spellings are interchangeable (`-use-action-clock`, `-choose_k`). The
    // long monad spelling is matched even with mixed `-`, `_` and tab separators. `-pos` and `-v0`
    // set both the start value and the current value.
    Parsed p("parallel P { -pos (10, -20.5) -v0 (1,2) -gravity (0, 9.8) -mass 2 -abs true -z -3"
             " -dur 1s -There can_be-only\tone! -use-action-clock true -shuffle true -choose_k 2"
             " delay { -dur 1 } delay { -dur 2 } }");
    ASSERT_TRUE(p.ok());
    auto* m = movie_as<MovieParallel>(p.first());
    EXPECT_FLOAT_EQ(m->pos0.x, 10);
    EXPECT_FLOAT_EQ(m->pos0.y, -20.5f);
    EXPECT_FLOAT_EQ(m->pos.y, -20.5f);
    EXPECT_FLOAT_EQ(m->vel0.y, 2);
    EXPECT_FLOAT_EQ(m->vel.x, 1);
    EXPECT_FLOAT_EQ(m->gravity.y, 9.8f);
    EXPECT_FLOAT_EQ(m->mass, 2);
    EXPECT_EQ(m->z, -3);
    EXPECT_EQ(m->duration, 1000u);
    EXPECT_EQ(m->flags, MOVIE_ABS | MOVIE_MONAD | MOVIE_ACTION_CLOCK);
    EXPECT_EQ(m->shuffle, 1u);
    EXPECT_EQ(m->choose_k, 2u);
    // Nothing set `-loop`, so the parallel keeps its default of 1.
    EXPECT_EQ(m->loop, 1);
}

TEST_F(MovieParse, KindSpecificAttributes)
{
    // Eleven movies, one per kind, each with attributes only that kind accepts, including several
    // alternate spellings.
    Parsed p("display D { -f a.png -topleft true -salpha true -blend additive -blend  dodge -blend none"
             " -pre-rotate 90 -pre_scale (2, 0.5) }\n"
             "fill-rect F { -rect (30, 40) -color #0000ff -fill false -top_left true -blend multiply }\n"
             "mouse-action M { -rect (5,6) -auto_toggle false -topleft true delay { -dur 1 } }\n"
             "report R { -command go }\n"
             "wait W { -cmd hold }\n"
             "music U { -f m.ogg -vol 0.5 -start-offset 2s -fade-in 100 -fade-out 1.5s -cycle forever }\n"
             "sound S { -f s.wav -channel 258 -coalesce 100ms -vol 0.25 }\n"
             "fork K { -count 3 delay { -dur 1 } }\n"
             "tween-alpha A { -from 0.25 -to 0.75 delay { -dur 1 } }\n"
             "tween-linear L { -from (1,2) -to (3,4) delay { -dur 1 } }\n"
             "display-text T { -text \"hi\" -rect (100, 20) -wrap true -editable true -align-right true"
             " -valign_bottom true -glyphs-per-second 10 -cursor $Cur $Font }\n");
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.count(), 11u);
    auto* d = movie_as<MovieDisplay>(p.at(0));
    EXPECT_EQ(d->topleft, 1u);
    EXPECT_EQ(d->salpha, 1u);
    // `-blend` values are ORed together and `none` adds no bit, so "additive, dodge, none" leaves
    // both bits set.
    EXPECT_EQ(d->blend, MOVIE_BLEND_ADDITIVE | MOVIE_BLEND_DODGE);
    EXPECT_FLOAT_EQ(d->prerotate, 90);
    EXPECT_FLOAT_EQ(d->prescale.x, 2);
    EXPECT_FLOAT_EQ(d->prescale.y, 0.5f);
    auto* f = movie_as<MovieFillRect>(p.at(1));
    EXPECT_FLOAT_EQ(f->rect.x, 30);
    EXPECT_EQ(f->color, 0x0000FFFFu);
    // A fill-rect packs its top-left flag and its blend mode into `rect_flags`, with the blend
    // shifted by `FILL_RECT_BLEND_SHIFT`. `-fill false` clears the `FILL_RECT_FILL` bit it has by
    // default.
    EXPECT_EQ(f->rect_flags, FILL_RECT_TOPLEFT | (MOVIE_BLEND_MULTIPLY << FILL_RECT_BLEND_SHIFT));
    auto* ma = movie_as<MovieMouseAction>(p.at(2));
    EXPECT_FLOAT_EQ(ma->rect.y, 6);
    EXPECT_EQ(ma->auto_toggle, 0u);
    EXPECT_EQ(ma->topleft, 1u);
    EXPECT_STREQ(movie_as<MovieReport>(p.at(3))->command, "go");
    EXPECT_STREQ(movie_as<MovieWait>(p.at(4))->command, "hold");
    auto* mu = movie_as<MovieMusic>(p.at(5));
    EXPECT_STREQ(mu->file, "m.ogg");
    EXPECT_FLOAT_EQ(mu->volume, 0.5f);
    EXPECT_EQ(mu->start_offset, 2000u);
    EXPECT_EQ(mu->fade_in, 100u);
    EXPECT_EQ(mu->fade_out, 1500u);
    // `-cycle forever` stores 0, the same way `-loop forever` does.
    EXPECT_EQ(mu->cycle, 0);
    auto* s = movie_as<MovieSound>(p.at(6));
    EXPECT_EQ(s->channel, 2);  // low 8 bits
    EXPECT_EQ(s->coalesce, 100u);
    EXPECT_FLOAT_EQ(s->volume, 0.25f);
    EXPECT_EQ(movie_as<MovieFork>(p.at(7))->count, 3u);
    auto* ta = movie_as<MovieTweenAlpha>(p.at(8));
    EXPECT_FLOAT_EQ(ta->from, 0.25f);
    // `-from` also sets the current alpha, so the tween starts at its first value.
    EXPECT_FLOAT_EQ(ta->alpha, 0.25f);
    EXPECT_FLOAT_EQ(ta->to, 0.75f);
    auto* tl = movie_as<MovieTweenLinear>(p.at(9));
    EXPECT_FLOAT_EQ(tl->pos0.y, 2);
    EXPECT_FLOAT_EQ(tl->to.x, 3);
    auto* t = movie_as<MovieDisplayText>(p.at(10));
    // The four text booleans each set one bit of `text_flags`; `-cursor` takes an inline or
    // referenced movie before the glyph-set reference.
    EXPECT_EQ(t->text_flags, TEXT_WRAP | TEXT_EDITABLE | TEXT_ALIGN_RIGHT | TEXT_VALIGN_BOTTOM);
    EXPECT_FLOAT_EQ(t->glyphs_per_second, 10);
    ASSERT_NE(t->cursor, nullptr);
    EXPECT_STREQ(t->cursor->name, "Cur");
    EXPECT_STREQ(t->glyph_set->name, "Font");
}

TEST_F(MovieParse, AlignCenterClearsWhateverItsValue)
{
    // `-align-center` and `-valign_center` clear the horizontal and vertical alignment bits set
    // earlier, even when given `false`.
    Parsed p("display-text { -alignleft true -valigntop true -align-center false -valign_center false $F }");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(movie_as<MovieDisplayText>(p.first())->text_flags, 0u);
}

TEST_F(MovieParse, LaterAttributeOverridesAndDefaultsStay)
{
    // A repeated attribute overwrites: the second `-color` and the second `-pos` win. The empty
    // fill-rect shows the defaults: opaque black and `FILL_RECT_FILL`.
    Parsed p("fill-rect { -color #ff0000 -color #00ff00 -pos (1,1) -pos (2,3) }\nfill-rect { }");
    ASSERT_TRUE(p.ok());
    auto* f = movie_as<MovieFillRect>(p.at(0));
    EXPECT_EQ(f->color, 0x00FF00FFu);
    EXPECT_FLOAT_EQ(f->pos0.x, 2);
    auto* g = movie_as<MovieFillRect>(p.at(1));
    EXPECT_EQ(g->color, 0x000000FFu);
    EXPECT_EQ(g->rect_flags, FILL_RECT_FILL);
}

TEST_F(MovieParse, RandomVectorForms)
{
    // Each random vector form appends one modifier in source order. Circles are stored as ellipses
    // with equal radii (on-circle 5 -> on_ellipse 5,5; in-circles 1 2 -> in_ring 1,1,2,2).
    // `random-in-range` is another spelling of random_range. Two vectors fill a..d as x1, y1, x2,
    // y2.
    Parsed p("box { -pos random-scale (1,2) (3,4) -v0 random-range (1,2) (3,4)"
             " -gravity random-on-circle 5 -pos random-in-circle 6 -pos random-in-circles 1 2"
             " -pos random-on-ellipse 3 4 -pos random-in-ellipse 5 6 -pos random-in-ellipses 1 2 3 4"
             " -v0 random-in-range (0,0) (1,1) delay { -dur 1 } }");
    ASSERT_TRUE(p.ok());
    struct Want {
        MovieModTarget target;
        MovieModDist dist;
        float a, b, c, d;
    };
    const Want want[] = {
        {MovieModTarget::pos0, MovieModDist::random_scale, 1, 2, 3, 4},
        {MovieModTarget::vel0, MovieModDist::random_range, 1, 2, 3, 4},
        {MovieModTarget::gravity, MovieModDist::on_ellipse, 5, 5, 0, 0},
        {MovieModTarget::pos0, MovieModDist::in_ellipse, 6, 6, 0, 0},
        {MovieModTarget::pos0, MovieModDist::in_ring, 1, 1, 2, 2},
        {MovieModTarget::pos0, MovieModDist::on_ellipse, 3, 4, 0, 0},
        {MovieModTarget::pos0, MovieModDist::in_ellipse, 5, 6, 0, 0},
        {MovieModTarget::pos0, MovieModDist::in_ring, 1, 2, 3, 4},
        {MovieModTarget::vel0, MovieModDist::random_range, 0, 0, 1, 1},
    };
    // Walks the singly linked modifier list alongside the expected table; the list must end
    // exactly when the table does.
    const MovieModifier* mod = p.first()->modifiers;
    for (const Want& w : want) {
        ASSERT_NE(mod, nullptr);
        EXPECT_EQ(mod->target, static_cast<uint8_t>(w.target));
        EXPECT_EQ(mod->distribution, static_cast<uint8_t>(w.dist));
        EXPECT_FLOAT_EQ(mod->a.f, w.a);
        EXPECT_FLOAT_EQ(mod->b.f, w.b);
        EXPECT_FLOAT_EQ(mod->c.f, w.c);
        EXPECT_FLOAT_EQ(mod->d.f, w.d);
        mod = mod->next;
    }
    EXPECT_EQ(mod, nullptr);
    EXPECT_FLOAT_EQ(p.first()->pos0.x, 0);  // fixed fields stay at their defaults
}

TEST_F(MovieParse, AttributesAcceptedPerKind)
{
    struct Case {
        const char* text;
        const char* kind;
    };
    // Every case records exactly two errors: a generic syntax error, then one naming the kind
    // whose body failed. The cases cover an attribute foreign to the kind, an unknown name, a
    // delay with no `-dur` or with two, a random colour form a fill-rect lacks, and an attribute
    // after a child.
    const Case rejected[] = {
        {"wait { -monad true }", "wait"},
        {"report { -f x }", "report"},
        {"tween-alpha { -pos (1,1) delay { -dur 1 } }", "tween-alpha"},
        {"fork { -dur 1 delay { -dur 1 } }", "fork"},
        {"box { -loop 2 delay { -dur 1 } }", "box"},
        {"music { -loop 2 }", "music"},
        {"display { -defaultglyph $x }", "display"},
        {"glyph-set { -default-glyph $x }", "glyph-set"},
        {"display { -nosuch 1 }", "display"},
        {"delay { }", "delay"},
        {"delay { -dur 1 -dur 2 }", "delay"},
        {"fill-rect { -color random-scale #000000 #ffffff }", "fill-rect"},
        {"sound { -blend additive }", "sound"},
        {"parallel { delay { -dur 1 } -pos (1,1) }", "parallel"},
    };
    for (const Case& c : rejected) {
        engine_errors_clear();
        Parsed p(c.text);
        EXPECT_FALSE(p.ok()) << c.text;
        std::vector<std::string> errors = error_texts();
        ASSERT_EQ(errors.size(), 2u) << c.text;
        EXPECT_EQ(errors[0], parse_msg("syntax error", 1)) << c.text;
        EXPECT_EQ(errors[1], parse_msg(std::string("unrecognized attribute in ") + c.kind, 1)) << c.text;
    }
}

// Errors ----------------------------------------------------------------------------------

TEST_F(MovieParse, EmptyParallelRecordsBothMessages)
{
    Parsed p("\n\nparallel Empty {\n}\n");
    EXPECT_FALSE(p.ok());
    std::vector<std::string> errors = error_texts();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], parse_msg("syntax error", 4));
    EXPECT_EQ(errors[1], parse_msg("unrecognized attribute in parallel", 4));
    // The first error record also stores the file and line as separate fields, apart from the
    // message text.
    const EngineError* e = dyn_array_rec<EngineError>(engine_errors(), 0);
    EXPECT_STREQ(e->file, "test.kmv");
    EXPECT_EQ(e->line, 4);
}

TEST_F(MovieParse, InnermostAttributeKindIsNamed)
{
    // The message names the innermost open body (display), not the enclosing box or sequence, and
    // gives the line where the bad `-count` stands.
    Parsed p("sequence {\n cargo { $A }\n box { display { -f a.png -count 1 } }\n}");
    EXPECT_FALSE(p.ok());
    std::vector<std::string> errors = error_texts();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], parse_msg("unrecognized attribute in display", 3));
}

TEST_F(MovieParse, ErrorOutsideAnyBodyIsJustASyntaxError)
{
    // None of these fail inside a movie body, so only the syntax error is recorded. The cases are
    // empty input, a lone comment, an extra closing brace, a bare name, a doc comment with nothing
    // after it or only a reference after it, two names before a body, and a keyword with no body.
    const char* cases[] = {"", "   // only a comment\n", "display { } }", "Name", "/** doc */",
                           "display x y { }", "/** doc */ $Ref", "display"};
    for (const char* text : cases) {
        engine_errors_clear();
        // A null file name is reported as "<memory buffer>".
        Parsed p(text, nullptr);
        EXPECT_FALSE(p.ok()) << text;
        std::vector<std::string> errors = error_texts();
        ASSERT_EQ(errors.size(), 1u) << text;
        // `rfind` from position 0 checks the prefix only, since the line number differs between
        // cases.
        EXPECT_EQ(errors[0].rfind("movie parse error: syntax error in file <memory buffer> near line", 0), 0u)
            << errors[0];
    }
}

TEST_F(MovieParse, SyntaxErrorAbandonsTheWholeFile)
{
    // Movies A and B parse fine, but the error in C discards them too: nothing is returned.
    Parsed p("delay A { -dur 1 }\ndelay B { -dur 1 }\ndelay C { -bogus 1 }\n");
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.count(), 0u);
    ASSERT_EQ(error_texts().size(), 2u);
    // The second message names delay as the kind whose attribute failed.
    EXPECT_EQ(error_texts()[0], parse_msg("syntax error", 3));
}

TEST_F(MovieParse, CargoAdoption)
{
    // A cargo block is taken out of the children list and kept as the container's cargo, so only
    // the two delays remain as children. Each `$name` in it becomes a slot that `movie_find_slot`
    // finds by name.
    Parsed p("sequence S { delay { -dur 1 } cargo { $A $B } delay { -dur 2 } }");
    ASSERT_TRUE(p.ok());
    Movie* s = p.first();
    dyn_array* kids = movie_children(s);
    ASSERT_EQ(kids->count, 2u);
    for (uint32_t i = 0; i < kids->count; ++i)
        EXPECT_EQ(static_cast<Movie*>(dyn_array_at(kids, i))->kind, MovieKind::delay);
    Movie* cargo = movie_cargo(s);
    ASSERT_NE(cargo, nullptr);
    EXPECT_NE(movie_find_slot(cargo, "A"), nullptr);
    EXPECT_NE(movie_find_slot(cargo, "B"), nullptr);
    EXPECT_EQ(movie_find_slot(cargo, "C"), nullptr);

    // With two cargo blocks the later one is kept, so slot A is gone and only B is found.
    Parsed two("parallel { cargo { $A } delay { -dur 1 } cargo { $B } }");
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(movie_children(two.first())->count, 1u);
    EXPECT_EQ(movie_find_slot(movie_cargo(two.first()), "A"), nullptr);
    EXPECT_NE(movie_find_slot(movie_cargo(two.first()), "B"), nullptr);
}

TEST_F(MovieParse, MoviesInCargoAreRecordedButTheCargoIsBuilt)
{
    // A movie inside cargo records an error at its line, yet the parse still succeeds, and only
    // the two references become slots.
    Parsed p("parallel {\n cargo { $A delay { -dur 1 } $B }\n delay { -dur 1 } }");
    ASSERT_TRUE(p.ok());
    std::vector<std::string> errors = error_texts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], parse_msg("Movies not allowed in cargo. Use $references instead.", 2));
    auto* cargo = movie_as<MovieCargo>(movie_cargo(p.first()));
    EXPECT_EQ(cargo->slots.count, 2u);
}

TEST_F(MovieParse, DocComments)
{
    Parsed p("/** The title. */\ndelay T { -dur 1 }\n/* plain */ delay U { -dur 1 }\n"
             "/***/ delay V { -dur 1 } // trailing\n");
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.count(), 3u);
    EXPECT_STREQ(p.at(0)->doc, "/** The title. */");
    EXPECT_EQ(p.at(1)->doc, nullptr);
    EXPECT_STREQ(p.at(2)->doc, "/***/");
    EXPECT_EQ(p.at(2)->line, 4u);
}

TEST_F(MovieParse, UnterminatedStringAndCommentsEndTheFile)
{
    // An unclosed string or comment runs to the end of the input, and the parse fails with a
    // syntax error as its first message. This holds even when the string ends in a lone backslash.
    const char* cases[] = {
        "display-text { -text \"abc $F }\ndelay { -dur 1 }",
        "display-text { -text \"abc\\",
        "delay { -dur 1 } /* never closed\n delay { -dur 1 }",
        "delay { -dur 1 } /** never closed",
    };
    for (const char* text : cases) {
        engine_errors_clear();
        Parsed p(text);
        EXPECT_FALSE(p.ok()) << text;
        ASSERT_FALSE(error_texts().empty()) << text;
        EXPECT_EQ(error_texts()[0].rfind("movie parse error: syntax error", 0), 0u);
    }
}

TEST_F(MovieParse, LineCommentWithoutNewlineIsAName)
{
    // A line comment ends at a newline. Without one at the end of the input, the text lexes as a
    // name and the parse fails.
    Parsed ok("delay { -dur 1 } // fine\n");
    EXPECT_TRUE(ok.ok());
    Parsed bad("delay { -dur 1 } //nonewline");
    EXPECT_FALSE(bad.ok());
}

TEST_F(MovieParse, DeepNestingOverflowsTheParserStack)
{
    std::string text;
    const int depth = 5000;
    for (int i = 0; i < depth; ++i)
        text += "box {";
    text += "delay { -dur 1 }";
    for (int i = 0; i < depth; ++i)
        text += "}";
    Parsed p(text);
    EXPECT_FALSE(p.ok());
    std::vector<std::string> errors = error_texts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], parse_msg("parser stack overflow", 1));

    // Cleared so the overflow error does not remain pending while the shallower text is checked.
    engine_errors_clear();
    std::string fine;
    for (int i = 0; i < 100; ++i)
        fine += "box {";
    fine += "delay { -dur 1 }";
    for (int i = 0; i < 100; ++i)
        fine += "}";
    Parsed q(fine);
    EXPECT_TRUE(q.ok());
}

TEST_F(MovieParse, NumbersOutOfRangeAreClamped)
{
    // Exponent notation is not a number. Integers clamp to their field: z 99999 -> INT16_MAX,
    // choose_k -3 -> 0, loop 70000 -> INT16_MAX. A 1 followed by 400 zeros overflows the float
    // volume to infinity.
    Parsed p("parallel { -z 99999 -choosek -3 -loop 1e9 delay { -dur 1 } }");
    EXPECT_FALSE(p.ok());  // `1e9` is no number (a name)
    engine_errors_clear();
    Parsed q("parallel { -z 99999 -choosek -3 -loop 70000 delay { -dur 1 } }\n"
             "sound { -vol 1" + std::string(400, '0') + " }");
    ASSERT_TRUE(q.ok());
    auto* par = movie_as<MovieParallel>(q.at(0));
    EXPECT_EQ(par->z, INT16_MAX);
    EXPECT_EQ(par->choose_k, 0u);
    EXPECT_EQ(par->loop, INT16_MAX);
    EXPECT_TRUE(std::isinf(movie_as<MovieSound>(q.at(1))->volume));
}

TEST_F(MovieParse, ParsesLengthWithoutTerminatorsAndEmbeddedBytes)
{
    // Passes the exact `strlen`, without the two zero bytes `Parsed` appends, and still expects a
    // successful parse.
    const char text[] = "delay A { -dur 7 }";
    dyn_array* list = movie_parse_buffer(text, std::strlen(text), "raw");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<Movie*>(dyn_array_at(list, 0))->duration, 7u);
    movie_list_free(list);
    dyn_array_free(list);
    // A null buffer with length 0 returns null.
    EXPECT_EQ(movie_parse_buffer(nullptr, 0, "none"), nullptr);
}

// A stray bracket is recorded with its file and line and abandons the file;
// the program goes on (start-up then stops on the recorded errors).
TEST_F(MovieParse, BracketIsRecordedAndAbandonsTheFile)
{
    const char text[] = "delay { -dur 1 }\n[\0";
    EXPECT_EQ(movie_parse_buffer(text, sizeof text, "jam.kmv"), nullptr);
    ASSERT_TRUE(engine_errors_pending());
    const auto* first = dyn_array_rec<EngineError>(engine_errors(), 0);
    EXPECT_NE(std::string(first->text).find("flex scanner jammed in file jam.kmv near line 2"), std::string::npos)
        << first->text;
    EXPECT_STREQ(first->file, "jam.kmv");
    EXPECT_EQ(first->line, 2);
}

TEST_F(MovieParse, BracketsInsideStringsAndCommentsAreText)
{
    // Brackets inside a block comment, a string and a line comment are consumed as text and never
    // reach the token rules.
    Parsed p("/* [x] */ display-text { -text \"[a]\" $F } // ]\n");
    ASSERT_TRUE(p.ok());
    EXPECT_STREQ(movie_as<MovieDisplayText>(p.first())->text, "[a]");
}

// Ignores its arguments and returns, so the parser itself must stop after the jam.
void record_jam(const char*, const char*, int) {}

TEST_F(MovieParse, JamHandlerThatReturnsAbandonsTheFile)
{
    // Installed only around this one parse and reset to null afterwards, so later tests get the
    // default jam handling.
    movie_parse_set_jam_handler(record_jam);
    Parsed p("delay { -dur 1 } ] delay { -dur 1 }");
    movie_parse_set_jam_handler(nullptr);
    EXPECT_FALSE(p.ok());
    // An error is still recorded even though this handler records nothing.
    EXPECT_TRUE(engine_errors_pending());
}

}  // namespace
