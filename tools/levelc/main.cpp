// levelc: the level compiler.  Turns level sources (text, see level_text.h)
// into the game's level files "levels/AA_L.lv", and level files back into
// text.  Every problem is printed as "FILE:LINE: message"; the exit status
// is 1 when there was any, 2 for a usage error, 0 otherwise.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "level_text.h"
#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "play/tobo-palette.h"
#include "wad.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* USAGE =
    "Usage: levelc compile [OPTIONS] SOURCE.lvl OUTPUT.lv\n"
    "       levelc compile [OPTIONS] --out-dir DIR SOURCE.lvl...\n"
    "       levelc check [OPTIONS] SOURCE.lvl...\n"
    "       levelc decompile [--as AA_L] LEVEL.lv [OUTPUT.lvl]\n"
    "       levelc decompile ARCHIVE.wad AA_L [OUTPUT.lvl]\n"
    "\n"
    "compile    writes each source's level file; with --out-dir as DIR/AA_L.lv,\n"
    "           AA_L from the source's header line (a source named AA/L.lvl or\n"
    "           AA_L.lvl must carry that level in its header)\n"
    "check      compiles without writing anything\n"
    "\n"
    "Besides what the game refuses, compile and check refuse a breakable brick\n"
    "shut in by solid bricks and the walls.\n"
    "decompile  prints a level file (or an archive's levels/AA_L.lv) as text,\n"
    "           or writes it to OUTPUT.lvl; the level is taken from the file's\n"
    "           name AA_L.lv unless --as gives it\n"
    "\n"
    "Options:\n"
    "  --scripts PATH         movie scripts: a script (*.kmv), every *.kmv below a\n"
    "                         folder, or an archive's mvs/*.kmv (repeatable); every\n"
    "                         picture brick's movies B%03u%u must be defined there\n"
    "                         (unchecked without it)\n"
    "  --palette FILE         the brick palette (editor/palette.txt): default size\n"
    "                         and hits of each picture\n"
    "  --campaign             the sources are levels of the campaign: animal k lives\n"
    "                         in area k / 2 and treasure k in area k, each placed\n"
    "                         once; an area given whole places both its animals\n"
    "                         and its treasure\n"
    "  --whole                with --campaign: all 15 x 8 levels must be given\n"
    "  -h, --help             show this text\n";

bool read_file(const fs::path& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes next to path and renames, so a reader never sees half a file.
bool write_file(const fs::path& path, const void* data, size_t size)
{
    // The temporary file sits beside the target as "PATH.tmp", so the rename that follows moves it
    // within the same directory.
    fs::path tmp = path;
    tmp += ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose runs even after a short fwrite, so the handle is always released; a failing close
    // also counts as a failure.
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the target path is left as it was.
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}

// Does nothing: main installs it with movie_parse_set_jam_handler before any command runs, so the
// parser's jam reports print nothing.
void ignore_jam(const char*, const char*, int) {}

// Adds the names of a script's top-level movies.
void collect_movies(std::string text, const std::string& name, std::set<std::string>* movies)
{
    // Masks every byte to seven bits before parsing, e.g. 0xC3 becomes 0x43 ('C').
    for (char& c : text)
        c = static_cast<char>(c & 0x7F);
    // The two appended zero bytes are counted in the size handed to movie_parse_buffer.
    text.append(2, '\0');
    dyn_array* parsed = movie_parse_buffer(text.data(), text.size(), name.c_str());
    engine_errors_clear();  // the script checker reports these
    if (!parsed)
        return;
    // Entries that are null or have no name are skipped; the set drops names defined by more than
    // one script.
    for (uint32_t i = 0; i < parsed->count; ++i)
        if (auto* m = static_cast<Movie*>(dyn_array_at(parsed, i)); m && m->name)
            movies->insert(m->name);
    movie_list_free(parsed);
    dyn_array_free(parsed);
}

// Tries `where` as a directory first, then as a path ending in ".kmv", and otherwise opens it as
// an archive. Returns false only when a file cannot be opened or read; a script that fails to
// parse adds no names and is not an error here.
bool load_scripts(const std::string& where, std::set<std::string>* movies)
{
    std::error_code ec;
    if (fs::is_directory(where, ec)) {
        std::vector<fs::path> files;
        for (auto& e : fs::recursive_directory_iterator(where, ec))
            if (e.is_regular_file() && e.path().extension() == ".kmv")
                files.push_back(e.path());
        // Sorting reads the scripts in the same order on every run, whatever order the directory
        // walk yields.
        std::sort(files.begin(), files.end());
        for (const fs::path& p : files) {
            std::string text;
            if (!read_file(p, &text)) {
                std::fprintf(stderr, "levelc: cannot read %s\n", p.c_str());
                return false;
            }
            collect_movies(std::move(text), p.string(), movies);
        }
        return true;
    }
    if (where.ends_with(".kmv")) {
        std::string text;
        if (!read_file(where, &text)) {
            std::fprintf(stderr, "levelc: cannot read %s\n", where.c_str());
            return false;
        }
        collect_movies(std::move(text), where, movies);
        return true;
    }
    FILE* f = std::fopen(where.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "levelc: cannot read %s\n", where.c_str());
        return false;
    }
    Wad* wad = wad_open(f);
    // Only archive entries whose names match "mvs/<name>.kmv" are read.
    dyn_array* entries = wad_select(wad, "^mvs/.+\\.kmv$");
    for (uint32_t i = 0; i < entries->count; ++i) {
        auto* e = static_cast<WadEntry*>(dyn_array_at(entries, i));
        std::string text(e->size, '\0');
        wad_seek_entry(wad, e);
        // The text is cut to the count wad_read returns, so a short read leaves no trailing zero
        // bytes.
        text.resize(wad_read(e, text.data(), e->size));
        collect_movies(std::move(text), e->name, movies);
    }
    dyn_array_free(entries);
    wad_close(wad);
    std::fclose(f);
    return true;
}

// "AA_L" for a source named ".../AA/L.lvl" or ".../AA_L.lvl"; "" otherwise.
std::string level_of_path(const fs::path& p)
{
    // Examples: "src/03_5.lvl" gives "03_5", "src/03/5.lvl" gives "03_5", "src/3_5.lvl" gives "".
    // The name form is checked first, and neither form checks ranges, so "99_9" passes here.
    const std::string stem = p.stem().string();
    const std::string dir = p.parent_path().filename().string();
    auto digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (stem.size() == 4 && stem[2] == '_' && digits(stem.substr(0, 2)) && digits(stem.substr(3)))
        return stem;
    if (stem.size() == 1 && digits(stem) && dir.size() == 2 && digits(dir))
        return dir + "_" + stem;
    return "";
}

std::string level_id(int area, int level)
{
    // "%02d_%d" turns area 3, level 5 into "03_5"; eight bytes hold that for in-range values.
    char id[8];
    std::snprintf(id, sizeof id, "%02d_%d", area, level);
    return id;
}

struct Options {
    // Filled by main from argv; args keeps the non-option arguments in their order.
    std::vector<std::string> scripts;
    std::string palette;
    std::string out_dir;
    std::string as;
    bool campaign = false;
    bool whole = false;
    std::vector<std::string> args;
};

// A line of 0 means the whole file and prints without a line number. The return value is the exit
// status.
int print_errors(const std::vector<LevelTextError>& errors)
{
    for (const LevelTextError& e : errors) {
        if (e.line > 0)
            std::fprintf(stderr, "%s:%d: %s\n", e.file.c_str(), e.line, e.message.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", e.file.c_str(), e.message.c_str());
    }
    return errors.empty() ? 0 : 1;
}

// write is false for "check". `one` is "compile" without --out-dir, which needs exactly SOURCE and
// OUTPUT; with --out-dir, or for check, every argument is a source.
int compile_command(const Options& opt, bool write)
{
    const bool one = write && opt.out_dir.empty();
    if (opt.args.empty() || (one && opt.args.size() != 2)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::set<std::string> movies;
    // A script that cannot be read ends the command with status 2 before any source is compiled.
    for (const std::string& s : opt.scripts)
        if (!load_scripts(s, &movies))
            return 2;
    std::vector<brick_def> pictures(PALETTE_PICTURES);
    std::vector<brick_nudge> nudges(BRICK_PICTURES);
    LevelCompileOptions options;
    // Always set, so both compile and check refuse bricks that no ball can reach.
    options.reachable = true;
    // The movie set is passed only when --scripts was given; otherwise picture movies go
    // unchecked.
    if (!opt.scripts.empty())
        options.movies = &movies;
    if (!opt.palette.empty()) {
        std::string text;
        if (!read_file(opt.palette, &text)) {
            std::fprintf(stderr, "levelc: cannot read %s\n", opt.palette.c_str());
            return 2;
        }
        PaletteFault fault;
        int n = palette_parse(text, pictures, nudges, &fault);
        if (n < 0) {
            std::fprintf(stderr, "%s:%d: picture %u: %s\n", opt.palette.c_str(), fault.line, fault.number, fault.text);
            return 1;
        }
        // The span covers only the n entries that palette_parse reports.
        options.palette = std::span<const brick_def>(pictures.data(), static_cast<size_t>(n));
    }

    // In the two-argument form args[1] is the output, so only args[0] is compiled.
    const size_t sources = one ? 1 : opt.args.size();
    std::vector<LevelTextError> errors;
    std::set<std::string> seen;
    std::vector<LevelPlacement> placements;
    for (size_t i = 0; i < sources; ++i) {
        const std::string& src = opt.args[i];
        std::string text;
        if (!read_file(src, &text)) {
            errors.push_back({src, 0, "cannot read the file"});
            continue;
        }
        // Static, so a single object is reused for every source rather than living on the stack.
        static LevelSource level;
        // Errors were already appended by the compile; the loop goes on so one run reports the
        // problems of every source.
        if (!level_text_compile(text, src, options, &level, &errors))
            continue;
        const std::string id = level_id(level.area, level.level);
        if (const std::string by_path = level_of_path(src); !by_path.empty() && by_path != id) {
            errors.push_back({src, 0, "the file's name says level " + by_path + ", its header says " + id});
            continue;
        }
        // When two sources give the same level, the first one is kept and the later one is
        // refused.
        if (!seen.insert(id).second) {
            errors.push_back({src, 0, "level " + id + " is given by two sources"});
            continue;
        }
        // Placements are gathered for check as well, but only for sources that compiled and passed
        // the name and duplicate tests.
        placements.push_back(level_placement(level, src));
        if (!write)
            continue;
        uint8_t bytes[LEVEL_FILE_SIZE];
        level_encode(level.def, bytes);
        fs::path out = one ? fs::path(opt.args[1]) : fs::path(opt.out_dir) / (id + ".lv");
        std::error_code ec;
        // A failure to create directories is ignored here; write_file then fails and reports it.
        if (out.has_parent_path())
            fs::create_directories(out.parent_path(), ec);
        if (!write_file(out, bytes, sizeof bytes))
            errors.push_back({out.string(), 0, std::string("cannot write: ") + std::strerror(errno)});
    }
    // Runs once, after every source, over only the levels that passed. With --whole, a source that
    // failed also counts as not given.
    if (opt.campaign)
        campaign_check(placements, opt.whole, &errors);
    return print_errors(errors);
}

int decompile_command(const Options& opt)
{
    if (opt.args.empty() || opt.args.size() > 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string& in = opt.args[0];
    std::string bytes;
    std::string id = opt.as;
    std::string out;
    // The archive form takes ARCHIVE, AA_L and an optional OUTPUT, and its AA_L replaces any --as.
    // A name that is just ".wad" is read as a level file.
    if (in.size() > 4 && in.ends_with(".wad")) {
        if (opt.args.size() < 2) {
            std::fputs(USAGE, stderr);
            return 2;
        }
        id = opt.args[1];
        out = opt.args.size() == 3 ? opt.args[2] : "";
        FILE* f = std::fopen(in.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "levelc: cannot read %s\n", in.c_str());
            return 2;
        }
        Wad* wad = wad_open(f);
        const std::string name = "levels/" + id + ".lv";
        if (WadEntry* e = wad_find(wad, name.c_str())) {
            bytes.resize(e->size);
            // The size is cut to what was actually read; a short entry is then refused by the size
            // test below.
            bytes.resize(wad_read(e, bytes.data(), e->size));
        } else {
            std::fprintf(stderr, "%s: no entry %s\n", in.c_str(), name.c_str());
            wad_close(wad);
            std::fclose(f);
            return 1;
        }
        wad_close(wad);
        std::fclose(f);
    } else {
        if (opt.args.size() > 2) {
            std::fputs(USAGE, stderr);
            return 2;
        }
        out = opt.args.size() == 2 ? opt.args[1] : "";
        if (!read_file(in, &bytes)) {
            std::fprintf(stderr, "levelc: cannot read %s\n", in.c_str());
            return 2;
        }
        // --as wins over the file's name.
        if (id.empty())
            id = level_of_path(in);
    }
    int area = -1, level = -1;
    // The id must be exactly "AA_L" and in range: "03_5" scans as area 3, level 5. The empty
    // branch is the accepted case.
    if (id.size() == 4 && id[2] == '_' && std::sscanf(id.c_str(), "%2d_%1d", &area, &level) == 2 && area >= 0 &&
        area < LEVEL_AREAS && level >= 0 && level < LEVEL_LEVELS) {
    } else {
        std::fprintf(stderr, "levelc: %s: cannot tell which level this is; name it AA_L.lv or pass --as AA_L\n",
                     in.c_str());
        return 2;
    }
    // Longer inputs are accepted; only the first LEVEL_FILE_SIZE bytes are decoded.
    if (bytes.size() < LEVEL_FILE_SIZE) {
        std::fprintf(stderr, "%s: %zu bytes; a level file has %u\n", in.c_str(), bytes.size(), LEVEL_FILE_SIZE);
        return 1;
    }
    static level_def def;
    level_decode(std::span<const uint8_t, LEVEL_FILE_SIZE>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                           LEVEL_FILE_SIZE),
                 &def);
    LevelFault fault;
    // The level is checked first, so no text is produced for a level the game would refuse.
    if (!level_check(def, &fault)) {
        char text[160];
        std::fprintf(stderr, "%s: the game refuses this level: %s\n", in.c_str(),
                     level_fault_text(fault, text, sizeof text));
        return 1;
    }
    std::string text, error;
    if (!level_text_decompile(def, area, level, &text, &error)) {
        std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    // Without an output path the text goes to stdout with status 0.
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!write_file(out, text.data(), text.size())) {
        std::fprintf(stderr, "levelc: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

// The engine's start-up is not used here; the linker still wants the game's hook.
void register_game_methods() {}

// argv[1] is the command; options and arguments may come in any order after it.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    Options opt;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as the option's value. When none is left it returns false, so
        // "--palette" given last falls through to the unknown-option error.
        auto value = [&](std::string* into) {
            if (i + 1 >= argc)
                return false;
            *into = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--scripts" && value(&v))
            opt.scripts.push_back(v);
        else if (a == "--palette" && value(&opt.palette)) {
        } else if (a == "--out-dir" && value(&opt.out_dir)) {
        } else if (a == "--as" && value(&opt.as)) {
        } else if (a == "--campaign") {
            opt.campaign = true;
        } else if (a == "--whole") {
            opt.whole = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a.starts_with("-") && a.size() > 1) {
            std::fprintf(stderr, "levelc: unknown option %s\n\n%s", a.c_str(), USAGE);
            return 2;
        } else {
            opt.args.push_back(a);
        }
    }
    // Installed before any command, so it is in place before any script is parsed.
    movie_parse_set_jam_handler(ignore_jam);
    if (command == "compile")
        return compile_command(opt, true);
    if (command == "check")
        return compile_command(opt, false);
    if (command == "decompile")
        return decompile_command(opt);
    std::fprintf(stderr, "levelc: unknown command %s\n\n%s", command.c_str(), USAGE);
    return 2;
}
