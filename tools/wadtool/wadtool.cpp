// wadtool: packs a folder into a wad archive, lists an archive, and unpacks
// one into a folder.
//
//   wadtool pack DIR OUT.wad     every regular file under DIR, named by its
//                                path relative to DIR with "/" separators,
//                                in byte order of the names; written to a
//                                temporary file and renamed over OUT.wad
//   wadtool list WAD             one line per entry: size, two blanks, name
//   wadtool extract WAD DIR      writes every entry below DIR
//
// An archive is outside input: extract checks every name before it writes
// anything and refuses names that are empty, absolute or climb with "..",
// and it never follows a symbolic link out of DIR.  Exit status: 0 done,
// 1 failure, 2 usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "wad.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_FAIL = 1;
constexpr int EXIT_USAGE = 2;

int usage()
{
    std::fputs("usage: wadtool pack DIR OUT.wad\n"
               "       wadtool list WAD\n"
               "       wadtool extract WAD DIR\n",
               stderr);
    return EXIT_USAGE;
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "wadtool: %s\n", what.c_str());
    return EXIT_FAIL;
}

bool read_file(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// An entry name is safe to write below a folder when it is a relative path
// of plain components: not empty, no leading "/", no empty, "." or ".."
// component, no backslash (a separator elsewhere).
bool safe_entry_name(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Opens the archive and reads its index; null (with a message) on failure.
struct OpenWad {
    FILE* file = nullptr;
    Wad* wad = nullptr;
    ~OpenWad()
    {
        wad_close(wad);
        if (file)
            std::fclose(file);
    }
};

bool open_archive(const char* path, OpenWad& w)
{
    w.file = std::fopen(path, "rb");
    if (!w.file) {
        fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
        return false;
    }
    w.wad = wad_open(w.file);
    return true;
}

int cmd_pack(const char* dir, const char* out)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return fail(std::string(dir) + " is not a folder");
    fs::path out_abs = fs::weakly_canonical(out, ec);
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        // An older archive inside the folder is not packed into the new one.
        if (fs::weakly_canonical(it->path(), ec) == out_abs)
            continue;
        files.emplace_back(fs::relative(it->path(), dir, ec).generic_string(), it->path());
    }
    if (ec)
        return fail(std::string("cannot read ") + dir + ": " + ec.message());
    std::sort(files.begin(), files.end());

    std::vector<std::string> data(files.size());
    std::vector<WadSource> sources(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (!read_file(files[i].second, data[i]))
            return fail("cannot read " + files[i].second.string());
        if (data[i].size() > UINT32_MAX)
            return fail(files[i].second.string() + " is too large for an archive");
        sources[i] = WadSource{files[i].first.c_str(), data[i].data(), static_cast<uint32_t>(data[i].size())};
    }
    if (!wad_write_file(out, sources))
        return fail(std::string("cannot write ") + out + ": " + std::strerror(errno));
    return 0;
}

int cmd_list(const char* path)
{
    OpenWad w;
    if (!open_archive(path, w))
        return EXIT_FAIL;
    for (uint32_t i = 0; i < w.wad->count; ++i)
        std::printf("%10u  %s\n", w.wad->entries[i]->size, w.wad->entries[i]->name);
    return 0;
}

// Creates every folder of `rel` below `root` and opens the file for writing,
// refusing to pass through (or write to) a symbolic link.  -1 on failure.
int create_below(const fs::path& root, const std::string& rel)
{
    fs::path at = root;
    fs::path rel_path(rel);
    for (auto it = rel_path.begin(); it != rel_path.end(); ++it) {
        at /= *it;
        struct stat st;
        bool last = std::next(it) == rel_path.end();
        if (lstat(at.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                errno = ELOOP;
                return -1;
            }
            if (!last && !S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return -1;
            }
        } else if (!last && mkdir(at.c_str(), 0755) != 0) {
            return -1;
        }
    }
    return open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool write_fd(int fd, const char* p, size_t n)
{
    while (n) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

int cmd_extract(const char* path, const char* dir)
{
    OpenWad w;
    if (!open_archive(path, w))
        return EXIT_FAIL;
    for (uint32_t i = 0; i < w.wad->count; ++i)
        if (!safe_entry_name(w.wad->entries[i]->name))
            return fail(std::string("refusing entry name \"") + w.wad->entries[i]->name + "\" in " + path);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return fail(std::string("cannot create ") + dir + ": " + ec.message());
    std::set<std::string> written;
    std::string buf;
    for (uint32_t i = 0; i < w.wad->count; ++i) {
        WadEntry* e = w.wad->entries[i];
        // The engine only ever sees the first of two equal names.
        if (!written.insert(e->name).second)
            continue;
        buf.assign(e->size, '\0');
        wad_seek_entry(w.wad, e);
        if (wad_read(e, buf.data(), e->size) != e->size)
            return fail(std::string("entry \"") + e->name + "\" runs past the end of " + path);
        int fd = create_below(dir, e->name);
        if (fd < 0)
            return fail(std::string("cannot create ") + dir + "/" + e->name + ": " + std::strerror(errno));
        bool ok = write_fd(fd, buf.data(), buf.size());
        if (close(fd) != 0)
            ok = false;
        if (!ok)
            return fail(std::string("cannot write ") + dir + "/" + e->name + ": " + std::strerror(errno));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "pack"))
        return cmd_pack(argv[2], argv[3]);
    if (argc == 3 && !std::strcmp(argv[1], "list"))
        return cmd_list(argv[2]);
    if (argc == 4 && !std::strcmp(argv[1], "extract"))
        return cmd_extract(argv[2], argv[3]);
    return usage();
}
