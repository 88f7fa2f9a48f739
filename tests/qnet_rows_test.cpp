// The online board's rows read from score-report replies, whose fields come
// from the network: counts that lie, missing items, numbers that overflow,
// names with anything in them.
#include "screens/qnet_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "hash.h"
#include "pool.h"
#include "text.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A reply's field table, as the client builds it.
class ReplyFields {
public:
    // Builds the table the reader gets: each pair becomes a field whose value is a text_dup copy
    // held by the table, and hash_init has to run before the first hash_set_text.
    explicit ReplyFields(const Fields& fields)
    {
        hash_init(&table_, 43);
        for (const auto& [name, value] : fields)
            hash_set_text(&table_, name.c_str(), text_dup(value.c_str()));
    }
    ~ReplyFields() { hash_clear(&table_, 1); }
    // Copying is deleted so that only one object ever clears table_ in its destructor.
    ReplyFields(const ReplyFields&) = delete;
    ReplyFields& operator=(const ReplyFields&) = delete;
    // The pointer is usable only while this object lives, so each test keeps its ReplyFields in
    // scope across the read.
    const hash_table* get() const { return &table_; }

private:
    hash_table table_;
};

// One row cut down to what the tests compare: is_me becomes a bool, so any non-zero flag matches
// true.
struct Expected {
    int32_t rank;
    std::string name;
    int32_t score;
    bool me;
};

// Copies only the first list.count rows, so whatever the reader left beyond its count never
// reaches a comparison.
std::vector<Expected> rows_of(const board_list& list)
{
    std::vector<Expected> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back({list.rows[i].rank, list.rows[i].name, list.rows[i].score, list.rows[i].is_me != 0});
    return out;
}

// Needed by EXPECT_EQ on vectors of Expected; names are compared by content as std::string.
bool operator==(const Expected& a, const Expected& b)
{
    return a.rank == b.rank && a.name == b.name && a.score == b.score && a.me == b.me;
}

// Lets gtest print a mismatching row, for example {5, Bo, 500, me} for the player's row.
std::ostream& operator<<(std::ostream& os, const Expected& e)
{
    return os << "{" << e.rank << ", " << e.name << ", " << e.score << (e.me ? ", me" : "") << "}";
}

// A counted list of n items "<prefix><i>".
std::string list_of(int n, const std::string& prefix, int claimed = -1)
{
    // The first item is the count: claimed when given, otherwise n. The items are prefix plus
    // 1..n, so list_of(3, "P") is "3,P1,P2,P3". An empty prefix gives bare numbers that serve as
    // scores or ranks: list_of(2, "", 9) is "9,1,2".
    std::string s = std::to_string(claimed < 0 ? n : claimed);
    for (int i = 0; i < n; ++i)
        s += "," + prefix + std::to_string(i + 1);
    return s;
}

// One parameter: a label printed on failure, the reply's fields and the rows the small board
// should show.
struct SmallCase {
    const char* what;
    Fields fields;
    std::vector<Expected> rows;
};

class SmallBoardRows : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallBoardRows, ReadAsTheBoardShowsThem)
{
    const SmallCase& c = GetParam();
    ReplyFields f(c.fields);
    board_list rows;
    // A count left over from before the read: a reader that never set count would show 99 rows and
    // fail, instead of passing by luck on whatever was in memory.
    rows.count = 99;
    // The small board takes no best list, so nullptr is passed for it.
    board_rows_read(f.get(), BoardKind::small, &rows, nullptr);
    EXPECT_EQ(rows_of(rows), c.rows) << c.what;
}

// Traced: "cpr" picks the player's row by item index over the reply's items, not over the rows
// kept, so with Ann's overflowing score dropped, "cpr" 1 still marks Bo. An index past the rows
// kept (7 of 5, 9 of 2) marks none, and with no "cpr" the first row is marked. The shortest list
// bounds the rows, and a claimed count stops at the last real item. The name lambda gives Case0,
// Case1 and so on, because gtest names cannot hold the labels' spaces.
INSTANTIATE_TEST_SUITE_P(
    Replies, SmallBoardRows,
    ::testing::Values(
        SmallCase{"three rows, the player's second",
                  {{"pn", "3,Ann,Bo,Cy"}, {"pcs", "3,900,500,20"}, {"pr", "3,4,5,6"}, {"cpr", "1"}},
                  {{4, "Ann", 900, false}, {5, "Bo", 500, true}, {6, "Cy", 20, false}}},
        SmallCase{"no \"cpr\": the first row is the player's",
                  {{"pn", "2,Ann,Bo"}, {"pcs", "2,900,500"}, {"pr", "2,1,2"}},
                  {{1, "Ann", 900, true}, {2, "Bo", 500, false}}},
        SmallCase{"the smallest count rules",
                  {{"pn", "3,Ann,Bo,Cy"}, {"pcs", "2,900,500,20"}, {"pr", "3,1,2,3"}},
                  {{1, "Ann", 900, true}, {2, "Bo", 500, false}}},
        SmallCase{"never more than five rows",
                  {{"pn", list_of(9, "P")}, {"pcs", list_of(9, "")}, {"pr", list_of(9, "")}, {"cpr", "7"}},
                  {{1, "P1", 1, false}, {2, "P2", 2, false}, {3, "P3", 3, false}, {4, "P4", 4, false},
                   {5, "P5", 5, false}}},
        SmallCase{"a count claiming a billion rows: the read stops at the last item",
                  {{"pn", "1000000000,Ann,Bo"}, {"pcs", "1000000000,9,8"}, {"pr", "1000000000,1,2"}},
                  {{1, "Ann", 9, true}, {2, "Bo", 8, false}}},
        SmallCase{"a count in hexadecimal beyond 32 bits is clamped, not wrapped",
                  {{"pn", "0xffffffffff,Ann"}, {"pcs", "1,9"}, {"pr", "1,1"}},
                  {{1, "Ann", 9, true}}},
        SmallCase{"a negative count is none",
                  {{"pn", "-3,Ann,Bo,Cy"}, {"pcs", "3,1,2,3"}, {"pr", "3,1,2,3"}},
                  {}},
        SmallCase{"a missing list is none", {{"pn", "2,Ann,Bo"}, {"pr", "2,1,2"}}, {}},
        SmallCase{"a row whose score overflows is left out, the next one kept",
                  {{"pn", "3,Ann,Bo,Cy"}, {"pcs", "3,99999999999,5,x7"}, {"pr", "3,1,2,3"}, {"cpr", "1"}},
                  {{2, "Bo", 5, true}}},
        SmallCase{"the extremes of 32 bits",
                  {{"pn", "2,Lo,Hi"}, {"pcs", "2,-2147483648,2147483647"}, {"pr", "2,1,2"}, {"cpr", "9"}},
                  {{1, "Lo", INT32_MIN, false}, {2, "Hi", INT32_MAX, false}}},
        SmallCase{"names are cut to ten characters, control characters dropped, others shown as ?",
                  {{"pn", "3,Bartholomew the Great,A\x01\x1b" "b\x7f" "c,Zo\xc3\xab\xe2\x82\xac!"},
                   {"pcs", "3,1,2,3"},
                   {"pr", "3,1,2,3"}},
                  {{1, "Bartholome", 1, true}, {2, "Abc", 2, false}, {3, "Zo?" "?!", 3, false}}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// All nine columns claim INT32_MAX items but hold one each. A hundred reads within 500 ms show
// that the reader stops at the last real item and does not walk the claimed count.
TEST(BoardRows, AClaimOfABillionRowsIsReadAtOnce)
{
    // One real item and a count that would take minutes to walk.
    ReplyFields f({{"pn", "2147483647,Ann"}, {"pcs", "2147483647,1"}, {"pr", "2147483647,1"},
                   {"pl", "2147483647,Here"}, {"ptm", "2147483647,5"},
                   {"pbn", "2147483647,Ann"}, {"pbs", "2147483647,1"}, {"pbl", "2147483647,Here"},
                   {"pbt", "2147483647,5"}});
    board_list rows, best;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        board_rows_read(f.get(), BoardKind::full, &rows, &best);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rows.count, 1);
    EXPECT_EQ(best.count, 1);
    EXPECT_LT(took, std::chrono::milliseconds(500));
}

// Traced: "pl" ends in an empty item, so Bo's place is "". "oops" does not parse as a time and
// gives 0, but the row stays, unlike a bad score on the small board, which drops its row. "cpr" 1
// marks Bo. The best list has no rank field: ranks 1, 2, 3 follow position, and no best entry is
// marked as the player's.
TEST(BoardRows, TheFullBoardReadsPlacesTimesAndTheBestEntries)
{
    ReplyFields f({{"pn", "2,Ann,Bo"},
                   {"pcs", "2,900,500"},
                   {"pr", "2,7,8"},
                   {"pl", "2,Mars,"},
                   {"ptm", "2,3725,oops"},
                   {"cpr", "1"},
                   {"pbn", "3,Zed,Yan,Xi"},
                   {"pbs", "3,99000,88000,77000"},
                   {"pbl", "3,Pluto,Earth,Venus"},
                   {"pbt", "3,100,200,300"}});
    board_list rows, best;
    board_rows_read(f.get(), BoardKind::full, &rows, &best);
    ASSERT_EQ(rows.count, 2);
    EXPECT_EQ(rows_of(rows), (std::vector<Expected>{{7, "Ann", 900, false}, {8, "Bo", 500, true}}));
    EXPECT_STREQ(rows.rows[0].place, "Mars");
    EXPECT_EQ(rows.rows[0].time, 3725);
    EXPECT_STREQ(rows.rows[1].place, "");
    EXPECT_EQ(rows.rows[1].time, 0);
    ASSERT_EQ(best.count, 3);
    EXPECT_EQ(rows_of(best), (std::vector<Expected>{{1, "Zed", 99000, false}, {2, "Yan", 88000, false},
                                                    {3, "Xi", 77000, false}}));
    EXPECT_STREQ(best.rows[2].place, "Venus");
    EXPECT_EQ(best.rows[1].time, 200);
}

TEST(BoardRows, TheFullBoardNeedsEveryColumn)
{
    // Without places the rows around the player count none; a best entry
    // needs all four of its items.
    ReplyFields f({{"pn", "1,Ann"}, {"pcs", "1,9"}, {"pr", "1,1"},
                   {"pbn", "2,Zed,Yan"}, {"pbs", "2,5,4"}, {"pbl", "2,Pluto"}, {"pbt", "2,1,2"}});
    board_list rows, best;
    board_rows_read(f.get(), BoardKind::full, &rows, &best);
    EXPECT_EQ(rows.count, 0);
    // "pbl" holds one item, so only Zed has all four, and the best list ends after one entry even
    // though its other columns hold two.
    EXPECT_EQ(rows_of(best), (std::vector<Expected>{{1, "Zed", 5, false}}));
}

// Forty rows and fifty best entries against the cap. Index 32 is the thirty-third and last entry
// kept, so its name is P33, and a best entry's rank follows its position: 33.
TEST(BoardRows, NeverMoreThanThirtyThreeOnTheFullBoard)
{
    ReplyFields f({{"pn", list_of(40, "P")}, {"pcs", list_of(40, "")}, {"pr", list_of(40, "")},
                   {"pl", list_of(40, "L")}, {"ptm", list_of(40, "")}, {"pbn", list_of(50, "B")},
                   {"pbs", list_of(50, "")}, {"pbl", list_of(50, "L")}, {"pbt", list_of(50, "")}});
    board_list rows, best;
    board_rows_read(f.get(), BoardKind::full, &rows, &best);
    EXPECT_EQ(rows.count, QNET_FULL_ROWS);
    EXPECT_EQ(best.count, QNET_FULL_ROWS);
    EXPECT_STREQ(rows.rows[32].name, "P33");
    EXPECT_STREQ(best.rows[32].place, "L33");
    EXPECT_EQ(best.rows[32].rank, 33);
}

TEST(BoardRows, PlacesAreCutToSixteen)
{
    // The place has twenty characters, and only the first sixteen are kept.
    ReplyFields f({{"pn", "1,Ann"}, {"pcs", "1,9"}, {"pr", "1,1"}, {"pl", "1,Llanfairpwllgwyngyll"}, {"ptm", "1,1"}});
    board_list rows;
    board_rows_read(f.get(), BoardKind::full, &rows, nullptr);
    ASSERT_EQ(rows.count, 1);
    EXPECT_STREQ(rows.rows[0].place, "Llanfairpwllgwyn");
}

TEST(BoardRows, NoFieldsNoRows)
{
    board_list rows, best;
    // Both counts are preset to 3, which shows that a null table empties both lists instead of
    // leaving them as they were.
    rows.count = best.count = 3;
    board_rows_read(nullptr, BoardKind::full, &rows, &best);
    EXPECT_EQ(rows.count, 0);
    EXPECT_EQ(best.count, 0);
}

// board_parse_int takes only a whole decimal item. A sign and leading zeros pass; spaces, hex and
// trailing text do not. Anything outside INT32_MIN..INT32_MAX fails instead of being clamped,
// unlike qnet_get_count.
TEST(BoardRows, NumbersAreWholeDecimalItemsWithinThirtyTwoBits)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},           {"42", true, 42},          {"+7", true, 7},
        {"-5", true, -5},         {"007", true, 7},          {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},                    {"2147483648", false, 0},
        {"-2147483649", false, 0}, {"99999999999999999999999", false, 0},
        {"", false, 0},           {"-", false, 0},           {"12a", false, 0},
        {" 5", false, 0},         {"5 ", false, 0},          {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // A sentinel value: a failed parse must leave the output untouched, which the second check
        // proves.
        int32_t v = -1234;
        EXPECT_EQ(board_parse_int(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -1234) << c.text;
    }
    int32_t v = 0;
    // A null text fails, like an empty one.
    EXPECT_FALSE(board_parse_int(nullptr, &v));
}

}  // namespace
