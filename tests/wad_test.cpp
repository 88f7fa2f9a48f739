/*
 * Tests for the archive reader, its SDL streams, entry selection, the writer and the engine's
 * start-up and shut-down around data.wad. Each test builds the archive bytes itself with be32,
 * pad8 and build_archive, so the reader is checked against an independent encoding rather than
 * against wad_write. WadFile writes those bytes to a temporary file, opens them with wad_open and
 * releases both in its destructor. Layout records where each name ended and each data block began,
 * which lets tests cut archives at exact offsets. The engine tests swap the exit function for one
 * that throws Quit, so fatal paths can be observed without ending the test run.
 */
#include "wad.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dyn_array.h"
#include "kvx_game_methods.h"
#include "pool.h"
#include "test_support.h"

namespace {

// Archive bytes built by hand, independently of wad_write ------------------

std::string be32(uint32_t v)
{
    // Big-endian order, most significant byte first: 0x01020304 becomes the bytes 1, 2, 3, 4.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

void pad8(std::string& s)
{
    // Appends zero bytes up to the next multiple of 8, so a 13-byte string grows to 16 and a
    // 16-byte one is left alone.
    while (s.size() % 8)
        s.push_back('\0');
}

// One entry as build_archive lays it out; the defaults give reserved 0 and a size field equal to
// data's length.
struct RawEntry {
    std::string name_field;  // the name bytes as stored (terminator included or not)
    std::string data;
    uint32_t reserved = 0;
    // UINT32_MAX means no override, so that value itself can never be written as a lying size.
    uint32_t size_override = UINT32_MAX;  // a size field that lies about the data
};

// Where each entry's parts ended up in the built archive.
struct Layout {
    // Taken before padding, so a cut at or past this offset leaves the whole name in the file.
    size_t name_end;  // first byte after the name field
    // Taken after the name's padding, so it is always a multiple of 8.
    size_t data_pos;
};

// The header word is padded to 8 bytes, then each entry writes reserved, size and name length as
// big-endian words, the name, padding, the data and padding again. For z("x") with "1234567" as
// the first entry: the head ends at 20, name_end is 22, data_pos is 24 and the entry ends at 32.
std::string build_archive(const std::vector<RawEntry>& entries, std::vector<Layout>* layout = nullptr,
                          uint32_t header = 0x4B565857)
{
    std::string s = be32(header);
    pad8(s);
    for (const RawEntry& e : entries) {
        uint32_t size = e.size_override != UINT32_MAX ? e.size_override : static_cast<uint32_t>(e.data.size());
        // The name length is the field's byte count, so a field from z() counts its terminator.
        s += be32(e.reserved) + be32(size) + be32(static_cast<uint32_t>(e.name_field.size())) + e.name_field;
        size_t name_end = s.size();
        pad8(s);
        if (layout)
            layout->push_back({name_end, s.size()});
        s += e.data;
        pad8(s);
    }
    return s;
}

// Appends a terminator, so z("ab") gives a three-byte field and a name_len of 3.
std::string z(const char* name) { return std::string(name) + '\0'; }

// An open archive over bytes written to a temporary file.
class WadFile {
public:
    // dir_name picks the temporary folder, so two WadFile objects alive at once need different
    // names or the second would rewrite the file the first still reads.
    explicit WadFile(const std::string& bytes, const std::string& dir_name = "wad")
    {
        path_ = test_temp_dir(dir_name) + "/data.wad";
        EXPECT_TRUE(test_write_file(path_, bytes));
        file_ = std::fopen(path_.c_str(), "rb");
        EXPECT_NE(file_, nullptr);
        // Construction goes on after a failed write or open, so tests must check wad() themselves
        // where that matters.
        wad_ = wad_open(file_);
    }
    ~WadFile()
    {
        // The Wad reads through file_, so it is closed before the FILE.
        wad_close(wad_);
        if (file_)
            std::fclose(file_);
    }
    Wad* wad() const { return wad_; }
    // No bounds check: i must be below wad()->count.
    WadEntry* entry(uint32_t i) const { return wad_->entries[i]; }

private:
    std::string path_;
    FILE* file_ = nullptr;
    Wad* wad_ = nullptr;
};

// Returns "<missing>" when the name is not indexed, and otherwise at most the entry's size.
std::string read_entry(Wad* wad, const char* name)
{
    WadEntry* e = wad_find(wad, name);
    if (!e)
        return "<missing>";
    std::string buf(e->size, '\0');
    // Shrinks to what wad_read delivered, so an entry cut short by truncation yields only its
    // surviving bytes.
    buf.resize(wad_read(e, buf.data(), e->size));
    return buf;
}

// Index ---------------------------------------------------------------------

TEST(WadOpen, ReadsTheIndexAndFindsEntriesByName)
{
    std::vector<Layout> layout;
    // Reserved 7 on the first entry checks that the field is stored as read; the PNG-like data
    // holds embedded zero bytes.
    const std::string bytes = build_archive(
        {{z("mvs/Menu.kmv"), "movie Menu {}", 7}, {z("img/a.png"), std::string("\x89PNG\0\1", 6)}, {z("x"), "1234567"}},
        &layout);
    WadFile f(bytes);
    Wad* wad = f.wad();
    ASSERT_EQ(wad->count, 3u);
    EXPECT_EQ(wad->header, 0x4B565857u);
    // Three entries fit in the first block of 32 slots.
    EXPECT_EQ(wad->capacity, 32u);
    EXPECT_STREQ(f.entry(0)->name, "mvs/Menu.kmv");
    // Twelve characters plus the terminator: name_len counts the stored field, not the string.
    EXPECT_EQ(f.entry(0)->name_len, 13u);
    EXPECT_EQ(f.entry(0)->reserved, 7u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.entry(i)->data_pos, layout[i].data_pos) << i;
        EXPECT_EQ(f.entry(i)->data_pos % 8, 0u);
        // Opening the index alone marks no entry open; the check after the reads shows that
        // reading does.
        EXPECT_EQ(f.entry(i)->is_open, 0);
    }
    EXPECT_EQ(read_entry(wad, "img/a.png"), std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(read_entry(wad, "x"), "1234567");
    EXPECT_EQ(read_entry(wad, "mvs/Menu.kmv"), "movie Menu {}");
    EXPECT_EQ(f.entry(0)->is_open, 1);
}

TEST(WadOpen, LookupIsExactAndMissSetsEnoent)
{
    WadFile f(build_archive({{z("a/b.txt"), "first"}, {z("a/b.txt"), "second"}, {z("A/B.txt"), "upper"}}));
    // Prefixes, trailing spaces, case changes, suffixes and the empty name all miss, and each miss
    // sets errno to ENOENT.
    for (const char* miss : {"a/b", "a/b.txt ", "a/B.txt", "", "b.txt"}) {
        errno = 0;
        EXPECT_EQ(wad_find(f.wad(), miss), nullptr) << miss;
        EXPECT_EQ(errno, ENOENT) << miss;
    }
    // Equal names: the first one wins.
    EXPECT_EQ(read_entry(f.wad(), "a/b.txt"), "first");
    // Lookup is case-sensitive, so this upper-case entry stays reachable beside its lower-case
    // twin.
    EXPECT_EQ(read_entry(f.wad(), "A/B.txt"), "upper");
    EXPECT_EQ(wad_seek_entry(f.wad(), nullptr), nullptr);
}

TEST(WadOpen, ShortFilesGiveAnEmptyIndex)
{
    // Lengths 0, 4, 8 and 11: none holds the header plus a complete 12-byte entry head, so no
    // entry can be read.
    for (const std::string& bytes : {std::string(), std::string("\0\0\0\1", 4), std::string("\0\0\0\1\0\0\0\0", 8),
                                    std::string("\0\0\0\1\0\0\0\0\0\0\0", 11)}) {
        WadFile f(bytes);
        ASSERT_NE(f.wad(), nullptr);
        EXPECT_EQ(f.wad()->count, 0u) << bytes.size();
        EXPECT_EQ(wad_find(f.wad(), ""), nullptr);
    }
}

TEST(WadOpen, NameWithoutTerminatorIsCutAtItsLastByte)
{
    WadFile f(build_archive({{"abcd", "data"}, {z("next"), "n"}}));
    ASSERT_EQ(f.wad()->count, 2u);
    // The field's last byte becomes the terminator, so "abcd" stored without one reads as "abc"
    // while name_len stays 4.
    EXPECT_STREQ(f.entry(0)->name, "abc");
    EXPECT_EQ(f.entry(0)->name_len, 4u);
    EXPECT_EQ(read_entry(f.wad(), "abc"), "data");
    EXPECT_EQ(read_entry(f.wad(), "next"), "n");
}

TEST(WadOpen, EmptyNameFieldGivesAnEmptyName)
{
    // A zero-length field still yields an entry, and the entry after it is still found.
    WadFile f(build_archive({{"", "q"}, {z("after"), "r"}}));
    ASSERT_EQ(f.wad()->count, 2u);
    EXPECT_STREQ(f.entry(0)->name, "");
    EXPECT_EQ(read_entry(f.wad(), "after"), "r");
}

// Cutting a two-entry archive at every length: the index holds exactly the
// entries whose name is complete, and each reads as many bytes as survive.
TEST(WadOpen, TruncatedArchiveEndsTheIndexWhereTheDamageStarts)
{
    std::vector<Layout> layout;
    // Offsets here: first name_end 30, data_pos 32, second name_end 67, data_pos 72, total 96
    // bytes.
    const std::string full = build_archive({{z("first.bin"), "0123456789"}, {z("second"), "abcdefghijklmnopq"}}, &layout);
    const std::string datas[] = {"0123456789", "abcdefghijklmnopq"};
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        WadFile f(full.substr(0, cut));
        uint32_t expected = 0;
        for (const Layout& l : layout)
            expected += l.name_end <= cut ? 1 : 0;
        ASSERT_EQ(f.wad()->count, expected) << "cut " << cut;
        for (uint32_t i = 0; i < expected; ++i) {
            // Bytes of this entry's data still in the file, capped at its length: a cut at 75
            // gives the second entry "abc".
            size_t avail = cut > layout[i].data_pos ? cut - layout[i].data_pos : 0;
            std::string want = datas[i].substr(0, std::min(avail, datas[i].size()));
            EXPECT_EQ(read_entry(f.wad(), f.entry(i)->name), want) << "cut " << cut << " entry " << i;
        }
    }
}

TEST(WadOpen, DamageIsReportedWithTheEntryWhereItLies)
{
    std::vector<Layout> layout;
    const std::string full = build_archive({{z("first.bin"), "0123456789"}, {z("second"), "abcdefghijklmnopq"}}, &layout);
    struct Case {
        const char* what;
        std::string bytes;
        bool damaged;
        uint32_t entry;
    };
    // damaged_entry is zero-based: a cut inside the second entry gives 1, and junk after both
    // entries gives 2, the entry count. The 8-byte header alone is an empty archive, not a damaged
    // one.
    const Case cases[] = {
        {"whole", full, false, 0},
        {"second entry's data cut", full.substr(0, layout[1].data_pos + 3), true, 1},
        {"cut inside the second entry's head", full.substr(0, layout[1].data_pos - 12), true, 1},
        {"junk after the last entry", full + "xyz", true, 2},
        {"only the header", full.substr(0, 8), false, 0},
    };
    for (const Case& c : cases) {
        WadFile f(c.bytes);
        EXPECT_EQ(f.wad()->damaged, c.damaged) << c.what;
        if (c.damaged) {
            EXPECT_EQ(f.wad()->damaged_entry, c.entry) << c.what;
        }
    }
}

TEST(WadOpen, LyingLengthsNeitherCrashNorReadPastTheEnd)
{
    // A name length far beyond the file ends the index without an entry.
    {
        std::string bytes = build_archive({{z("ok"), "fine"}});
        // A complete head whose name length, 0xFFFFFFF0, runs far past the three name bytes that
        // follow.
        bytes += be32(0) + be32(4) + be32(0xFFFFFFF0u) + "abc";
        WadFile f(bytes);
        ASSERT_EQ(f.wad()->count, 1u);
        EXPECT_EQ(read_entry(f.wad(), "ok"), "fine");
    }
    // A data size far beyond the file: listed, reads what is there, and
    // nothing after it is mistaken for an entry.
    {
        RawEntry big{z("big"), "only-this", 0, 0xFFFFFF00u};
        WadFile f(build_archive({big, {z("hidden"), "x"}}));
        // The hidden entry's bytes lie inside big's claimed data, so the index stops after big.
        ASSERT_EQ(f.wad()->count, 1u);
        WadEntry* e = wad_find(f.wad(), "big");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->size, 0xFFFFFF00u);
        std::vector<char> buf(64);
        uint32_t n = wad_read(e, buf.data(), static_cast<uint32_t>(buf.size()));
        // The rest of the file: the data, its padding and the "hidden" entry.
        EXPECT_GE(n, 9u);
        EXPECT_LT(n, 64u);
        EXPECT_EQ(std::string(buf.data(), 9), "only-this");
    }
}

TEST(WadOpen, IndexGrowsBy32)
{
    std::vector<RawEntry> entries;
    for (int i = 0; i < 70; ++i)
        entries.push_back({z(("e" + std::to_string(i)).c_str()), std::string(static_cast<size_t>(i), 'a' + i % 26)});
    WadFile f(build_archive(entries));
    ASSERT_EQ(f.wad()->count, 70u);
    // Seventy entries need three blocks of 32: 32, then 64, then 96.
    EXPECT_EQ(f.wad()->capacity, 96u);
    EXPECT_EQ(read_entry(f.wad(), "e69"), std::string(69, 'a' + 69 % 26));
    EXPECT_EQ(read_entry(f.wad(), "e0"), "");
}

TEST(WadOpen, NullFileAndNullWad)
{
    // Every entry point accepts null and returns null, zero or nothing.
    EXPECT_EQ(wad_open(nullptr), nullptr);
    wad_close(nullptr);
    EXPECT_EQ(wad_find(nullptr, "x"), nullptr);
    EXPECT_EQ(wad_read(nullptr, nullptr, 4), 0u);
    EXPECT_EQ(wad_entry_stream(nullptr), nullptr);
}

// Reading -------------------------------------------------------------------

TEST(WadRead, ReadsAtMostTheEntrySize)
{
    WadFile f(build_archive({{z("a"), "abcdef"}, {z("b"), "XYZ"}}));
    WadEntry* e = wad_find(f.wad(), "a");
    ASSERT_NE(e, nullptr);
    char buf[32] = {};
    // A short read leaves the file position inside the entry, so wad_seek_entry rewinds to its
    // first byte before the full read.
    EXPECT_EQ(wad_read(e, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    wad_seek_entry(f.wad(), e);
    // Capped at the entry's 6 bytes although the buffer holds 32 and entry b follows.
    EXPECT_EQ(wad_read(e, buf, sizeof buf), 6u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

TEST(WadStream, ReadsWholeObjectsWithinTheEntry)
{
    WadFile f(build_archive({{z("ten"), "0123456789"}, {z("next"), "NEXTNEXT"}}));
    WadEntry* e = wad_find(f.wad(), "ten");
    SDL_RWops* rw = wad_entry_stream(e);
    ASSERT_NE(rw, nullptr);
    // The stream's type tag, which identifies wad streams, is 43.
    EXPECT_EQ(rw->type, WAD_STREAM_TYPE);
    EXPECT_EQ(rw->type, 43u);
    char buf[32] = {};
    EXPECT_EQ(SDL_RWread(rw, buf, 4, 5), 2);  // only two whole objects remain
    EXPECT_EQ(std::string(buf, 8), "01234567");
    EXPECT_EQ(SDL_RWtell(rw), 8);
    // Two bytes remain but the object needs four, so nothing is read.
    EXPECT_EQ(SDL_RWread(rw, buf, 4, 1), 0);  // an object larger than what remains
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 10), 2);  // never into the next entry
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 10), 0);
    EXPECT_EQ(SDL_RWread(rw, buf, 0, 10), 0);
    // The stream is read-only: a write reports -1.
    EXPECT_EQ(SDL_RWwrite(rw, buf, 1, 1), -1);
    EXPECT_EQ(SDL_RWclose(rw), 0);
    // Closing the stream leaves the archive usable.
    EXPECT_EQ(read_entry(f.wad(), "next"), "NEXTNEXT");
}

TEST(WadStream, SeeksRelativeToTheEntry)
{
    WadFile f(build_archive({{z("pad"), "zz"}, {z("ten"), "0123456789"}}));
    WadEntry* e = wad_find(f.wad(), "ten");
    SDL_RWops* rw = wad_entry_stream(e);
    ASSERT_NE(rw, nullptr);
    struct SeekCase {
        int offset, whence, position;
    };
    // Positions are relative to the entry's first byte, not the file's: END 0 gives the size 10,
    // and SET 12 past the end is accepted.
    const SeekCase cases[] = {
        {0, RW_SEEK_END, 10}, {-4, RW_SEEK_END, 6}, {3, RW_SEEK_SET, 3}, {2, RW_SEEK_CUR, 5},
        {0, RW_SEEK_CUR, 5},  {-5, RW_SEEK_CUR, 0}, {12, RW_SEEK_SET, 12},
    };
    for (const SeekCase& c : cases)
        EXPECT_EQ(SDL_RWseek(rw, c.offset, c.whence), c.position) << c.offset << "/" << c.whence;
    char buf[8];
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 8), 0);  // past the end reads nothing
    SDL_RWseek(rw, -4, RW_SEEK_END);
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");

    SDL_ClearError();
    // An unknown whence fails with -1 and sets SDL's error text.
    EXPECT_EQ(SDL_RWseek(rw, 0, 7), -1);
    EXPECT_STREQ(SDL_GetError(), "Unknown value for 'whence'");
    // Before the entry's first byte would expose the preceding entry.
    SDL_RWseek(rw, 2, RW_SEEK_SET);
    // Any target below zero is rejected, and the position stays at 2, as SDL_RWtell then shows.
    EXPECT_EQ(SDL_RWseek(rw, -1, RW_SEEK_SET), -1);
    EXPECT_EQ(SDL_RWseek(rw, -11, RW_SEEK_END), -1);
    EXPECT_EQ(SDL_RWtell(rw), 2);
    SDL_RWclose(rw);
}

TEST(WadStream, ZeroSizeEntry)
{
    WadFile f(build_archive({{z("empty"), ""}, {z("after"), "A"}}));
    ASSERT_EQ(f.wad()->count, 2u);
    EXPECT_EQ(f.entry(0)->size, 0u);
    SDL_RWops* rw = wad_entry_stream(wad_find(f.wad(), "empty"));
    ASSERT_NE(rw, nullptr);
    char buf[4];
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 4), 0);
    EXPECT_EQ(SDL_RWseek(rw, 0, RW_SEEK_END), 0);
    SDL_RWclose(rw);
    // The memory copy of an empty entry must also open, with size 0.
    SDL_RWops* mem = wad_entry_memstream(wad_find(f.wad(), "empty"));
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(SDL_RWseek(mem, 0, RW_SEEK_END), 0);
    SDL_RWclose(mem);
}

TEST(WadStream, StreamOfAnEntryCutShortReadsWhatIsThere)
{
    std::vector<Layout> layout;
    std::string bytes = build_archive({{z("cut"), "abcdefghij"}}, &layout);
    // The cut keeps 3 of the 10 data bytes; the stream still reports what survives and then end of
    // file.
    WadFile f(bytes.substr(0, layout[0].data_pos + 3));  // keeps "abc"
    SDL_RWops* rw = wad_entry_stream(wad_find(f.wad(), "cut"));
    char buf[16];
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 16), 3);
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 16), 0);
    SDL_RWclose(rw);
}

TEST(WadStream, MemoryCopySeeksLikeSdlAndIsReleasedWithItsStream)
{
    // 300 bytes: a pool size class of its own, so that the class's free
    // list shows the copy coming back.
    std::string data(300, 'q');
    data.replace(296, 4, "tail");
    // The pool size class holding a 300-byte block, computed the way the class index is computed
    // from POOL_STEP.
    const int k = (300 - 1) / POOL_STEP;
    WadFile f(build_archive({{z("big"), data}}));
    SDL_RWops* mem = wad_entry_memstream(wad_find(f.wad(), "big"));
    ASSERT_NE(mem, nullptr);
    // Counted after the copy exists, so one extra free block after close shows the copy was
    // returned to this class.
    size_t open_count = pool_free_count(k);
    char buf[8] = {};
    EXPECT_EQ(SDL_RWseek(mem, -4, RW_SEEK_END), 296);
    EXPECT_EQ(SDL_RWread(mem, buf, 4, 2), 1);  // whole objects only
    EXPECT_EQ(std::string(buf, 4), "tail");
    // Unlike the file stream, which accepted a position of 12 in a 10-byte entry, the memory copy
    // clamps seeks to the range from 0 to its size.
    EXPECT_EQ(SDL_RWseek(mem, 10, RW_SEEK_END), 300);   // clamped to the end
    EXPECT_EQ(SDL_RWseek(mem, -10, RW_SEEK_SET), 0);    // and to the start
    EXPECT_EQ(SDL_RWseek(mem, 7, RW_SEEK_CUR), 7);
    EXPECT_EQ(SDL_RWwrite(mem, buf, 1, 1), -1);
    SDL_RWclose(mem);
    EXPECT_EQ(pool_free_count(k), open_count + 1);
}

TEST(WadStream, MemoryCopyHoldsTheWholeEntryOrWhatIsThere)
{
    std::vector<Layout> layout;
    std::string bytes = build_archive({{z("full"), "hello"}, {z("cut"), "abcdefghij"}}, &layout);
    // data_pos + 4 keeps "abcd" of the second entry and all of the first.
    WadFile f(bytes.substr(0, layout[1].data_pos + 4));  // "abcd" survive of "cut"
    SDL_RWops* mem = wad_entry_memstream(wad_find(f.wad(), "full"));
    char buf[16] = {};
    EXPECT_EQ(SDL_RWread(mem, buf, 1, 16), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    SDL_RWclose(mem);
    mem = wad_entry_memstream(wad_find(f.wad(), "cut"));
    EXPECT_EQ(SDL_RWread(mem, buf, 1, 16), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    SDL_RWclose(mem);
    // A size far beyond the file allocates nothing like it.
    RawEntry liar{z("liar"), "tiny", 0, 0xFFFFFFF0u};
    // Header 8, head to 20, "liar" plus terminator to 25, padded to 32: the file ends at 40, so 8
    // bytes follow data_pos.
    WadFile g(build_archive({liar}), "wad_liar");
    mem = wad_entry_memstream(wad_find(g.wad(), "liar"));
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(SDL_RWseek(mem, 0, RW_SEEK_END), 8);  // the data and its padding
    SDL_RWseek(mem, 0, RW_SEEK_SET);
    EXPECT_EQ(SDL_RWread(mem, buf, 1, 16), 8);
    EXPECT_EQ(std::string(buf, 4), "tiny");
    SDL_RWclose(mem);
}

// Selection -----------------------------------------------------------------

TEST(WadSelect, ReturnsMatchingEntriesInArchiveOrder)
{
    WadFile f(build_archive({{z("mvs/b.kmv"), "b"},
                             {z("img/x.png"), "p"},
                             {z("mvs/a.kmv"), "a"},
                             {z("mvs/.kmv"), "empty stem"},
                             {z("mvs/c.kmv.bak"), "bak"},
                             {z("old/mvs/d.kmv"), "d"}}));
    struct SelectCase {
        const char* pattern;
        std::vector<std::string> names;
    };
    // Patterns are searched, not matched whole, so unanchored ones also hit old/mvs/d.kmv. ".+"
    // needs at least one character, which excludes mvs/.kmv, and "$" excludes mvs/c.kmv.bak. The
    // empty pattern selects every entry, in archive order.
    const SelectCase cases[] = {
        {"mvs/.+\\.kmv$", {"mvs/b.kmv", "mvs/a.kmv", "old/mvs/d.kmv"}},
        {"^mvs/.+\\.kmv$", {"mvs/b.kmv", "mvs/a.kmv"}},
        {"png", {"img/x.png"}},
        {"^nothing$", {}},
        {"", {"mvs/b.kmv", "img/x.png", "mvs/a.kmv", "mvs/.kmv", "mvs/c.kmv.bak", "old/mvs/d.kmv"}},
    };
    for (const SelectCase& c : cases) {
        dyn_array* found = wad_select(f.wad(), c.pattern);
        ASSERT_NE(found, nullptr);
        // The result grows in blocks of 32, like the index itself.
        EXPECT_EQ(found->grow_by, 32u);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < found->count; ++i)
            names.push_back(static_cast<WadEntry*>(dyn_array_at(found, i))->name);
        EXPECT_EQ(names, c.names) << c.pattern;
        if (found->count) {
            // The result holds pointers to the Wad's own entries, so they stay valid only while
            // the Wad is open; dyn_array_free releases the array but not those entries.
            EXPECT_EQ(dyn_array_at(found, 0), wad_find(f.wad(), c.names[0].c_str()));  // the Wad's own entries
        }
        dyn_array_free(found);
    }
}

// A bad pattern is a fatal error like any other (message box, quit hooks).
TEST(WadSelectDeathTest, PatternThatDoesNotCompileExitsWithOne)
{
    WadFile f(build_archive({{z("a"), "a"}}));
    // The unclosed parenthesis is fatal: the error text names the pattern and offset 9, and the
    // process exits with status 1.
    EXPECT_EXIT(wad_select(f.wad(), "mvs/(.kmv"), testing::ExitedWithCode(1),
                "Error: pcre_compile failed for text \"mvs/\\(\\.kmv\" at offset 9\\. error was: \"missing closing "
                "parenthesis\"");
}

// Writing -------------------------------------------------------------------

TEST(WadWrite, WritesTheFormatWithZeroPadding)
{
    const std::string data[] = {"abc", "", std::string("\0\xff\x10", 3), "12345678"};
    const WadSource sources[] = {{"mvs/a.kmv", data[0].data(), 3},
                                 {"empty", data[1].data(), 0},
                                 {"seven77", data[2].data(), 3},
                                 {"eight", data[3].data(), 8}};
    std::string dir = test_temp_dir("wad_write");
    std::string path = dir + "/out.wad";
    // On disk, names are written with their terminator and each part is padded with zeros to 8
    // bytes, as build_archive lays them out.
    ASSERT_TRUE(wad_write_file(path.c_str(), sources, 0x12345678));
    std::string expected = build_archive(
        {{z("mvs/a.kmv"), data[0]}, {z("empty"), data[1]}, {z("seven77"), data[2]}, {z("eight"), data[3]}}, nullptr,
        0x12345678);
    EXPECT_EQ(test_read_file(path), expected);
    // Nothing is left behind next to the archive.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    // Only out.wad remains in the folder, so no temporary file is left after a successful write.
    EXPECT_EQ(files, 1);

    // And it reads back.
    FILE* file = std::fopen(path.c_str(), "rb");
    Wad* wad = wad_open(file);
    ASSERT_EQ(wad->count, 4u);
    EXPECT_EQ(read_entry(wad, "seven77"), data[2]);
    EXPECT_EQ(read_entry(wad, "eight"), data[3]);
    wad_close(wad);
    std::fclose(file);
}

TEST(WadWrite, FailedWriteLeavesTheOldArchive)
{
    std::string dir = test_temp_dir("wad_write_fail");
    const WadSource one[] = {{"a", "x", 1}};
    // A missing parent folder makes the write fail and return false.
    EXPECT_FALSE(wad_write_file((dir + "/no/such/folder/out.wad").c_str(), one));
    // A folder where the archive should go cannot be replaced.
    std::filesystem::create_directory(dir + "/taken.wad");
    // A folder already at the target path makes the write fail, and the folder survives.
    EXPECT_FALSE(wad_write_file((dir + "/taken.wad").c_str(), one));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/taken.wad"));
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1);  // no temporary file left over
}

// Start-up and shut-down ----------------------------------------------------

struct Quit {
    int status;
};
// Stands in for the exit function so a fatal path unwinds back to quit_status instead of ending
// the test process.
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

// Runs f, which is to end the program: the status it ended with (-1 when f
// returned), and in *err (when given) what it wrote to standard error.
template <typename F>
int quit_status(F f, std::string* err = nullptr)
{
    // Capturing starts only when err is given, and stops after f whether it threw Quit or
    // returned.
    if (err)
        testing::internal::CaptureStderr();
    int status = -1;
    try {
        f();
    } catch (const Quit& q) {
        status = q.status;
    }
    if (err)
        *err = testing::internal::GetCapturedStderr();
    return status;
}

class WadEngineTest : public ::testing::Test {
protected:
    // Saves the working folder first, since these tests move into temporary folders to find
    // data.wad.
    void SetUp() override
    {
        old_dir_ = std::filesystem::current_path();
        engine_set_exit_function(throw_quit);
    }
    void TearDown() override
    {
        // Restored before the next test runs, which would otherwise start in a temporary folder;
        // the exit hook and settings are reset for the same reason.
        std::filesystem::current_path(old_dir_);
        engine_set_exit_function(nullptr);
        engine_settings_reset();
    }
    std::filesystem::path old_dir_;
};

TEST_F(WadEngineTest, OpenWadReadsDataWadAndQuitClosesIt)
{
    std::string dir = test_temp_dir("wad_engine");
    ASSERT_TRUE(test_write_file(dir + "/data.wad", build_archive({{z("levels/01_1.lv"), "lv"}})));
    std::filesystem::current_path(dir);
    // Looks for data.wad in the current folder and keeps the result in the_wad.
    Wad* wad = engine_open_wad();
    ASSERT_NE(wad, nullptr);
    EXPECT_EQ(wad, the_wad);
    EXPECT_EQ(read_entry(the_wad, "levels/01_1.lv"), "lv");
    // engine_quit closes the_wad and then calls the exit hook with the status it was given.
    EXPECT_EQ(quit_status([] { engine_quit(0); }), 0);
    EXPECT_EQ(the_wad, nullptr);
}

TEST_F(WadEngineTest, MissingDataWadIsFatal)
{
    std::filesystem::current_path(test_temp_dir("wad_engine_missing"));
    const std::string cwd = std::filesystem::current_path().string();
    std::string err;
    EXPECT_EQ(quit_status(engine_open_wad, &err), 1);
    // The message says where the program looked.
    const std::string head = "Error: Could not open wad file. Looked for data.wad in " + cwd +
                             "; start the program in the folder that holds it.  (in function unknown in ";
    // rfind at position 0 is a prefix test: the message must begin with head.
    ASSERT_EQ(err.rfind(head, 0), 0u) << err;
    // The source's path as the compiler was handed it: from the source tree's
    // top, or relative to the build folder when a compiler cache rewrote it.
    const size_t colon = err.find(':', head.size());
    ASSERT_NE(colon, std::string::npos) << err;
    const std::string file = err.substr(head.size(), colon - head.size());
    // The file name runs from the end of head to the next colon.
    EXPECT_TRUE(file == "libKVX/app/kvx_game_methods.cpp" || file.ends_with("/libKVX/app/kvx_game_methods.cpp"))
        << err;
    // The errno from the failed open, 2 (ENOENT), is appended to the message.
    EXPECT_NE(err.find(").\n\nSystem error [2]: No such file or directory\n"), std::string::npos) << err;
    EXPECT_EQ(the_wad, nullptr);
}

TEST_F(WadEngineTest, DamagedOrEmptyDataWadSaysSoAndWhere)
{
    std::vector<Layout> layout;
    const std::string full =
        build_archive({{z("mvs/splash.kmv"), "splash"}, {z("mvs/menu.kmv"), "menu script"}}, &layout);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", full.substr(0, 8), "Error: The archive data.wad is damaged: it holds no entries."},
        {"cut", full.substr(0, layout[1].data_pos + 2),
         "Error: The archive data.wad is damaged: entry 2 (\"mvs/menu.kmv\") runs past the end of the file."},
        {"junk", full + "junk", "Error: The archive data.wad is damaged after entry 2 (\"mvs/menu.kmv\")."},
    };
    for (const Case& c : cases) {
        std::string dir = test_temp_dir("wad_engine_damaged");
        ASSERT_TRUE(test_write_file(dir + "/data.wad", c.bytes));
        std::filesystem::current_path(dir);
        // Set in advance so the check below catches an errno left from earlier being shown as the
        // cause.
        errno = ENOENT;  // a stale error from some earlier call
        std::string err;
        EXPECT_EQ(quit_status(engine_open_wad, &err), 1) << c.what;
        // Messages number entries from one: damaged_entry 1 is reported as entry 2, and junk after
        // two entries as "after entry 2".
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_EQ(err.find("System error"), std::string::npos) << err;  // no call failed: no stale error shown
        std::filesystem::current_path(old_dir_);
        // The thrown Quit leaves whatever engine_open_wad stored in the_wad, so its file and the
        // Wad are released here, each separately as WadFile does, before the next case reuses the
        // folder.
        if (the_wad) {
            std::fclose(the_wad->file);
            wad_close(the_wad);
            the_wad = nullptr;
        }
    }
}

}  // namespace
