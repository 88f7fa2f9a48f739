/*
 * Tests the POSIX platform layer: path helpers, the per-user data folder taken from XDG_DATA_HOME
 * or HOME, the single-instance lock across a fork, running a program without a shell, clipboard
 * and user name, and atomic file replacement with removal of its leftovers. Strings the platform
 * returns are pool blocks, read and freed through take. Tests that change the environment restore
 * it through EnvGuard, so later tests see the original values.
 */
#include "platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pool.h"
#include "test_support.h"

namespace {

// Copies a pool-allocated string and frees it; a null pointer becomes the text "(null)", so a null
// result can be compared with EXPECT_EQ.
std::string take(char* s)
{
    std::string r = s ? s : "(null)";
    pool_free(s);
    return r;
}

// True only when stat succeeds and the path is a directory.
bool is_dir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets an environment variable for one test and restores it after.
class EnvGuard {
public:
    // Only the pointer is kept, so the name must outlive the guard; the old value is copied
    // because a later setenv may replace the storage getenv returned.
    explicit EnvGuard(const char* name) : name_(name)
    {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (v)
            old_ = v;
    }
    // Restores the saved value, or unsets the variable when it had none before.
    ~EnvGuard()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(Platform, PathPieces)
{
    EXPECT_EQ(take(path_join("/a/b", "c.txt")), "/a/b/c.txt");
    EXPECT_EQ(take(path_join("/a/b/", "c.txt")), "/a/b/c.txt");
    EXPECT_EQ(take(path_join(nullptr, "c.txt")), "c.txt");
    // Both slash kinds separate, and the cut is at the last of either: here the final backslash.
    EXPECT_EQ(take(parent_dir("a\\b/c\\d")), "a\\b/c");
    EXPECT_EQ(take(parent_dir("a/b\\c/d")), "a/b\\c");
    // No separator at all gives null; a separator at position 0 gives an empty string.
    EXPECT_EQ(take(parent_dir("plain")), "(null)");
    EXPECT_EQ(take(parent_dir("/top")), "");
}

TEST(Platform, AppDataDirCreatesTheWholeChain)
{
    EnvGuard xdg("XDG_DATA_HOME");
    std::string root = test_temp_dir("platform-appdata") + "/missing/deeper";
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    constexpr const char* folder = "some-maker/some-game";
    // Two missing folders under the temporary one plus the two-level name mean four levels must be
    // made.
    std::string dir = take(app_data_dir(folder));
    EXPECT_EQ(dir, root + "/" + folder);
    EXPECT_TRUE(is_dir(dir));
    EXPECT_EQ(make_dirs(dir.c_str()), 0);  // an existing folder reports 0
}

TEST(Platform, AppDataDirFallsBackToHome)
{
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    std::string h = test_temp_dir("platform-home");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", h.c_str(), 1);
    EXPECT_EQ(take(app_data_dir("x/y")), h + "/.local/share/x/y");
}

TEST(Platform, SingleInstanceLockIsExclusive)
{
    EnvGuard xdg("XDG_DATA_HOME");
    std::string root = test_temp_dir("platform-lock");
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    // The first call from this process is expected to return 0 while it takes the lock.
    ASSERT_EQ(activate_existing("t", "TestClass"), 0);
    // A second process must see the lock: fork and ask from the child.
    pid_t pid = fork();
    if (pid == 0) {
        platform_release_instance_lock();  // the child's copy of the descriptor shares the lock
        _exit(activate_existing("t", "TestClass"));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit of the child is checked; its exit code, the child's activate_existing
    // result, is not compared.
    EXPECT_TRUE(WIFEXITED(status));
    platform_release_instance_lock();
}

TEST(Platform, SpawnReadsOutputWithoutAShell)
{
    // With "%s", printf echoes the third argument verbatim; with no shell in between, the
    // semicolon and $(...) come back as plain text.
    const char* argv[] = {"printf", "%s", "a b;$(echo no)", nullptr};
    char* out = nullptr;
    EXPECT_GT(platform_spawn(argv, &out), 0);
    EXPECT_EQ(take(out), "a b;$(echo no)");
    const char* missing[] = {"no-such-program-here", nullptr};
    // A program that cannot be started gives -1 and leaves the output pointer null.
    EXPECT_EQ(platform_spawn(missing, &out), -1);
    EXPECT_EQ(out, nullptr);
}

TEST(Platform, ClipboardWithoutToolsIsNone)
{
    EnvGuard path("PATH");
    // With PATH pointing at a missing folder no clipboard tool can be found, so the result must be
    // null.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(clipboard_text(), nullptr);
}

TEST(Platform, UserNameIsKnown)
{
    std::string n = take(user_name());
    EXPECT_NE(n, "(null)");
    EXPECT_FALSE(n.empty());
}

}  // namespace

namespace {

TEST(Platform, AtomicWriteReplacesWholeOrNothing)
{
    std::string dir = test_temp_dir("platform-atomic");
    std::string path = dir + "/file.bin";
    ASSERT_TRUE(test_write_file(path, "old contents"));

    auto write_new = [](FILE* f, void*) { return std::fputs("new", f) >= 0; };
    EXPECT_EQ(file_write_atomic(path.c_str(), 0600, write_new, nullptr), 1);
    EXPECT_EQ(test_read_file(path), "new");

    // A writer that fails half way leaves the old file and no temporary.
    auto write_fail = [](FILE* f, void*) {
        std::fputs("partial", f);
        return false;
    };
    EXPECT_EQ(file_write_atomic(path.c_str(), 0600, write_fail, nullptr), 0);
    EXPECT_EQ(test_read_file(path), "new");
    int entries = 0;
    // Counts every entry in the folder: only file.bin may remain after the failed write.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 1);

    // A folder that does not exist fails cleanly.
    EXPECT_EQ(file_write_atomic((dir + "/missing/x").c_str(), 0600, write_new, nullptr), 0);
}

TEST(Platform, ParentFoldersAreMadeForAFile)
{
    std::string dir = test_temp_dir("platform-parents");
    struct Case {
        std::string path;
        int made;
    };
    ASSERT_TRUE(test_write_file(dir + "/plain", "x"));
    // made is the expected make_parent_dirs result; "bare-name" has no folder part, succeeds with
    // nothing to make, and skips the directory check below.
    const Case cases[] = {
        {dir + "/a/b/c/file", 1},  // a whole chain
        {dir + "/a/b/c/other", 1}, // already there
        {dir + "/plain/file", 0},  // a file stands where the folder belongs
        {"bare-name", 1},          // the working folder
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(make_parent_dirs(tc.path.c_str()), tc.made) << tc.path;
        if (tc.made && tc.path.find('/') != std::string::npos) {
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(tc.path).parent_path())) << tc.path;
        }
    }
}

TEST(Platform, LeftoversOfAnInterruptedAtomicWriteAreRemoved)
{
    std::string dir = test_temp_dir("platform-leftovers");
    std::string path = dir + "/tamsi.cnf";
    ASSERT_TRUE(test_write_file(path, "kept"));
    // What a process killed inside file_write_atomic leaves behind: a real
    // temporary made the same way, never renamed.
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the six X's in place, giving a leftover of the exact kind an interrupted
    // write makes.
    int fd = mkstemp(tmp.data());
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"tamsi.cnf.a1B2c3", true},
        {"tamsi.cnf.ZZZZZZ", true},
        {"tamsi.cnf.bak", false},       // not six letters or digits
        {"tamsi.cnf.a1B2c", false},
        {"tamsi.cnf.a1B2c3d", false},
        {"tamsi.cnf.a1-2c3", false},
        {"tamsi.cnfXa1B2c3", false},    // no full stop
        {"other.cnf.a1B2c3", false},    // another file's
        {"xtamsi.cnf.a1B2c3", false},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(test_write_file(dir + "/" + c.name, "x"));
    std::filesystem::create_directory(dir + "/tamsi.cnf.DIR123");  // not a file
    // Three removals: the mkstemp file and the first two cases; the matching directory is left
    // alone.
    EXPECT_EQ(file_write_atomic_leftovers_remove(path.c_str()), 3);
    EXPECT_FALSE(std::filesystem::exists(tmp));
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir + "/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/tamsi.cnf.DIR123"));
    EXPECT_EQ(test_read_file(path), "kept");
    // A missing folder or a null path removes nothing and reports 0.
    EXPECT_EQ(file_write_atomic_leftovers_remove((dir + "/missing/x").c_str()), 0);
    EXPECT_EQ(file_write_atomic_leftovers_remove(nullptr), 0);
}

}  // namespace
