#include "play/game_state.h"

game_state game;

void game_state_reset()
{
    game = game_state{};
    for (int col = 0; col < GRID_COLS; ++col) {
        for (int row = 0; row < GRID_ROWS; ++row) {
            brick& b = game.bricks[col * GRID_ROWS + row];
            b.col = col;
            b.row = row;
        }
    }
}
