// The game's identity: the names the engine shows, sends and stores under,
// which belong to the game and not to the engine.
//
// The game hands the engine one constant GameIdentity (the `identity` slot
// of its game object); start-up installs it and from then on every layer
// reads it through game_identity().  Until then, and for a game that gives
// none, the engine's own neutral identity holds: it names no game, keeps
// the per-user files in "untitled" and knows no scoreboard.
//
// The title, the short name and the tag prefix may be kept scrambled in the
// game's data (each byte XOR `name_key`; identity_scramble builds such a
// text at compile time), so that a casual look at the program shows none of
// them; identity_name unscrambles one on its first use and keeps the result.
#pragma once

#include <array>
#include <cstddef>

struct GameIdentity {
    const char* title = "Untitled";          // window caption, single-instance test (scrambled)
    const char* short_name = "Untitled";     // "t" of the web page's query (scrambled)
    const char* web_tag_prefix = "unknown";  // prefix of the web page's tags (scrambled)
    unsigned char name_key = 0;              // XOR key of the three texts above; 0: plain
    const char* version = "1.0";             // "v" of the web page's query
    const char* maker = "";                  // the maker's name; names the single-instance lock
    const char* web_url = "http://localhost/auto.cgi";  // the maker's web script
    const char* user_folder = "untitled";    // per-user folder, relative to the user's data folder
    const char* scoreboard_url_setting = nullptr;  // environment variable that overrides the address
    const char* scoreboard_key_setting = nullptr;  // environment variable that overrides the key
    const char* scoreboard_url = nullptr;    // the scoreboard's address; null: no scoreboard
    const char* scoreboard_key = nullptr;    // its 16-character scrambling key
};

// The texts that may be scrambled.
enum class IdentityName { title, short_name, web_tag_prefix };

// The engine's neutral identity.
extern const GameIdentity engine_identity;

// The identity in force: the installed one, else engine_identity.
const GameIdentity& game_identity();
// Installs the game's record (null: engine_identity); the record must live
// for the rest of the run.  Forgets the names unscrambled so far.
void identity_install(const GameIdentity* identity);
// The plain text of a possibly scrambled name of the identity in force.
const char* identity_name(IdentityName which);

// A scrambled copy of a 7-bit text for a GameIdentity, made at compile time:
//   constexpr auto title = identity_scramble("My Game", 0xA5);
// A key with its high bit set keeps every scrambled byte non-zero.
template <size_t N>
consteval std::array<char, N> identity_scramble(const char (&text)[N], unsigned char key)
{
    std::array<char, N> out{};
    for (size_t i = 0; i + 1 < N; ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ key);
    return out;
}
