/*
 * Implements the shared test helpers: per-test scratch folders under the build tree, whole-file
 * writes and reads, running a program in a child process with its output sent to files, and
 * finishing a hand-filled level definition so that it looks loaded.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "play/level.h"

namespace fs = std::filesystem;

std::string test_temp_dir(const std::string& name)
{
    fs::path dir = fs::path(KVX_TEST_BINARY_DIR) / "test-tmp" / name;
    std::error_code ec;
    // The error_code form makes a folder that does not exist yet no error, while one left from an
    // earlier run with the same name is wiped.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir.string();
}

bool test_write_file(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    // A failure here is ignored; opening the stream then fails and the return value reports it.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string test_read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that could not be opened gives no characters, so the result is empty.
    s << in.rdbuf();
    return s.str();
}

int test_run(const std::string& program, const std::vector<std::string>& words, const std::string& out_path,
             const std::string& err_path)
{
    pid_t pid = fork();
    if (pid == 0) {
        auto redirect = [](const std::string& path, int fd) {
            // An empty path sends the stream to /dev/null; O_TRUNC drops whatever an earlier run
            // left in the file.
            int file = open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, fd);
        };
        redirect(out_path, 1);
        redirect(err_path, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& w : words)
            argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit leaves the child without running the parent's exit
        // handlers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so it returns -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void test_level_finish(level_def& def)
{
    for (int col = 0; col < LEVEL_COLS; ++col) {
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            def.cells[level_cell_index(col, row)].col = uint8_t(col);
            def.cells[level_cell_index(col, row)].row = uint8_t(row);
        }
    }
    // Spans are linked only after every cell carries its own column and row.
    level_link_spans(&def);
    def.flags = LEVEL_LOADED;
}
