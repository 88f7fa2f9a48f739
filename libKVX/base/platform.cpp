/*
 * Wraps the POSIX and XDG services the game needs beyond SDL: paths and folders under the user's
 * data folder, atomic file writes and removal of their leftovers, helper programs run without a
 * shell, the clipboard, a browser opener, a single-instance lock, quit signals and the desktop
 * depth. State for the whole process sits in one PlatformState record, plus a sig_atomic_t written
 * by the signal handler. Returned text is pool-allocated through the text helpers and is released
 * with pool_free.
 */
#include "platform.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "identity.h"
#include "pool.h"
#include "text.h"

extern char** environ;

namespace {

// Lives for the whole process: the descriptor holding the single-instance
// lock, and the cached desktop depth.
struct PlatformState {
    // -1 while no lock is held. Once set, activate_existing returns at once.
    int lock_fd = -1;
    // -1 until the depth has been read with SDL video running.
    int depth = -1;
    pid_t browser_pid = -1;                     // the last opener while it runs
    BrowserState browser = BrowserState::none;  // how the last opener went
};
PlatformState platform;

// The quit signal that came and is not yet answered (0: none).  Written only
// by the handler and quit_signal_clear; a sig_atomic_t is the one type a
// handler may safely write.
volatile sig_atomic_t quit_signal = 0;

// Only records the number; the main loop answers it through quit_signal_pending.
void on_quit_signal(int sig) { quit_signal = sig; }

// The user's data folder: $XDG_DATA_HOME, else $HOME/.local/share, else the
// password database's home, else /tmp.
std::string user_data_root()
{
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME is tried.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !home[0])
        return "/tmp";
    return std::string(home) + "/.local/share";
}

}  // namespace

char* path_join(const char* dir, const char* file)
{
    if (!file)
        return nullptr;
    if (!dir)
        return text_dup(file);
    size_t n = std::strlen(dir);
    if (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\'))
        return text_concat(dir, file, nullptr);
    return text_concat(dir, "/", file, nullptr);
}

char* parent_dir(const char* path)
{
    if (!path)
        return nullptr;
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    const char* cut = a > b ? a : b;
    if (!cut)
        return nullptr;
    // The separator is dropped: "a/b\\c" gives "a/b", and "/x" gives an empty text.
    return text_ndup(path, static_cast<size_t>(cut - path));
}

int make_dirs(const char* path)
{
    if (!path || !path[0])
        return 0;
    if (mkdir(path, 0700) == 0)
        return 1;
    // Only ENOENT (a missing parent) leads to building parents. An existing folder fails with
    // EEXIST and returns 0.
    if (errno != ENOENT)
        return 0;
    char* parent = parent_dir(path);
    // The parent's own result is ignored; the second mkdir decides.
    if (parent && parent[0])
        make_dirs(parent);
    pool_free(parent);
    return mkdir(path, 0700) == 0 ? 1 : 0;
}

int make_parent_dirs(const char* path)
{
    char* dir = parent_dir(path);
    if (!dir)
        return 1;  // a bare name lives in the working folder
    if (dir[0])
        make_dirs(dir);
    struct stat st;
    // An empty dir means the root, as for "/x", and counts as present. Otherwise the folder must
    // exist after make_dirs, whether new or old.
    const bool there = !dir[0] || (stat(dir, &st) == 0 && S_ISDIR(st.st_mode));
    pool_free(dir);
    return there ? 1 : 0;
}

char* app_data_dir(const char* relative)
{
    std::string root = user_data_root();
    char* full = path_join(root.c_str(), relative);
    make_dirs(full);
    set_hidden(full, 1);
    return full;
}

void set_hidden(const char* path, int /*on*/)
{
    struct stat st;
    (void)stat(path, &st);
}

void file_delete(const char* path)
{
    if (path)
        unlink(path);
}

int file_write_atomic(const char* path, unsigned mode, bool (*write)(FILE* f, void* ctx), void* ctx)
{
    if (!path || !write)
        return 0;
    // The temporary sits in path's folder, so rename stays on one file system. mkstemp fills in
    // the X's in place, which is why it gets a writable buffer.
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return 0;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        // Saved so that close and unlink cannot overwrite why fdopen failed.
        int err = errno;
        close(fd);
        unlink(tmp.c_str());
        errno = err;
        return 0;
    }
    // The data is flushed and synced before the rename, so path never names unwritten content. The
    // chain stops at the first failure.
    bool ok = write(f, ctx) && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    int err = errno;
    // An fclose error replaces errno only when all earlier steps succeeded, so the first failure's
    // reason is kept.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // mkstemp makes the file private to its owner; the caller chooses.
    if (ok && chmod(tmp.c_str(), mode) != 0) {
        ok = false;
        err = errno;
    }
    // rename swaps path in one step: readers see the old file or the whole new one.
    if (ok && std::rename(tmp.c_str(), path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = err;
    }
    return ok ? 1 : 0;
}

int file_write_atomic_leftovers_remove(const char* path)
{
    if (!path || !*path)
        return 0;
    const std::string full = path;
    const size_t slash = full.rfind('/');
    // A path in the root, "/f", keeps "/" as its folder; a bare name uses the working folder.
    const std::string dir = slash == std::string::npos ? "." : full.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        // mkstemp's six letters and digits after the name and a full stop.
        constexpr size_t TEMP_LETTERS = 6;
        const std::string name = e->d_name;
        // For "save.dat" a candidate must be exactly "save.dat." plus six characters, 15 bytes in
        // all.
        if (name.size() != base.size() + 1 + TEMP_LETTERS || name.compare(0, base.size(), base) != 0 ||
            name[base.size()] != '.')
            continue;
        bool ours = true;
        for (size_t i = base.size() + 1; i < name.size(); ++i)
            ours = ours && std::isalnum(static_cast<unsigned char>(name[i]));
        const std::string leftover = dir + "/" + name;
        struct stat st {};
        // lstat keeps a symbolic link with a matching name from being removed; only regular files
        // are unlinked.
        if (ours && lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(leftover.c_str()) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

char* user_name()
{
    const passwd* pw = getpwuid(geteuid());
    if (pw && pw->pw_name && pw->pw_name[0])
        return text_dup(pw->pw_name);
    for (const char* var : {"USER", "USERNAME"}) {
        const char* v = std::getenv(var);
        if (v && v[0])
            return text_dup(v);
    }
    return nullptr;
}

bool platform_has_program(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path || !name)
        return false;
    std::string all(path);
    size_t start = 0;
    // The <= lets a trailing colon give a final empty entry, which is skipped like any empty
    // entry.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int platform_spawn(const char* const* argv, char** out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fd[2] = {-1, -1};
    if (out) {
        *out = nullptr;
        if (pipe(pipe_fd) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        // The child's stdout becomes the pipe's write end, and both original pipe descriptors are
        // closed in the child.
        posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_fd[1]);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (!out)
        return rc == 0 ? pid : -1;
    // The parent closes its write end at once. Otherwise read would never see end-of-file and the
    // loop would not end.
    close(pipe_fd[1]);
    if (rc != 0) {
        close(pipe_fd[0]);
        return -1;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
    close(pipe_fd[0]);
    int status = 0;
    // Reaps the child, retrying after interrupts. Output is kept only for exit status 0 and
    // non-empty text.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty())
        *out = text_dup(text.c_str());
    return pid;
}

char* clipboard_text()
{
    static const char* const xclip[] = {"xclip", "-o", "-selection", "clipboard", nullptr};
    static const char* const xsel[] = {"xsel", "--clipboard", "--output", nullptr};
    static const char* const wl[] = {"wl-paste", "--no-newline", nullptr};
    // Under Wayland wl-paste goes first; xclip is also listed second, so it is still tried when
    // wl-paste is missing.
    const char* const* tools[] = {std::getenv("WAYLAND_DISPLAY") ? wl : xclip, xclip, xsel};
    for (const char* const* argv : tools) {
        if (!platform_has_program(argv[0]))
            continue;
        char* text = nullptr;
        platform_spawn(argv, &text);
        // The first installed tool decides: if it fails or prints nothing, null is returned
        // without trying the others.
        return text;
    }
    return nullptr;
}

bool open_in_browser(const char* address)
{
    if (!address)
        return false;
    // Reaps an earlier opener before its pid is overwritten.
    browser_state();  // collects an earlier opener that has ended
    const char* argv[] = {"xdg-open", address, nullptr};
    const int pid = platform_has_program(argv[0]) ? platform_spawn(argv, nullptr) : -1;
    platform.browser_pid = pid;
    platform.browser = pid > 0 ? BrowserState::running : BrowserState::failed;
    return pid > 0;
}

BrowserState browser_state()
{
    if (platform.browser != BrowserState::running || platform.browser_pid <= 0)
        return platform.browser;
    int status = 0;
    // 0 means the child still runs. Otherwise the outcome is fixed: opened only for a normal exit
    // with status 0.
    const pid_t done = waitpid(platform.browser_pid, &status, WNOHANG);
    if (done == 0)
        return BrowserState::running;
    platform.browser_pid = -1;
    const bool ok = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    platform.browser = ok ? BrowserState::opened : BrowserState::failed;
    return platform.browser;
}

void browser_state_reset()
{
    browser_state();
    platform.browser_pid = -1;
    platform.browser = BrowserState::none;
}

void set_not_topmost() {}

int activate_existing(const char* /*title*/, const char* window_class)
{
    if (platform.lock_fd >= 0)
        return 0;
    char* dir = app_data_dir(game_identity().user_folder);
    // The lock file, "<class>.lock", lies in the per-user folder of the identity in force.
    char* path = path_join(dir, text_format("%s.lock", window_class ? window_class : "instance"));
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    pool_free(path);
    pool_free(dir);
    if (fd < 0)
        return 0;  // no folder to lock in: run rather than refuse to start
    // A non-blocking exclusive lock. EWOULDBLOCK means another process holds it; any other failure
    // lets this copy run.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return errno == EWOULDBLOCK ? 1 : 0;
    }
    // The descriptor stays open, and so keeps the lock, until platform_release_instance_lock or
    // the end of the process.
    platform.lock_fd = fd;
    return 0;
}

void platform_release_instance_lock()
{
    if (platform.lock_fd >= 0)
        close(platform.lock_fd);
    platform.lock_fd = -1;
}

void quit_signals_install()
{
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls go on (SDL's and the C library's reads and
    // sleeps need not see EINTR); a second signal of the kind, after the
    // first was recorded, takes the default action and ends the process.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

int quit_signal_pending() { return quit_signal; }

void quit_signal_clear() { quit_signal = 0; }

void set_env(const char* name, const char* value)
{
    if (name && value)
        setenv(name, value, 1);
}

int desktop_depth()
{
    if (platform.depth < 0) {
        // Video info is asked for only once SDL video is running.
        const SDL_VideoInfo* info = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetVideoInfo() : nullptr;
        if (!info)
            return 0;  // not cached: SDL may start later
        platform.depth = info->vfmt ? info->vfmt->BitsPerPixel : 0;
    }
    return platform.depth;
}
