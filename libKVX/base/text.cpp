/*
 * Implements the string helpers over zero-terminated 8-bit text, the digit-grouping formatter and
 * the rand()-based random helpers. New strings come from pool_alloc or pool_calloc and belong to
 * the caller. The in-place editors rewrite the caller's buffer and never lengthen it. text_format
 * writes into one static buffer, so each call overwrites the result of the call before it.
 */
#include "text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pool.h"

namespace {

// The one formatting buffer shared by every text_format call.
char format_buffer[TEXT_FORMAT_SIZE];

// Casts to unsigned char first, because passing a negative char (bit 7 set) to isspace is
// undefined.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

char* text_dup(const char* s)
{
    if (!s)
        return nullptr;
    size_t n = std::strlen(s);
    char* d = static_cast<char*>(pool_alloc(n + 1));
    std::memcpy(d, s, n + 1);
    return d;
}

char* text_ndup(const char* s, size_t n)
{
    if (!s)
        return nullptr;
    // pool_calloc zeroes all n + 1 bytes, so the copy ends in a terminator whether strncpy stops
    // at the end of s or at n.
    char* d = static_cast<char*>(pool_calloc(n + 1, 1));
    std::strncpy(d, s, n);
    return d;
}

size_t text_len(const char* s) { return s ? std::strlen(s) : 0; }

int text_cmp(const char* a, const char* b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    int c = std::strcmp(a, b);  // strcmp compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

char* text_concat(const char* s1, ...)
{
    if (!s1)
        return nullptr;
    // The first pass adds up the lengths so that one block holds the whole result; the second pass
    // restarts the argument list with va_start and copies each string.
    size_t total = 0;
    va_list ap;
    va_start(ap, s1);
    for (const char* s = s1; s; s = va_arg(ap, const char*))
        total += std::strlen(s);
    va_end(ap);
    char* d = static_cast<char*>(pool_alloc(total + 2));
    char* w = d;
    va_start(ap, s1);
    for (const char* s = s1; s; s = va_arg(ap, const char*)) {
        size_t n = std::strlen(s);
        std::memcpy(w, s, n);
        w += n;
    }
    va_end(ap);
    *w = 0;
    return d;
}

void text_to_7bit(char* s, size_t n)
{
    if (!s)
        return;
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(s[i] & 0x7f);
}

char* text_ndup_7bit(const char* s, size_t n)
{
    char* d = text_ndup(s, n);
    // Clears bit 7 only up to the new string's length, since no bytes after an early terminator
    // were copied.
    text_to_7bit(d, text_len(d));
    return d;
}

void text_trim_left(char* s)
{
    if (!s)
        return;
    size_t i = 0;
    while (s[i] && is_space(s[i]))
        ++i;
    // Uses memmove because the source and destination overlap; the +1 also moves the terminator.
    if (i)
        std::memmove(s, s + i, std::strlen(s + i) + 1);
}

void text_trim_right(char* s)
{
    if (!s)
        return;
    size_t n = std::strlen(s);
    while (n > 0 && is_space(s[n - 1]))
        s[--n] = 0;
}

void text_trim(char* s)
{
    // Trimming the right end first leaves fewer bytes for the left trim to move.
    text_trim_right(s);
    text_trim_left(s);
}

void text_strip_chars(char* s, const char* set)
{
    if (!s || !set)
        return;
    char* w = s;
    // The read cursor r and the write cursor w walk the same buffer, and w never passes r, so the
    // string is compacted in place.
    for (char* r = s; *r; ++r)
        if (!std::strchr(set, *r))
            *w++ = *r;
    *w = 0;
}

void text_capitalize_words(char* s)
{
    if (!s)
        return;
    bool start = true;
    for (char* p = s; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        *p = static_cast<char>(start ? std::toupper(c) : std::tolower(c));
        // The test is made on the converted byte, and only whitespace starts a new word: "o'NEIL"
        // becomes "O'neil".
        start = is_space(*p);
    }
}

void text_truncate(char* s, size_t n)
{
    if (s && n < std::strlen(s))
        s[n] = 0;
}

const char* text_format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(format_buffer, sizeof format_buffer, fmt, ap);
    va_end(ap);
    return format_buffer;
}

namespace {

// Prints the four groups of three digits, skipping leading zero groups.
char* format_groups(uint32_t v, bool negative)
{
    char buf[32];
    // For example, 1234567 gives parts {0, 1, 234, 567}, and the loop skips the one leading zero
    // group. At most three groups are skipped, so 0 still prints as "0".
    const uint32_t parts[4] = {v / 1000000000 % 1000, v / 1000000 % 1000, v / 1000 % 1000, v % 1000};
    int i = 0;
    while (i < 3 && parts[i] == 0)
        ++i;
    char* w = buf;
    if (negative)
        *w++ = '-';
    // The first group prints without padding, and the later groups keep their zeros through %03u:
    // 1000005 gives "1,000,005".
    w += std::snprintf(w, sizeof buf - (w - buf), "%u", parts[i]);
    for (++i; i < 4; ++i)
        w += std::snprintf(w, sizeof buf - (w - buf), ",%03u", parts[i]);
    return text_dup(buf);
}

}  // namespace

char* format_thousands(int32_t n)
{
    // Negates in unsigned arithmetic, so INT32_MIN gives 2147483648 with no signed overflow.
    uint32_t mag = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return format_groups(mag, n < 0);
}

char* format_thousands_u(uint32_t n) { return format_groups(n, false); }

uint32_t ms_hours(uint32_t ms) { return ms / 3600000; }
uint32_t ms_minutes(uint32_t ms) { return (ms % 3600000) / 60000; }
uint32_t ms_seconds(uint32_t ms) { return (ms % 60000) / 1000; }

// rand() % 32768 keeps 15 bits, and dividing by 32768.0 gives a value in [0, 1) that is scaled and
// truncated. For example, n = 6 and a draw of 16384 give 0.5 * 6 = 3.
int rand_int(int n) { return static_cast<int>(std::rand() % 32768 / 32768.0 * n); }

float rand_float(float x) { return static_cast<float>(std::rand() % 32768 / 32768.0 * x); }

float rand_signed() { return rand_float(2.0f) - 1.0f; }

float rand_range(float a, float b) { return a + rand_float(b - a); }

void shuffle_ints(int* arr, int n)
{
    if (!arr || n < 2)
        return;
    for (int i = 0; i < n; ++i) {
        // Each position is swapped with a position drawn from the whole array, so an element can
        // move more than once.
        int j = rand_int(n);
        int t = arr[i];
        arr[i] = arr[j];
        arr[j] = t;
    }
}
