// Scanner and parser of the movie language (see movie_parse.h).
//
// The scanner tries every token form at the current position and keeps the
// longest match; on equal length the form listed first in TokForm wins.
// Keywords, BOOL, MS, SECS, COLOR and GLYPH need a delimiter after them: a
// character that is not a letter, digit, `-` or `_` (the end of the text is
// no delimiter).  Since every keyword consists of exactly such characters
// (after an optional leading `#`), a keyword matches exactly when the whole
// run of those characters equals it, which makes keyword lookup one probe.
//
// Unterminated strings and block or doc comments end the file with a
// syntax error: there is nothing sensible to recover from them.
//
// The parser is recursive descent over the grammar of the language; every
// element it builds goes straight into its parent, so abandoning a file frees
// one tree per top-level item and nothing leaks.
#include "movie_parse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "movie.h"
#include "pool.h"
#include "text.h"
#include "wad.h"

namespace {

// Constants and tables ----------------------------------------------------------------

// Attributes of the language, whatever their spelling.
enum class Attr : uint8_t {
    // Each value is a bit position in the 64-bit masks of accepted_attrs, and several spellings in
    // KEYWORDS map to one value. only_one has no entry in KEYWORDS: only_one_len scans it. glyph
    // stands for GLYPH tokens, which parse_attribute treats as an attribute of a glyph set. count_
    // only sizes the enum.
    pos, velocity, gravity, mass, abs, z, dur, monad, only_one, use_action_clock,
    loop, shuffle, choosek, count, rect, topleft, auto_toggle, f, salpha, blend,
    prerotate, prescale, fill, color, cmd, from, to, t0, control_points,
    g0_continuous, g1_continuous, c0_continuous, c1_continuous, vol, channel,
    coalesce, cycle, fade_in, fade_out, start_offset, foldcase, usegfx, glyphwidth,
    lineheight, text, wrap, editable, alignleft, alignright, aligncenter, valigntop,
    valignbottom, valigncenter, glyphs_per_second, cursor, defaultglyph, glyph,
    in_step, proportional, spacing, kern,
    count_
};
// attr_set and parse_attribute shift uint64_t{1} by the attribute's value, so every value must
// stay below 64.
static_assert(static_cast<int>(Attr::count_) <= 64, "attribute sets are 64-bit masks");

// The random-* keyword forms. read_randvec folds them onto fewer modifier distributions: circles
// become ellipses with equal radii and both "circles" forms become rings. random-range and
// random-in-range share one value.
enum class RandForm : uint8_t {
    scale, range, on_circle, in_circle, in_circles, on_ellipse, in_ellipse, in_ellipses
};

// Token forms in the order that breaks ties between matches of equal length.
enum class Tok : uint8_t {
    // Tok::end has two uses: at the end of the text it has length 0, and from scan_one with a
    // length it marks a plain comment, which next() skips. The scanner never returns Tok::option
    // to a rule that accepts it, so any unrecognised `-word` ends in a syntax error.
    end, doc, lbrace, rbrace, lparen, rparen, comma,
    kind, random, forever, v2, attr,  // keywords
    num, ms, secs, color, boolean, ref, string, glyph, option, name,
    blend,       // `-blend WORD`, value = the blend bits
    blend_none,  // `-blend none`: scanned, then dropped like a blank
    bad,         // unterminated string or comment, lone `$` or `-`
    jam,         // `[` or `]`
};

// scan_one turns each class into the token of the same name.
enum class KwClass : uint8_t { kind, random, forever, v2, attr };

// One spelling of a keyword. `value` is read according to `cls`: a MovieKind for kinds, a RandForm
// for random forms, an Attr for attributes, unused for `forever` and `#v2`.
struct Keyword {
    std::string_view text;
    KwClass cls;
    uint8_t value;  // MovieKind, RandForm or Attr
};

// K, R and A store enum values in the one-byte `value` field of the table.
constexpr uint8_t K(MovieKind k) { return static_cast<uint8_t>(k); }
constexpr uint8_t R(RandForm r) { return static_cast<uint8_t>(r); }
constexpr uint8_t A(Attr a) { return static_cast<uint8_t>(a); }

// keyword_at compares the whole run of word characters with each entry in turn, so "display" and
// "display-text" never clash. In "display-text {" the run is "display-text", which matches only
// that entry. Hyphen, underscore and joined spellings of an attribute are separate entries with
// the same value.
constexpr Keyword KEYWORDS[] = {
    {"parallel", KwClass::kind, K(MovieKind::parallel)},
    {"sequence", KwClass::kind, K(MovieKind::sequence)},
    {"fork", KwClass::kind, K(MovieKind::fork)},
    {"box", KwClass::kind, K(MovieKind::box)},
    {"cargo", KwClass::kind, K(MovieKind::cargo)},
    {"mouse-action", KwClass::kind, K(MovieKind::mouse_action)},
    {"glyph-set", KwClass::kind, K(MovieKind::glyph_set)},
    {"display-text", KwClass::kind, K(MovieKind::display_text)},
    {"display", KwClass::kind, K(MovieKind::display)},
    {"fill-rect", KwClass::kind, K(MovieKind::fill_rect)},
    {"report", KwClass::kind, K(MovieKind::report)},
    {"wait", KwClass::kind, K(MovieKind::wait)},
    {"delay", KwClass::kind, K(MovieKind::delay)},
    {"sound", KwClass::kind, K(MovieKind::sound)},
    {"music", KwClass::kind, K(MovieKind::music)},
    {"tween-linear", KwClass::kind, K(MovieKind::tween_linear)},
    {"tween-bezier", KwClass::kind, K(MovieKind::tween_bezier)},
    {"tween-alpha", KwClass::kind, K(MovieKind::tween_alpha)},
    {"tween-color", KwClass::kind, K(MovieKind::tween_color)},
    {"random-scale", KwClass::random, R(RandForm::scale)},
    {"random-range", KwClass::random, R(RandForm::range)},
    {"random-in-range", KwClass::random, R(RandForm::range)},
    {"random-on-circle", KwClass::random, R(RandForm::on_circle)},
    {"random-in-circle", KwClass::random, R(RandForm::in_circle)},
    {"random-in-circles", KwClass::random, R(RandForm::in_circles)},
    {"random-on-ellipse", KwClass::random, R(RandForm::on_ellipse)},
    {"random-in-ellipse", KwClass::random, R(RandForm::in_ellipse)},
    {"random-in-ellipses", KwClass::random, R(RandForm::in_ellipses)},
    {"forever", KwClass::forever, 0},
    {"#v2", KwClass::v2, 0},
    {"-pos", KwClass::attr, A(Attr::pos)},
    {"-velocity", KwClass::attr, A(Attr::velocity)},
    {"-v0", KwClass::attr, A(Attr::velocity)},
    {"-gravity", KwClass::attr, A(Attr::gravity)},
    {"-mass", KwClass::attr, A(Attr::mass)},
    {"-abs", KwClass::attr, A(Attr::abs)},
    {"-z", KwClass::attr, A(Attr::z)},
    {"-dur", KwClass::attr, A(Attr::dur)},
    {"-monad", KwClass::attr, A(Attr::monad)},
    {"-use-action-clock", KwClass::attr, A(Attr::use_action_clock)},
    {"-loop", KwClass::attr, A(Attr::loop)},
    {"-shuffle", KwClass::attr, A(Attr::shuffle)},
    {"-choosek", KwClass::attr, A(Attr::choosek)},
    {"-choose-k", KwClass::attr, A(Attr::choosek)},
    {"-choose_k", KwClass::attr, A(Attr::choosek)},
    {"-count", KwClass::attr, A(Attr::count)},
    {"-rect", KwClass::attr, A(Attr::rect)},
    {"-topleft", KwClass::attr, A(Attr::topleft)},
    {"-top-left", KwClass::attr, A(Attr::topleft)},
    {"-top_left", KwClass::attr, A(Attr::topleft)},
    {"-auto-toggle", KwClass::attr, A(Attr::auto_toggle)},
    {"-auto_toggle", KwClass::attr, A(Attr::auto_toggle)},
    {"-f", KwClass::attr, A(Attr::f)},
    {"-salpha", KwClass::attr, A(Attr::salpha)},
    {"-prerotate", KwClass::attr, A(Attr::prerotate)},
    {"-pre-rotate", KwClass::attr, A(Attr::prerotate)},
    {"-pre_rotate", KwClass::attr, A(Attr::prerotate)},
    {"-prescale", KwClass::attr, A(Attr::prescale)},
    {"-pre-scale", KwClass::attr, A(Attr::prescale)},
    {"-pre_scale", KwClass::attr, A(Attr::prescale)},
    {"-fill", KwClass::attr, A(Attr::fill)},
    {"-color", KwClass::attr, A(Attr::color)},
    {"-cmd", KwClass::attr, A(Attr::cmd)},
    {"-command", KwClass::attr, A(Attr::cmd)},
    {"-from", KwClass::attr, A(Attr::from)},
    {"-to", KwClass::attr, A(Attr::to)},
    {"-t0", KwClass::attr, A(Attr::t0)},
    {"-control-points", KwClass::attr, A(Attr::control_points)},
    {"-g0-continuous", KwClass::attr, A(Attr::g0_continuous)},
    {"-g0_continuous", KwClass::attr, A(Attr::g0_continuous)},
    {"-g1-continuous", KwClass::attr, A(Attr::g1_continuous)},
    {"-g1_continuous", KwClass::attr, A(Attr::g1_continuous)},
    {"-c0-continuous", KwClass::attr, A(Attr::c0_continuous)},
    {"-c0_continuous", KwClass::attr, A(Attr::c0_continuous)},
    {"-c1-continuous", KwClass::attr, A(Attr::c1_continuous)},
    {"-c1_continuous", KwClass::attr, A(Attr::c1_continuous)},
    {"-vol", KwClass::attr, A(Attr::vol)},
    {"-channel", KwClass::attr, A(Attr::channel)},
    {"-coalesce", KwClass::attr, A(Attr::coalesce)},
    {"-cycle", KwClass::attr, A(Attr::cycle)},
    {"-fade-in", KwClass::attr, A(Attr::fade_in)},
    {"-fade-out", KwClass::attr, A(Attr::fade_out)},
    {"-start-offset", KwClass::attr, A(Attr::start_offset)},
    {"-in-step", KwClass::attr, A(Attr::in_step)},
    {"-proportional", KwClass::attr, A(Attr::proportional)},
    {"-spacing", KwClass::attr, A(Attr::spacing)},
    {"-kern", KwClass::attr, A(Attr::kern)},
    {"-foldcase", KwClass::attr, A(Attr::foldcase)},
    {"-fold-case", KwClass::attr, A(Attr::foldcase)},
    {"-fold_case", KwClass::attr, A(Attr::foldcase)},
    {"-usegfx", KwClass::attr, A(Attr::usegfx)},
    {"-use-gfx", KwClass::attr, A(Attr::usegfx)},
    {"-use_gfx", KwClass::attr, A(Attr::usegfx)},
    {"-glyphwidth", KwClass::attr, A(Attr::glyphwidth)},
    {"-glyph-width", KwClass::attr, A(Attr::glyphwidth)},
    {"-glyph_width", KwClass::attr, A(Attr::glyphwidth)},
    {"-lineheight", KwClass::attr, A(Attr::lineheight)},
    {"-line-height", KwClass::attr, A(Attr::lineheight)},
    {"-line_height", KwClass::attr, A(Attr::lineheight)},
    {"-text", KwClass::attr, A(Attr::text)},
    {"-wrap", KwClass::attr, A(Attr::wrap)},
    {"-editable", KwClass::attr, A(Attr::editable)},
    {"-alignleft", KwClass::attr, A(Attr::alignleft)},
    {"-align-left", KwClass::attr, A(Attr::alignleft)},
    {"-align_left", KwClass::attr, A(Attr::alignleft)},
    {"-alignright", KwClass::attr, A(Attr::alignright)},
    {"-align-right", KwClass::attr, A(Attr::alignright)},
    {"-align_right", KwClass::attr, A(Attr::alignright)},
    {"-aligncenter", KwClass::attr, A(Attr::aligncenter)},
    {"-align-center", KwClass::attr, A(Attr::aligncenter)},
    {"-align_center", KwClass::attr, A(Attr::aligncenter)},
    {"-valigntop", KwClass::attr, A(Attr::valigntop)},
    {"-valign-top", KwClass::attr, A(Attr::valigntop)},
    {"-valign_top", KwClass::attr, A(Attr::valigntop)},
    {"-valignbottom", KwClass::attr, A(Attr::valignbottom)},
    {"-valign-bottom", KwClass::attr, A(Attr::valignbottom)},
    {"-valign_bottom", KwClass::attr, A(Attr::valignbottom)},
    {"-valigncenter", KwClass::attr, A(Attr::valigncenter)},
    {"-valign-center", KwClass::attr, A(Attr::valigncenter)},
    {"-valign_center", KwClass::attr, A(Attr::valigncenter)},
    {"-glyphs-per-second", KwClass::attr, A(Attr::glyphs_per_second)},
    {"-cursor", KwClass::attr, A(Attr::cursor)},
    {"-defaultglyph", KwClass::attr, A(Attr::defaultglyph)},
    {"-default-glyph", KwClass::attr, A(Attr::defaultglyph)},
    {"-default_glyph", KwClass::attr, A(Attr::defaultglyph)},
};

// `rgb` is 24-bit with no alpha. color_len shifts it left by 8 and adds an opaque alpha byte.
struct ColorName {
    std::string_view name;
    uint32_t rgb;
};

// CSS3 / SVG 1.1 colour keywords, sorted by name for binary search.
constexpr ColorName COLOR_NAMES[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4}, {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4}, {"black", 0x000000}, {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E}, {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C}, {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B}, {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3}, {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080},
    {"green", 0x008000}, {"greenyellow", 0xADFF2F}, {"grey", 0x808080},
    {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371}, {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC}, {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080},
    {"oldlace", 0xFDF5E6}, {"olive", 0x808000}, {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500}, {"orangered", 0xFF4500}, {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090},
    {"slategrey", 0x708090}, {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
    {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32},
};
// Guards the table against a lost or duplicated line.
static_assert(std::size(COLOR_NAMES) == 147, "the CSS3 / SVG 1.1 colour keywords");

// Requires strictly increasing names, so a duplicate name also fails the static_assert below.
// std::lower_bound in movie_color_keyword depends on this order.
constexpr bool color_names_sorted()
{
    for (size_t i = 1; i < std::size(COLOR_NAMES); ++i)
        if (!(COLOR_NAMES[i - 1].name < COLOR_NAMES[i].name))
            return false;
    return true;
}
static_assert(color_names_sorted(), "binary search needs the colour names sorted");

// Attributes accepted per kind (bit = Attr).
constexpr uint64_t attr_set(std::initializer_list<Attr> attrs)
{
    // One bit per listed attribute. attr_set({Attr::pos, Attr::z}) sets bits 0 and 5, which gives
    // 0x21.
    uint64_t set = 0;
    for (Attr a : attrs)
        set |= uint64_t{1} << static_cast<int>(a);
    return set;
}
// Includes only_one, so `-There-can-be-only-one!` is accepted wherever `-monad` is.
constexpr uint64_t MONAD_CLOCK = attr_set({Attr::monad, Attr::only_one, Attr::use_action_clock});
// The position and motion attributes shared by the positioned kinds.
constexpr uint64_t MOTION =
    attr_set({Attr::pos, Attr::velocity, Attr::gravity, Attr::mass, Attr::abs, Attr::z});

// parse_attribute tests an attribute's bit here before it consumes the value. An attribute that
// its kind does not accept fails the parse, and fail_syntax adds "unrecognized attribute in KIND"
// for the innermost open element. The kind-specific casts in parse_attribute rely on this mask
// having ruled out every other kind.
constexpr uint64_t accepted_attrs(MovieKind kind)
{
    switch (kind) {
    case MovieKind::parallel:
    case MovieKind::sequence:
        return MOTION | MONAD_CLOCK | attr_set({Attr::dur, Attr::loop, Attr::shuffle, Attr::choosek});
    case MovieKind::box:
        return MOTION | MONAD_CLOCK | attr_set({Attr::dur});
    case MovieKind::fork:
        return MOTION | MONAD_CLOCK | attr_set({Attr::count});
    case MovieKind::mouse_action:
        return MOTION | MONAD_CLOCK | attr_set({Attr::dur, Attr::rect, Attr::topleft, Attr::auto_toggle});
    case MovieKind::display:
        return MOTION | MONAD_CLOCK |
               attr_set({Attr::f, Attr::dur, Attr::topleft, Attr::salpha, Attr::blend, Attr::prerotate,
                         Attr::prescale});
    case MovieKind::fill_rect:
        return MOTION | MONAD_CLOCK |
               attr_set({Attr::dur, Attr::rect, Attr::color, Attr::fill, Attr::topleft, Attr::salpha,
                         Attr::blend});
    // Tweens take no `-pos`: `-from` sets the start position instead.
    case MovieKind::tween_linear:
        return MONAD_CLOCK | attr_set({Attr::from, Attr::to, Attr::velocity, Attr::gravity, Attr::abs,
                                       Attr::z, Attr::dur, Attr::in_step});
    case MovieKind::tween_bezier:
        return MONAD_CLOCK |
               attr_set({Attr::from, Attr::control_points, Attr::g0_continuous, Attr::g1_continuous,
                         Attr::c0_continuous, Attr::c1_continuous, Attr::t0, Attr::velocity,
                         Attr::gravity, Attr::abs, Attr::z, Attr::dur, Attr::in_step});
    case MovieKind::tween_alpha:
    case MovieKind::tween_color:
        return MONAD_CLOCK | attr_set({Attr::from, Attr::to, Attr::velocity, Attr::z, Attr::dur, Attr::in_step});
    case MovieKind::display_text:
        return MONAD_CLOCK |
               attr_set({Attr::text, Attr::rect, Attr::wrap, Attr::editable, Attr::alignleft,
                         Attr::alignright, Attr::aligncenter, Attr::valigntop, Attr::valignbottom,
                         Attr::valigncenter, Attr::glyphs_per_second, Attr::cursor, Attr::pos,
                         Attr::velocity, Attr::abs, Attr::z, Attr::dur});
    case MovieKind::glyph_set:
        return MONAD_CLOCK | attr_set({Attr::color, Attr::glyphwidth, Attr::lineheight, Attr::foldcase,
                                       Attr::usegfx, Attr::glyph, Attr::proportional, Attr::spacing,
                                       Attr::kern});
    case MovieKind::report:
        return MONAD_CLOCK | attr_set({Attr::cmd});
    // The only kind without the monad and clock attributes: a wait accepts nothing but `-cmd`.
    case MovieKind::wait:
        return attr_set({Attr::cmd});
    case MovieKind::delay:
        return MONAD_CLOCK | attr_set({Attr::dur});
    case MovieKind::sound:
        return MONAD_CLOCK | attr_set({Attr::f, Attr::loop, Attr::channel, Attr::coalesce, Attr::vol,
                                       Attr::dur});
    case MovieKind::music:
        return MONAD_CLOCK | attr_set({Attr::f, Attr::vol, Attr::start_offset, Attr::fade_in,
                                       Attr::fade_out, Attr::cycle});
    // References have no body. A cargo body holds items only, so an attribute there is a syntax
    // error.
    case MovieKind::reference:
    case MovieKind::cargo:
        return 0;
    }
    // Reached only by a value outside the enum.
    return 0;
}

// Character classes -------------------------------------------------------------------

bool is_blank(unsigned char c)
{
    // The six ASCII blanks. next() counts the line breaks among them.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}
bool is_name_char(unsigned char c)
{
    // Names and references may contain any character but blanks and the seven structural
    // characters, including `$`, `#`, `-`, `.` and quotes.
    return !is_blank(c) && c != '(' && c != ')' && c != ',' && c != '[' && c != ']' && c != '{' &&
           c != '}';
}
bool is_word_char(unsigned char c)
{
    // The characters of keywords, units and booleans. Any other existing character delimits them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// Numbers out of the target's range are clamped (NaN counts as 0).
int64_t clamp_whole(double v, int64_t lo, int64_t hi)
{
    // Only NaN compares unequal to itself.
    if (!(v == v))
        return 0;
    // Truncation goes toward zero before clamping. to_u32(-2.7) truncates to -2, which is at or
    // below 0 and so gives 0.
    v = std::trunc(v);
    if (v <= static_cast<double>(lo))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<int64_t>(v);
}
// to_u32(4294967296.0) clamps to UINT32_MAX. The bounds are compared as doubles, which hold them
// exactly.
uint32_t to_u32(double v) { return static_cast<uint32_t>(clamp_whole(v, 0, UINT32_MAX)); }
// to_i16(40000) gives 32767, to_i16(-3.9) gives -3.
int16_t to_i16(double v) { return static_cast<int16_t>(clamp_whole(v, INT16_MIN, INT16_MAX)); }
// Rounds halves up. 2.5 gives floor(3.0) = 3, and -0.4 gives floor(0.1) = 0.
uint32_t whole_ms_rounded(double v) { return to_u32(std::floor(v + 0.5)); }

// Scanner -----------------------------------------------------------------------------

struct Token {
    Tok tok = Tok::end;
    size_t start = 0;
    size_t len = 0;
    // The line of the token's first character. next() adds the newlines inside the token
    // afterwards.
    int line = 1;          // line where the token starts
    // For KIND, RANDOM and ATTR tokens this is the keyword value; for BLEND it holds the blend
    // bits.
    uint8_t value = 0;     // keyword value or blend bits
    float num = 0;         // NUM, MS (ms), SECS (seconds)
    uint32_t color = 0;    // COLOR
    bool boolean = false;  // BOOL
    uint32_t code = 0;     // GLYPH
    // A STRING's content with its escapes already resolved. A DOC token keeps the raw comment,
    // delimiters included.
    std::string text;      // STRING content, REF / NAME text, DOC text
};

// Scans the bytes [0, n) of `s`. `p` is the next unread position and `line` is the line that `p`
// is on.
struct Scanner {
    const char* s = nullptr;
    size_t n = 0;
    size_t p = 0;
    int line = 1;

    // Returns 0 past the end, so look-ahead tests against a specific character just fail there,
    // without their own bounds checks.
    unsigned char at(size_t i) const { return i < n ? static_cast<unsigned char>(s[i]) : 0; }
    // Tests for the existence of a byte, which at() alone cannot tell from a real zero byte.
    bool has(size_t i) const { return i < n; }
    // A keyword-style delimiter at i: a character that exists and is no word character.
    bool delimiter(size_t i) const { return has(i) && !is_word_char(at(i)); }

    // Searches that already failed: no `*/` starts at or after
    // no_close_from, no newline at or after no_newline_from.  Remembering
    // them keeps a text full of unclosed openers linear.
    mutable size_t no_close_from = SIZE_MAX;
    mutable size_t no_newline_from = SIZE_MAX;

    // A failed search from a position at or below `from` already covered every position from
    // `from` to the end, so the cached miss answers at once.
    size_t find_close_comment(size_t from) const
    {
        if (from >= no_close_from)
            return std::string::npos;
        // `i + 1 < n` keeps both characters of the closer inside the text.
        for (size_t i = from; i + 1 < n; ++i)
            if (s[i] == '*' && s[i + 1] == '/')
                return i;
        no_close_from = from;
        return std::string::npos;
    }

    // memchr looks only at the bytes from `from` to the end, and a miss is cached the same way as
    // in find_close_comment.
    size_t find_newline(size_t from) const
    {
        if (from >= no_newline_from)
            return std::string::npos;
        const void* nl = std::memchr(s + from, '\n', n - from);
        if (!nl) {
            no_newline_from = from;
            return std::string::npos;
        }
        return static_cast<size_t>(static_cast<const char*>(nl) - s);
    }

    // NUM at i: its length (0 when none).
    size_t num_len(size_t i) const
    {
        // An optional minus, at least one digit, then a fraction only when a digit follows the
        // dot. "12.5s" gives 4, "12." gives 2 and leaves the dot, and ".5" and "-x" give 0.
        size_t j = i;
        if (at(j) == '-')
            ++j;
        size_t d = j;
        while (has(j) && is_digit(at(j)))
            ++j;
        if (j == d)
            return 0;
        if (at(j) == '.' && has(j + 1) && is_digit(at(j + 1))) {
            j += 1;
            while (has(j) && is_digit(at(j)))
                ++j;
        }
        // The length counts from i, minus sign included.
        return j - i;
    }

    size_t run_len(size_t i, bool (*cls)(unsigned char)) const
    {
        size_t j = i;
        while (has(j) && cls(at(j)))
            ++j;
        return j - i;
    }

    // Multi-line comments, strings and `-blend` tokens can span newlines. next() adds this count
    // so that later tokens carry the right line.
    int count_newlines(size_t from, size_t len) const
    {
        return static_cast<int>(std::count(s + from, s + from + len, '\n'));
    }

    // An optional `#` plus the whole run of word characters must equal an entry, and a delimiter
    // must follow. In "-pos(1,2)" the run "-pos" ends at `(` and matches. "-position" matches
    // nothing and later scans as an option.
    const Keyword* keyword_at(size_t i, size_t* len) const
    {
        size_t skip = at(i) == '#' ? 1 : 0;
        size_t run = run_len(i + skip, is_word_char);
        // A delimiter must be an existing character, so a keyword that ends the text is not
        // recognised as one.
        if (!run || !delimiter(i + skip + run))
            return nullptr;
        // The word includes the leading `#`, which lets "#v2" match its entry.
        std::string_view word(s + i, skip + run);
        for (const Keyword& k : KEYWORDS)
            if (k.text == word) {
                *len = word.size();
                return &k;
            }
        return nullptr;
    }

    // `-There-can-be-only-one!` with T or t and one of `-`, `_`, space, tab
    // between the words.
    size_t only_one_len(size_t i) const
    {
        // Each later word needs exactly one separator before it. A newline is no separator, so the
        // phrase cannot span lines. "-There can be only one!" is 2 + 4 + 4 + 3 + 5 + 5 = 23
        // characters. The `!` is no word character, so keyword_at could never match this phrase.
        static constexpr std::string_view WORDS[] = {"here", "can", "be", "only", "one!"};
        if (at(i) != '-' || (at(i + 1) != 'T' && at(i + 1) != 't'))
            return 0;
        size_t j = i + 2;
        for (size_t w = 0; w < std::size(WORDS); ++w) {
            if (w > 0) {
                unsigned char c = at(j);
                if (!has(j) || (c != '-' && c != '_' && c != ' ' && c != '\t'))
                    return 0;
                ++j;
            }
            // Enough bytes must remain for the word before it is compared. std::min keeps the
            // subtraction from wrapping when j is past n.
            if (n - std::min(n, j) < WORDS[w].size() || std::string_view(s + j, WORDS[w].size()) != WORDS[w])
                return 0;
            j += WORDS[w].size();
        }
        // The phrase must be followed by a delimiter as well.
        return delimiter(j) ? j - i : 0;
    }

    // `-blend` blanks WORD; sets *bits (0 for none).
    size_t blend_len(size_t i, uint8_t* bits) const
    {
        static constexpr struct {
            std::string_view word;
            uint8_t bits;
        } MODES[] = {{"additive", MOVIE_BLEND_ADDITIVE},
                     {"multiply", MOVIE_BLEND_MULTIPLY},
                     {"dodge", MOVIE_BLEND_DODGE},
                     {"none", 0}};
        // The "-blend" prefix must be followed by at least one blank of any kind (newlines
        // included) and then a known mode word with a delimiter after it. "-blend  additive)" is 6
        // + 2 + 8 = 16 characters.
        if (n - std::min(n, i) < 6 || std::string_view(s + i, 6) != "-blend")
            return 0;
        size_t j = i + 6;
        size_t blanks = run_len(j, is_blank);
        if (!blanks)
            return 0;
        j += blanks;
        size_t run = run_len(j, is_word_char);
        if (!run || !delimiter(j + run))
            return 0;
        std::string_view word(s + j, run);
        for (const auto& mode : MODES)
            if (mode.word == word) {
                *bits = mode.bits;
                // The length counts from i and takes in the blanks. "none" yields bits 0, which
                // scan_one turns into Tok::blend_none.
                return j + run - i;
            }
        // With an unknown mode word, "-blend" scans as an option, and the parser rejects it.
        return 0;
    }

    size_t glyph_len(size_t i, uint32_t* code) const
    {
        // Three forms follow "-ascii-", tried in order: `0x` and two hex digits, `0` and three
        // octal digits, or one non-blank character. Each must be followed by a delimiter.
        if (n - std::min(n, i) < 7 || std::string_view(s + i, 7) != "-ascii-")
            return 0;
        size_t j = i + 7;
        // "-ascii-0x41" gives code 65 and length 11. Reads past the end come back as 0 from at(),
        // which is no hex digit.
        if (at(j) == '0' && at(j + 1) == 'x' && text_hex_value(at(j + 2)) >= 0 && text_hex_value(at(j + 3)) >= 0 &&
            has(j + 3) && delimiter(j + 4)) {
            *code = static_cast<uint32_t>(text_hex_value(at(j + 2)) * 16 + text_hex_value(at(j + 3)));
            // Codes above 127 fall to glyph slot 0. "-ascii-0x9F" gives 159, so it selects code 0.
            if (*code > 127)
                *code = 0;
            return j + 4 - i;
        }
        auto octal = [](unsigned char c) { return c >= '0' && c <= '7'; };
        // "-ascii-0101" is octal 1*64 + 0*8 + 1 = 65, length 11. "-ascii-0" followed by a blank
        // falls through to the single-character form and gives 48.
        if (at(j) == '0' && has(j + 3) && octal(at(j + 1)) && octal(at(j + 2)) && octal(at(j + 3)) &&
            delimiter(j + 4)) {
            *code = static_cast<uint32_t>((at(j + 1) - '0') * 64 + (at(j + 2) - '0') * 8 + (at(j + 3) - '0'));
            if (*code > 127)
                *code = 0;
            return j + 4 - i;
        }
        // "-ascii-A " gives 65 and length 8. Bytes above 127 give code 0.
        if (has(j) && !is_blank(at(j)) && delimiter(j + 1)) {
            *code = at(j) <= 127 ? at(j) : 0;
            return j + 1 - i;
        }
        return 0;
    }

    // `#` followed by 8 hex digits is RRGGBBAA, by 6 hex digits RRGGBB with an opaque alpha, or by
    // a lowercase colour keyword. A delimiter must follow in each case. "#ff8000 " gives
    // 0xFF8000FF with length 7, and "#red" gives 0xFF0000FF with length 4.
    size_t color_len(size_t i, uint32_t* color) const
    {
        if (at(i) != '#')
            return 0;
        size_t hex = run_len(i + 1, [](unsigned char c) { return text_hex_value(c) >= 0; });
        size_t best = 0;
        auto hex_word = [&](size_t count) {
            uint32_t v = 0;
            for (size_t k = 0; k < count; ++k)
                v = v * 16 + static_cast<uint32_t>(text_hex_value(at(i + 1 + k)));
            return v;
        };
        // The 8-digit form is tried first. "#abcdef12x" fails it because of the `x`, and it fails
        // the 6-digit form because `1` is a word character, so it is no colour.
        if (hex >= 8 && delimiter(i + 9)) {
            *color = hex_word(8);
            best = 9;
        } else if (hex >= 6 && delimiter(i + 7)) {
            *color = (hex_word(6) << 8) | 0xFF;
            best = 7;
        }
        size_t lower = run_len(i + 1, [](unsigned char c) { return c >= 'a' && c <= 'z'; });
        uint32_t rgb = 0;
        // A name wins only when it is strictly longer than a hex reading. "#beige" has the hex run
        // "be", no 6- or 8-digit reading, and matches the name with length 6.
        if (lower && lower + 1 > best && delimiter(i + 1 + lower) &&
            movie_color_keyword(s + i + 1, lower, &rgb)) {
            *color = (rgb << 8) | 0xFF;
            best = lower + 1;
        }
        return best;
    }

    // Reads a string starting at the quote at i; false when unterminated.
    bool string_at(size_t i, size_t* len, std::string* out) const
    {
        // `\n`, `\r` and `\t` become control characters, and any other escaped character stands
        // for itself, so `\"` gives a quote and `\\` a backslash. Raw newlines may appear inside a
        // string. A backslash as the last byte leaves the string unterminated.
        out->clear();
        size_t j = i + 1;
        while (has(j)) {
            unsigned char c = at(j);
            if (c == '"') {
                *len = j + 1 - i;
                return true;
            }
            if (c == '\\') {
                if (!has(j + 1))
                    return false;
                unsigned char e = at(j + 1);
                out->push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : static_cast<char>(e));
                j += 2;
                continue;
            }
            out->push_back(static_cast<char>(c));
            ++j;
        }
        return false;
    }

    // The next token (comments and blanks skipped).
    Token next()
    {
        // Loops until a real token: blanks, plain comments and `-blend none` are consumed here,
        // and their newlines are still counted.
        for (;;) {
            while (has(p) && is_blank(at(p))) {
                if (at(p) == '\n')
                    ++line;
                ++p;
            }
            Token t;
            t.start = p;
            t.line = line;
            // At the end of the text the token is Tok::end with length 0, which stops parse_file's
            // loop.
            if (!has(p)) {
                t.tok = Tok::end;
                return t;
            }
            scan_one(t);
            // A bad token reaches to the end of the text, so the next call returns the end.
            p = t.start + t.len;
            line += count_newlines(t.start, t.len);
            if (t.tok == Tok::blend_none)
                continue;
            if (t.tok == Tok::end)  // a comment: skip
                continue;
            return t;
        }
    }

    // Only a strictly longer match replaces the current one. Callers set the value fields after
    // choose, and only under the same `> t.len` test, so the fields always belong to the chosen
    // form.
    void choose(Token& t, Tok tok, size_t len) const
    {
        // Longer wins; on equal length the form already chosen (listed
        // earlier) stays.
        if (len > t.len) {
            t.tok = tok;
            t.len = len;
        }
    }

    // Fills t with the longest match at t.start; Tok::end with a length
    // means a comment.
    void scan_one(Token& t) const
    {
        // The order of the checks below decides ties, because a later form must be strictly longer
        // to replace an earlier one.
        const size_t i = t.start;
        const unsigned char c = at(i);
        t.len = 0;
        // These characters can never be part of a longer token, since none of them is a name
        // character.
        switch (c) {
        case '{': t.tok = Tok::lbrace; t.len = 1; return;
        case '}': t.tok = Tok::rbrace; t.len = 1; return;
        case '(': t.tok = Tok::lparen; t.len = 1; return;
        case ')': t.tok = Tok::rparen; t.len = 1; return;
        case ',': t.tok = Tok::comma; t.len = 1; return;
        case '[':
        case ']': t.tok = Tok::jam; t.len = 1; return;
        default: break;
        }

        // Comments.
        size_t comment = 0;
        bool doc = false;
        // A `//` comment ends at its newline and needs one: on a last line without a newline,
        // these characters are scanned by the other forms instead.
        if (c == '/' && at(i + 1) == '/') {
            size_t nl = find_newline(i);
            if (nl != std::string::npos)
                comment = nl + 1 - i;
        } else if (c == '/' && at(i + 1) == '*' && has(i + 2)) {
            doc = at(i + 2) == '*';
            size_t close = find_close_comment(i + 3);
            if (close == std::string::npos) {
                // `/**/` with no closer later is no comment at all.
                if (!(doc && at(i + 3) == '/')) {
                    t.tok = Tok::bad;
                    t.len = n - i;
                    t.text = "unterminated comment";
                    return;
                }
            } else {
                comment = close + 2 - i;
            }
        }
        if (comment) {
            // Doc comments become DOC tokens for the parser. Plain ones are Tok::end with a
            // length, which next() skips.
            t.tok = doc ? Tok::doc : Tok::end;
            t.len = comment;
        }

        // Keywords (including the two with blanks or `!` inside).
        size_t len = 0;
        if (const Keyword* k = keyword_at(i, &len)) {
            Tok tok = Tok::attr;
            switch (k->cls) {
            case KwClass::kind: tok = Tok::kind; break;
            case KwClass::random: tok = Tok::random; break;
            case KwClass::forever: tok = Tok::forever; break;
            case KwClass::v2: tok = Tok::v2; break;
            case KwClass::attr: tok = Tok::attr; break;
            }
            // The keyword value is stored only when the keyword is the match kept so far.
            if (len > t.len) {
                choose(t, tok, len);
                t.value = k->value;
            }
        }
        if (size_t l = only_one_len(i); l > t.len) {
            choose(t, Tok::attr, l);
            t.value = A(Attr::only_one);
        }
        uint8_t bits = 0;
        if (size_t l = blend_len(i, &bits); l > t.len) {
            choose(t, bits ? Tok::blend : Tok::blend_none, l);
            t.value = bits;
        }

        // Numbers, with and without a unit.
        if (size_t num = num_len(i)) {
            if (num > t.len) {
                choose(t, Tok::num, num);
                t.num = parse_float(i, num);
            }
            size_t j = i + num + run_len(i + num, is_blank);
            // "ms" is tested before "s". Both need a delimiter, so "5 msx" stays a number.
            if (at(j) == 'm' && at(j + 1) == 's' && has(j + 1) && delimiter(j + 2) && j + 2 - i > t.len) {
                choose(t, Tok::ms, j + 2 - i);
                t.num = parse_float(i, num);
            } else if (at(j) == 's' && has(j) && delimiter(j + 1) && j + 1 - i > t.len) {
                choose(t, Tok::secs, j + 1 - i);
                t.num = parse_float(i, num);
            }
        }

        uint32_t color = 0;
        if (size_t l = color_len(i, &color); l > t.len) {
            choose(t, Tok::color, l);
            t.color = color;
        }

        // "true" and "false" need a delimiter, so "trueish" scans as a name.
        for (bool value : {true, false}) {
            std::string_view word = value ? "true" : "false";
            if (n - i >= word.size() && std::string_view(s + i, word.size()) == word &&
                delimiter(i + word.size()) && word.size() > t.len) {
                choose(t, Tok::boolean, word.size());
                t.boolean = value;
            }
        }

        // `$` followed by one or more name characters. "$menu-main)" gives a REF whose text is
        // "menu-main", with length 10. A bare `$` matches nothing here.
        if (c == '$') {
            size_t run = run_len(i + 1, is_name_char);
            if (run && run + 1 > t.len) {
                choose(t, Tok::ref, run + 1);
                t.text.assign(s + i + 1, run);
            }
        }

        if (c == '"') {
            size_t slen = 0;
            std::string content;
            // There is no recovery from an unterminated string: the bad token runs to the end of
            // the text.
            if (!string_at(i, &slen, &content)) {
                t.tok = Tok::bad;
                t.len = n - i;
                t.text = "unterminated string";
                return;
            }
            if (slen > t.len) {
                choose(t, Tok::string, slen);
                t.text = std::move(content);
            }
        }

        uint32_t code = 0;
        if (size_t l = glyph_len(i, &code); l > t.len) {
            choose(t, Tok::glyph, l);
            t.code = code;
        }

        // Every `-` yields at least a one-character option, which beats shorter matches. "-5" ties
        // NUM and OPTION at length 2 and stays a number, but "-5abc" becomes a 5-character option.
        if (c == '-') {
            size_t run = run_len(i + 1, is_name_char);
            choose(t, Tok::option, run + 1);
        } else if (c != '$') {
            size_t run = run_len(i, is_name_char);
            if (run > t.len) {
                choose(t, Tok::name, run);
                t.text.assign(s + i, run);
            }
        }

        if (t.len == 0) {  // a lone `$`
            t.tok = Tok::bad;
            t.len = 1;
            t.text = "stray character";
        }
        // The doc text is the raw comment, its delimiters included.
        if (t.tok == Tok::doc)
            t.text.assign(s + i, t.len);
    }

    // The token is copied first because the number is not followed by a terminator in the buffer.
    float parse_float(size_t i, size_t len) const
    {
        std::string digits(s + i, len);
        return std::strtof(digits.c_str(), nullptr);
    }
};

// Parser ------------------------------------------------------------------------------

// Grammar symbols an open element keeps on the parser stack (kind, name,
// `{`, attribute list, item list, the item around it).
constexpr uint32_t STACK_PER_ELEMENT = 6;

// A stray bracket is a script error like any other: recorded with its file
// and line, the file abandoned, and start-up stopped with every error shown.
void default_jam(const char* message, const char*, int) { movie_parse_error(message); }
// Null means default_jam. Set through movie_parse_set_jam_handler.
MovieJamHandler jam_handler = nullptr;

// The parse in progress, for movie_parse_error.
const char* current_file = nullptr;
// Moved to the look-ahead's line on each advance and to the failing token's line on each error.
// movie_parse_error reads it.
int current_line = 0;

// Recursive descent over one buffer with one token of look-ahead. `failed_` is sticky: once set,
// every rule returns false without reading further. `stack_` is the nesting budget in grammar
// symbols, and `open_kinds_` names the element that a syntax error is reported in.
class Parser {
public:
    // Reads the first token, so look_ is valid before parse_file runs.
    Parser(const char* text, size_t length, const char* file) : file_(file)
    {
        sc_.s = text;
        sc_.n = length;
        advance();
    }

    // Reads top-level items until the end of the text. The do-while demands at least one item, so
    // an empty script fails in parse_item with a syntax error. Any failure frees every tree built
    // so far and returns null.
    dyn_array* parse_file()
    {
        dyn_array* result = dyn_array_new();
        do {
            Movie* m = nullptr;
            if (!parse_item(&m))
                break;
            dyn_array_push(result, m);
        } while (look_.tok != Tok::end);
        if (failed_) {
            movie_list_free(result);
            dyn_array_free(result);
            return nullptr;
        }
        return result;
    }

private:
    Scanner sc_;
    Token look_;
    const char* file_;
    bool failed_ = false;
    uint32_t stack_ = 0;
    std::vector<MovieKind> open_kinds_;  // kinds whose body is open, outermost first

    void advance()
    {
        look_ = sc_.next();
        current_line = look_.line;
        // The jam token fits no grammar rule, so the next expect or item check fails the parse
        // after the handler has run.
        if (look_.tok == Tok::jam) {
            const char* msg = "flex scanner jammed";
            (jam_handler ? jam_handler : default_jam)(msg, file_, look_.line);
            // Then the file is abandoned.
        }
    }

    // Records "syntax error" only once per parse, then adds "unrecognized attribute in KIND" for
    // the innermost open element that is not cargo. In `parallel { -bogus 1 }` the option ends the
    // attribute list, no item follows, and both messages name parallel. It returns false, so that
    // callers can write `return fail_syntax();`.
    bool fail_syntax()
    {
        if (failed_)
            return false;
        failed_ = true;
        current_line = look_.line;
        movie_parse_error("syntax error");
        // Reverse iteration visits the innermost element first. Cargo is skipped, since it takes
        // no attributes.
        for (auto it = open_kinds_.rbegin(); it != open_kinds_.rend(); ++it) {
            const MovieKind kind = *it;
            if (kind != MovieKind::cargo) {
                std::string msg = "unrecognized attribute in ";
                msg += movie_kind_name(kind);
                movie_parse_error(msg.c_str());
                break;
            }
        }
        open_kinds_.clear();
        return false;
    }

    bool expect(Tok tok)
    {
        if (failed_ || look_.tok != tok)
            return fail_syntax();
        advance();
        return true;
    }

    bool at_attribute() const
    {
        // GLYPH items count as attributes, which lets a glyph set list them among its attributes.
        return look_.tok == Tok::attr || look_.tok == Tok::blend || look_.tok == Tok::glyph;
    }

    // The tokens an item can begin with: a kind keyword, a doc comment, or a reference.
    bool starts_item() const { return look_.tok == Tok::kind || look_.tok == Tok::doc || look_.tok == Tok::ref; }

    // Bounds the recursion depth. Each open element costs STACK_PER_ELEMENT entries. Overflow
    // records the error once and sets `failed_`, and the parse is abandoned without giving the
    // entries back.
    bool push_stack(uint32_t entries)
    {
        stack_ += entries;
        if (stack_ > MOVIE_PARSE_STACK_MAX) {
            if (!failed_) {
                failed_ = true;
                current_line = look_.line;
                movie_parse_error("parser stack overflow");
            }
            return false;
        }
        return true;
    }

    // item = element | DOC element | REF
    bool parse_item(Movie** out)
    {
        *out = nullptr;
        if (failed_)
            return false;
        // A reference item is just a named reference element; it has no body. A doc comment may
        // not come before a reference: after a DOC the next token must be a kind.
        if (look_.tok == Tok::ref) {
            Movie* r = movie_new(MovieKind::reference);
            r->name = text_ndup(look_.text.data(), look_.text.size());
            r->line = static_cast<uint32_t>(look_.line);
            advance();
            *out = r;
            return true;
        }
        std::string doc;
        bool has_doc = false;
        if (look_.tok == Tok::doc) {
            doc = std::move(look_.text);
            has_doc = true;
            advance();
            if (failed_)
                return false;
        }
        if (look_.tok != Tok::kind)
            return fail_syntax();
        Movie* m = parse_element();
        if (!m)
            return false;
        // The doc is attached only after the element parsed, so a failed element leaves nothing
        // behind.
        if (has_doc)
            m->doc = text_ndup(doc.data(), doc.size());
        *out = m;
        return true;
    }

    // element = kind-keyword [NAME] { body }
    Movie* parse_element()
    {
        if (!push_stack(STACK_PER_ELEMENT))
            return nullptr;
        // For a KIND token, look_.value holds the MovieKind.
        const auto kind = static_cast<MovieKind>(look_.value);
        Movie* m = movie_new(kind);
        m->line = static_cast<uint32_t>(look_.line);
        advance();
        // The name is optional: `box { ... }` gives an element without a name.
        if (!failed_ && look_.tok == Tok::name) {
            m->name = text_ndup(look_.text.data(), look_.text.size());
            advance();
        }
        bool ok = expect(Tok::lbrace);
        if (ok) {
            open_kinds_.push_back(kind);
            // The closing brace still belongs to the body: an unexpected
            // token in its place names this element's kind.
            ok = parse_body(m) && expect(Tok::rbrace);
            if (ok)
                open_kinds_.pop_back();
        }
        stack_ -= STACK_PER_ELEMENT;
        // Freeing m also frees the children already attached to it, so a failure deep in a tree
        // leaks nothing.
        if (!ok || failed_) {
            movie_free(m);
            return nullptr;
        }
        // Runs only on elements whose body and closing brace both parsed.
        movie_adopt_cargo(m);
        return m;
    }

    bool parse_body(Movie* m)
    {
        switch (m->kind) {
        case MovieKind::parallel:
        case MovieKind::sequence:
        case MovieKind::fork:
        case MovieKind::mouse_action:
        case MovieKind::tween_linear:
        case MovieKind::tween_bezier:
        case MovieKind::tween_alpha:
        // Attributes first, then one or more items. An empty container body is a syntax error.
        case MovieKind::tween_color: {
            if (!parse_attributes(m))
                return false;
            if (!starts_item())
                return fail_syntax();
            while (starts_item()) {
                Movie* child = nullptr;
                if (!parse_item(&child))
                    return false;
                movie_add_child(m, child);
            }
            return true;
        }
        // Exactly one item after the attributes, which becomes the box's child.
        case MovieKind::box: {
            if (!parse_attributes(m))
                return false;
            Movie* child = nullptr;
            if (!parse_item(&child))
                return false;
            movie_as<MovieBox>(m)->child = child;
            return true;
        }
        // One or more items without attributes. Each must be a reference, which is stored as
        // borrowed in the slots.
        case MovieKind::cargo: {
            auto* cargo = movie_as<MovieCargo>(m);
            if (!starts_item())
                return fail_syntax();
            while (starts_item()) {
                Movie* item = nullptr;
                if (!parse_item(&item))
                    return false;
                // A non-reference item is an error in the error list but does not fail the parse:
                // the item is freed and the remaining slots are still read. Start-up's sanity
                // check later turns the error into a fatal one.
                if (item->kind != MovieKind::reference) {
                    movie_parse_error("Movies not allowed in cargo. Use $references instead.");
                    movie_free(item);
                    continue;
                }
                movie_as<MovieReference>(item)->borrowed = 1;
                dyn_array_push(&cargo->slots, item);
            }
            return true;
        }
        // After the attributes, exactly one item, which is kept as the glyph set.
        case MovieKind::display_text: {
            if (!parse_attributes(m))
                return false;
            Movie* glyphs = nullptr;
            if (!parse_item(&glyphs))
                return false;
            movie_as<MovieDisplayText>(m)->glyph_set = glyphs;
            return true;
        }
        // Attributes and GLYPH items only. The body may be empty.
        case MovieKind::glyph_set:
            return parse_attributes(m);
        // Exactly one attribute and no fewer, as in `delay { -dur 500 }`. A second attribute
        // leaves a token where the closing brace is expected.
        case MovieKind::delay:
            if (!at_attribute())
                return fail_syntax();
            return parse_attribute(m);
        // Zero or more attributes and no items.
        case MovieKind::display:
        case MovieKind::fill_rect:
        case MovieKind::report:
        case MovieKind::wait:
        case MovieKind::sound:
        case MovieKind::music:
            return parse_attributes(m);
        // No keyword names the reference kind, so this case falls to the syntax error below.
        case MovieKind::reference:
            break;
        }
        return fail_syntax();
    }

    bool parse_attributes(Movie* m)
    {
        while (at_attribute())
            if (!parse_attribute(m))
                return false;
        // Returns !failed_ because a failure can also have come from the look-ahead taken by the
        // last advance.
        return !failed_;
    }

    // Values ------------------------------------------------------------------------

    bool read_num(float* v)
    {
        // Only a plain NUM is accepted: "500ms" where a number is expected is a syntax error.
        if (look_.tok != Tok::num)
            return fail_syntax();
        *v = look_.num;
        advance();
        return !failed_;
    }
    bool read_bool(bool* v)
    {
        if (look_.tok != Tok::boolean)
            return fail_syntax();
        *v = look_.boolean;
        advance();
        return !failed_;
    }
    bool read_color(uint32_t* v)
    {
        if (look_.tok != Tok::color)
            return fail_syntax();
        *v = look_.color;
        advance();
        return !failed_;
    }
    // Only a NAME is accepted, not a quoted string. The old value is freed, so a repeated
    // attribute replaces the earlier one.
    bool read_name(char** v)
    {
        if (look_.tok != Tok::name)
            return fail_syntax();
        pool_free(*v);
        *v = text_ndup(look_.text.data(), look_.text.size());
        advance();
        return !failed_;
    }
    // time = NUM | MS | SECS, cut to whole ms.
    bool read_time(uint32_t* v)
    {
        double ms = 0;
        if (look_.tok == Tok::num || look_.tok == Tok::ms)
            ms = look_.num;
        else if (look_.tok == Tok::secs)
            ms = look_.num * 1000.0f;  // in float, so that 2.3s is 2300, not 2299
        else
            return fail_syntax();
        *v = to_u32(ms);
        advance();
        return !failed_;
    }
    // Reads "( x , y )" as two plain numbers.
    bool read_point(Vec2* v)
    {
        return expect(Tok::lparen) && read_num(&v->x) && expect(Tok::comma) && read_num(&v->y) &&
               expect(Tok::rparen);
    }
    bool at_random() const { return look_.tok == Tok::random; }

    // randvec, after the caller saw Tok::random.
    bool read_randvec(Movie* m, MovieModTarget target)
    {
        const auto form = static_cast<RandForm>(look_.value);
        advance();
        if (failed_)
            return false;
        // Parameters that a form does not use stay zero.
        MovieParam a{0}, b{0}, c{0}, d{0};
        MovieModDist dist = MovieModDist::random_range;
        switch (form) {
        case RandForm::scale:
        case RandForm::range: {
            Vec2 p, q;
            if (!read_point(&p) || !read_point(&q))
                return false;
            dist = form == RandForm::scale ? MovieModDist::random_scale : MovieModDist::random_range;
            a.f = p.x, b.f = p.y, c.f = q.x, d.f = q.y;
            break;
        }
        case RandForm::on_circle:
        case RandForm::in_circle: {
            float r = 0;
            if (!read_num(&r))
                return false;
            // A circle of radius r becomes an ellipse with both semi-axes r.
            dist = form == RandForm::on_circle ? MovieModDist::on_ellipse : MovieModDist::in_ellipse;
            a.f = r, b.f = r;
            break;
        }
        case RandForm::in_circles: {
            float r1 = 0, r2 = 0;
            if (!read_num(&r1) || !read_num(&r2))
                return false;
            dist = MovieModDist::in_ring;
            // "random-in-circles 10 20" becomes a ring with a = b = 10 and c = d = 20.
            a.f = r1, b.f = r1, c.f = r2, d.f = r2;
            break;
        }
        case RandForm::on_ellipse:
        case RandForm::in_ellipse: {
            float ra = 0, rb = 0;
            if (!read_num(&ra) || !read_num(&rb))
                return false;
            dist = form == RandForm::on_ellipse ? MovieModDist::on_ellipse : MovieModDist::in_ellipse;
            a.f = ra, b.f = rb;
            break;
        }
        case RandForm::in_ellipses: {
            float a1 = 0, b1 = 0, a2 = 0, b2 = 0;
            if (!read_num(&a1) || !read_num(&b1) || !read_num(&a2) || !read_num(&b2))
                return false;
            dist = MovieModDist::in_ring;
            a.f = a1, b.f = b1, c.f = a2, d.f = b2;
            break;
        }
        }
        // The fixed field is left as it was. The modifier on m holds the distribution for
        // `target`.
        movie_add_modifier(m, target, dist, a, b, c, d);
        return true;
    }

    // point or randvec.
    bool read_vector(Movie* m, MovieModTarget target, Vec2* fixed, Vec2* also = nullptr)
    {
        // A fixed point sets both fields: `-pos (3,4)` sets pos0 and pos. A random form sets
        // neither and adds a modifier instead.
        if (at_random())
            return read_randvec(m, target);
        Vec2 v;
        if (!read_point(&v))
            return false;
        *fixed = v;
        if (also)
            *also = v;
        return true;
    }

    // `random-range` NUM NUM, after the caller saw Tok::random.
    bool read_randnum(float* lo, float* hi)
    {
        // Scalars accept only random-range and random-in-range. A circle or ellipse form there is
        // a syntax error.
        if (static_cast<RandForm>(look_.value) != RandForm::range)
            return fail_syntax();
        advance();
        return !failed_ && read_num(lo) && read_num(hi);
    }

    // NUM or randnum (floats).
    bool read_number_or_random(Movie* m, MovieModTarget target, float* fixed)
    {
        if (at_random()) {
            float lo = 0, hi = 0;
            if (!read_randnum(&lo, &hi))
                return false;
            MovieParam a{0}, b{0}, z{0};
            a.f = lo, b.f = hi;
            movie_add_modifier(m, target, MovieModDist::random_range, a, b, z, z);
            return true;
        }
        return read_num(fixed);
    }

    // time or randnum (whole-ms bounds).
    bool read_time_or_random(Movie* m, MovieModTarget target, uint32_t* fixed)
    {
        if (at_random()) {
            float lo = 0, hi = 0;
            if (!read_randnum(&lo, &hi))
                return false;
            MovieParam a{0}, b{0}, z{0};
            a.u = whole_ms_rounded(lo), b.u = whole_ms_rounded(hi);
            movie_add_modifier(m, target, MovieModDist::random_range, a, b, z, z);
            return true;
        }
        return read_time(fixed);
    }

    // COLOR or randcolor.
    bool read_color_or_random(Movie* m, MovieModTarget target, uint32_t* fixed)
    {
        if (at_random()) {
            if (static_cast<RandForm>(look_.value) != RandForm::range)
                return fail_syntax();
            advance();
            uint32_t lo = 0, hi = 0;
            if (failed_ || !read_color(&lo) || !read_color(&hi))
                return false;
            MovieParam a{0}, b{0}, z{0};
            a.u = lo, b.u = hi;
            movie_add_modifier(m, target, MovieModDist::random_range, a, b, z, z);
            return true;
        }
        return read_color(fixed);
    }

    // `-kern "AB" DX`: the advance after A changes by DX when B follows.
    // The pair is kept in order of (A, B); a pair given again replaces the
    // earlier value.
    bool read_kern(MovieGlyphSet* g)
    {
        if (look_.tok != Tok::string || look_.text.size() != 2)
            return fail_syntax();
        GlyphKern k;
        k.left = static_cast<uint8_t>(look_.text[0]);
        k.right = static_cast<uint8_t>(look_.text[1]);
        if (k.left >= GLYPH_SET_SIZE || k.right >= GLYPH_SET_SIZE)
            return fail_syntax();
        advance();
        if (failed_ || !read_num(&k.dx))
            return false;
        uint32_t at = 0;
        // Finds the first pair that is not less than (A, B). With (A,V) and (T,o) stored, adding
        // (A,W) stops at (T,o) and is inserted between the two. Giving (A,V) again stops at index
        // 0 and replaces its value.
        while (at < g->kerning.count) {
            const GlyphKern* e = dyn_array_rec<GlyphKern>(&g->kerning, at);
            if (e->left > k.left || (e->left == k.left && e->right >= k.right))
                break;
            ++at;
        }
        if (at < g->kerning.count && dyn_array_rec<GlyphKern>(&g->kerning, at)->left == k.left &&
            dyn_array_rec<GlyphKern>(&g->kerning, at)->right == k.right)
            *dyn_array_rec<GlyphKern>(&g->kerning, at) = k;
        else
            dyn_array_insert_rec(&g->kerning, &k, at, sizeof k);
        return true;
    }

    // Sets or clears the bit, so `-abs false` also undoes an earlier `-abs true`.
    bool read_flag(uint32_t* flags, uint32_t bit)
    {
        bool v = false;
        if (!read_bool(&v))
            return false;
        *flags = v ? (*flags | bit) : (*flags & ~bit);
        return true;
    }
    bool read_bool_field(uint32_t* field)
    {
        bool v = false;
        if (!read_bool(&v))
            return false;
        *field = v ? 1 : 0;
        return true;
    }

    // `-loop`: NUM, `forever` (0), `true` (0) or `false` (1).
    bool read_loopcount(int16_t* loop)
    {
        if (look_.tok == Tok::forever) {
            *loop = 0;
        } else if (look_.tok == Tok::boolean) {
            *loop = look_.boolean ? 0 : 1;
        } else if (look_.tok == Tok::num) {
            *loop = to_i16(look_.num);
        } else {
            return fail_syntax();
        }
        advance();
        return !failed_;
    }

    // Reads `#v2 ( (x,y) (x,y) ... )` and cuts the points into consecutive triples, one segment
    // per triple. Seven points give two segments, and a trailing group of one or two points forms
    // no segment. At least one point is required.
    bool read_path(MovieTweenBezier* b)
    {
        if (!expect(Tok::v2) || !expect(Tok::lparen))
            return false;
        Vec2 pts[3];
        int have = 0;
        int count = 0;
        do {
            if (!read_point(&pts[have]))
                return false;
            ++count;
            if (++have == 3) {
                BezierSegment seg{pts[0], pts[1], pts[2]};
                dyn_array_push_rec(&b->segments, &seg, sizeof seg);
                have = 0;
            }
        } while (look_.tok == Tok::lparen);
        return count > 0 && expect(Tok::rparen);
    }

    // One attribute (or GLYPH item) of an element of m's kind.
    bool parse_attribute(Movie* m)
    {
        if (failed_)
            return false;
        const MovieKind kind = m->kind;
        // The default applies to GLYPH tokens, which keep this value.
        Attr attr = Attr::glyph;
        uint8_t blend_bits = 0;
        uint32_t glyph_code = 0;
        if (look_.tok == Tok::glyph) {
            glyph_code = look_.code;
        } else if (look_.tok == Tok::blend) {
            attr = Attr::blend;
            blend_bits = look_.value;
        } else if (look_.tok == Tok::attr) {
            attr = static_cast<Attr>(look_.value);
        } else {
            return fail_syntax();
        }
        // The check comes before advance, so the error's line is the offending attribute's line.
        if (!(accepted_attrs(kind) & (uint64_t{1} << static_cast<int>(attr))))
            return fail_syntax();
        advance();
        if (failed_)
            return false;

        switch (attr) {
        case Attr::pos:
            // A fixed `-pos` sets both the start and the current position.
            return read_vector(m, MovieModTarget::pos0, &m->pos0, &m->pos);
        case Attr::velocity:
            return read_vector(m, MovieModTarget::vel0, &m->vel0, &m->vel);
        case Attr::gravity:
            return read_vector(m, MovieModTarget::gravity, &m->gravity);
        case Attr::mass:
            return read_num(&m->mass);
        case Attr::abs:
            return read_flag(&m->flags, MOVIE_ABS);
        // Truncated toward zero and clamped: 40000 gives 32767 and -3.9 gives -3.
        case Attr::z: {
            float z = 0;
            if (!read_num(&z))
                return false;
            m->z = to_i16(z);
            return true;
        }
        case Attr::dur:
            return read_time_or_random(m, MovieModTarget::duration, &m->duration);
        case Attr::monad:
            return read_flag(&m->flags, MOVIE_MONAD);
        // Takes no value: the phrase alone sets the monad flag.
        case Attr::only_one:
            m->flags |= MOVIE_MONAD;
            return true;
        case Attr::use_action_clock:
            return read_flag(&m->flags, MOVIE_ACTION_CLOCK);
        case Attr::in_step:
            // The value is the phase: where in its cycle the element is
            // when the clock reads zero.
            m->flags |= MOVIE_IN_STEP;
            return read_time(&m->step_phase);
        // The mask lets `-loop` through only for parallel, sequence and sound, so the last cast is
        // reached only by sounds.
        case Attr::loop:
            if (kind == MovieKind::parallel)
                return read_loopcount(&movie_as<MovieParallel>(m)->loop);
            if (kind == MovieKind::sequence)
                return read_loopcount(&movie_as<MovieSequence>(m)->loop);
            return read_loopcount(&movie_as<MovieSound>(m)->loop);
        case Attr::shuffle:
            if (kind == MovieKind::parallel)
                return read_bool_field(&movie_as<MovieParallel>(m)->shuffle);
            return read_bool_field(&movie_as<MovieSequence>(m)->shuffle);
        case Attr::choosek: {
            float k = 0;
            if (!read_num(&k))
                return false;
            if (kind == MovieKind::parallel)
                movie_as<MovieParallel>(m)->choose_k = to_u32(k);
            else
                movie_as<MovieSequence>(m)->choose_k = to_u32(k);
            return true;
        }
        case Attr::count: {
            float k = 0;
            if (!read_num(&k))
                return false;
            movie_as<MovieFork>(m)->count = to_u32(k);
            return true;
        }
        // A size read as a point, for mouse actions, filled rectangles, or (the remaining kind)
        // display text.
        case Attr::rect:
            if (kind == MovieKind::mouse_action)
                return read_point(&movie_as<MovieMouseAction>(m)->rect);
            if (kind == MovieKind::fill_rect)
                return read_point(&movie_as<MovieFillRect>(m)->rect);
            return read_point(&movie_as<MovieDisplayText>(m)->rect);
        // Display and mouse action keep a 0/1 field, while a filled rectangle keeps a bit in its
        // rectangle flags.
        case Attr::topleft:
            if (kind == MovieKind::display)
                return read_bool_field(&movie_as<MovieDisplay>(m)->topleft);
            if (kind == MovieKind::mouse_action)
                return read_bool_field(&movie_as<MovieMouseAction>(m)->topleft);
            return read_flag(&movie_as<MovieFillRect>(m)->rect_flags, FILL_RECT_TOPLEFT);
        case Attr::auto_toggle:
            return read_bool_field(&movie_as<MovieMouseAction>(m)->auto_toggle);
        // A NAME naming the image of a display, or the file of a sound or of music.
        case Attr::f:
            if (kind == MovieKind::display)
                return read_name(&movie_as<MovieDisplay>(m)->image);
            if (kind == MovieKind::sound)
                return read_name(&movie_as<MovieSound>(m)->file);
            return read_name(&movie_as<MovieMusic>(m)->file);
        case Attr::salpha: {
            uint32_t v = 0;
            if (!read_bool_field(&v))
                return false;
            if (kind == MovieKind::display)
                movie_as<MovieDisplay>(m)->salpha = v;
            return true;
        }
        // No value token follows, because the bits came with the token. The bits are OR'd in, so
        // several `-blend` attributes add up. A filled rectangle keeps them shifted into its
        // rectangle flags.
        case Attr::blend:
            if (kind == MovieKind::display)
                movie_as<MovieDisplay>(m)->blend |= blend_bits;
            else
                movie_as<MovieFillRect>(m)->rect_flags |= uint32_t{blend_bits} << FILL_RECT_BLEND_SHIFT;
            return true;
        case Attr::prerotate:
            return read_num(&movie_as<MovieDisplay>(m)->prerotate);
        case Attr::prescale:
            return read_point(&movie_as<MovieDisplay>(m)->prescale);
        case Attr::fill:
            return read_flag(&movie_as<MovieFillRect>(m)->rect_flags, FILL_RECT_FILL);
        case Attr::color:
            if (kind == MovieKind::fill_rect)
                return read_color_or_random(m, MovieModTarget::color, &movie_as<MovieFillRect>(m)->color);
            return read_color_or_random(m, MovieModTarget::color, &movie_as<MovieGlyphSet>(m)->color);
        case Attr::cmd:
            if (kind == MovieKind::report)
                return read_name(&movie_as<MovieReport>(m)->command);
            return read_name(&movie_as<MovieWait>(m)->command);
        // A fixed `-from` also sets the value the tween starts showing: the alpha for alpha
        // tweens, the current colour for colour tweens, and the position (pos0 and pos) for linear
        // and bezier tweens. A random `-from` sets only a modifier.
        case Attr::from:
            if (kind == MovieKind::tween_alpha) {
                auto* t = movie_as<MovieTweenAlpha>(m);
                if (at_random())
                    return read_number_or_random(m, MovieModTarget::alpha_from, &t->from);
                if (!read_num(&t->from))
                    return false;
                m->alpha = t->from;
                return true;
            }
            if (kind == MovieKind::tween_color) {
                auto* t = movie_as<MovieTweenColor>(m);
                if (at_random())
                    return read_color_or_random(m, MovieModTarget::color_from, &t->from);
                if (!read_color(&t->from))
                    return false;
                t->current = t->from;
                return true;
            }
            return read_vector(m, MovieModTarget::pos0, &m->pos0, &m->pos);
        case Attr::to:
            if (kind == MovieKind::tween_alpha)
                return read_number_or_random(m, MovieModTarget::alpha_to, &movie_as<MovieTweenAlpha>(m)->to);
            if (kind == MovieKind::tween_color)
                return read_color_or_random(m, MovieModTarget::color_to, &movie_as<MovieTweenColor>(m)->to);
            // The end position of a linear tween, fixed or random.
            return read_vector(m, MovieModTarget::linear_to, &movie_as<MovieTweenLinear>(m)->to);
        case Attr::t0:
            return read_number_or_random(m, MovieModTarget::bezier_t0, &movie_as<MovieTweenBezier>(m)->t0);
        case Attr::control_points:
            return read_path(movie_as<MovieTweenBezier>(m));
        case Attr::g0_continuous:
            return read_bool_field(&movie_as<MovieTweenBezier>(m)->g0);
        case Attr::g1_continuous:
            return read_bool_field(&movie_as<MovieTweenBezier>(m)->g1);
        case Attr::c0_continuous:
            return read_bool_field(&movie_as<MovieTweenBezier>(m)->c0);
        case Attr::c1_continuous:
            return read_bool_field(&movie_as<MovieTweenBezier>(m)->c1);
        case Attr::vol:
            if (kind == MovieKind::sound)
                return read_num(&movie_as<MovieSound>(m)->volume);
            return read_num(&movie_as<MovieMusic>(m)->volume);
        // Clamped to int32, then reduced to its low byte: 300 gives 44, and -1 gives 255.
        case Attr::channel: {
            float ch = 0;
            if (!read_num(&ch))
                return false;
            movie_as<MovieSound>(m)->channel =
                static_cast<uint8_t>(static_cast<uint64_t>(clamp_whole(ch, INT32_MIN, INT32_MAX)) & 0xFF);
            return true;
        }
        case Attr::coalesce:
            return read_time(&movie_as<MovieSound>(m)->coalesce);
        // `forever` stores 0. A number is truncated and clamped to int16.
        case Attr::cycle: {
            auto* mu = movie_as<MovieMusic>(m);
            if (look_.tok == Tok::forever) {
                mu->cycle = 0;
                advance();
                return !failed_;
            }
            float c = 0;
            if (!read_num(&c))
                return false;
            mu->cycle = to_i16(c);
            return true;
        }
        case Attr::fade_in:
            return read_time(&movie_as<MovieMusic>(m)->fade_in);
        case Attr::fade_out:
            return read_time(&movie_as<MovieMusic>(m)->fade_out);
        case Attr::start_offset:
            return read_time_or_random(m, MovieModTarget::start_offset, &movie_as<MovieMusic>(m)->start_offset);
        case Attr::foldcase:
            return read_flag(&movie_as<MovieGlyphSet>(m)->glyph_flags, GLYPH_FOLDCASE);
        case Attr::usegfx:
            return read_flag(&movie_as<MovieGlyphSet>(m)->glyph_flags, GLYPH_USEGFX);
        case Attr::glyphwidth:
            return read_num(&movie_as<MovieGlyphSet>(m)->glyph_width);
        case Attr::lineheight:
            return read_num(&movie_as<MovieGlyphSet>(m)->line_height);
        case Attr::proportional:
            return read_flag(&movie_as<MovieGlyphSet>(m)->glyph_flags, GLYPH_PROPORTIONAL);
        case Attr::spacing:
            return read_num(&movie_as<MovieGlyphSet>(m)->spacing);
        case Attr::kern:
            return read_kern(movie_as<MovieGlyphSet>(m));
        // Only a STRING is accepted. The length is the byte length of the stored copy.
        case Attr::text: {
            if (look_.tok != Tok::string)
                return fail_syntax();
            auto* t = movie_as<MovieDisplayText>(m);
            pool_free(t->text);
            t->text = text_ndup(look_.text.data(), look_.text.size());
            t->text_len = static_cast<uint32_t>(std::strlen(t->text));
            advance();
            return !failed_;
        }
        case Attr::wrap:
            return read_flag(&movie_as<MovieDisplayText>(m)->text_flags, TEXT_WRAP);
        case Attr::editable:
            return read_flag(&movie_as<MovieDisplayText>(m)->text_flags, TEXT_EDITABLE);
        case Attr::alignleft:
            return read_flag(&movie_as<MovieDisplayText>(m)->text_flags, TEXT_ALIGN_LEFT);
        case Attr::alignright:
            return read_flag(&movie_as<MovieDisplayText>(m)->text_flags, TEXT_ALIGN_RIGHT);
        case Attr::aligncenter: {
            bool v = false;
            if (!read_bool(&v))
                return false;
            movie_as<MovieDisplayText>(m)->text_flags &= ~(TEXT_ALIGN_LEFT | TEXT_ALIGN_RIGHT);
            return true;
        }
        case Attr::valigntop:
            return read_flag(&movie_as<MovieDisplayText>(m)->text_flags, TEXT_VALIGN_TOP);
        case Attr::valignbottom:
            return read_flag(&movie_as<MovieDisplayText>(m)->text_flags, TEXT_VALIGN_BOTTOM);
        case Attr::valigncenter: {
            bool v = false;
            if (!read_bool(&v))
                return false;
            movie_as<MovieDisplayText>(m)->text_flags &= ~(TEXT_VALIGN_TOP | TEXT_VALIGN_BOTTOM);
            return true;
        }
        case Attr::glyphs_per_second:
            return read_num(&movie_as<MovieDisplayText>(m)->glyphs_per_second);
        // The value is a whole item: an element, a doc comment and an element, or a reference. A
        // repeated `-cursor` frees the earlier one.
        case Attr::cursor: {
            Movie* cursor = nullptr;
            if (!parse_item(&cursor))
                return false;
            auto* t = movie_as<MovieDisplayText>(m);
            movie_free(t->cursor);
            t->cursor = cursor;
            return true;
        }
        // The glyph goes into the slot of its code, where codes above 127 were already mapped to
        // 0. An earlier glyph for the same code is freed and replaced.
        case Attr::glyph: {
            Movie* glyph = nullptr;
            if (!parse_item(&glyph))
                return false;
            auto* g = movie_as<MovieGlyphSet>(m);
            Movie*& slot = reinterpret_cast<Movie*&>(dyn_array_at(&g->glyphs, glyph_code));
            movie_free(slot);
            slot = glyph;
            return true;
        }
        case Attr::defaultglyph:
        case Attr::count_:
            break;
        }
        return fail_syntax();
    }
};

}  // namespace

// Public functions ----------------------------------------------------------------------

bool movie_color_keyword(const char* name, size_t length, uint32_t* color)
{
    // Exact, case-sensitive lookup. The result is 24-bit RGB without alpha: "red" gives 0xFF0000.
    std::string_view key(name, length);
    const ColorName* end = std::end(COLOR_NAMES);
    // A binary search through the sorted table, comparing entries with the key as string views.
    const ColorName* hit = std::lower_bound(std::begin(COLOR_NAMES), end, key,
                                            [](const ColorName& c, std::string_view k) { return c.name < k; });
    if (hit == end || hit->name != key)
        return false;
    *color = hit->rgb;
    return true;
}

// Null restores default_jam, which records the message as a parse error.
void movie_parse_set_jam_handler(MovieJamHandler handler) { jam_handler = handler; }

// Outside a parse this reports "null".
const char* movie_parse_current_file() { return current_file ? current_file : "null"; }
int movie_parse_current_line() { return current_line; }

// Formats "movie parse error: MESSAGE in file FILE near line N" into a fixed buffer, which
// snprintf truncates if the message is too long, and adds it to the engine's error list with the
// same file and line.
void movie_parse_error(const char* message)
{
    const char* file = current_file ? current_file : "null";
    char buffer[TEXT_FORMAT_SIZE];
    std::snprintf(buffer, sizeof buffer, "movie parse error: %s in file %s near line %d \n",
                  message ? message : "NULL", file, current_line);
    engine_error_add(buffer, current_file, current_line);
}

// Sets the error context to this buffer for the length of the parse and restores the caller's
// afterwards, so a parse started inside another leaves the outer file and line intact.
dyn_array* movie_parse_buffer(const char* text, size_t length, const char* file_name)
{
    if (!file_name)
        file_name = "<memory buffer>";
    // The two terminating zero bytes are the buffer's end, not text.
    size_t n = text ? length : 0;
    // At most two trailing zero bytes are trimmed. movie_parse_wad_entry passes size + 2 bytes,
    // which become size again. A buffer without trailing zeros is parsed whole.
    for (int k = 0; k < 2 && n > 0 && text[n - 1] == '\0'; ++k)
        --n;
    const char* saved_file = current_file;
    const int saved_line = current_line;
    current_file = file_name;
    current_line = 1;
    dyn_array* result = nullptr;
    {
        // The parser lives in its own scope, so it is destroyed before the error context is
        // restored.
        Parser parser(text ? text : "", n, file_name);
        result = parser.parse_file();
    }
    current_file = saved_file;
    current_line = saved_line;
    return result;
}

dyn_array* movie_parse_wad_entry(WadEntry* entry)
{
    if (!entry)
        return nullptr;
    const uint32_t size = entry->size;
    // The size is checked before anything is allocated. A script that is too large is an error,
    // and no parse result is produced for it.
    if (size > MOVIE_SCRIPT_MAX_SIZE) {
        // A damaged index must not make us allocate gigabytes.
        engine_error_add(text_format("movie script %s is too large (%u bytes)", entry->name, size), entry->name, 0);
        return nullptr;
    }
    // Two extra bytes hold the zero terminators.
    char* text = static_cast<char*>(pool_alloc(size_t{size} + 2));
    uint32_t got = wad_read(entry, text, size);
    dyn_array* result = nullptr;
    // A short read is treated as a failure: nothing from that script is parsed.
    if (got == size) {
        // The text is reduced to 7-bit characters before the two terminators are written and the
        // buffer is parsed.
        text_to_7bit(text, size);
        text[size] = '\0';
        text[size + 1] = '\0';
        result = movie_parse_buffer(text, size_t{size} + 2, entry->name);
    } else {
        // Its movies would be missing without a word: make start-up's
        // sanity check see it.
        engine_error_add(text_format("movie script %s could not be read in full", entry->name), entry->name, 0);
    }
    // Every name, string and doc that the parse result keeps was copied with text_ndup, so the
    // script buffer can be freed here.
    pool_free(text);
    return result;
}
