#include "play/tobo-palette.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kvx_game_methods.h"
#include "wad.h"

brick_def palette[PALETTE_SIZE];
int palette_pictures = 0;
brick_nudge brick_nudges[BRICK_PICTURES];

namespace {

constexpr const char* PALETTE_FILE = "editor/palette.txt";
constexpr std::string_view END_MARK = "__END__";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Reads a decimal number (optional sign when `sign`) at the front of s and
// removes it.  False, with s unchanged, when there is none or it is beyond
// [lo, hi].
bool take_number(std::string_view& s, bool sign, long lo, long hi, long* out)
{
    std::string_view t = s;
    bool negative = false;
    if (sign && !t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || !is_digit(t.front()))
        return false;
    long v = 0;
    while (!t.empty() && is_digit(t.front())) {
        if (v <= hi)  // stop growing once out of range; the test below refuses it
            v = v * 10 + (t.front() - '0');
        t.remove_prefix(1);
    }
    if (negative)
        v = -v;
    if (v < lo || v > hi)
        return false;
    *out = v;
    s = t;
    return true;
}

// The fields after the picture number, in the order they must come.
enum Field { F_W, F_H, F_NHITS, F_NUDGES, F_S, F_COUNT };
constexpr std::string_view field_keys[F_COUNT] = {"w=", "h=", "nhits=", "nudges=", "s="};

struct PictureLine {
    long number = 0;
    long w = 1, h = 1, nhits = 1, shape = 0;
    long nudge_x = 0, nudge_y = 0;
};

// The picture number first, then the fields; anything that does not read
// as the next field ends the line, leaving the rest at their defaults.
// False when the line has no picture number that fits the game's tables
// (number 0 when it has none at all, like the file's original reader).
bool parse_picture_line(std::string_view s, PictureLine* p)
{
    if (s.empty() || !is_digit(s.front()))
        return true;
    if (!take_number(s, false, 0, BRICK_PICTURES - 1, &p->number)) {
        // Report the number as written, saturated to 32 bits.
        uint64_t big = 0;
        for (; !s.empty() && is_digit(s.front()); s.remove_prefix(1))
            big = std::min<uint64_t>(big * 10 + (s.front() - '0'), UINT32_MAX);
        p->number = static_cast<long>(big);
        return false;
    }
    int next = 0;
    while (next < F_COUNT) {
        s = trim(s);
        int f = next;
        while (f < F_COUNT && !s.starts_with(field_keys[f]))
            ++f;
        if (f == F_COUNT)
            break;
        s.remove_prefix(field_keys[f].size());
        bool ok = false;
        switch (static_cast<Field>(f)) {
        case F_W: ok = take_number(s, false, 0, 255, &p->w); break;
        case F_H: ok = take_number(s, false, 0, 255, &p->h); break;
        case F_NHITS: ok = take_number(s, false, 0, 255, &p->nhits); break;
        case F_NUDGES:
            ok = take_number(s, true, INT16_MIN, INT16_MAX, &p->nudge_x) && !s.empty() && s.front() == ',';
            if (ok) {
                s.remove_prefix(1);
                ok = take_number(s, true, INT16_MIN, INT16_MAX, &p->nudge_y);
            }
            break;
        case F_S: ok = take_number(s, false, 0, 255, &p->shape); break;
        case F_COUNT: break;
        }
        if (!ok)
            break;
        next = f + 1;
    }
    return true;
}

}  // namespace

brick_def palette_colour(int e)
{
    const uint32_t n = static_cast<uint32_t>(PALETTE_COLOURS - 1 - e);
    brick_def d;
    d.rgba = (n / 36 % 6) * 0x33u << 24 | (n / 6 % 6) * 0x33u << 16 | (n % 6) * 0x33u << 8 | 0xffu;
    d.width = 1;
    d.height = 1;
    d.nhits = 1;
    return d;
}

int palette_parse(std::string_view text, std::span<brick_def> pictures, std::span<brick_nudge> nudges,
                  PaletteFault* fault)
{
    int count = 0;
    int line_no = 0;
    auto refuse = [&](const char* what, uint32_t number) {
        if (fault)
            *fault = PaletteFault{line_no, what, number};
        return -1;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_no;
        if (line.empty())
            continue;
        if (line == END_MARK)
            break;
        PictureLine p;
        if (!parse_picture_line(line, &p))
            return refuse("picture number out of range (brick pictures are numbered 0..166)",
                          static_cast<uint32_t>(p.number));
        if (static_cast<size_t>(count) >= pictures.size())
            return refuse("more than 167 brick pictures", static_cast<uint32_t>(p.number));
        if (static_cast<size_t>(p.number) >= nudges.size())
            return refuse("picture number out of range (brick pictures are numbered 0..166)",
                          static_cast<uint32_t>(p.number));
        brick_def& d = pictures[count++];
        d = brick_def{};
        d.movie_id = static_cast<uint16_t>(p.number);
        d.width = static_cast<uint8_t>(p.w);
        d.height = static_cast<uint8_t>(p.h);
        d.nhits = static_cast<uint8_t>(p.nhits);
        d.shape = static_cast<uint8_t>(p.shape);
        nudges[p.number] = brick_nudge{static_cast<int16_t>(p.nudge_x), static_cast<int16_t>(p.nudge_y)};
    }
    return count;
}

void palette_load()
{
    for (int e = 0; e < PALETTE_SIZE; ++e)
        palette[e] = e < PALETTE_COLOURS ? palette_colour(e) : brick_def{};
    for (brick_nudge& n : brick_nudges)
        n = brick_nudge{};
    palette_pictures = 0;

    // The whole text: the current folder's file, else the archive's entry.
    std::string text;
    const char* source = "the current folder";
    if (FILE* f = std::fopen(PALETTE_FILE, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    } else if (WadEntry* e = the_wad ? wad_find(the_wad, PALETTE_FILE) : nullptr) {
        source = "data.wad";
        text.resize(e->size);
        text.resize(wad_read(e, text.data(), e->size));
    } else {
        FATAL("Failed to open editor/palette.txt for reading.");
    }

    PaletteFault fault;
    int n = palette_parse(text, std::span<brick_def>(palette + PALETTE_COLOURS, PALETTE_PICTURES),
                          brick_nudges, &fault);
    if (n < 0)
        FATAL("%s (in %s), line %d, picture %u: %s.", PALETTE_FILE, source, fault.line, fault.number, fault.text);
    palette_pictures = n;
}
