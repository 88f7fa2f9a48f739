// libFuzzer target over the replay reader: the input is a whole replay file.
// replay_decode must either read it or refuse it with a message, never crash,
// read past the data or allocate without bound; what it reads must encode
// and read back to the same replay.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "play/level.h"
#include "play/replay.h"
#include "play_fuzz_support.h"

// Only the reader is fuzzed; the playback half of the module is not linked.
const char* tobo_build_id() { return "fuzz"; }
void headless_level_begin(unsigned, unsigned, uint32_t, unsigned) {}
HeadlessOutcome headless_step(const HeadlessInput&) { return HeadlessOutcome::playing; }
HeadlessOutcome headless_outcome() { return HeadlessOutcome::playing; }
uint64_t headless_state_digest() { return 0; }
const HeadlessWatch& headless_watch()
{
    static HeadlessWatch w;
    return w;
}

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

bool same(const Replay& a, const Replay& b)
{
    if (a.build != b.build || a.area != b.area || a.level != b.level || a.seed != b.seed || a.lives != b.lives ||
        a.level_checksum != b.level_checksum || a.steps.size() != b.steps.size() || a.outcome != b.outcome ||
        a.score != b.score || a.digest != b.digest || a.faults != b.faults)
        return false;
    for (size_t i = 0; i < a.steps.size(); ++i)
        if (a.steps[i].bat_x != b.steps[i].bat_x || a.steps[i].click != b.steps[i].click)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Replay r;
    std::string error;
    if (!replay_decode({data, size}, &r, &error)) {
        require(!error.empty());
        return 0;
    }
    require(r.area < LEVEL_AREAS && r.level < LEVEL_LEVELS && r.steps.size() <= REPLAY_STEPS_MAX);
    for (const HeadlessInput& in : r.steps)
        require(in.bat_x >= 0 && in.bat_x <= REPLAY_X_MAX && in.click <= 1);
    std::vector<uint8_t> again = replay_encode(r);
    Replay back;
    require(replay_decode(again, &back, &error));
    require(same(r, back));
    return 0;
}
