// libFuzzer target over the preferences reader: any file must be read
// without a crash, a leak, a hang or a read past its end, and what reaches
// the table must be what the reader promises (non-empty keys without "="
// and non-empty values, each within one line's buffer), whatever the mode.
// The table is then applied to the settings as prefs_load does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "files/prefs.h"
#include "hash.h"

namespace {

void check_and_apply(const hash_table* table, bool apply)
{
    for (uint32_t b = 0; table->buckets && b < table->nbuckets; ++b) {
        for (const hash_entry* e = table->buckets[b]; e; e = e->next) {
            const auto* key = static_cast<const char*>(e->key);
            const auto* value = static_cast<const char*>(e->value);
            size_t key_len = std::strlen(key), value_len = value ? std::strlen(value) : 0;
            if (key_len == 0 || static_cast<int32_t>(key_len + 1) != e->key_len || std::strchr(key, '=') ||
                value_len == 0 || key_len + 1 + value_len >= CONFIG_LINE_SIZE || std::strchr(value, '\n'))
                std::abort();
            for (const char* p = key; *p; ++p)
                if (static_cast<unsigned char>(*p) >= 0x80)
                    std::abort();
            if (apply)
                prefs_apply(key, value);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int mode : {CONFIG_TRIM, CONFIG_STRIP, 0}) {
        FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
        if (!f)
            return 0;
        hash_table table;
        hash_init(&table, 43);
        config_file_read_stream(f, mode, &table);
        std::fclose(f);
        check_and_apply(&table, mode == CONFIG_TRIM);
        hash_clear(&table, 1);
        hash_free_buckets(&table);
    }
    prefs_reset();
    return 0;
}
