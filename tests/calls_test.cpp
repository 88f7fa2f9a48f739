#include "play/calls.h"

#include <gtest/gtest.h>

#include "play_fixture.h"

namespace {

class CallsTest : public PlayFixture {};

TEST_F(CallsTest, ACallElementRunsItsCallOnceWhateverTheLayersThatSeeIt)
{
    bat_at(300);
    bat_change_size(BAT_EXTENDED, 0, false);
    ASSERT_EQ(bat_changing, 1);
    // The call element queues its report when the player reaches it.
    Movie* call = game_call_element(GameCall::bat_finish_size_change, BAT_LASER, 2);
    movie_start(call, &game_clock);
    movie_free(call);
    dyn_array* q = movie_reports();
    ASSERT_EQ(q->count, 1u);
    EXPECT_EQ(movie_report_at(q, 0)->text, nullptr);
    EXPECT_EQ(movie_report_at(q, 0)->args[0], uint32_t(GameCall::bat_finish_size_change));
    // The play scene with a dialog over it: both layers see the queue.
    scene_push(scene_new(game_layer_new()));
    show_ready_go();
    scene_reports(q);
    EXPECT_EQ(game.bat_size, BAT_LASER);
    EXPECT_EQ(bats[BAT_LASER].movie->name, std::string("Bat_2_2"));
    EXPECT_EQ(movie_report_at(q, 0)->args[0], 0u);
    // A second change would be undone by a second run of the same call.
    bat_change_size(BAT_NORMAL, 0, true);
    EXPECT_EQ(game_calls_run(q), 0);
    EXPECT_EQ(game.bat_size, BAT_NORMAL);
    movie_reports_clear();
}

TEST_F(CallsTest, ReportsWithTextOrUnknownCallsAreLeftAlone)
{
    movie_report_add("go", 1, 0, 0, 0);
    movie_report_add(nullptr, 99, 0, 0, 0);
    movie_report_add(nullptr, 0, 5, 6, 7);
    dyn_array* q = movie_reports();
    EXPECT_EQ(game_calls_run(q), 0);
    EXPECT_EQ(movie_report_at(q, 0)->args[0], 1u);
    EXPECT_EQ(movie_report_at(q, 1)->args[0], 0u);
    movie_reports_clear();
}

}  // namespace
