// libFuzzer target over the level reader: the input is the data of one
// archive entry "levels/00_0.lv", followed in the archive by a whole, sound
// level.  level_load must either load it or stop with a fatal error; it must
// never read into the next entry, crash or read past a buffer, and what it
// loads must be what the codec gives back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "play_fuzz_support.h"
#include "play/level.h"
#include "wad.h"

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static level_def def;
    static std::vector<uint8_t> next(LEVEL_FILE_SIZE);
    static const bool next_ready = [] {
        level_def sound;
        sound.cells[0].rgba = 0xff0000ffu;
        sound.cells[0].width = sound.cells[0].height = sound.cells[0].nhits = 1;
        level_encode(sound, std::span<uint8_t, LEVEL_FILE_SIZE>(next.data(), LEVEL_FILE_SIZE));
        return true;
    }();
    (void)next_ready;

    const WadSource entries[] = {
        {"levels/00_0.lv", data, static_cast<uint32_t>(size)},
        {"levels/00_1.lv", next.data(), LEVEL_FILE_SIZE},
    };
    char* archive = nullptr;
    size_t archive_size = 0;
    FILE* out = open_memstream(&archive, &archive_size);
    require(out && wad_write(out, entries));
    std::fclose(out);
    FILE* in = fmemopen(archive, archive_size, "rb");
    require(in);
    the_wad = wad_open(in);

    bool loaded = false;
    try {
        level_load(&def, 0, 0);
        loaded = true;
    } catch (const FuzzFatal&) {
    }
    if (size < LEVEL_FILE_SIZE)
        require(!loaded);  // a short entry never borrows the next one's bytes
    if (loaded) {
        require(def.flags & LEVEL_LOADED);
        // The raw cells of the input pass the checks and encode back to it.
        level_def raw;
        level_decode(std::span<const uint8_t, LEVEL_FILE_SIZE>(data, LEVEL_FILE_SIZE), &raw);
        require(level_check(raw, nullptr));
        uint8_t again[LEVEL_FILE_SIZE];
        level_encode(raw, again);
        require(std::memcmp(again, data, LEVEL_FILE_SIZE) == 0);
        for (const brick_def& d : def.cells)
            require(!d.owner || (d.owner >= def.cells && d.owner < def.cells + LEVEL_CELLS));
    } else {
        require(!(def.flags & LEVEL_LOADED));
    }

    wad_close(the_wad);
    the_wad = nullptr;
    std::fclose(in);
    std::free(archive);
    return 0;
}
