// libFuzzer target over the high-score reader: any file must be read
// without a crash, a leak, a hang or a read past its end into a table of
// whole, terminated entries no longer than the file and the limit allow;
// ranking and inserting then work on whatever was read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/highscores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    high_scores_read_stream(f);
    std::fclose(f);
    const size_t whole = size >= 4 ? (size - 4) / sizeof(HighScore) : 0;
    if (high_scores.count > whole || high_scores.count > HIGH_SCORE_MAX_ENTRIES)
        std::abort();
    for (uint32_t i = 0; i < high_scores.count; ++i) {
        const HighScore* e = high_score_at(i);
        size_t n = strnlen(e->name, HIGH_SCORE_NAME_SIZE);
        if (n >= HIGH_SCORE_NAME_SIZE || e->reserved != 0)
            std::abort();
        for (size_t k = n; k < HIGH_SCORE_NAME_SIZE; ++k)
            if (e->name[k])
                std::abort();
    }
    int32_t score = size >= 8 ? static_cast<int32_t>(data[4] | data[5] << 8 | data[6] << 16 | data[7] << 24) : 0;
    uint32_t rank = high_score_rank(score);
    if (rank > HIGH_SCORE_ROWS || rank > high_scores.count)
        std::abort();
    high_score_insert(rank, score, "fuzz");
    high_scores_reset();
    return 0;
}
