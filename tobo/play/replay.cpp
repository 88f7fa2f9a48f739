/*
 * Turns a Replay into the bytes of the file and back, and plays a replay on the headless game.
 * replay_encode writes a header, a stream of varint tokens for the inputs and a footer.
 * replay_decode walks the same layout with a Reader that cannot run past the end, checks each
 * value as it goes, and writes *out only once everything has passed. replay_read and replay_write
 * wrap these around stdio files. replay_start and replay_finish fill a Replay around a recorded
 * game, and replay_play checks it with replay_playable, runs it and compares the result.
 */
#include "play/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "play/game_state.h"
#include "play/level.h"

namespace {

// Header without the build's name: magic 8, format 2, name length 2, area 1, level 1, seed 4,
// lives 1, checksum 4, step count 4, so 27 bytes; with the 17-byte footer no valid file is shorter
// than 44 bytes.
constexpr size_t HEADER_FIXED = 8 + 2 + 2 + 1 + 1 + 4 + 1 + 4 + 4;
constexpr size_t FOOTER = 1 + 4 + 8 + 4;
constexpr uint64_t FILE_MAX = 64u << 20;   // far beyond any replay REPLAY_STEPS_MAX allows

// The low two bits of each input varint; the value 3 is never written and is refused by the
// decoder.
enum Token : uint64_t { TOKEN_STILL = 0, TOKEN_MOVE = 1, TOKEN_CLICK = 2 };

// Little-endian writing.
struct Writer {
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v)
    {
        for (int i = 0; i < 2; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    // Seven bits per byte, lowest first, with the high bit set on every byte but the last; for
    // example, 300 becomes 0xAC 0x02.
    void varint(uint64_t v)
    {
        while (v >= 0x80) {
            out.push_back(uint8_t(v | 0x80));
            v >>= 7;
        }
        out.push_back(uint8_t(v));
    }
};

// Little-endian reading that never reads past the end: every call reports
// whether the bytes were there.
struct Reader {
    std::span<const uint8_t> in;
    size_t at = 0;
    // Compares the bytes left with n rather than adding n to at, so a huge n cannot wrap around;
    // at never passes the end.
    bool take(size_t n, const uint8_t** p)
    {
        if (in.size() - at < n)
            return false;
        *p = in.data() + at;
        at += n;
        return true;
    }
    // Assembles sizeof(T) bytes little-endian; on failure *v is left as it was.
    template <typename T>
    bool number(T* v)
    {
        const uint8_t* p;
        if (!take(sizeof(T), &p))
            return false;
        T r = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            r |= T(T(p[i]) << (8 * i));
        *v = r;
        return true;
    }
    // Reads at most ten bytes; fails when the data ends first or the tenth byte still has its high
    // bit set.
    bool varint(uint64_t* v)
    {
        uint64_t r = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t* p;
            if (!take(1, &p))
                return false;
            r |= uint64_t(*p & 0x7F) << shift;
            if (!(*p & 0x80)) {
                *v = r;
                return true;
            }
        }
        return false;   // longer than any 64-bit number
    }
};

// Folds the sign into the low bit so small moves either way stay small: 0→0, -1→1, 1→2, -2→3;
// unzigzag undoes it.
uint64_t zigzag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t unzigzag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

// Bitwise reflected CRC-32; passing a previous result as crc continues it over more data. 0u -
// (crc & 1u) is all ones exactly when the low bit is set, so the polynomial is applied without a
// branch.
uint32_t crc32(const void* data, size_t n, uint32_t crc)
{
    auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string hex64(uint64_t v)
{
    char s[24];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// "?" for any byte outside the three outcomes, such as from a replay built by hand.
const char* outcome_name(uint8_t o)
{
    switch (HeadlessOutcome(o)) {
    case HeadlessOutcome::playing:
        return "still playing";
    case HeadlessOutcome::won:
        return "won";
    case HeadlessOutcome::lost:
        return "lost";
    }
    return "?";
}

}  // namespace

// 0 for a level outside the table. Otherwise, the flags and then each cell's fields are fed in a
// fixed order, little-endian, so the result does not depend on layout. Changing that order or the
// fields changes every checksum and makes every recorded replay unplayable.
uint32_t replay_level_checksum(unsigned area, unsigned level)
{
    if (area >= LEVEL_AREAS || level >= LEVEL_LEVELS)
        return 0;
    const level_def& def = level_table[area][level];
    uint32_t crc = crc32(&def.flags, sizeof def.flags, 0);
    // Field by field: the records have padding and an owner pointer.
    for (const brick_def& d : def.cells) {
        uint8_t bytes[] = {d.col, d.row, uint8_t(d.rgba), uint8_t(d.rgba >> 8), uint8_t(d.rgba >> 16),
                           uint8_t(d.rgba >> 24), d.width, d.height, d.nhits, uint8_t(d.movie_id),
                           uint8_t(d.movie_id >> 8), d.special_id, d.special_k, d.shape,
                           uint8_t(d.breath_dur), uint8_t(d.breath_dur >> 8), uint8_t(d.breath_phase),
                           uint8_t(d.breath_phase >> 8), uint8_t(d.breath_x), uint8_t(d.breath_x >> 8),
                           uint8_t(d.breath_y), uint8_t(d.breath_y >> 8)};
        crc = crc32(bytes, sizeof bytes, crc);
    }
    return crc;
}

std::vector<uint8_t> replay_encode(const Replay& r)
{
    Writer w;
    for (char c : REPLAY_MAGIC)
        w.u8(uint8_t(c));
    w.u16(REPLAY_FORMAT);
    // Cut to REPLAY_BUILD_MAX so the decoder's length limit accepts what is written here.
    std::string build = r.build.substr(0, REPLAY_BUILD_MAX);
    w.u16(uint16_t(build.size()));
    for (char c : build)
        w.u8(uint8_t(c));
    w.u8(r.area);
    w.u8(r.level);
    w.u32(r.seed);
    w.u8(r.lives);
    w.u32(r.level_checksum);
    w.u32(uint32_t(r.steps.size()));
    // Each move is stored relative to the previous bat x, starting where the decoder starts.
    int64_t x = REPLAY_X_START;
    uint64_t still = 0;
    // A run of n still steps is written as n - 1, so 1 to 32 steps fit one byte: 5 steps give (4
    // << 2) | 0 = 16.
    auto flush = [&] {
        if (still > 0)
            w.varint(((still - 1) << 2) | TOKEN_STILL);
        still = 0;
    };
    for (const HeadlessInput& in : r.steps) {
        // Clamped into 0..800 so the decoder's range check accepts it; a click always writes its
        // own token, even with a move of 0.
        int64_t nx = std::clamp<int64_t>(in.bat_x, 0, REPLAY_X_MAX);
        if (nx == x && !in.click) {
            ++still;
            continue;
        }
        flush();
        // For example, 300 → 305 gives zigzag 10, so (10 << 2) | 1 = 41; a click with a move of -3
        // gives (5 << 2) | 2 = 22.
        w.varint((zigzag(nx - x) << 2) | (in.click ? TOKEN_CLICK : TOKEN_MOVE));
        x = nx;
    }
    // Writes the still run that ends the game, if any.
    flush();
    w.u8(r.outcome);
    w.u32(r.score);
    w.u64(r.digest);
    w.u32(r.faults);
    return w.out;
}

bool replay_decode(std::span<const uint8_t> data, Replay* out, std::string* error)
{
    auto fail = [error](const std::string& why) {
        *error = "not a replay we can read: " + why;
        return false;
    };
    if (data.size() > FILE_MAX)
        return fail("the file is far too large");
    if (data.size() < HEADER_FIXED + FOOTER)
        return fail("the file is too short");
    Reader rd{data};
    const uint8_t* p = data.data();
    // Cannot fail: the length check above already guarantees the magic, format and name length;
    // neither can the next two reads.
    rd.take(sizeof REPLAY_MAGIC, &p);
    if (std::memcmp(p, REPLAY_MAGIC, sizeof REPLAY_MAGIC) != 0)
        return fail("it does not begin with TVREPLAY");
    Replay r;
    uint16_t format = 0, build_len = 0;
    rd.number(&format);
    if (format != REPLAY_FORMAT)
        return fail("format " + std::to_string(format) + ", this build reads format " +
                    std::to_string(REPLAY_FORMAT));
    rd.number(&build_len);
    // Fails both when the name is longer than allowed and when the data holds fewer bytes than it
    // claims.
    if (build_len > REPLAY_BUILD_MAX || !rd.take(build_len, &p))
        return fail("the build's name is too long");
    r.build.assign(reinterpret_cast<const char*>(p), build_len);
    for (char c : r.build)
        if (c < 0x20 || c > 0x7E)
            return fail("the build's name is not text");
    uint32_t steps = 0;
    if (!rd.number(&r.area) || !rd.number(&r.level) || !rd.number(&r.seed) || !rd.number(&r.lives) ||
        !rd.number(&r.level_checksum) || !rd.number(&steps))
        return fail("the header is cut short");
    // These range checks let replay_playable index level_table with the decoded values.
    if (r.area >= LEVEL_AREAS || r.level >= LEVEL_LEVELS)
        return fail("no level " + std::to_string(r.area) + "-" + std::to_string(r.level));
    if (r.lives > GAME_LIVES_MAX)
        return fail("more than " + std::to_string(GAME_LIVES_MAX) + " lives");
    if (steps > REPLAY_STEPS_MAX)
        return fail("more steps than twelve hours hold");
    // Every step takes at least a bit of a byte; a count the data cannot
    // hold is refused before anything is reserved for it.
    if (steps > 0 && data.size() - rd.at < FOOTER + 1)
        return fail("the inputs are missing");
    // The reservation is capped by both the step limit and the bytes left, so a false count cannot
    // force a large allocation.
    r.steps.reserve(std::min<size_t>(steps, (data.size() - rd.at) * 64));
    int64_t x = REPLAY_X_START;
    while (r.steps.size() < steps) {
        uint64_t v = 0;
        if (!rd.varint(&v))
            return fail("the inputs are cut short after step " + std::to_string(r.steps.size()));
        uint64_t kind = v & 3, arg = v >> 2;
        switch (kind) {
        case TOKEN_STILL:
            // The run's arg + 1 steps must fit in those still owed: with 10 steps and 7 decoded,
            // arg 3 means 4 steps and is refused.
            if (arg >= steps - r.steps.size())
                return fail("a run of steps goes past the end");
            r.steps.insert(r.steps.end(), size_t(arg) + 1, HeadlessInput{int16_t(x), 0});
            break;
        case TOKEN_MOVE:
        case TOKEN_CLICK: {
            int64_t d = unzigzag(arg);
            // d is bounded before x + d is formed, so a huge decoded value cannot overflow the
            // sum.
            if (d < -REPLAY_X_MAX || d > REPLAY_X_MAX || x + d < 0 || x + d > REPLAY_X_MAX)
                return fail("the bat leaves the screen at step " + std::to_string(r.steps.size()));
            x += d;
            r.steps.push_back({int16_t(x), uint8_t(kind == TOKEN_CLICK)});
            break;
        }
        default:
            return fail("an unknown input at step " + std::to_string(r.steps.size()));
        }
    }
    if (!rd.number(&r.outcome) || !rd.number(&r.score) || !rd.number(&r.digest) || !rd.number(&r.faults))
        return fail("the ending is cut short");
    if (r.outcome > uint8_t(HeadlessOutcome::lost))
        return fail("an unknown outcome");
    // Trailing bytes are refused, so a file is exactly one replay.
    if (rd.at != data.size())
        return fail("there is more data after the end");
    *out = std::move(r);
    return true;
}

bool replay_write(const std::string& path, const Replay& replay, std::string* error)
{
    std::vector<uint8_t> bytes = replay_encode(replay);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    // The unique_ptr closes the file on these failure paths.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Closed by hand so an error from the final flush is reported; the deleter would discard
    // fclose's result.
    if (std::fclose(f.release()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool replay_read(const std::string& path, Replay* replay, std::string* error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    // Reads in 64 KiB chunks and stops as soon as FILE_MAX is passed, so an oversized file is
    // never read in full.
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
        if (bytes.size() > FILE_MAX) {
            *error = path + ": not a replay we can read: the file is far too large";
            return false;
        }
    }
    // replay_decode's message gets the path put in front of it.
    if (!replay_decode(bytes, replay, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool replay_playable(const Replay& replay, std::string* error)
{
    if (replay.build != tobo_build_id()) {
        *error = "This replay was recorded by build \"" + replay.build + "\" and this is build \"" +
                 tobo_build_id() + "\": a replay plays back only on the build that recorded it.";
        return false;
    }
    if (!(level_table[replay.area][replay.level].flags & LEVEL_LOADED)) {
        *error = "This replay plays level " + std::to_string(replay.area) + "-" + std::to_string(replay.level) +
                 ", which this archive does not have.";
        return false;
    }
    if (replay_level_checksum(replay.area, replay.level) != replay.level_checksum) {
        *error = "Level " + std::to_string(replay.area) + "-" + std::to_string(replay.level) +
                 " has changed since this replay was recorded.";
        return false;
    }
    return true;
}

Replay replay_start(unsigned area, unsigned level, uint32_t seed, unsigned lives)
{
    Replay r;
    r.build = tobo_build_id();
    r.area = uint8_t(area);
    r.level = uint8_t(level);
    r.seed = seed;
    // Lives above GAME_LIVES_MAX are capped so the file passes replay_decode's check.
    r.lives = uint8_t(std::min(lives, unsigned(GAME_LIVES_MAX)));
    r.level_checksum = replay_level_checksum(area, level);
    return r;
}

void replay_finish(Replay* r)
{
    // The same four values replay_play computes after playback, so the two can be compared.
    r->outcome = uint8_t(headless_outcome());
    r->score = game.score;
    r->digest = headless_state_digest();
    r->faults = uint32_t(headless_watch().faults.size());
}

bool replay_play(const Replay& replay, ReplayResult* result, std::string* error)
{
    if (!replay_playable(replay, error))
        return false;
    headless_level_begin(replay.area, replay.level, replay.seed, replay.lives);
    for (const HeadlessInput& in : replay.steps)
        headless_step(in);
    ReplayResult r;
    r.outcome = headless_outcome();
    r.score = game.score;
    r.digest = headless_state_digest();
    r.faults = uint32_t(headless_watch().faults.size());
    std::string diff;
    // Each mismatch adds "name value (recorded value); "; if only the score differs, the text is
    // "score 120 (recorded 150)".
    if (uint8_t(r.outcome) != replay.outcome)
        diff += std::string("outcome ") + outcome_name(uint8_t(r.outcome)) + " (recorded " +
                outcome_name(replay.outcome) + "); ";
    if (r.score != replay.score)
        diff += "score " + std::to_string(r.score) + " (recorded " + std::to_string(replay.score) + "); ";
    if (r.digest != replay.digest)
        diff += "field " + hex64(r.digest) + " (recorded " + hex64(replay.digest) + "); ";
    if (r.faults != replay.faults)
        diff += "faults " + std::to_string(r.faults) + " (recorded " + std::to_string(replay.faults) + "); ";
    r.same = diff.empty();
    // Drops the trailing "; " from the last piece.
    if (!r.same)
        diff.resize(diff.size() - 2);
    r.difference = diff;
    *result = r;
    return true;
}
