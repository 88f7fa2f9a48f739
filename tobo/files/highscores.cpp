#include "files/highscores.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform.h"
#include "pool.h"
#include "text.h"
#include "tobo.h"

dyn_array high_scores;

namespace {

constexpr int DEFAULT_COUNT = 4;
// Entries read from the file at a time.
constexpr size_t READ_CHUNK = 256;
// Not sorted on purpose: the table of a first run shows 320 before 330.
constexpr int32_t DEFAULT_SCORES[DEFAULT_COUNT] = {420, 320, 330, 101};
constexpr const char* DEFAULT_NAMES[DEFAULT_COUNT] = {"Piet", "Ivo", "Rudolfo", "Enzo"};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

uint32_t read_u32_le(const unsigned char* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void write_u32_le(unsigned char* b, uint32_t v)
{
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}

// An entry from its 40 file bytes.  The name is always terminated and the
// bytes after its terminator cleared, whatever the file held.
HighScore entry_from_bytes(const unsigned char* b)
{
    HighScore e;
    e.score = static_cast<int32_t>(read_u32_le(b));
    e.reserved = 0;
    size_t n = strnlen(reinterpret_cast<const char*>(b + 8), HIGH_SCORE_NAME_SIZE - 1);
    std::memcpy(e.name, b + 8, n);
    return e;
}

void entry_to_bytes(const HighScore& e, unsigned char* b)
{
    write_u32_le(b, static_cast<uint32_t>(e.score));
    write_u32_le(b + 4, 0);
    std::memset(b + 8, 0, HIGH_SCORE_NAME_SIZE);
    std::memcpy(b + 8, e.name, strnlen(e.name, HIGH_SCORE_NAME_SIZE - 1));
}

void build_defaults()
{
    int order[DEFAULT_COUNT] = {0, 1, 2, 3};
    shuffle_ints(order, DEFAULT_COUNT);
    for (int i = 0; i < DEFAULT_COUNT; ++i)
        high_score_insert(static_cast<uint32_t>(i), DEFAULT_SCORES[i], DEFAULT_NAMES[order[i]]);
}

}  // namespace

char* high_scores_path() { return tobo_user_file(HIGH_SCORE_FILE); }

void high_scores_read_stream(FILE* f)
{
    dyn_array_reset(&high_scores);
    unsigned char buf[sizeof(HighScore) * READ_CHUNK];
    if (!f || std::fread(buf, 1, 4, f) != 4)
        return;
    // The count is believed only as far as the file and the limit go, so
    // that a damaged count costs no more memory than the file holds.  The
    // storage grows by doubling (taken once when the file's size is known),
    // so reading takes time linear in the entries.
    uint64_t count = std::min<uint64_t>(read_u32_le(buf), HIGH_SCORE_MAX_ENTRIES);
    struct stat st {};
    bool sized = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4;
    if (sized)
        count = std::min<uint64_t>(count, static_cast<uint64_t>(st.st_size - 4) / sizeof(HighScore));
    if (count == 0)
        return;
    dyn_array_reserve_rec(&high_scores, static_cast<uint32_t>(sized ? count : std::min<uint64_t>(count, READ_CHUNK)),
                          sizeof(HighScore));
    // A file that ends early keeps its whole entries.
    for (uint64_t done = 0; done < count;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, READ_CHUNK));
        size_t got = std::fread(buf, sizeof(HighScore), want, f);
        uint64_t needed = high_scores.count + got;
        if (needed > high_scores.capacity)
            dyn_array_reserve_rec(&high_scores,
                                  static_cast<uint32_t>(std::min<uint64_t>(
                                      std::max<uint64_t>(needed, uint64_t{high_scores.capacity} * 2), count)),
                                  sizeof(HighScore));
        for (size_t i = 0; i < got; ++i) {
            HighScore e = entry_from_bytes(buf + i * sizeof(HighScore));
            dyn_array_push_rec(&high_scores, &e, sizeof e);
        }
        done += got;
        if (got < want)
            break;
    }
}

void high_scores_read(const char* path)
{
    FilePtr f(path ? std::fopen(path, "rb") : nullptr);
    high_scores_read_stream(f.get());
}

void high_scores_load()
{
    char* path = high_scores_path();
    // Read once at start-up: what a crash left of an earlier save goes now.
    file_write_atomic_leftovers_remove(path);
    high_scores_read(path);
    pool_free(path);
    if (high_scores.count == 0)
        build_defaults();
}

int high_scores_write(const char* path)
{
    auto write = [](FILE* f, void*) {
        unsigned char buf[sizeof(HighScore)];
        write_u32_le(buf, high_scores.count);
        bool ok = std::fwrite(buf, 1, 4, f) == 4;
        for (uint32_t i = 0; ok && i < high_scores.count; ++i) {
            entry_to_bytes(*high_score_at(i), buf);
            ok = std::fwrite(buf, 1, sizeof buf, f) == sizeof buf;
        }
        return ok;
    };
    return file_write_atomic(path, 0600, write, nullptr);
}

void high_scores_save()
{
    char* path = high_scores_path();
    make_parent_dirs(path);  // the folder may have been deleted meanwhile
    set_hidden(path, 0);
    high_scores_write(path);
    set_hidden(path, 1);
    pool_free(path);
}

uint32_t high_score_rank(int32_t score)
{
    uint32_t shown = high_scores.count < HIGH_SCORE_ROWS ? high_scores.count : HIGH_SCORE_ROWS;
    for (uint32_t i = 0; i < shown; ++i)
        if (high_score_at(i)->score <= score)
            return i;
    return shown;
}

void high_score_insert(uint32_t index, int32_t score, const char* name)
{
    HighScore e;
    e.score = score;
    if (name)
        std::memcpy(e.name, name, strnlen(name, HIGH_SCORE_NAME_SIZE - 1));
    dyn_array_insert_rec(&high_scores, &e, index, sizeof e);
}

void high_scores_reset() { dyn_array_clear(&high_scores); }
