// Helpers shared by the test suites.
#pragma once

#include <string>

// A fresh empty folder under the build tree's temporary area, removed and
// recreated on every call with the same name.
std::string test_temp_dir(const std::string& name);
// Writes bytes to path (creating parent folders); returns false on failure.
bool test_write_file(const std::string& path, const std::string& bytes);
// The whole content of path ("" when unreadable).
std::string test_read_file(const std::string& path);
