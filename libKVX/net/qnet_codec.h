// Scoreboard wire encoding, shared by the game's client (qnet) and the
// scoreboard service (server/), so that both ends agree byte for byte.
//
// A message is a form: name=value pairs joined by "&", names and values
// per-cent escaped.  A scrambled message swaps the two halves of every byte
// and XORs it with a 16-byte key; scrambled replies travel as Base64.
// Counted lists ("3,a,b,c") carry the rows of the board inside one value.
//
// Every routine here works on caller-owned buffers and allocates nothing, so
// the service can use this file without the rest of the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Settings and wire constants -----------------------------------------------

// The scrambling key's size.  The key itself, the service's address and the
// names of the settings that override them belong to the game (its
// identity record and the service's own options).
constexpr size_t QNET_KEY_SIZE = 16;
constexpr const char* QNET_PART_NAME = "x-qnet-encoded-00";
constexpr const char* QNET_SCRAMBLED_TYPE = "application/x-qnet-encoded-00";
constexpr const char* QNET_FORM_TYPE = "application/x-www-form-urlencoded";

// URL encoding --------------------------------------------------------------

// Flags of qnet_url_encode.
enum QnetEncodeFlags : unsigned {
    QNET_ENCODE_PLAIN = 0,    // the game's rule: "%" and bytes >= 128 go unchanged
    QNET_ENCODE_STRICT = 1,   // also escape "%", control bytes and DEL (the service's replies)
};

// Bytes qnet_url_encode writes for s (without a terminator).
size_t qnet_url_encoded_size(std::string_view s, unsigned flags);
// Writes s escaped into out (room for qnet_url_encoded_size + 1 bytes) and
// terminates it; returns the length.  Escaped: $ & + , / : ; = ? @ and white
// space, as "%" and two upper-case hexadecimal digits.
size_t qnet_url_encode(std::string_view s, char* out, unsigned flags);
// Decodes "%HH" in place (anything else, "+" included, is kept); terminates
// the result and returns its length.  s needs room for n + 1 bytes.
size_t qnet_url_decode(char* s, size_t n);

// Splits a form body in place at "&" and the first "=" of each piece,
// URL-decodes both halves and calls fn for every piece holding an "=".
// body needs room for n + 1 bytes; it is destroyed.
void qnet_form_split(char* body, size_t n, void (*fn)(void* ctx, const char* name, const char* value), void* ctx);

// Scrambling ----------------------------------------------------------------

// True for exactly 16 printable ASCII characters.
bool qnet_key_valid(const char* key);
// b[i] = swap(b[i]) ^ key[i % 16], swap exchanging the byte's 4-bit halves.
void qnet_scramble(uint8_t* b, size_t n, const uint8_t* key);
// The inverse: b[i] = swap(b[i] ^ key[i % 16]).
void qnet_unscramble(uint8_t* b, size_t n, const uint8_t* key);

// Base64 --------------------------------------------------------------------

size_t qnet_base64_encoded_size(size_t n);
// Standard alphabet with "=" padding; terminates out; returns its length.
size_t qnet_base64_encode(const uint8_t* in, size_t n, char* out);
// Decodes in place: characters outside the alphabet are skipped and decoding
// stops at the first "="; returns the number of bytes.
size_t qnet_base64_decode(char* s, size_t n);

// Counted lists and numbers -------------------------------------------------

// The integer at the start of s (base from its prefix: "0x" hexadecimal, "0"
// octal, else decimal; stops at the first misfit); 0 for none or a negative
// number, and clamped to INT32_MAX.
int32_t qnet_parse_count(const char* s);
// Item i of a counted list: skips i + 1 commas and returns the start of the
// item with its length (up to the next comma or the end) in *len; null when
// the list has fewer commas.
const char* qnet_list_item(const char* list, uint32_t i, size_t* len);
