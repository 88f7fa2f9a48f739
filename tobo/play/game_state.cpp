/*
 * Holds the single game record. A reset replaces it wholesale, then restores each brick cell's
 * column and row.
 */
#include "play/game_state.h"

game_state game;

void game_state_reset()
{
    game = game_state{};
    for (int col = 0; col < LEVEL_COLS; ++col) {
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            brick& b = game.bricks[level_cell_index(col, row)];
            b.col = col;
            b.row = row;
        }
    }
}
