// Wad archive: the one data file "data.wad" that holds every movie script,
// image, sound, piece of music and level file.
//
// File layout (every integer a big-endian u32; every alignment is to a
// multiple of 8 counted from the start of the file, padding bytes are zero
// when written and ignored when read):
//
//   0  header word (stored, not interpreted), padding to offset 8
//   8  entries until the end of the file, each:
//        reserved, size, name_len, name (name_len bytes, the last one is the
//        terminator), padding to 8, size data bytes, padding to 8
//
// wad_open reads only the index; the file stays open for the whole run and
// every entry is read from it on demand, either through a stream that reads
// straight from the shared file or from a copy in memory.  Because all
// streams share the one file position, a loader positions an entry
// (wad_find) right before it creates and consumes the entry's stream.
//
// A damaged archive never crashes the reader: the index simply ends where
// the damage starts, and an entry whose data runs past the end of the file
// reads short.
//
// The engine only reads archives; wad_write and wad_write_file exist for the
// archive tool (tools/wadtool), so that the format lives in one place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

struct SDL_RWops;
struct dyn_array;

constexpr uint32_t WAD_ALIGN = 8;
constexpr uint32_t WAD_INDEX_GROW = 32;     // the index grows by 32 entries
constexpr uint32_t WAD_STREAM_TYPE = 43;    // SDL_RWops type tag of entry streams

// One entry of the index; owned by its Wad.
struct WadEntry {
    uint32_t reserved = 0;   // stored with the entry, not interpreted
    uint32_t size = 0;       // data bytes
    uint32_t name_len = 0;   // name bytes in the file, terminator included
    char* name = nullptr;    // owned, zero-terminated
    uint32_t data_pos = 0;   // file offset of the first data byte
    int is_open = 0;         // set once the entry has been positioned
    FILE* file = nullptr;    // the archive file, set when positioned
};

struct Wad {
    uint32_t header = 0;           // the header word, as read
    uint32_t count = 0;            // entries in the index
    uint32_t capacity = 0;         // room in `entries`
    WadEntry** entries = nullptr;  // in file order
    FILE* file = nullptr;          // the archive file, shared by every stream
    // Set when the file holds more than its index could take: a truncated
    // entry or bytes that form no whole entry.  damaged_entry is the index
    // of the entry where the damage lies (count when it follows the last).
    bool damaged = false;
    uint32_t damaged_entry = 0;
};

// The archive of the run: opened by open_wad at start-up, closed by
// engine_quit.  Null before and after.
extern Wad* the_wad;

// Reads the index of an archive file opened for binary reading.  Never
// fails: a damaged or truncated tail ends the index and sets `damaged`.  The caller keeps
// ownership of `file` (wad_close does not close it).  Null file: null.
Wad* wad_open(FILE* file);
// Releases every entry, the index and the Wad record; not the file.
// Null is accepted.
void wad_close(Wad* wad);
// The first entry named exactly `name`, positioned for reading
// (wad_seek_entry); null with errno = ENOENT when there is none.
WadEntry* wad_find(Wad* wad, const char* name);
// Clears the file's error and end-of-file state, seeks it to the entry's
// data and marks the entry open.  Returns the entry; null in, null out.
WadEntry* wad_seek_entry(Wad* wad, WadEntry* entry);
// A new dyn_array (grow_by 32) of the entries whose names match the
// Perl-compatible regular expression `pattern` (unanchored), in index
// order.  The entries still belong to the Wad; the caller releases only the
// array (dyn_array_free).  A pattern that does not compile prints
// "pcre_compile failed for text ..." on standard error and exits with 1.
dyn_array* wad_select(Wad* wad, const char* pattern);
// Reads min(n, entry.size) bytes from the file's current position (the
// entry must have been positioned) into buffer; returns the bytes read,
// fewer when the archive ends early.
uint32_t wad_read(WadEntry* entry, void* buffer, uint32_t n);
// A read-only SDL stream over the entry's data in the shared archive file
// (type tag WAD_STREAM_TYPE).  Positions are relative to the entry's first
// byte.  Closing it frees only the stream record.  The entry must have been
// positioned.  Null for a null or unpositioned entry.
SDL_RWops* wad_entry_stream(WadEntry* entry);
// An SDL memory stream over a copy of the whole entry (short when the
// archive ends inside the entry's data).  The stream owns the copy: it
// lasts until the stream is closed, so music can play from it for as long
// as the music holds the stream.  The entry must have been positioned.
SDL_RWops* wad_entry_memstream(WadEntry* entry);

// Writing (archive tool) ----------------------------------------------------

// One entry to write: its name (without the terminator) and its data.
struct WadSource {
    const char* name = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
};

// Writes a complete archive of `entries` in the given order to `out`,
// which must be positioned at its start.  Returns false on a write error or
// when the archive would not fit the format's 32-bit offsets.
bool wad_write(FILE* out, std::span<const WadSource> entries, uint32_t header = 0);
// Writes the archive to a temporary file next to `path` and renames it over
// `path`, so that a reader never sees a half-written archive.  Returns false
// (and leaves `path` untouched) on failure; errno tells why.
bool wad_write_file(const char* path, std::span<const WadSource> entries, uint32_t header = 0);
