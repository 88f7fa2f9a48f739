// The level compiler: the text format, its refusals and the round trip
// compile -> decompile -> compile; plus the tool itself, run as a process.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "level_text.h"
#include "play/level.h"
#include "test_support.h"
#include "wad.h"

namespace {

using LevelBytes = std::array<uint8_t, LEVEL_FILE_SIZE>;

// A level source: the header, a legend and the given 18 rows.
std::string source(const std::string& legend, const std::vector<std::string>& rows, const std::string& after = "")
{
    std::string t = "level 00_3 \"Coconut Beach\"\n\nlegend\n" + legend + "\ngrid\n";
    for (const std::string& r : rows)
        t += r + "\n";
    return t + after;
}

// 18 rows: the given ones on top, the rest empty.
std::vector<std::string> rows_of(std::vector<std::string> top)
{
    // Pads with empty 24-cell rows up to LEVEL_ROWS (18). A longer vector passes through
    // unchanged, so row-count errors can still be built.
    while (top.size() < LEVEL_ROWS)
        top.push_back("........................");
    return top;
}

// Four kinds: r is a plain colour, S is solid, P is a 3x2 picture and w breathes. w's 8-digit
// colour carries its own alpha byte, 0x80.
const std::string LEGEND =
    "  r  colour #E76F51\n"
    "  S  colour #8D99AE  solid\n"
    "  P  picture 12  size 3x2  hits 3  drops animal 4\n"
    "  w  colour #E9C46A80  breathe 2000 10,4  phase 500  hits 2  drops bouncer 2\n";

// The first two rows put spaces between symbols while the others are packed; both forms give 24
// cells, and text after # is a comment.
const std::vector<std::string> ROWS = rows_of({
    "r r r r . . . . . . . . . . . . . . . . . . . .",
    "S . . . . . . . . . . . . . . . . . . . . . . w",
    "........................",
    "........................",
    "........................",
    "....PPP.................  # a picture brick",
    "....PPP.................",
});

struct Compiled {
    bool ok = false;
    LevelSource level;
    std::vector<LevelTextError> errors;
    std::string first_error() const
    {
        // Formats only the first error as "line: message", for assertion output.
        return errors.empty() ? "" : std::to_string(errors[0].line) + ": " + errors[0].message;
    }
};

// A null movies set skips the movie-existence check. An empty palette leaves pictures without a
// size in the legend at 1x1.
Compiled compile(const std::string& text, const std::set<std::string>* movies = nullptr,
                 std::span<const brick_def> palette = {})
{
    Compiled c;
    LevelCompileOptions o;
    o.movies = movies;
    o.palette = palette;
    // "test.lvl" is copied into each error's file field, which the Refusals test checks.
    c.ok = level_text_compile(text, "test.lvl", o, &c.level, &c.errors);
    return c;
}

LevelBytes bytes_of(const level_def& def)
{
    LevelBytes b{};
    level_encode(def, b);
    return b;
}

const brick_def& at(const level_def& def, int col, int row) { return def.cells[level_cell_index(col, row)]; }

// compile(text) -> decompile -> compile; expects both compiles to succeed
// and give the same bytes.  Returns the decompiled text.
std::string round_trip(const std::string& text)
{
    Compiled first = compile(text);
    EXPECT_TRUE(first.ok) << first.first_error();
    std::string again, error;
    EXPECT_TRUE(level_text_decompile(first.level.def, first.level.area, first.level.level, &again, &error)) << error;
    Compiled second = compile(again);
    EXPECT_TRUE(second.ok) << second.first_error() << "\n" << again;
    // Compares the encoded bytes rather than the structs, so runtime fields that the file does not
    // hold cannot cause a mismatch.
    EXPECT_EQ(bytes_of(first.level.def), bytes_of(second.level.def)) << again;
    return again;
}

}  // namespace

// Compiling ---------------------------------------------------------------------------

TEST(LevelcCompile, FieldsOfEveryKind)
{
    Compiled c = compile(source(LEGEND, ROWS));
    ASSERT_TRUE(c.ok) << c.first_error();
    EXPECT_EQ(c.level.area, 0);
    EXPECT_EQ(c.level.level, 3);
    const level_def& d = c.level.def;
    // A 6-digit colour gets FF appended as alpha, so #E76F51 becomes 0xE76F51FF.
    EXPECT_EQ(at(d, 0, 0).rgba, 0xE76F51FFu);
    EXPECT_EQ(at(d, 0, 0).width, 1);
    EXPECT_EQ(at(d, 0, 0).nhits, 1);
    EXPECT_EQ(at(d, 3, 0).rgba, 0xE76F51FFu);
    EXPECT_TRUE(brick_def_is_empty(at(d, 4, 0)));
    // "solid" gives nhits 0, while an unmarked kind defaults to 1 hit.
    EXPECT_EQ(at(d, 0, 1).nhits, 0);
    const brick_def& w = at(d, 23, 1);
    EXPECT_EQ(w.rgba, 0xE9C46A80u);
    EXPECT_EQ(w.breath_dur, 2000);
    EXPECT_EQ(w.breath_x, 10);
    EXPECT_EQ(w.breath_y, 4);
    EXPECT_EQ(w.breath_phase, 500);
    EXPECT_EQ(w.nhits, 2);
    EXPECT_EQ(w.special_id, SPECIAL_BOUNCER);
    EXPECT_EQ(w.special_k, 2);
    const brick_def& p = at(d, 4, 5);
    EXPECT_EQ(p.movie_id, 12);
    // A picture brick has no colour: rgba stays 0 and movie_id identifies it.
    EXPECT_EQ(p.rgba, 0u);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.special_id, SPECIAL_ANIMAL);
    EXPECT_EQ(p.special_k, 4);
    // The cells the picture covers stay empty in the file; the game links them.
    EXPECT_TRUE(brick_def_is_empty(at(d, 5, 5)));
    EXPECT_TRUE(brick_def_is_empty(at(d, 6, 6)));
    level_def linked = d;
    level_link_spans(&linked);
    EXPECT_EQ(at(linked, 6, 6).owner, &at(linked, 4, 5));
}

TEST(LevelcCompile, DropNames)
{
    // Names are indexed by special_id, from "random" at 0 to "bouncer" at SPECIAL_MAX. Only animal
    // and treasure are given numbers here.
    const char* names[] = {"random", "animal 29", "treasure 14", "lasers", "extend", "catch", "disrupt",
                           "extra-life", "fireball", "slow-ball", "shields", "lightning", "bouncer"};
    for (int id = 0; id <= SPECIAL_MAX; ++id) {
        SCOPED_TRACE(names[id]);
        Compiled c = compile(source(std::string("  x  colour #112233  drops ") + names[id] + "\n",
                                    rows_of({"x......................."})));
        ASSERT_TRUE(c.ok) << c.first_error();
        EXPECT_EQ(at(c.level.def, 0, 0).special_id, id);
        // "bouncer" without a number leaves special_k 0, and so do the power-ups, which take none.
        EXPECT_EQ(at(c.level.def, 0, 0).special_k, id == 1 ? 29 : id == 2 ? 14 : 0);
    }
}

TEST(LevelcCompile, PicturesTakeTheirSizeAndHitsFromThePalette)
{
    // Palette entries are matched by movie_id and give a picture its default size and hits.
    brick_def palette[2];
    palette[0].movie_id = 7;
    palette[0].width = 2;
    palette[0].height = 1;
    palette[0].nhits = 4;
    palette[1].movie_id = 12;
    palette[1].width = 3;
    palette[1].height = 3;
    palette[1].nhits = 2;
    // A is 2x1 from the palette, hence "AA". B overrides the palette's 3x3 with its own size, and
    // picture 9 has no palette entry.
    Compiled c = compile(source("  A  picture 7\n  B  picture 12  size 1x1\n  C  picture 9\n",
                                rows_of({"AA B C" + std::string(20, '.')})),
                         nullptr, palette);
    ASSERT_TRUE(c.ok) << c.first_error();
    EXPECT_EQ(at(c.level.def, 0, 0).width, 2);
    EXPECT_EQ(at(c.level.def, 0, 0).nhits, 4);
    EXPECT_EQ(at(c.level.def, 2, 0).width, 1) << "a size in the legend wins";
    EXPECT_EQ(at(c.level.def, 2, 0).nhits, 2);
    EXPECT_EQ(at(c.level.def, 3, 0).width, 1) << "not in the palette: 1x1, 1 hit";
    EXPECT_EQ(at(c.level.def, 3, 0).nhits, 1);
}

TEST(LevelcCompile, PictureMoviesMustExistForEveryHit)
{
    // Movie names are "B" followed by the three-digit picture number and the hit index, so picture
    // 12 with 3 hits needs B0120..B0122.
    std::set<std::string> movies = {"B0120", "B0121", "B0122", "B0070"};
    const std::string rows_text = "PPP.Q...................";
    auto src = [&](const char* legend) { return source(legend, rows_of({rows_text})); };
    EXPECT_TRUE(compile(src("  P  picture 12  size 3x1  hits 3\n  Q  picture 7  solid\n"), &movies).ok);
    Compiled c = compile(src("  P  picture 12  size 3x1  hits 4\n  Q  picture 7  solid\n"), &movies);
    ASSERT_FALSE(c.ok);
    EXPECT_EQ(c.errors[0].line, 4);
    EXPECT_NE(c.errors[0].message.find("B0123"), std::string::npos) << c.errors[0].message;
    // With hits 2, picture 7 also needs B0071, which the set lacks.
    c = compile(src("  P  picture 12  size 3x1  hits 3\n  Q  picture 7  hits 2\n"), &movies);
    ASSERT_FALSE(c.ok);
    EXPECT_NE(c.errors[0].message.find("B0071"), std::string::npos) << c.errors[0].message;
    // Without the scripts nothing is checked.
    EXPECT_TRUE(compile(src("  P  picture 12  size 3x1  hits 4\n  Q  picture 7  hits 2\n")).ok);
}

// The refusals: each names the line and says what is wrong.
struct RefusalCase {
    const char* what;
    std::string text;
    // The line expected for the first error; the message is matched as a substring.
    int line;
    const char* message;
};

TEST(LevelcCompile, Refusals)
{
    const std::vector<std::string> one = rows_of({"x......................."});
    auto with = [&](const std::string& legend) { return source(legend, one); };
    auto grid = [&](const std::string& legend, std::vector<std::string> top) { return source(legend, rows_of(top)); };
    const std::string x = "  x  colour #112233\n";
    // Kind faults are reported on the kind's legend line (4) and grid faults on the row's line.
    // "no breakable brick" goes on the grid line (6), and header and section faults count the
    // file's own lines.
    const RefusalCase cases[] = {
        // What the game's loader refuses.
        {"width 0", with("  x  colour #112233  size 0x1\n"), 4, "width 0"},
        {"height 0", with("  x  colour #112233  size 1x0\n"), 4, "height 0"},
        {"picture 167", with("  x  picture 167\n"), 4, "movie_id 167"},
        {"16 hits on a picture", with("  x  picture 3  hits 16\n"), 4, "nhits 16 (a picture brick takes at most 15 hits)"},
        {"animal 30", with("  x  colour #112233  drops animal 30\n"), 4, "special_k 30 (animals are numbered 0..29)"},
        {"treasure 15", with("  x  colour #112233  drops treasure 15\n"), 4, "special_k 15 (treasures"},
        {"bouncer 3", with("  x  colour #112233  drops bouncer 3\n"), 4, "special_k 3 (bouncer levels"},
        // And what only the compiler refuses.
        {"no breakable brick", with("  x  colour #112233  solid\n"), 6, "no breakable brick"},
        {"empty grid", source(x, rows_of({})), 6, "no breakable brick"},
        {"unknown drop", with("  x  colour #112233  drops gold\n"), 4, "unknown drop 'gold'"},
        {"power-up with a number", with("  x  colour #112233  drops extend 3\n"), 4, "'extend' takes no number"},
        {"animal without its number", with("  x  colour #112233  drops animal\n"), 4, "'animal' needs its number"},
        {"special number beyond a byte", with("  x  colour #112233  drops treasure 300\n"), 4, "out of range"},
        {"no colour, no picture", with("  x  hits 2\n"), 4, "needs a colour or a picture"},
        {"picture 0", with("  x  picture 0\n"), 4, "picture numbers start at 1"},
        {"bad colour", with("  x  colour #12345\n"), 4, "'#12345' is not a colour"},
        {"colour without #", with("  x  colour 112233\n"), 4, "'112233' is not a colour"},
        {"comment glued to a word", with("  x  colour #112233  #dark\n"), 4, "unknown word '#dark'"},
        {"hits beyond a byte", with("  x  colour #112233  hits 256\n"), 4, "not a number of hits"},
        {"unknown word", with("  x  colour #112233  wobble\n"), 4, "unknown word 'wobble'"},
        {"twice", with("  x  colour #112233  hits 2  hits 3\n"), 4, "given twice"},
        {"duplicate symbol", with(x + "  x  colour #445566\n"), 5, "already in the legend (line 4)"},
        {"dot redefined", with(x + "  .  colour #445566\n"), 5, "'.' always means an empty cell"},
        {"long symbol", with(x + "  xy  colour #445566\n"), 5, "not a symbol"},
        {"unknown symbol", grid(x, {"x..q...................."}), 7, "'q' at (3,0) is not in the legend"},
        {"short row", grid(x, {"x......................"}), 7, "row 0 has 23 cells; a row has 24"},
        {"long row", grid(x, {"x........................"}), 7, "row 0 has 25 cells"},
        {"too few rows", source(x, {"x......................."}), 7, "the grid has 1 rows; it needs 18"},
        {"too many rows", source(x, rows_of({}), "........................\n"), 25, "one too many"},
        {"covered cell holds another symbol",
         grid("  P  colour #112233  size 2x2\n", {"PP......................", "P......................."}), 8,
         "(1,1) holds '.', but the brick 'P' from (0,0) covers it"},
        {"brick off the right edge", grid("  P  colour #112233  size 2x1\n", {".......................P"}), 7,
         "runs off the grid"},
        {"overlap", grid("  K  colour #112233  size 2x2\n", {"..KK....................", ".KKK....................",
                                                              ".KK....................."}),
         8, "overlaps the brick at (2,0) in (2,1)"},
        {"cell line on a free cell", source(x, one, "cell 3,3 x\n"), 25, "is not under a larger brick"},
        {"cell line off the grid", source(x, one, "cell 24,0 x\n"), 25, "off the grid"},
        {"bad header", "level 15_0\nlegend\n", 1, "'15_0' is not a level"},
        {"no header", "legend\n", 1, "the file begins with a line: level AA_L"},
        {"empty file", "", 1, "the file is empty"},
        {"wrong name", "level 00_0 \"Coral Reef\"\nlegend\n" + x + "grid\n", 1,
         "is called \"Welcome to Tamsi Voro!\""},
        {"unclosed name", "level 00_0 \"Welcome\nlegend\n", 1, "no closing quote"},
        {"no legend", "level 00_0\n", 1, "no 'legend' section"},
        {"no grid", "level 00_0\nlegend\n" + x, 3, "no 'grid' section"},
        {"text before the legend", "level 00_0\nhello\nlegend\n", 2, "expected 'legend'"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Compiled r = compile(c.text);
        ASSERT_FALSE(r.ok) << c.text;
        ASSERT_FALSE(r.errors.empty());
        // Every error carries the file name given to level_text_compile.
        EXPECT_EQ(r.errors[0].file, "test.lvl");
        EXPECT_EQ(r.errors[0].line, c.line) << r.errors[0].message;
        EXPECT_NE(r.errors[0].message.find(c.message), std::string::npos) << r.errors[0].message;
    }
}

TEST(LevelcCompile, BrickOffTheBottomEdge)
{
    std::vector<std::string> rows = rows_of({});
    rows[17] = "P.......................";
    Compiled c = compile(source("  P  colour #112233  size 1x2\n", rows));
    ASSERT_FALSE(c.ok);
    EXPECT_EQ(c.errors[0].line, 24);
    EXPECT_NE(c.errors[0].message.find("the brick 'P' at (0,17) is 1x2 and runs off the grid"), std::string::npos)
        << c.errors[0].message;
}

TEST(LevelcCompile, EveryProblemIsReported)
{
    Compiled c = compile(source("  x  colour #12\n  y  colour #112233  frob\n", rows_of({"q......................."})));
    ASSERT_FALSE(c.ok);
    EXPECT_EQ(c.errors.size(), 3u);
}

TEST(LevelcCompile, CommentsAndSpacing)
{
    // Comment lines, extra spaces, a trailing comment after the name and the spelling "color" are
    // all accepted.
    std::string text =
        "# A comment line\n"
        "level 00_3   \"Coconut Beach\"   # the name is for reference\n"
        "\n"
        "legend   # kinds\n"
        "  x  colour #112233   # dark\n"
        "  y  color #445566FF\n"
        "grid\n";
    // "xy x y " gives four cells, x y x y, at cols 0..3. Spaces between symbols are ignored, so
    // with 20 dots the row has 24 cells.
    std::vector<std::string> rows = rows_of({"xy x y " + std::string(20, '.') + "  # spaces are optional"});
    rows.insert(rows.begin() + 3, "");  // blank lines inside the grid are skipped
    for (const std::string& r : rows)
        text += r + "\n";
    Compiled c = compile(text);
    ASSERT_TRUE(c.ok) << c.first_error();
    EXPECT_EQ(at(c.level.def, 1, 0).rgba, 0x445566FFu);
    EXPECT_EQ(at(c.level.def, 3, 0).rgba, 0x445566FFu);
}

// Design rules: sealed bricks and the campaign -------------------------------------

namespace {

struct SealedCase {
    const char* what;
    std::vector<std::string> top;            // the top rows; the rest of the field is empty
    std::vector<std::pair<int, int>> sealed;  // (col, row) of each brick no ball can reach
};

// x breaks in one hit, y in three, S is a 1x1 solid, K a 2x1 solid and P a 2x2 brick of 2 hits.
const std::string DESIGN_LEGEND =
    "  x  colour #112233\n"
    "  y  colour #445566  hits 3\n"
    "  S  colour #8D99AE  solid\n"
    "  K  colour #8D99AE  size 2x1  solid\n"
    "  P  colour #AA3300  size 2x2  hits 2\n";

}  // namespace

TEST(LevelcDesign, SealedBricksAreTheOnesNoBallReaches)
{
    // The cases show the rules. Only side neighbours connect, not corners. The grid walls and top
    // edge count as closed, and a breakable brick lets the ball through. A full row of solid K
    // bricks seals everything above it, while one gap at col 22 opens it.
    const SealedCase cases[] = {
        {"a ring of solid bricks", {"SSS.....................", "SxS.....................", "SSS....................."},
         {{1, 1}}},
        {"a gap in the ring", {"SSS.....................", "Sx......................", "SSS....................."}, {}},
        {"corners are no way through", {".S......................", "SxS.....................",
                                        ".S......................"},
         {{1, 1}}},
        {"the wall and the roof close it too", {"xS......................", "S......................."},
         {{0, 0}}},
        {"a breakable brick is a way through", {"SSS.....................", "SxS.....................",
                                                "SyS....................."},
         {}},
        {"larger solid bricks", {"xKK.....................", "KK......................"}, {{0, 0}}},
        {"a larger brick reached through one cell", {"SSSS....................", "SPPS....................",
                                                     "SPP.....................", "SSSS...................."},
         {}},
        {"everything above a solid floor",
         {"x.......y...............", "........................",
          "KKKKKKKKKKKKKKKKKKKKKKKK"},
         {{0, 0}, {8, 0}}},
        {"a floor with one gap", {"x.......y...............", "........................",
                                  "KKKKKKKKKKKKKKKKKKKKKK.S"},
         {}},
    };
    for (const SealedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows = rows_of(c.top);
        // The reachable brick sits in row 17, below any solid floor in the top rows, and also
        // keeps compile from refusing a grid with no breakable brick.
        rows[17] = "x.......................";  // always one brick the ball reaches
        Compiled compiled = compile(source(DESIGN_LEGEND, rows));
        ASSERT_TRUE(compiled.ok) << compiled.first_error();
        std::vector<std::pair<int, int>> found;
        // Indices decode as col = k / 18 and row = k % 18. They come in cell order, so expected
        // lists are sorted by column, then row.
        for (int k : level_sealed_bricks(compiled.level.def))
            found.emplace_back(k / LEVEL_ROWS, k % LEVEL_ROWS);
        EXPECT_EQ(found, c.sealed);
    }
}

TEST(LevelcDesign, TheCompilerRefusesASealedBrickWhenAsked)
{
    const std::string text =
        source(DESIGN_LEGEND, rows_of({"........................", ".....SSS................", ".....SxS................",
                                       ".....SSS........y......."}));
    // The default options do not test reachability; only o.reachable turns it on.
    EXPECT_TRUE(compile(text).ok) << "only on request";
    Compiled c;
    LevelCompileOptions o;
    o.reachable = true;
    c.ok = level_text_compile(text, "test.lvl", o, &c.level, &c.errors);
    ASSERT_FALSE(c.ok);
    ASSERT_EQ(c.errors.size(), 1u);
    EXPECT_EQ(c.errors[0].line, 13) << "the line of the brick's row";
    EXPECT_EQ(c.errors[0].message,
              "the brick 'x' at (6,2) is shut in by solid bricks and the walls: no ball can reach it");
}

TEST(LevelcCampaign, PlacementCountsEachBrickOnce)
{
    const std::string legend =
        "  A  colour #112233  size 2x2  drops animal 7\n"
        "  a  colour #112233  drops animal 6\n"
        "  T  colour #112233  drops treasure 3\n"
        "  x  colour #112233\n";
    // The cell line stores the T kind under A's span at (1,1), where it is never shown.
    Compiled c = compile(source(legend, rows_of({"AA..a...T...............", "AA......................"}),
                                "cell 1,1 T\n"));
    ASSERT_TRUE(c.ok) << c.first_error();
    LevelPlacement p = level_placement(c.level, "03/3.lvl");
    EXPECT_EQ(p.file, "03/3.lvl");
    EXPECT_EQ(p.area, 0);
    EXPECT_EQ(p.level, 3);
    // The 2x2 A counts once, not once per covered cell. The order follows cell indices: A at k=0
    // before a at (4,0), k=72.
    EXPECT_EQ(p.animals, (std::vector<int>{7, 6}));
    EXPECT_EQ(p.treasures, (std::vector<int>{3})) << "data under the large brick is never shown";
}

namespace {

LevelPlacement placed(int area, int level, std::vector<int> animals = {}, std::vector<int> treasures = {})
{
    LevelPlacement p;
    // File names look like "area/level.lvl", which the campaign messages repeat.
    p.file = std::to_string(area) + "/" + std::to_string(level) + ".lvl";
    p.area = area;
    p.level = level;
    p.animals = std::move(animals);
    p.treasures = std::move(treasures);
    return p;
}

// Area `area` given whole, with what its levels 2 and 5 place.
std::vector<LevelPlacement> whole_area(int area, std::vector<int> animals, std::vector<int> treasures)
{
    std::vector<LevelPlacement> v;
    // Gives every one of the LEVEL_LEVELS (8) levels of the area, which makes the area complete
    // and so subject to its per-area check.
    for (int level = 0; level < LEVEL_LEVELS; ++level)
        v.push_back(placed(area, level, level == 2 ? animals : std::vector<int>{},
                           level == 5 ? treasures : std::vector<int>{}));
    return v;
}

std::vector<std::string> campaign_messages(const std::vector<LevelPlacement>& levels, bool whole)
{
    std::vector<LevelTextError> errors;
    // whole also reports levels absent from the campaign. Per-area checks run for complete areas
    // either way.
    campaign_check(levels, whole, &errors);
    std::vector<std::string> m;
    for (const LevelTextError& e : errors)
        m.push_back(e.file + ": " + e.message);
    return m;
}

}  // namespace

TEST(LevelcCampaign, AnimalsAndTreasuresLiveInTheirAreas)
{
    struct Case {
        const char* what;
        std::vector<LevelPlacement> levels;
        std::vector<std::string> messages;
    };
    // Area a owns animals 2a and 2a+1 and treasure a, so animal 5 is area 02's and treasure 5 area
    // 05's. A repeat is reported on the later file, naming the level that placed it first, and a
    // repeat within one level names that level itself.
    const Case cases[] = {
        {"in their areas", {placed(2, 1, {4}), placed(2, 6, {5}, {2}), placed(14, 7, {29})}, {}},
        {"an animal of another area", {placed(1, 3, {5})}, {"1/3.lvl: animal 5 belongs to area 02, not to area 01"}},
        {"a treasure of another area", {placed(4, 0, {}, {5})},
         {"4/0.lvl: treasure 5 belongs to area 05, not to area 04"}},
        {"an animal placed twice", {placed(3, 1, {6}), placed(3, 4, {6})},
         {"3/4.lvl: animal 6 is placed again: level 03_1 has it already"}},
        {"twice in one level", {placed(3, 1, {7, 7})}, {"3/1.lvl: animal 7 is placed again: level 03_1 has it already"}},
        {"a whole area with all three", whole_area(9, {18, 19}, {9}), {}},
        {"a whole area without them", whole_area(9, {18}, {}),
         {"levels/09/: area 09 places no animal 19 (its animals are 18 and 19)",
          "levels/09/: area 09 places no treasure 9 (its treasure)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(campaign_messages(c.levels, false), c.messages);
    }
}

TEST(LevelcCampaign, TheWholeCampaignHasEveryLevel)
{
    std::vector<LevelPlacement> all;
    for (int area = 0; area < LEVEL_AREAS; ++area) {
        // Builds every area complete, with its two animals and its treasure, so a full campaign
        // gives no messages.
        std::vector<LevelPlacement> one = whole_area(area, {2 * area, 2 * area + 1}, {area});
        all.insert(all.end(), one.begin(), one.end());
    }
    EXPECT_TRUE(campaign_messages(all, true).empty());
    // Areas were appended in order, so index 5 * 8 + 3 = 43 is level 05_3.
    all.erase(all.begin() + 5 * LEVEL_LEVELS + 3);  // 05_3
    EXPECT_EQ(campaign_messages(all, true),
              (std::vector<std::string>{"levels/05/3.lvl: level 05_3 (\"Lonesome Landscape\") is missing: the campaign "
                                        "has 15 areas of 8 levels"}));
    EXPECT_TRUE(campaign_messages(all, false).empty()) << "an area not given whole is not checked";
}

// Round trip -------------------------------------------------------------------------

TEST(LevelcRoundTrip, CompileDecompileCompileIsByteIdentical)
{
    std::string text = round_trip(source(LEGEND, ROWS));
    EXPECT_NE(text.find("level 00_3 \"Coconut Beach\""), std::string::npos) << text;
    EXPECT_NE(text.find("picture 12  size 3x2  hits 3  drops animal 4"), std::string::npos) << text;
    EXPECT_NE(text.find("colour #E9C46A80"), std::string::npos) << text;
    EXPECT_NE(text.find("breathe 2000 10,4  phase 500"), std::string::npos) << text;
}

TEST(LevelcRoundTrip, DataUnderLargerBricksAndInEmptyCellsSurvives)
{
    // The "empty" kind has data but no colour or picture. At (4,0) its cell stays empty yet keeps
    // hits 3, drop and breathing.
    const std::string legend =
        "  P  picture 5  size 2x2  hits 2\n"
        "  q  colour #010203  size 3x1  drops lightning\n"
        "  z  empty  hits 3  drops fireball  breathe 5 1,2\n";
    // The two cell lines store q and z under P's span at (1,1) and (0,1). q is 3x1 yet sits under
    // P, since covered cells are never linked.
    Compiled c = compile(source(legend, rows_of({"PP..z...................", "PP......................"}),
                                "cell 1,1 q\ncell 0,1 z\n"));
    ASSERT_TRUE(c.ok) << c.first_error();
    EXPECT_EQ(at(c.level.def, 1, 1).width, 3);
    EXPECT_EQ(at(c.level.def, 4, 0).nhits, 3);
    EXPECT_TRUE(brick_def_is_empty(at(c.level.def, 4, 0)));
    std::string text = round_trip(source(legend, rows_of({"PP..z...................", "PP......................"}),
                                         "cell 1,1 q\ncell 0,1 z\n"));
    EXPECT_NE(text.find("cell 1,1 "), std::string::npos) << text;
}

// Random levels the game accepts, with junk in empty and covered cells:
// decompile -> compile gives back the same bytes.
TEST(LevelcRoundTrip, RandomLevelsDecompileExactly)
{
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::vector<brick_def> kinds;
    for (int i = 0; i < 30; ++i) {
        brick_def d;
        // OR-ing in 1 keeps the colour nonzero. Picture numbers 1..166 stay within the limits
        // level_check enforces.
        if (pick(2))
            d.rgba = rng() | 1;
        else
            d.movie_id = static_cast<uint16_t>(1 + pick(166));
        d.width = static_cast<uint8_t>(1 + pick(3));
        d.height = static_cast<uint8_t>(1 + pick(2));
        // Hits 0..15 stay within the 15-hit limit that picture bricks have.
        d.nhits = static_cast<uint8_t>(pick(16));
        d.special_id = static_cast<uint8_t>(pick(13));
        // The special number stays in range for its drop: animals 0..29, treasures 0..14, bouncer
        // 0..2. Other drops get 0.
        d.special_k = d.special_id == 1 ? pick(30) : d.special_id == 2 ? pick(15) : d.special_id == 12 ? pick(3) : 0;
        if (pick(3) == 0) {
            d.breath_dur = static_cast<uint16_t>(rng());
            d.breath_phase = static_cast<uint16_t>(rng());
            d.breath_x = static_cast<uint16_t>(pick(20));
            d.breath_y = static_cast<uint16_t>(pick(20));
        }
        kinds.push_back(d);
    }
    brick_def junk;  // an empty cell carrying fields
    junk.nhits = 1;
    junk.width = 1;
    junk.height = 1;
    // kinds[0] is made breakable so the brick forced at (0,0) meets the compiler's need for a
    // breakable brick.
    kinds[0].nhits = 1;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        level_def def;
        // Marks cells inside an earlier brick's span; the anchor itself is never marked.
        bool covered[LEVEL_COLS][LEVEL_ROWS] = {};
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            for (int col = 0; col < LEVEL_COLS; ++col) {
                // One covered cell in four gets a random kind, to show that data under larger
                // bricks survives.
                if (covered[col][row]) {
                    if (pick(4) == 0)
                        def.cells[level_cell_index(col, row)] = kinds[static_cast<size_t>(pick(30))];
                    continue;
                }
                // (0,0) always gets a brick. Otherwise r 0..2 leaves the cell empty (30%), 3
                // writes junk (10%) and 4..9 places a brick (60%).
                int r = col == 0 && row == 0 ? 9 : pick(10);
                if (r < 3)
                    continue;
                if (r == 3) {
                    def.cells[level_cell_index(col, row)] = junk;
                    continue;
                }
                brick_def k = kinds[static_cast<size_t>(pick(30))];
                if (col == 0 && row == 0) {  // at least one breakable brick
                    k = kinds[0];
                    k.width = k.height = 1;
                }
                // The brick must stay inside the grid and overlap no covered cell. If it doesn't,
                // it shrinks to 1x1, which always fits because this cell is not covered.
                bool fits = col + k.width <= LEVEL_COLS && row + k.height <= LEVEL_ROWS;
                for (int i = 0; fits && i < k.width; ++i)
                    for (int j = 0; j < k.height; ++j)
                        fits = fits && !covered[col + i][row + j];
                if (!fits)
                    k.width = k.height = 1;
                def.cells[level_cell_index(col, row)] = k;
                for (int i = 0; i < k.width; ++i)
                    for (int j = 0; j < k.height; ++j)
                        if (i || j)
                            covered[col + i][row + j] = true;
            }
        }
        ASSERT_TRUE(level_check(def, nullptr));
        // The cells as a file holds them (col/row set as decoded).
        LevelBytes bytes = bytes_of(def);
        level_def decoded;
        level_decode(bytes, &decoded);
        std::string text, error;
        // Area 7, level 2 is passed in, and the recompiled header must report it back.
        ASSERT_TRUE(level_text_decompile(decoded, 7, 2, &text, &error)) << error;
        Compiled c = compile(text);
        ASSERT_TRUE(c.ok) << c.first_error() << "\n" << text;
        EXPECT_EQ(c.level.area, 7);
        EXPECT_EQ(c.level.level, 2);
        EXPECT_EQ(bytes_of(c.level.def), bytes) << text;
    }
}

TEST(LevelcRoundTrip, PictureMovieNames)
{
    // The hit index is appended in decimal after the three-digit number, so hit 14 adds two
    // digits: B16614.
    EXPECT_EQ(level_picture_movie(12, 0), "B0120");
    EXPECT_EQ(level_picture_movie(7, 1), "B0071");
    EXPECT_EQ(level_picture_movie(166, 14), "B16614");
}

// The tool ---------------------------------------------------------------------------

namespace {

const std::string TOOL = std::string(KVX_TEST_BINARY_DIR) + "/tools/levelc/levelc";

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs the tool with the words as arguments, sending stdout and stderr to files in one temp
// directory. Each run overwrites the previous outputs and returns the status with both texts.
RunResult run_tool(const std::vector<std::string>& words)
{
    std::string dir = test_temp_dir("levelc_run");
    RunResult r;
    r.status = test_run(TOOL, words, dir + "/out", dir + "/err");
    r.out = test_read_file(dir + "/out");
    r.err = test_read_file(dir + "/err");
    return r;
}

}  // namespace

TEST(LevelcTool, CompilesChecksAndDecompiles)
{
    const std::string dir = test_temp_dir("levelc_tool");
    const std::string text = source(LEGEND, ROWS);
    ASSERT_TRUE(test_write_file(dir + "/src/00/3.lvl", text));
    // Defines the movies for picture 12's three hits, B0120..B0122, so the movie check passes.
    ASSERT_TRUE(test_write_file(dir + "/mvs/bricks.kmv",
                                "sequence B0120 { delay { -dur 1s } }\nsequence B0121 { delay { -dur 1s } }\n"
                                "sequence B0122 { delay { -dur 1s } }\n"));
    ASSERT_TRUE(test_write_file(dir + "/palette.txt", "12 w=3 h=2 nhits=3\n__END__\n"));

    // With --out-dir, the output file is named from the header, so 00/3.lvl produces 00_3.lv.
    RunResult r = run_tool({"compile", "--scripts", dir + "/mvs", "--palette", dir + "/palette.txt", "--out-dir",
                            dir + "/out/levels", dir + "/src/00/3.lvl"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string lv = test_read_file(dir + "/out/levels/00_3.lv");
    ASSERT_EQ(lv.size(), LEVEL_FILE_SIZE);
    Compiled c = compile(text);
    LevelBytes expected = bytes_of(c.level.def);
    // The palette entry matches the legend's own 3x2 and 3 hits, so the tool's bytes must equal a
    // plain library compile.
    EXPECT_EQ(lv, std::string(expected.begin(), expected.end()));

    r = run_tool({"decompile", dir + "/out/levels/00_3.lv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string decompiled = r.out;
    ASSERT_TRUE(test_write_file(dir + "/again.lvl", decompiled));
    r = run_tool({"compile", dir + "/again.lvl", dir + "/again.lv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_read_file(dir + "/again.lv"), lv);

    // From an archive.
    const WadSource entries[] = {{"levels/00_3.lv", lv.data(), static_cast<uint32_t>(lv.size())}};
    ASSERT_TRUE(wad_write_file((dir + "/data.wad").c_str(), entries));
    r = run_tool({"decompile", dir + "/data.wad", "00_3", dir + "/from_wad.lvl"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_read_file(dir + "/from_wad.lvl"), decompiled);

    // A picture whose movies are missing: FILE:LINE and status 1.
    ASSERT_TRUE(test_write_file(dir + "/mvs/bricks.kmv", "sequence B0120 { delay { -dur 1s } }\n"));
    r = run_tool({"check", "--scripts", dir + "/mvs", dir + "/src/00/3.lvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir + "/src/00/3.lvl:6: picture 12 needs the movie B0121"), std::string::npos) << r.err;
}

TEST(LevelcTool, RefusesMismatchedNamesAndBadFiles)
{
    const std::string dir = test_temp_dir("levelc_tool_bad");
    ASSERT_TRUE(test_write_file(dir + "/01/2.lvl", source(LEGEND, ROWS)));  // its header says 00_3
    RunResult r = run_tool({"check", dir + "/01/2.lvl"});
    EXPECT_EQ(r.status, 1);
    // The directory and file name give 01_2 and are checked against the header, which says 00_3.
    EXPECT_NE(r.err.find("the file's name says level 01_2, its header says 00_3"), std::string::npos) << r.err;

    ASSERT_TRUE(test_write_file(dir + "/00_1.lv", std::string(100, '\0')));
    r = run_tool({"decompile", dir + "/00_1.lv"});
    EXPECT_EQ(r.status, 1);
    // Any size other than 8208 bytes is refused.
    EXPECT_NE(r.err.find("100 bytes; a level file has 8208"), std::string::npos) << r.err;

    level_def bad;
    // Movie 400 is past the picture limit. The size is set to 1x1 so the movie is the first fault
    // found.
    bad.cells[level_cell_index(2, 3)].movie_id = 400;
    bad.cells[level_cell_index(2, 3)].width = bad.cells[level_cell_index(2, 3)].height = 1;
    LevelBytes b = bytes_of(bad);
    ASSERT_TRUE(test_write_file(dir + "/odd.lv", std::string(b.begin(), b.end())));
    // --as supplies the level number that odd.lv's name lacks. Data the game would refuse gives
    // status 1.
    r = run_tool({"decompile", "--as", "00_1", dir + "/odd.lv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the game refuses this level: cell (2,3): movie_id 400"), std::string::npos) << r.err;
    r = run_tool({"decompile", dir + "/odd.lv"});
    // Without a level number the run is a usage error, status 2, as with an unknown command or a
    // compile with no output.
    EXPECT_EQ(r.status, 2) << "no level number in the name";

    EXPECT_EQ(run_tool({"frobnicate"}).status, 2);
    EXPECT_EQ(run_tool({"compile", "one.lvl"}).status, 2);
}

TEST(LevelcTool, RefusesSealedBricksAndChecksTheCampaign)
{
    const std::string dir = test_temp_dir("levelc_tool_design");
    ASSERT_TRUE(test_write_file(dir + "/00/3.lvl", source(DESIGN_LEGEND, rows_of({".SSS....................",
                                                                                  ".SxS....................",
                                                                                  ".SSS.......y............"}))));
    RunResult r = run_tool({"check", dir + "/00/3.lvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir + "/00/3.lvl:12: the brick 'x' at (2,1) is shut in"), std::string::npos) << r.err;

    ASSERT_TRUE(test_write_file(dir + "/00/3.lvl",
                                source("  x  colour #112233  drops animal 9\n", rows_of({"x......................."}))));
    EXPECT_EQ(run_tool({"check", dir + "/00/3.lvl"}).status, 0) << "the campaign's rules only on request";
    r = run_tool({"check", "--campaign", dir + "/00/3.lvl"});
    EXPECT_EQ(r.status, 1);
    // With --campaign, animal 9 is checked against its area, 04.
    EXPECT_NE(r.err.find("animal 9 belongs to area 04, not to area 00"), std::string::npos) << r.err;

    ASSERT_TRUE(test_write_file(dir + "/00/3.lvl", source("  x  colour #112233\n", rows_of({"x......................."}))));
    EXPECT_EQ(run_tool({"check", "--campaign", dir + "/00/3.lvl"}).status, 0);
    r = run_tool({"check", "--campaign", "--whole", dir + "/00/3.lvl"});
    EXPECT_EQ(r.status, 1);
    // --whole reports every level not given, starting with 00_0.
    EXPECT_NE(r.err.find("level 00_0 (\"Welcome to Tamsi Voro!\") is missing"), std::string::npos) << r.err;
    // 00_3 was given, so it must not be reported missing.
    EXPECT_EQ(r.err.find("level 00_3 "), std::string::npos) << r.err;
}
