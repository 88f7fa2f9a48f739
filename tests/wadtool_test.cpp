// Runs the built archive tool as a separate process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "wad.h"

namespace fs = std::filesystem;

namespace {

// The tool's path is fixed at build time from KVX_TEST_BINARY_DIR; SetUp fails every test early
// when the binary is not there.
const std::string TOOL = std::string(KVX_TEST_BINARY_DIR) + "/tools/wadtool/wadtool";

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs the tool with the given words (no shell); collects standard output.
RunResult run_tool(const std::vector<std::string>& words)
{
    // Standard output goes through a file in a temporary folder and is read back only after the
    // process has ended.
    std::string out_path = test_temp_dir("wadtool_run") + "/stdout";
    RunResult r;
    r.status = test_run(TOOL, words, out_path);
    r.out = test_read_file(out_path);
    return r;
}

// Every regular file below dir, by relative "/" path, with its bytes.
std::map<std::string, std::string> tree(const std::string& dir)
{
    std::map<std::string, std::string> files;
    // Keys are relative paths in generic form, so they use "/" separators and compare directly
    // against the name literals in the tests.
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).generic_string()] = test_read_file(e.path().string());
    return files;
}

// Deterministic bytes: byte i is (i * 131 + seed * 7) & 0xff. For example, with seed 1 the first
// bytes are 7 and 138, so each seed gives different contents, including bytes above 0x7f.
std::string bytes_of(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7) & 0xff);
    return s;
}

class WadTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(TOOL)) << "build the wadtool target first: " << TOOL; }
};

TEST_F(WadTool, PackListExtractRoundTripsAFolder)
{
    std::string root = test_temp_dir("wadtool_roundtrip");
    // The set covers an empty file, nested folders, an upper-case name that sorts before lower
    // case, dots inside a name and all-zero contents.
    std::map<std::string, std::string> files = {
        {"mvs/Menu.kmv", "movie Menu {\n}\n"},
        {"mvs/a.kmv", ""},
        {"img/bricks/b1.png", bytes_of(1001, 1)},
        {"levels/01_1.lv", bytes_of(7, 2)},
        {"Z-upper.txt", "sorted before lower case"},
        {"snd/a..b.wav", bytes_of(8, 3)},  // ".." inside a name is fine
        {"zero", std::string(16, '\0')},
    };
    for (auto& [name, data] : files)
        ASSERT_TRUE(test_write_file(root + "/in/" + name, data));
    std::string wad = root + "/data.wad";

    ASSERT_EQ(run_tool({"pack", root + "/in", wad}).status, 0);

    // The index: every file, sorted by name in byte order, with its size.
    RunResult list = run_tool({"list", wad});
    ASSERT_EQ(list.status, 0);
    std::string expected;
    for (auto& [name, data] : files) {  // std::map iterates in byte order
        char line[256];
        // Each index line is the size right-aligned in ten columns, two spaces, then the name,
        // e.g. "      1001  img/bricks/b1.png".
        std::snprintf(line, sizeof line, "%10zu  %s\n", data.size(), name.c_str());
        expected += line;
    }
    EXPECT_EQ(list.out, expected);

    ASSERT_EQ(run_tool({"extract", wad, root + "/out"}).status, 0);
    // Extraction must reproduce exactly the packed names and bytes, with nothing extra.
    EXPECT_EQ(tree(root + "/out"), files);

    // Packing is deterministic, and the padding is zero.
    ASSERT_EQ(run_tool({"pack", root + "/in", root + "/again.wad"}).status, 0);
    std::string archive = test_read_file(wad);
    EXPECT_EQ(test_read_file(root + "/again.wad"), archive);
    FILE* f = std::fopen(wad.c_str(), "rb");
    Wad* w = wad_open(f);
    ASSERT_EQ(w->count, files.size());
    // A byte is marked covered when the test accounts for it. Bytes 0 to 3 count as covered; bytes
    // 4 to 7 are left uncovered, so they must be zero.
    std::string covered(archive.size(), 0);
    for (size_t i = 0; i < 8; ++i)
        covered[i] = i < 4;
    for (uint32_t i = 0; i < w->count; ++i) {
        WadEntry* e = w->entries[i];
        // The test expects each entry's 12-byte header and name just before its data, rounded up
        // to a multiple of 8. For a name_len of 11, 12 + 11 = 23 rounds to 24, so the header
        // starts 24 bytes before data_pos and its last byte must be zero padding.
        size_t head = e->data_pos - ((12 + e->name_len + 7) / 8 * 8);
        for (size_t k = head; k < head + 12 + e->name_len; ++k)
            covered[k] = 1;
        // Bytes between the end of an entry's data and the next header are left uncovered, so they
        // are checked as padding.
        for (size_t k = e->data_pos; k < e->data_pos + e->size; ++k)
            covered[k] = 1;
    }
    for (size_t k = 0; k < archive.size(); ++k) {
        if (!covered[k]) {
            EXPECT_EQ(archive[k], '\0') << "padding byte " << k;
        }
    }
    EXPECT_EQ(archive.size() % 8, 0u);
    wad_close(w);
    std::fclose(f);
}

TEST_F(WadTool, PackReplacesAnOlderArchiveInsideTheFolder)
{
    std::string root = test_temp_dir("wadtool_inside");
    ASSERT_TRUE(test_write_file(root + "/a.txt", "A"));
    // The second pack runs over a folder that already holds data.wad. The list must still show
    // only a.txt, so the old archive is not packed into the new one.
    ASSERT_EQ(run_tool({"pack", root, root + "/data.wad"}).status, 0);
    ASSERT_EQ(run_tool({"pack", root, root + "/data.wad"}).status, 0);
    RunResult list = run_tool({"list", root + "/data.wad"});
    EXPECT_EQ(list.out, "         1  a.txt\n");
    // No temporary file is left next to it.
    EXPECT_EQ(tree(root).size(), 2u);
}

TEST_F(WadTool, ExtractRefusesNamesThatLeaveTheFolder)
{
    const std::string root = test_temp_dir("wadtool_refuse");
    const std::string absolute = root + "/abs-x";
    const std::string bad_names[] = {"../x", absolute, "a/../../x", "..", "a/..", "./x", "a//b", "", "a\\..\\x"};
    for (const std::string& bad : bad_names) {
        // Each name starts from an empty root, so output left by an earlier pass cannot hide or
        // fake a result.
        fs::remove_all(root);
        fs::create_directories(root);
        // A valid entry comes first, so the checks below show that one bad name stops the whole
        // extraction, not just its own entry.
        const WadSource entries[] = {{"good.txt", "g", 1}, {bad.c_str(), "evil", 4}};
        std::string wad = root + "/bad.wad";
        ASSERT_TRUE(wad_write_file(wad.c_str(), entries));
        RunResult r = run_tool({"extract", wad, root + "/out/deep"});
        EXPECT_EQ(r.status, 1) << bad;
        // Nothing is written at all, neither inside nor beside the folder.
        EXPECT_FALSE(fs::exists(root + "/out/deep/good.txt")) << bad;
        EXPECT_FALSE(fs::exists(root + "/out/x")) << bad;
        EXPECT_FALSE(fs::exists(absolute)) << bad;
        // Only bad.wad itself may remain under root.
        EXPECT_EQ(tree(root).size(), 1u) << bad;
    }
}

TEST_F(WadTool, ExtractDoesNotFollowALinkOutOfTheFolder)
{
    std::string root = test_temp_dir("wadtool_link");
    fs::create_directories(root + "/outside");
    fs::create_directories(root + "/out");
    fs::create_directory_symlink(root + "/outside", root + "/out/link");
    // One link is a folder link and one a dangling file link, both pointing outside the output
    // folder. Writing through either would put a file in "outside".
    fs::create_symlink(root + "/outside/target", root + "/out/file-link");
    for (const char* name : {"link/evil", "file-link"}) {
        const WadSource entries[] = {{name, "evil", 4}};
        std::string wad = root + "/link.wad";
        ASSERT_TRUE(wad_write_file(wad.c_str(), entries));
        EXPECT_EQ(run_tool({"extract", wad, root + "/out"}).status, 1) << name;
        EXPECT_TRUE(fs::is_empty(root + "/outside")) << name;
    }
}

TEST_F(WadTool, ExtractOfATruncatedEntryFails)
{
    std::string root = test_temp_dir("wadtool_trunc");
    std::string data = bytes_of(100, 5);
    const WadSource entries[] = {{"big.bin", data.data(), 100}};
    std::string wad = root + "/t.wad";
    ASSERT_TRUE(wad_write_file(wad.c_str(), entries));
    std::string bytes = test_read_file(wad);
    // The file loses the last 50 of the entry's 100 data bytes. The list still reports the
    // recorded size, but extraction must fail.
    ASSERT_TRUE(test_write_file(wad, bytes.substr(0, bytes.size() - 50)));
    EXPECT_EQ(run_tool({"list", wad}).out, "       100  big.bin\n");
    EXPECT_EQ(run_tool({"extract", wad, root + "/out"}).status, 1);
}

TEST_F(WadTool, UsageAndMissingInput)
{
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    std::string root = test_temp_dir("wadtool_usage");
    // Wrong usage (no words, a missing argument, an unknown command) is expected to exit with 2; a
    // missing input file or folder exits with 1.
    const Case cases[] = {
        {{}, 2},
        {{"pack", root}, 2},
        {{"frobnicate", "a", "b"}, 2},
        {{"list", root + "/missing.wad"}, 1},
        {{"extract", root + "/missing.wad", root + "/out"}, 1},
        {{"pack", root + "/no-such-folder", root + "/x.wad"}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run_tool(c.words).status, c.status) << (c.words.empty() ? "" : c.words[0]);
    // A pack that fails must leave no archive behind.
    EXPECT_FALSE(fs::exists(root + "/x.wad"));
}

}  // namespace
