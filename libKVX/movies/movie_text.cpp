#include "movie_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "geom.h"
#include "input.h"
#include "kvx_movie_play.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "platform.h"
#include "pool.h"
#include "text.h"

namespace {

// The one element that stands for every glyph of a built-in-font set; its
// glyph_code is rewritten on every lookup.  Lives for the whole run.
Movie* gfx_glyph = nullptr;

MovieDisplayText* as_text(Movie* m) { return movie_as<MovieDisplayText>(m); }

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_break(char c) { return c == '\n'; }

int other_case(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c - 'A' + 'a'; }

Movie* glyph_slot(const MovieGlyphSet* gs, int c)
{
    if (c < 0 || static_cast<uint32_t>(c) >= gs->glyphs.count)
        return nullptr;
    return static_cast<Movie*>(dyn_array_at(&gs->glyphs, static_cast<uint32_t>(c)));
}

// The glyph movie that character c of the text shows, or null.
Movie* glyph_for_char(char c, Movie* set)
{
    const int code = static_cast<unsigned char>(c);
    return movie_follow(glyph_element(glyph_for(code, set), set));
}

// Moves a laid-out element by (dx, dy): its start and current position.
void move_by(Movie* g, float dx, float dy)
{
    g->pos0.x += dx;
    g->pos0.y += dy;
    g->pos.x += dx;
    g->pos.y += dy;
}

void place_at(Movie* g, float x, float y)
{
    g->pos0 = {x, y};
    g->pos = {x, y};
}

Movie* laid_out_at(const MovieDisplayText* t, uint32_t i) { return static_cast<Movie*>(dyn_array_at(&t->laid_out, i)); }

void free_laid_out(MovieDisplayText* t)
{
    for (uint32_t i = 0; i < t->laid_out.count; ++i)
        movie_free(laid_out_at(t, i));
    dyn_array_reset(&t->laid_out);
}

// An instance of glyph e at (x, y) of the layout, appended to laid_out.
void add_glyph(MovieDisplayText* t, Movie* e, float x, float y)
{
    Movie* g;
    if (e->kind == MovieKind::reference) {
        Movie* target = movie_follow(e);
        g = movie_new_box(1, movie_instance(target));
        g->glyph_code = target->glyph_code;
    } else {
        g = movie_instance(e);
    }
    move_by(g, x, y);
    dyn_array_push(&t->laid_out, g);
}

// Number of glyphs of the word that starts at text[k]: the characters up to
// the next blank or line break that have a glyph.
uint32_t word_glyphs(const char* text, uint32_t k, uint32_t n, Movie* set)
{
    uint32_t count = 0;
    for (; k < n && !is_blank(text[k]) && !is_line_break(text[k]); ++k)
        if (glyph_for_char(text[k], set))
            ++count;
    return count;
}

bool is_proportional(const Movie* set) { return movie_as<MovieGlyphSet>(set)->glyph_flags & GLYPH_PROPORTIONAL; }

// The width of a glyph's box in a proportional set: its own width (the
// widest image it shows, in virtual units, or the width of its rectangle)
// plus the set's spacing; the set's glyph_width while nothing is loaded to
// measure.  Works on a glyph of the set and on its laid-out instances.
float glyph_box(Movie* glyph, const MovieGlyphSet* gs)
{
    float own = 0;
    Movie* e = movie_follow(glyph);
    if (auto* d = movie_if<MovieDisplay>(e ? movie_find_by_kind(e, MovieKind::display) : nullptr);
        d && d->surface && d->surface->pixels) {
        own = screen_to_virtual(static_cast<float>(d->surface->pixels->w), 0.0f).x;
    } else if (auto* r = movie_if<MovieFillRect>(e ? movie_find_by_kind(e, MovieKind::fill_rect) : nullptr)) {
        own = r->rect.x;
    }
    if (own <= 0)
        return gs->glyph_width;
    return std::max(own + gs->spacing, 0.0f);
}

// The kerning of the pair (a, b) in the set; 0 when it has none.
float kern_of(const MovieGlyphSet* gs, char a, char b)
{
    const auto left = static_cast<uint8_t>(a), right = static_cast<uint8_t>(b);
    uint32_t lo = 0, hi = gs->kerning.count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const GlyphKern* k = dyn_array_rec<GlyphKern>(&gs->kerning, mid);
        if (k->left < left || (k->left == left && k->right < right))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < gs->kerning.count) {
        const GlyphKern* k = dyn_array_rec<GlyphKern>(&gs->kerning, lo);
        if (k->left == left && k->right == right)
            return k->dx;
    }
    return 0;
}

// Half the width a laid-out glyph takes on its line (alignment and the
// cursor measure lines from the edges of their first and last glyphs).
float half_box(const MovieDisplayText* t, uint32_t i, Movie* set)
{
    const auto* gs = movie_as<MovieGlyphSet>(set);
    if (!is_proportional(set))
        return gs->glyph_width / 2;
    return glyph_box(static_cast<Movie*>(dyn_array_at(&t->laid_out, i)), gs) / 2;
}

// Places the glyphs of a proportional set: each glyph's box follows the
// last (with the pair's kerning between them), blanks advance by the set's
// glyph_width, and a word that does not fit on the line starts the next
// one; a word wider than the whole line is broken where it runs out.
void place_proportional(MovieDisplayText* t, Movie* set)
{
    const auto* gs = movie_as<MovieGlyphSet>(set);
    const float lh = gs->line_height;
    const bool wrap = (t->text_flags & TEXT_WRAP) && t->rect.x > 0;
    const float max_w = wrap ? t->rect.x : 1e30f;
    const char* text = t->text;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(t->text_len, std::strlen(text)));
    float x = 0, y = 0;
    auto new_line = [&] {
        y += lh;
        x = 0;
    };
    // Width of the word starting at k, and where it ends.
    auto word_width = [&](uint32_t k, uint32_t* end) {
        float w = 0;
        char prev = 0;
        for (; k < n && !is_blank(text[k]) && !is_line_break(text[k]); ++k) {
            if (Movie* e = glyph_for_char(text[k], set)) {
                w += glyph_box(e, gs) + (prev ? kern_of(gs, prev, text[k]) : 0);
                prev = text[k];
            }
        }
        *end = k;
        return w;
    };
    for (uint32_t k = 0; k < n;) {
        const char c = text[k];
        if (is_line_break(c)) {
            new_line();
            for (++k; k < n && (is_blank(text[k]) || is_line_break(text[k])); ++k) {
            }
            continue;
        }
        if (is_blank(c)) {
            x += gs->glyph_width;
            ++k;
            continue;
        }
        uint32_t end = k;
        const float w = word_width(k, &end);
        if (x > 0 && x + w > max_w)
            new_line();
        char prev = 0;
        for (; k < end; ++k) {
            Movie* e = glyph_element(glyph_for(static_cast<unsigned char>(text[k]), set), set);
            if (!e || !movie_follow(e))
                continue;
            const float box = glyph_box(e, gs);
            x += prev ? kern_of(gs, prev, text[k]) : 0;
            if (x > 0 && x + box > max_w + 0.001f)
                new_line();
            add_glyph(t, e, x + box / 2, y);
            x += box;
            prev = text[k];
        }
    }
}

// Places the glyphs of the text (steps of the line-filling walk).
void place_glyphs(MovieDisplayText* t, Movie* set)
{
    const auto* gs = movie_as<MovieGlyphSet>(set);
    const float gw = gs->glyph_width;
    const float lh = gs->line_height;
    uint32_t per_line = TEXT_UNLIMITED_GLYPHS;
    if ((t->text_flags & TEXT_WRAP) && gw > 0 && t->rect.x >= gw)
        per_line = static_cast<uint32_t>(std::min(std::floor(t->rect.x / gw), static_cast<float>(TEXT_UNLIMITED_GLYPHS)));

    const char* text = t->text;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(t->text_len, std::strlen(text)));
    uint32_t slot = 0;
    float x = 0, y = 0;
    auto place = [&](char c) {
        if (c == ' ') {
            x += gw;
            ++slot;
        } else if (Movie* e = glyph_element(glyph_for(static_cast<unsigned char>(c), set), set);
                   e && movie_follow(e)) {
            add_glyph(t, e, x, y);
            x += gw;
            ++slot;
        }
    };
    for (uint32_t k = 0; k < n;) {
        const char c = text[k];
        if (slot < per_line && !is_line_break(c) && word_glyphs(text, k, n, set) <= per_line - slot) {
            place(c);
            ++k;
            continue;
        }
        // New line: blanks and line breaks in a row collapse into it, and a
        // word too long for any line continues one glyph per line until the
        // rest of it fits.
        y += lh;
        while (k < n && (is_blank(text[k]) || is_line_break(text[k])))
            ++k;
        if (k >= n)
            break;
        slot = 0;
        x = 0;
        place(text[k]);
        ++k;
    }
}

// Shifts every line horizontally as the alignment flags say, measuring it
// from the left edge of its first glyph to the right edge of its last.
void align_lines(MovieDisplayText* t, Movie* set)
{
    const float w = t->rect.x;
    for (uint32_t first = 0; first < t->laid_out.count;) {
        const float line_y = laid_out_at(t, first)->pos0.y;
        uint32_t last = first;
        while (last + 1 < t->laid_out.count && float_near(laid_out_at(t, last + 1)->pos0.y, line_y))
            ++last;
        const float left = laid_out_at(t, first)->pos0.x - half_box(t, first, set);
        const float right = laid_out_at(t, last)->pos0.x + half_box(t, last, set);
        float dx;
        if (t->text_flags & TEXT_ALIGN_RIGHT)
            dx = w / 2 - right;
        else if (t->text_flags & TEXT_ALIGN_LEFT)
            dx = -w / 2 - left;
        else
            dx = -(left + right) / 2;
        for (uint32_t i = first; i <= last; ++i)
            move_by(laid_out_at(t, i), dx, 0);
        first = last + 1;
    }
}

// Shifts the whole block vertically as the alignment flags say.
void align_block(MovieDisplayText* t, float lh)
{
    if (t->laid_out.count == 0)
        return;
    const float h = t->rect.y;
    const float fy = laid_out_at(t, 0)->pos0.y;
    const float ly = laid_out_at(t, t->laid_out.count - 1)->pos0.y;
    float dy;
    if (t->text_flags & TEXT_VALIGN_TOP)
        dy = (lh / 2 - h / 2) - fy;
    else if (t->text_flags & TEXT_VALIGN_BOTTOM)
        dy = (h / 2 - lh / 2) - ly;
    else
        dy = -(fy + ly) / 2;
    for (uint32_t i = 0; i < t->laid_out.count; ++i)
        move_by(laid_out_at(t, i), 0, dy);
}

// Blanks at the end of the text, after its last glyph.
uint32_t trailing_blanks(const MovieDisplayText* t)
{
    uint32_t n = 0;
    for (size_t k = t->text ? std::strlen(t->text) : 0; k > 0 && is_blank(t->text[k - 1]); --k)
        ++n;
    return n;
}

// The cursor stands at the centre of a slot a blank wide (the set's
// glyph_width) that begins where the next letter goes: at the left edge of
// the box of the glyph at cursor_pos, or past the last glyph's box and the
// blanks typed after it.  In a fixed set that is the centre of the next
// glyph's step; in a proportional set the slot begins where the letter
// before it ends its own advance, so a cursor drawn about its place keeps
// clear of that letter.
void place_cursor(MovieDisplayText* t, Movie* set, float gw, float lh)
{
    if (!t->cursor)
        return;
    // The cursor is moved by its position, which a reference does not
    // carry to what it plays; a box does.
    if (t->cursor->kind == MovieKind::reference)
        t->cursor = movie_new_box(1, t->cursor);
    const uint32_t count = t->laid_out.count;
    if (t->cursor_pos < count) {
        const Movie* g = laid_out_at(t, t->cursor_pos);
        place_at(t->cursor, g->pos0.x - half_box(t, t->cursor_pos, set) + gw / 2, g->pos0.y);
    } else if (count > 0) {
        const Movie* g = laid_out_at(t, count - 1);
        const float next = g->pos0.x + half_box(t, count - 1, set) + static_cast<float>(trailing_blanks(t)) * gw;
        place_at(t->cursor, next + gw / 2, g->pos0.y);
    } else {
        const float w = t->rect.x, h = t->rect.y;
        const float x = (t->text_flags & TEXT_ALIGN_LEFT)    ? gw / 2 - w / 2
                        : (t->text_flags & TEXT_ALIGN_RIGHT) ? w / 2 - gw / 2
                                                             : 0.0f;
        const float y = (t->text_flags & TEXT_VALIGN_TOP)      ? lh / 2 - h / 2
                        : (t->text_flags & TEXT_VALIGN_BOTTOM) ? h / 2 - lh / 2
                                                               : 0.0f;
        place_at(t->cursor, x, y);
    }
}

// Replaces the text with a copy of s (re-measured), without laying out.
void replace_text(MovieDisplayText* t, const char* s)
{
    char* copy = text_dup(s ? s : "");
    pool_free(t->text);
    t->text = copy;
    t->text_len = static_cast<uint32_t>(std::strlen(copy));
    t->cursor_pos = t->text_len;
}

uint32_t current_len(const MovieDisplayText* t) { return t->text ? static_cast<uint32_t>(std::strlen(t->text)) : 0; }

// Appends one byte without laying out; the cursor stays at the end when it
// was there.
void append_raw(MovieDisplayText* t, char c)
{
    const uint32_t len = current_len(t);
    auto* grown = static_cast<char*>(pool_alloc(len + 2));
    if (len)
        std::memcpy(grown, t->text, len);
    grown[len] = c;
    grown[len + 1] = 0;
    pool_free(t->text);
    t->text = grown;
    if (t->cursor_pos >= t->text_len)
        t->cursor_pos = len + 1;
    t->text_len = len + 1;
}

int apply_case_rule(const MovieDisplayText* t, int c)
{
    if (t->text_flags & TEXT_LOWERCASE) {
        if (c >= 'A' && c <= 'Z')
            return c - 'A' + 'a';
    } else if (t->text_flags & TEXT_UPPERCASE) {
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 'A';
    }
    return c;
}

bool is_allowed(const MovieDisplayText* t, int c) { return !t->allowed || (c && std::strchr(t->allowed, c)); }

bool is_full(const MovieDisplayText* t) { return t->max_len && t->text_len >= t->max_len; }

// Control bytes are keys (Enter, Escape, Tab...), never text of a field.
bool is_printable(int c) { return c >= 32 && c < 127; }

// Where paste reads the clipboard: the desktop's, unless a test installed
// its own.  Lives for the whole run.
char* (*clipboard_source)() = clipboard_text;

void paste(MovieDisplayText* t)
{
    char* clip = clipboard_source();
    if (!clip)
        return;
    for (const char* p = clip; *p && !is_full(t); ++p) {
        const int c = apply_case_rule(t, static_cast<unsigned char>(*p));
        if (is_printable(c) && is_allowed(t, c))
            append_raw(t, static_cast<char>(c));
    }
    pool_free(clip);
}

}  // namespace

// Glyph sets -------------------------------------------------------------------

int glyph_for(int c, const Movie* set)
{
    if (c < 0 || c >= static_cast<int>(GLYPH_SET_SIZE))
        c = 0;
    const auto* gs = movie_as<MovieGlyphSet>(set);
    if ((gs->glyph_flags & GLYPH_USEGFX) || !(gs->glyph_flags & GLYPH_FOLDCASE) || !is_letter(c) || glyph_slot(gs, c))
        return c;
    const int other = other_case(c);
    return glyph_slot(gs, other) ? other : c;
}

Movie* glyph_element(int c, Movie* set)
{
    const auto* gs = movie_as<MovieGlyphSet>(set);
    if (gs->glyph_flags & GLYPH_USEGFX) {
        if (!gfx_glyph)
            gfx_glyph = movie_new_delay(0);
        gfx_glyph->glyph_code = static_cast<uint32_t>(c < 0 || c >= static_cast<int>(GLYPH_SET_SIZE) ? 0 : c);
        return gfx_glyph;
    }
    return glyph_slot(gs, glyph_for(c, set));
}

Movie* display_text_glyph_set(Movie* m)
{
    Movie* set = movie_follow(as_text(m)->glyph_set);
    return set && set->kind == MovieKind::glyph_set ? set : nullptr;
}

// Layout ---------------------------------------------------------------------------

void display_text_layout(Movie* m)
{
    MovieDisplayText* t = as_text(m);
    free_laid_out(t);
    Movie* set = display_text_glyph_set(m);
    if (!set)
        return;
    const auto* gs = movie_as<MovieGlyphSet>(set);
    // An empty text still places the cursor, so an emptied input field
    // shows it where typing begins.
    if (t->text && t->text_len > 0) {
        if (is_proportional(set))
            place_proportional(t, set);
        else
            place_glyphs(t, set);
        align_lines(t, set);
        align_block(t, gs->line_height);
    }
    place_cursor(t, set, gs->glyph_width, gs->line_height);
}

// Setting text ------------------------------------------------------------------

void display_text_set(Movie* m, const char* text)
{
    if (!m)
        return;
    MovieDisplayText* t = as_text(m);
    if (text && text == t->text) {
        t->text_len = current_len(t);
        t->cursor_pos = t->text_len;
    } else {
        if (text_cmp(t->text ? t->text : "", text ? text : "") == 0)
            return;
        replace_text(t, text);
    }
    display_text_layout(m);
}

void display_text_relayout(Movie* m)
{
    if (m)
        display_text_layout(m);
}

void display_text_set_int(Movie* m, int32_t n, const char* format)
{
    char buf[TEXT_NUMBER_BUFFER];
    std::snprintf(buf, sizeof buf, format ? format : "%d", n);
    display_text_set(m, buf);
}

void display_text_set_uint(Movie* m, uint32_t n, const char* format)
{
    char buf[TEXT_NUMBER_BUFFER];
    std::snprintf(buf, sizeof buf, format ? format : "%u", n);
    display_text_set(m, buf);
}

void display_text_set_thousands(Movie* m, int32_t n)
{
    char* s = format_thousands(n);
    display_text_set(m, s);
    pool_free(s);
}

void display_text_set_thousands_u(Movie* m, uint32_t n)
{
    char* s = format_thousands_u(n);
    display_text_set(m, s);
    pool_free(s);
}

void display_text_set_time(Movie* m, uint32_t ms)
{
    char buf[TEXT_NUMBER_BUFFER];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", ms_hours(ms), ms_minutes(ms), ms_seconds(ms));
    display_text_set(m, buf);
}

void display_text_append_char(Movie* m, int c)
{
    if (!m || c <= 0 || c > 255)
        return;
    append_raw(as_text(m), static_cast<char>(c));
    display_text_layout(m);
}

void display_text_backspace(Movie* m, uint32_t n)
{
    if (!m)
        return;
    MovieDisplayText* t = as_text(m);
    uint32_t len = current_len(t);
    for (uint32_t i = 0; i < n && len > 0; ++i) {
        t->text[--len] = 0;
        if (t->cursor_pos > 0)
            --t->cursor_pos;
    }
    t->text_len = len;
    display_text_layout(m);
}

bool display_text_key(const SDL_Event* event, Movie* m)
{
    MovieDisplayText* t = movie_if<MovieDisplayText>(m);
    if (!event || !t || event->type != SDL_KEYDOWN)
        return false;
    const SDLKey sym = event->key.keysym.sym;
    if (sym == SDLK_BACKSPACE || sym == SDLK_DELETE) {
        display_text_backspace(m, 1);
        return true;
    }
    const int ch = event->key.keysym.unicode;
    if (ch == 0 || ch >= 128)
        return false;
    if (is_paste_event(event)) {
        paste(t);
    } else {
        const int c = apply_case_rule(t, ch);
        if (!is_printable(c) || !is_allowed(t, c) || is_full(t))
            return false;
        append_raw(t, static_cast<char>(c));
    }
    display_text_layout(m);
    return true;
}

void display_text_set_clipboard(char* (*source)()) { clipboard_source = source ? source : clipboard_text; }

// Player entry points ------------------------------------------------------------------

void movie_text_start(Movie* m, MovieClock* clock)
{
    MovieDisplayText* t = as_text(m);
    t->shown = float_is_zero(t->glyphs_per_second) ? TEXT_SHOW_ALL : 0;
    display_text_layout(m);
    if ((t->text_flags & TEXT_EDITABLE) && t->cursor)
        movie_start(t->cursor, clock);
    movie_list_start(&t->laid_out, clock);
}

void movie_text_update(Movie* m, MovieClock* clock)
{
    if (!movie_duration_rule(m, clock))
        return;
    MovieDisplayText* t = as_text(m);
    if (float_is_zero(t->glyphs_per_second)) {
        t->shown = TEXT_SHOW_ALL;
    } else {
        const double elapsed = static_cast<double>(movie_elapsed(m, clock));
        const double shown = std::floor(t->glyphs_per_second * elapsed * 0.001 + 0.5);
        t->shown = shown <= 0 ? 0 : shown >= TEXT_SHOW_ALL ? TEXT_SHOW_ALL : static_cast<uint32_t>(shown);
    }
    if ((t->text_flags & TEXT_EDITABLE) && t->cursor)
        movie_update(t->cursor, clock);
    movie_list_update(&t->laid_out, clock);
}

void movie_text_draw(Movie* m, Surface* target)
{
    MovieDisplayText* t = as_text(m);
    const uint32_t count = std::min(t->shown, t->laid_out.count);
    Movie* set = display_text_glyph_set(m);
    if (set && (movie_as<MovieGlyphSet>(set)->glyph_flags & GLYPH_USEGFX)) {
        const auto* gs = movie_as<MovieGlyphSet>(set);
        const MovieXform* top = xform_top();
        const float x0 = top ? top->x : 0.0f, y0 = top ? top->y : 0.0f;
        const float alpha = top ? top->alpha : 1.0f;
        const int16_t depth = top ? top->z : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const Movie* g = laid_out_at(t, i);
            // Like every other record, the character goes to the display in
            // pixels, so the text stays in place at any display size.
            const Vec2 p = virtual_to_screen(x0 + g->pos0.x, y0 + g->pos0.y);
            draw_char(static_cast<uint8_t>(g->glyph_code), p.x, p.y, target, gs->color, depth, alpha);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i)
            movie_draw(laid_out_at(t, i), target);
    }
    if ((t->text_flags & TEXT_EDITABLE) && t->cursor)
        movie_draw(t->cursor, target);
}
