// Support for fuzz builds of the movie parser: the block pool mapped straight
// onto malloc/free (so the address sanitizer sees every use after free and
// every double free), and the few engine services the parser and the element
// model call, reduced to what a fuzz run needs.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "fatal.h"
#include "movie_mouse.h"
#include "pool.h"
#include "wad.h"

namespace {

constexpr size_t HEADER = 16;  // keeps the returned block 16-byte aligned

uint32_t& size_word(void* p) { return *reinterpret_cast<uint32_t*>(static_cast<char*>(p) - HEADER); }

uint32_t error_count = 0;

}  // namespace

void* pool_alloc(size_t size)
{
    if (size == 0)
        size = 1;
    auto* raw = static_cast<char*>(std::malloc(size + HEADER));
    if (!raw)
        std::abort();
    void* p = raw + HEADER;
    size_word(p) = static_cast<uint32_t>(size);
    return p;
}
void* pool_alloc_n(size_t count, size_t size) { return pool_alloc(count * size); }
void* pool_calloc(size_t count, size_t size)
{
    void* p = pool_alloc(count * size);
    std::memset(p, 0, count * size);
    return p;
}
void* pool_grow(void* old, size_t count, size_t size)
{
    void* p = pool_alloc(count * size);
    if (old) {
        size_t keep = size_word(old);
        std::memcpy(p, old, keep < count * size ? keep : count * size);
    }
    return p;
}
void pool_free(void* p)
{
    if (p)
        std::free(static_cast<char*>(p) - HEADER);
}
void pool_prewarm(size_t, size_t) {}
uint32_t pool_block_size(const void* p) { return size_word(const_cast<void*>(p)); }
size_t pool_free_count(int) { return 0; }

void engine_error_add(const char*, const char*, int) { ++error_count; }
bool engine_errors_pending() { return error_count > 0; }
void engine_errors_clear() { error_count = 0; }

void warning_log(const char*, ...) {}
void fatal_error(const char* func, const char*, int, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::fprintf(stderr, "fatal error in %s: ", func);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::abort();
}
uint32_t wad_read(WadEntry*, void*, uint32_t) { return 0; }
// A freed button lets go of the keyboard focus; a fuzz run has none.
void mouse_focus_forget(Movie*) {}
