// libFuzzer target over the level source compiler: any text must compile or
// be refused with messages, never crash; and whatever compiles must come
// back byte for byte through decompile -> compile.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "level_text.h"

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LevelSource first, second;
    std::vector<LevelTextError> errors;
    const LevelCompileOptions options;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!level_text_compile(text, "fuzz.lvl", options, &first, &errors)) {
        require(!errors.empty());
        return 0;
    }
    require(errors.empty());
    require(level_check(first.def, nullptr));
    std::string again, error;
    require(level_text_decompile(first.def, first.area, first.level, &again, &error));
    require(level_text_compile(again, "again.lvl", options, &second, &errors));
    uint8_t a[LEVEL_FILE_SIZE], b[LEVEL_FILE_SIZE];
    level_encode(first.def, a);
    level_encode(second.def, b);
    require(std::memcmp(a, b, sizeof a) == 0);
    require(first.area == second.area && first.level == second.level);
    return 0;
}
