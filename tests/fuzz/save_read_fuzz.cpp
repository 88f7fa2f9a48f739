// libFuzzer target over the save and career readers: any bytes must be read
// without a crash, a leak or a read past their end.  The first byte picks
// the reader.  A save that is accepted must be a running game with every
// trusted field in range, and must come back byte for byte (but for what a
// reader ignores) when written again; a refused one must leave a fresh game.
// A career read twice from its own encoding must give the same record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "files/save.h"

namespace {

game_state decoded;
game_state again;
std::array<uint8_t, GAME_STATE_FILE_SIZE> image;
std::array<uint8_t, GAME_STATE_FILE_SIZE> image_again;

void check_save(std::span<const uint8_t> bytes)
{
    bool valid = game_state_decode(bytes, &decoded);
    if (valid && (!decoded.game_running || decoded.ball_in_play || decoded.area >= LEVEL_AREAS ||
                  decoded.level >= LEVEL_LEVELS || decoded.bat_size > 2 || decoded.laser_level > 2 ||
                  decoded.animal_first >= CAREER_ANIMALS || decoded.animal_second >= CAREER_ANIMALS ||
                  decoded.treasure_id >= CAREER_TREASURES || decoded.lives > GAME_LIVES_MAX))
        std::abort();
    if (!valid && (decoded.game_running || decoded.score || decoded.lives != GAME_START_LIVES || decoded.area))
        std::abort();
    for (int col = 0; col < LEVEL_COLS; ++col)
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            const brick& b = decoded.bricks[level_cell_index(col, row)];
            if (b.col != col || b.row != row || b.movie || b.geom)
                std::abort();
        }
    // Encoding is stable: a second trip changes nothing.
    game_state_encode(decoded, image);
    if (game_state_decode(image, &again) != valid)
        std::abort();
    game_state_encode(again, image_again);
    if (image != image_again)
        std::abort();
}

void check_career(std::span<const uint8_t> bytes)
{
    static career_record c, c2;
    bool valid = career_decode(bytes, &c);
    if (c.magic != CAREER_MAGIC || c.version != CAREER_VERSION)
        std::abort();
    std::array<uint8_t, CAREER_FILE_SIZE> out{};
    career_encode(c, out);
    if (!career_decode(out, &c2) || std::memcmp(&c, &c2, sizeof c) != 0)
        std::abort();
    if (valid && std::memcmp(out.data(), bytes.data(), 248) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    if (data[0] & 1)
        check_career(bytes);
    else
        check_save(bytes);
    return 0;
}
