/*
 * Checks the score counter that walks shown_score toward game.score one step per update, the score
 * box text that mirrors it, and add_score with its score_changed mark.
 */
#include "play/score.h"

#include <gtest/gtest.h>

#include "movie_text.h"
#include "play_fixture.h"

namespace {

class ScoreTest : public PlayFixture {};

struct StepCase {
    uint32_t shown, score, next;
};

TEST_F(ScoreTest, TheCounterStepsTowardTheScore)
{
    // Step sizes by distance: over 1000 behind steps 271, over 100 steps 27, over 10 steps 7, else
    // 1. For example, 3999 to 5000 is 1001 behind, giving 4270, and a counter at or past the score
    // stays where it is.
    const StepCase cases[] = {
        {3000, 5000, 3271}, {3999, 5000, 4000 + 270}, {4000, 5000, 4027}, {4899, 5000, 4926},
        {4900, 5000, 4907}, {4989, 5000, 4996}, {4990, 5000, 4991},   {4999, 5000, 5000},
        {5000, 5000, 5000}, {6000, 5000, 6000}, {0, 11, 7},           {0, 10, 1},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(score_counter_step(c.shown, c.score), c.next) << c.shown << " -> " << c.score;
}

TEST_F(ScoreTest, FromThreeThousandToFiveThousand)
{
    shown_score = 3000;
    game.score = 5000;
    std::vector<uint32_t> steps;
    for (int i = 0; i < 100 && shown_score < game.score; ++i) {
        uint32_t before = shown_score;
        score_counter_update(&game_clock);
        steps.push_back(shown_score - before);
    }
    ASSERT_EQ(shown_score, 5000u);
    // 271 until within 1000 (four times: 2000 -> 916 behind), then 27s
    // until within 100, 7s until within 10, then 1s.
    std::vector<uint32_t> want = {271, 271, 271, 271};
    // Four 271 steps leave 916 behind; then 31 steps of 27 reach 79, 10 of 7 reach 9, and 9 of 1
    // finish, 54 updates in all, under the loop's bound of 100.
    uint32_t behind = 916;
    for (auto [more_than, step] : {std::pair{100u, 27u}, {10u, 7u}, {0u, 1u}}) {
        while (behind > more_than) {
            want.push_back(step);
            behind -= step;
        }
    }
    EXPECT_EQ(steps, want);
    // The box shows the counter.
    ASSERT_NE(score_box(), nullptr);
    EXPECT_STREQ(movie_as<MovieDisplayText>(movie_find_by_name(score_box(), SCORE_BOX_TEXT))->text, "5000");
}

TEST_F(ScoreTest, AddScoreMarksTheScoreForTheOnlineBoard)
{
    add_score(10);
    add_score(40);
    EXPECT_EQ(game.score, 50u);
    // It is a mark, not a count: two additions leave it at 1.
    EXPECT_EQ(score_changed, 1);
    // The counter never runs backwards.
    shown_score = 80;
    score_counter_update(&game_clock);
    EXPECT_EQ(shown_score, 80u);
}

}  // namespace
