// Helpers shared by the test suites.
#pragma once

#include <string>
#include <vector>

struct level_def;

// A fresh empty folder under the build tree's temporary area, removed and
// recreated on every call with the same name.
std::string test_temp_dir(const std::string& name);
// Writes bytes to path (creating parent folders); returns false on failure.
bool test_write_file(const std::string& path, const std::string& bytes);
// The whole content of path ("" when unreadable).
std::string test_read_file(const std::string& path);
// Runs the program at path with the given words (no shell), its standard
// output and error into the files named (to /dev/null when a name is
// empty); returns its exit status, or -1 when it did not exit.
int test_run(const std::string& program, const std::vector<std::string>& words, const std::string& out_path = "",
             const std::string& err_path = "");
// Sets col/row of every cell of def, links its spans and marks it loaded,
// as loading a level does.
void test_level_finish(level_def& def);
