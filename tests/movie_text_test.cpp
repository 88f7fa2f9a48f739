#include "movie_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "pool.h"
#include "test_support.h"
#include "text.h"

namespace {

constexpr float GW = 8.0f;   // glyph width of the test sets
constexpr float LH = 14.0f;  // line height of the test sets

// A glyph as laid out: its character code and place.
struct Placed {
    char code;
    float x, y;
};

// A glyph-set template with one delay glyph (glyph_code = the character)
// for every character of `chars`.
Movie* make_set(const std::string& chars, uint32_t flags = 0)
{
    Movie* set = movie_new(MovieKind::glyph_set);
    auto* gs = movie_as<MovieGlyphSet>(set);
    gs->glyph_flags = flags;
    gs->glyph_width = GW;
    gs->line_height = LH;
    for (char c : chars) {
        Movie* g = movie_new(MovieKind::delay);
        g->glyph_code = static_cast<unsigned char>(c);
        dyn_array_at(&gs->glyphs, static_cast<unsigned char>(c)) = g;
    }
    return set;
}

Movie* make_text(Movie* set, float w, float h, uint32_t flags)
{
    Movie* m = movie_new(MovieKind::display_text);
    m->flags |= MOVIE_INSTANCE;
    auto* t = movie_as<MovieDisplayText>(m);
    t->glyph_set = set;
    t->rect = {w, h};
    t->text_flags = flags;
    return m;
}

std::vector<Placed> layout_of(Movie* m)
{
    std::vector<Placed> out;
    const auto* t = movie_as<MovieDisplayText>(m);
    for (uint32_t i = 0; i < t->laid_out.count; ++i) {
        const auto* g = static_cast<const Movie*>(dyn_array_at(&t->laid_out, i));
        out.push_back({static_cast<char>(g->glyph_code), g->pos0.x, g->pos0.y});
    }
    return out;
}

void expect_layout(Movie* m, const std::vector<Placed>& want, const std::string& what)
{
    const std::vector<Placed> got = layout_of(m);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].code, want[i].code) << what << " glyph " << i;
        EXPECT_NEAR(got[i].x, want[i].x, 0.001) << what << " glyph " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 0.001) << what << " glyph " << i;
    }
}

SDL_Event key_event(int unicode, SDLKey sym = SDLK_UNKNOWN, int mod = KMOD_NONE)
{
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.unicode = static_cast<Uint16>(unicode);
    ev.key.keysym.sym = sym == SDLK_UNKNOWN ? static_cast<SDLKey>(unicode) : sym;
    ev.key.keysym.mod = static_cast<SDLMod>(mod);
    return ev;
}

const char* text_of(Movie* m) { return movie_as<MovieDisplayText>(m)->text; }

class MovieTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        movie_player_reset();
        draw_lists_clear();
        set = make_set("abcdefghijklmnopqrstuvwxyzAB0123456789");
    }
    void TearDown() override
    {
        for (Movie* m : texts)
            movie_free(m);
        movie_free(set);
        movie_player_reset();
        draw_lists_clear();
    }
    Movie* text(float w, float h, uint32_t flags, const char* s)
    {
        Movie* m = make_text(set, w, h, flags);
        texts.push_back(m);
        display_text_set(m, s);
        return m;
    }
    Movie* set = nullptr;
    std::vector<Movie*> texts;
};

// Word wrap, long words, collapsed line breaks, missing glyphs ---------------------

struct LayoutCase {
    const char* name;
    const char* text;
    float width;
    uint32_t flags;
    std::vector<Placed> want;
};

TEST_F(MovieTextTest, LayoutTable)
{
    const LayoutCase cases[] = {
        // Two words on two lines, each line centred, the block centred.
        {"two words", "ab cd", 3 * GW, TEXT_WRAP, {{'a', -4, -7}, {'b', 4, -7}, {'c', -4, 7}, {'d', 4, 7}}},
        // A five-letter word in a three-glyph line: a, b, then cde.
        {"long word", "abcde", 3 * GW, TEXT_WRAP,
         {{'a', 0, -14}, {'b', 0, 0}, {'c', -8, 14}, {'d', 0, 14}, {'e', 8, 14}}},
        // Three line breaks in a row make one.
        {"newlines", "a\n\n\nb", 100, 0, {{'a', 0, -7}, {'b', 0, 7}}},
        // Blanks at a break do not start the new line.
        {"blank at break", "ab    cd", 3 * GW, TEXT_WRAP, {{'a', -4, -7}, {'b', 4, -7}, {'c', -4, 7}, {'d', 4, 7}}},
        // A character without a glyph leaves no gap.
        {"missing glyph", "a%c", 100, 0, {{'a', -4, 0}, {'c', 4, 0}}},
        // Without wrap one line holds everything; a space is a glyph width.
        {"no wrap", "ab cd", 3 * GW, 0, {{'a', -16, 0}, {'b', -8, 0}, {'c', 8, 0}, {'d', 16, 0}}},
        // A box narrower than a glyph does not wrap.
        {"narrow box", "ab", GW / 2, TEXT_WRAP, {{'a', -4, 0}, {'b', 4, 0}}},
        // Alignment of each line inside an 80 x 60 box.
        {"left", "ab", 80, TEXT_ALIGN_LEFT, {{'a', -36, 0}, {'b', -28, 0}}},
        {"right", "ab", 80, TEXT_ALIGN_RIGHT, {{'a', 28, 0}, {'b', 36, 0}}},
        {"top", "ab", 80, TEXT_VALIGN_TOP, {{'a', -4, -23}, {'b', 4, -23}}},
        {"bottom", "ab", 80, TEXT_VALIGN_BOTTOM, {{'a', -4, 23}, {'b', 4, 23}}},
        {"right lines", "abc d", 3 * GW, TEXT_WRAP | TEXT_ALIGN_RIGHT,
         {{'a', -8, -7}, {'b', 0, -7}, {'c', 8, -7}, {'d', 8, 7}}},
    };
    for (const LayoutCase& c : cases) {
        Movie* m = text(c.width, 60, c.flags, c.text);
        expect_layout(m, c.want, c.name);
    }
}

TEST_F(MovieTextTest, NothingToLayOut)
{
    Movie* empty = text(80, 60, 0, "");
    EXPECT_EQ(movie_as<MovieDisplayText>(empty)->laid_out.count, 0u);
    Movie* no_set = make_text(nullptr, 80, 60, 0);
    texts.push_back(no_set);
    display_text_set(no_set, "abc");
    EXPECT_STREQ(text_of(no_set), "abc");
    EXPECT_EQ(movie_as<MovieDisplayText>(no_set)->laid_out.count, 0u);
    // A glyph set reached through a reference is found.
    Movie* ref = movie_new_reference("Font", nullptr);
    movie_as<MovieReference>(ref)->target = set;
    Movie* through_ref = make_text(ref, 80, 60, 0);
    texts.push_back(through_ref);
    display_text_set(through_ref, "ab");
    EXPECT_EQ(layout_of(through_ref).size(), 2u);
    movie_as<MovieReference>(ref)->target = nullptr;
    movie_free(ref);
    display_text_set(nullptr, "ignored");  // null is accepted
}

TEST_F(MovieTextTest, GlyphMapping)
{
    Movie* upper = make_set("AB", GLYPH_FOLDCASE);
    Movie* both = make_set("Aa", GLYPH_FOLDCASE);
    Movie* gfx = make_set("", GLYPH_USEGFX | GLYPH_FOLDCASE);
    struct Case {
        Movie* set;
        int c, want;
    } cases[] = {
        {upper, 'a', 'A'}, {upper, 'b', 'B'}, {upper, 'c', 'c'},  // no glyph either way
        {upper, 'A', 'A'}, {both, 'a', 'a'},                      // own glyph wins
        {upper, '1', '1'}, {upper, 200, 0},   {upper, -5, 0},     // out of range -> 0
        {set, 'A', 'A'},   {set, 'C', 'C'},                       // no foldcase
        {gfx, 'q', 'q'},                                          // built-in font: as is
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyph_for(c.c, c.set), c.want) << c.c;

    // With foldcase and only capitals, lower-case text shows the capitals.
    Movie* m = make_text(upper, 100, 20, 0);
    display_text_set(m, "ab");
    expect_layout(m, {{'A', -4, 0}, {'B', 4, 0}}, "foldcase");
    movie_free(m);

    // The built-in font's glyph is one shared element carrying the code.
    Movie* g1 = glyph_element('x', gfx);
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(g1->glyph_code, static_cast<uint32_t>('x'));
    EXPECT_EQ(glyph_element('y', gfx), g1);
    EXPECT_EQ(g1->glyph_code, static_cast<uint32_t>('y'));
    EXPECT_EQ(glyph_element('c', upper), nullptr);

    movie_free(upper);
    movie_free(both);
    movie_free(gfx);
}

TEST_F(MovieTextTest, ReferenceGlyphIsBoxedWithItsCode)
{
    Movie* target = movie_new(MovieKind::delay);
    target->glyph_code = 'z';
    Movie* ref = movie_new_reference("Z", nullptr);
    movie_as<MovieReference>(ref)->target = target;
    movie_free(static_cast<Movie*>(dyn_array_at(&movie_as<MovieGlyphSet>(set)->glyphs, 'z')));
    dyn_array_at(&movie_as<MovieGlyphSet>(set)->glyphs, 'z') = ref;
    Movie* m = text(100, 20, 0, "zz");
    const auto* t = movie_as<MovieDisplayText>(m);
    ASSERT_EQ(t->laid_out.count, 2u);
    auto* g = static_cast<Movie*>(dyn_array_at(&t->laid_out, 1));
    EXPECT_EQ(g->kind, MovieKind::box);
    EXPECT_EQ(g->glyph_code, static_cast<uint32_t>('z'));
    EXPECT_NEAR(g->pos0.x, 4, 0.001);
    movie_as<MovieReference>(ref)->target = nullptr;  // the set frees the reference, the test its target
    movie_free(target);
}

// Setters ---------------------------------------------------------------------------

TEST_F(MovieTextTest, SettersFormatNumbersAndTimes)
{
    Movie* m = text(400, 20, 0, "");
    struct Case {
        void (*set)(Movie*);
        const char* want;
    } cases[] = {
        {[](Movie* t) { display_text_set_int(t, -42, nullptr); }, "-42"},
        {[](Movie* t) { display_text_set_int(t, 7, "%03d"); }, "007"},
        {[](Movie* t) { display_text_set_uint(t, 4000000000u, nullptr); }, "4000000000"},
        {[](Movie* t) { display_text_set_thousands(t, -1234567); }, "-1,234,567"},
        {[](Movie* t) { display_text_set_thousands_u(t, 1234567u); }, "1,234,567"},
        {[](Movie* t) { display_text_set_time(t, 3723000u); }, "01:02:03"},
        {[](Movie* t) { display_text_set_time(t, 59999u); }, "00:00:59"},
    };
    for (const Case& c : cases) {
        c.set(m);
        EXPECT_STREQ(text_of(m), c.want);
        EXPECT_EQ(movie_as<MovieDisplayText>(m)->text_len, std::strlen(c.want));
        EXPECT_EQ(movie_as<MovieDisplayText>(m)->cursor_pos, std::strlen(c.want));
    }
}

TEST_F(MovieTextTest, SameTextKeepsTheGlyphs)
{
    Movie* m = text(100, 20, 0, "abc");
    const auto* t = movie_as<MovieDisplayText>(m);
    void* first = dyn_array_at(&t->laid_out, 0);
    char copy[] = "abc";
    display_text_set(m, copy);
    EXPECT_EQ(dyn_array_at(&t->laid_out, 0), first);  // no new layout
    // The element's own string is re-measured and laid out again.
    t->text[1] = 0;
    display_text_set(m, t->text);
    EXPECT_EQ(t->text_len, 1u);
    EXPECT_EQ(t->laid_out.count, 1u);
}

TEST_F(MovieTextTest, AppendAndBackspace)
{
    Movie* m = text(100, 20, 0, "ab");
    const auto* t = movie_as<MovieDisplayText>(m);
    display_text_append_char(m, 'c');
    display_text_append_char(m, 0);
    display_text_append_char(m, -3);
    EXPECT_STREQ(text_of(m), "abc");
    EXPECT_EQ(t->text_len, 3u);
    EXPECT_EQ(t->cursor_pos, 3u);
    EXPECT_EQ(t->laid_out.count, 3u);
    display_text_backspace(m, 2);
    EXPECT_STREQ(text_of(m), "a");
    EXPECT_EQ(t->cursor_pos, 1u);
    display_text_backspace(m, 5);
    EXPECT_STREQ(text_of(m), "");
    EXPECT_EQ(t->text_len, 0u);
    EXPECT_EQ(t->cursor_pos, 0u);
    EXPECT_EQ(t->laid_out.count, 0u);
    display_text_backspace(m, 1);  // an empty text stays empty
    EXPECT_STREQ(text_of(m), "");
}

TEST_F(MovieTextTest, CursorPlacement)
{
    struct Case {
        const char* text;
        uint32_t flags;
        uint32_t cursor_pos;  // set after the text; UINT32_MAX keeps the setter's (the end)
        float x, y;
    } cases[] = {
        {"ab", 0, UINT32_MAX, 12, 0},                // after the last glyph
        {"ab  ", 0, UINT32_MAX, 28, 0},              // and after the blanks typed after it
        {"ab", 0, 0, -4, 0},                         // on glyph 0
        {"", TEXT_ALIGN_LEFT | TEXT_VALIGN_TOP, UINT32_MAX, -36, -23},
        {"", TEXT_ALIGN_RIGHT | TEXT_VALIGN_BOTTOM, UINT32_MAX, 36, 23},
        {"", 0, UINT32_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        Movie* m = make_text(set, 80, 60, c.flags | TEXT_EDITABLE);
        texts.push_back(m);
        auto* t = movie_as<MovieDisplayText>(m);
        t->cursor = movie_new_delay(0);
        display_text_set(m, c.text);
        display_text_layout(m);  // "" equals the unset text: lay out explicitly
        if (c.cursor_pos != UINT32_MAX) {
            t->cursor_pos = c.cursor_pos;
            display_text_relayout(m);
        }
        EXPECT_NEAR(t->cursor->pos0.x, c.x, 0.001) << c.text << " " << c.flags;
        EXPECT_NEAR(t->cursor->pos0.y, c.y, 0.001) << c.text << " " << c.flags;
        EXPECT_NEAR(t->cursor->pos.x, c.x, 0.001);
    }
}

// Playing: reveal and drawing ---------------------------------------------------------

TEST_F(MovieTextTest, TypewriterRevealCount)
{
    Movie* m = text(400, 20, 0, "abcdefghij");
    auto* t = movie_as<MovieDisplayText>(m);
    t->glyphs_per_second = 10;
    MovieClock clock{};
    clock.now = 1000;
    movie_start(m, &clock);
    EXPECT_EQ(t->shown, 0u);
    struct Step {
        uint32_t now, shown;
    } steps[] = {{1000, 0}, {1049, 0}, {1050, 1}, {1250, 3}, {1949, 9}, {5000, 40}};
    for (const Step& s : steps) {
        clock.now = s.now;
        movie_update(m, &clock);
        EXPECT_EQ(t->shown, s.shown) << "at " << s.now;
    }
    // Without a speed everything shows at once.
    t->glyphs_per_second = 0;
    movie_start(m, &clock);
    EXPECT_EQ(t->shown, TEXT_SHOW_ALL);
}

TEST_F(MovieTextTest, BuiltInFontDrawsRevealedGlyphsAtTheirPlace)
{
    Movie* gfx = make_set("", GLYPH_USEGFX);
    movie_as<MovieGlyphSet>(gfx)->color = 0x11223344;
    Movie* m = make_text(gfx, 400, 20, 0);
    texts.push_back(m);
    m->pos0 = {400, 300};
    m->z = 5;
    display_text_set(m, "Hi!");
    auto* t = movie_as<MovieDisplayText>(m);
    t->glyphs_per_second = 10;
    MovieClock clock{};
    clock.now = 100;
    movie_start(m, &clock);
    clock.now = 300;  // two glyphs revealed
    movie_update(m, &clock);
    ASSERT_EQ(t->shown, 2u);
    draw_lists_clear();
    movie_draw(m, screen);
    ASSERT_EQ(draw_list.count, 2u);
    const char want[] = {'H', 'i'};
    for (uint32_t i = 0; i < 2; ++i) {
        const DrawRecord* r = dyn_array_rec<DrawRecord>(&draw_list, i);
        EXPECT_EQ(r->kind, DRAW_CHAR);
        EXPECT_EQ(r->ch, static_cast<uint8_t>(want[i]));
        EXPECT_EQ(r->color, 0x11223344u);
        EXPECT_EQ(r->depth, 5);
        // Glyphs at -8 and 0 around x 400; draw_char centres the 8 x 8 cell.
        EXPECT_NEAR(r->x, 400 - 8 + 8.0f * i - 4, 0.001);
        EXPECT_NEAR(r->y, 300 - 4, 0.001);
    }

    // On a display twice the virtual size the characters keep their place.
    SDL_Surface* big = SDL_CreateRGBSurface(SDL_SWSURFACE, 1600, 1200, 16, 0, 0, 0, 0);
    ASSERT_NE(big, nullptr);
    SDL_Surface* old_pixels = screen->pixels;
    screen->pixels = big;
    draw_lists_clear();
    movie_draw(m, screen);
    screen->pixels = old_pixels;
    SDL_FreeSurface(big);
    ASSERT_EQ(draw_list.count, 2u);
    EXPECT_NEAR(dyn_array_rec<DrawRecord>(&draw_list, 0)->x, 2 * (400 - 8) - 4, 0.001);
    EXPECT_NEAR(dyn_array_rec<DrawRecord>(&draw_list, 1)->y, 2 * 300 - 4, 0.001);
    movie_free(m);
    texts.pop_back();
    movie_free(gfx);
}

TEST_F(MovieTextTest, GlyphMoviesDrawAsMovies)
{
    // Glyphs that are filled rectangles queue one rectangle each.
    Movie* rects = movie_new(MovieKind::glyph_set);
    for (char c : std::string("ab"))
        dyn_array_at(&movie_as<MovieGlyphSet>(rects)->glyphs, static_cast<unsigned char>(c)) =
            movie_new_fill_rect(0, 0, 4, 4, 0xFF0000FF);
    Movie* m = make_text(rects, 400, 20, 0);
    texts.push_back(m);
    display_text_set(m, "abba");
    MovieClock clock{};
    clock.now = 10;
    movie_start(m, &clock);
    draw_lists_clear();
    movie_draw(m, screen);
    EXPECT_EQ(draw_list.count, 4u);
    movie_free(m);
    texts.pop_back();
    movie_free(rects);
}

// Keyboard editing ---------------------------------------------------------------------

TEST_F(MovieTextTest, KeyboardEditing)
{
    Movie* m = text(400, 20, TEXT_EDITABLE, "");
    auto* t = movie_as<MovieDisplayText>(m);
    t->max_len = 4;
    struct Step {
        SDL_Event ev;
        bool handled;
        const char* text;
    } steps[] = {
        {key_event('a'), true, "a"},
        {key_event('B'), true, "aB"},
        {key_event(0, SDLK_LSHIFT), false, "aB"},          // no character
        {key_event(200), false, "aB"},                      // outside 7-bit
        {key_event('\r', SDLK_RETURN), false, "aB"},        // a key, not text
        {key_event(8, SDLK_BACKSPACE), true, "a"},
        {key_event('c'), true, "ac"},
        {key_event('d'), true, "acd"},
        {key_event('e'), true, "acde"},
        {key_event('f'), false, "acde"},                    // full: not handled
        {key_event(127, SDLK_DELETE), true, "acd"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(display_text_key(&s.ev, m), s.handled) << s.text;
        EXPECT_STREQ(text_of(m), s.text);
        EXPECT_EQ(t->text_len, std::strlen(s.text));
    }
    EXPECT_EQ(t->laid_out.count, 3u);
    EXPECT_EQ(t->cursor_pos, 3u);

    SDL_Event up = key_event('x');
    up.type = SDL_KEYUP;
    EXPECT_FALSE(display_text_key(&up, m));
    EXPECT_FALSE(display_text_key(nullptr, m));
}

TEST_F(MovieTextTest, CaseRulesAndAllowedCharacters)
{
    Movie* m = text(400, 20, TEXT_EDITABLE | TEXT_UPPERCASE, "");
    auto* t = movie_as<MovieDisplayText>(m);
    t->allowed = text_dup("ABC123");
    for (int c : {'a', 'z', '1', 'C', '9'}) {
        SDL_Event ev = key_event(c);
        display_text_key(&ev, m);
    }
    EXPECT_STREQ(text_of(m), "A1C");
    t->text_flags = TEXT_EDITABLE | TEXT_LOWERCASE | TEXT_UPPERCASE;  // lower-casing wins
    pool_free(t->allowed);
    t->allowed = nullptr;
    SDL_Event ev = key_event('Q');
    EXPECT_TRUE(display_text_key(&ev, m));
    EXPECT_STREQ(text_of(m), "A1Cq");
}

// Ctrl+V pastes the clipboard, read through a stand-in clipboard tool.
TEST_F(MovieTextTest, PasteFromClipboard)
{
    const std::string dir = test_temp_dir("movie_text_paste");
    ASSERT_TRUE(test_write_file(dir + "/xclip", "#!/bin/sh\nprintf 'ab\\tCd e9xyz'\n"));
    ASSERT_EQ(chmod((dir + "/xclip").c_str(), 0755), 0);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string old_wayland = wayland ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    setenv("PATH", dir.c_str(), 1);

    Movie* m = text(400, 20, TEXT_EDITABLE | TEXT_LOWERCASE, "x");
    auto* t = movie_as<MovieDisplayText>(m);
    t->allowed = text_dup("abcdexyz9");
    t->max_len = 7;
    SDL_Event paste = key_event(22, SDLK_v, KMOD_LCTRL);
    EXPECT_TRUE(display_text_key(&paste, m));
    // The tab and the space are dropped, C is lower-cased, the length stops at 7.
    EXPECT_STREQ(text_of(m), "xabcde9");
    EXPECT_EQ(t->text_len, 7u);
    EXPECT_EQ(t->laid_out.count, 7u);

    setenv("PATH", old_path.c_str(), 1);
    if (wayland)
        setenv("WAYLAND_DISPLAY", old_wayland.c_str(), 1);
}


// A proportional glyph set advances each glyph by its own width plus the
// set's spacing (and the kerning of its pair); a fixed set advances every
// glyph by one step.  Glyphs here are rectangles 14 (W), 4 (i) and 4 (l)
// wide.
TEST(MovieTextScriptTest, ProportionalSetsAdvanceByEachGlyphsWidth)
{
    std::string script =
        "fill-rect Wide { -rect (14, 10) }\n"
        "fill-rect Narrow { -rect (4, 10) }\n"
        "glyph-set Fixed { -glyphwidth 10 -lineheight 20 -ascii-W $Wide -ascii-i $Narrow -ascii-l $Narrow }\n"
        "glyph-set Proportional { -proportional true -spacing 2 -glyphwidth 5 -lineheight 20\n"
        "  -ascii-W $Wide -ascii-i $Narrow -ascii-l $Narrow }\n"
        "glyph-set Kerned { -proportional true -spacing 2 -glyphwidth 5 -lineheight 20 -kern \"WW\" -3\n"
        "  -kern \"Wi\" -1.5 -ascii-W $Wide -ascii-i $Narrow -ascii-l $Narrow }\n"
        "display-text Fixed_Text { -text \"\" -rect (200, 40) $Fixed }\n"
        "display-text Proportional_Text { -text \"\" -rect (200, 40) $Proportional }\n"
        "display-text Kerned_Text { -text \"\" -rect (200, 40) $Kerned }\n"
        "display-text Wrapped_Text { -text \"\" -rect (40, 80) -wrap true -alignleft true $Proportional }\n";
    script.push_back('\0');
    script.push_back('\0');
    movie_player_reset();
    dyn_array* parsed = movie_parse_buffer(script.data(), script.size(), "proportional.kmv");
    ASSERT_NE(parsed, nullptr);
    movie_library_add(parsed);
    movie_index_names();
    ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
    ASSERT_FALSE(engine_errors_pending());

    // The distance from the centre of the first glyph to that of the last.
    auto span = [](const char* name, const char* text) {
        Movie* m = movie_instance(movie_lookup(name));
        display_text_set(m, text);
        const std::vector<Placed> placed = layout_of(m);
        const float s = placed.empty() ? -1 : placed.back().x - placed.front().x;
        movie_free(m);
        return s;
    };
    struct Case {
        const char* set;
        const char* text;
        float span;
    };
    const Case cases[] = {
        {"Fixed_Text", "Wil", 20},  {"Fixed_Text", "WWW", 20},
        // W 16, i 6, l 6 wide with the spacing: centres 8, 19, 25.
        {"Proportional_Text", "Wil", 17},  {"Proportional_Text", "WWW", 32},
        {"Proportional_Text", "W W", 16 + 5},
        {"Kerned_Text", "WWW", 32 - 6},  {"Kerned_Text", "Wil", 17 - 1.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(span(c.set, c.text), c.span, 0.001) << c.set << " \"" << c.text << "\"";
    EXPECT_LT(span("Proportional_Text", "Wil"), span("Proportional_Text", "WWW"));
    EXPECT_FLOAT_EQ(span("Fixed_Text", "Wil"), span("Fixed_Text", "WWW"));

    // Lines fill by width: "Wi" (22) fits a 40 wide line, "Wi WW" does not.
    Movie* wrapped = movie_instance(movie_lookup("Wrapped_Text"));
    display_text_set(wrapped, "Wi WW");
    expect_layout(wrapped, {{0, -12, -10}, {0, -1, -10}, {0, -12, 10}, {0, 4, 10}}, "wrapped");
    movie_free(wrapped);

    movie_player_reset();
    movie_monad_cache_clear();
    movie_library_reset();
    engine_errors_clear();
}

// In a proportional set the cursor stands in a blank-wide slot (the set's
// glyph width, 5 here) that begins where the next letter goes: the end of
// the last glyph's box (and of the blanks after it), or the left edge of
// the glyph it is on.  Glyphs are rectangles 14 (W) and 4 (i) wide.
TEST(MovieTextScriptTest, ProportionalCursorStandsInTheNextLettersSlot)
{
    std::string script =
        "fill-rect Wide { -rect (14, 10) }\n"
        "fill-rect Narrow { -rect (4, 10) }\n"
        "glyph-set Proportional { -proportional true -spacing 2 -glyphwidth 5 -lineheight 20\n"
        "  -ascii-W $Wide -ascii-i $Narrow }\n"
        "display-text Input { -text \"\" -rect (200, 40) -editable true -cursor fill-rect { -rect (2, 10) }"
        " $Proportional }\n";
    script.push_back('\0');
    script.push_back('\0');
    movie_player_reset();
    dyn_array* parsed = movie_parse_buffer(script.data(), script.size(), "cursor.kmv");
    ASSERT_NE(parsed, nullptr);
    movie_library_add(parsed);
    movie_index_names();
    ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
    ASSERT_FALSE(engine_errors_pending());

    struct Case {
        const char* text;
        uint32_t cursor_pos;  // UINT32_MAX keeps the setter's (the end)
        float x;
    } cases[] = {
        // "Wi" centred: boxes 16 and 6 wide, W from -11 to 5, i from 5 to 11.
        {"Wi", UINT32_MAX, 11 + 2.5f},
        {"Wi ", UINT32_MAX, 11 + 5 + 2.5f},
        {"Wi", 1, 5 + 2.5f},
        {"Wi", 0, -11 + 2.5f},
        // A single wide letter: from -8 to 8.
        {"W", UINT32_MAX, 8 + 2.5f},
    };
    for (const Case& c : cases) {
        Movie* m = movie_instance(movie_lookup("Input"));
        display_text_set(m, c.text);
        auto* t = movie_as<MovieDisplayText>(m);
        if (c.cursor_pos != UINT32_MAX) {
            t->cursor_pos = c.cursor_pos;
            display_text_relayout(m);
        }
        ASSERT_NE(t->cursor, nullptr);
        EXPECT_NEAR(t->cursor->pos0.x, c.x, 0.001) << "\"" << c.text << "\" at " << c.cursor_pos;
        EXPECT_NEAR(t->cursor->pos0.y, 0, 0.001) << c.text;
        movie_free(m);
    }

    movie_player_reset();
    movie_monad_cache_clear();
    movie_library_reset();
    engine_errors_clear();
}

// From script to screen: a monad text slot over a glyph set of references,
// parsed, linked and played.
TEST(MovieTextScriptTest, ScriptedTextSlot)
{
    std::string script =
        "fill-rect Glyph-A { -rect (6, 6) -color #ff0000 }\n"
        "fill-rect Glyph-B { -rect (6, 6) -color #00ff00 }\n"
        "glyph-set Font { -glyphwidth 10 -lineheight 20 -foldcase true -ascii-A $Glyph-A -ascii-B $Glyph-B }\n"
        "display-text %Name { -monad true -text \"ab ba\" -rect (100, 50) -editable true -alignleft true\n"
        "  -cursor fill-rect { -rect (2, 10) } $Font }\n";
    script.push_back('\0');
    script.push_back('\0');
    movie_player_reset();
    dyn_array* parsed = movie_parse_buffer(script.data(), script.size(), "text.kmv");
    ASSERT_NE(parsed, nullptr);
    movie_library_add(parsed);
    movie_index_names();
    ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
    ASSERT_FALSE(engine_errors_pending());

    Movie* m = movie_instance(movie_lookup("%Name"));
    EXPECT_EQ(movie_instance(movie_lookup("%Name")), m);  // the game and the screen share it
    MovieClock clock{};
    clock.now = 50;
    movie_start(m, &clock);
    // Lower-case letters show the capitals' glyphs (foldcase), left-aligned.
    expect_layout(m, {{0, -45, 0}, {0, -35, 0}, {0, -15, 0}, {0, -5, 0}}, "script");
    const auto* t = movie_as<MovieDisplayText>(m);
    EXPECT_NEAR(t->cursor->pos0.x, 5, 0.001);
    draw_lists_clear();
    movie_draw(m, screen);
    ASSERT_EQ(draw_list.count, 5u);  // four glyphs and the cursor
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 0)->color, 0xFF0000FFu);
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 1)->color, 0x00FF00FFu);

    SDL_Event ev = key_event('b');
    EXPECT_TRUE(display_text_key(&ev, m));
    EXPECT_STREQ(text_of(m), "ab bab");
    EXPECT_EQ(t->laid_out.count, 5u);
    EXPECT_NEAR(t->cursor->pos0.x, 15, 0.001);

    draw_lists_clear();
    movie_player_reset();
    movie_monad_cache_clear();
    movie_library_reset();
    engine_errors_clear();
}

}  // namespace
