#include "files/prefs.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "kvx_game_methods.h"
#include "platform.h"
#include "pool.h"
#include "text.h"
#include "tobo.h"

hash_table prefs_table;
char* prefs_path = nullptr;
char* screen_name = nullptr;
char* location = nullptr;

namespace {

constexpr int PREFS_BUCKETS = 43;
constexpr const char* WHITE_SPACE = " \t";

// The setting a known key feeds.  PREF_KEYS is the one table both reading
// (prefs_apply) and writing (prefs_save) go by.
enum class PrefKind { depth, flag, volume, text };

struct PrefKey {
    const char* key;
    PrefKind kind;
    int* flag;       // depth and flag keys
    float* volume;   // volume keys
    char** text;     // text keys
};

const PrefKey PREF_KEYS[] = {
    {PREF_BPP, PrefKind::depth, &screen_depth, nullptr, nullptr},
    {PREF_FULLSCREEN, PrefKind::flag, &fullscreen, nullptr, nullptr},
    {PREF_AUDIO, PrefKind::flag, &audio_on, nullptr, nullptr},
    {PREF_MUSIC_VOLUME, PrefKind::volume, nullptr, &music_volume, nullptr},
    {PREF_EFFECTS_VOLUME, PrefKind::volume, nullptr, &effects_volume, nullptr},
    {PREF_SCREEN_NAME, PrefKind::text, nullptr, nullptr, &screen_name},
    {PREF_LOCATION, PrefKind::text, nullptr, nullptr, &location},
};

const PrefKey* find_key(const char* key)
{
    for (const PrefKey& k : PREF_KEYS)
        if (!std::strcmp(k.key, key))
            return &k;
    return nullptr;
}

// "true" exactly; any other spelling is false.
int parse_flag(const char* value) { return !std::strcmp(value, "true") ? 1 : 0; }

// An integer whose base follows from its prefix, up to the first character
// that does not fit; clamped to the range of an int.
int parse_depth(const char* value)
{
    long n = std::strtol(value, nullptr, 0);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

void set_text(const char* key, const char* value)
{
    if (!value || !value[0])
        hash_delete_free(&prefs_table, key, static_cast<int32_t>(std::strlen(key) + 1));
    else
        hash_set_free(&prefs_table, key, static_cast<int32_t>(std::strlen(key) + 1), text_dup(value));
}

// The value a known key is saved with (the text form prefs_apply reads);
// null for an unset text.  Number forms live in text_format's buffer.
const char* pref_text(const PrefKey& k)
{
    switch (k.kind) {
    case PrefKind::depth:
        return text_format("%d", *k.flag);
    case PrefKind::flag:
        return *k.flag ? "true" : "false";
    case PrefKind::volume:
        return text_format("%.3f", static_cast<double>(*k.volume));
    case PrefKind::text:
        return *k.text;
    }
    return nullptr;
}

// Ends the text at its first line feed or carriage return.  Besides the
// line's own end, a scrambled line feed (0x8A) reads as one: the writer
// never puts either inside a key or a value, so whatever follows it is not
// part of one.
void cut_line_end(char* s) { s[std::strcspn(s, "\r\n")] = 0; }

// Reads the next line of f into line (CONFIG_LINE_SIZE bytes): at most
// CONFIG_LINE_SIZE - 1 of its bytes, terminated; the rest of a longer line
// is read and dropped, so that no part of it is taken for a line of its
// own.  The line feed is not kept.  False at the end of the file.
bool read_line(FILE* f, char* line)
{
    size_t n = 0;
    int c = std::getc(f);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = std::getc(f))
        if (n < CONFIG_LINE_SIZE - 1)
            line[n++] = static_cast<char>(c);
    line[n] = 0;
    return true;
}

// Writes all of `bytes`; false when fewer were written.
bool write_all(FILE* f, const std::string& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

int config_file_read_stream(FILE* f, int mode, hash_table* table)
{
    char line[CONFIG_LINE_SIZE];
    uint32_t added = 0;
    while (read_line(f, line)) {
        // A zero byte (also a scrambled 0x80) ends the line's text there,
        // and so does a line end.
        text_to_7bit(line, std::strlen(line));
        cut_line_end(line);
        char* eq = std::strchr(line, '=');
        if (!eq || eq == line)
            continue;
        *eq = 0;
        char* key = line;
        char* value = eq + 1;
        if (mode & CONFIG_STRIP) {
            text_strip_chars(key, WHITE_SPACE);
            text_strip_chars(value, WHITE_SPACE);
        } else if (mode & CONFIG_TRIM) {
            text_trim(key);
            text_trim(value);
        }
        if (!key[0] || !value[0])
            continue;
        const auto key_len = static_cast<int32_t>(std::strlen(key) + 1);
        if (!hash_get(table, key, key_len)) {
            if (added == CONFIG_MAX_NEW_KEYS)
                continue;
            ++added;
        }
        hash_set_free(table, key, key_len, text_dup(value));
    }
    return 1;
}

int config_file_read(const char* path, int mode, hash_table* table)
{
    FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f)
        return 0;
    config_file_read_stream(f, mode, table);
    std::fclose(f);
    return 1;
}

int config_file_write(const char* path, const hash_table* table, int scramble)
{
    struct Job {
        const hash_table* table;
        int scramble;
    } job{table, scramble};
    auto write = [](FILE* f, void* ctx) {
        const auto* j = static_cast<const Job*>(ctx);
        const hash_table* table = j->table;
        bool ok = true;
        for (uint32_t b = 0; ok && table && table->buckets && b < table->nbuckets; ++b) {
            for (const hash_entry* e = table->buckets[b]; ok && e; e = e->next) {
                const char* key = static_cast<const char*>(e->key);
                const char* value = static_cast<const char*>(e->value);
                if (e->key_len < 2 || !value || !value[0])
                    continue;
                std::string line(key, strnlen(key, static_cast<size_t>(e->key_len)));
                if (line.empty())
                    continue;
                line += '=';
                line += value;
                // A line end inside a key or value would turn into a line of
                // its own at the next read; such an entry is not written.
                if (line.find_first_of("\r\n") != std::string::npos)
                    continue;
                if (j->scramble)
                    for (char& c : line)
                        c = static_cast<char>(c | 0x80);
                line += '\n';
                ok = write_all(f, line);
            }
        }
        return ok;
    };
    return file_write_atomic(path, 0600, write, &job);
}

void prefs_apply(const char* key, const char* value)
{
    const PrefKey* k = key ? find_key(key) : nullptr;
    if (!k || !value || !value[0])
        return;
    switch (k->kind) {
    case PrefKind::depth:
        *k->flag = parse_depth(value);
        break;
    case PrefKind::flag:
        *k->flag = parse_flag(value);
        break;
    case PrefKind::volume: {
        // "nan", "inf" or a number out of range would reach the mixer as
        // nonsense; only finite values count, kept within 0..1.
        double v = std::strtod(value, nullptr);
        if (std::isfinite(v))
            *k->volume = static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v);
        break;
    }
    case PrefKind::text:
        pool_free(*k->text);
        *k->text = text_dup(value);
        break;
    }
}

void prefs_load()
{
    if (!prefs_table.buckets)
        hash_init(&prefs_table, PREFS_BUCKETS);
    pool_free(prefs_path);
    prefs_path = tobo_user_file(PREFS_FILE);
    // Read once at start-up: what a crash left of an earlier save goes now.
    file_write_atomic_leftovers_remove(prefs_path);
    config_file_read(prefs_path, CONFIG_TRIM, &prefs_table);
    for (uint32_t b = 0; prefs_table.buckets && b < prefs_table.nbuckets; ++b)
        for (const hash_entry* e = prefs_table.buckets[b]; e; e = e->next)
            prefs_apply(static_cast<const char*>(e->key), static_cast<const char*>(e->value));
    screen_width = 800;
    screen_height = 600;
}

void prefs_save()
{
    if (!prefs_path)
        prefs_path = tobo_user_file(PREFS_FILE);
    for (const PrefKey& k : PREF_KEYS)
        set_text(k.key, pref_text(k));
    // The per-user folder may have been deleted while the game ran: it is
    // made again, and only a write that still fails is fatal.
    make_parent_dirs(prefs_path);
    set_hidden(prefs_path, 0);
    if (!config_file_write(prefs_path, &prefs_table, 1))
        FATAL("Could not write to rc file");
    set_hidden(prefs_path, 1);
}

void prefs_reset()
{
    hash_clear(&prefs_table, 1);
    hash_init(&prefs_table, PREFS_BUCKETS);
    pool_free(prefs_path);
    prefs_path = nullptr;
    pool_free(screen_name);
    screen_name = nullptr;
    pool_free(location);
    location = nullptr;
}
