/*
 * Compiles a level written as text into a level_def, and writes a level_def back out as text that
 * compiles to the same cells. The text has a header line naming the level, a legend that binds
 * one-character symbols to brick fields, a grid of symbols, and optional 'cell' lines that put
 * data under larger bricks. level_text_compile splits the text into lines and words and passes
 * them, section by section, to a Compiler that collects kinds, grid symbols and cell lines and
 * records every error with its file and line. Compiler::finish then lays out multi-cell bricks,
 * applies the cell lines and checks each kind and the whole level. level_sealed_bricks,
 * level_placement and campaign_check check reachability and the placement of animals and treasures
 * across levels.
 */
#include "level_text.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>

namespace {

constexpr char EMPTY_SYMBOL = '.';

// What a brick drops, by name: special_id and whether a number follows.
enum class DropNumber { none, required, optional };
// Each entry's position in drop_names equals its special_id, because kind_text looks up a name by
// indexing drop_names with special_id.
struct DropName {
    const char* name;
    uint8_t special_id;
    DropNumber number;
};
constexpr DropName drop_names[] = {
    {"random", 0, DropNumber::none},      {"animal", 1, DropNumber::required},
    {"treasure", 2, DropNumber::required}, {"lasers", 3, DropNumber::none},
    {"extend", 4, DropNumber::none},      {"catch", 5, DropNumber::none},
    {"disrupt", 6, DropNumber::none},     {"extra-life", 7, DropNumber::none},
    {"fireball", 8, DropNumber::none},    {"slow-ball", 9, DropNumber::none},
    {"shields", 10, DropNumber::none},    {"lightning", 11, DropNumber::none},
    {"bouncer", 12, DropNumber::optional},
};
// Every special id from 0 to SPECIAL_MAX needs a name here, so adding an id without adding a name
// stops the build.
static_assert(std::size(drop_names) == SPECIAL_MAX + 1);

// One legend entry.
struct Kind {
    // The legend symbol, which is also the key in Compiler::kinds.
    char symbol = 0;
    // Legend line of the entry, so per-kind faults found in finish point back to it.
    int line = 0;
    brick_def def;       // the file fields
    // Set by the word 'empty'. Such a kind may still carry size, drops or breathing fields, and
    // finish stores them in its cells, but it places no brick and covers no cells.
    bool empty = false;  // "empty": carries fields but no brick
    // Set by finish at the kind's first grid appearance, scanning rows top to bottom and columns
    // left to right. first_col and first_row keep that cell so each kind is checked, and its
    // errors reported, once.
    bool used = false;
    int first_col = -1, first_row = -1;
};

// The file fields of a cell, for comparing kinds.
std::array<uint32_t, 10> key_of(const brick_def& d)
{
    // Packs breath_x into the high 16 bits and breath_y into the low 16 bits, so ten words cover
    // every compared field. For example, x 3 and y 5 give 0x00030005. Two defs with equal keys are
    // the same kind, and fields outside the key, such as owner, are ignored.
    return {d.rgba, d.width, d.height, d.nhits, d.movie_id, d.special_id, d.special_k,
            d.breath_dur, d.breath_phase, static_cast<uint32_t>(d.breath_x) << 16 | d.breath_y};
}

bool all_zero(const brick_def& d)
{
    for (uint32_t v : key_of(d))
        if (v)
            return false;
    return true;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "#RRGGBB" or "#RRGGBBAA".
bool parse_colour(std::string_view w, uint32_t* rgba)
{
    // Length includes the '#', so there are six or eight hex digits.
    if (w.size() != 7 && w.size() != 9)
        return false;
    if (w[0] != '#')
        return false;
    uint32_t v = 0;
    for (size_t i = 1; i < w.size(); ++i) {
        if (!is_hex(w[i]))
            return false;
        char c = w[i];
        // OR-ing 0x20 lower-cases 'A'..'F', so both cases give values 10..15.
        v = v << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *rgba = w.size() == 7 ? v << 8 | 0xffu : v;
    return true;
}

// A decimal number within [0, max].
bool parse_uint(std::string_view w, uint32_t max, uint32_t* out)
{
    // At most ten digits keeps v below 10^10, which fits uint64_t without wrapping. The max test
    // therefore stays exact: "4294967296" fails even when max is 0xffffffff.
    if (w.empty() || w.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : w) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Two numbers joined by `sep` ("2x1", "10,4").
bool parse_pair(std::string_view w, char sep, uint32_t max, uint32_t* a, uint32_t* b)
{
    // Splits at the first `sep`, so "2x1x3" fails because "1x3" is not a number. An empty side
    // also fails, as parse_uint rejects empty words.
    size_t at = w.find(sep);
    return at != std::string_view::npos && parse_uint(w.substr(0, at), max, a) &&
           parse_uint(w.substr(at + 1), max, b);
}

// Splits a line into words at white space, up to a comment; on the header
// line "..." is one word (quotes included).
std::vector<std::string> words_of(std::string_view line, bool quotes, bool* bad_quote)
{
    std::vector<std::string> words;
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size()) {
        if (space(line[i])) {
            ++i;
            continue;
        }
        // Quotes are honoured only while reading the header. The word keeps its quote marks, and
        // header strips them.
        if (quotes && line[i] == '"') {
            size_t end = line.find('"', i + 1);
            // An unclosed quote sets *bad_quote and returns the words read so far.
            // level_text_compile then reports the quote and drops the line.
            if (end == std::string_view::npos) {
                *bad_quote = true;
                return words;
            }
            words.emplace_back(line.substr(i, end - i + 1));
            i = end + 1;
            continue;
        }
        // '#' starts a comment at the start of a line or before white
        // space; elsewhere it begins a word, such as a colour.
        if (line[i] == '#' && (words.empty() || i + 1 == line.size() || space(line[i + 1])))
            break;
        size_t start = i;
        while (i < line.size() && !space(line[i]))
            ++i;
        words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// Printable ASCII except space. '#' is refused because at the start of a legend line words_of
// reads it as a comment, and '"' and '.' are refused as well.
bool valid_symbol(char c) { return c > ' ' && c < 127 && c != '#' && c != '"' && c != EMPTY_SYMBOL; }

std::string quoted(char c) { return std::string("'") + c + "'"; }
std::string cell_text(int col, int row) { return "(" + std::to_string(col) + "," + std::to_string(row) + ")"; }

// The compiler's state for one file.
struct Compiler {
    // Held by reference, so the file name and options must outlive the Compiler. In
    // level_text_compile they are the caller's arguments.
    const std::string& file;
    const LevelCompileOptions& options;
    std::vector<LevelTextError>* errors;
    // Set by any error. Parsing goes on so one run reports many faults, but finish skips layout
    // and later checks once it is set.
    bool failed = false;

    Compiler(const std::string& f, const LevelCompileOptions& o, std::vector<LevelTextError>* e)
        : file(f), options(o), errors(e)
    {
    }

    // Appends to the caller's list and marks the compile as failed; it never stops parsing by
    // itself.
    void error(int line, const std::string& message)
    {
        errors->push_back({file, line, message});
        failed = true;
    }

    // Header.
    bool have_header = false;
    // Taken from the header. finish copies them to the output only when it gets past all the
    // missing-section checks.
    int area = 0, level = 0;
    // Legend.
    std::map<char, Kind> kinds;
    // Zero until the keyword is seen. Line numbers start at 1, so finish reads 0 as "section
    // missing".
    int legend_line = 0;
    // Grid.
    int grid_line = 0;
    // Counts every grid row line, including rejected wrong-length rows, so row numbers in messages
    // match the file.
    int rows = 0;
    // Indexed [col][row] and zero-filled. A rejected row leaves zeros here, but it also sets
    // failed, so finish never lays them out.
    char sym[LEVEL_COLS][LEVEL_ROWS] = {};
    // Source line of each grid row, used by finish to report layout faults on the row where they
    // occur.
    int row_line[LEVEL_ROWS] = {};
    // A 'cell C,R S' line is kept until finish, because only layout shows which cells lie under
    // larger bricks.
    struct CellLine {
        int col, row, line;
        char symbol;
    };
    std::vector<CellLine> cell_lines;

    void header(const std::vector<std::string>& w, int line);
    void legend_entry(const std::vector<std::string>& w, int line);
    void grid_row(const std::vector<std::string>& w, int line);
    void cell_entry(const std::vector<std::string>& w, int line);
    void finish(int last_line, LevelSource* out);
};

// Takes "level AA_L" with an optional name: "03_5" gives area 3, level 5. The area is read from
// two digits and the level from one, each bounded by the game's counts. A failure leaves
// have_header false, which makes level_text_compile stop.
void Compiler::header(const std::vector<std::string>& w, int line)
{
    const std::string usage = "the file begins with a line: level AA_L \"NAME\" (AA = 00..14, L = 0..7)";
    if (w.size() < 2 || w.size() > 3 || w[0] != "level") {
        error(line, usage);
        return;
    }
    const std::string& id = w[1];
    uint32_t a, l;
    if (id.size() != 4 || id[2] != '_' || !parse_uint(id.substr(0, 2), LEVEL_AREAS - 1, &a) ||
        !parse_uint(id.substr(3, 1), LEVEL_LEVELS - 1, &l)) {
        error(line, "'" + id + "' is not a level: " + usage);
        return;
    }
    area = static_cast<int>(a);
    level = static_cast<int>(l);
    have_header = true;
    if (w.size() == 3) {
        // Surrounding quotes are stripped only when the word starts with '"'. A bare single word
        // is compared as written, and an unquoted name of several words exceeds three words and
        // fails the usage check.
        std::string name = w[2].size() >= 2 && w[2].front() == '"' ? w[2].substr(1, w[2].size() - 2) : w[2];
        if (name != level_name(area, level))
            error(line, "level " + id + " is called \"" + level_name(area, level) +
                            "\" in the game's list of level names, not \"" + name + "\"");
    }
}

// w is never empty, because level_text_compile skips blank lines. Every fault returns before
// kinds[s] is set, so a bad line leaves its symbol out of the legend and grid cells using it are
// reported as unknown.
void Compiler::legend_entry(const std::vector<std::string>& w, int line)
{
    if (w[0].size() != 1 || !valid_symbol(w[0][0])) {
        if (w[0].size() == 1 && w[0][0] == EMPTY_SYMBOL)
            error(line, "'.' always means an empty cell; choose another symbol");
        else
            error(line, "'" + w[0] + "' is not a symbol: a legend line begins with one character (not '#', '\"' or '.')");
        return;
    }
    const char s = w[0][0];
    // A repeated symbol is refused, and the message cites the line of the first entry.
    if (kinds.count(s)) {
        error(line, quoted(s) + " is already in the legend (line " + std::to_string(kinds[s].line) + ")");
        return;
    }
    Kind k;
    k.symbol = s;
    k.line = line;
    bool has_colour = false, has_picture = false, has_size = false, has_hits = false;
    // Tracks which attribute words appeared. "color" is normalised first, so "color" and "colour"
    // on one line count as a repeat.
    std::map<std::string, bool> seen;
    size_t i = 1;
    // Consumes the next word by advancing the shared index i, so the loop's own ++i then moves
    // past the value. With no word left it reports what was needed and yields nothing.
    auto value = [&](const char* what) -> std::optional<std::string> {
        if (i + 1 >= w.size()) {
            error(line, std::string("'") + w[i] + "' needs " + what);
            return std::nullopt;
        }
        return w[++i];
    };
    for (; i < w.size(); ++i) {
        std::string word = w[i] == "color" ? "colour" : w[i];
        if (seen[word]) {
            error(line, "'" + word + "' is given twice");
            return;
        }
        seen[word] = true;
        uint32_t a = 0, b = 0;
        if (word == "colour") {
            auto v = value("a colour, #RRGGBB or #RRGGBBAA");
            if (!v)
                return;
            if (!parse_colour(*v, &k.def.rgba)) {
                error(line, "'" + *v + "' is not a colour (#RRGGBB or #RRGGBBAA)");
                return;
            }
            has_colour = true;
        } else if (word == "picture") {
            auto v = value("a picture number");
            if (!v)
                return;
            if (!parse_uint(*v, 65535, &a)) {
                error(line, "'" + *v + "' is not a picture number");
                return;
            }
            if (a == 0) {
                error(line, "picture numbers start at 1 (0 is a plain colour brick)");
                return;
            }
            k.def.movie_id = static_cast<uint16_t>(a);
            has_picture = true;
        } else if (word == "size") {
            auto v = value("a size, WxH");
            if (!v)
                return;
            if (!parse_pair(*v, 'x', 255, &a, &b)) {
                error(line, "'" + *v + "' is not a size (WxH in cells, e.g. 2x1)");
                return;
            }
            k.def.width = static_cast<uint8_t>(a);
            k.def.height = static_cast<uint8_t>(b);
            has_size = true;
        } else if (word == "hits" || word == "solid") {
            // The current word is already marked as seen, so finding both marked means the other
            // one appeared earlier on the line.
            if (seen["hits"] && seen["solid"]) {
                error(line, "'hits' and 'solid' do not go together");
                return;
            }
            if (word == "hits") {
                auto v = value("a number of hits");
                if (!v)
                    return;
                if (!parse_uint(*v, 255, &a)) {
                    error(line, "'" + *v + "' is not a number of hits (0..255)");
                    return;
                }
                k.def.nhits = static_cast<uint8_t>(a);
            } else {
                k.def.nhits = 0;
            }
            has_hits = true;
        } else if (word == "drops") {
            auto v = value("what the brick drops");
            if (!v)
                return;
            const DropName* d = nullptr;
            for (const DropName& n : drop_names)
                if (*v == n.name)
                    d = &n;
            if (!d) {
                error(line, "unknown drop '" + *v +
                                "' (random, lasers, extend, catch, disrupt, extra-life, fireball, slow-ball, "
                                "shields, lightning, animal N, treasure N, bouncer N)");
                return;
            }
            k.def.special_id = d->special_id;
            // A number counts as following only if the next word parses as decimal; otherwise that
            // word is read as the next attribute. The wide bound lets "animal 300" be reported as
            // out of range instead of as an unknown word.
            bool number_follows = i + 1 < w.size() && parse_uint(w[i + 1], 0xffffffffu, &a);
            // "animal" and "treasure" must have a number, the plain drops must not, and "bouncer"
            // may have one or not.
            if (d->number == DropNumber::required && !number_follows) {
                error(line, std::string("'") + d->name + "' needs its number");
                return;
            }
            if (number_follows) {
                if (d->number == DropNumber::none) {
                    error(line, std::string("'") + d->name + "' takes no number");
                    return;
                }
                ++i;
                if (a > 255) {
                    error(line, std::string(d->name) + " " + w[i] + " is out of range");
                    return;
                }
                k.def.special_k = static_cast<uint8_t>(a);
            }
        } else if (word == "breathe") {
            // "breathe" takes two words: the period, then "X,Y" amplitudes, each up to 65535.
            auto v = value("a period in ms");
            if (!v)
                return;
            if (!parse_uint(*v, 65535, &a)) {
                error(line, "'" + *v + "' is not a breathing period (ms, 0..65535)");
                return;
            }
            auto amp = value("amplitudes X,Y in pixels");
            if (!amp)
                return;
            uint32_t x, y;
            if (!parse_pair(*amp, ',', 65535, &x, &y)) {
                error(line, "'" + *amp + "' is not a pair of amplitudes (X,Y in pixels)");
                return;
            }
            k.def.breath_dur = static_cast<uint16_t>(a);
            k.def.breath_x = static_cast<uint16_t>(x);
            k.def.breath_y = static_cast<uint16_t>(y);
        } else if (word == "phase") {
            auto v = value("a phase in ms");
            if (!v)
                return;
            if (!parse_uint(*v, 65535, &a)) {
                error(line, "'" + *v + "' is not a phase (ms, 0..65535)");
                return;
            }
            k.def.breath_phase = static_cast<uint16_t>(a);
        } else if (word == "empty") {
            k.empty = true;
        } else {
            error(line, "unknown word '" + w[i] +
                            "' (expected colour, picture, size, hits, solid, drops, breathe, phase or empty)");
            return;
        }
    }
    // An empty kind may carry other fields, but never a colour or a picture.
    if (k.empty && (has_colour || has_picture)) {
        error(line, "an empty cell has neither a colour nor a picture");
        return;
    }
    if (!k.empty && !has_colour && !has_picture) {
        error(line, quoted(s) + " needs a colour or a picture (or 'empty')");
        return;
    }
    // Fills what the line left out. Plain bricks default to 1x1 with one hit, and a picture takes
    // width, height and hits from the first palette entry with the same movie_id, if there is one.
    // An explicit size or hits always wins.
    if (!k.empty) {
        // Brick defaults; a picture takes its size and hits from the palette.
        brick_def defaults;
        defaults.width = defaults.height = defaults.nhits = 1;
        if (has_picture)
            for (const brick_def& p : options.palette)
                if (p.movie_id == k.def.movie_id) {
                    defaults = p;
                    break;
                }
        if (!has_size) {
            k.def.width = defaults.width;
            k.def.height = defaults.height;
        }
        if (!has_hits)
            k.def.nhits = defaults.nhits;
    }
    kinds[s] = k;
}

// All words are joined before counting, so "ab c" and "a b c" are the same three cells and spacing
// in the grid does not matter.
void Compiler::grid_row(const std::vector<std::string>& w, int line)
{
    std::string cells;
    for (const std::string& word : w)
        cells += word;
    // Checked before counting the row, so the sym and row_line arrays are never written past their
    // end.
    if (rows == LEVEL_ROWS) {
        error(line, "the grid has 18 rows; this is one too many");
        return;
    }
    // The row number is used up even when its length is wrong, so later rows keep their true
    // numbers.
    const int row = rows++;
    row_line[row] = line;
    if (cells.size() != LEVEL_COLS) {
        error(line, "row " + std::to_string(row) + " has " + std::to_string(cells.size()) +
                        " cells; a row has 24");
        return;
    }
    for (int col = 0; col < LEVEL_COLS; ++col) {
        char c = cells[static_cast<size_t>(col)];
        // An unknown symbol is reported and stored as '.', so the other cells of the row are still
        // read.
        if (c != EMPTY_SYMBOL && !kinds.count(c)) {
            error(line, quoted(c) + " at " + cell_text(col, row) + " is not in the legend");
            c = EMPTY_SYMBOL;
        }
        sym[col][row] = c;
    }
}

// Reads "cell C,R S". The pair is parsed up to 255 and then bounded by the grid, so "cell 30,2 B"
// gets the off-grid message rather than a syntax error. S may be '.', which leaves the cell under
// the brick empty.
void Compiler::cell_entry(const std::vector<std::string>& w, int line)
{
    uint32_t col, row;
    if (w.size() != 3 || !parse_pair(w[1], ',', 255, &col, &row) || w[2].size() != 1) {
        error(line, "expected: cell C,R SYMBOL");
        return;
    }
    if (col >= LEVEL_COLS || row >= LEVEL_ROWS) {
        error(line, cell_text(static_cast<int>(col), static_cast<int>(row)) + " is off the grid (24 x 18)");
        return;
    }
    const char s = w[2][0];
    if (s != EMPTY_SYMBOL && !kinds.count(s)) {
        error(line, quoted(s) + " is not in the legend");
        return;
    }
    cell_lines.push_back({static_cast<int>(col), static_cast<int>(row), line, s});
}

void Compiler::finish(int last_line, LevelSource* out)
{
    if (!have_header)
        return;  // already reported
    if (!legend_line) {
        error(last_line, "no 'legend' section");
        return;
    }
    if (!grid_line) {
        error(last_line, "no 'grid' section");
        return;
    }
    if (rows < LEVEL_ROWS) {
        error(last_line, "the grid has " + std::to_string(rows) + " rows; it needs 18");
        return;
    }
    // Layout over a grid with known faults would only add follow-on messages, so it stops here.
    if (failed)
        return;

    // Which cell starts a brick and which cells it covers, in the order the
    // game links spans: rows top to bottom, columns left to right.
    level_def& def = out->def;
    // Cleared first. Covered cells get data only from cell lines, which the duplicate test below
    // relies on.
    def = level_def{};
    // For each cell covered by a larger brick, the cell index of that brick's anchor; otherwise
    // -1. Indices are decoded as col = index / LEVEL_ROWS and row = index % LEVEL_ROWS, which this
    // code uses throughout for level_cell_index.
    int cover[LEVEL_COLS][LEVEL_ROWS];
    for (auto& c : cover)
        for (int& v : c)
            v = -1;
    for (int row = 0; row < LEVEL_ROWS; ++row) {
        for (int col = 0; col < LEVEL_COLS; ++col) {
            const char s = sym[col][row];
            // A covered cell must repeat its brick's symbol. A 2x1 'B' at (3,0) needs 'B' at (4,0)
            // as well, and the anchor's def is never copied into it.
            if (cover[col][row] >= 0) {
                const int anchor = cover[col][row];
                const char a = sym[anchor / LEVEL_ROWS][anchor % LEVEL_ROWS];
                if (s != a)
                    error(row_line[row], cell_text(col, row) + " holds " + quoted(s) + ", but the brick " + quoted(a) +
                                             " from " + cell_text(anchor / LEVEL_ROWS, anchor % LEVEL_ROWS) +
                                             " covers it: write " + quoted(a) + " in every cell it covers");
                continue;
            }
            if (s == EMPTY_SYMBOL)
                continue;
            // The symbol is known to be in kinds, since grid_row turned unknown symbols into '.'
            // and set failed.
            Kind& k = kinds[s];
            if (!k.used) {
                k.used = true;
                k.first_col = col;
                k.first_row = row;
            }
            // The anchor cell gets the kind's full fields, empty kinds included.
            def.cells[level_cell_index(col, row)] = k.def;
            // Only non-empty bricks larger than one cell, with no zero side, cover other cells.
            if (k.empty || (k.def.width <= 1 && k.def.height <= 1) || k.def.width == 0 || k.def.height == 0)
                continue;
            // A brick that runs off the grid is reported once and covers nothing.
            if (col + k.def.width > LEVEL_COLS || row + k.def.height > LEVEL_ROWS) {
                error(row_line[row], "the brick " + quoted(s) + " at " + cell_text(col, row) + " is " +
                                         std::to_string(k.def.width) + "x" + std::to_string(k.def.height) +
                                         " and runs off the grid");
                continue;
            }
            // Anchors are met top-to-bottom and left-to-right, so a cell already claimed here
            // belongs to an earlier brick; the overlap is reported on the row of that cell.
            for (int i = 0; i < k.def.width; ++i) {
                for (int j = 0; j < k.def.height; ++j) {
                    if (i == 0 && j == 0)
                        continue;
                    int& c = cover[col + i][row + j];
                    if (c >= 0) {
                        error(row_line[row + j],
                              "the brick " + quoted(s) + " at " + cell_text(col, row) + " overlaps the brick at " +
                                  cell_text(c / LEVEL_ROWS, c % LEVEL_ROWS) + " in " + cell_text(col + i, row + j));
                        continue;
                    }
                    c = level_cell_index(col, row);
                }
            }
        }
    }
    // Cell lines apply only to covered cells. A cell that already holds data from an earlier cell
    // line is reported twice, and '.' leaves the cleared cell as it is.
    for (const CellLine& cl : cell_lines) {
        if (cover[cl.col][cl.row] < 0) {
            error(cl.line, cell_text(cl.col, cl.row) +
                               " is not under a larger brick: write its symbol in the grid instead");
            continue;
        }
        brick_def& d = def.cells[level_cell_index(cl.col, cl.row)];
        if (!all_zero(d)) {
            error(cl.line, cell_text(cl.col, cl.row) + " is given twice");
            continue;
        }
        if (cl.symbol != EMPTY_SYMBOL)
            d = kinds[cl.symbol].def;
    }
    if (failed)
        return;

    // What the game refuses, kind by kind, so that each message points at the legend line to mend.
    bool breakable = false;
    for (auto& [s, k] : kinds) {
        if (!k.used || k.empty)
            continue;
        level_def one;
        one.cells[level_cell_index(k.first_col, k.first_row)] = k.def;
        LevelFault fault;
        if (!level_check(one, &fault)) {
            char text[160];
            error(k.line, "the brick " + quoted(s) + " (first at " + cell_text(k.first_col, k.first_row) +
                              "): " + std::string(level_fault_text(fault, text, sizeof text)).substr(
                                          std::string_view(text).find(':') + 2));
            continue;
        }
        // Only kinds that pass their own check and have hits can make the level breakable.
        if (k.def.nhits > 0)
            breakable = true;
        // A picture brick needs one movie per hit state, or one movie when solid. Picture 7 with 3
        // hits needs B0070, B0071 and B0072. Checking stops at the first missing movie, so each
        // kind gets one message.
        if (k.def.movie_id && options.movies) {
            const unsigned pictures = k.def.nhits ? k.def.nhits : 1;
            for (unsigned h = 0; h < pictures; ++h) {
                std::string name = level_picture_movie(k.def.movie_id, h);
                if (!options.movies->count(name)) {
                    error(k.line, "picture " + std::to_string(k.def.movie_id) + " needs the movie " + name +
                                      " (its picture after " + std::to_string(h) +
                                      (h == 1 ? " hit" : " hits") + "), which no movie script defines");
                    break;
                }
            }
        }
    }
    // Data under larger bricks is checked like any cell, although the game never shows it.
    for (const CellLine& cl : cell_lines) {
        level_def one;
        one.cells[level_cell_index(cl.col, cl.row)] = def.cells[level_cell_index(cl.col, cl.row)];
        LevelFault fault;
        char text[160];
        if (!level_check(one, &fault))
            error(cl.line, level_fault_text(fault, text, sizeof text));
    }
    if (!breakable)
        error(grid_line, "the level has no breakable brick: every brick is solid or the grid is empty");
    // The same check as the game's, over the whole level, as a last guard.
    LevelFault fault;
    // Runs only when nothing has failed, so it reports faults that appear only across several
    // cells.
    if (!failed && !level_check(def, &fault)) {
        char text[160];
        error(grid_line, level_fault_text(fault, text, sizeof text));
    }
    // Each sealed brick is reported at its anchor's grid row, with the symbol written there.
    if (!failed && options.reachable) {
        for (int k : level_sealed_bricks(def)) {
            const int col = k / LEVEL_ROWS, row = k % LEVEL_ROWS;
            error(row_line[row], "the brick " + quoted(sym[col][row]) + " at " + cell_text(col, row) +
                                     " is shut in by solid bricks and the walls: no ball can reach it");
        }
    }
    out->area = area;
    out->level = level;
}

}  // namespace

// Returns the anchor indices of breakable bricks that no ball can reach, in row-major order. The
// static copy is reused by every call.
std::vector<int> level_sealed_bricks(const level_def& def)
{
    static level_def linked;  // big: keep it off the stack
    linked = def;
    // After linking, a covered cell's owner points at its anchor inside linked.cells; anchors and
    // free cells have no owner.
    level_link_spans(&linked);
    auto anchor_of = [&](int k) -> const brick_def& {
        const brick_def& d = linked.cells[k];
        return d.owner ? *d.owner : d;
    };
    // A cell blocks when its brick is a non-empty one with no hits. Covered cells of a solid brick
    // block too, because they are judged through their anchor.
    auto solid = [&](int k) {
        const brick_def& a = anchor_of(k);
        return !brick_def_is_empty(a) && a.nhits == 0;
    };
    // Balls come from below: flood from the bottom row through every cell
    // that is not part of a solid brick.
    std::vector<bool> reached(LEVEL_CELLS, false);
    std::vector<int> todo;
    for (int col = 0; col < LEVEL_COLS; ++col) {
        const int k = level_cell_index(col, LEVEL_ROWS - 1);
        if (!solid(k)) {
            reached[k] = true;
            todo.push_back(k);
        }
    }
    while (!todo.empty()) {
        const int k = todo.back();
        todo.pop_back();
        const int col = k / LEVEL_ROWS, row = k % LEVEL_ROWS;
        // The four side neighbours; cells off the grid are skipped.
        const int next[4][2] = {{col - 1, row}, {col + 1, row}, {col, row - 1}, {col, row + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[0] >= LEVEL_COLS || n[1] < 0 || n[1] >= LEVEL_ROWS)
                continue;
            const int m = level_cell_index(n[0], n[1]);
            if (!reached[m] && !solid(m)) {
                reached[m] = true;
                todo.push_back(m);
            }
        }
    }
    // A brick is reached when any of its cells is; test them through its anchor.
    std::vector<bool> anchor_reached(LEVEL_CELLS, false);
    // Pointer difference from linked.cells turns a reached cell's anchor into its index.
    for (int k = 0; k < LEVEL_CELLS; ++k) {
        if (!reached[k])
            continue;
        const brick_def& d = linked.cells[k];
        const brick_def* a = d.owner ? d.owner : &d;
        anchor_reached[static_cast<size_t>(a - linked.cells)] = true;
    }
    std::vector<int> sealed;
    for (int row = 0; row < LEVEL_ROWS; ++row) {
        for (int col = 0; col < LEVEL_COLS; ++col) {
            const int k = level_cell_index(col, row);
            const brick_def& d = linked.cells[k];
            // Only anchors of non-empty bricks with hits are reported. Solid bricks never need
            // breaking, and covered cells are counted through their anchors.
            if (!d.owner && !brick_def_is_empty(d) && d.nhits > 0 && !anchor_reached[k])
                sealed.push_back(k);
        }
    }
    return sealed;
}

// Lists the animal and treasure numbers a level places, read from anchors in row-major order. Data
// under larger bricks does not count. Uses its own static copy for linking.
LevelPlacement level_placement(const LevelSource& level, const std::string& file)
{
    static level_def linked;
    linked = level.def;
    level_link_spans(&linked);
    LevelPlacement p;
    p.file = file;
    p.area = level.area;
    p.level = level.level;
    for (int row = 0; row < LEVEL_ROWS; ++row) {
        for (int col = 0; col < LEVEL_COLS; ++col) {
            const brick_def& d = linked.cells[level_cell_index(col, row)];
            if (d.owner || brick_def_is_empty(d))
                continue;
            if (d.special_id == SPECIAL_ANIMAL)
                p.animals.push_back(d.special_k);
            else if (d.special_id == SPECIAL_TREASURE)
                p.treasures.push_back(d.special_k);
        }
    }
    return p;
}

void campaign_check(const std::vector<LevelPlacement>& levels, bool whole, std::vector<LevelTextError>* errors)
{
    // Formats an area with two digits: 3 gives "03".
    auto two = [](int area) {
        char t[8];
        std::snprintf(t, sizeof t, "%02d", area);
        return std::string(t);
    };
    auto id = [&](int area, int level) { return two(area) + "_" + std::to_string(level); };
    const LevelPlacement* given[LEVEL_AREAS][LEVEL_LEVELS] = {};
    std::map<int, const LevelPlacement*> animal_at, treasure_at;
    for (const LevelPlacement& p : levels) {
        if (p.area < 0 || p.area >= LEVEL_AREAS || p.level < 0 || p.level >= LEVEL_LEVELS)
            continue;
        given[p.area][p.level] = &p;
        auto place = [&](const std::vector<int>& found, std::map<int, const LevelPlacement*>& at, const char* what,
                         int per_area) {
            for (int k : found) {
                // Animal k belongs to area k / 2 and treasure k to area k, so animal 7 belongs to
                // area 03.
                const int home = k / per_area;
                if (home != p.area) {
                    errors->push_back({p.file, 0, std::string(what) + " " + std::to_string(k) + " belongs to area " +
                                                      two(home) + ", not to area " +
                                                      two(p.area)});
                }
                // The first level to place a number keeps it; later placements are reported and
                // name that first level.
                auto [it, fresh] = at.emplace(k, &p);
                if (!fresh)
                    errors->push_back({p.file, 0, std::string(what) + " " + std::to_string(k) +
                                                      " is placed again: level " + id(it->second->area,
                                                                                      it->second->level) +
                                                      " has it already"});
            }
        };
        place(p.animals, animal_at, "animal", 2);
        place(p.treasures, treasure_at, "treasure", 1);
    }
    // Missing levels are reported only when `whole` is set. An area's animals 2a and 2a+1 and its
    // treasure a are checked only when all its levels are given, and a placement in any area
    // counts.
    for (int area = 0; area < LEVEL_AREAS; ++area) {
        bool complete = true;
        for (int level = 0; level < LEVEL_LEVELS; ++level) {
            if (given[area][level])
                continue;
            complete = false;
            if (whole)
                errors->push_back({"levels/" + two(area) + "/" + std::to_string(level) + ".lvl",
                                   0, "level " + id(area, level) + " (\"" + level_name(area, level) +
                                          "\") is missing: the campaign has 15 areas of 8 levels"});
        }
        if (!complete)
            continue;
        const std::string where = "levels/" + two(area) + "/";
        for (int k : {2 * area, 2 * area + 1})
            if (!animal_at.count(k))
                errors->push_back({where, 0, "area " + two(area) + " places no animal " +
                                                 std::to_string(k) + " (its animals are " +
                                                 std::to_string(2 * area) + " and " + std::to_string(2 * area + 1) +
                                                 ")"});
        if (!treasure_at.count(area))
            errors->push_back({where, 0, "area " + two(area) + " places no treasure " +
                                             std::to_string(area) + " (its treasure)"});
    }
}

// "B", the id with at least three digits, then the hit count: id 7 after 2 hits gives "B0072", and
// id 1234 gives "B12340".
std::string level_picture_movie(unsigned id, unsigned hits)
{
    char name[16];
    std::snprintf(name, sizeof name, "B%03u%u", id, hits);
    return name;
}

bool level_text_compile(std::string_view text, const std::string& file, const LevelCompileOptions& options,
                        LevelSource* out, std::vector<LevelTextError>* errors)
{
    // Line numbers start at 1. The sections run header, then the 'legend' keyword, then legend
    // entries until 'grid', then grid rows and cell lines.
    Compiler c{file, options, errors};
    enum { HEADER, BEFORE_LEGEND, LEGEND, GRID } section = HEADER;
    int line_no = 0;
    // The loop runs at least once, so empty text still reaches the end-of-text checks with line_no
    // 1 and is reported as an empty file.
    while (!text.empty() || line_no == 0) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Removes the line and its newline. The last line, which has no newline, takes the rest of
        // the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_no;
        bool bad_quote = false;
        std::vector<std::string> w = words_of(line, section == HEADER, &bad_quote);
        if (bad_quote) {
            c.error(line_no, "a name in quotes has no closing quote");
            // A line with an unclosed quote is dropped, and the section stays HEADER, so the next
            // non-blank line is read as the header.
            continue;
        }
        // Blank and comment-only lines are skipped, and the loop ends when no text is left.
        if (w.empty()) {
            if (text.empty())
                break;
            continue;
        }
        switch (section) {
        // A bad header ends the compile at once, without finish, because area and level are
        // unknown.
        case HEADER:
            c.header(w, line_no);
            section = BEFORE_LEGEND;
            if (!c.have_header)
                return false;
            break;
        case BEFORE_LEGEND:
            // Only the word "legend" alone on a line is accepted here; any other line is reported
            // and skipped.
            if (w.size() == 1 && w[0] == "legend") {
                c.legend_line = line_no;
                section = LEGEND;
            } else {
                c.error(line_no, "expected 'legend'");
            }
            break;
        case LEGEND:
            if (w.size() == 1 && w[0] == "grid") {
                c.grid_line = line_no;
                section = GRID;
            } else {
                c.legend_entry(w, line_no);
            }
            break;
        case GRID:
            // Cell lines must follow all grid rows. After the first cell line, any further
            // non-cell line is an error.
            if (w[0] == "cell")
                c.cell_entry(w, line_no);
            else if (!c.cell_lines.empty())
                c.error(line_no, "after the 'cell' lines nothing more may follow");
            else
                c.grid_row(w, line_no);
            break;
        }
    }
    if (section == HEADER) {
        c.error(line_no, "the file is empty: it begins with a line: level AA_L \"NAME\"");
        return false;
    }
    // The last line number is given so that missing sections and short grids are reported at the
    // end of the file.
    c.finish(line_no, out);
    return !c.failed;
}

// Decompiling ------------------------------------------------------------------------

namespace {

// Writes a legend entry's words so they compile back to the same fields, leaving out what the
// compiler would supply itself. Words are separated by two spaces.
std::string kind_text(const brick_def& d)
{
    char buf[64];
    std::string t;
    auto add = [&](const std::string& s) { t += (t.empty() ? "" : "  ") + s; };
    const bool empty = brick_def_is_empty(d);
    if (empty)
        add("empty");
    // An opaque colour uses the short form: 0xFF8000FF becomes "#FF8000", while 0xFF800080 keeps
    // all eight digits.
    if (d.rgba) {
        if ((d.rgba & 0xff) == 0xff)
            std::snprintf(buf, sizeof buf, "colour #%06X", d.rgba >> 8);
        else
            std::snprintf(buf, sizeof buf, "colour #%08X", d.rgba);
        add(buf);
    }
    if (d.movie_id)
        add("picture " + std::to_string(d.movie_id));
    // Compiling gives a plain brick size 1x1 and 1 hit, and an empty kind no defaults. A picture
    // always gets its size and hits written, because otherwise the compiler would take them from
    // the palette.
    const unsigned dflt = empty ? 0 : 1;
    if (d.movie_id || d.width != dflt || d.height != dflt)
        add("size " + std::to_string(d.width) + "x" + std::to_string(d.height));
    // A brick with no hits is written as "solid". An empty kind with no hits writes nothing.
    if (!empty && d.nhits == 0)
        add("solid");
    else if (d.movie_id || d.nhits != dflt)
        add("hits " + std::to_string(d.nhits));
    if (d.special_id || d.special_k) {
        // Names come from drop_names by index, with "special-" and the number as the fallback for
        // ids past the table. The number is written when it is non-zero, and always for animal and
        // treasure, which must have one.
        std::string drop = d.special_id < std::size(drop_names) ? drop_names[d.special_id].name
                                                                 : "special-" + std::to_string(d.special_id);
        if (d.special_k || d.special_id == SPECIAL_ANIMAL || d.special_id == SPECIAL_TREASURE)
            drop += " " + std::to_string(d.special_k);
        add("drops " + drop);
    }
    if (d.breath_dur || d.breath_x || d.breath_y)
        add("breathe " + std::to_string(d.breath_dur) + " " + std::to_string(d.breath_x) + "," +
            std::to_string(d.breath_y));
    if (d.breath_phase)
        add("phase " + std::to_string(d.breath_phase));
    return t;
}

}  // namespace

// The linked copy is used only to find which cells are covered; every field written comes from
// def. A cell count beyond the symbol supply fails with *error set and *text untouched.
bool level_text_decompile(const level_def& def, int area, int level, std::string* text, std::string* error)
{
    // Which cells lie under larger bricks, as the game sees it.
    level_def linked = def;
    level_link_spans(&linked);

    // Kinds in order of first appearance; pictures take capitals, colours
    // small letters, anything else the rest.
    std::map<std::array<uint32_t, 10>, char> symbol_of;
    std::vector<std::pair<char, brick_def>> legend;
    std::string pool_upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", pool_lower = "abcdefghijklmnopqrstuvwxyz";
    std::string pool_rest = "0123456789+*%&@$!?~^:;<>(){}[]|/\\-_=,'`";
    // One symbol per distinct key, in order of first appearance. Pictures draw capitals, then
    // small letters, then the rest; colours draw small letters, then capitals, then the rest;
    // other kinds draw the rest, then small letters, then capitals. 0 means every pool it tried is
    // empty.
    auto symbol_for = [&](const brick_def& d) -> char {
        auto key = key_of(d);
        if (auto it = symbol_of.find(key); it != symbol_of.end())
            return it->second;
        std::string* pools[3] = {&pool_rest, &pool_rest, &pool_rest};
        if (d.movie_id)
            pools[0] = &pool_upper, pools[1] = &pool_lower;
        else if (d.rgba)
            pools[0] = &pool_lower, pools[1] = &pool_upper;
        else
            pools[1] = &pool_lower, pools[2] = &pool_upper;
        for (std::string* p : pools) {
            if (!p->empty()) {
                char s = p->front();
                p->erase(0, 1);
                symbol_of[key] = s;
                legend.emplace_back(s, d);
                return s;
            }
        }
        if (!pool_upper.empty() || !pool_lower.empty()) {
            std::string* p = pool_upper.empty() ? &pool_lower : &pool_upper;
            char s = p->front();
            p->erase(0, 1);
            symbol_of[key] = s;
            legend.emplace_back(s, d);
            return s;
        }
        return 0;
    };

    // Indexed [row][col], the reverse of Compiler::sym, so rows can be written out in order.
    char grid[LEVEL_ROWS][LEVEL_COLS];
    std::vector<std::pair<int, char>> under;  // cell index, symbol
    for (int row = 0; row < LEVEL_ROWS; ++row) {
        for (int col = 0; col < LEVEL_COLS; ++col) {
            const int k = level_cell_index(col, row);
            const brick_def& d = def.cells[k];
            char s;
            // A covered cell shows its brick's symbol, which the compiler requires. Any non-zero
            // data under it becomes a 'cell' line with its own symbol.
            if (const brick_def* owner = linked.cells[k].owner) {
                s = symbol_for(def.cells[owner - linked.cells]);
                if (!all_zero(d)) {
                    char u = symbol_for(d);
                    if (!u) {
                        *error = "the level has more different kinds of cell than there are symbols";
                        return false;
                    }
                    under.emplace_back(k, u);
                }
            } else {
                // Anchors and free cells with all-zero fields are written as '.'; anything else
                // gets a symbol, including empty kinds that carry data.
                s = all_zero(d) ? EMPTY_SYMBOL : symbol_for(d);
            }
            if (!s) {
                *error = "the level has more different kinds of cell than there are symbols";
                return false;
            }
            grid[row][col] = s;
        }
    }

    char id[8];
    // Matches what header parses: area 3, level 5 gives "03_5". The name comes from level_name, so
    // it always passes the header's name check.
    std::snprintf(id, sizeof id, "%02d_%d", area, level);
    std::string t = std::string("level ") + id + " \"" + level_name(area, level) + "\"\n\nlegend\n";
    for (const auto& [s, d] : legend)
        t += std::string("  ") + s + "  " + kind_text(d) + "\n";
    t += "\ngrid\n";
    // The spaces between symbols are dropped again by grid_row, which joins a row's words.
    for (const auto& row : grid) {
        t += " ";
        for (char c : row)
            t += std::string(" ") + c;
        t += "\n";
    }
    if (!under.empty()) {
        // A '#' followed by a space begins a comment for words_of, and the cell lines come after
        // the grid, as the compiler requires.
        t += "\n# Data under larger bricks (the game never shows it).\n";
        for (const auto& [k, s] : under)
            t += "cell " + std::to_string(k / LEVEL_ROWS) + "," + std::to_string(k % LEVEL_ROWS) + " " + s + "\n";
    }
    *text = std::move(t);
    return true;
}
