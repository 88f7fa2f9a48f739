// libFuzzer target over the brick palette reader: any text must be read or
// refused without a crash or a write past the picture and offset tables,
// which are exactly as large as the game's.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "play/tobo-palette.h"

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Heap blocks of exactly the game's sizes, so a write past them is caught.
    std::vector<brick_def> pictures(PALETTE_PICTURES);
    std::vector<brick_nudge> nudges(BRICK_PICTURES);
    PaletteFault fault;
    int n = palette_parse(std::string_view(reinterpret_cast<const char*>(data), size), pictures, nudges, &fault);
    require(n >= -1 && n <= PALETTE_PICTURES);
    if (n < 0)
        require(fault.line >= 1 && fault.text && *fault.text);
    for (int i = 0; i < n; ++i)
        require(pictures[static_cast<size_t>(i)].movie_id < BRICK_PICTURES && !pictures[static_cast<size_t>(i)].owner);
    return 0;
}
