/*
 * Unit tests for the text, random and geometry helpers, covering how they treat null, empty,
 * oversized and boundary input, which strings they allocate and which they share.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "geom.h"
#include "pool.h"

namespace {

// Copies the result and frees it back to the pool, so each check also releases the allocation; a
// null result shows up as "(null)".
std::string take(char* s)
{
    std::string r = s ? s : "(null)";
    pool_free(s);
    return r;
}

TEST(Text, Compare)
{
    EXPECT_EQ(text_cmp(nullptr, nullptr), 0);
    // Null sorts before every string, even the empty one.
    EXPECT_EQ(text_cmp(nullptr, ""), -1);
    EXPECT_EQ(text_cmp("", nullptr), 1);
    EXPECT_EQ(text_cmp("a", "ab"), -1);
    EXPECT_EQ(text_cmp("b", "a"), 1);
    EXPECT_EQ(text_cmp("\xe9", "a"), 1);  // bytes compare unsigned
}

TEST(Text, EditingInPlace)
{
    char a[] = "  hello  ";
    text_trim(a);
    EXPECT_STREQ(a, "hello");
    char b[] = "    ";
    text_trim_left(b);
    EXPECT_STREQ(b, "");
    char c[] = "hELLO wORLD";
    text_capitalize_words(c);
    EXPECT_STREQ(c, "Hello World");
    char d[] = "a-b_c-d";
    text_strip_chars(d, "-_");
    EXPECT_STREQ(d, "abcd");
    char e[] = "\xc1\xc2x";
    text_to_7bit(e, 2);
    EXPECT_STREQ(e, "ABx");
    // d is "abcd" after the strip above, so keeping two characters leaves "ab".
    text_truncate(d, 2);
    EXPECT_STREQ(d, "ab");
    text_trim(nullptr);
    EXPECT_EQ(text_len(nullptr), 0u);
}

TEST(Text, NewStrings)
{
    EXPECT_EQ(take(text_ndup("abcdef", 3)), "abc");
    // A count past the end stops at the terminator.
    EXPECT_EQ(take(text_ndup("ab", 10)), "ab");
    // nullptr ends the list of pieces, and the empty piece adds nothing.
    EXPECT_EQ(take(text_concat("a", "bc", "", "d", nullptr)), "abcd");
    EXPECT_EQ(take(text_dup(nullptr)), "(null)");
}

TEST(Text, FormatSharesOneBuffer)
{
    const char* first = text_format("Bat_%u_to_0", 3u);
    EXPECT_STREQ(first, "Bat_3_to_0");
    const char* second = text_format("%s", "x");
    // Both calls return the same buffer, so the second result overwrites the first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "x");
    std::string big(600, 'q');
    // Longer output is cut: 600 characters come back as 511.
    EXPECT_EQ(std::string(text_format("%s", big.c_str())).size(), 511u);
}

TEST(Text, FormatThousands)
{
    struct Case {
        int32_t n;
        const char* text;
    };
    // The smallest int32 is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // literal; 1002003 checks that inner groups keep their leading zeros.
    for (Case c : {Case{0, "0"}, Case{5, "5"}, Case{999, "999"}, Case{1000, "1,000"}, Case{-1234, "-1,234"},
                   Case{1000000, "1,000,000"}, Case{2147483647, "2,147,483,647"},
                   Case{-2147483647 - 1, "-2,147,483,648"}, Case{1002003, "1,002,003"}})
        EXPECT_EQ(take(format_thousands(c.n)), c.text) << c.n;
    EXPECT_EQ(take(format_thousands_u(4294967295u)), "4,294,967,295");
}

TEST(Text, TimePieces)
{
    // 3725000 ms is 3725 s, that is 1 h, 2 min and 5 s.
    EXPECT_EQ(ms_hours(3725000), 1u);
    EXPECT_EQ(ms_minutes(3725000), 2u);
    EXPECT_EQ(ms_seconds(3725000), 5u);
}

TEST(Random, RangesHold)
{
    // A fixed seed makes every run draw the same numbers.
    std::srand(7);
    for (int i = 0; i < 5000; ++i) {
        int r = rand_int(20);
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 19);
        EXPECT_EQ(rand_int(1), 0);
        float s = rand_signed();
        EXPECT_GE(s, -1.0f);
        EXPECT_LT(s, 1.0f);
    }
}

TEST(Geometry, Rectangles)
{
    Rect r{10, 10, 20, 20};
    // The growth is split over both sides: x 10 - 4/2 = 8, y 10 - 2/2 = 9, size 24 by 22.
    EXPECT_TRUE(rect_equal(rect_inflate(r, 4, 2), Rect{8, 9, 24, 22}));
    EXPECT_TRUE(rect_equal(rect_centered(5, 5, 4, 2), Rect{3, 4, 4, 2}));
    // r ends at x = 10 + 20 = 30, so a rectangle starting there only touches it.
    EXPECT_FALSE(rect_overlap(r, Rect{30, 10, 5, 5}));  // touching edges
    EXPECT_TRUE(rect_overlap(r, Rect{29, 10, 5, 5}));
    EXPECT_TRUE(rect_contains_point(r, 10, 10));
    EXPECT_FALSE(rect_contains_point(r, 30, 10));
    EXPECT_TRUE(rect_equal(rect_union(r, Rect{0, 0, 1, 1}), Rect{0, 0, 30, 30}));
    EXPECT_TRUE(rect_equal(rect_nested_inner(Rect{0, 0, 100, 100}, r), r));
    // An inner rectangle that does not fit inside the outer one gives an empty Rect.
    EXPECT_TRUE(rect_equal(rect_nested_inner(Rect{0, 0, 5, 5}, r), Rect{}));
    // Expected values: 1.5 to 2, 2.4 to 2, -0.6 to -1, 3.5 to 4.
    ScreenRect s = rect_round(Rect{1.5f, 2.4f, -0.6f, 3.5f});
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 2);
    EXPECT_EQ(s.w, -1);
    EXPECT_EQ(s.h, 4);
}

TEST(Geometry, Vectors)
{
    EXPECT_TRUE(vec_equal(vec_normalize({3, 4}), {0.6f, 0.8f}));
    EXPECT_TRUE(vec_equal(vec_normalize({0.0001f, 0}), {0, 0}));
    // (3, 4) has length 5; adding 5 gives length 10, that is (6, 8).
    EXPECT_TRUE(vec_equal(vec_lengthen({3, 4}, 5), {6, 8}));
    // y is compared first, so (5, 1) comes before (0, 2) despite its larger x; x decides only when
    // y is equal.
    EXPECT_EQ(point_compare({5, 1}, {0, 2}), -1);
    EXPECT_EQ(point_compare({1, 2}, {0, 2}), 1);
    EXPECT_EQ(point_compare({1, 2}, {1, 2}), 0);
    Vec2 v = vec_rotate_random(1, 0, 0);
    EXPECT_TRUE(vec_equal(v, {1, 0}));
}

}  // namespace
