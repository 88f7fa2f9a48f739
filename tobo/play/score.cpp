#include "play/score.h"

#include "play/game_state.h"

int score_changed = 0;

void add_score(uint32_t n)
{
    game.score += n;
    score_changed = 1;
}
