/*
 * Keeps the game identity in force and gives its possibly scrambled names in plain text.
 * game_identity falls back to engine_identity while no record is installed. On its first request,
 * identity_name XORs the chosen text with name_key into a pool copy and keeps it for that name.
 * identity_install drops those copies, so later requests read the new record.
 */
#include "identity.h"

#include "pool.h"
#include "text.h"

const GameIdentity engine_identity{};

namespace {

constexpr int NAME_COUNT = 3;

// The record in force and its names in plain text (pool copies made on
// first use); lives for the whole run.
struct IdentityState {
    const GameIdentity* record = nullptr;  // null: engine_identity
    char* plain[NAME_COUNT] = {};
};
IdentityState identity_state;

const char* scrambled_name(const GameIdentity& id, IdentityName which)
{
    switch (which) {
    case IdentityName::title:
        return id.title;
    case IdentityName::short_name:
        return id.short_name;
    case IdentityName::web_tag_prefix:
        return id.web_tag_prefix;
    }
    return nullptr;
}

}  // namespace

const GameIdentity& game_identity() { return identity_state.record ? *identity_state.record : engine_identity; }

void identity_install(const GameIdentity* identity)
{
    for (char*& p : identity_state.plain) {
        pool_free(p);
        p = nullptr;
    }
    identity_state.record = identity;
}

const char* identity_name(IdentityName which)
{
    const GameIdentity& id = game_identity();
    const char* text = scrambled_name(id, which);
    // With no text, or a key of 0, the stored text is already plain and is returned as is.
    if (!text || !id.name_key)
        return text;
    // Indexed by the enum's value, from 0 to NAME_COUNT - 1.
    char*& plain = identity_state.plain[static_cast<int>(which)];
    if (!plain) {
        plain = text_dup(text);
        for (char* p = plain; *p; ++p)
            *p = static_cast<char>(static_cast<unsigned char>(*p) ^ id.name_key);
    }
    return plain;
}
