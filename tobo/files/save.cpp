#include "files/save.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kvx_game_methods.h"
#include "platform.h"
#include "pool.h"

#include "files/prefs.h"
#include "tobo.h"

career_record career;

namespace {

// The file-format ranges of a save that the game can play on.  Anything
// beyond them would index past the level table, the bat forms, the laser
// table or the collections.
constexpr uint8_t BAT_FORMS = 3;
constexpr uint32_t LASER_LEVELS = 3;

// What was last read from or written to the career file; a missing file
// counts as a fresh career, so a first run that achieved nothing writes none.
struct CareerFileState {
    career_record written;
};
CareerFileState career_file;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Little-endian cursors over a fixed buffer.  The layouts below keep every
// field at its offset in the file; the encoders end exactly at the end.
struct ByteWriter {
    uint8_t* at;
    void u8(uint8_t v) { *at++ = v; }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void zero(size_t n)
    {
        std::memset(at, 0, n);
        at += n;
    }
};

struct ByteReader {
    const uint8_t* at;
    uint8_t u8() { return *at++; }
    uint16_t u16()
    {
        uint16_t lo = u8();
        return uint16_t(lo | uint16_t(u8()) << 8);
    }
    uint32_t u32()
    {
        uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    void skip(size_t n) { at += n; }
};

void brick_encode(const brick& b, ByteWriter& w)
{
    w.u32(b.kind);
    w.u8(b.hits);
    for (uint8_t r : b.reserved_hits)
        w.u8(r);
    w.u32(b.flags);
    w.zero(8);  // the movie and the geom: run-time objects
    w.i32(b.col);
    w.i32(b.row);
    for (uint32_t r : b.reserved)
        w.u32(r);
    w.f32(b.nudge_x);
    w.f32(b.nudge_y);
    w.u32(b.nudge_start_ms);
    w.u32(b.appear_ms);
}

// The cell's column and row are not read: the load fix-up sets them from
// the cell's place in the grid.
void brick_decode(brick& b, ByteReader& r)
{
    b.kind = r.u32();
    b.hits = r.u8();
    for (uint8_t& x : b.reserved_hits)
        x = r.u8();
    b.flags = r.u32();
    r.skip(8);
    b.movie = nullptr;
    b.geom = nullptr;
    r.skip(8);
    for (uint32_t& x : b.reserved)
        x = r.u32();
    b.nudge_x = r.f32();
    b.nudge_y = r.f32();
    b.nudge_start_ms = r.u32();
    b.appear_ms = r.u32();
}

// Every cell's column and row from its place in the grid.
void cells_place(game_state* g)
{
    for (int col = 0; col < LEVEL_COLS; ++col)
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            brick& b = g->bricks[level_cell_index(col, row)];
            b.col = col;
            b.row = row;
        }
}

// Every field the game uses as an index or a count within its range.
bool game_state_in_range(const game_state& g)
{
    return g.area < LEVEL_AREAS && g.level < LEVEL_LEVELS && g.bat_size < BAT_FORMS &&
           g.laser_level < LASER_LEVELS && g.animal_first < CAREER_ANIMALS && g.animal_second < CAREER_ANIMALS &&
           g.treasure_id < CAREER_TREASURES && g.lives <= GAME_LIVES_MAX;
}

// Reads exactly `want` bytes of path into buf; false when the file is
// missing or shorter.
bool read_exact(const char* path, uint8_t* buf, size_t want)
{
    FilePtr f(path ? std::fopen(path, "rb") : nullptr);
    return f && std::fread(buf, 1, want, f.get()) == want;
}

int write_bytes(const char* path, std::span<const uint8_t> bytes)
{
    auto write = [](FILE* f, void* ctx) {
        auto* b = static_cast<std::span<const uint8_t>*>(ctx);
        return std::fwrite(b->data(), 1, b->size(), f) == b->size();
    };
    return file_write_atomic(path, 0600, write, &bytes);
}

char* file_path(const char* name)
{
    char* dir = app_data_dir(tobo_identity.user_folder);
    char* path = path_join(dir, name);
    pool_free(dir);
    return path;
}

// Writes through `write` with the file's hidden attribute cleared for the
// write; a failure ends the program with `message`.
void write_or_die(const char* name, int (*write)(const char*), const char* message)
{
    char* path = file_path(name);
    set_hidden(path, 0);
    bool ok = write(path) == 1;
    set_hidden(path, 1);
    pool_free(path);
    if (!ok)
        FATAL("%s", message);
}

}  // namespace

// Codec ------------------------------------------------------------------------

void game_state_encode(const game_state& g, std::span<uint8_t, GAME_STATE_FILE_SIZE> out)
{
    ByteWriter w{out.data()};
    w.u32(GAME_STATE_MAGIC);
    w.u32(GAME_STATE_VERSION);
    w.u32(g.game_running);
    w.u32(g.ball_in_play);
    w.u32(g.score);
    w.u32(g.game_time_ms);
    w.u32(g.score_posted);
    w.u32(g.catch_on);
    w.u8(g.bat_size);
    w.u8(g.lives);
    w.zero(2);
    w.u32(g.laser_level);
    w.u8(g.area);
    w.u8(g.level);
    w.zero(2);
    for (const brick& b : g.bricks)
        brick_encode(b, w);
    w.u32(g.gems_total);
    w.u32(g.bricks_total);
    w.u32(g.level_time_ms);
    w.u8(g.animals_rescued);
    w.u8(g.animal_first);
    w.u8(g.animal_second);
    w.zero(1);
    w.u32(g.treasure_caught);
    w.u8(g.treasure_id);
    w.zero(1);
    for (uint16_t n : g.gems_caught)
        w.u16(n);
    for (uint16_t n : g.gems_dropped)
        w.u16(n);
    w.u16(g.specials_caught);
    w.u16(g.bricks_broken);
    w.zero(2);
    w.u32(g.shields_on);
    w.u32(g.lightning_sent);
    w.u32(g.last_brick_hit_ms);
}

bool game_state_decode(std::span<const uint8_t> bytes, game_state* g)
{
    // A fresh record is the answer for every refused file and the frame
    // that a valid one fills.
    *g = game_state{};
    cells_place(g);
    if (bytes.size() < GAME_STATE_FILE_SIZE)
        return false;
    ByteReader r{bytes.data()};
    if (r.u32() != GAME_STATE_MAGIC || r.u32() != GAME_STATE_VERSION)
        return false;
    g->game_running = r.u32();
    g->ball_in_play = r.u32();
    g->score = r.u32();
    g->game_time_ms = r.u32();
    g->score_posted = r.u32();
    g->catch_on = r.u32();
    g->bat_size = r.u8();
    g->lives = r.u8();
    r.skip(2);
    g->laser_level = r.u32();
    g->area = r.u8();
    g->level = r.u8();
    r.skip(2);
    for (brick& b : g->bricks)
        brick_decode(b, r);
    g->gems_total = r.u32();
    g->bricks_total = r.u32();
    g->level_time_ms = r.u32();
    g->animals_rescued = r.u8();
    g->animal_first = r.u8();
    g->animal_second = r.u8();
    r.skip(1);
    g->treasure_caught = r.u32();
    g->treasure_id = r.u8();
    r.skip(1);
    for (uint16_t& n : g->gems_caught)
        n = r.u16();
    for (uint16_t& n : g->gems_dropped)
        n = r.u16();
    g->specials_caught = r.u16();
    g->bricks_broken = r.u16();
    r.skip(2);
    g->shields_on = r.u32();
    g->lightning_sent = r.u32();
    g->last_brick_hit_ms = r.u32();

    // Load fix-up: no ball is live in a loaded game, and every cell sits at
    // its place in the grid whatever the file said.
    g->ball_in_play = 0;
    cells_place(g);
    // A damaged save, and a save of a finished game, are no save.
    if (!game_state_in_range(*g) || !g->game_running) {
        *g = game_state{};
        cells_place(g);
        return false;
    }
    return true;
}

void career_encode(const career_record& c, std::span<uint8_t, CAREER_FILE_SIZE> out)
{
    ByteWriter w{out.data()};
    w.u32(CAREER_MAGIC);
    w.u32(CAREER_VERSION);
    for (uint32_t f : c.area_unlocked)
        w.u32(f);
    for (uint32_t f : c.animal_rescued)
        w.u32(f);
    for (uint32_t f : c.treasure_found)
        w.u32(f);
    w.zero(size_t(out.data() + out.size() - w.at));
}

bool career_decode(std::span<const uint8_t> bytes, career_record* c)
{
    *c = career_record{};
    if (bytes.size() < CAREER_FILE_SIZE)
        return false;
    ByteReader r{bytes.data()};
    if (r.u32() != CAREER_MAGIC || r.u32() != CAREER_VERSION)
        return false;
    for (uint32_t& f : c->area_unlocked)
        f = r.u32();
    for (uint32_t& f : c->animal_rescued)
        f = r.u32();
    for (uint32_t& f : c->treasure_found)
        f = r.u32();
    return true;
}

// Files --------------------------------------------------------------------------

int game_state_read(const char* path)
{
    static std::array<uint8_t, GAME_STATE_FILE_SIZE> buf;
    bool whole = read_exact(path, buf.data(), buf.size());
    return game_state_decode(whole ? std::span<const uint8_t>(buf) : std::span<const uint8_t>(), &game) ? 1 : 0;
}

int game_state_write(const char* path)
{
    static std::array<uint8_t, GAME_STATE_FILE_SIZE> buf;
    game_state_encode(game, buf);
    return write_bytes(path, buf);
}

int career_read(const char* path)
{
    std::array<uint8_t, CAREER_FILE_SIZE> buf{};
    bool whole = read_exact(path, buf.data(), buf.size());
    bool valid = career_decode(whole ? std::span<const uint8_t>(buf) : std::span<const uint8_t>(), &career);
    career_file.written = career;
    return valid ? 1 : 0;
}

int career_write(const char* path)
{
    career.magic = CAREER_MAGIC;
    career.version = CAREER_VERSION;
    std::array<uint8_t, CAREER_FILE_SIZE> buf{};
    career_encode(career, buf);
    if (write_bytes(path, buf) != 1)
        return 0;
    career_file.written = career;
    return 1;
}

bool career_changed()
{
    std::array<uint8_t, CAREER_FILE_SIZE> now{}, then{};
    career_encode(career, now);
    career_encode(career_file.written, then);
    return now != then;
}

char* save_path() { return file_path(SAVE_FILE); }
char* career_path() { return file_path(CAREER_FILE); }

int game_load_all()
{
    // Read once at start-up: what a crash left of an earlier write goes now.
    char* path = save_path();
    file_write_atomic_leftovers_remove(path);
    game_state_read(path);
    pool_free(path);
    path = career_path();
    file_write_atomic_leftovers_remove(path);
    int valid = career_read(path);
    pool_free(path);
    return valid;
}

void game_save_all()
{
    prefs_save();
    if (!game.game_running) {
        save_delete();
        career_save_if_changed();
        return;
    }
    write_or_die(SAVE_FILE, game_state_write, "Could not write to save file.");
    write_or_die(CAREER_FILE, career_write, "Could not write to career file.");
}

void career_save_if_changed()
{
    if (career_changed())
        write_or_die(CAREER_FILE, career_write, "Could not write to career file.");
}

void save_delete()
{
    char* path = save_path();
    file_delete(path);
    pool_free(path);
}

void save_files_reset()
{
    career = career_record{};
    career_file = CareerFileState{};
}
