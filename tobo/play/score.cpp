/*
 * Keeps the game score and the panel counter that rolls toward it. add_score raises game.score and
 * sets score_changed. score_counter_update moves shown_score up by the first matching
 * COUNTER_STEPS entry and refreshes the text when it moved. The box movie is built lazily on the
 * first refresh, and score_box_free resets it so a later refresh builds it again.
 */
#include "play/score.h"

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_text.h"
#include "play/game_state.h"

int score_changed = 0;
uint32_t shown_score = 0;

namespace {

// The counter's steps: the first whose distance is exceeded applies.
struct CounterStep {
    uint32_t behind_more_than;
    uint32_t step;
};
// Checked from the largest distance down: 150 behind is not over 1000 but is over 100, so the
// counter steps 27.
constexpr CounterStep COUNTER_STEPS[] = {{1000, 271}, {100, 27}, {10, 7}, {0, 1}};

// The box and its number element (inside it, owned by it).
struct ScoreBox {
    Movie* movie = nullptr;
    Movie* text = nullptr;
};
ScoreBox box;

}  // namespace

void add_score(uint32_t n)
{
    game.score += n;
    score_changed = 1;
}

uint32_t score_counter_step(uint32_t shown, uint32_t score)
{
    if (shown >= score)
        return shown;
    uint32_t d = score - shown;
    for (const CounterStep& s : COUNTER_STEPS)
        if (d > s.behind_more_than)
            return shown + s.step;
    return shown;
}

void score_counter_update(MovieClock* clock)
{
    uint32_t next = score_counter_step(shown_score, game.score);
    if (next != shown_score) {
        shown_score = next;
        score_box_refresh(clock);
    }
    if (box.movie)
        movie_update(box.movie, clock);
}

void score_box_refresh(MovieClock* clock)
{
    if (!box.movie) {
        box.movie = movie_instance(require_movie(SCORE_BOX_MOVIE));
        box.text = movie_find_by_name(box.movie, SCORE_BOX_TEXT);
        movie_start(box.movie, clock);
    }
    // box.text stays null when the movie has no such element, and then no number is written.
    if (box.text)
        display_text_set_uint(box.text, shown_score, "%u");
}

void score_box_draw(Surface* target)
{
    if (box.movie)
        movie_draw(box.movie, target);
}

Movie* score_box() { return box.movie; }

void score_box_free()
{
    movie_free(box.movie);
    box = ScoreBox{};
}
