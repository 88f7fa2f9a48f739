// Shared text, number-formatting and random routines.
//
// Strings are 8-bit and zero-terminated; every "new" string comes from the
// block pool and belongs to the caller (pool_free).  All string calls accept
// null and then do nothing or return null.  Random numbers come from the C
// library's 15-bit rand(), seeded once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t TEXT_FORMAT_SIZE = 512;

char* text_dup(const char* s);
// New string of the first n bytes of s (stopping early at a terminator).
char* text_ndup(const char* s, size_t n);
size_t text_len(const char* s);
// -1, 0 or 1; null sorts first; bytes compared unsigned.
int text_cmp(const char* a, const char* b);
// New string holding every argument up to the terminating nullptr.
char* text_concat(const char* s1, ...);
// Clears bit 7 of the first n bytes in place.
void text_to_7bit(char* s, size_t n);
char* text_ndup_7bit(const char* s, size_t n);
void text_trim_left(char* s);
void text_trim_right(char* s);
void text_trim(char* s);
// Removes every byte of `set` from s in place.
void text_strip_chars(char* s, const char* set);
// The value of a hexadecimal digit (either case), -1 for any other byte.
constexpr int text_hex_value(unsigned char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
// "hELLO wORLD" -> "Hello World".
void text_capitalize_words(char* s);
// Cuts s at n when n is below its length.
void text_truncate(char* s, size_t n);
// Formats into the one shared 512-byte buffer and returns it; the next call
// overwrites it.
const char* text_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// New string: 1234567 -> "1,234,567", -1234 -> "-1,234".
char* format_thousands(int32_t n);
char* format_thousands_u(uint32_t n);
uint32_t ms_hours(uint32_t ms);
uint32_t ms_minutes(uint32_t ms);
uint32_t ms_seconds(uint32_t ms);

// An integer in [0, n).
int rand_int(int n);
// A float in [0, x).
float rand_float(float x);
// A float in [-1, 1).
float rand_signed();
// a + rand_float(b - a).
float rand_range(float a, float b);
void shuffle_ints(int* arr, int n);
