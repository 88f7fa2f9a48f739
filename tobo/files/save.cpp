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
// Until the files are read at start-up the records hold nothing of the
// player's, so nothing is written or deleted: a quit during the splash keeps
// the saved game.
struct CareerFileState {
    career_record written;
    bool loaded = false;  // game_load_all has run (or a test reset the files)
};
CareerFileState career_file;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Little-endian cursors over a fixed buffer.  Both have the same calls, so
// one list of fields (save_fields, career_fields) drives writing and
// reading alike and the two can never drift apart; the layouts keep every
// field at its offset in the file.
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
    void pad(size_t n)
    {
        std::memset(at, 0, n);
        at += n;
    }
};

struct ByteReader {
    const uint8_t* at;
    void u8(uint8_t& v) { v = *at++; }
    void u16(uint16_t& v)
    {
        uint8_t lo, hi;
        u8(lo);
        u8(hi);
        v = uint16_t(lo | hi << 8);
    }
    void u32(uint32_t& v)
    {
        uint16_t lo, hi;
        u16(lo);
        u16(hi);
        v = lo | uint32_t(hi) << 16;
    }
    void i32(int32_t& v)
    {
        uint32_t u;
        u32(u);
        v = int32_t(u);
    }
    void f32(float& v)
    {
        uint32_t u;
        u32(u);
        v = std::bit_cast<float>(u);
    }
    void pad(size_t n) { at += n; }
};

// One brick cell.  The movie and the geom are run-time objects: written as
// zero, never read (a decoded record starts without them).  The column and
// row read here are overwritten by the load fix-up.
template <class Io, class Brick>
void brick_fields(Io& io, Brick& b)
{
    io.u32(b.kind);
    io.u8(b.hits);
    for (auto& x : b.reserved_hits)
        io.u8(x);
    io.u32(b.flags);
    io.pad(8);
    io.i32(b.col);
    io.i32(b.row);
    for (auto& x : b.reserved)
        io.u32(x);
    io.f32(b.nudge_x);
    io.f32(b.nudge_y);
    io.u32(b.nudge_start_ms);
    io.u32(b.appear_ms);
}

// The save after its magic and version, to the end of the file.
template <class Io, class Game>
void save_fields(Io& io, Game& g)
{
    io.u32(g.game_running);
    io.u32(g.ball_in_play);
    io.u32(g.score);
    io.u32(g.game_time_ms);
    io.u32(g.score_posted);
    io.u32(g.catch_on);
    io.u8(g.bat_size);
    io.u8(g.lives);
    io.pad(2);
    io.u32(g.laser_level);
    io.u8(g.area);
    io.u8(g.level);
    io.pad(2);
    for (auto& b : g.bricks)
        brick_fields(io, b);
    io.u32(g.gems_total);
    io.u32(g.bricks_total);
    io.u32(g.level_time_ms);
    io.u8(g.animals_rescued);
    io.u8(g.animal_first);
    io.u8(g.animal_second);
    io.pad(1);
    io.u32(g.treasure_caught);
    io.u8(g.treasure_id);
    io.pad(1);
    for (auto& n : g.gems_caught)
        io.u16(n);
    for (auto& n : g.gems_dropped)
        io.u16(n);
    io.u16(g.specials_caught);
    io.u16(g.bricks_broken);
    io.pad(2);
    io.u32(g.shields_on);
    io.u32(g.lightning_sent);
    io.u32(g.last_brick_hit_ms);
}

// The career's flags after its magic and version (reserved bytes follow).
template <class Io, class Career>
void career_fields(Io& io, Career& c)
{
    for (auto& f : c.area_unlocked)
        io.u32(f);
    for (auto& f : c.animal_rescued)
        io.u32(f);
    for (auto& f : c.treasure_found)
        io.u32(f);
}

// Reads the magic and version at the reader's place; true when they are these.
bool header_matches(ByteReader& r, uint32_t magic, uint32_t version)
{
    uint32_t m, v;
    r.u32(m);
    r.u32(v);
    return m == magic && v == version;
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

// Writes through `write` with the file's hidden attribute cleared for the
// write; a failure ends the program with `message`.
void write_or_die(const char* name, int (*write)(const char*), const char* message)
{
    char* path = tobo_user_file(name);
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
    save_fields(w, g);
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
    if (!header_matches(r, GAME_STATE_MAGIC, GAME_STATE_VERSION))
        return false;
    save_fields(r, *g);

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
    career_fields(w, c);
    w.pad(size_t(out.data() + out.size() - w.at));
}

bool career_decode(std::span<const uint8_t> bytes, career_record* c)
{
    *c = career_record{};
    if (bytes.size() < CAREER_FILE_SIZE)
        return false;
    ByteReader r{bytes.data()};
    if (!header_matches(r, CAREER_MAGIC, CAREER_VERSION))
        return false;
    career_fields(r, *c);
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

char* save_path() { return tobo_user_file(SAVE_FILE); }
char* career_path() { return tobo_user_file(CAREER_FILE); }

int game_load_all()
{
    // Read once at start-up: what a crash left of an earlier write goes now.
    char* path = save_path();
    file_write_atomic_leftovers_remove(path);
    int saved = game_state_read(path);
    pool_free(path);
    path = career_path();
    file_write_atomic_leftovers_remove(path);
    career_read(path);
    pool_free(path);
    career_file.loaded = true;
    return saved;
}

void game_save_all()
{
    prefs_save();
    if (!career_file.loaded)
        return;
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
    career_file.loaded = true;
}

void save_files_unread() { career_file.loaded = false; }
