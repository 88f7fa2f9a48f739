/*
 * Encodes and decodes the scoreboard wire format: per-cent escaping, splitting a form body into
 * name and value callbacks, a keyed nibble-swap scramble with its inverse, Base64, and reading
 * counted comma lists. Every routine works on a buffer the caller provides. The decoders rewrite
 * their input in place, which works because the write position never passes the read position.
 * Callers size encode buffers with the matching size function, plus one byte for the terminator
 * the encoders write.
 */
#include "qnet_codec.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "text.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Space, plus the control range of tab, line feed, vertical tab, form feed and carriage return.
bool is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool needs_escape(unsigned char c, unsigned flags)
{
    // The c != 0 test is needed because strchr also finds the string's own terminator, so a NUL
    // byte would otherwise count as reserved.
    if (c != 0 && std::strchr("$&+,/:;=?@", c))
        return true;
    if (is_white(c))
        return true;
    if (flags & QNET_ENCODE_STRICT)
        return c == '%' || c < 0x20 || c == 0x7f;
    return false;
}

uint8_t swap_halves(uint8_t b) { return static_cast<uint8_t>((b << 4) | (b >> 4)); }

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

size_t qnet_url_encoded_size(std::string_view s, unsigned flags)
{
    size_t n = 0;
    for (char c : s)
        n += needs_escape(static_cast<unsigned char>(c), flags) ? 3 : 1;
    return n;
}

size_t qnet_url_encode(std::string_view s, char* out, unsigned flags)
{
    size_t o = 0;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (needs_escape(c, flags)) {
            out[o++] = '%';
            // The high nibble comes first, so a space (0x20) becomes %20.
            out[o++] = HEX_DIGITS[c >> 4];
            out[o++] = HEX_DIGITS[c & 15];
        } else {
            out[o++] = ch;
        }
    }
    out[o] = 0;
    return o;
}

size_t qnet_url_decode(char* s, size_t n)
{
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        int hi, lo;
        // The test i + 2 < n requires both hex digits to lie inside the n bytes; a short or
        // non-hex escape, such as a trailing "%4", is copied unchanged.
        if (s[i] == '%' && i + 2 < n && (hi = text_hex_value(s[i + 1])) >= 0 && (lo = text_hex_value(s[i + 2])) >= 0) {
            s[o++] = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            s[o++] = s[i];
        }
    }
    s[o] = 0;
    return o;
}

void qnet_form_split(char* body, size_t n, void (*fn)(void* ctx, const char* name, const char* value), void* ctx)
{
    size_t start = 0;
    // Using <= lets the last piece, which ends at n rather than at "&", be handled; an empty body
    // gives one empty piece with no "=", so fn is not called.
    while (start <= n) {
        size_t end = start;
        while (end < n && body[end] != '&')
            ++end;
        // The piece is body[start, end); its "=" splits name from value.
        size_t eq = start;
        while (eq < end && body[eq] != '=')
            ++eq;
        if (eq < end) {
            char* name = body + start;
            char* value = body + eq + 1;
            size_t value_len = end - eq - 1;
            // Decoding shrinks, so each half decodes into its own bytes; the
            // terminator of the value lands on the "&" (or the spare byte).
            qnet_url_decode(name, eq - start);
            qnet_url_decode(value, value_len);
            fn(ctx, name, value);
        }
        start = end + 1;
    }
}

bool qnet_key_valid(const char* key)
{
    if (!key)
        return false;
    size_t i = 0;
    for (; key[i]; ++i)
        if (key[i] < 0x20 || key[i] > 0x7e || i >= QNET_KEY_SIZE)
            return false;
    return i == QNET_KEY_SIZE;
}

void qnet_scramble(uint8_t* b, size_t n, const uint8_t* key)
{
    // The swap comes before the XOR here and after it in qnet_unscramble, so each undoes the
    // other: 0x12 swaps to 0x21 and is then XORed with the key byte.
    for (size_t i = 0; i < n; ++i)
        b[i] = swap_halves(b[i]) ^ key[i % QNET_KEY_SIZE];
}

void qnet_unscramble(uint8_t* b, size_t n, const uint8_t* key)
{
    for (size_t i = 0; i < n; ++i)
        b[i] = swap_halves(b[i] ^ key[i % QNET_KEY_SIZE]);
}

// Rounds up to whole groups of three bytes, so 4 bytes give 8 characters.
size_t qnet_base64_encoded_size(size_t n) { return (n + 2) / 3 * 4; }

size_t qnet_base64_encode(const uint8_t* in, size_t n, char* out)
{
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = static_cast<uint32_t>(in[i]) << 16;
        if (i + 1 < n)
            v |= static_cast<uint32_t>(in[i + 1]) << 8;
        if (i + 2 < n)
            v |= in[i + 2];
        out[o++] = BASE64_ALPHABET[(v >> 18) & 63];
        out[o++] = BASE64_ALPHABET[(v >> 12) & 63];
        // A last group of one byte ends in "==", and a last group of two bytes ends in "=".
        out[o++] = i + 1 < n ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < n ? BASE64_ALPHABET[v & 63] : '=';
    }
    out[o] = 0;
    return o;
}

size_t qnet_base64_decode(char* s, size_t n)
{
    uint32_t acc = 0;
    int bits = 0;
    size_t o = 0;
    for (size_t i = 0; i < n && s[i] != '='; ++i) {
        int v = base64_value(s[i]);
        if (v < 0)
            continue;
        // Six bits are added per character and a byte is written whenever 8 are ready. For
        // example, "TWE=" gives 19, 22 and 4, writes two bytes and leaves 2 bits unused.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            s[o++] = static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return o;
}

int32_t qnet_parse_count(const char* s)
{
    if (!s)
        return 0;
    long long v = std::strtoll(s, nullptr, 0);
    if (v < 0)
        return 0;
    // Base 0 lets strtoll read "0x10" as 16, while "-5" gives 0.
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

const char* qnet_list_item(const char* list, uint32_t i, size_t* len)
{
    if (!list)
        return nullptr;
    const char* p = list;
    // Counting in 64 bits keeps i + 1 from wrapping when i is UINT32_MAX. For "3,a,b" with i = 0,
    // one comma is skipped, giving "a" with length 1.
    for (uint64_t skip = uint64_t{i} + 1; skip > 0; --skip) {
        p = std::strchr(p, ',');
        if (!p)
            return nullptr;
        ++p;
    }
    const char* end = std::strchr(p, ',');
    *len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    return p;
}
