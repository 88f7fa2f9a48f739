// kmvcheck: the movie script checker.
//
// Parses every script it is given (files, folders searched for *.kmv, or
// archives whose "mvs/*.kmv" entries are read), links the `$name`
// references across all of them the way the engine does at start-up, and
// optionally checks that every image, sound and music file the scripts name
// exists.  Every problem is printed as "FILE:LINE: message"; the exit status
// is 1 when there was any, 2 for a usage error, 0 otherwise.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "wad.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* USAGE =
    "Usage: kmvcheck [OPTIONS] FILE_OR_DIR_OR_WAD...\n"
    "\n"
    "Checks movie scripts (*.kmv): parses each one, resolves the $references\n"
    "across all of them and prints every error as FILE:LINE: MESSAGE.\n"
    "\n"
    "Arguments:\n"
    "  FILE.kmv        a script\n"
    "  DIR             every *.kmv below DIR (searched recursively)\n"
    "  FILE.wad        every \"mvs/*.kmv\" entry of the archive\n"
    "\n"
    "Options:\n"
    "  -r, --resources   also check that every image (display -f), sound and\n"
    "                    music file named by the scripts exists: as an entry of\n"
    "                    any archive given, or as a file below a --root folder\n"
    "                    (without --root, the folders given as arguments)\n"
    "  --root DIR        folder that resource names are relative to (repeatable)\n"
    "  --require NAME    report an error unless a movie named NAME is defined\n"
    "                    (repeatable; e.g. --require %Preload-Before-Splash)\n"
    "  -q, --quiet       print nothing but the errors\n"
    "  -h, --help        show this text\n"
    "\n"
    "Exit status: 0 no errors, 1 errors found, 2 bad usage or unreadable input.\n";

struct Options {
    bool resources = false;
    bool quiet = false;
    std::vector<std::string> roots;
    std::vector<std::string> required;
    std::vector<std::string> inputs;
};

// Checker state for the one run.
struct Checker {
    Options opt;
    // Each archive stays open until the end of main, because resource_exists looks names up in it;
    // at the end each is closed with wad_close and then its FILE with fclose.
    std::vector<std::pair<FILE*, Wad*>> wads;
    // Read by where(); an element missing from the map is reported as coming from "?".
    std::unordered_map<const Movie*, std::string> file_of;  // every parsed element -> its script
    struct Problem {
        std::string file;
        int line;
        std::string text;
    };
    std::vector<Problem> problems;
    // Counts each text handed to parse_text, including one that parsed to nothing.
    uint32_t scripts = 0;
    // Set when a file or archive entry could not be read; main then exits with 2 even when
    // problems were found.
    bool unreadable = false;
};
// A single global, because the plain-function callbacks handed to the movie library (the jam
// handler, the visitors, on_unresolved) reach it without a context.
Checker checker;

// Trailing newlines and spaces are cut, so an engine message such as "bad token \n" prints as "bad
// token" on one FILE:LINE line.
void report(const std::string& file, int line, const std::string& message)
{
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    checker.problems.push_back({file, line, text});
}

// The message goes to the engine's error list, so main reports it with the other parse errors and
// parsing goes on.
void on_jam(const char* message, const char* file, int line)
{
    // The engine stops on `[` or `]`; the checker reports it and goes on.
    std::string text = std::string("movie parse error: ") + message + " (`[` or `]` outside a string or comment)";
    engine_error_add(text.c_str(), file, line);
}

// A null list is skipped. emplace keeps the first script recorded for an element, should it be
// visited twice.
void remember_files(dyn_array* parsed, const std::string& file)
{
    if (!parsed)
        return;
    struct Ctx {
        const std::string* file;
    } ctx{&file};
    movie_list_visit(parsed, nullptr, nullptr,
                     [](Movie* m, void* d) { checker.file_of.emplace(m, *static_cast<Ctx*>(d)->file); }, &ctx);
}

void parse_text(std::string text, const std::string& name)
{
    // Each byte is cut to its low seven bits before parsing.
    for (char& c : text)
        c = static_cast<char>(c & 0x7F);
    text.append(2, '\0');
    dyn_array* parsed = movie_parse_buffer(text.data(), text.size(), name.c_str());
    remember_files(parsed, name);
    // Every script joins the one library, so a $name in one script can be resolved against a
    // definition in another once all inputs are read.
    movie_library_add(parsed);
    ++checker.scripts;
}

// True when the file opened and reading hit no hard error; an empty file gives empty text and
// true.
bool read_file(const fs::path& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void add_script_file(const fs::path& path)
{
    std::string text;
    // A failed read marks the run unreadable, but the other inputs are still checked.
    if (!read_file(path, &text)) {
        std::fprintf(stderr, "kmvcheck: cannot read %s\n", path.c_str());
        checker.unreadable = true;
        return;
    }
    parse_text(std::move(text), path.string());
}

// Only when the archive cannot be opened is its FILE closed here; otherwise both stay in
// checker.wads for resource lookups and the final close.
void add_wad(const fs::path& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    Wad* wad = f ? wad_open(f) : nullptr;
    if (!wad) {
        std::fprintf(stderr, "kmvcheck: cannot open archive %s\n", path.c_str());
        if (f)
            std::fclose(f);
        checker.unreadable = true;
        return;
    }
    checker.wads.emplace_back(f, wad);
    // The entries whose names match this pattern are the scripts read.
    dyn_array* entries = wad_select(wad, "mvs/.+\\.kmv$");
    for (uint32_t i = 0; entries && i < entries->count; ++i) {
        auto* entry = static_cast<WadEntry*>(dyn_array_at(entries, i));
        // An entry that cannot be sought to is skipped without marking the run unreadable.
        if (!wad_seek_entry(wad, entry))
            continue;
        std::string text(entry->size, '\0');
        // A short read marks the run unreadable and drops only this entry; the other entries are
        // still parsed.
        if (wad_read(entry, text.data(), entry->size) != entry->size) {
            std::fprintf(stderr, "kmvcheck: %s: entry %s is cut short\n", path.c_str(), entry->name);
            checker.unreadable = true;
            continue;
        }
        // The entry's name stands as the file in every report about it.
        parse_text(std::move(text), entry->name);
    }
    dyn_array_free(entries);
}

// A folder is searched, a .wad is opened as an archive, and anything else is read as a script,
// whatever its extension.
void add_input(const std::string& arg)
{
    fs::path path(arg);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> found;
        // The walk stops at the first filesystem error it meets.
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".kmv")
                found.push_back(it->path());
        // Sorted, so scripts are parsed in one order from run to run, whatever order the directory
        // listing gives.
        std::sort(found.begin(), found.end());
        for (const fs::path& p : found)
            add_script_file(p);
        // parse_options has already run, so -r counts even when it comes after the folder. With
        // it, each folder argument also becomes a resource root, added once, alongside any --root
        // folders.
        if (checker.opt.resources && std::find(checker.opt.roots.begin(), checker.opt.roots.end(), arg) ==
                                         checker.opt.roots.end())
            checker.opt.roots.push_back(arg);
    } else if (path.extension() == ".wad") {
        add_wad(path);
    } else {
        add_script_file(path);
    }
}

std::string where(const Movie* m)
{
    auto it = checker.file_of.find(m);
    return it == checker.file_of.end() ? std::string("?") : it->second;
}

void on_unresolved(Movie* ref, void*)
{
    report(where(ref), static_cast<int>(ref->line), std::string("unresolved reference $") + ref->name);
}

// Archives are searched first, then each root joined with the name; a filesystem error counts as
// not found.
bool resource_exists(const std::string& name)
{
    for (auto& [file, wad] : checker.wads)
        if (wad_find(wad, name.c_str()))
            return true;
    std::error_code ec;
    for (const std::string& root : checker.opt.roots)
        if (fs::is_regular_file(fs::path(root) / name, ec))
            return true;
    return false;
}

// Collects one need per display, sound and music element of the library. A display or sound with
// no file is reported on its own; music with no file is passed over.
void check_resources()
{
    struct Need {
        const char* what;
        const Movie* m;
        std::string name;
    };
    std::vector<Need> needs;
    movie_list_visit(&movie_library, nullptr, nullptr,
                     [](Movie* m, void* d) {
                         auto* out = static_cast<std::vector<Need>*>(d);
                         if (m->kind == MovieKind::display) {
                             const char* image = movie_as<MovieDisplay>(m)->image;
                             if (!image)
                                 out->push_back({"display without an image (-f)", m, ""});
                             else
                                 out->push_back({"image", m, image});
                         } else if (m->kind == MovieKind::sound) {
                             const char* file = movie_as<MovieSound>(m)->file;
                             if (!file)
                                 out->push_back({"sound without a file (-f)", m, ""});
                             else
                                 out->push_back({"sound", m, file});
                         } else if (m->kind == MovieKind::music && movie_as<MovieMusic>(m)->file) {
                             out->push_back({"music", m, movie_as<MovieMusic>(m)->file});
                         }
                     },
                     &needs);
    // The same element naming the same file is checked once.
    std::set<std::pair<const Movie*, std::string>> reported;
    // Caches existence by name: two displays naming "a.png" cost one lookup, and each of them is
    // reported if it is missing.
    std::map<std::string, bool> exists;
    for (const Need& n : needs) {
        if (!reported.insert({n.m, n.name}).second)
            continue;
        if (n.name.empty()) {
            report(where(n.m), static_cast<int>(n.m->line), n.what);
            continue;
        }
        auto it = exists.find(n.name);
        if (it == exists.end())
            it = exists.emplace(n.name, resource_exists(n.name)).first;
        if (!it->second)
            report(where(n.m), static_cast<int>(n.m->line), std::string(n.what) + " \"" + n.name + "\" not found");
    }
}

// Returns the exit status to stop with (0 for help, 2 for bad usage) or -1 to go on; a lone "-" is
// taken as an input, since options need more than one character.
int parse_options(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (a == "-r" || a == "--resources") {
            checker.opt.resources = true;
        } else if (a == "-q" || a == "--quiet") {
            checker.opt.quiet = true;
        } else if (a == "--root") {
            if (++i >= argc) {
                std::fputs("kmvcheck: --root needs a folder\n", stderr);
                return 2;
            }
            checker.opt.roots.push_back(argv[i]);
        } else if (a == "--require") {
            if (++i >= argc) {
                std::fputs("kmvcheck: --require needs a movie name\n", stderr);
                return 2;
            }
            checker.opt.required.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "kmvcheck: unknown option %s\n%s", a.c_str(), USAGE);
            return 2;
        } else {
            checker.opt.inputs.push_back(a);
        }
    }
    if (checker.opt.inputs.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return -1;
}

}  // namespace

// The engine library asks its program for a game object; the checker has none.
void register_game_methods() {}

int main(int argc, char** argv)
{
    if (int status = parse_options(argc, argv); status >= 0)
        return status;
    // Set before any input is parsed, so `[` and `]` become reported errors instead of stopping
    // the engine.
    movie_parse_set_jam_handler(on_jam);
    for (const std::string& input : checker.opt.inputs)
        add_input(input);

    // Parse errors, with the file and line the parser recorded.
    for (uint32_t i = 0; i < engine_errors()->count; ++i) {
        // An error with no recorded file is reported under "?".
        const EngineError* e = dyn_array_rec<EngineError>(engine_errors(), i);
        report(e->file ? e->file : "?", e->line, e->text);
    }
    // Indexed after every script is in the library and before the lookups below, so names from
    // every script are found.
    movie_index_names();
    // Reports each reference still unresolved, at the line and script of the referring element.
    movie_resolve_report(&movie_library, movie_lookup, on_unresolved, nullptr);
    if (checker.opt.resources)
        check_resources();
    for (const std::string& name : checker.opt.required)
        if (!movie_index_get(name))
            report("(all scripts)", 0, "required movie \"" + name + "\" is not defined");

    // By file and line; problems of one line keep the order they were found in.
    std::stable_sort(checker.problems.begin(), checker.problems.end(), [](const auto& a, const auto& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    for (const auto& p : checker.problems)
        std::printf("%s:%d: %s\n", p.file.c_str(), p.line, p.text.c_str());
    // The summary goes to stderr, leaving stdout with nothing but the problem lines.
    if (!checker.opt.quiet)
        std::fprintf(stderr, "kmvcheck: %u script%s, %u definition%s, %zu error%s\n", checker.scripts,
                     checker.scripts == 1 ? "" : "s", movie_library.count, movie_library.count == 1 ? "" : "s",
                     checker.problems.size(), checker.problems.size() == 1 ? "" : "s");

    // The library and error list are cleared before the archives they were read from are closed.
    movie_library_reset();
    engine_errors_clear();
    for (auto& [file, wad] : checker.wads) {
        wad_close(wad);
        std::fclose(file);
    }
    // Unreadable input outranks found problems: the status is 2 even then.
    if (checker.unreadable)
        return 2;
    return checker.problems.empty() ? 0 : 1;
}
