/*
 * Reads and writes a flat archive made of a big-endian 32-bit header padded to WAD_ALIGN, then,
 * for each entry, a 12-byte big-endian head (reserved, data size, name length), the terminated
 * name, padding, the data and padding again. wad_open scans those heads once into an index of
 * WadEntry records that the Wad owns, and flags where the file stops forming whole entries.
 * wad_find or wad_seek_entry then moves the single shared FILE to an entry's data, and wad_read,
 * wad_entry_stream or wad_entry_memstream read from there. Because all entries share that one file
 * position, reading one entry moves it for every other; entry streams seek relative to their own
 * data, but wad_read does not. wad_write lays out the same format, and wad_select filters the
 * index by a PCRE2 pattern.
 */
#include "wad.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <SDL.h>
#include <pcre2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dyn_array.h"
#include "fatal.h"
#include "platform.h"
#include "pool.h"

Wad* the_wad = nullptr;

namespace {

constexpr uint32_t ENTRY_HEAD_SIZE = 12;  // reserved, size, name_len
// Number of slots a wad_select result grows by each time it fills.
constexpr uint32_t SELECT_GROW = 32;

// Rounds up to the next multiple of WAD_ALIGN; a position already on a boundary comes back
// unchanged.
uint64_t align8(uint64_t pos) { return (pos + WAD_ALIGN - 1) / WAD_ALIGN * WAD_ALIGN; }

// Header and index words are stored big-endian whatever the host's byte order.
uint32_t read_be32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void put_be32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Size of the file in bytes, or -1 when it cannot be measured; the position
// is left at the start.
int64_t file_size(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return -1;
    return end;
}

void wad_append(Wad* wad, WadEntry* e)
{
    // The index grows by WAD_INDEX_GROW slots at a time; the old pointer block is released once
    // pool_grow has returned the larger one.
    if (wad->count >= wad->capacity) {
        uint32_t cap = wad->capacity + WAD_INDEX_GROW;
        auto** grown = static_cast<WadEntry**>(pool_grow(wad->entries, cap, sizeof(WadEntry*)));
        pool_free(wad->entries);
        wad->entries = grown;
        wad->capacity = cap;
    }
    wad->entries[wad->count++] = e;
}

// Entry streams -------------------------------------------------------------
// The stream keeps only the entry; the file position is the shared file's.

WadEntry* stream_entry(SDL_RWops* rw) { return static_cast<WadEntry*>(rw->hidden.unknown.data1); }

// Offsets seen by SDL are relative to the entry's first data byte: with data_pos 48 and size 100,
// RW_SEEK_END with offset -10 moves the file to 138 and returns 90.
int SDLCALL stream_seek(SDL_RWops* rw, int offset, int whence)
{
    WadEntry* e = stream_entry(rw);
    int64_t target;
    switch (whence) {
    case RW_SEEK_SET:
        target = int64_t{e->data_pos} + offset;
        break;
    case RW_SEEK_CUR:
        // RW_SEEK_CUR starts from the shared file's position, so it only makes sense when no other
        // entry has moved the file since this stream did.
        target = std::ftell(e->file) + int64_t{offset};
        break;
    case RW_SEEK_END:
        target = int64_t{e->data_pos} + e->size + offset;
        break;
    default:
        SDL_SetError("Unknown value for 'whence'");
        return -1;
    }
    // A position before the entry would let reads return the bytes of
    // whatever precedes it in the archive.
    if (target < int64_t{e->data_pos}) {
        SDL_SetError("Seek before the start of a wad entry");
        return -1;
    }
    // A zero RW_SEEK_CUR is a position query and leaves the file alone; a seek past the entry's
    // end succeeds, and stream_read then finds nothing remaining and returns 0.
    if (!(whence == RW_SEEK_CUR && offset == 0) && std::fseek(e->file, static_cast<long>(target), SEEK_SET) != 0) {
        SDL_SetError("Seek failed in wad entry \"%s\"", e->name);
        return -1;
    }
    return static_cast<int>(std::ftell(e->file) - int64_t{e->data_pos});
}

int SDLCALL stream_read(SDL_RWops* rw, void* ptr, int size, int maxnum)
{
    WadEntry* e = stream_entry(rw);
    if (size <= 0 || maxnum <= 0)
        return 0;
    // Only whole objects are read from the bytes left in the entry: with 10 left, size 4 and
    // maxnum 5, two objects (8 bytes) are read; fewer than one object left returns 0.
    int64_t remaining = int64_t{e->data_pos} + e->size - std::ftell(e->file);
    if (remaining < size)
        return 0;
    int64_t n = remaining / size;
    if (n > maxnum)
        n = maxnum;
    return static_cast<int>(std::fread(ptr, static_cast<size_t>(size), static_cast<size_t>(n), e->file));
}

int SDLCALL stream_write(SDL_RWops*, const void*, int, int)
{
    SDL_SetError("Wad entry streams are read-only");
    return -1;
}

// The archive file and the entry stay; only the stream record goes.
int SDLCALL stream_close(SDL_RWops* rw)
{
    SDL_FreeRW(rw);
    return 0;
}

// A memory stream over no bytes, which SDL refuses to make.
int SDLCALL empty_seek(SDL_RWops*, int offset, int whence)
{
    if (whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END) {
        SDL_SetError("Unknown value for 'whence'");
        return -1;
    }
    // Position 0 is the only one there is, so any positive offset fails and anything else reports
    // 0.
    return offset > 0 ? -1 : 0;
}
int SDLCALL empty_read(SDL_RWops*, void*, int, int) { return 0; }

// Used by wad_entry_memstream for an entry with no bytes; data1 is null and closing only frees the
// record.
SDL_RWops* empty_stream()
{
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->seek = empty_seek;
    rw->read = empty_read;
    rw->write = stream_write;
    rw->close = stream_close;
    rw->hidden.unknown.data1 = nullptr;
    return rw;
}

// Memory copies of entries: the stream keeps its copy in hidden.mem (base,
// here, stop) and owns it, so closing the stream releases the copy.  Reads
// and seeks behave as SDL's own memory streams do.
int SDLCALL copy_seek(SDL_RWops* rw, int offset, int whence)
{
    Uint8* base = rw->hidden.mem.base;
    Uint8* stop = rw->hidden.mem.stop;
    int64_t target;
    switch (whence) {
    case RW_SEEK_SET:
        target = offset;
        break;
    case RW_SEEK_CUR:
        target = (rw->hidden.mem.here - base) + int64_t{offset};
        break;
    case RW_SEEK_END:
        target = (stop - base) + int64_t{offset};
        break;
    default:
        SDL_SetError("Unknown value for 'whence'");
        return -1;
    }
    // Seeks never fail on range; they are clamped into the copy: with 100 bytes, RW_SEEK_END +5
    // lands at 100 and RW_SEEK_SET -3 lands at 0.
    target = std::clamp<int64_t>(target, 0, stop - base);
    rw->hidden.mem.here = base + target;
    return static_cast<int>(target);
}

int SDLCALL copy_read(SDL_RWops* rw, void* ptr, int size, int maxnum)
{
    if (size <= 0 || maxnum <= 0)
        return 0;
    // The product is taken in 64 bits so that size times maxnum cannot overflow int. The cursor
    // advances by every byte copied, even a trailing partial object: with 10 bytes left, size 4
    // and maxnum 3, 10 bytes are copied and 2 is returned.
    int64_t want = int64_t{size} * maxnum;
    int64_t n = std::min<int64_t>(want, rw->hidden.mem.stop - rw->hidden.mem.here);
    std::memcpy(ptr, rw->hidden.mem.here, static_cast<size_t>(n));
    rw->hidden.mem.here += n;
    return static_cast<int>(n / size);
}

int SDLCALL copy_close(SDL_RWops* rw)
{
    pool_free(rw->hidden.mem.base);
    SDL_FreeRW(rw);
    return 0;
}

// A zero-length write succeeds without calling fwrite.
bool write_all(FILE* out, const void* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, out) == n; }

bool write_padding(FILE* out, uint64_t& pos)
{
    static const unsigned char zeros[WAD_ALIGN] = {};
    // The gap to the next boundary is always smaller than WAD_ALIGN, so the zeros array always
    // covers it.
    uint64_t next = align8(pos);
    if (!write_all(out, zeros, static_cast<size_t>(next - pos)))
        return false;
    pos = next;
    return true;
}

}  // namespace

Wad* wad_open(FILE* file)
{
    if (!file)
        return nullptr;
    auto* wad = static_cast<Wad*>(pool_calloc(1, sizeof(Wad)));
    *wad = Wad{};
    wad->file = file;
    int64_t end = file_size(file);
    unsigned char head[ENTRY_HEAD_SIZE];
    // A file shorter than the header word, or one that cannot be measured (end -1), returns before
    // the header or any entry is read.
    if (end < 4 || std::fread(head, 1, 4, file) != 4)
        return wad;
    wad->header = read_be32(head);
    // Entries start at the first aligned position after the 4-byte header, as wad_write lays them
    // out.
    uint64_t pos = WAD_ALIGN;
    uint64_t indexed_to = pos;  // the end of the last whole entry
    // Every length is checked against the bytes that remain before it is
    // used, so a damaged index cannot make us allocate or read past the end.
    while (pos + ENTRY_HEAD_SIZE <= static_cast<uint64_t>(end)) {
        if (std::fseek(file, static_cast<long>(pos), SEEK_SET) != 0 ||
            std::fread(head, 1, ENTRY_HEAD_SIZE, file) != ENTRY_HEAD_SIZE)
            break;
        pos += ENTRY_HEAD_SIZE;
        uint32_t name_len = read_be32(head + 8);
        // name_len is compared with the bytes left after the head, so a huge field ends the scan
        // instead of allocating.
        if (name_len > static_cast<uint64_t>(end) - pos)
            break;
        // One byte more than the name field, so that an empty field still
        // yields a terminated (empty) name.
        auto* name = static_cast<char*>(pool_calloc(size_t{name_len} + 1, 1));
        if (name_len && std::fread(name, 1, name_len, file) != name_len) {
            pool_free(name);
            break;
        }
        // The field's last byte is forced to a terminator, so a name written without one loses its
        // final character rather than running on.
        if (name_len)
            name[name_len - 1] = '\0';
        pos = align8(pos + name_len);
        // data_pos has only 32 bits, so an entry whose data would start beyond that range ends the
        // scan.
        if (pos > UINT32_MAX) {
            pool_free(name);
            break;
        }
        auto* e = static_cast<WadEntry*>(pool_calloc(1, sizeof(WadEntry)));
        *e = WadEntry{};
        e->reserved = read_be32(head);
        e->size = read_be32(head + 4);
        e->name_len = name_len;
        e->name = name;
        e->data_pos = static_cast<uint32_t>(pos);
        wad_append(wad, e);
        // Such an entry is still indexed and reads of it come up short. pos now lies past the end,
        // so this can only be the last entry.
        if (pos + e->size > static_cast<uint64_t>(end)) {
            wad->damaged = true;  // its data runs past the end of the file
            wad->damaged_entry = wad->count - 1;
        }
        pos = align8(pos + e->size);
        indexed_to = pos;
    }
    // damaged_entry equal to count means one past the last entry: trailing bytes follow the index,
    // such as a partial head or a name field longer than the file.
    if (!wad->damaged && indexed_to < static_cast<uint64_t>(end)) {
        wad->damaged = true;  // bytes that form no whole entry
        wad->damaged_entry = wad->count;
    }
    // Clears the EOF or error state the scan may have left, so that later reads of entries are not
    // refused.
    std::clearerr(file);
    return wad;
}

void wad_close(Wad* wad)
{
    if (!wad)
        return;
    for (uint32_t i = 0; i < wad->count; ++i) {
        pool_free(wad->entries[i]->name);
        pool_free(wad->entries[i]);
    }
    pool_free(wad->entries);
    pool_free(wad);
}

// Exact-name linear scan where the first match wins, so later entries with the same name are
// reachable only through wad_select. A miss, including a null wad or name, sets errno to ENOENT.
WadEntry* wad_find(Wad* wad, const char* name)
{
    if (wad && name) {
        for (uint32_t i = 0; i < wad->count; ++i)
            if (!std::strcmp(wad->entries[i]->name, name))
                return wad_seek_entry(wad, wad->entries[i]);
    }
    errno = ENOENT;
    return nullptr;
}

WadEntry* wad_seek_entry(Wad* wad, WadEntry* entry)
{
    if (!wad || !entry)
        return nullptr;
    std::clearerr(wad->file);
    std::fseek(wad->file, static_cast<long>(entry->data_pos), SEEK_SET);
    // file and is_open are set on the shared record, so every handle to this entry uses the one
    // file position.
    entry->file = wad->file;
    entry->is_open = 1;
    return entry;
}

dyn_array* wad_select(Wad* wad, const char* pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // With options 0 the pattern is unanchored and matches anywhere in a name unless it anchors
    // itself; an invalid pattern is fatal rather than giving null.
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error,
                                   &offset, nullptr);
    if (!re) {
        PCRE2_UCHAR message[256] = {};
        if (pcre2_get_error_message(error, message, sizeof message) < 0)
            message[0] = 0;
        FATAL("pcre_compile failed for text \"%s\" at offset %d. error was: \"%s\"", pattern,
              static_cast<int>(offset), reinterpret_cast<const char*>(message));
    }
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(re, nullptr);
    dyn_array* found = dyn_array_new();
    found->grow_by = SELECT_GROW;
    // A null wad gives an empty array rather than null.
    for (uint32_t i = 0; wad && i < wad->count; ++i) {
        WadEntry* e = wad->entries[i];
        // Any non-negative return is a match; 0 only means the match data had too few slots for
        // the captures.
        if (pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(e->name), std::strlen(e->name), 0, 0, match, nullptr) >= 0)
            dyn_array_push(found, e);
    }
    pcre2_match_data_free(match);
    pcre2_code_free(re);
    return found;
}

uint32_t wad_read(WadEntry* entry, void* buffer, uint32_t n)
{
    if (!entry || !entry->file)
        return 0;
    // The cap is the entry's whole size counted from wherever the shared file stands, so it is
    // exact only straight after wad_find or wad_seek_entry.
    if (n > entry->size)
        n = entry->size;
    return static_cast<uint32_t>(std::fread(buffer, 1, n, entry->file));
}

SDL_RWops* wad_entry_stream(WadEntry* entry)
{
    if (!entry || !entry->file)
        return nullptr;
    // The stream does not seek on creation; it starts wherever the shared file stands, normally
    // the entry's first byte after wad_find.
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->seek = stream_seek;
    rw->read = stream_read;
    rw->write = stream_write;
    rw->close = stream_close;
    rw->type = WAD_STREAM_TYPE;
    rw->hidden.unknown.data1 = entry;
    return rw;
}

SDL_RWops* wad_entry_memstream(WadEntry* entry)
{
    if (!entry || !entry->file)
        return nullptr;
    // A size field that claims more than the file holds must not make us
    // allocate it: the copy holds only the bytes that are there.
    struct stat st;
    // Example: size 1000 in a 600-byte file with the position at 500 copies 100 bytes. When fstat
    // or ftell fails, the size field is used as it stands.
    long here = std::ftell(entry->file);
    uint32_t n = entry->size;
    if (fstat(fileno(entry->file), &st) == 0 && here >= 0)
        n = static_cast<uint32_t>(std::min<int64_t>(n, std::max<int64_t>(0, st.st_size - here)));
    if (n == 0)
        return empty_stream();
    auto* copy = static_cast<Uint8*>(pool_alloc(n));
    n = wad_read(entry, copy, n);
    // A read that returns nothing also becomes an empty stream; only a failed allocation of the
    // stream record returns null.
    SDL_RWops* rw = n ? SDL_AllocRW() : nullptr;
    if (!rw) {
        pool_free(copy);
        return n ? nullptr : empty_stream();
    }
    rw->seek = copy_seek;
    rw->read = copy_read;
    rw->write = stream_write;
    rw->close = copy_close;
    rw->hidden.mem.base = copy;
    rw->hidden.mem.here = copy;
    rw->hidden.mem.stop = copy + n;
    return rw;
}

bool wad_write(FILE* out, std::span<const WadSource> entries, uint32_t header)
{
    unsigned char word[ENTRY_HEAD_SIZE] = {};
    put_be32(word, header);
    // pos counts the bytes written from the start of out and drives the padding, so out must be at
    // offset 0.
    uint64_t pos = 4;
    if (!write_all(out, word, 4) || !write_padding(out, pos))
        return false;
    for (const WadSource& src : entries) {
        // The terminator is written as part of the name field, which is the byte the reader forces
        // to zero.
        size_t name_len = std::strlen(src.name) + 1;
        // Every data offset must fit the index's 32 bits.
        if (align8(pos + ENTRY_HEAD_SIZE + name_len) > UINT32_MAX) {
            errno = EFBIG;
            return false;
        }
        // The reserved word is always written as 0.
        put_be32(word, 0);
        put_be32(word + 4, src.size);
        put_be32(word + 8, static_cast<uint32_t>(name_len));
        if (!write_all(out, word, ENTRY_HEAD_SIZE) || !write_all(out, src.name, name_len))
            return false;
        pos += ENTRY_HEAD_SIZE + name_len;
        if (!write_padding(out, pos) || !write_all(out, src.data, src.size))
            return false;
        pos += src.size;
        if (!write_padding(out, pos))
            return false;
    }
    // Success also needs the flush to succeed, so write errors still held in the buffer are
    // reported.
    return std::fflush(out) == 0;
}

bool wad_write_file(const char* path, std::span<const WadSource> entries, uint32_t header)
{
    // Bundles the arguments for file_write_atomic's callback, which receives them only through its
    // void context pointer; the file is created with mode 0644.
    struct Job {
        std::span<const WadSource> entries;
        uint32_t header;
    } job{entries, header};
    auto write = [](FILE* out, void* ctx) {
        auto* j = static_cast<Job*>(ctx);
        return wad_write(out, j->entries, j->header);
    };
    // A nonzero result from file_write_atomic counts as success.
    return file_write_atomic(path, 0644, write, &job) != 0;
}
